// The device's two property tables and its saturation table, moved to and from
// the PC copies TableData and UserSatTable in several frames, with a pause after
// each frame and the progress bar counting them.
#pragma once

#include <cstdint>

#include "devicelink/device_data.h"

namespace devicelink {

constexpr uint16_t kPropertyTableAddress[2] = {0x9780, 0x9BC0};
constexpr uint16_t kSatTableAddress = 0x9580;

// The blocks of a property table, in the order they go: the pressure axis,
// the temperature axis, then one row of values per temperature.
constexpr int kPropertyTableBlocks = 2 + kTableTemperatures;
// The blocks a read of the saturation table takes, each a run of whole rows.
constexpr int kSatReadBlocks = 4;
constexpr int kSatRowsPerReadBlock = kSatRows / kSatReadBlocks;

// table 0 or 1. False at once, without traffic or progress bar, for another table
// number or when there is no table buffer. A failed frame ends the transfer with
// False; the frames before it stay transferred. `blocks_read`, when given, gets
// how many blocks of the read arrived (so which part of the buffer is this
// device's table now).
bool ReadTable(int32_t table, int* blocks_read = nullptr);
bool WriteTable(int32_t table);

// ReadUserSatTable clears UserSatTable first, so rows not read are zero.
bool ReadUserSatTable(int* blocks_read = nullptr);
bool WriteUserSatTable();

}  // namespace devicelink
