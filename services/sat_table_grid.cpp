/*
 * Keeps the saturation table editor's cells as rows of four columns (T, p, rho, h). Grid row 1 is
 * stored at index 0, and row 0 is left to the headings. Edits reach a cell through At and the base
 * class's Put. Receive and LoadFile replace the whole array and report to the base through
 * Received or Loaded. ToTable and SaveFile first call RequireNoUnread, so rows that a partial
 * device read marked unread never leave the grid.
 */
#include "services/sat_table_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "services/program_texts.h"

namespace services {
namespace {

// These are the entry rules for each column. InputFor passes on quantity and max, and above_is_min
// decides whether the lower limit follows the cell above.
struct ColumnInput {
  const char* heading;
  uint8_t quantity;
  float max;
  bool above_is_min;  // the column rises: the cell above is the least value
};

const std::array<ColumnInput, TSatGrid::kColumns> kColumnInputs = {{
    {"T[K]", 15, 1270, true},
    {"p[kpa]", 1, 65000, true},
    {"rho[kg/m\xC2\xB3]", 2, 3500, true},
    {"h[kJ/kg]", 255, 10000, false},
}};

// Maps a grid row to its storage index. Row 0 and rows from kRows on throw std::out_of_range, so
// Cell, At and every caller of them get the row checked.
size_t RowIndex(int row) {
  if (row < 1 || row >= TSatGrid::kRows) throw std::out_of_range("saturation table row");
  return static_cast<size_t>(row - 1);
}

}  // namespace

const char* TSatGrid::Heading(int column) {
  return kColumnInputs.at(static_cast<size_t>(column)).heading;
}

TTableFileKind TSatGrid::FileKind() const {
  return {".STB", "STB", ProgramText(text_id::kSaturationTables) + " (*.STB *.stb)|*.STB;*.stb"};
}

const TGridCell& TSatGrid::Cell(int column, int row) const {
  return cells_.at(RowIndex(row)).at(static_cast<size_t>(column));
}

bool TSatGrid::HoldsValue(int column, int row) const {
  return row >= 1 && row < kRows && column >= 0 && column < kColumns;
}

TGridCell& TSatGrid::At(int column, int row) {
  return cells_.at(RowIndex(row)).at(static_cast<size_t>(column));
}

bool TSatGrid::HasContent() const {
  for (const auto& row : cells_) {
    for (const TGridCell& cell : row) {
      if (!cell.text.empty()) return true;
    }
  }
  return false;
}

TCellInput TSatGrid::InputFor(int column, int row) const {
  const TGridCell& cell = Cell(column, row);
  const ColumnInput& c = kColumnInputs.at(static_cast<size_t>(column));
  TCellInput in;
  in.quantity = c.quantity;
  // In a rising column the lower limit is the value just above. For row 5 of T it is row 4's
  // value, while row 1 and every row of h get 0.
  in.min = c.above_is_min && row >= 2 ? Cell(column, row - 1).value : 0;
  in.max = c.max;
  in.value = cell.value;
  return in;
}

bool TSatGrid::Enter(int column, int row, float value) {
  // NaN and infinities are refused before the cell is touched.
  if (!std::isfinite(value)) return false;
  return Put(At(column, row), EnteredValueCell(value));
}

TPasteResult TSatGrid::Paste(int column, int row, std::string_view text) {
  (void)Cell(column, row);  // range check first
  const std::optional<float> v = ParseSingleText(text);
  if (!v) return TPasteResult::kRefused;
  return Enter(column, row, *v) ? TPasteResult::kChanged : TPasteResult::kUnchanged;
}

bool TSatGrid::Delete(int column, int row) {
  return Put(At(column, row), ValueCell(0));
}

void TSatGrid::Clear() {
  cells_ = {};
  SetSource(TGridSource::kNone);
}

void TSatGrid::New() {
  Clear();
  SetSource(TGridSource::kNew);
  FileName.clear();
  ChangedSinceTransfer = false;
  ChangedSinceSave = false;
}

void TSatGrid::Receive(const devicelink::TSatTable& table, const devicelink::TConnection& connection,
                       int blocks) {
  // A block count at or below 0 gives no rows read, so every row is marked unread. table.at throws
  // when the table has fewer rows than the grid.
  const size_t rows_read = static_cast<size_t>(std::max(blocks, 0)) *
                           static_cast<size_t>(devicelink::kSatRowsPerReadBlock);
  for (size_t r = 0; r < cells_.size(); ++r) {
    const devicelink::TSatRow& row = table.at(r);
    if (r < rows_read) {
      cells_[r] = {ValueCell(row.T), ValueCell(row.p), ValueCell(row.rho), ValueCell(row.h)};
    } else {
      cells_[r].fill(UnreadCell());
    }
  }
  Received(connection, blocks, devicelink::kSatReadBlocks);
}

void TSatGrid::ToTable(devicelink::TSatTable& table) const {
  RequireNoUnread("saturation table to the device");
  for (size_t r = 0; r < cells_.size(); ++r) {
    const auto& c = cells_[r];
    table.at(r) = {c[0].value, c[1].value, c[2].value, c[3].value};
  }
}

void TSatGrid::LoadFile(const std::string& path) {
  // When reading throws, cells_ keeps its old content and Loaded is not called.
  cells_ = ReadSatTableFile(path);
  Loaded(path);
}

void TSatGrid::SaveFile(const std::string& path) {
  RequireNoUnread("saturation table file");
  WriteSatTableFile(path, cells_);
  Saved(path);
}

}  // namespace services
