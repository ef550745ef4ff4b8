/*
 * Tests the editable grids that hold a device's TPropertyTable and TSatTable. A TPropertyGrid is
 * addressed as (column, row) over 15 columns and 19 rows. Column 0 is the temperature axis, row 0
 * is the pressure axis, and (0, 0) is an unused corner. Body cell (c, r) maps to Values[r - 1][c -
 * 1], and TSatGrid rows 1 to 32 map to records 0 to 31. Grids are filled by Receive, LoadFile or
 * New, edited with InputFor and Enter, Paste or Delete, and written out by ToTable or SaveFile.
 * Two change flags, the unread marks and the table's source decide what may be saved or sent.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devicelink/device_data.h"
#include "devicelink/device_run.h"
#include "serial/sio_port.h"
#include "services/sat_table_grid.h"
#include "services/table_grid.h"
#include "tests/platform/temp_folder.h"

namespace services {
namespace {

using platform::testing::TempFolder;
using platform::testing::WriteBytes;

// Builds a fully read table whose numbers are easy to trace. Pressures run 100, 200 … 1400 and
// temperatures 253, 258 … 338. Each value is 0.9 plus 0.001 times its flat index j * 14 + i, so
// Values[1][2] is 0.916 and Values[17][13] is 0.9 + 0.001 * 251.
devicelink::TPropertyTable Table() {
  devicelink::TPropertyTable t;
  for (int i = 0; i < 14; ++i) t.Pressures[i] = static_cast<uint16_t>(100 * (i + 1));
  for (int j = 0; j < 18; ++j) {
    t.Temperatures[j] = static_cast<uint16_t>(253 + 5 * j);
    for (int i = 0; i < 14; ++i) t.Values[j][i] = 0.9f + 0.001f * static_cast<float>(j * 14 + i);
  }
  return t;
}

// Gives the raw bit pattern of a float, so comparisons tell -0.0 from 0.0 and catch a change in
// the last bit that == on floats would miss.
uint32_t Bits(float f) {
  return std::bit_cast<uint32_t>(f);
}

// Kind takes (column, row), and only column 0 or row 0 is an axis. A column above 14, a row above
// 18 or a negative index throws out_of_range rather than wrapping.
TEST(PropertyGridTest, CellKinds) {
  EXPECT_EQ(TPropertyGrid::Kind(0, 0), TTableCellKind::kCorner);
  EXPECT_EQ(TPropertyGrid::Kind(0, 18), TTableCellKind::kTemperature);
  EXPECT_EQ(TPropertyGrid::Kind(14, 0), TTableCellKind::kPressure);
  EXPECT_EQ(TPropertyGrid::Kind(14, 18), TTableCellKind::kValue);
  EXPECT_THROW(TPropertyGrid::Kind(15, 1), std::out_of_range);
  EXPECT_THROW(TPropertyGrid::Kind(1, 19), std::out_of_range);
  EXPECT_THROW(TPropertyGrid::Kind(-1, 1), std::out_of_range);
}

TEST(PropertyGridTest, DialogParametersPerCell) {
  struct Case {
    const char* what;
    int medium, tag, column, row;
    bool integer_only;
    uint8_t quantity;
    float min, max, value;
  };
  // The least of an axis cell is the axis value before it, so temperature row 5 may not go below
  // row 4's 268 (253 + 5 * 3) and pressure column 5 not below column 4's 400. The first cell of
  // each axis has 0. Value cells take their upper bound from the grid's medium and tag, and cell
  // (3, 2) offers 0.916 from Values[1][2].
  const std::vector<Case> cases = {
      {"first temperature: 0 is the least", 0, 0, 0, 1, true, 15, 0, 1000, 253},
      {"temperature row 5: row 4 is the least", 0, 0, 0, 5, true, 15, 268, 1000, 273},
      {"first pressure", 0, 0, 1, 0, true, 255, 0, 65000, 100},
      {"pressure column 5 in kPa, column 4 the least", 1, 0, 5, 0, true, 255, 400, 65000, 500},
      {"gas value", 0, 1, 3, 2, false, 255, 0, 1000, 0.9f + 0.001f * 16},
      {"density value", 1, 0, 3, 2, false, 255, 0, 1500, 0.9f + 0.001f * 16},
      {"enthalpy value", 1, 1, 14, 18, false, 255, 0, 5000, 0.9f + 0.001f * 251},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh grid per case, because the medium and tag given to the constructor fix the bounds.
    TPropertyGrid grid(c.medium, c.tag);
    grid.Receive(Table());
    const TCellInput in = grid.InputFor(c.column, c.row);
    EXPECT_EQ(in.integer_only, c.integer_only);
    EXPECT_EQ(in.quantity, c.quantity);
    EXPECT_EQ(in.min, c.min);
    EXPECT_EQ(in.max, c.max);
    EXPECT_EQ(in.value, c.value);
    EXPECT_EQ(in.precision, 7);
  }
  TPropertyGrid empty;
  EXPECT_EQ(empty.InputFor(0, 3).value, 0);  // an empty axis cell starts at its least
  // The corner has no input, and asking for it throws invalid_argument, unlike the out_of_range
  // thrown by Kind.
  EXPECT_THROW(empty.InputFor(0, 0), std::invalid_argument);
}

// Continuous entry walks down a column's rows 1 to 18, then to row 1 of the next column. From the
// last value cell (14, 18) it goes back to (1, 1), so it never lands on row 0 or column 0.
TEST(PropertyGridTest, ContinuousEntryGoesDownThenRight) {
  using P = std::pair<int, int>;
  EXPECT_EQ(TPropertyGrid::NextEntryCell(1, 1), P(1, 2));
  EXPECT_EQ(TPropertyGrid::NextEntryCell(3, 17), P(3, 18));
  EXPECT_EQ(TPropertyGrid::NextEntryCell(3, 18), P(4, 1));
  EXPECT_EQ(TPropertyGrid::NextEntryCell(14, 18), P(1, 1));
}

TEST(PropertyGridTest, EnteredValues) {
  TPropertyGrid grid(0, 0);
  grid.Receive(Table());
  EXPECT_TRUE(grid.Enter(0, 5, 300.9f));  // axis cells take the integer part
  EXPECT_EQ(grid.Cell(0, 5).text, "300");
  // A value cell keeps seven significant digits, so 1.2345678 is rounded to 1.234568 in its text.
  EXPECT_TRUE(grid.Enter(2, 2, 1.2345678f));
  EXPECT_EQ(grid.Cell(2, 2).text, "1.234568");
  // The device gets what the cell shows.
  EXPECT_EQ(grid.Cell(2, 2).value, 1.234568f);
  // Enter reports false for NaN.
  EXPECT_FALSE(grid.Enter(2, 2, std::numeric_limits<float>::quiet_NaN()));
}

TEST(PropertyGridTest, PasteClampsAndRefuses) {
  struct Case {
    int column, row;
    const char* text;
    TPasteResult result;
    const char* cell;  // the text afterwards; nullptr: as before
  };
  // A default grid receives Table() in each case, so (1, 0) is pressure 100, (0, 1) is temperature
  // 253 and (2, 2) is Values[1][1]. Axis pastes are clamped and cut to their integer part. A comma
  // counts as the decimal point, surrounding blanks and a line end are dropped, and a paste equal
  // to the shown text is kUnchanged. Text that is not wholly one finite number, a number that
  // overflows or underflows float, and the corner are all refused.
  const std::vector<Case> cases = {
      {1, 0, "70000", TPasteResult::kChanged, "65000"},
      {1, 0, "-5", TPasteResult::kChanged, "0"},
      {0, 1, "-5", TPasteResult::kChanged, "0"},
      {0, 1, "1300", TPasteResult::kChanged, "1200"},
      {0, 1, "300,7", TPasteResult::kChanged, "300"},
      {0, 1, "253", TPasteResult::kUnchanged, "253"},
      {2, 2, "1,5", TPasteResult::kChanged, "1.5"},
      {2, 2, " 12.25\r\n", TPasteResult::kChanged, "12.25"},
      {2, 2, "-1E38", TPasteResult::kChanged, "-1E38"},
      {2, 2, "abc", TPasteResult::kRefused, nullptr},
      {2, 2, "12abc", TPasteResult::kRefused, nullptr},
      {2, 2, "1e39", TPasteResult::kRefused, nullptr},
      {2, 2, "1e-50", TPasteResult::kRefused, nullptr},  // would become 0
      {2, 2, "nan", TPasteResult::kRefused, nullptr},
      {2, 2, "", TPasteResult::kRefused, nullptr},
      {2, 2, "1\t2", TPasteResult::kRefused, nullptr},
      {0, 0, "5", TPasteResult::kRefused, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TPropertyGrid grid;
    grid.Receive(Table());
    const std::string before = grid.Cell(c.column, c.row).text;
    EXPECT_EQ(grid.Paste(c.column, c.row, c.text), c.result);
    EXPECT_EQ(grid.Cell(c.column, c.row).text, c.cell ? std::string(c.cell) : before);
    // Only a paste that changed the text sets ChangedSinceSave, since Receive left both flags
    // clear.
    EXPECT_EQ(grid.ChangedSinceSave, c.result == TPasteResult::kChanged);
  }
}

// Both flags after each action, from a grid read from the device (flags clear)
// and from one with both flags set.
TEST(PropertyGridTest, ChangeFlags) {
  // A well-formed file saved from a received table and a malformed one, for the load cases.
  TempFolder dir;
  const std::string good = dir / "good.KTB";
  const std::string bad = dir / "bad.KTB";
  TPropertyGrid saved;
  saved.Receive(Table());
  saved.SaveFile(good);
  // The value x cannot be read as a number, so loading this file throws.
  WriteBytes(bad, "[Werte]\r\n0 - 0=x\r\n");

  struct Case {
    const char* what;
    std::function<void(TPropertyGrid&)> action;
    bool transfer_from_clear, save_from_clear;  // flags afterwards, starting clear
    bool transfer_from_set, save_from_set;      // starting with both set
  };
  // An edit that leaves the shown text as it was sets no flag, and any real change sets both. A
  // load marks the grid changed against the device but not against the file. A save clears only
  // ChangedSinceSave, Receive and Sent clear only ChangedSinceTransfer, and New clears both.
  // Failed loads, failed saves and refused pastes leave both flags as they were.
  const std::vector<Case> cases = {
      {"dialog with the value shown", [](auto& g) { g.Enter(3, 3, g.InputFor(3, 3).value); }, false,
       false, true, true},
      {"dialog with another value", [](auto& g) { g.Enter(3, 3, 5); }, true, true, true, true},
      {"axis dialog, same whole number", [](auto& g) { g.Enter(0, 3, 263.5f); }, false, false, true,
       true},
      {"paste of the shown text", [](auto& g) { g.Paste(3, 3, g.Cell(3, 3).text); }, false, false,
       true, true},
      {"paste of another number", [](auto& g) { g.Paste(3, 3, "2"); }, true, true, true, true},
      {"paste refused", [](auto& g) { g.Paste(3, 3, "x"); }, false, false, true, true},
      {"delete", [](auto& g) { g.Delete(3, 3); }, true, true, true, true},
      {"delete of a 0 cell",
       [](auto& g) {
         // The first delete sets the cell to 0, and Sent plus the reset then clear both flags. The
         // second delete, finding 0 already, must set neither.
         g.Delete(3, 3);
         g.Sent();
         g.ChangedSinceSave = false;
         g.Delete(3, 3);
       },
       false, false, false, false},
      {"new", [](auto& g) { g.New(); }, false, false, false, false},
      {"load", [&](auto& g) { g.LoadFile(good); }, true, false, true, false},
      {"failed load", [&](auto& g) { EXPECT_ANY_THROW(g.LoadFile(bad)); }, false, false, true,
       true},
      {"save", [&](auto& g) { g.SaveFile(dir / "out.KTB"); }, false, false, true, false},
      {"failed save", [&](auto& g) { EXPECT_ANY_THROW(g.SaveFile(dir / "no/out.KTB")); }, false,
       false, true, true},
      {"receive", [](auto& g) { g.Receive(Table()); }, false, false, false, true},
      {"sent", [](auto& g) { g.Sent(); }, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each action runs twice: once on a grid left clear by Receive and once on one with both flags
    // forced on. A step that clears a flag shows it in the second run, and one that leaves flags
    // alone keeps them set there.
    TPropertyGrid clear;
    clear.Receive(Table());
    c.action(clear);
    EXPECT_EQ(clear.ChangedSinceTransfer, c.transfer_from_clear);
    EXPECT_EQ(clear.ChangedSinceSave, c.save_from_clear);
    TPropertyGrid set;
    set.Receive(Table());
    set.ChangedSinceTransfer = set.ChangedSinceSave = true;
    c.action(set);
    EXPECT_EQ(set.ChangedSinceTransfer, c.transfer_from_set);
    EXPECT_EQ(set.ChangedSinceSave, c.save_from_set);
  }
}

// New empties the file name and fills every cell but the corner with 0, while the corner text
// stays empty.
TEST(PropertyGridTest, NewFillsZerosAndForgetsTheFile) {
  TPropertyGrid grid(1, 1);
  grid.FileName = "/x/y.ETB";
  grid.New();
  EXPECT_EQ(grid.FileName, "");
  EXPECT_EQ(grid.Cell(0, 0).text, "");
  for (auto [c, r] : {std::pair{0, 1}, {1, 0}, {14, 18}}) EXPECT_EQ(grid.Cell(c, r).text, "0");
}

TEST(PropertyGridTest, UntouchedCellsKeepTheirBits) {
  devicelink::TPropertyTable read = Table();
  read.Values[0][0] = 1.0000001f;  // shows "1"
  read.Values[4][9] = -0.0f;
  read.Values[17][13] = 1.2345678e-30f;
  TPropertyGrid grid;
  grid.Receive(read);
  EXPECT_EQ(grid.Cell(1, 1).text, "1");
  // Cell (5, 5) is Values[4][4], the only entry ToTable may change.
  EXPECT_TRUE(grid.Enter(5, 5, 3.5f));
  EXPECT_FALSE(grid.Enter(1, 1, 1.0f));  // the dialog confirmed what it showed
  devicelink::TPropertyTable sent;
  grid.ToTable(sent);
  for (int j = 0; j < 18; ++j) {
    for (int i = 0; i < 14; ++i) {
      if (j == 4 && i == 4) {
        EXPECT_EQ(sent.Values[j][i], 3.5f);
      } else {
        EXPECT_EQ(Bits(sent.Values[j][i]), Bits(read.Values[j][i])) << j << " - " << i;
      }
    }
  }
  EXPECT_EQ(sent.Pressures, read.Pressures);
  EXPECT_EQ(sent.Temperatures, read.Temperatures);
}

// This grid never received a table, so its cells are empty and ToTable writes 0 for each of them
// over what Table() put there, e.g. Pressures[3] goes from 400 to 0.
TEST(PropertyGridTest, EmptyCellsGoAsZero) {
  TPropertyGrid grid;
  devicelink::TPropertyTable sent = Table();
  grid.ToTable(sent);
  EXPECT_EQ(sent.Pressures[3], 0);
  EXPECT_EQ(sent.Temperatures[17], 0);
  EXPECT_EQ(sent.Values[17][13], 0.0f);
}

// Whether a grid may go to a device, by how it got its table: the operator's
// tables go anywhere, a read only to the device it was read whole from, on
// its connection or on a later one to the device that names itself the same.
TEST(PropertyGridTest, SendableByWhereTheTableCameFrom) {
  TempFolder dir;
  const std::string file = dir / "t.KTB";
  TPropertyGrid saved;
  saved.New();
  saved.SaveFile(file);
  using devicelink::TConnection;
  // Per the comments below, TConnection's first number differs per connection and its second names
  // the port. Its device part holds two strings, the second being the serial number.
  const TConnection a{1, 1, {"MV-NGX7 ", "A-0001"}};
  // The same device, the adapter pulled and put back: a new connection.
  const TConnection a_again{2, 1, {"MV-NGX7 ", "A-0001"}};
  // Another device on A's port; one that has not told its serial number.
  const TConnection other{3, 1, {"MV-NGX7 ", "A-0002"}};
  const TConnection unnamed{4, 1, {"MV-NGX7 ", ""}};
  const TConnection b{5, 2, {"MV-NGX7 ", "B-0001"}};
  // Types 1 into every value cell still marked unread, to show that clearing the marks by hand
  // does not make a broken-off read sendable.
  const auto fill_unread = [](TPropertyGrid& g) {
    for (int r = 0; r < TPropertyGrid::kRows; ++r) {
      for (int c = 0; c < TPropertyGrid::kColumns; ++c) {
        if (g.HoldsValue(c, r) && g.Cell(c, r).unread) g.Enter(c, r, 1);
      }
    }
  };
  struct Case {
    const char* what;
    std::function<void(TPropertyGrid&)> make;
    TGridSource source;
    bool to_a, to_a_again, to_other;
  };
  // Receive's third argument counts the blocks that arrived, so 7 is a read broken off at block 8
  // and 0 is one broken at block 1; without it the read counts as whole. A read goes only to the
  // connection it came from whole, or to a later connection to a device with the same non-empty
  // serial. Files and New go to any connection, until a later broken-off read replaces them.
  const std::vector<Case> cases = {
      {"nothing yet", [](auto&) {}, TGridSource::kNone, false, false, false},
      {"read whole from A", [&](auto& g) { g.Receive(Table(), a); }, TGridSource::kDevice, true,
       true, false},
      {"read whole from A, edited",
       [&](auto& g) {
         g.Receive(Table(), a);
         g.Enter(3, 3, 5);
       },
       TGridSource::kDevice, true, true, false},
      {"read from A, broken off at block 8", [&](auto& g) { g.Receive(Table(), a, 7); },
       TGridSource::kDevice, false, false, false},
      {"read from A at block 1", [&](auto& g) { g.Receive(Table(), a, 0); }, TGridSource::kDevice,
       false, false, false},
      {"broken off, every unread cell typed",
       [&](auto& g) {
         g.Receive(Table(), a, 7);
         fill_unread(g);
         EXPECT_FALSE(g.HasUnread());
       },
       TGridSource::kDevice, false, false, false},
      {"read with no connection", [](auto& g) { g.Receive(Table(), {}); }, TGridSource::kDevice,
       false, false, false},
      {"file", [&](auto& g) { g.LoadFile(file); }, TGridSource::kFile, true, true, true},
      {"read from A, then a file",
       [&](auto& g) {
         g.Receive(Table(), a);
         g.LoadFile(file);
       },
       TGridSource::kFile, true, true, true},
      {"file, edited",
       [&](auto& g) {
         g.LoadFile(file);
         g.Paste(2, 2, "7");
       },
       TGridSource::kFile, true, true, true},
      {"file, then a read broken off",
       [&](auto& g) {
         g.LoadFile(file);
         g.Receive(Table(), b, 3);
       },
       TGridSource::kDevice, false, false, false},
      {"new", [](auto& g) { g.New(); }, TGridSource::kNew, true, true, true},
      {"new, sent to A",
       [](auto& g) {
         g.New();
         g.Sent();
       },
       TGridSource::kNew, true, true, true},
  };
  // A fresh grid per case, so only the case's own steps set its source.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPropertyGrid grid;
    c.make(grid);
    EXPECT_EQ(grid.Source(), c.source);
    EXPECT_EQ(grid.Sendable(a), c.to_a);
    EXPECT_EQ(grid.Sendable(a_again), c.to_a_again);
    // Another device, on A's port or another, or one that cannot be told
    // from another, gets only the operator's tables.
    EXPECT_EQ(grid.Sendable(other), c.to_other);
    EXPECT_EQ(grid.Sendable(unnamed), c.to_other);
    EXPECT_EQ(grid.Sendable(b), c.to_other);
    EXPECT_FALSE(grid.Sendable({}));  // no connection: nowhere to go
  }
  // Read from a device that did not tell its serial number: only on that
  // connection, as nothing tells it from another device later.
  TPropertyGrid grid;
  grid.Receive(Table(), unnamed);
  EXPECT_TRUE(grid.Sendable(unnamed));
  EXPECT_FALSE(grid.Sendable(TConnection{6, 1, unnamed.device}));
}

// A read that broke off shows what arrived and leaves the rest unread: no
// value of what the grid held before, nothing that could go out or into a
// file as 0.
TEST(PropertyGridTest, BrokenOffReadLeavesTheRestUnread) {
  TempFolder dir;
  const devicelink::TPropertyTable read = Table();
  // Block counts at the edges: none, only the first, the first two, and seven, after which value
  // row 5 is read and row 6 is not.
  for (int blocks : {0, 1, 2, 7}) {
    SCOPED_TRACE(blocks);
    TPropertyGrid grid;
    grid.New();
    grid.Enter(14, 18, 99);  // what the grid held before
    grid.Receive(read, {}, blocks);
    EXPECT_EQ(grid.Cell(1, 0).unread, blocks < 1);
    EXPECT_EQ(grid.Cell(0, 18).unread, blocks < 2);
    EXPECT_EQ(grid.Cell(14, 5).unread, blocks < 7);
    EXPECT_TRUE(grid.Cell(1, 6).unread);
    EXPECT_TRUE(grid.Cell(14, 18).unread);
    // The 99 typed before is gone, because an unread cell shows nothing rather than the grid's old
    // content.
    EXPECT_EQ(grid.Cell(14, 18).text, "");
    if (blocks == 7) {
      EXPECT_EQ(grid.Cell(14, 5).text, ValueCell(read.Values[4][13]).text);
    }
    EXPECT_TRUE(grid.HasUnread());
    EXPECT_FALSE(grid.ChangedSinceTransfer);
    devicelink::TPropertyTable sent;
    // Sending or saving a grid with unread cells throws logic_error, and the failed save leaves no
    // file behind.
    EXPECT_THROW(grid.ToTable(sent), std::logic_error);
    EXPECT_THROW(grid.SaveFile(dir / "partial.KTB"), std::logic_error);
    EXPECT_FALSE(platform::testing::Exists(dir / "partial.KTB"));
    // An unread cell typed is the operator's value.
    EXPECT_TRUE(grid.Enter(14, 18, 0));
    EXPECT_EQ(grid.Cell(14, 18).text, "0");
    EXPECT_FALSE(grid.Cell(14, 18).unread);
    EXPECT_TRUE(grid.ChangedSinceTransfer);
  }
}

// IsFor matches both medium and tag, and each table kind has its own file extension and dialog
// filter.
TEST(PropertyGridTest, TableIdentityAndFileKind) {
  const TPropertyGrid gas(0, 1), density(1, 0), enthalpy(1, 1);
  EXPECT_TRUE(gas.IsFor(0, 1));
  EXPECT_FALSE(gas.IsFor(0, 0));
  EXPECT_FALSE(gas.IsFor(1, 1));
  EXPECT_EQ(std::string(gas.FileKind().extension), ".KTB");
  EXPECT_EQ(std::string(gas.FileKind().filter), "Kompr. Tabellen (*.KTB *.ktb)|*.KTB;*.ktb");
  EXPECT_EQ(std::string(density.FileKind().default_ext), "DTB");
  EXPECT_EQ(std::string(density.FileKind().filter), "Dichte Tabellen (*.DTB *.dtb)|*.DTB;*.dtb");
  EXPECT_EQ(std::string(enthalpy.FileKind().filter),
            "Enthalpie Tabellen (*.ETB *.etb)|*.ETB;*.etb");
  EXPECT_EQ(std::string(TSatGrid().FileKind().filter), "Satt. Tabellen (*.STB *.stb)|*.STB;*.stb");
}

// ---------------------------------------------------------------------------
// Saturation grid

devicelink::TSatTable SatTable() {
  // Builds 32 records with distinct, rising fields from record index r. Grid row r + 1 shows
  // record r.
  devicelink::TSatTable t{};
  for (int r = 0; r < 32; ++r) t[r] = {373.15f + r, 101.325f * (r + 1), 0.5f + r, 2676.1f + r};
  return t;
}

TEST(SatGridTest, DialogParametersPerColumn) {
  TSatGrid grid;
  grid.Receive(SatTable());
  struct Case {
    int column, row;
    uint8_t quantity;
    float min, max;
  };
  // Columns 0 to 2 take their least from the row above. So row 2 of column 0 may not go below
  // 373.15, and row 32 of column 2 not below 30.5 (0.5 + 30). Column 3 starts at 0 even at row 5.
  const std::vector<Case> cases = {
      {0, 1, 15, 0, 1270},        {0, 2, 15, 373.15f, 1270}, {1, 1, 1, 0, 65000},
      {1, 2, 1, 101.325f, 65000}, {2, 32, 2, 30.5f, 3500},   {3, 5, 255, 0, 10000},
  };
  for (const Case& c : cases) {
    const TCellInput in = grid.InputFor(c.column, c.row);
    EXPECT_FALSE(in.integer_only);
    EXPECT_EQ(in.quantity, c.quantity);
    EXPECT_EQ(in.min, c.min) << c.column << "/" << c.row;
    EXPECT_EQ(in.max, c.max);
    EXPECT_EQ(in.precision, 7);
    EXPECT_EQ(in.value, grid.Cell(c.column, c.row).value);
  }
  EXPECT_EQ(TSatGrid().InputFor(1, 2).min, 0);  // an empty cell above counts as 0
  // Row 0 holds the headings and there is no column 4, so both throw out_of_range.
  EXPECT_THROW(grid.InputFor(0, 0), std::out_of_range);
  EXPECT_THROW(grid.InputFor(4, 1), std::out_of_range);
  EXPECT_EQ(std::string(TSatGrid::Heading(2)), "rho[kg/m\xC2\xB3]");
}

// Confirming the shown text changes nothing, a refused paste sets no flag, and untouched records
// keep their exact bits.
TEST(SatGridTest, EditsFlagsAndExactBits) {
  devicelink::TSatTable read = SatTable();
  read[7].rho = 1.0000001f;
  TSatGrid grid;
  grid.Receive(read);
  EXPECT_FALSE(grid.Enter(2, 8, 1.0f));  // the text shown already
  EXPECT_FALSE(grid.ChangedSinceSave);
  EXPECT_EQ(grid.Paste(3, 1, "abc"), TPasteResult::kRefused);
  EXPECT_FALSE(grid.ChangedSinceTransfer);
  // Row 1 is record 0, so the pasted 2700,5 arrives as sent[0].h = 2700.5.
  EXPECT_EQ(grid.Paste(3, 1, "2700,5"), TPasteResult::kChanged);
  EXPECT_TRUE(grid.ChangedSinceTransfer && grid.ChangedSinceSave);
  devicelink::TSatTable sent{};
  grid.ToTable(sent);
  EXPECT_EQ(Bits(sent[7].rho), Bits(1.0000001f));
  EXPECT_EQ(sent[0].h, 2700.5f);
  // Delete sets the cell to 0 and reports a change.
  EXPECT_TRUE(grid.Delete(0, 32));
  EXPECT_EQ(grid.Cell(0, 32).text, "0");

  grid.FileName = "/a.STB";
  // Clear empties the cells but keeps FileName, which New then empties.
  grid.Clear();
  EXPECT_FALSE(grid.HasContent());
  EXPECT_EQ(grid.FileName, "/a.STB");
  grid.ToTable(sent);
  EXPECT_EQ(sent[31].T, 0.0f);  // empty cells go as 0
  grid.New();
  EXPECT_EQ(grid.FileName, "");
  EXPECT_FALSE(grid.ChangedSinceTransfer || grid.ChangedSinceSave);
}

TEST(SatGridTest, BrokenOffReadAndEmptyingLeaveNothingToSend) {
  const devicelink::TConnection device{1, 1, {"MV-HTX7 ", "S-0001"}};
  TSatGrid grid;
  // Two blocks bring records 0 to 15. Row 16 is read, while rows 17 to 32 stay unread and block
  // sending.
  grid.Receive(SatTable(), device, 2);
  EXPECT_EQ(grid.Cell(3, 16).text, ValueCell(SatTable()[15].h).text);
  EXPECT_TRUE(grid.Cell(0, 17).unread);
  EXPECT_TRUE(grid.Cell(3, 32).unread);
  EXPECT_FALSE(grid.Sendable(device));
  devicelink::TSatTable sent{};
  EXPECT_THROW(grid.ToTable(sent), std::logic_error);
  grid.Receive(SatTable(), device);
  EXPECT_FALSE(grid.HasUnread());
  EXPECT_TRUE(grid.Sendable(device));
  // Emptied for the next opening: from nowhere.
  grid.Clear();
  EXPECT_EQ(grid.Source(), TGridSource::kNone);
  EXPECT_FALSE(grid.Sendable(device));
  // New makes the table the operator's again, sendable to any connection.
  grid.New();
  EXPECT_TRUE(grid.Sendable(device));
}

}  // namespace
}  // namespace services
