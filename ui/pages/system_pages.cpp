/*
 * Runs three parameter tabs: trend settings, system settings and correction factors, each shown
 * from the devicelink records in the main form's controls. Refresh reads a tab's blocks from the
 * device when it is online, stepping a progress count, and the Show methods then copy the records
 * into the controls. Each handler runs its work inside Operator: it changes the record, writes it,
 * mostly reads it back, and shows the result. When Operator returns false, the handler shows the
 * record again, so the control drops the operator's choice. Navigate uses the system type flags to
 * hide groups or redirect the trend tab, and RecordControls pairs each control with its record's
 * block address.
 */
#include "ui/pages/system_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>

#include "devicelink/block_commands.h"
#include "devicelink/device_data.h"
#include "devicelink/link_state.h"
#include "devicelink/window_scopes.h"
#include "services/app_state.h"
#include "services/app_window.h"
#include "services/bulk_transfer.h"
#include "services/parameter_edit.h"
#include "services/program_texts.h"
#include "services/system_type_sync.h"
#include "services/text_modules.h"
#include "services/value_format.h"
#include "ui/busy_scopes.h"
#include "ui/dialog_hooks.h"
#include "ui/pages/operating_lines.h"
#include "ui/pages/page_controls.h"
#include "ui/pages/system_rules.h"
#include "ui/qt_text.h"
#include "ui_main_window.h"

