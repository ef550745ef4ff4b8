/*
 * Tests the block transfers between the simulated device and the host buffers. ReadTable and
 * WriteTable move one property table between TableData and device memory. ReadUserSatTable and
 * WriteUserSatTable move the 32-row UserSatTable. A property table is 1072 bytes in memory: 14
 * big-endian 16-bit pressures, then 18 temperatures, then 18 rows of 14 big-endian floats. It
 * travels as 20 frames: the two axes, then one 56-byte frame per row. Each test checks the frames
 * on the wire, the stored values, the progress shown and, when a transfer breaks off, how many
 * blocks count as done.
 */
#include "devicelink/table_transfer.h"

#include <gtest/gtest.h>

#include <bit>

#include "tests/devicelink/link_fixture.h"
#include "tools/flowsim/device_map.h"

namespace devicelink {
namespace {

using testing::LinkTest;

// Bytes 1 and 2 of a request are its big-endian address: {0xB0, 0x9B, 0xC0, 28} gives 0x9BC0.
uint16_t Address(const flowsim::RequestRecord& r) {
  return static_cast<uint16_t>(r.request.at(1) << 8 | r.request.at(2));
}

// Reads bytes i..i+3 as a big-endian IEEE single; at() throws if fewer than four bytes follow i.
float FloatAt(const std::vector<uint8_t>& b, size_t i) {
  return std::bit_cast<float>(
      static_cast<uint32_t>(b.at(i) << 24 | b.at(i + 1) << 16 | b.at(i + 2) << 8 | b.at(i + 3)));
}

class TableTransferTest : public LinkTest {
 protected:
  // Each test starts with a fresh buffer present, so a test that resets it affects only itself.
  void SetUp() override {
    LinkTest::SetUp();
    TableData = std::make_unique<TPropertyTable>();
  }
  void TearDown() override {
    TableData.reset();
    LinkTest::TearDown();
  }

