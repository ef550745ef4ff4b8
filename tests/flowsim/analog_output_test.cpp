// The simulated device's analog outputs follow the source and scale written to
// them, within the current-loop limit set, as a device a technician trains on.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>

#include "sim_fixture.h"
#include "tools/flowsim/protocol.h"
#include "tools/flowsim/simulator.h"

namespace flowsim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::FloatAt;

// Appends the single as four big-endian bytes, highest first, the order FloatAt reads back.
void AppendFloat(Bytes& b, float v) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  for (int shift = 24; shift >= 0; shift -= 8)
    b.push_back(static_cast<std::uint8_t>(bits >> shift));
}

// A circuit's measured values as the device reports them, in its units.
struct Live {
  // These fields are already in the units named below; LiveOf converts celsius from the device's
  // kelvin.
  double celsius, kpa, density, operatingFlow, massFlow, flowOrPower;
};

// Circuit ch's 80-byte live block starts at 0xF800 + 80 * ch, so circuit 2's is at 0xF850. The
// field at 48 serves as standard volume flow on a gas device and as power on a steam device.
Live LiveOf(FlowSimulator& sim, int ch) {
  const Bytes b = sim.ReadMemory(static_cast<std::uint16_t>(0xF800 + 80 * ch), 80);
  return {FloatAt(b, 24) - 273.15, FloatAt(b, 20), FloatAt(b, 16),
          FloatAt(b, 32),          FloatAt(b, 36), FloatAt(b, 48)};
}

// Four singles written at 0x80C0 before each case. The cases show only how they bound the current:
// above the scale, the industry set gives 22.0 mA and the NAMUR set 20.5.
constexpr float kNamur[4] = {1.3125f, 1.28125f, 0.24f, 0.225f};
constexpr float kIndustry[4] = {1.4125f, 1.375f, 0.24f, 0.225f};

// One scaled output. output picks the 16-byte record at 0x8000 + 16 * output, source is the code
// in its byte 3, and low..high is the scale mapped onto 4..20 mA.
struct OutputCase {
  const char* what;
  DeviceSetup setup;
  int output;
  std::uint8_t source;
  float low, high;
  const float* limits;
  // The source's value from circuit 1 and 2 and the calorific value; none: the
  // current below is expected as it stands.
  std::function<double(const Live&, const Live&, double)> value;
  double current = 0;
};

