/*
 * Edits the device's user saturation table in a grid run by TTableEditorBase, which calls the
 * overrides here to open the editor, read, write and map cells. The services::TSatGrid model's row
 * 0 is never shown, so view row r is grid row r + 1 and view column c is grid column c. Reading
 * fills the grid from devicelink::UserSatTable after a device read, and writing copies the grid
 * into that table before sending it.
 */
#include "ui/sat_table_editor.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QScrollBar>
#include <QTableView>

#include "devicelink/device_data.h"
#include "devicelink/device_run.h"
#include "devicelink/table_transfer.h"
#include "ui_sat_table_editor.h"

namespace ui {

// Points only to the first editor built; later instances leave it alone.
Tfrm_UserSatTab* frm_UserSatTab = nullptr;

Tfrm_UserSatTab::Tfrm_UserSatTab(QWidget* parent)
    : TTableEditorBase(parent), form_(std::make_unique<Ui::Tfrm_UserSatTab>()) {
  form_->setupUi(this);
  Ui::Tfrm_UserSatTab& f = *form_;
  Init({f.TabGrid, f.MainMenu1, f.Datei1, f.mnu_Neu, f.mnu_Load, f.mnu_Store1, f.N1, f.mnu_Receive,
        f.mnu_Transmit, f.mnu_Kopieren, f.mnu_Einfuegen, f.mnu_Loeschen});
  f.TabGrid->verticalHeader()->setVisible(false);  // no fixed column
  // The filter lets Enter open the value dialog before the grid handles the key itself.
  f.TabGrid->installEventFilter(this);
  FormCreate();
  RefreshGrid(true);
  // All four columns side by side, however wide the font makes them.
  const QTableView& grid = *f.TabGrid;
  // The width of all columns at the default section size, plus the vertical scroll bar and both
  // frame edges. For example, four columns of 100 px, a 17 px bar and a 1 px frame need 419 px
  // before margins.
  const int columns = grid.horizontalHeader()->defaultSectionSize() * ViewColumns() +
                      grid.verticalScrollBar()->sizeHint().width() + 2 * grid.frameWidth();
  const QMargins margins = layout()->contentsMargins();
  const int needed = columns + margins.left() + margins.right();
  // The window only ever grows to fit here, never shrinks.
  if (needed > width()) resize(needed, height());
  if (frm_UserSatTab == nullptr) frm_UserSatTab = this;
}

Tfrm_UserSatTab::~Tfrm_UserSatTab() {
  // The pointer is cleared only when this instance is the one registered.
  if (frm_UserSatTab == this) frm_UserSatTab = nullptr;
}

void Tfrm_UserSatTab::PrepareOpening() {
  // Each opening shows the device's table afresh (or nothing offline); a grid
  // that holds changes not sent or not saved is kept instead.
  if (!grid_.ChangedSinceTransfer && !grid_.ChangedSinceSave) grid_.Clear();
}

Tfrm_UserSatTab::TBlocksRead Tfrm_UserSatTab::ReadFromDevice() {
  const devicelink::TConnection connection = devicelink::CurrentConnection();
  int blocks = 0;
  // blocks receives the number of blocks actually read; it is returned with the expected total
  // kSatReadBlocks, so a partial read can be told apart.
  devicelink::ReadUserSatTable(&blocks);
  // The connection taken before the read goes along with the received data.
  grid_.Receive(devicelink::UserSatTable, connection, blocks);
  return {blocks, devicelink::kSatReadBlocks};
}

bool Tfrm_UserSatTab::WriteToDevice() {
  grid_.ToTable(devicelink::UserSatTable);
  return devicelink::WriteUserSatTable();
}

int Tfrm_UserSatTab::ViewRows() const {
  return services::TSatGrid::kRows - 1;
}

int Tfrm_UserSatTab::ViewColumns() const {
  return services::TSatGrid::kColumns;
}

std::pair<int, int> Tfrm_UserSatTab::GridCellAt(int view_row, int view_column) const {
  return {view_column, view_row + 1};
}

std::optional<std::pair<int, int>> Tfrm_UserSatTab::ViewPositionOf(int column, int row) const {
  if (!grid_.HoldsValue(column, row)) return std::nullopt;
  // This is the inverse of GridCellAt; a cell holding no value has no view position.
  return std::pair{row - 1, column};
}

QString Tfrm_UserSatTab::HeaderText(Qt::Orientation orientation, int section) const {
  if (orientation == Qt::Vertical) return QString::number(section + 1);
  return QString::fromUtf8(services::TSatGrid::Heading(section));
}

bool Tfrm_UserSatTab::TabGridKeyPress(QKeyEvent* event) {
  // Any other key goes on to the grid as usual.
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
  TabGridDblClick();
  return true;
}

bool Tfrm_UserSatTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_->TabGrid && event->type() == QEvent::KeyPress &&
      TabGridKeyPress(static_cast<QKeyEvent*>(event))) {
    return true;
  }
  return TTableEditorBase::eventFilter(watched, event);
}

}  // namespace ui