  // The pause after each frame shows between the frames the device saw.
  void ExpectGapsOfAtLeast(int64_t ms) {
    // With fewer than two requests there is no gap and nothing is checked; the index streamed on
    // failure names the later frame.
    const auto requests = Requests();
    for (size_t i = 1; i < requests.size(); ++i) {
      EXPECT_GE(requests[i].timeMs - requests[i - 1].timeMs, ms) << i;
    }
  }
};

TEST_F(TableTransferTest, UnknownTableOrNoBufferSendsNothing) {
  int blocks = -1;
  EXPECT_FALSE(ReadTable(2, &blocks));
  EXPECT_EQ(blocks, 0);
  EXPECT_FALSE(WriteTable(2));
  EXPECT_FALSE(ReadTable(-1));
  // Without a buffer even the existing tables 0 and 1 are refused, before any frame or progress
  // display.
  TableData.reset();
  EXPECT_FALSE(ReadTable(0));
  EXPECT_FALSE(WriteTable(1));
  EXPECT_EQ(sim_->RequestCount(), 0u);
  EXPECT_TRUE(window_.progress_events.empty());
}

TEST_F(TableTransferTest, ReadTableFillsAxesAndRows) {
  const uint16_t base = flowsim::map::kPropertyTable1;
  // The first temperature sits at base + 28, after the 14 two-byte pressures; 0x01, 0x11 makes it
  // 0x0111 = 273, checked below.
  sim_->WriteMemory(base + 28, Bytes({0x01, 0x11}));
  int blocks = 0;
  ASSERT_TRUE(ReadTable(1, &blocks));
  EXPECT_EQ(blocks, 20);

  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 20u);
  // 0xB0 reads and 28 is the 14 pressures' byte count; the second frame starts 28 bytes on, at
  // 0x9BDC, with 36 bytes for 18 temperatures.
  EXPECT_EQ(requests[0].request, Bytes({0xB0, 0x9B, 0xC0, 28}));
  EXPECT_EQ(requests[1].request, Bytes({0xB0, 0x9B, 0xDC, 36}));
  for (int r = 0; r < 18; ++r) {
    EXPECT_EQ(Address(requests[2 + r]), base + 64 + 56 * r);
    EXPECT_EQ(requests[2 + r].request[3], 56);
  }
  const auto memory = sim_->ReadMemory(base, 1072);
  for (int c = 0; c < 14; ++c)
    EXPECT_EQ(TableData->Pressures[c], memory[2 * c] << 8 | memory[2 * c + 1]);
  EXPECT_EQ(TableData->Temperatures[0], 273);
  EXPECT_EQ(TableData->Temperatures[17], memory[28 + 34] << 8 | memory[28 + 35]);
  for (int r : {0, 17}) {
    for (int c : {0, 13}) EXPECT_EQ(TableData->Values[r][c], FloatAt(memory, 64 + 56 * r + 4 * c));
  }
  // The progress maximum is set to the block count before the bar is shown, and the bar is hidden
  // at the end.
  EXPECT_EQ(window_.progress_events, (std::vector<std::string>{"max 20", "show", "hide"}));
  EXPECT_EQ(window_.progress_position, 20);
  ExpectGapsOfAtLeast(50);
}

// A read that breaks off says how many blocks arrived: those are stored, the
// rest of the buffer is as it was.
TEST_F(TableTransferTest, ReadTableBrokenOffAtItsEighthBlock) {
  // Shortens the wait for the frame that never gets an answer.
  TransferTimeout = 60;
  const uint16_t base = flowsim::map::kPropertyTable0;
  for (auto& row : TableData->Values) row.fill(-7.0f);
  // Row 5 is the eighth frame, after the two axis frames and rows 0..4, so 7 blocks arrived;
  // kEveryFrame makes every retry of it fail too.
  sim_->InjectFaultAt(flowsim::FaultKind::NoAnswer, base + 64 + 56 * 5, flowsim::kEveryFrame);
  int blocks = -1;
  EXPECT_FALSE(ReadTable(0, &blocks));
  EXPECT_EQ(blocks, 7);
  const auto memory = sim_->ReadMemory(base, 1072);
  EXPECT_EQ(TableData->Values[4][13], FloatAt(memory, 64 + 56 * 4 + 4 * 13));
  // Rows past the break keep the -7 set above.
  EXPECT_EQ(TableData->Values[5][0], -7.0f);
  EXPECT_EQ(window_.progress_position, 7);
}

TEST_F(TableTransferTest, WriteTableFramesOnTheWire) {
  for (int c = 0; c < 14; ++c) TableData->Pressures[c] = static_cast<uint16_t>(100 * (c + 1));
  for (int r = 0; r < 18; ++r) {
    TableData->Temperatures[r] = static_cast<uint16_t>(273 + 10 * r);
    for (int c = 0; c < 14; ++c) TableData->Values[r][c] = 0.5f * r + 0.01f * c;
  }
  ASSERT_TRUE(WriteTable(1));

  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 20u);
  const auto& first = requests.front().request;
  // Four header bytes, 28 pressure bytes and two trailing bytes.
  ASSERT_EQ(first.size(), 4u + 28 + 2);
  // 0xA0 writes; 0x1C is the 28-byte count and 0x0064 is the first pressure, 100.
  EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 6),
            Bytes({0xA0, 0x9B, 0xC0, 0x1C, 0x00, 0x64}));
  const auto& last = requests.back().request;
  // Row 17 starts at 0x9BC0 + 64 + 56 * 17 = 0x9FB8.
  EXPECT_EQ(std::vector<uint8_t>(last.begin(), last.begin() + 4), Bytes({0xA0, 0x9F, 0xB8, 56}));
  EXPECT_EQ(last.size(), 4u + 56 + 2);
  EXPECT_EQ(FloatAt(last, 4 + 4 * 13), 0.5f * 17 + 0.01f * 13);

  // What the device holds now reads back as what was written.
  const TPropertyTable sent = *TableData;
  *TableData = TPropertyTable{};
  window_.progress_events.clear();
  ASSERT_TRUE(ReadTable(1));
  EXPECT_EQ(TableData->Pressures, sent.Pressures);
  EXPECT_EQ(TableData->Temperatures, sent.Temperatures);
  EXPECT_EQ(TableData->Values, sent.Values);
}

