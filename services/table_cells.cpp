/*
 * Builds the cells both table editors share, keeps TTableGrid's record of source, change flags and
 * unread cells, and reads singles strictly from pasted text and table files. A cell's text and
 * float are kept in agreement: EnteredValueCell parses its own 7-digit text back. Subclasses pass
 * edits through Put and call Received, Loaded or Saved. Sendable, HasUnread and RequireNoUnread
 * then read the state those calls leave. File values go through ReadNumber, which throws
 * kNotANumber for any non-empty text that is no number.
 */
#include "services/table_cells.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <limits>

#include "platform/file_limits.h"
#include "platform/text_encoding.h"
#include "services/param_ini_file.h"

namespace services {
namespace {

// Only space, tab, carriage return and line feed are stripped, and only at the two ends.
std::string_view TrimSpace(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::string KindText(TTableFileError::Kind kind) {
  switch (kind) {
    case TTableFileError::Kind::kNoTable:
      return "holds no table of this kind";
    case TTableFileError::Kind::kNotANumber:
      return "value is not a number";
    case TTableFileError::Kind::kOutOfRange:
      return "value out of range";
    case TTableFileError::Kind::kNotWhole:
      return "value is not a whole number";
  }
  return {};
}

std::string ErrorText(TTableFileError::Kind kind, const std::string& file,
                      const std::string& section, const std::string& key,
                      const std::string& value) {
  std::string text = "Table file \"" + file + "\"";
  if (!section.empty()) text += " [" + section + "] " + key + "=" + platform::QuotedExcerpt(value);
  return text + ": " + KindText(kind);
}

// Within the single's range: not beyond its largest value, and not so small that
// it would silently become 0.
bool FitsSingle(double v) {
  // 1e-50 is within FLT_MAX but converts to float 0, so it is refused, while 0 itself passes. NaN
  // fails the first test because every comparison with NaN is false, and infinity exceeds FLT_MAX.
  return std::fabs(v) <= FLT_MAX && (v == 0 || static_cast<float>(v) != 0);
}

}  // namespace

TGridCell ValueCell(float value) {
  return {FloatToGeneral7(value), value};
}

TGridCell IntegerCell(uint16_t value) {
  return {std::to_string(value), static_cast<float>(value)};
}

// The float stored is the shown text parsed back, not the argument: 12345678 shows as "1.234568E7"
// and the cell holds 12345680. The argument is kept only when that text does not parse back.
TGridCell EnteredValueCell(float value) {
  const std::string text = ValueCell(value).text;
  return {text, ParseSingleText(text).value_or(value)};
}

TGridCell UnreadCell() {
  return {{}, 0, true};
}

// A device read is sendable only when it got every block and either came on the same connection or
// from a known device equal to this connection's device. An empty grid is never sendable.
bool TTableGrid::Sendable(const devicelink::TConnection& connection) const {
  if (connection.Empty()) return false;
  switch (source_) {
    case TGridSource::kFile:
    case TGridSource::kNew:
      return true;
    case TGridSource::kDevice:
      return read_whole_ &&
             (read_on_ == connection ||
              (read_on_.device.Known() && read_on_.device == connection.device));
    case TGridSource::kNone:
      break;
  }
  return false;
}

bool TTableGrid::HasUnread() const {
  for (int row = 0; row < Rows(); ++row) {
    for (int column = 0; column < Columns(); ++column) {
      if (HoldsValue(column, row) && Cell(column, row).unread) return true;
    }
  }
  return false;
}

// A read of 5 of 20 blocks leaves read_whole_ false, so Sendable refuses the grid even on the same
// connection. SetSource is not used here because it would clear the connection and flag set just
// below. ChangedSinceSave keeps its value.
void TTableGrid::Received(const devicelink::TConnection& connection, int blocks, int of) {
  source_ = TGridSource::kDevice;
  read_on_ = connection;
  read_whole_ = blocks >= of;
  ChangedSinceTransfer = false;
}

void TTableGrid::RequireNoUnread(const char* what) const {
  if (HasUnread()) throw std::logic_error(std::string(what) + ": cells not read from the device");
}

// Only the text is compared. A new cell with equal text is dropped together with its value,
// neither flag is set and false is returned.
bool TTableGrid::Put(TGridCell& target, TGridCell cell) {
  // Keeps the exact value it has; an unread cell takes any text, even its own.
  if (!target.unread && target.text == cell.text) return false;
  target = std::move(cell);
  ChangedSinceTransfer = true;
  ChangedSinceSave = true;
  return true;
}

// A loaded grid matches its file but is marked as differing from the device. SetSource also drops
// any earlier read connection.
void TTableGrid::Loaded(const std::string& path) {
  SetSource(TGridSource::kFile);
  FileName = path;
  ChangedSinceSave = false;
  ChangedSinceTransfer = true;
}

void TTableGrid::Saved(const std::string& path) {
  FileName = path;
  ChangedSinceSave = false;
}

std::optional<float> ParseSingleText(std::string_view text) {
  double v = 0;
  if (!ParseParameterNumber(TrimSpace(text), &v) || !FitsSingle(v)) return std::nullopt;
  return static_cast<float>(v);
}

// ErrorText reads the parameters before any of them is moved, because the runtime_error base is
// initialised before the members.
TTableFileError::TTableFileError(Kind kind, std::string file, std::string section, std::string key,
                                 std::string value)
    : std::runtime_error(ErrorText(kind, file, section, key, value)),
      kind_(kind),
      file_(std::move(file)),
      section_(std::move(section)),
      key_(std::move(key)),
      value_(std::move(value)) {}

namespace {

// The value of the key as a number; nullopt for an empty value.
std::optional<double> ReadNumber(const platform::TIniFile& ini, const std::string& section,
                                 const std::string& key, std::string_view missing) {
  const std::string text = ini.ReadString(section, key, missing);
  if (text.empty()) return std::nullopt;
  double v = 0;
  if (!ParseParameterNumber(text, &v)) {
    throw TTableFileError(TTableFileError::Kind::kNotANumber, ini.FileName(), section, key, text);
  }
  return v;
}

}  // namespace

platform::TIniFile ReadTableIniFile(const std::string& path) {
  platform::CheckFileExists(path, platform::FileKind::kTableFile);
  return platform::TIniFile(path, /*auto_flush=*/false, platform::FileKind::kTableFile);
}

TGridCell ReadValueCell(const platform::TIniFile& ini, const std::string& section,
                        const std::string& key, std::string_view missing) {
  // A cell the device held as no number (unprogrammed memory) is saved as the
  // grid shows it; a saved table must load back.
  if (const std::optional<float> special = SingleNonNumber(ini.ReadString(section, key, missing)))
    return ValueCell(*special);
  // Reached only for texts that SingleNonNumber does not recognise. For any other text that is no
  // number, ReadNumber throws kNotANumber.
  const std::optional<double> v = ReadNumber(ini, section, key, missing);
  if (!v) return {};
  if (!FitsSingle(*v)) {
    throw TTableFileError(TTableFileError::Kind::kOutOfRange, ini.FileName(), section, key,
                          ini.ReadString(section, key, missing));
  }
  // ValueCell rebuilds the text in the grid's 7-digit form instead of keeping the file's own
  // spelling.
  return ValueCell(static_cast<float>(*v));
}

// Range is tested before wholeness: "70000.5" and "-0.5" are kOutOfRange, "1.5" is kNotWhole, and
// "273.0" gives 273.
TGridCell ReadAxisCell(const platform::TIniFile& ini, const std::string& section,
                       const std::string& key, std::string_view missing) {
  const std::optional<double> v = ReadNumber(ini, section, key, missing);
  if (!v) return {};
  const auto fail = [&](TTableFileError::Kind kind) {
    throw TTableFileError(kind, ini.FileName(), section, key,
                          ini.ReadString(section, key, missing));
  };
  if (*v < 0 || *v > 65535) fail(TTableFileError::Kind::kOutOfRange);
  if (std::trunc(*v) != *v) fail(TTableFileError::Kind::kNotWhole);
  return IntegerCell(static_cast<uint16_t>(*v));
}

}  // namespace services
