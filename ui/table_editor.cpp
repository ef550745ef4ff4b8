/*
 * Edits one of the device's two property tables, chosen by Tag, in a grid run by TTableEditorBase,
 * which calls the overrides here to open, read, write and map cells. The services::TPropertyGrid
 * model holds the pressure axis in row 0, the temperature axis in column 0 and the values
 * elsewhere. The three view items switch between the values with both axes as headers, the
 * temperature column alone and the pressure row alone. GridCellAt and ViewPositionOf translate
 * between view and grid positions for the current view, so the two must change together. Reads and
 * writes go through the buffer devicelink::TableData, which may be absent.
 */
#include "ui/table_editor.h"

#include <QHeaderView>
#include <QTableView>

#include "devicelink/device_run.h"
#include "devicelink/table_transfer.h"
#include "services/app_state.h"
#include "services/text_modules.h"
#include "ui/qt_text.h"
#include "ui_table_editor.h"

namespace ui {

Tfrm_Tabelle* frm_Tabelle = nullptr;

namespace {
const char* const kCorner = "T[K] \\ p[kpa]";
}

Tfrm_Tabelle::Tfrm_Tabelle(QWidget* parent)
    : TTableEditorBase(parent), form_(std::make_unique<Ui::Tfrm_Tabelle>()) {
  form_->setupUi(this);
  Ui::Tfrm_Tabelle& f = *form_;
  Init({f.TabGrid, f.MainMenu1, f.Datei1, f.mnu_Neu, f.mnu_Load, f.mnu_Store1, f.N1, f.mnu_Receive,
        f.mnu_Transmit, f.mnu_Kopieren, f.mnu_Einfuegen, f.mnu_Loeschen});
  for (QAction* item : {f.mnu_Tabelle, f.mnu_Temperatur, f.mnu_Druck}) {
    // All three items share one handler, which tells them apart by the action it is passed.
    connect(item, &QAction::triggered, this, [this, item] { mnu_TemperaturClick(item); });
  }
  FormCreate();
  RefreshGrid(true);
  if (frm_Tabelle == nullptr) frm_Tabelle = this;
}

Tfrm_Tabelle::~Tfrm_Tabelle() {
  if (frm_Tabelle == this) frm_Tabelle = nullptr;
}

void Tfrm_Tabelle::LoadOwnTexts() {
  services::TextBlock t;
  if (!services::GetTextBlock(1296, 1, t)) return;
  // Block 1296 holds the edit menu title at index 0 and the three view items at indexes 1 to 3; an
  // empty text keeps the form's caption.
  if (!t[0].empty()) form_->Bearbeiten1->setTitle(Q(t[0]));
  const std::pair<QAction*, const std::string*> items[] = {
      {form_->mnu_Tabelle, &t[1]}, {form_->mnu_Temperatur, &t[2]}, {form_->mnu_Druck, &t[3]}};
  for (auto [item, text] : items) {
    if (!text->empty()) item->setText(Q(*text));
  }
}

void Tfrm_Tabelle::PrepareOpening() {
  // The grid belongs to one table: another table starts empty, without the
  // other's file name and flags, so its values never go to the wrong table.
  if (!grid_.IsFor(services::Medium, Tag)) grid_ = services::TPropertyGrid(services::Medium, Tag);
}

Tfrm_Tabelle::TBlocksRead Tfrm_Tabelle::ReadFromDevice() {
  const devicelink::TConnection connection = devicelink::CurrentConnection();
  int blocks = 0;
  devicelink::ReadTable(grid_.Tag(), &blocks);
  // Without a buffer nothing was read, and the grid shows that.
  if (!devicelink::TableData) blocks = 0;
  grid_.Receive(devicelink::TableData ? *devicelink::TableData : devicelink::TPropertyTable{},
                connection, blocks);
  return {blocks, devicelink::kPropertyTableBlocks};
}

bool Tfrm_Tabelle::WriteToDevice() {
  // Without a buffer nothing is sent and the write reports failure.
  if (!devicelink::TableData) return false;
  grid_.ToTable(*devicelink::TableData);
  return devicelink::WriteTable(grid_.Tag());
}

std::optional<std::pair<int, int>> Tfrm_Tabelle::NextEntryCell(int column, int row) const {
  // Entry moves on only from a value cell; an axis cell has no next cell.
  if (services::TPropertyGrid::Kind(column, row) != services::TTableCellKind::kValue) {
    return std::nullopt;
  }
  return services::TPropertyGrid::NextEntryCell(column, row);
}

void Tfrm_Tabelle::mnu_TemperaturClick(QAction* item) {
  Ui::Tfrm_Tabelle& f = *form_;
  // All three items are unchecked first so that exactly one ends checked; any action other than
  // the two axis items selects the table view.
  for (QAction* a : {f.mnu_Tabelle, f.mnu_Temperatur, f.mnu_Druck}) a->setChecked(false);
  view_ = item == f.mnu_Temperatur ? TView::kTemperatures
          : item == f.mnu_Druck    ? TView::kPressures
                                   : TView::kTable;
  (item == f.mnu_Temperatur || item == f.mnu_Druck ? item : f.mnu_Tabelle)->setChecked(true);
  // A fixed row or column shows as the view's header.
  f.TabGrid->horizontalHeader()->setVisible(view_ != TView::kPressures);
  // The temperature view hides the row header and the pressure view the column header, since each
  // shows only its own axis line.
  f.TabGrid->verticalHeader()->setVisible(view_ != TView::kTemperatures);
  RefreshGrid(true);
  // Cell (0, 0) exists in every view, so the cursor always lands on a real cell after the redraw.
  f.TabGrid->setCurrentIndex(f.TabGrid->model()->index(0, 0));
}

int Tfrm_Tabelle::ViewRows() const {
  // For example, the pressure view is one row of kColumns - 1 pressures, while the table view
  // drops row 0 and column 0.
  return view_ == TView::kPressures ? 1 : services::TPropertyGrid::kRows - 1;
}

int Tfrm_Tabelle::ViewColumns() const {
  return view_ == TView::kTemperatures ? 1 : services::TPropertyGrid::kColumns - 1;
}

std::pair<int, int> Tfrm_Tabelle::GridCellAt(int view_row, int view_column) const {
  switch (view_) {
    case TView::kTemperatures:
      return {0, view_row + 1};
    case TView::kPressures:
      return {view_column + 1, 0};
    case TView::kTable:
      break;
  }
  // The table view uses this shared mapping, offset by one past both axes.
  return {view_column + 1, view_row + 1};
}

std::optional<std::pair<int, int>> Tfrm_Tabelle::ViewPositionOf(int column, int row) const {
  services::TTableCellKind kind;
  try {
    // Kind throws std::out_of_range for a position outside the grid, and such a position has no
    // view position.
    kind = services::TPropertyGrid::Kind(column, row);
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
  const bool shown =
      (view_ == TView::kTable && kind == services::TTableCellKind::kValue) ||
      (view_ == TView::kTemperatures && kind == services::TTableCellKind::kTemperature) ||
      (view_ == TView::kPressures && kind == services::TTableCellKind::kPressure);
  if (!shown) return std::nullopt;
  // Example: in the table view grid cell (column 3, row 2) is view row 1, column 2; in the
  // pressure view cell (3, 0) is view row 0, column 2.
  return std::pair{view_ == TView::kPressures ? 0 : row - 1,
                   view_ == TView::kTemperatures ? 0 : column - 1};
}

QString Tfrm_Tabelle::HeaderText(Qt::Orientation orientation, int section) const {
  if (view_ == TView::kTable) {
    // The headers show the axis cells' own texts, so editing an axis changes them.
    return orientation == Qt::Horizontal ? Q(grid_.Cell(section + 1, 0).text)
                                         : Q(grid_.Cell(0, section + 1).text);
  }
  // The corner heads the axis column or row.
  return CornerText();
}

std::optional<std::pair<int, int>> Tfrm_Tabelle::HeaderCell(Qt::Orientation orientation,
                                                            int section) const {
  // Only the table view shows the axes as its headers.
  if (view_ != TView::kTable) return std::nullopt;
  // This uses the same offset as the header texts: horizontal section s is grid cell (s + 1, 0).
  return orientation == Qt::Horizontal ? std::pair{section + 1, 0} : std::pair{0, section + 1};
}

QString Tfrm_Tabelle::CornerText() const {
  return QString::fromUtf8(kCorner);
}

}  // namespace ui
