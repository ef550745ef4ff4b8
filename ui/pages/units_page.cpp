/*
 * Shows and edits the device's user display units. A check box mirrors the unit switch record
 * dl::UnitSwitches, and ten radio groups each pick the variant held in one dl::UserUnits record.
 * LoadTexts fills each group's items from the unit tables for the current medium, sets the
 * captions and then selects the stored variants. Refresh reads the switch and, when it is on and
 * the device is online, sixteen user-unit records, then redraws. A pick in a group stores the
 * chosen row in its record and writes it, while the check box writes the switch and reads the unit
 * records first when it turns on.
 */
#include "ui/pages/units_page.h"

#include <QCheckBox>
#include <QTabWidget>

#include "devicelink/block_commands.h"
#include "devicelink/device_data.h"
#include "devicelink/link_state.h"
#include "devicelink/window_scopes.h"
#include "services/app_state.h"
#include "services/bulk_transfer.h"
#include "services/parameter_edit.h"
#include "services/text_modules.h"
#include "services/unit_tables.h"
#include "ui/busy_flags.h"
#include "ui/busy_scopes.h"
#include "ui/pages/units_rules.h"
#include "ui/qt_text.h"
#include "ui/radio_group.h"
#include "ui/tab_rows.h"
#include "ui_main_window.h"