TEST_F(TableTransferTest, WriteTableStopsAtARejectedFrame) {
  TransferTimeout = 60;
  // Row 1 of table 0 is the fourth frame: pressures, temperatures and row 0 are accepted, then the
  // fourth frame is rejected on every try.
  sim_->InjectFaultAt(flowsim::FaultKind::Reject, flowsim::map::kPropertyTable0 + 64 + 56,
                      flowsim::kEveryFrame);
  EXPECT_FALSE(WriteTable(0));
  EXPECT_EQ(sim_->RequestCount(), 3u + 4);  // the rejected frame was tried four times
  EXPECT_EQ(window_.progress_events.back(), "hide");
  EXPECT_EQ(window_.progress_position, 3);
}

TEST_F(TableTransferTest, SaturationReadFailingInItsThirdFrame) {
  TransferTimeout = 60;
  // Preset so that the rows the read never reaches show whether they were touched.
  for (TSatRow& row : UserSatTable) row = {1, 2, 3, 4};
  // Byte 256 starts the third of four 128-byte frames, eight 16-byte rows each, so rows 0..15
  // arrive and rows 16..31 do not.
  sim_->InjectFaultAt(flowsim::FaultKind::NoAnswer, flowsim::map::kSaturationTable + 256,
                      flowsim::kEveryFrame);
  int blocks = -1;
  EXPECT_FALSE(ReadUserSatTable(&blocks));
  EXPECT_EQ(blocks, 2);
  const auto memory = sim_->ReadMemory(flowsim::map::kSaturationTable, 512);
  for (int i = 0; i < 32; ++i) {
    const TSatRow& row = UserSatTable[i];
    if (i < 16) {
      EXPECT_EQ(row.T, FloatAt(memory, 16 * i)) << i;
      EXPECT_EQ(row.h, FloatAt(memory, 16 * i + 12)) << i;
      EXPECT_NE(row.T, 0.0f);
    } else {
      // Unlike the property table, the rows past the break no longer hold 1, 2, 3, 4: their four
      // fields sum to 0.
      EXPECT_EQ(row.T + row.p + row.rho + row.h, 0.0f) << i;
    }
  }
  const auto requests = Requests();
  // Two answered frames, then the third frame tried four times.
  ASSERT_EQ(requests.size(), 2u + 4);
  EXPECT_EQ(requests[1].request, Bytes({0xB0, 0x96, 0x00, 128}));
  EXPECT_EQ(window_.progress_events, (std::vector<std::string>{"max 4", "show", "hide"}));
}

TEST_F(TableTransferTest, SaturationWriteInSixteenFrames) {
  for (int i = 0; i < 32; ++i) UserSatTable[i] = {373.15f + i, 100.0f + i, 0.5f * i, 2676.0f + i};
  ASSERT_TRUE(WriteUserSatTable());
  const auto requests = Requests();
  // Sixteen 32-byte frames of two rows each cover the 512 bytes.
  ASSERT_EQ(requests.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(Address(requests[i]), flowsim::map::kSaturationTable + 32 * i);
    EXPECT_EQ(requests[i].request.size(), 4u + 32 + 2);
  }
  const auto memory = sim_->ReadMemory(flowsim::map::kSaturationTable, 512);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(FloatAt(memory, 16 * i), 373.15f + i) << i;
    EXPECT_EQ(FloatAt(memory, 16 * i + 4), 100.0f + i) << i;
    EXPECT_EQ(FloatAt(memory, 16 * i + 8), 0.5f * i) << i;
    EXPECT_EQ(FloatAt(memory, 16 * i + 12), 2676.0f + i) << i;
  }
  EXPECT_EQ(window_.progress_events, (std::vector<std::string>{"max 16", "show", "hide"}));
  EXPECT_EQ(window_.progress_position, 16);
  ExpectGapsOfAtLeast(20);
}

}  // namespace
}  // namespace devicelink
