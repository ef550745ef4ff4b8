/*
 * Checks the simulated device's memory as it starts, for gas or steam devices with one or two
 * circuits. It covers identification, system flags, serial, user units, media, output records and
 * limits, and requires every stored single to be finite and non-negative. Further tests cover the
 * clock digits, the live values, the trend ring, the event log, the archive and the stored tables.
 * Each simulator comes from test::MakeSimulator with a ManualClock. Advancing clock.ms between
 * reads moves the clock digits, live values and totals by an exact amount.
 */
#include "tools/flowsim/presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "sim_fixture.h"
#include "tools/flowsim/device_map.h"

namespace flowsim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::FloatAt;

// Keeps the bytes as characters unchanged, so a trailing space or a non-ASCII byte compares
// exactly.
std::string Text(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

struct PresetCase {
  const char* name;
  DeviceSetup setup;
  const char* identification;
  std::uint8_t flags;   // SystemTypeFlags
  int firstMediumKind;  // 0..8 gas, 9..15 steam
  const char* densitySymbol;
  // Names each parameterised run after its case in failure messages.
  friend void PrintTo(const PresetCase& c, std::ostream* os) { *os << c.name; }
};

class PresetTest : public ::testing::TestWithParam<PresetCase> {
 protected:
  test::ManualClock clock;
};

TEST_P(PresetTest, BlocksMatchTheDevice) {
  const PresetCase& c = GetParam();
  auto sim = test::MakeSimulator(clock, c.setup);
  // Eight bytes, padded with a space, that differ between the gas and the steam model.
  EXPECT_EQ(Text(sim->ReadMemory(0x80B0, 8)), c.identification);

  const Bytes system = sim->ReadMemory(0x80A0, 16);
  EXPECT_EQ(system[0], c.flags);
  // Either of the two top flag bits marks a single-circuit device; the single-circuit presets set
  // 0x40.
  EXPECT_EQ((system[0] & 0xC0) != 0, c.setup.singleCircuit);
  EXPECT_EQ(system[0] & 0x3E, 0) << "the device keeps trend settings";
  EXPECT_EQ(system[2] & 0x01, 0x01) << "system type 0 is allowed";
  // Byte 3 may only hold bits that are also set in byte 2.
  EXPECT_EQ(system[3] & system[2], system[3]);
  EXPECT_FLOAT_EQ(FloatAt(system, 8), 1.0f);

  for (int ch = 0; ch < 2; ++ch) {
    // Byte 3 of each circuit's 32-byte medium record is its kind; both records hold it, even on a
    // single-circuit device.
    const int kind = sim->ReadMemory(static_cast<std::uint16_t>(0x82C0 + 32 * ch), 32)[3];
    EXPECT_EQ(kind, c.firstMediumKind);
  }

  // Serial number: 16 printable characters, its own for each simulated unit.
  const std::string serial = Text(sim->ReadMemory(0x8FC0, 16));
  for (char ch : serial) EXPECT_GE(static_cast<std::uint8_t>(ch), 32);
  // Only the unit differs, so the serial must depend on it.
  for (int unit : {2, 3, 85}) {
    DeviceSetup other = c.setup;
    other.unit = unit;
    EXPECT_NE(Text(test::MakeSimulator(clock, other)->ReadMemory(0x8FC0, 16)), serial) << unit;
  }

  // User units: the device units, 5 characters right-aligned in single-byte text.
  const Bytes celsius = sim->ReadMemory(0x9000, 16);
  // Layout of each 16-byte user-unit record: byte 0 is 0, byte 1 is 2, byte 2 is a digit
  // character, bytes 3..7 are the symbol, and a factor single sits at 8.
  EXPECT_EQ(celsius[0], 0);
  EXPECT_EQ(celsius[1], 2);
  EXPECT_EQ(celsius[2], '2');
  EXPECT_EQ(Text(Bytes(celsius.begin() + 3, celsius.begin() + 8)),
            "   \xB0"
            "C");
  EXPECT_FLOAT_EQ(FloatAt(celsius, 8), 1.0f);
  // The density record's symbol differs between the presets, as densitySymbol gives it.
  const Bytes density = sim->ReadMemory(0x9020, 16);
  EXPECT_EQ(density[2], '4');
  EXPECT_EQ(Text(Bytes(density.begin() + 3, density.begin() + 8)), c.densitySymbol);
  EXPECT_FLOAT_EQ(FloatAt(sim->ReadMemory(0x90C0, 16), 8), 1000.0f);  // calorific value

  // Correction factors and limits inside the ranges the program accepts.
  for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(FloatAt(sim->ReadMemory(0x8200, 32), 4 * k), 1.0f);
  // The first and last limits equal the first and last singles of the industry set in the analog
  // output test.
  const Bytes limits = sim->ReadMemory(0x80C0, 16);
  EXPECT_FLOAT_EQ(FloatAt(limits, 0), 1.4125f);
  EXPECT_FLOAT_EQ(FloatAt(limits, 12), 0.225f);
}

TEST_P(PresetTest, NoNegativeOrInvalidSingles) {
  // The program warns about every negative value it shows, and shows them all.
  struct Floats {
    std::uint16_t address;
    int first;  // byte offset of the first single
    int count;
    int repeat;
    int stride;
  };
  // Each entry reads count singles from address + first, repeat times, stride bytes apart. For
  // example, {0xF800, 0, 15, 2, 80} checks 15 singles in each circuit's live block, at 0xF800 and
  // 0xF850.
  const Floats blocks[] = {
      {0x8100, 4, 7, 2, 32}, {0x8180, 4, 7, 2, 32},  {0x8060, 4, 7, 2, 32}, {0x81C0, 0, 8, 2, 32},
      {0x82C0, 4, 7, 2, 32}, {0x80F0, 0, 4, 1, 0},   {0x8040, 4, 3, 2, 16}, {0x8000, 4, 3, 4, 16},
      {0x8140, 4, 1, 2, 8},  {0x8150, 0, 4, 2, 16},  {0x8200, 0, 8, 2, 32}, {0x80C0, 0, 4, 1, 0},
      {0x80A0, 8, 2, 1, 0},  {0x9000, 8, 2, 16, 16}, {0x9120, 0, 8, 1, 0},  {0xF800, 0, 15, 2, 80},
      {0xF840, 0, 4, 2, 80}, {0xF900, 0, 4, 1, 0},
  };
  auto sim = test::MakeSimulator(clock, GetParam().setup);
  for (const Floats& b : blocks) {
    for (int r = 0; r < b.repeat; ++r) {
      // Every stride-0 entry has repeat 1, so it reads a single block.
      const auto address = static_cast<std::uint16_t>(b.address + r * b.stride);
      const Bytes data = sim->ReadMemory(address, static_cast<std::size_t>(b.first + 4 * b.count));
      for (int i = 0; i < b.count; ++i) {
        const float v = FloatAt(data, static_cast<std::size_t>(b.first + 4 * i));
        // The hex address on failure is that of the failing single itself.
        EXPECT_TRUE(std::isfinite(v) && v >= 0)
            << std::hex << address + b.first + 4 * i << ": " << v;
      }
    }
  }
}

// A technician changes the medium kind or the output source on the device and
// trains with what it then shows: every gas kind shows the values of the one
// gas the device measures, the liquid kind of a steam device those of hot
// water, all within the limits the program's value dialog allows; each output
// names a source the device has, with a scale inside the range the program
// fits it to, which the present value uses.
TEST_P(PresetTest, MediaAndOutputsArePlausible) {
  const DeviceSetup setup = GetParam().setup;
  auto sim = test::MakeSimulator(clock, setup);
  const bool gas = setup.model == DeviceModel::Gas;
  struct Field {
    const char* name;
    int offset;
    double low;  // exclusive for the ones that may not be 0
    double high;
  };
  // Offsets into the 32-byte medium record; low is compared with > and high with <=.
  const Field rho{"Rho", 4, 0.08, 5000}, rn{"RN", 8, 0.08, 3000}, bt{"BT", 12, -273.15, 1500},
      bp{"Bp", 16, 0, 100000}, brho{"BRho", 20, 0.08, 5000}, heat{"WKapa", 24, 0.08, 5},
      tolerance{"Satt_Tol", 28, 0, 20};
  struct Kind {
    int kind;
    std::vector<Field> fields;
  };
  // Every field of every kind is read from the same medium record. The kind number only labels the
  // failure, so the fields must be plausible whichever kind is chosen.
  const std::vector<Kind> kinds =
      gas ? std::vector<Kind>{{7, {rho, brho, bt, bp}}, {8, {rho, rn}}}
          : std::vector<Kind>{
                {9, {tolerance}}, {10, {tolerance}}, {11, {tolerance}}, {12, {rho, heat}}};
  const Bytes composition = sim->ReadMemory(0x80F0, 16);
  // Circuit 2's record is checked only on a dual-circuit device.
  for (int ch = 0; ch < (setup.singleCircuit ? 1 : 2); ++ch) {
    const Bytes m = sim->ReadMemory(static_cast<std::uint16_t>(0x82C0 + 32 * ch), 32);
    for (const Kind& k : kinds) {
      for (const Field& f : k.fields) {
        const float v = FloatAt(m, f.offset);
        EXPECT_GT(v, f.low) << "kind " << k.kind << " " << f.name;
        EXPECT_LE(v, f.high) << "kind " << k.kind << " " << f.name;
      }
    }
    if (!gas) continue;
    // One gas: its gas constant (kJ/kg K) and reference density follow from
    // its normal density, which the composition's is.
    const double normal = FloatAt(m, rho.offset);
    // Gas constant times normal density times 22.414 is the universal 8.3145. A normal density of
    // 0.79 therefore needs RN near 8.3145 / (0.79 * 22.414) = 0.470.
    EXPECT_NEAR(FloatAt(m, rn.offset) * normal * 22.414, 8.3145, 0.02);
    // Normal density brought to the reference temperature and pressure: 0.79 at 15 °C and 101.325
    // kPa gives 0.79 * 273.15 / 288.15 = 0.749.
    const double reference =
        normal * 273.15 / (273.15 + FloatAt(m, bt.offset)) * FloatAt(m, bp.offset) / 101.325;
    EXPECT_NEAR(FloatAt(m, brho.offset), reference, 0.005);
    // The composition's single at 12 equals each gas record's normal density.
    EXPECT_NEAR(FloatAt(composition, 12), normal, 0.005);
  }
  // The composition within the limits of the medium page's dialog.
  EXPECT_GE(FloatAt(composition, 0), 6.0f);  // calorific value, kWh/m³
  EXPECT_LE(FloatAt(composition, 0), 13.0f);
  EXPECT_GE(FloatAt(composition, 12), 0.71f);
  EXPECT_LE(FloatAt(composition, 12), 1.16f);
  EXPECT_LE(FloatAt(composition, 4), 30.0f);  // CO2, mol%
  EXPECT_LE(FloatAt(composition, 8), 10.0f);  // H2, mol%

  struct Scale {
    std::vector<int> sources;
    double low;
    double high;
  };
  // Each entry lists the source codes that share one allowed scale range; a code found in no list
  // fails the ASSERT below.
  const Scale scales[] = {
      {{1, 9}, -273.15, 1500},       {{2, 10, 18}, 0, 100000},  {{3, 11, 19}, 0.08, 5000},
      {{4, 12, 20, 28}, 0, 1e7},     {{5, 13, 21, 29}, 0, 1e8}, {{17}, 0, 1273.15},
      {{30, 31, 32, 33}, -1e7, 1e7},
  };
  const Bytes currents = sim->ReadMemory(0xF900, 16);
  const int fitted = setup.singleCircuit ? 1 : 4;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("output " + std::to_string(i + 1));
    const Bytes o = sim->ReadMemory(static_cast<std::uint16_t>(0x8000 + 16 * i), 16);
    EXPECT_GE(o[2], 10);  // fixed current 1.0 .. 23.0 mA
    EXPECT_LE(o[2], 230);
    // A single-circuit device's records name circuit 1's values only.
    if (setup.singleCircuit) {
      EXPECT_LE(o[3], 8);
    }
    const Scale* scale = nullptr;
    for (const Scale& s : scales) {
      // The loop has no break, so a code listed twice would take the last list; here each code
      // appears once.
      if (std::find(s.sources.begin(), s.sources.end(), o[3]) != s.sources.end()) scale = &s;
    }
    ASSERT_NE(scale, nullptr) << "source " << int(o[3]);
    const float low = FloatAt(o, 4), high = FloatAt(o, 8), error = FloatAt(o, 12);
    EXPECT_GE(low, scale->low);
    EXPECT_LE(high, scale->high);
    EXPECT_GT(high, low);
    EXPECT_GE(error, 1.0f);
    EXPECT_LE(error, 23.0f);
    // Unfitted outputs of a single-circuit device keep the record checks but have no present
    // current to check.
    if (i >= fitted) continue;
    // The present value well inside the scale.
    EXPECT_GT(FloatAt(currents, 4 * static_cast<std::size_t>(i)), 5.0f);
    EXPECT_LT(FloatAt(currents, 4 * static_cast<std::size_t>(i)), 19.0f);
  }
}