namespace ui {

namespace dl = devicelink;

namespace {

// A message of the text module in an error box.
void TellError(QWidget* parent, uint16_t id, uint32_t buttons = services::kMbOk) {
  // The error icon is always added to whatever buttons the caller passes; by default only OK is
  // offered.
  ShowMessageBox(parent, services::GetText(id), "vandrel2", buttons | services::kMbIconError);
}

// Returns the cell's item, creating one when the cell was never filled, so callers can set text on
// any cell in range; the grid takes ownership of a new item.
QTableWidgetItem* Cell(QTableWidget* grid, int row, int column) {
  QTableWidgetItem* item = grid->item(row, column);
  if (item == nullptr) {
    item = new QTableWidgetItem;
    grid->setItem(row, column, item);
  }
  return item;
}

}  // namespace

TSystemPages::TSystemPages(TPageContext& context) : TPage(context) {
  setObjectName("SystemPages");
  Ui::Tfrm_Main& f = Form();
  connect(f.ComboTrend, &QComboBox::activated, this, &TSystemPages::ComboTrendChange);
  connect(f.ComboTrendinterval, &QComboBox::activated, this,
          &TSystemPages::ComboTrendintervalChange);
  connect(f.Combosystem, &QComboBox::activated, this, &TSystemPages::CombosystemClick);
  connect(f.AnzahlMU, &TRadioGroup::OperatorClick, this, &TSystemPages::AnzahlMUClick);
  connect(f.RG_Grenzen, &TRadioGroup::OperatorClick, this, &TSystemPages::RG_GrenzenClick);
  connect(f.Chk_Vorgabe, &QCheckBox::clicked, this, &TSystemPages::Chk_VorgabeClick);
  SetFixedFont(f.ListeVorgaben);
  OnDoubleClick(f.ListeVorgaben, [this] { ListeVorgabenDblClick(); });
  OnDoubleClick(f.ed_SystemFaktor, [this] { ed_SystemFaktorDblClick(); });
  for (QTableWidget* grid : {f.FlowKorr1, f.FlowKorr2}) {
    SetFixedFont(grid);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setColumnWidth(0, 150);
    // Both grids share one handler; the captured grid lets it tell circuit 1 from circuit 2.
    OnDoubleClick(grid, [this, grid] { FlowKorr1DblClick(grid); });
  }
  // Two columns of four presets: circuit 1, then circuit 2.
  f.ListeVorgaben->setGridSize(QSize(290, 17));
  // Stays hidden until ShowPresetValues finds an active preset.
  f.ListeVorgaben->hide();
}

std::vector<QWidget*> TSystemPages::Pages() const {
  return {Form().TabParTrend, Form().TabParSystem, Form().TabParKorrektur};
}

TNavigation TSystemPages::Navigate(QWidget* page) {
  Ui::Tfrm_Main& f = Form();
  const uint8_t flags = dl::SystemParams.SystemTypeFlags;
  // Any bit of kNoTrendFlags sends the operator to TabPar1 instead of the trend tab.
  if (page == f.TabParTrend && (flags & dl::kNoTrendFlags) != 0) return {f.TabPar1, true};
  // The system group shows only when no bit of kSingleCircuitFlags is set.
  if (page == f.TabParSystem) f.GroupSystem->setVisible((flags & dl::kSingleCircuitFlags) == 0);
  if (page == f.TabParKorrektur) f.GroupFaktor2->setVisible(!IsSingleCircuitSystem());
  return {page, true};
}

// ---- Texts

void TSystemPages::LoadTexts() {
  LoadTrendSettingChoices();
  LoadSystemPageTexts();
  LoadCorrectionTexts();
  // Reloaded choices have lost their selection: show the records until the
  // next refresh reads the device.
  ShowTrendSettings();
  ShowSystemType();
  ShowLimitSet();
  ShowPresetValues();
  ShowCorrectionFactors();
}

void TSystemPages::LoadTrendSettingChoices() {
  Ui::Tfrm_Main& f = Form();
  services::TextBlock t;
  // Entry 0 of each block is the group title and the rest are the choices. A missing trend block
  // also skips the interval texts, leaving the old texts in place.
  if (!services::GetTextBlock(10240, 1, t)) return;
  f.GroupTrend->setTitle(Q(t[0]));
  SetChoices(f.ComboTrend, ListFrom(t, 1));
  if (!services::GetTextBlock(10256, 1, t)) return;
  f.GroupIntervall->setTitle(Q(t[0]));
  SetChoices(f.ComboTrendinterval, ListFrom(t, 1));
}

void TSystemPages::LoadSystemPageTexts() {
  Ui::Tfrm_Main& f = Form();
  f.GroupDate->setTitle(Q(services::ProgramText(services::text_id::kDateTime)));
  services::TextBlock t;
  if (!services::GetTextBlock(11264, 1, t)) return;
  f.GroupSystem->setTitle(Q(t[0]));
  SetChoices(f.Combosystem, ListFrom(t, 1));
  // Reads t when called, so each call after a GetTextBlock gets the block just loaded.
  auto items = [&t] {
    QStringList list;
    for (const std::string& s : ListFrom(t, 1)) list << Q(s);
    return list;
  };
  if (!services::GetTextBlock(11280, 1, t)) return;
  f.AnzahlMU->setTitle(Q(t[0]));
  f.AnzahlMU->SetItems(items());
  if (!services::GetTextBlock(11296, 1, t)) return;
  f.RG_Grenzen->setTitle(Q(t[0]));
  f.RG_Grenzen->SetItems(items());
  if (services::GetTextBlock(11312, 1, t)) f.Chk_Vorgabe->setText(Q(t[0]));
  // The factor label and edit are visible only when text block 11328 exists.
  const bool factor = services::GetTextBlock(11328, 1, t);
  if (factor) f.lbl_Systemfaktor->setText(Q(t[0]));
  f.lbl_Systemfaktor->setVisible(factor);
  f.ed_SystemFaktor->setVisible(factor);
}

void TSystemPages::LoadCorrectionTexts() {
  Ui::Tfrm_Main& f = Form();
  services::TextBlock t;
  if (!services::GetTextBlock(12288, 1, t)) return;
  f.GroupFaktor1->setTitle(Q(t[0] + " 1"));
  f.GroupFaktor2->setTitle(Q(t[0] + " 2"));
  // Labels beyond the grid's rows have no row to go to.
  for (QTableWidget* grid : {f.FlowKorr1, f.FlowKorr2}) {
    // Stops at whichever runs out first: with 5 text entries, rows 0 to 3 get labels 1 to 4; a
    // 3-row grid gets only 3 labels.
    for (int row = 0; row < grid->rowCount() && row + 1 < static_cast<int>(t.size()); ++row) {
      Cell(grid, row, 0)->setText(Q(t[static_cast<size_t>(row + 1)]));
    }
  }
}

// ---- Refresh and lists

void TSystemPages::Refresh(QWidget* page) {
  Ui::Tfrm_Main& f = Form();
  const bool online = dl::DeviceOnline;
  // One progress scope spans the whole refresh of any tab.
  dl::TProgressScope progress;
  if (page == f.TabParTrend) {
    if (online) {
      // Step counts: 1 for trends, 3 for the system tab, 2 for corrections; a failed read skips
      // its step.
      services::StartProgress(1);
      if (dl::ReadTrendSettings()) services::StepProgress();
    }
    ShowTrendSettings();
  } else if (page == f.TabParSystem) {
    RefreshSystemPage();
  } else if (page == f.TabParKorrektur) {
    if (online) services::StartProgress(2);
    for (int c : {0, 1}) {
      // Offline nothing is read, but the stored records are still shown.
      if (online && dl::ReadCorrectionFactors(c)) services::StepProgress();
    }
    ShowCorrectionFactors();
  }
}

std::vector<std::pair<uint16_t, QWidget*>> TSystemPages::RecordControls(QWidget* page) const {
  Ui::Tfrm_Main& f = Form();
  using dl::BlockAddressOf;
  if (page == f.TabParTrend) {
    const uint16_t trend = BlockAddressOf(dl::TrendSettings);
    return {{trend, f.ComboTrend}, {trend, f.ComboTrendinterval}};
  }
  if (page == f.TabParKorrektur) {
    return {{BlockAddressOf(dl::CorrectionFactors[0]), f.FlowKorr1},
            {BlockAddressOf(dl::CorrectionFactors[1]), f.FlowKorr2}};
  }
  if (page != f.TabParSystem) return {};
  const uint16_t system = BlockAddressOf(dl::SystemParams);
  std::vector<std::pair<uint16_t, QWidget*>> controls = {
      {system, f.Combosystem}, {system, f.AnzahlMU}, {system, f.ed_SystemFaktor},
      {BlockAddressOf(dl::LimitValues), f.RG_Grenzen}};
  // The check box clears the presets the list shows; it shows no value itself.
  for (const float& preset : dl::PresetValues) {
    // Each preset adds one pair for the list and one for the check box, so both controls appear
    // once per preset.
    controls.emplace_back(BlockAddressOf(preset), f.ListeVorgaben);
    controls.emplace_back(BlockAddressOf(preset), f.Chk_Vorgabe);
  }
  return controls;
}

void TSystemPages::ShowUnread(QWidget* control, const std::vector<uint16_t>& unread_blocks) {
  // Every control but the check box gets the base behaviour.
  if (control != Form().Chk_Vorgabe) TPage::ShowUnread(control, unread_blocks);
}

void TSystemPages::RefreshSystemPage() {
  const bool online = dl::DeviceOnline;
  if (online) {
    // Three steps: system parameters, limit values, then one for all presets together after the
    // loop; the preset reads' results are not checked.
    services::StartProgress(3);
    if (dl::ReadSystemParams()) services::StepProgress();
  }
  // Selections set here run no handler: looking at the page writes nothing.
  ShowSystemType();
  if (online && dl::ReadLimitValues()) services::StepProgress();
  ShowLimitSet();
  if (online) {
    for (int k = 0; k < kPresetCount; ++k) dl::ReadPresetValue(k);
  }
  ShowPresetValues();
  if (online) {
    services::StepProgress();
    services::WaitMs(100);
  }
}

void TSystemPages::ShowTrendSettings() {
  Ui::Tfrm_Main& f = Form();
  Select(f.ComboTrend, dl::TrendSettings.Param);
  Select(f.ComboTrendinterval, TrendIntervalIndex(dl::TrendSettings.Time));
}

void TSystemPages::ShowSystemType() {
  Ui::Tfrm_Main& f = Form();
  // Set before the type check, so the transmitter count shows even for an unknown type.
  f.AnzahlMU->SetItemIndex(TransmitterIndexOf(dl::SystemParams.Anzahl));
  const std::optional<TSystemTypeView> view = SystemTypeViewOf(dl::SystemParams.Kind);
  if (!view) {
    // An unknown kind leaves the combo unselected and the enable states and factor text as they
    // were.
    Select(f.Combosystem, -1);
    return;
  }
  Select(f.Combosystem, view->choice);
  f.AnzahlMU->setEnabled(view->transmitters);
  QLineEdit* factor = f.ed_SystemFaktor;
  factor->setEnabled(view->factor);
  QPalette palette = factor->palette();
  // A disabled factor edit is greyed with RGB 192,192,192 and emptied; an enabled one gets the
  // default base colour.
  palette.setColor(QPalette::Base, view->factor ? QPalette().color(QPalette::Base)
                                                : QColor(192, 192, 192));
  factor->setPalette(palette);
  factor->setText(view->factor ? Q(services::FormatValue(255, 0, 1, dl::SystemParams.Faktor))
                               : QString());
}

void TSystemPages::ShowLimitSet() {
  Form().RG_Grenzen->SetItemIndex(LimitSetIndexOf(dl::LimitValues.U_Max));
}

void TSystemPages::ShowPresetValues() {
  Ui::Tfrm_Main& f = Form();
  services::TextBlock t;
  if (services::GetTextBlock(11312, 1, t)) f.Chk_Vorgabe->setText(Q(t[0]));
  SetLines(f.ListeVorgaben, PresetLines(dl::PresetValues, t, services::Medium));
  const bool active = AnyPresetActive(dl::PresetValues);
  f.Chk_Vorgabe->setChecked(active);
  f.ListeVorgaben->setVisible(active);
}

void TSystemPages::ShowCorrectionFactors() {
  Ui::Tfrm_Main& f = Form();
  for (int c : {0, 1}) {
    QTableWidget* grid = c == 0 ? f.FlowKorr1 : f.FlowKorr2;
    for (int k = 0; k < kCorrectionRows; ++k) {
      const float factor = dl::CorrectionFactors.at(static_cast<size_t>(c)).at(static_cast<size_t>(k));
      Cell(grid, k, 1)->setText(Q(services::FormatValue(255, 0, 1, factor)));
    }
  }
}

// ---- Trend settings

void TSystemPages::ComboTrendChange() {
  if (!Operator(Form().ComboTrend, [=, this] {
    QComboBox* combo = Form().ComboTrend;
    int index = combo->currentIndex();
    // Index -1 means no selection: the record is shown again and nothing is written.
    if (index < 0) {
      ShowTrendSettings();
      return;
    }
    // One circuit: only circuit 1 can be recorded.
    if (IsSingleCircuitSystem() && index > 0) index = 0;
    dl::TrendSettings.Param = static_cast<uint8_t>(index);
    services::WriteAndReadBack(dl::WriteTrendSettings, dl::ReadTrendSettings);
    ShowTrendSettings();
  })) {
    ShowTrendSettings();
  }
}

void TSystemPages::ComboTrendintervalChange() {
  if (!Operator(Form().ComboTrendinterval, [=, this] {
    // An index with no interval mapping writes nothing; the display is reset from the record.
    const std::optional<uint8_t> minutes = TrendIntervalMinutes(Form().ComboTrendinterval->currentIndex());
    if (minutes) {
      dl::TrendSettings.Time = *minutes;
      services::WriteAndReadBack(dl::WriteTrendSettings, dl::ReadTrendSettings);
    }
    ShowTrendSettings();
  })) {
    ShowTrendSettings();
  }
}

// ---- System page

void TSystemPages::CombosystemClick() {
  if (!Operator(Form().Combosystem, [=, this] {
    const std::optional<uint8_t> type = SystemTypeOfIndex(Form().Combosystem->currentIndex());
    if (!type) {
      ShowSystemType();
      return;
    }
    // The permission check runs only online; offline, any mapped type goes on to ChangeSystemType.
    if (dl::DeviceOnline && !SystemTypeAllowed(dl::SystemParams.KindMask, *type)) {
      TellError(Context().DialogParent(), 18, kMbYesOnly);
      // Puts the combo back to the device's current kind.
      Select(Form().Combosystem, SystemIndexOfType(dl::SystemParams.Kind));
      return;
    }
    services::TSystemTypeChange change;
    {
      // The run takes seconds: no click may read the device meanwhile.
      TInputBlockScope block(Context().DialogParent());
      // The outcome is kept outside the scope, so the error boxes open after input is released.
      change = services::ChangeSystemType(*type);
    }
    using Outcome = services::TSystemTypeChange::Outcome;
    if (change.outcome == Outcome::ReadFailed) {
      TellError(Context().DialogParent(), 19);
    } else if (change.outcome == Outcome::WriteFailed) {
      TellError(Context().DialogParent(), 20);
    } else if (change.outcome == Outcome::SystemWriteFailed && IsSingleCircuitType(*type)) {
      // Every dependent block went out; only the type itself did not.
      TellError(Context().DialogParent(), 22);
    }
    // Runs for every outcome, failures included, so the tab shows what the records now hold.
    Context().RefreshParameterPage();
  })) {
    ShowSystemType();
  }
}

void TSystemPages::AnzahlMUClick() {
  if (!Operator(Form().AnzahlMU, [=, this] {
    const std::optional<uint8_t> n = TransmittersOfIndex(Form().AnzahlMU->ItemIndex());
    // An unmapped index writes nothing and refreshes nothing; the false-return path is the only
    // redisplay.
    if (!n) return;
    dl::SystemParams.Anzahl = *n;
    services::WriteAndReadBack(dl::WriteSystemParams, dl::ReadSystemParams);
    Context().RefreshParameterPage();
  })) {
    ShowSystemType();
  }
}

void TSystemPages::ed_SystemFaktorDblClick() {
  Operator(Form().ed_SystemFaktor, [=, this] {
    // A greyed factor edit ignores double-clicks.
    if (!Form().ed_SystemFaktor->isEnabled()) return;
    float factor = dl::SystemParams.Faktor;
    // A cancelled dialog leaves the record and the device untouched.
    if (!EditValue(SystemFactorDialog(), factor)) return;
    dl::SystemParams.Faktor = factor;
    // Write, pause, read back, pause; the steps' result is not checked and the page refresh
    // follows anyway.
    services::RunEditSteps({services::WriteStep(dl::WriteSystemParams),
                            services::PauseStep(services::kEditPauseMs),
                            services::ReadStep(dl::ReadSystemParams),
                            services::PauseStep(services::kEditPauseMs)});
    Context().RefreshParameterPage();
  });
}

void TSystemPages::RG_GrenzenClick() {
  if (!Operator(Form().RG_Grenzen, [=, this] {
    // The choice maps to a whole limit record, which replaces LimitValues entirely.
    const std::optional<dl::TLimitValues> set = LimitSetOf(Form().RG_Grenzen->ItemIndex());
    if (!set) return;
    dl::LimitValues = *set;
    services::WriteAndReadBack(dl::WriteLimitValues, dl::ReadLimitValues);
    ShowLimitSet();
  })) {
    ShowLimitSet();
  }
}

void TSystemPages::Chk_VorgabeClick() {
  if (!Operator(Form().Chk_Vorgabe, [=, this] {
    Ui::Tfrm_Main& f = Form();
    // Checking the box, or clicking while the list is hidden, only shows the list; presets are
    // cleared only when the box is unchecked with the list visible.
    if (f.Chk_Vorgabe->isChecked() || f.ListeVorgaben->isHidden()) {
      f.ListeVorgaben->show();
      return;
    }
    f.ListeVorgaben->hide();
    ClearPresets();
  })) {
    ShowPresetValues();
  }
}

void TSystemPages::ClearPresets() {
  // Zeroed first, so offline the list shows zeros and nothing is sent.
  dl::PresetValues.fill(0);
  if (dl::DeviceOnline) {
    std::vector<services::TEditStep> steps;
    for (int i = 0; i < kPresetCount; ++i) {
      // All writes are queued before any read, so the reads see the device after every preset has
      // been cleared.
      steps.push_back(services::WriteStep([i] { return dl::WritePresetValue(i); }));
    }
    // Presets replace measured values: what the device keeps must show.
    for (int i = 0; i < kPresetCount; ++i) {
      steps.push_back(services::ReadStep([i] { return dl::ReadPresetValue(i); }));
    }
    services::TEditResult result;
    {
      // Input is blocked while the steps run.
      TInputBlockScope block(Context().DialogParent());
      result = services::RunEditSteps(steps);
    }
    // Any failing step gives error 21; the list still shows what the records hold after the reads.
    if (!result.ok) TellError(Context().DialogParent(), 21);
  }
  ShowPresetValues();
}

void TSystemPages::ListeVorgabenDblClick() {
  Operator(Form().ListeVorgaben, [=, this] {
    const int line = SelectedLine(Form().ListeVorgaben);
    // A line with no dialog row, such as -1 for no selection, returns before the line is used as
    // an index.
    const std::optional<TDialogRow> row = PresetDialogRow(line, services::Medium);
    if (!row) return;
    float& preset = dl::PresetValues.at(static_cast<size_t>(line));
    float value = preset;
    // A cancelled dialog or an unchanged value writes nothing.
    if (!EditValue(*row, value) || value == preset) return;
    preset = value;
    // No read back: the list shows the value as entered.
    services::WriteWithoutReadBack([line] { return dl::WritePresetValue(line); });
    ShowPresetValues();
  });
}

// ---- Correction factors

void TSystemPages::FlowKorr1DblClick(QTableWidget* sender) {
  Operator(sender, [=, this] {
    const int row = sender->currentRow();
    // Only column 1, the value, can be edited; label cells and rows beyond kCorrectionRows are
    // ignored.
    if (sender->currentColumn() != 1 || row < 0 || row >= kCorrectionRows) return;
    // FlowKorr2 means circuit index 1; any other sender means 0.
    const int c = sender == Form().FlowKorr2 ? 1 : 0;
    float& factor = dl::CorrectionFactors.at(static_cast<size_t>(c)).at(static_cast<size_t>(row));
    float value = factor;
    if (!EditValue(CorrectionFactorDialog(), value)) return;
    factor = value;
    // Only the edited cell is redrawn, not the whole grid.
    Cell(sender, row, 1)->setText(Q(services::FormatValue(255, 0, 1, factor)));
    // The whole factor block of that circuit is written, with no read back.
    services::WriteWithoutReadBack([c] { return dl::WriteCorrectionFactors(c); });
  });
}

}  // namespace ui