namespace ui {

namespace dl = devicelink;

TUnitsPage::TUnitsPage(TPageContext& context) : TPage(context) {
  setObjectName("UnitsPage");
  Ui::Tfrm_Main& f = Form();
  // The order of groups_ is the quantity kind: index k is unit kind k for UnitChoices,
  // FindUserUnitRow and dl::UserUnits.at(k).
  groups_ = {f.Radio_E_Temp,     f.Radio_E_Druck,          f.Radio_E_Dichte,
             f.Radio_E_Normvolumenstrom, f.Radio_E_Masse, f.Radio_E_TotNormVolumen,
             f.Radio_E_TotMasse, f.Radio_E_BetrVS,         f.Radio_E_Leistung,
             f.Radio_E_Arbeit};
  for (TRadioGroup* group : groups_) {
    // Each group passes itself, so one handler finds the kind from the group's position in
    // groups_.
    connect(group, &TRadioGroup::OperatorClick, this, [this, group] { Radio_E_TempClick(group); });
  }
  connect(f.CheckUserEinheiten, &QCheckBox::clicked, this, &TUnitsPage::CheckUserEinheitenClick);
  // Ten sheets: their tabs in rows, every caption whole.
  unit_tabs_ = new TTabRows(f.PC_Usereinheiten);
  // Check box and sheet visibility follow the switch value already held, before any device read.
  ShowUnitSwitch();
}

std::vector<QWidget*> TUnitsPage::Pages() const {
  return {Form().TabparEinheiten};
}

// at() throws std::out_of_range for a kind outside 0..9 rather than reading past the array.
TRadioGroup* TUnitsPage::UnitGroup(int kind) const {
  return groups_.at(static_cast<size_t>(kind));
}

// ---- Texts

void TUnitsPage::LoadTexts() {
  // Items come first, so that SelectUnitChoices has entries to select by index.
  FillUnitChoices();
  LoadUnitPageTexts();
  SelectUnitChoices();
}

void TUnitsPage::FillUnitChoices() {
  for (size_t k = 0; k < groups_.size(); ++k) {
    QStringList items;
    for (const std::string& unit : UnitChoices(static_cast<uint8_t>(k), services::Medium)) {
      items << Q(unit);
    }
    groups_[k]->SetItems(items);
    groups_[k]->SetColumns(UnitChoiceColumns(items.size()));
  }
}

void TUnitsPage::LoadUnitPageTexts() {
  services::TextBlock marker, t;
  // Both marker blocks must be present, though only their presence is checked; if either is
  // missing no caption changes.
  if (!services::GetTextBlock(9216, 1, marker) || !services::GetTextBlock(9232, 1, marker)) return;
  // Block 9248 holds the check box caption at index 0 and the sheet captions from index 1; an
  // empty first caption leaves every text as it is.
  if (!services::GetTextBlock(9248, 1, t) || t[0].empty()) return;
  Ui::Tfrm_Main& f = Form();
  // Captions only: the check mark is the device's unit switch and stays.
  f.CheckUserEinheiten->setText(Q(t[0]));
  QTabWidget* sheets = f.PC_Usereinheiten;
  // Sheet j takes text j + 1, and the loop stops at the last sheet, the last text or the first
  // empty caption: with ten sheets and six texts only sheets 0..4 are renamed.
  for (int j = 0; j < sheets->count() && j + 1 < static_cast<int>(t.size()); ++j) {
    const std::string& caption = t[static_cast<size_t>(j + 1)];
    if (caption.empty()) break;
    sheets->setTabText(j, Q(caption));
  }
  // New captions change the tab widths, so the rows are laid out again.
  unit_tabs_->UpdateTabs();
}

void TUnitsPage::SelectUnitChoices() {
  for (size_t k = 0; k < groups_.size(); ++k) {
    // The record's Variant is taken directly as the item index, so it must follow the order in
    // which UnitChoices gave the items.
    groups_[k]->SetItemIndex(dl::UserUnits.at(k).Variant);
  }
}

void TUnitsPage::ShowUnitSwitch() {
  Ui::Tfrm_Main& f = Form();
  const bool on = dl::UnitSwitches.Einheiten != 0;
  f.CheckUserEinheiten->setChecked(on);
  f.PC_Usereinheiten->setVisible(on);
  unit_tabs_->setVisible(on);
}

// ---- Refresh

void TUnitsPage::Refresh(QWidget* /*page*/) {
  // The online state is taken once and decides both read phases.
  const bool online = dl::DeviceOnline;
  dl::TProgressScope progress;
  if (online) {
    // A total of 17 steps covers the switch and each of the sixteen unit records; a failed read
    // leaves its step out.
    services::StartProgress(17);
    if (dl::ReadUnitSwitches()) services::StepProgress();
  }
  // The switch value just read decides whether the unit records are read.
  if (dl::UnitSwitches.Einheiten != 0 && online) {
    // The device's own choices, read only: looking at the page writes nothing.
    for (uint8_t k = 0; k < 16; ++k) {
      if (dl::ReadUserUnit(k)) services::StepProgress();
    }
  }
  // Runs offline too, showing the records as they are held.
  SelectUnitChoices();
  ShowUnitSwitch();
}

std::vector<std::pair<uint16_t, QWidget*>> TUnitsPage::RecordControls(QWidget* /*page*/) const {
  std::vector<std::pair<uint16_t, QWidget*>> controls = {
      {dl::BlockAddressOf(dl::UnitSwitches), Form().CheckUserEinheiten}};
  // The unit groups count as record controls only while the switch is on, which is when their
  // sheets are visible.
  if (dl::UnitSwitches.Einheiten != 0) {
    for (size_t k = 0; k < groups_.size(); ++k) {
      controls.emplace_back(dl::BlockAddressOf(dl::UserUnits.at(k)), groups_[k]);
    }
  }
  return controls;
}

// ---- Handlers

void TUnitsPage::Radio_E_TempClick(TRadioGroup* sender) {
  // When Operator gives false, every group is set back to the variant its record holds.
  if (!Operator(sender, [=, this] {
    // Before the form is ready a pick changes nothing.
    if (FormReady == 0) return;
    int kind = -1;
    for (size_t k = 0; k < groups_.size(); ++k) {
      if (groups_[k] == sender) kind = static_cast<int>(k);
    }
    // A sender that is not in groups_, or a group with nothing selected, writes nothing.
    if (kind < 0 || sender->ItemIndex() < 0) return;
    const services::TUnitRow* row =
        services::FindUserUnitRow(static_cast<uint8_t>(kind), static_cast<uint8_t>(sender->ItemIndex()));
    if (row == nullptr) return;
    // The record is overwritten before the write, so it holds the new choice even if the write
    // fails.
    dl::UserUnits.at(static_cast<size_t>(kind)) = services::UserUnitOf(*row);
    services::WriteWithoutReadBack(
        [kind] { return dl::WriteUserUnit(static_cast<uint8_t>(kind)); });
  })) {
    SelectUnitChoices();
  }
}

void TUnitsPage::CheckUserEinheitenClick() {
  if (!Operator(Form().CheckUserEinheiten, [=, this] {
    const bool on = Form().CheckUserEinheiten->isChecked();
    Form().PC_Usereinheiten->setVisible(on);
    unit_tabs_->setVisible(on);
    // The switch record changes before the steps run, so the write step sends the new value.
    dl::UnitSwitches.Einheiten = on ? 1 : 0;
    std::vector<services::TEditStep> steps;
    if (on) {
      // The device's own unit choices first: the sheets show them.
      for (uint8_t k = 0; k < 16; ++k) {
        // The unit records are read before the switch is written.
        steps.push_back(services::ReadStep([k] { return dl::ReadUserUnit(k); }));
      }
      steps.push_back(services::PauseStep(services::kEditPauseMs));
    }
    steps.push_back(services::WriteStep(dl::WriteUnitSwitches));
    steps.push_back(services::PauseStep(services::kEditPauseMs));
    steps.push_back(services::ReadStep(dl::ReadUnitSwitches));
    {
      TInputBlockScope block(Context().DialogParent());
      // The progress total is 17 when switching on and 2 when switching off; input stays blocked
      // only while the steps run, and the page is redrawn after.
      services::RunEditSteps(steps, on ? 17 : 2);
    }
    if (on) SelectUnitChoices();
    ShowUnitSwitch();
  })) {
    // When Operator gives false, the check box and the sheets go back to the value held in
    // dl::UnitSwitches.
    ShowUnitSwitch();
  }
}

}  // namespace ui
