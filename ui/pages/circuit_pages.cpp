/*
 * Runs the two circuit parameter pages. The constructor sizes every list to its text and wires the
 * combos, and the event filter routes each double-click on a list to its handler. LoadTexts fills
 * the combos from text blocks. Refresh reads the circuit, supply and pulse output blocks when the
 * device is online, sets the combos and rebuilds the lists. Each choice or edit goes through
 * Operator to a Choose or Edit body, which writes its block, reads it back and rebuilds its list.
 * services::Medium is set whenever the medium list is shown, and pulse_choices_medium_ records
 * which Medium the pulse choices were loaded under, so both are checked before the pulse combos
 * are reloaded.
 */
#include "ui/pages/circuit_pages.h"

#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QListWidget>
#include <QStyle>

#include <cmath>

#include "devicelink/block_commands.h"
#include "devicelink/device_data.h"
#include "devicelink/link_state.h"
#include "devicelink/window_scopes.h"
#include "platform/main_thread.h"
#include "services/app_state.h"
#include "services/bulk_transfer.h"
#include "services/parameter_edit.h"
#include "services/sgerg88.h"
#include "services/text_modules.h"
#include "ui/busy_flags.h"
#include "ui/dialog_hooks.h"
#include "ui/input_dialog.h"
#include "ui/pages/circuit_rules.h"
#include "ui/pages/operating_lines.h"
#include "ui/pages/page_controls.h"
#include "ui/qt_text.h"
#include "ui/sat_table_editor.h"
#include "ui/table_editor.h"
#include "ui_main_window.h"