// Every case gets its own simulator, so limits and records written by one case never reach the
// next.
TEST(AnalogOutputTest, FollowsSourceAndScale) {
  const DeviceSetup gas{DeviceModel::Gas, false};
  const DeviceSetup steam{DeviceModel::Steam, false};
  const DeviceSetup steamSingle{DeviceModel::Steam, true};
  using L = const Live&;
  // clang-format off
  const OutputCase cases[] = {
      {"gas temperature 1 over 0..1000 degC", gas, 0, 1, 0, 1000, kIndustry,
       [](L a, L, double) { return a.celsius; }},
      {"gas temperature 1 over 0..60 degC", gas, 0, 1, 0, 60, kIndustry,
       [](L a, L, double) { return a.celsius; }},
      {"gas pressure 1, fourth output", gas, 3, 2, 0, 1000, kIndustry,
       [](L a, L, double) { return a.kpa; }},
      {"gas density 2", gas, 1, 11, 0, 5, kIndustry, [](L, L b, double) { return b.density; }},
      {"gas standard volume flow 2", gas, 2, 12, 0, 650, kIndustry,
       [](L, L b, double) { return b.flowOrPower; }},
      {"gas mass flow 1", gas, 1, 5, 0, 500, kIndustry, [](L a, L, double) { return a.massFlow; }},
      {"gas temperature difference", gas, 0, 17, -5, 5, kIndustry,
       [](L a, L b, double) { return a.celsius - b.celsius; }},
      {"gas pressure difference", gas, 0, 18, 0, 100, kIndustry,
       [](L a, L b, double) { return a.kpa - b.kpa; }},
      {"gas mass flow difference", gas, 0, 21, 0, 200, kIndustry,
       [](L a, L b, double) { return a.massFlow - b.massFlow; }},
      {"gas sum of standard volume flows", gas, 0, 28, 0, 1300, kIndustry,
       [](L a, L b, double) { return a.flowOrPower + b.flowOrPower; }},
      {"gas power 1 from the calorific value", gas, 0, 30, 0, 5000, kIndustry,
       [](L a, L, double ho) { return a.flowOrPower * ho; }},
      {"gas sum of powers", gas, 0, 33, 0, 8000, kIndustry,
       [](L a, L b, double ho) { return (a.flowOrPower + b.flowOrPower) * ho; }},
      {"steam power 1", steam, 0, 30, 0, 3000, kIndustry,
       [](L a, L, double) { return a.flowOrPower; }},
      {"steam power difference", steam, 0, 32, 0, 3000, kIndustry,
       [](L a, L b, double) { return a.flowOrPower - b.flowOrPower; }},
      {"steam standard volume flow is its volume flow", steam, 0, 4, 0, 1000, kIndustry,
       [](L a, L, double) { return a.operatingFlow; }},
      {"steam mass flow 2", steam, 1, 13, 0, 1500, kIndustry,
       [](L, L b, double) { return b.massFlow; }},
      {"above the scale: the industry set's top", gas, 0, 1, 0, 10, kIndustry, nullptr, 22.0},
      {"above the scale: the NAMUR set's top", gas, 0, 1, 0, 10, kNamur, nullptr, 20.5},
      {"below the scale", gas, 0, 1, 100, 200, kNamur, nullptr, 3.84},
      {"a scale without span: the error current", gas, 0, 1, 10, 10, kIndustry, nullptr, 21.5},
      {"a falling scale: the error current", gas, 0, 1, 60, 0, kIndustry, nullptr, 21.5},
      {"a code the device does not have", gas, 0, 7, 0, 100, kIndustry, nullptr, 21.5},
      {"a circuit the device does not measure", steamSingle, 0, 9, 0, 250, kIndustry, nullptr,
       21.5},
      {"output 2 of a single-circuit device is not fitted", steamSingle, 1, 1, 0, 250, kIndustry,
       nullptr, 0},
  };
  // clang-format on
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::ManualClock clock;
    auto sim = test::MakeSimulator(clock, c.setup);
    Bytes limits;
    for (int k = 0; k < 4; ++k) AppendFloat(limits, c.limits[k]);
    ASSERT_EQ(test::Exchange(*sim, test::WriteFrame(0x80C0, limits)), Bytes{kAcceptByte});
    // Byte 2, here 40, is the fixed current in tenths of a mA (see FixedCurrent); with a non-zero
    // source it does not decide the current. The 21.5 appended after the scale is the error
    // current the faulty cases expect.
    Bytes block = {0, 0, 40, c.source};
    AppendFloat(block, c.low);
    AppendFloat(block, c.high);
    AppendFloat(block, 21.5f);
    const auto address = static_cast<std::uint16_t>(0x8000 + 16 * c.output);
    ASSERT_EQ(test::Exchange(*sim, test::WriteFrame(address, block)), Bytes{kAcceptByte});
    // The four output currents are consecutive singles at 0xF900.
    const double current =
        FloatAt(sim->ReadMemory(0xF900, 16), static_cast<std::size_t>(4 * c.output));
    double expected = c.current;
    if (c.value) {
      // The calorific value is the first single of the 0x80F0 block.
      const double ho = FloatAt(sim->ReadMemory(0x80F0, 4), 0);
      const double v = c.value(LiveOf(*sim, 0), LiveOf(*sim, 1), ho);
      // Linear over the scale: 15 °C on a 0..60 °C scale gives 4 + 16 * 15 / 60 = 8 mA.
      expected = 4 + 16 * (v - c.low) / (c.high - c.low);
      // Inside the scale, so that the source and not the limits decide.
      EXPECT_GT(expected, 4.2);
      EXPECT_LT(expected, 19.8);
    }
    EXPECT_NEAR(current, expected, 1e-3);
  }
}

// The fixed current is the block's tenths of a mA, whatever the scale.
TEST(AnalogOutputTest, FixedCurrent) {
  test::ManualClock clock;
  auto sim = test::MakeSimulator(clock);
  // Source 0 with a 0..0 scale. A scale without span gives the error current when a source is set,
  // yet here the fixed current wins: 10, 125 and 230 tenths give 1.0, 12.5 and 23.0 mA.
  for (std::uint8_t tenths : {10, 125, 230}) {
    Bytes block = {0, 0, tenths, 0};
    AppendFloat(block, 0);
    AppendFloat(block, 0);
    AppendFloat(block, 21.5f);
    // 0x8010 is output 2's record, whose current is the second single at 0xF900.
    ASSERT_EQ(test::Exchange(*sim, test::WriteFrame(0x8010, block)), Bytes{kAcceptByte});
    EXPECT_NEAR(FloatAt(sim->ReadMemory(0xF900, 16), 4), tenths / 10.0, 1e-4);
  }
}

}  // namespace
}  // namespace flowsim
