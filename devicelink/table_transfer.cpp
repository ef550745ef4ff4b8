/*
 * Reads and writes the device's property tables and its user saturation table one block at a time,
 * through ReadDeviceBlock and WriteDeviceBlock. Shared layout templates give decoding
 * (TFieldReader) and encoding (TFieldWriter) the same field order. FrameProgress moves the
 * progress bar one step per block and pauses after each block. The first failed block ends the
 * transfer with false, and the read counters report how many blocks arrived before it.
 */
#include "devicelink/table_transfer.h"

#include <string>
#include <utility>

#include "devicelink/block_codec.h"
#include "devicelink/block_commands.h"
#include "devicelink/device_data.h"
#include "devicelink/frame_transfer.h"
#include "devicelink/window_link.h"

namespace devicelink {
namespace {

constexpr int kTableFrames = kPropertyTableBlocks;
constexpr uint16_t kTemperaturesOffset = 28;
constexpr uint16_t kRowsOffset = 64;
// One 4-byte Single per pressure, so each row block is 56 bytes and the rows sit 56 bytes apart.
constexpr uint16_t kRowBytes = 4 * kTablePressures;  // 56
constexpr int kSatReadFrames = kSatReadBlocks;
constexpr int kSatRowsPerReadFrame = kSatRowsPerReadBlock;  // 8
// Each write frame carries two rows in 32 bytes, so these 16 frames write rows 0 to 31.
constexpr int kSatWriteFrames = 16;
constexpr uint32_t kTablePauseMs = 50;
constexpr uint32_t kSatWritePauseMs = 20;

// Shows the progress bar for a run of frames and hides it however the run ends.
class FrameProgress {
 public:
  explicit FrameProgress(int frames) {
    TWindowLink& window = WindowLink();
    window.SetProgressMax(frames);
    window.SetProgressPosition(0);
    window.SetProgressVisible(true);
  }
  // The destructor hides the bar on every way out, including the early false returns.
  ~FrameProgress() { WindowLink().SetProgressVisible(false); }
  FrameProgress(const FrameProgress&) = delete;
  FrameProgress& operator=(const FrameProgress&) = delete;

  void Step(uint32_t pause_ms) {
    TWindowLink& window = WindowLink();
    window.SetProgressPosition(window.ProgressPosition() + 1);
    DelayMs(pause_ms);
  }
};

// The 20 blocks of a property table in device order: address, bytes and the
// record part each one carries.
struct TableBlock {
  uint16_t address;
  uint8_t n;
};

// Block 0 is the pressure axis at base, block 1 the temperature axis at base+28, and block i≥2 is
// row i−2; for example, i=3 gives base+64+56 = base+120.
TableBlock TableFrame(uint16_t base, int i) {
  if (i == 0) return {base, 2 * kTablePressures};
  if (i == 1) return {static_cast<uint16_t>(base + kTemperaturesOffset), 2 * kTableTemperatures};
  return {static_cast<uint16_t>(base + kRowsOffset + kRowBytes * (i - 2)), kRowBytes};
}

// What frame i of a property table carries: the pressure axis, the temperature
// axis, then one row of values per temperature. T is const when writing.
template <class F, RecordOf<TPropertyTable> T>
void FrameLayout(F& f, T& table, int i) {
  if (i == 0) {
    for (auto& p : table.Pressures) f.Word(p);
  } else if (i == 1) {
    for (auto& t : table.Temperatures) f.Word(t);
  } else {
    for (auto& v : table.Values.at(static_cast<size_t>(i - 2))) f.Single(v);
  }
}

template <class F, RecordOf<TSatRow> R>
void Layout(F& f, R& row) {
  f.Single(row.T);
  f.Single(row.p);
  f.Single(row.rho);
  f.Single(row.h);
}

// The table number indexes kPropertyTableAddress, so only 0 and 1 pass, and only when TableData
// exists.
bool ValidTable(int32_t table) {
  return (table == 0 || table == 1) && TableData != nullptr;
}

}  // namespace

bool ReadTable(int32_t table, int* blocks_read) {
  int ignored = 0;
  // With a null pointer the count goes to a local, so the loop below needs only one path.
  int& read = blocks_read != nullptr ? *blocks_read : ignored;
  read = 0;
  if (!ValidTable(table)) return false;
  const uint16_t base = kPropertyTableAddress[table];
  // Either table is decoded into the single TableData record.
  TPropertyTable& t = *TableData;
  FrameProgress progress(kTableFrames);
  for (int i = 0; i < kTableFrames; ++i) {
    const TableBlock block = TableFrame(base, i);
    std::string data;
    // On failure, the frames already decoded stay in the record; read tells how many there are.
    if (!ReadDeviceBlock(block.address, block.n, data)) return false;
    TFieldReader f(data);
    FrameLayout(f, t, i);
    ++read;
    progress.Step(kTablePauseMs);
  }
  return true;
}

bool WriteTable(int32_t table) {
  if (!ValidTable(table)) return false;
  const uint16_t base = kPropertyTableAddress[table];
  const TPropertyTable& t = *TableData;
  FrameProgress progress(kTableFrames);
  for (int i = 0; i < kTableFrames; ++i) {
    TFieldWriter f;
    FrameLayout(f, t, i);
    // The block size comes from what FrameLayout encoded; only the address is taken from
    // TableFrame.
    if (!WriteDeviceBlock(TableFrame(base, i).address, f.Data())) return false;
    progress.Step(kTablePauseMs);
  }
  return true;
}

bool ReadUserSatTable(int* blocks_read) {
  int ignored = 0;
  int& read = blocks_read != nullptr ? *blocks_read : ignored;
  read = 0;
  // The table is cleared first, so after a failed read the rows not reached keep their defaults.
  UserSatTable = TSatTable{};
  FrameProgress progress(kSatReadFrames);
  for (int p = 0; p < kSatReadFrames; ++p) {
    std::string data;
    const uint16_t address = static_cast<uint16_t>(kSatTableAddress + 128 * p);
    if (!ReadDeviceBlock(address, 128, data)) return false;
    TFieldReader f(data);
    for (int i = 0; i < kSatRowsPerReadFrame; ++i) {
      // Frame p fills rows 8p to 8p+7.
      Layout(f, UserSatTable.at(static_cast<size_t>(kSatRowsPerReadFrame * p + i)));
    }
    ++read;
    progress.Step(kTablePauseMs);
  }
  return true;
}

bool WriteUserSatTable() {
  FrameProgress progress(kSatWriteFrames);
  for (int i = 0; i < kSatWriteFrames; ++i) {
    TFieldWriter f;
    for (int row = 2 * i; row <= 2 * i + 1; ++row) {
      Layout(f, std::as_const(UserSatTable).at(static_cast<size_t>(row)));
    }
    if (!WriteDeviceBlock(static_cast<uint16_t>(kSatTableAddress + 32 * i), f.Data())) {
      return false;
    }
    progress.Step(kSatWritePauseMs);
  }
  return true;
}

}  // namespace devicelink