namespace ui {

namespace dl = devicelink;
using services::PauseStep;
using services::ReadStep;
using services::WriteStep;

namespace {

// Gives an empty string when the index has no item, for example -1 when no line is selected, so a
// window title never reads a null item.
QString LineText(const QListWidget* list, int line) {
  const QListWidgetItem* item = list->item(line);
  return item != nullptr ? item->text().trimmed() : QString();
}

}  // namespace

TCircuitPages::TCircuitPages(TPageContext& context) : TPage(context) {
  setObjectName("CircuitPages");
  // Circuit 0 and circuit 1 get the same sizing and the same wiring; only the controls that Of
  // returns differ.
  for (int c : {0, 1}) {
    const Controls k = Of(c);
    // Each list as high as its most lines and as wide as its longest line:
    // an 18-character label, the value and a unit of up to 4 characters on
    // the left (temperature, pressure, totals), up to 7 on the right.
    const std::pair<QListWidget*, QSize> lists[] = {
        {k.temperature_list, {35, 2}}, {k.pressure_list, {35, 3}}, {k.pulse_list, {35, 1}},
        {k.supply_list, {35, 3}},      {k.medium_list, {38, 5}},   {k.flow_list, {38, 9}}};
    for (const auto& [list, chars_rows] : lists) {
      SetFixedFont(list);
      list->setUniformItemSizes(true);
      // sizeHintForRow needs an item, so a one-character line is added, measured and then removed
      // before any real line is shown.
      list->addItem("0");
      const int row = list->sizeHintForRow(0);
      list->clear();
      const int frame = 2 * list->frameWidth();
      // A whole line measured, not a rounded advance times its characters: that
      // is 7 pixels too wide at 38 characters, and both columns wider than the
      // page. The style keeps a margin on either side of an item's text.
      const double line =
          QFontMetricsF(list->font()).horizontalAdvance(QString(chars_rows.width(), QChar('0')));
      const int text_margins =
          2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
      // Width is the measured line plus the text margins plus the frame on both sides, and height
      // is the rows times one row plus the frame and 2 pixels. With a 16-pixel row and a frame
      // width of 1, the 9-row flow list is 9*16 + 2 + 2 = 148 pixels high.
      list->setFixedSize(static_cast<int>(std::ceil(line)) + text_margins + frame,
                         chars_rows.height() * row + frame + 2);
      // A double-click anywhere in the list, between lines too.
      list->viewport()->installEventFilter(this);
    }
    // QComboBox::activated is emitted only for the operator's pick. Select calls made while
    // refreshing or restoring therefore never reach these handlers again.
    connect(k.temperature, &QComboBox::activated, this,
            [this, combo = k.temperature] { ComboPT1Click(combo); });
    connect(k.pressure, &QComboBox::activated, this,
            [this, combo = k.pressure] { ComboPD1Click(combo); });
    connect(k.medium, &QComboBox::activated, this,
            [this, combo = k.medium] { ComboPG1Click(combo); });
    connect(k.flow, &QComboBox::activated, this,
            [this, combo = k.flow] { ComboPF1Click(combo); });
    connect(k.pulse, &QComboBox::activated, this,
            [this, combo = k.pulse] { ComboIA1Click(combo); });
  }
}

// Circuit 1's page comes first and circuit 2's second; Refresh and RecordControls pick the circuit
// by comparing with TabPar2.
std::vector<QWidget*> TCircuitPages::Pages() const {
  return {Form().TabPar1, Form().TabPar2};
}

TNavigation TCircuitPages::Navigate(QWidget* page) {
  // A single-circuit system is sent to circuit 1's page whenever circuit 2's page is asked for.
  if (page == Form().TabPar2 && IsSingleCircuitSystem()) return {Form().TabPar1, true};
  return {page, true};
}

// Maps a circuit index to its twin set of controls in one fixed member order; any index other than
// 0 or 1 throws std::out_of_range.
TCircuitPages::Controls TCircuitPages::Of(int c) const {
  Ui::Tfrm_Main& f = Form();
  if (c == 0) {
    return {f.ComboPT1, f.ListePT1, f.ComboPD1, f.ListePD1,  f.ComboPG1, f.ListePG1,
            f.ComboPF1, f.ListePF1, f.ComboIA1, f.ListeImp1, f.VBox1,    f.ListeVL1};
  }
  if (c == 1) {
    return {f.ComboPT2, f.ListePT2, f.ComboPD2, f.ListePD2,  f.ComboPG2, f.ListePG2,
            f.ComboPF2, f.ListePF2, f.ComboIA2, f.ListeImp2, f.VBox2,    f.ListeVL2};
  }
  throw std::out_of_range("circuit index");
}

bool TCircuitPages::eventFilter(QObject* watched, QEvent* event) {
  // Only double-clicks are looked at; every other event goes straight to the base filter.
  if (event->type() != QEvent::MouseButtonDblClick) return TPage::eventFilter(watched, event);
  for (int c : {0, 1}) {
    const Controls k = Of(c);
    // Both circuits' lists map to the same handlers. The handlers then work on the shown circuit
    // rather than on the list passed in.
    const std::pair<QListWidget*, void (TCircuitPages::*)(QListWidget*)> lists[] = {
        {k.temperature_list, &TCircuitPages::ListePT1DblClick},
        {k.pressure_list, &TCircuitPages::ListePD1DblClick},
        {k.medium_list, &TCircuitPages::ListePG1DblClick},
        {k.flow_list, &TCircuitPages::ListePF1DblClick},
        {k.pulse_list, &TCircuitPages::ListeImp1DblClick},
        {k.supply_list, &TCircuitPages::ListeVL1DblClick}};
    for (const auto& [list, handler] : lists) {
      if (watched == list->viewport()) {
        (this->*handler)(list);
        // Returning true consumes the double-click, so the list never handles it itself.
        return true;
      }
    }
  }
  return TPage::eventFilter(watched, event);
}

// ---- Texts

void TCircuitPages::LoadTexts() {
  // Each loader returns early when its text block is missing, leaving that group's titles and
  // combos as they were.
  LoadTemperatureChoices();
  LoadPressureChoices();
  LoadFlowChoices();
  {
    // The gas kinds, then the steam kinds: entry index = medium kind.
    TMediumKeeper keep;
    // GetTextBlock reads from the module of the current Medium, so block 5120 is fetched once
    // under each medium. Only the first call clears the combos; the second appends the steam kinds
    // after the gas kinds.
    services::Medium = 0;
    LoadMediumChoices(true);
    services::Medium = 1;
    LoadMediumChoices(false);
  }
  LoadPulseOutputChoices();
}

void TCircuitPages::LoadTemperatureChoices() {
  services::TextBlock t;
  if (!services::GetTextBlock(2048, 1, t)) return;
  Ui::Tfrm_Main& f = Form();
  // t[0] is the group caption, and each circuit's box names its own input after it.
  f.TBox1->setTitle(Q(t[0] + " - AI1"));
  f.TBox2->setTitle(Q(t[0] + " - AI2"));
  const TTwinChoices choices = TemperatureChoiceLists(t);
  SetChoices(f.ComboPT1, choices.circuit1);
  SetChoices(f.ComboPT2, choices.circuit2);
}

void TCircuitPages::LoadPressureChoices() {
  services::TextBlock t;
  if (!services::GetTextBlock(3072, 1, t)) return;
  Ui::Tfrm_Main& f = Form();
  f.PBox1->setTitle(Q(t[0] + " - AI3"));
  f.PBox2->setTitle(Q(t[0] + " - AI6"));
  const TTwinChoices choices = PressureChoiceLists(t);
  SetChoices(f.ComboPD1, choices.circuit1);
  SetChoices(f.ComboPD2, choices.circuit2);
}

void TCircuitPages::LoadFlowChoices() {
  services::TextBlock t;
  if (!services::GetTextBlock(4096, 1, t)) return;
  Ui::Tfrm_Main& f = Form();
  f.FBox1->setTitle(Q(t[0] + " - AI4"));
  f.FBox2->setTitle(Q(t[0] + " - AI5"));
  // Entries start at index 1 because index 0 is the caption; both circuits get the same list.
  SetChoices(f.ComboPF1, ListFrom(t, 1));
  SetChoices(f.ComboPF2, ListFrom(t, 1));
}

void TCircuitPages::LoadMediumChoices(bool clear) {
  services::TextBlock t;
  if (!services::GetTextBlock(5120, 1, t)) return;
  Ui::Tfrm_Main& f = Form();
  f.GBox1->setTitle(Q(t[0]));
  f.GBox2->setTitle(Q(t[0]));
  SetChoices(f.ComboPG1, ListFrom(t, 1), clear);
  SetChoices(f.ComboPG2, ListFrom(t, 1), clear);
}

void TCircuitPages::LoadPulseOutputChoices() {
  services::TextBlock t;
  if (!services::GetTextBlock(6144, 1, t)) return;
  Ui::Tfrm_Main& f = Form();
  f.IBox1->setTitle(Q(t[0] + " - DO1"));
  f.IBox2->setTitle(Q(t[0] + " - DO2"));
  SetChoices(f.ComboIA1, ListFrom(t, 1));
  SetChoices(f.ComboIA2, ListFrom(t, 1));
  // Recorded so that Refresh and ChooseMedium can tell when the pulse choices belong to another
  // medium and must be reloaded.
  pulse_choices_medium_ = services::Medium;
  // A choice made before the next refresh must find the device's source.
  SelectPulseChoices();
}

void TCircuitPages::SelectPulseChoices() {
  services::TextBlock undefined;
  // The result is not checked; undefined[0] is only used as the placeholder for a source that has
  // no entry.
  services::GetTextBlock(6149, 1, undefined);
  for (int c : {0, 1}) {
    QComboBox* combo = Of(c).pulse;
    // PulseChoiceIndex maps the record to a combo row, and a negative index leaves the combo
    // without a selection.
    const int index = PulseChoiceIndex(dl::PulseOutputParams.at(static_cast<size_t>(c)));
    Select(combo, index);
    // A source without an entry is named in the empty combo.
    combo->setPlaceholderText(index < 0 ? Q(undefined[0]) : QString());
  }
}

void TCircuitPages::SelectModeChoices(int c) {
  const Controls k = Of(c);
  const auto i = static_cast<size_t>(c);
  // Temperature and pressure modes go through an index mapping, while the flow and medium Kind
  // fields are used directly as combo rows.
  Select(k.temperature, TemperatureChoiceIndex(dl::TempParams[i]));
  Select(k.pressure, PressureChoiceIndex(dl::PressureParams[i]));
  Select(k.flow, dl::FlowParams[i].Kind);
  Select(k.medium, dl::MediumParams[i].Kind);
}

// ---- Refresh

void TCircuitPages::Refresh(QWidget* page) {
  // Circuit 2's page gives circuit 1; any other page, including circuit 1's page, gives circuit 0.
  const int c = page == Form().TabPar2 ? 1 : 0;
  dl::TProgressScope progress;
  const bool online = dl::DeviceOnline;
  // The progress has three steps, one for each read that succeeds. When offline nothing is read,
  // and the lists are rebuilt from the records as they stand.
  if (online) services::StartProgress(3);
  auto read = [online, c](bool (*command)(int32_t)) {
    if (online && command(c)) services::StepProgress();
  };
  // The circuit parameters are read first because the mode combos and the temperature, pressure,
  // flow and medium lists are all built from them.
  read(dl::ReadCircuitParams);
  SelectModeChoices(c);
  ShowTemperature(c);
  ShowPressure(c);
  ShowFlow(c);
  ShowMedium(c);
  // The pulse sources are named by the module of the medium just shown.
  if (services::Medium != pulse_choices_medium_) LoadPulseOutputChoices();
  read(dl::ReadSupplyValues);
  ShowSupply(c);
  read(dl::ReadPulseOutputParams);
  SelectPulseChoices();
  ShowPulse(c);
}

// Pairs each control with the address of the block it shows. The flow list appears twice because
// it is built from two flow blocks.
std::vector<std::pair<uint16_t, QWidget*>> TCircuitPages::RecordControls(QWidget* page) const {
  const int c = page == Form().TabPar2 ? 1 : 0;
  const size_t i = static_cast<size_t>(c);
  const Controls k = Of(c);
  using dl::BlockAddressOf;
  std::vector<std::pair<uint16_t, QWidget*>> controls = {
      {BlockAddressOf(dl::TempParams[i]), k.temperature},
      {BlockAddressOf(dl::TempParams[i]), k.temperature_list},
      {BlockAddressOf(dl::PressureParams[i]), k.pressure},
      {BlockAddressOf(dl::PressureParams[i]), k.pressure_list},
      {BlockAddressOf(dl::FlowParams[i]), k.flow},
      {BlockAddressOf(dl::FlowParams[i]), k.flow_list},
      {BlockAddressOf(dl::FlowParams2[i]), k.flow_list},
      {BlockAddressOf(dl::MediumParams[i]), k.medium},
      {BlockAddressOf(dl::MediumParams[i]), k.medium_list},
      {BlockAddressOf(dl::SupplyValues[i]), k.supply_list},
      {BlockAddressOf(dl::PulseOutputParams[i]), k.pulse},
      {BlockAddressOf(dl::PulseOutputParams[i]), k.pulse_list}};
  // The medium list shows the gas block for the gas composition only.
  if (dl::MediumParams.at(i).Kind == kGasComposition) {
    controls.emplace_back(BlockAddressOf(dl::GasCommon), k.medium_list);
  }
  return controls;
}

// ---- Lists

void TCircuitPages::ShowTemperatureParams() {
  // These wrappers rebuild one list of whichever circuit's page is shown.
  ShowTemperature(Context().ShownCircuit());
}
void TCircuitPages::ShowPressureParams() {
  ShowPressure(Context().ShownCircuit());
}
void TCircuitPages::ShowMediumParams() {
  ShowMedium(Context().ShownCircuit());
}
void TCircuitPages::ShowFlowParams() {
  ShowFlow(Context().ShownCircuit());
}
void TCircuitPages::ShowPulseOutputParams() {
  ShowPulse(Context().ShownCircuit());
}
void TCircuitPages::ShowSupplyValues() {
  ShowSupply(Context().ShownCircuit());
}

void TCircuitPages::ShowTemperature(int c) {
  SetLines(Of(c).temperature_list, TemperatureLines(c));
}

void TCircuitPages::ShowPressure(int c) {
  SetLines(Of(c).pressure_list, PressureLines(c));
}

void TCircuitPages::ShowMedium(int c) {
  QListWidget* list = Of(c).medium_list;
  // The list is cleared before the kind is checked, so a kind without a medium leaves it empty.
  list->clear();
  // A kind the device should not have leaves Medium as it is.
  const std::optional<int32_t> medium = MediumOfKind(dl::MediumParams.at(static_cast<size_t>(c)).Kind);
  if (!medium) return;
  // This shared Medium decides which text module and which units the following lines and the pulse
  // choices use.
  services::Medium = *medium;
  SetLines(list, MediumLines(c));
}

void TCircuitPages::ShowFlow(int c) {
  SetLines(Of(c).flow_list, FlowLines(c));
}

void TCircuitPages::ShowPulse(int c) {
  SetLines(Of(c).pulse_list, PulseLines(c));
}

void TCircuitPages::ShowSupply(int c) {
  const Controls k = Of(c);
  const TSupplyShow show = SupplyLines(c);
  if (show.caption) k.supply_box->setTitle(Q(*show.caption));
  SetLines(k.supply_list, show.lines);
}

// ---- Handlers

void TCircuitPages::ComboPT1Click(QComboBox* sender) {
  // Each combo handler wraps its body in Choice, so a dropped choice resets the combos.
  Choice(sender, [this, sender] { ChooseTemperatureMode(sender); });
}
void TCircuitPages::ComboPD1Click(QComboBox* sender) {
  Choice(sender, [this, sender] { ChoosePressureMode(sender); });
}
void TCircuitPages::ComboPG1Click(QComboBox* sender) {
  Choice(sender, [this, sender] { ChooseMedium(sender); });
}
void TCircuitPages::ComboPF1Click(QComboBox* sender) {
  Choice(sender, [this, sender] { ChooseFlowMode(sender); });
}
void TCircuitPages::ComboIA1Click(QComboBox* sender) {
  Choice(sender, [this, sender] { ChoosePulseSource(sender); });
}
// A choice dropped as the program closes: the combos show the records again,
// not a mode that was neither stored nor sent.
void TCircuitPages::Choice(QComboBox* sender, std::function<void()> body) {
  // The combo already shows the operator's pick. When Operator returns false without running the
  // body, the mode, medium and pulse combos are set back from the records.
  if (Operator(sender, std::move(body))) return;
  SelectModeChoices(Context().ShownCircuit());
  SelectPulseChoices();
}
void TCircuitPages::ListePT1DblClick(QListWidget* sender) {
  // A list double-click changes nothing on screen by itself, so these handlers call Operator
  // directly with nothing to restore.
  Operator(sender, [this, sender] { EditTemperature(sender); });
}
void TCircuitPages::ListePD1DblClick(QListWidget* sender) {
  Operator(sender, [this, sender] { EditPressure(sender); });
}
void TCircuitPages::ListePG1DblClick(QListWidget* sender) {
  Operator(sender, [this, sender] { EditMedium(sender); });
}
void TCircuitPages::ListePF1DblClick(QListWidget* sender) {
  Operator(sender, [this, sender] { EditFlow(sender); });
}
void TCircuitPages::ListeImp1DblClick(QListWidget* sender) {
  Operator(sender, [this, sender] { EditPulse(sender); });
}
void TCircuitPages::ListeVL1DblClick(QListWidget* sender) {
  Operator(sender, [this, sender] { EditSupply(sender); });
}

namespace {

// A mode of a temperature or pressure combo: the other circuit's block goes
// first when the circuit takes its measurement; it is not read back. That block
// goes out only as the device reported it; when it cannot be read, nothing is
// stored or sent (false).
template <class Record>
bool WriteModeChoice(std::array<Record, 2>& records, int c, int i, int n,
                     bool (*write)(int32_t), bool (*read)(int32_t)) {
  // o is the other circuit: 1 for circuit 0 and 0 for circuit 1.
  const int o = 1 - c;
  if (TakesOtherCircuit(i, n) &&
      !services::ReportedOrRead(dl::BlockAddressOf(records.at(static_cast<size_t>(o))),
                                [&] { return read(o); })) {
    return false;
  }
  std::vector<services::TEditStep> steps;
  // ApplyModeChoice updates the records. When it returns true, the other circuit's block is
  // written first, as an uncounted step followed by a pause, before this circuit's block.
  if (ApplyModeChoice(records, c, i, n)) {
    steps.push_back(services::UncountedWriteStep([&] { return write(o); }));
    steps.push_back(PauseStep(services::kEditPauseMs));
  }
  // This circuit's block is always written, then comes the pause, then it is read back so that the
  // list shows what the device kept.
  steps.push_back(WriteStep([&] { return write(c); }));
  steps.push_back(PauseStep(services::kEditPauseMs));
  steps.push_back(ReadStep([&] { return read(c); }));
  services::RunEditSteps(steps);
  return true;
}

}  // namespace

void TCircuitPages::ChooseTemperatureMode(QComboBox* sender) {
  // Of the mode handlers, only this one returns while FormReady is 0.
  if (FormReady == 0) return;
  const int c = Context().ShownCircuit();
  const int i = sender->currentIndex();
  // currentIndex is -1 when the combo has no current entry, and nothing is stored or sent then.
  if (i < 0) return;
  if (!WriteModeChoice(dl::TempParams, c, i, kTemperatureModes, dl::WriteTempParams,
                       dl::ReadTempParams)) {
    // Nothing was stored or sent, so the combos return to the records.
    SelectModeChoices(c);
  }
  // When online, queued events are handled before the list is rebuilt.
  if (dl::DeviceOnline) platform::ProcessMessages();
  ShowTemperature(c);
}

void TCircuitPages::ChoosePressureMode(QComboBox* sender) {
  const int c = Context().ShownCircuit();
  const int i = sender->currentIndex();
  if (i < 0) return;
  if (!WriteModeChoice(dl::PressureParams, c, i, kPressureModes, dl::WritePressureParams,
                       dl::ReadPressureParams)) {
    SelectModeChoices(c);
  }
  ShowPressure(c);
}

void TCircuitPages::ChooseFlowMode(QComboBox* sender) {
  const int c = Context().ShownCircuit();
  // The row is read from the shown circuit's flow combo, whichever combo raised the event.
  const int i = Of(c).flow->currentIndex();
  (void)sender;  // the shown circuit's combo is the one chosen
  if (i < 0) return;
  dl::FlowParams.at(static_cast<size_t>(c)).Kind = static_cast<uint8_t>(i);
  services::WriteAndReadBack([c] { return dl::WriteFlowParams(c); },
                             [c] { return dl::ReadFlowParams(c); });
  ShowFlow(c);
}

void TCircuitPages::ChoosePulseSource(QComboBox* sender) {
  const int shown = Context().ShownCircuit();
  // Unlike the other handlers, the pulse circuit comes from the combo: ComboIA1 gives 0 and any
  // other combo gives 1. The list rebuilt at the end is the shown circuit's.
  const int k = sender == Form().ComboIA1 ? 0 : 1;
  const int i = sender->currentIndex();
  // No entry (a source the list does not name): nothing to store or send.
  if (i >= 0) {
    dl::PulseOutputParams.at(static_cast<size_t>(k)).Kind = static_cast<uint8_t>(i);
    services::WriteAndReadBack([k] { return dl::WritePulseOutputParams(k); },
                               [k] { return dl::ReadPulseOutputParams(k); });
  }
  ShowPulse(shown);
}

void TCircuitPages::ChooseMedium(QComboBox* sender) {
  const int c = Context().ShownCircuit();
  const int i = sender->currentIndex();
  // An index past kLastMediumKind is ignored just like an empty combo.
  if (i < 0 || i > kLastMediumKind) return;
  // Circuit 1's pulse source is sent again with the new medium. That block goes
  // out only as the device reported it: read first when its record is not; when
  // that read fails, nothing of the choice is sent.
  if (!services::ReportedOrRead(dl::BlockAddressOf(dl::PulseOutputParams[0]),
                                [] { return dl::ReadPulseOutputParams(0); })) {
    SelectModeChoices(c);
    return;
  }
  // Pulse sources of the new medium's module, selected from the records; then
  // circuit 1's source is sent again and the shown pulse list takes the new
  // medium's units.
  services::Medium = i >= kFirstSteamKind ? 1 : 0;
  LoadPulseOutputChoices();
  SelectPulseChoices();
  // This sends circuit 1's pulse block with the source just selected from its record. When that
  // source has no entry, the index is -1 and nothing is sent.
  ChoosePulseSource(Form().ComboIA1);
  dl::MediumParams.at(static_cast<size_t>(c)).Kind = static_cast<uint8_t>(i);
  std::vector<services::TEditStep> steps = {
      WriteStep([c] { return dl::WriteMediumParams(c); }), PauseStep(services::kEditPauseMs),
      ReadStep([c] { return dl::ReadMediumParams(c); })};
  // Only the gas composition kind under the gas medium also reads back the common gas block, which
  // the medium list then shows.
  if (services::Medium == 0 && i == kGasComposition) steps.push_back(ReadStep(dl::ReadGasCommon));
  services::RunEditSteps(steps, 3);
  if (dl::DeviceOnline) platform::ProcessMessages();
  ShowMedium(c);
  // The device refused the kind: its medium names the pulse sources again.
  if (services::Medium != pulse_choices_medium_) {
    LoadPulseOutputChoices();
    ShowPulse(c);
  }
}

bool TCircuitPages::EditValue(const TEditRow& row) {
  // The dialog edits a copy, and row.store runs only after OK, so a cancel leaves the record
  // untouched.
  float value = row.value;
  if (!ui::EditValue({row.quantity, row.min, row.max}, value)) return false;
  row.store(value);
  return true;
}

bool TCircuitPages::Entered(const std::optional<TEditRow>& row) {
  // A line without a row opens no dialog, and what opens nothing sends nothing:
  // the block would carry the record as it stands, stale after a failed read.
  return row && EditValue(*row);
}

void TCircuitPages::EditTemperature(QListWidget* /*sender*/) {
  const int c = Context().ShownCircuit();
  // The selected line picks the row. A line that maps to no row opens nothing, and nothing is
  // written.
  if (!Entered(TemperatureEditRow(c, SelectedLine(Of(c).temperature_list)))) return;
  services::WriteAndReadBack([c] { return dl::WriteTempParams(c); },
                             [c] { return dl::ReadTempParams(c); });
  ShowTemperature(c);
}

void TCircuitPages::EditPressure(QListWidget* /*sender*/) {
  const int c = Context().ShownCircuit();
  if (!Entered(PressureEditRow(c, SelectedLine(Of(c).pressure_list)))) return;
  services::WriteAndReadBack([c] { return dl::WritePressureParams(c); },
                             [c] { return dl::ReadPressureParams(c); });
  ShowPressure(c);
}

void TCircuitPages::EditFlow(QListWidget* /*sender*/) {
  const int c = Context().ShownCircuit();
  if (!Entered(FlowEditRow(c, SelectedLine(Of(c).flow_list)))) return;
  // Both flow blocks, whatever line was edited.
  services::WriteAndReadBack(
      {[c] { return dl::WriteFlowParams2(c); }, [c] { return dl::WriteFlowParams(c); }},
      {[c] { return dl::ReadFlowParams2(c); }, [c] { return dl::ReadFlowParams(c); }});
  ShowFlow(c);
}

void TCircuitPages::EditPulse(QListWidget* /*sender*/) {
  const int c = Context().ShownCircuit();
  // The pulse list has one editable row whatever line is selected, so no line is passed.
  if (!Entered(PulseEditRow(c))) return;
  services::WriteAndReadBack([c] { return dl::WritePulseOutputParams(c); },
                             [c] { return dl::ReadPulseOutputParams(c); });
  ShowPulse(c);
}

void TCircuitPages::EditSupply(QListWidget* /*sender*/) {
  const int c = Context().ShownCircuit();
  if (!Entered(SupplyEditRow(c, SelectedLine(Of(c).supply_list)))) return;
  services::WriteAndReadBack([c] { return dl::WriteSupplyValues(c); },
                             [c] { return dl::ReadSupplyValues(c); });
  ShowSupply(c);
}

void TCircuitPages::EditMedium(QListWidget* /*sender*/) {
  const int c = Context().ShownCircuit();
  QListWidget* list = Of(c).medium_list;
  const int line = SelectedLine(list);
  // The selected line decides whether a value dialog, a table editor or nothing opens.
  const TMediumAction action = MediumEditAction(c, line);
  switch (action.kind) {
    case TMediumAction::Kind::Value:
      // Only a cancelled value dialog stops here. After either table editor closes, the medium
      // block is written whatever the dialog's result.
      if (!EditValue(action.row)) return;
      break;
    case TMediumAction::Kind::PropertyTable:
      // A missing table editor throws std::logic_error before anything is sent.
      if (frm_Tabelle == nullptr) throw std::logic_error("the table editor does not exist");
      // Tag tells the table editor which property table to edit.
      frm_Tabelle->Tag = action.table;
      frm_Tabelle->setWindowTitle(LineText(list, line));
      ExecModal(*frm_Tabelle);
      break;
    case TMediumAction::Kind::SaturationTable:
      if (frm_UserSatTab == nullptr) throw std::logic_error("the table editor does not exist");
      frm_UserSatTab->setWindowTitle(LineText(list, line));
      ExecModal(*frm_UserSatTab);
      break;
    case TMediumAction::Kind::None:
      return;
  }
  // The gas check result goes into the medium block of both circuits.
  const bool gas = services::Medium == 0 &&
                   dl::MediumParams.at(static_cast<size_t>(c)).Kind == kGasComposition;
  if (gas) {
    const dl::TGasComposition& g = dl::GasCommon;
    // Both medium records carry the check code, so whichever circuit's block is sent next contains
    // it.
    const char code = services::CheckGasParameters(g.Ho, g.Rho, g.CO2, g.H2);
    dl::MediumParams[0].Dummy2 = static_cast<uint8_t>(code);
    dl::MediumParams[1].Dummy2 = static_cast<uint8_t>(code);
  }
  std::vector<services::TEditStep> steps = {WriteStep([c] { return dl::WriteMediumParams(c); }),
                                            PauseStep(services::kEditPauseMs)};
  if (gas) {
    // For the gas composition, the common gas block is written and read back between the medium
    // write and the medium read-back, with a pause after each step.
    steps.insert(steps.end(), {WriteStep(dl::WriteGasCommon), PauseStep(services::kEditPauseMs),
                               ReadStep(dl::ReadGasCommon), PauseStep(services::kEditPauseMs)});
  }
  steps.push_back(ReadStep([c] { return dl::ReadMediumParams(c); }));
  services::RunEditSteps(steps, 4);
  ShowMedium(c);
  // The flow list is rebuilt together with the medium list after every medium edit.
  ShowFlow(c);
}

}  // namespace ui