// Named by PresetCase::name, so runs read as Devices/PresetTest.<test>/gas_single and so on.
INSTANTIATE_TEST_SUITE_P(
    Devices, PresetTest,
    ::testing::Values(
        PresetCase{"gas_dual", {DeviceModel::Gas, false}, "MV-NGX7 ", 0x00, 6, "kg/m\xB3"},
        PresetCase{"gas_single", {DeviceModel::Gas, true}, "MV-NGX7 ", 0x40, 6, "kg/m\xB3"},
        PresetCase{"steam_dual", {DeviceModel::Steam, false}, "MV-HTX7 ", 0x00, 9, "kg/m3"},
        PresetCase{"steam_single", {DeviceModel::Steam, true}, "MV-HTX7 ", 0x40, 9, "kg/m3"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TickCase {
  CivilTime start;
  int advanceMs;
  Bytes digits;  // second, minute, hour, day, month, year: units then tens
};

// Each case starts a fresh simulator at start, advances the manual clock and expects the twelve
// digits. 2024-02-28 23:59:30 plus 45 s lands on the leap day at 00:00:15, and 2023-02-28 23:59:59
// plus 1 s lands on March 1. 999 ms leaves 23:59:45 unchanged, since only whole seconds count.
TEST(DeviceClockTest, DigitsTickAcrossBoundaries) {
  const TickCase cases[] = {
      {{2024, 3, 14, 12, 34, 59}, 1'000, {0, 0, 5, 3, 2, 1, 4, 1, 3, 0, 4, 2}},
      {{2024, 3, 14, 12, 59, 58}, 2'500, {0, 0, 0, 0, 3, 1, 4, 1, 3, 0, 4, 2}},
      {{2023, 12, 31, 23, 59, 59}, 1'000, {0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 4, 2}},
      {{2024, 2, 28, 23, 59, 30}, 45'000, {5, 1, 0, 0, 0, 0, 9, 2, 2, 0, 4, 2}},
      {{2023, 2, 28, 23, 59, 59}, 1'000, {0, 0, 0, 0, 0, 0, 1, 0, 3, 0, 3, 2}},
      {{2007, 12, 13, 23, 59, 45}, 999, {5, 4, 9, 5, 3, 2, 3, 1, 2, 1, 7, 0}},
  };
  for (const TickCase& c : cases) {
    test::ManualClock clock;
    auto sim = test::MakeSimulator(clock, {}, c.start);
    clock.ms += c.advanceMs;
    EXPECT_EQ(sim->ReadMemory(0xA000, 12), c.digits)
        << c.start.year << "-" << c.start.month << "-" << c.start.day << " " << c.start.hour << ":"
        << c.start.minute << ":" << c.start.second << " +" << c.advanceMs << " ms";
  }
}

TEST(DeviceClockTest, DecodesOnlyRealTimes) {
  // Read in pairs as 45 s, 59 min, 23 h, day 13, month 12, year 07.
  const std::array<std::uint8_t, 12> valid = {5, 4, 9, 5, 3, 2, 3, 1, 2, 1, 7, 0};
  EXPECT_EQ(DecodeClockDigits(valid), (CivilTime{2007, 12, 13, 23, 59, 45}));
  // The high nibble is not part of the digit.
  std::array<std::uint8_t, 12> nibbles = valid;
  for (auto& d : nibbles) d |= 0x30;
  EXPECT_EQ(DecodeClockDigits(nibbles), (CivilTime{2007, 12, 13, 23, 59, 45}));
  std::array<std::uint8_t, 12> tooBig = valid;
  // Tens of seconds of 10 is no digit, so the whole time is rejected.
  tooBig[1] = 0x0A;
  EXPECT_FALSE(DecodeClockDigits(tooBig).has_value());
  std::array<std::uint8_t, 12> year99 = valid;
  year99[10] = 9;
  year99[11] = 9;
  // Year digits 99 decode to 1999, while 07 decoded to 2007.
  EXPECT_EQ(DecodeClockDigits(year99)->year, 1999);
}

class LiveValuesTest : public ::testing::Test {
 protected:
  test::ManualClock clock;
};

struct Band {
  int offset;
  double low;
  double high;
};

// 40 steps of 17 s cover 680 s; every value must stay in its band and take at least two different
// values.
TEST_F(LiveValuesTest, ValuesMoveWithinPlausibleBands) {
  struct DeviceBands {
    DeviceSetup setup;
    std::vector<Band> bands;
  };
  const DeviceBands devices[] = {
      {{DeviceModel::Gas, false},
       {{24, 287.0, 289.5}, {20, 395, 405}, {16, 2.5, 3.5}, {48, 300, 400}, {36, 230, 320}}},
      {{DeviceModel::Steam, false},
       {{24, 452.0, 454.5}, {20, 990, 1010}, {36, 2400, 2600}, {48, 1700, 2050}, {64, 367, 369.5}}},
  };
  for (const DeviceBands& d : devices) {
    auto sim = test::MakeSimulator(clock, d.setup);
    std::vector<std::vector<float>> seen(d.bands.size());
    for (int step = 0; step < 40; ++step) {
      clock.ms += 17'000;
      const Bytes live = sim->ReadMemory(0xF800, 80);
      for (std::size_t i = 0; i < d.bands.size(); ++i) {
        const float v = FloatAt(live, d.bands[i].offset);
        EXPECT_GE(v, d.bands[i].low) << "offset " << d.bands[i].offset;
        EXPECT_LE(v, d.bands[i].high) << "offset " << d.bands[i].offset;
        seen[i].push_back(v);
      }
    }
    for (const auto& values : seen) {
      const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
      EXPECT_GT(*hi - *lo, 0.0f) << "a live value that never changes";
    }
  }
}

TEST_F(LiveValuesTest, TotalsAndOperatingTimeAdvance) {
  auto sim = test::MakeSimulator(clock);
  // Each total is the sum of two consecutive singles, added in double.
  auto total = [](const Bytes& b, int offset) {
    return static_cast<double>(FloatAt(b, offset)) + FloatAt(b, offset + 4);
  };
  // Operating seconds: a big-endian 32-bit count in bytes 60..63.
  auto seconds = [](const Bytes& b) {
    return std::uint32_t{b[60]} << 24 | std::uint32_t{b[61]} << 16 | std::uint32_t{b[62]} << 8 |
           b[63];
  };
  const Bytes before = sim->ReadMemory(0xF800, 80);
  clock.ms += 3'600'000;
  const Bytes after = sim->ReadMemory(0xF800, 80);
  // One hour at about 350 Nm³/h and 276 kg/h.
  EXPECT_NEAR(total(after, 52) - total(before, 52), 350, 15);
  // In the hour the total at 52 rises by about 350, and the one at 40 by 350 * 0.79 = 276.5.
  EXPECT_NEAR(total(after, 40) - total(before, 40), 350 * 0.79, 15);
  EXPECT_EQ(seconds(after) - seconds(before), 3600u);
}

TEST_F(LiveValuesTest, SingleCircuitDeviceMeasuresOnlyCircuitOne) {
  auto sim = test::MakeSimulator(clock, {DeviceModel::Steam, true});
  EXPECT_GT(FloatAt(sim->ReadMemory(0xF800, 80), 24), 400.0f);
  // Circuit 2's live block stays all zero.
  EXPECT_EQ(sim->ReadMemory(0xF850, 80), Bytes(80, 0));
  const Bytes currents = sim->ReadMemory(0xF900, 16);
  EXPECT_GE(FloatAt(currents, 0), 4.0f);
  EXPECT_LE(FloatAt(currents, 0), 20.0f);
  // Output 3's current is 0 on a single-circuit device.
  EXPECT_EQ(FloatAt(currents, 8), 0.0f);
}

class RecordsTest : public ::testing::Test {
 protected:
  test::ManualClock clock;
  // Built from clock in its initializer; clock is declared first, so it exists before sim takes
  // it.
  std::unique_ptr<FlowSimulator> sim = test::MakeSimulator(clock);
};

// The checks the program applies to a trend stamp.
bool ValidStamp(const Bytes& s) {
  // Byte 2 is unchecked. Byte 7 is capped at 60 and also sets how many temperatures the ring test
  // reads.
  return s[0] <= 2 && s[1] >= 1 && s[1] <= 100 && s[3] >= 1 && s[3] <= 12 && s[4] >= 1 &&
         s[4] <= 31 && s[5] <= 23 && s[6] <= 59 && s[7] <= 60;
}

TEST_F(RecordsTest, TrendRingHoldsValidAndEmptyBlocks) {
  const Bytes header = sim->ReadMemory(0x0000, 36);
  // Byte 1 of the header is the index of the newest of 44 blocks.
  const int newest = header[1];
  ASSERT_LT(newest, 44);
  int valid = 0;
  for (int k = 0; k < 44; ++k) {
    // Blocks are 728 bytes long, starting at 0x0024.
    const auto address = static_cast<std::uint16_t>(0x0024 + 728 * k);
    const Bytes stamp = sim->ReadMemory(address, 8);
    if (!ValidStamp(stamp)) continue;
    ++valid;
    EXPECT_LE(k, newest) << "ring not yet wrapped";
    const Bytes temps = sim->ReadMemory(static_cast<std::uint16_t>(address + 8), 120);
    for (int j = 0; j < stamp[7]; ++j) {
      // 2881 tenths of a kelvin is 288.1 K, inside the gas live temperature band of 287..289.5.
      const int t = temps[2 * j] << 8 | temps[2 * j + 1];  // 0.1 K
      EXPECT_NEAR(t, 2881, 10);
    }
  }
  // The valid blocks are exactly 0..newest, so the ring has not yet wrapped.
  EXPECT_EQ(valid, newest + 1);
  EXPECT_LT(valid, 44);
  // The newest block ends before the device's present time and is still filling.
  const Bytes last = sim->ReadMemory(static_cast<std::uint16_t>(0x0024 + 728 * newest), 8);
  EXPECT_LT(last[7], 60);
  EXPECT_EQ(last[2], 24);
  EXPECT_EQ(last[3], 3);
  // The last block ends at 0x7D43.
  EXPECT_EQ(0x0024 + 728 * 43 + 728 - 1, 0x7D43);
}

TEST_F(RecordsTest, EventLogAndArchive) {
  const Bytes header = sim->ReadMemory(0x8400, 32);
  EXPECT_GE(header[15], 1);
  EXPECT_NE(header[13], 0);
  int active = 0;
  // 16 types, each with 8 16-byte entries, start at 0x8420; header byte 16 + t stays below 8 for
  // each type.
  for (int t = 0; t < 16; ++t) {
    EXPECT_LT(header[16 + t], 8);
    const Bytes entries = sim->ReadMemory(static_cast<std::uint16_t>(0x8420 + 128 * t), 128);
    for (int e = 0; e < 8; ++e) {
      const auto* entry = &entries[16 * e];
      if (entry[0] != 0) ++active;
      if (entry[6] != 0) {  // came on some day
        EXPECT_GE(entry[5], 1);
        EXPECT_LE(entry[5], 12);
      }
    }
  }
  // Exactly one entry is active across all 128.
  EXPECT_EQ(active, 1);

  const Bytes pointers = sim->ReadMemory(0x8176, 2);
  for (int ch = 0; ch < 2; ++ch) {
    ASSERT_LT(pointers[ch], 8);
    // The pointer names the slot written next, so the newest slot is the one before it, wrapping:
    // pointer 0 gives slot 7.
    const int newestSlot = (pointers[ch] + 7) % 8;
    const Bytes record =
        sim->ReadMemory(static_cast<std::uint16_t>(0x8C20 + 256 * ch + 32 * newestSlot), 32);
    EXPECT_NE(record[8], 0) << "newest period has an end day";
    EXPECT_EQ(record[7], 3) << "and ends this month";
    EXPECT_GT(FloatAt(record, 12), 0.0f);
    EXPECT_GT(FloatAt(record, 16), 0.0f);
    // The slot the device writes next is empty.
    EXPECT_EQ(
        sim->ReadMemory(static_cast<std::uint16_t>(0x8C20 + 256 * ch + 32 * pointers[ch]), 32),
        Bytes(32, 0));
  }
}

TEST_F(RecordsTest, TablesHaveRisingAxesAndValues) {
  // In both property tables, the 14 column axis values at 0..27 and the 18 row values at 28..63
  // must rise strictly.
  for (std::uint16_t base : {std::uint16_t{0x9780}, std::uint16_t{0x9BC0}}) {
    const Bytes axes = sim->ReadMemory(base, 64);
    for (int c = 1; c < 14; ++c) {
      EXPECT_GT(axes[2 * c] << 8 | axes[2 * c + 1], axes[2 * c - 2] << 8 | axes[2 * c - 1]);
    }
    for (int r = 1; r < 18; ++r) {
      EXPECT_GT(axes[28 + 2 * r] << 8 | axes[29 + 2 * r], axes[26 + 2 * r] << 8 | axes[27 + 2 * r]);
    }
    // Row 17, the last, starts 64 + 56 * 17 bytes in.
    const Bytes row = sim->ReadMemory(static_cast<std::uint16_t>(base + 64 + 56 * 17), 56);
    for (int c = 0; c < 14; ++c) {
      EXPECT_GT(FloatAt(row, 4 * c), 0.5f);  // gas compression factors
      EXPECT_LE(FloatAt(row, 4 * c), 1.0f);
    }
  }
  // Saturation table: 32 rows of 16 bytes, with T at 0 and p at 4 in each row.
  const Bytes sat = sim->ReadMemory(0x9580, 512);
  for (int i = 1; i < 32; ++i) {
    EXPECT_GT(FloatAt(sat, 16 * i), FloatAt(sat, 16 * (i - 1)));          // T
    EXPECT_GT(FloatAt(sat, 16 * i + 4), FloatAt(sat, 16 * (i - 1) + 4));  // p
  }
  // 180 °C saturates near 1000 kPa.
  EXPECT_NEAR(FloatAt(sat, 16 * 16 + 4), 1002, 15);
}

}  // namespace
}  // namespace flowsim
