/*
 * Tests the device link's block commands against the simulated device behind the LinkTest fixture.
 * Each command is checked for the request bytes it sends, the reply it waits for, and the global
 * record it fills or sends. Writes run inside a testing::TOwnSet, because a record the device
 * never reported is written only as part of a whole set. Later tests track the marks kept per
 * block: reported, unconfirmed, and not sent during a TRun. The last tests check the refusals:
 * offline, index out of range, record not reported.
 */
#include "devicelink/block_commands.h"

#include <gtest/gtest.h>

#include <optional>

#include <array>
#include <functional>

#include "devicelink/wire_values.h"
#include "tests/devicelink/link_fixture.h"
#include "tests/devicelink/scripted_peer.h"

namespace devicelink {
namespace {

using testing::LinkTest;
using testing::ReadReply;
using testing::ScriptedLinkTest;

class BlockCommandsTest : public LinkTest {};

// Formats at most n bytes, stopping early at the end of the vector, as uppercase two-digit hex
// pairs joined by single blanks, so {0xA0, 0x81} gives "A0 81" and n = 0 gives an empty string.
std::string Hex(const std::vector<uint8_t>& bytes, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n && i < bytes.size(); ++i) {
    if (i) s += ' ';
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

// Every read command sends a four-byte request. As the scripted server below decodes it, bytes 1
// and 2 are the block address and byte 3 is the number of data bytes asked for.
TEST_F(BlockCommandsTest, ReadRequestsOnTheWire) {
  struct Case {
    const char* name;
    std::function<bool()> command;
    const char* request;
  } cases[] = {
      {"ReadLiveValues(1)", [] { return ReadLiveValues(1); }, "B0 F8 50 50"},
      {"ReadTempParams(1)", [] { return ReadTempParams(1); }, "B0 81 20 20"},
      {"ReadPressureParams(0)", [] { return ReadPressureParams(0); }, "B0 81 80 20"},
      {"ReadFlowParams(1)", [] { return ReadFlowParams(1); }, "B0 80 80 20"},
      {"ReadFlowParams2(1)", [] { return ReadFlowParams2(1); }, "B0 81 E0 20"},
      {"ReadMediumParams(1)", [] { return ReadMediumParams(1); }, "B0 82 E0 20"},
      {"ReadGasCommon", [] { return ReadGasCommon(); }, "B0 80 F0 10"},
      {"ReadAlarmParams(1)", [] { return ReadAlarmParams(1); }, "B0 80 50 10"},
      {"ReadOutputParams(3)", [] { return ReadOutputParams(3); }, "B0 80 30 10"},
      {"ReadPulseOutputParams(1)", [] { return ReadPulseOutputParams(1); }, "B0 81 48 08"},
      {"ReadSupplyValues(1)", [] { return ReadSupplyValues(1); }, "B0 81 60 10"},
      {"ReadCorrectionFactors(1)", [] { return ReadCorrectionFactors(1); }, "B0 82 20 20"},
      {"ReadLimitValues", [] { return ReadLimitValues(); }, "B0 80 C0 10"},
      {"ReadUserUnit(15)", [] { return ReadUserUnit(15); }, "B0 90 F0 10"},
      {"ReadPresetValue(7)", [] { return ReadPresetValue(7); }, "B0 91 3C 04"},
      {"ReadDisplayEnable", [] { return ReadDisplayEnable(); }, "B0 91 40 04"},
      {"ReadTrendSettings", [] { return ReadTrendSettings(); }, "B0 81 78 04"},
      {"ReadUnitSwitches", [] { return ReadUnitSwitches(); }, "B0 81 7C 04"},
      {"ReadSystemParams", [] { return ReadSystemParams(); }, "B0 80 A0 10"},
      {"ReadOperatingMode", [] { return ReadOperatingMode(); }, "B0 80 EC 04"},
      {"ReadPasswordBlock", [] { return ReadPasswordBlock(); }, "B0 80 E0 0D"},
      {"ReadDeviceIdent", [] { return ReadDeviceIdent(); }, "B0 80 B0 08"},
      {"ReadSerialNo", [] { return ReadSerialNo(); }, "B0 8F C0 10"},
      {"ReadOutputCurrents", [] { return ReadOutputCurrents(); }, "B0 F9 00 10"},
  };
  // The request log is cleared before each command, so each case sees exactly the one request its
  // command sent.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim_->ClearRequests();
    ASSERT_TRUE(c.command());
    auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    // 99 is more than any request holds, so the whole request is compared. For ReadLiveValues(1)
    // the count byte is 0x50, so the expected reply is 6 + 80 = 86 bytes.
    EXPECT_EQ(Hex(requests[0].request, 99), c.request);
    // The reply asked for: echo, N data bytes, checksum.
    EXPECT_EQ(requests[0].reply.size(), 6u + requests[0].request[3]);
  }
  // All of these exchanges succeeded, so the status label shows the online state in green.
  EXPECT_EQ(window_.label, "ONLINE");
  EXPECT_EQ(window_.label_colour, kColourGreen);
}

TEST_F(BlockCommandsTest, WriteTempParamsSendsHeaderDataAndChecksum) {
  testing::TOwnSet own_set;
  // The aggregate fills the fields in declaration order: four byte fields 1..4, then singles
  // starting with 10.5 and 20.25.
  TempParams[1] = {1, 2, 3, 4, 10.5f, 20.25f, 0, 1, 2, 3, 0};
  ASSERT_TRUE(WriteTempParams(1));
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0].request;
  // 38 bytes: the 4 header bytes, 0x20 = 32 data bytes and a two-byte checksum.
  ASSERT_EQ(r.size(), 38u);
  EXPECT_EQ(Hex(r, 8), "A0 81 20 20 01 02 03 04");
  // Data starts after the four header bytes and the four byte fields, at offset 8. Singles go out
  // most significant byte first, so 10.5 is sent as 41 28 00 00.
  EXPECT_EQ(Hex(std::vector<uint8_t>(r.begin() + 8, r.begin() + 12), 4), "41 28 00 00");  // 10.5
  // The checksum is the plain sum of all 36 preceding bytes, header included, sent high byte
  // first. Only its low 16 bits are kept.
  uint32_t sum = 0;
  for (size_t i = 0; i < 36; ++i) sum += r[i];
  EXPECT_EQ(r[36], (sum >> 8) & 0xFF);
  EXPECT_EQ(r[37], sum & 0xFF);
}

// Every writable block: set the record, write it, spoil the record, read it back.
TEST_F(BlockCommandsTest, EveryWritableBlockRoundTrips) {
  // A whole set lets records the device never reported be written, so every case below can send
  // values invented here.
  testing::TOwnSet own_set;
  struct Case {
    const char* name;
    std::function<void()> fill;
    std::function<bool()> write;
    std::function<void()> spoil;
    std::function<bool()> read;
    std::function<bool()> same;
  };
  TTemperatureSettings temp{0, 1, 2, 1, -20, 150, 0.5f, 0.25f, -1.5f, 21.5f, 7};
  TPressureSettings pressure{3, 4, 1, 2, 101.3f, 0, 1600, 2.5f, 400, 8, 9};
  TFlowSettings flow{1, 2, 4321, 5, 6000, 1.25f, 0.1f, 15, 3, 1.0f};
  TDpSettings dp{1000, 15, 400, 250, 1.2f, 25, 50, 100};
  TMediumSettings medium{0, '0', 1, 6, 0.83f, 0.78f, 15, 101.325f, 1.1f, 1.3f, 0.5f};
  TGasComposition gas{11.2f, 1.5f, 0.5f, 0.79f};
  TSupplySettings supply{15, 101.3f, 63, 1};
  TPulseSettings pulse{0, 0, 0, 3, 0.5f};
  TAlarmSettings alarm{0, 0, 9, 2, 10, 90, 0};
  TOutputSettings output{0, 0, 40, 12, 0, 5000, 3.6f};
  TUnitSwitches units{0, 1, 2, 0};
  // In the order Variant, SymbolLength, Decimals, Symbol, Factor, Offset, as eq_unit compares
  // them.
  TUserUnit unit{1, 3, '2', "  bar", 0.01f, 0};
  TTrendSettings trend{0, 0, 3, 15};
  std::array<float, 8> correction{1, 1.01f, 0.99f, 1, 1, 1, 1.2f, 0.8f};
  TLimitValues limits{1.4125f, 1.375f, 0.24f, 0.225f};
  // The first field is copied from the record as it stands, so this case leaves that value as it
  // was.
  TSystemSettings system{SystemParams.SystemTypeFlags, 2, 7, 1, 0, 0, 0, 1.05f, 0};
  std::array<uint8_t, 4> display{127, 126, 40, 0};
  TOperatingMode mode{4, 0, 0, 0};

  // Each predicate compares only the fields it names. The pulse, system and operating-mode cases
  // further down check only some of theirs.
  auto eq_temp = [&] {
    const auto& p = TempParams[1];
    return p.Dummy2 == temp.Dummy2 && p.Kind == temp.Kind && p.Eq == temp.Eq && p.Min == temp.Min &&
           p.Max == temp.Max && p.Dummy4 == temp.Dummy4 && p.Diff == temp.Diff &&
           p.Toff == temp.Toff && p.Konst == temp.Konst && p.Dummy3 == temp.Dummy3;
  };
  auto eq_pressure = [&] {
    const auto& p = PressureParams[0];
    return p.Dummy1 == pressure.Dummy1 && p.Kind == pressure.Kind && p.Eq == pressure.Eq &&
           p.Hyd == pressure.Hyd && p.Min == pressure.Min && p.Max == pressure.Max &&
           p.Err == pressure.Err && p.Konst == pressure.Konst && p.Dummy3 == pressure.Dummy3 &&
           p.Dummy4 == pressure.Dummy4;
  };
  auto eq_flow = [&] {
    const auto& p = FlowParams[1];
    return p.Eq == flow.Eq && p.Kind == flow.Kind && p.MaxFreq == flow.MaxFreq &&
           p.Min == flow.Min && p.Max == flow.Max && p.KFak == flow.KFak && p.TKK == flow.TKK &&
           p.BTemp == flow.BTemp && p.Schleich == flow.Schleich && p.Exp_zahl == flow.Exp_zahl;
  };
  auto eq_dp = [&] {
    const auto& p = FlowParams2[0];
    return p.DesQN == dp.DesQN && p.DesT == dp.DesT && p.Desp == dp.Desp && p.Desdp == dp.Desdp &&
           p.DesRho == dp.DesRho && p.Desdp2 == dp.Desdp2 && p.Desdp3 == dp.Desdp3 &&
           p.Desdp4 == dp.Desdp4;
  };
  auto eq_medium = [&] {
    const auto& p = MediumParams[1];
    return p.Dummy2 == medium.Dummy2 && p.Ready == medium.Ready && p.Kind == medium.Kind &&
           p.Rho == medium.Rho && p.RN == medium.RN && p.BT == medium.BT && p.Bp == medium.Bp &&
           p.BRho == medium.BRho && p.WKapa == medium.WKapa && p.Satt_Tol == medium.Satt_Tol;
  };
  auto eq_unit = [&] {
    const auto& u = UserUnits[1];
    return u.Variant == unit.Variant && u.SymbolLength == unit.SymbolLength &&
           u.Decimals == unit.Decimals && u.Symbol == unit.Symbol && u.Factor == unit.Factor &&
           u.Offset == unit.Offset;
  };
  const Case cases[] = {
      {"temperature", [&] { TempParams[1] = temp; }, [] { return WriteTempParams(1); },
       [] { TempParams[1] = {}; }, [] { return ReadTempParams(1); }, eq_temp},
      {"pressure", [&] { PressureParams[0] = pressure; }, [] { return WritePressureParams(0); },
       [] { PressureParams[0] = {}; }, [] { return ReadPressureParams(0); }, eq_pressure},
      {"flow", [&] { FlowParams[1] = flow; }, [] { return WriteFlowParams(1); },
       [] { FlowParams[1] = {}; }, [] { return ReadFlowParams(1); }, eq_flow},
      {"dp design", [&] { FlowParams2[0] = dp; }, [] { return WriteFlowParams2(0); },
       [] { FlowParams2[0] = {}; }, [] { return ReadFlowParams2(0); }, eq_dp},
      {"medium", [&] { MediumParams[1] = medium; }, [] { return WriteMediumParams(1); },
       [] { MediumParams[1] = {}; }, [] { return ReadMediumParams(1); }, eq_medium},
      {"gas", [&] { GasCommon = gas; }, [] { return WriteGasCommon(); },
       [] { GasCommon = {}; }, [] { return ReadGasCommon(); },
       [&] {
         return GasCommon.Ho == gas.Ho && GasCommon.CO2 == gas.CO2 && GasCommon.H2 == gas.H2 &&
                GasCommon.Rho == gas.Rho;
       }},
      {"supply", [&] { SupplyValues[1] = supply; }, [] { return WriteSupplyValues(1); },
       [] { SupplyValues[1] = {}; }, [] { return ReadSupplyValues(1); },
       [&] {
         const auto& p = SupplyValues[1];
         return p.T0 == supply.T0 && p.p0 == supply.p0 && p.h0 == supply.h0 &&
                p.Faktor == supply.Faktor;
       }},
      {"pulse", [&] { PulseOutputParams[1] = pulse; }, [] { return WritePulseOutputParams(1); },
       [] { PulseOutputParams[1] = {}; }, [] { return ReadPulseOutputParams(1); },
       [&] {
         return PulseOutputParams[1].Kind == pulse.Kind &&
                PulseOutputParams[1].Compare == pulse.Compare;
       }},
      {"alarm", [&] { AlarmParams[1] = alarm; }, [] { return WriteAlarmParams(1); },
       [] { AlarmParams[1] = {}; }, [] { return ReadAlarmParams(1); },
       [&] {
         const auto& p = AlarmParams[1];
         return p.Param == alarm.Param && p.Kind == alarm.Kind && p.Min == alarm.Min &&
                p.Max == alarm.Max;
       }},
      {"output", [&] { OutputParams[2] = output; }, [] { return WriteOutputParams(2); },
       [] { OutputParams[2] = {}; }, [] { return ReadOutputParams(2); },
       [&] {
         const auto& p = OutputParams[2];
         return p.Konstant == output.Konstant && p.Param == output.Param && p.Min == output.Min &&
                p.Max == output.Max && p.Err == output.Err;
       }},
      {"unit switches", [&] { UnitSwitches = units; }, [] { return WriteUnitSwitches(); },
       [] { UnitSwitches = {}; }, [] { return ReadUnitSwitches(); },
       [&] {
         return UnitSwitches.Einheiten == units.Einheiten && UnitSwitches.First == units.First;
       }},
      {"user unit", [&] { UserUnits[1] = unit; }, [] { return WriteUserUnit(1); },
       [] { UserUnits[1] = {}; }, [] { return ReadUserUnit(1); }, eq_unit},
      {"trend", [&] { TrendSettings = trend; }, [] { return WriteTrendSettings(); },
       [] { TrendSettings = {}; }, [] { return ReadTrendSettings(); },
       [&] { return TrendSettings.Param == trend.Param && TrendSettings.Time == trend.Time; }},
      {"correction", [&] { CorrectionFactors[1] = correction; },
       [] { return WriteCorrectionFactors(1); }, [] { CorrectionFactors[1] = {}; },
       [] { return ReadCorrectionFactors(1); }, [&] { return CorrectionFactors[1] == correction; }},
      {"limits", [&] { LimitValues = limits; }, [] { return WriteLimitValues(); },
       [] { LimitValues = {}; }, [] { return ReadLimitValues(); },
       [&] {
         return LimitValues.U_Max == limits.U_Max && LimitValues.U_Min == limits.U_Min &&
                LimitValues.L_Max == limits.L_Max && LimitValues.L_Min == limits.L_Min;
       }},
      {"preset", [] { PresetValues[5] = 123.5f; }, [] { return WritePresetValue(5); },
       [] { PresetValues[5] = 0; }, [] { return ReadPresetValue(5); },
       [] { return PresetValues[5] == 123.5f; }},
      {"display", [&] { DisplayEnable = display; }, [] { return WriteDisplayEnable(); },
       [] { DisplayEnable = {}; }, [] { return ReadDisplayEnable(); },
       [&] { return DisplayEnable == display; }},
      {"system", [&] { SystemParams = system; }, [] { return WriteSystemParams(); },
       [] { SystemParams = {}; }, [] { return ReadSystemParams(); },
       [&] {
         return SystemParams.Anzahl == system.Anzahl && SystemParams.KindMask == system.KindMask &&
                SystemParams.Kind == system.Kind && SystemParams.Faktor == system.Faktor;
       }},
      {"operating mode", [&] { OperatingMode = mode; }, [] { return WriteOperatingMode(); },
       [] { OperatingMode = {}; }, [] { return ReadOperatingMode(); },
       [&] { return OperatingMode[0] == mode[0]; }},
  };
  ASSERT_TRUE(ReadSystemParams());
  // The steps must run in this order. Spoiling after the write means only a successful read can
  // bring the values back, so a passing case proves the device stored what was sent and returned
  // it into the right fields.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.fill();
    ASSERT_TRUE(c.write());
    c.spoil();
    ASSERT_TRUE(c.read());
    EXPECT_TRUE(c.same());
  }
}

// Singles 1.0 .. 8.0 on the wire.
std::string Singles(int from, int to) {
  // Index v holds the big-endian bytes of the single v. Index 0 is never used, and from and to lie
  // within 1..8 in every call here.
  static const char* const kSingle[] = {"",           "3F 80 00 00", "40 00 00 00",
                                        "40 40 00 00", "40 80 00 00", "40 A0 00 00",
                                        "40 C0 00 00", "40 E0 00 00", "41 00 00 00"};
  std::string s;
  // Each single is preceded by a blank, so Singles(1, 2) gives " 3F 80 00 00 40 00 00 00" and
  // joins directly onto a string that has no trailing blank.
  for (int v = from; v <= to; ++v) s += std::string(" ") + kSingle[v];
  return s;
}

// Every write, header and data bytes in the device's field order. Each record holds
// distinct values in its declaration order, so a layout that swaps two fields shows.
TEST_F(BlockCommandsTest, WritesSendTheFieldsInDeviceOrder) {
  testing::TOwnSet own_set;
  // The four leading byte fields of a record, set to 1..4.
  const std::string bytes = "01 02 03 04";
  struct Case {
    const char* name;
    std::function<bool()> write;
    std::string frame;  // without the checksum
  } cases[] = {
      {"temperature",
       [] {
         TempParams[1] = {1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7};
         return WriteTempParams(1);
       },
       "A0 81 20 20 " + bytes + Singles(1, 7)},
      {"pressure",
       [] {
         PressureParams[0] = {1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7};
         return WritePressureParams(0);
       },
       "A0 81 80 20 " + bytes + Singles(1, 7)},
      {"flow",
       [] {
         // The third field is the 16-bit value 0x0304, sent high byte first. Together with the two
         // bytes before it, the data again reads 01 02 03 04.
         FlowParams[1] = {1, 2, 0x0304, 1, 2, 3, 4, 5, 6, 7};
         return WriteFlowParams(1);
       },
       "A0 80 80 20 " + bytes + Singles(1, 7)},
      {"dp design",
       [] {
         // This block has no byte fields: eight singles fill its 32 bytes.
         FlowParams2[1] = {1, 2, 3, 4, 5, 6, 7, 8};
         return WriteFlowParams2(1);
       },
       "A0 81 E0 20" + Singles(1, 8)},
      {"medium",
       [] {
         // Circuit 0's medium block sits at 0x82C0, 0x20 below circuit 1's block at 0x82E0 in the
         // read table.
         MediumParams[0] = {1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7};
         return WriteMediumParams(0);
       },
       "A0 82 C0 20 " + bytes + Singles(1, 7)},
      {"gas",
       [] {
         GasCommon = {1, 2, 3, 4};
         return WriteGasCommon();
       },
       "A0 80 F0 10" + Singles(1, 4)},
      {"alarm",
       [] {
         AlarmParams[1] = {1, 2, 3, 4, 1, 2, 3};
         return WriteAlarmParams(1);
       },
       "A0 80 50 10 " + bytes + Singles(1, 3)},
      {"output",
       [] {
         OutputParams[3] = {1, 2, 3, 4, 1, 2, 3};
         return WriteOutputParams(3);
       },
       "A0 80 30 10 " + bytes + Singles(1, 3)},
      {"pulse",
       [] {
         // 4 byte fields plus one single give the 8 data bytes the header announces.
         PulseOutputParams[1] = {1, 2, 3, 4, 1};
         return WritePulseOutputParams(1);
       },
       "A0 81 48 08 " + bytes + Singles(1, 1)},
      {"supply",
       [] {
         SupplyValues[1] = {1, 2, 3, 4};
         return WriteSupplyValues(1);
       },
       "A0 81 60 10" + Singles(1, 4)},
      {"correction",
       [] {
         CorrectionFactors[1] = {1, 2, 3, 4, 5, 6, 7, 8};
         return WriteCorrectionFactors(1);
       },
       "A0 82 20 20" + Singles(1, 8)},
      {"limits",
       [] {
         LimitValues = {1, 2, 3, 4};
         return WriteLimitValues();
       },
       "A0 80 C0 10" + Singles(1, 4)},
      {"user unit",
       [] {
         // Variant 01, symbol length 02 and the decimals digit '3' (0x33), then the five ASCII
         // bytes of "  bar", then the factor 1 and offset 2 as singles: 3 + 5 + 8 = 16 = 0x10 data
         // bytes.
         UserUnits[2] = {1, 2, '3', "  bar", 1, 2};
         return WriteUserUnit(2);
       },
       "A0 90 20 10 01 02 33 20 20 62 61 72" + Singles(1, 2)},
      {"user unit symbol padded to five",
       [] {
         // User unit 15 is at 0x90F0, 0x10 bytes per unit above unit 2's 0x9020. The one-character
         // symbol is sent with four leading blanks to fill five characters, and the zero offset
         // gives four zero bytes.
         UserUnits[15] = {0, 1, '2', "K", 1, 0};
         return WriteUserUnit(15);
       },
       "A0 90 F0 10 00 01 32 20 20 20 20 4B" + Singles(1, 1) + " 00 00 00 00"},
      {"preset",
       [] {
         PresetValues[7] = 1;
         return WritePresetValue(7);
       },
       "A0 91 3C 04" + Singles(1, 1)},
      {"display",
       [] {
         DisplayEnable = {1, 2, 3, 4};
         return WriteDisplayEnable();
       },
       "A0 91 40 04 " + bytes},
      {"trend",
       [] {
         TrendSettings = {1, 2, 3, 4};
         return WriteTrendSettings();
       },
       "A0 81 78 04 " + bytes},
      {"unit switches",
       [] {
         UnitSwitches = {1, 2, 3, 4};
         return WriteUnitSwitches();
       },
       "A0 81 7C 04 " + bytes},
      {"operating mode",
       [] {
         OperatingMode = {1, 2, 3, 4};
         return WriteOperatingMode();
       },
       "A0 80 EC 04 " + bytes},
      {"system: zeros in place of Dummy3 and Dummy4",
       [] {
         // Data bytes 5 to 7 go out as zeros whatever the record holds there, followed by the two
         // singles: 8 + 8 = 16 bytes.
         SystemParams = {1, 2, 3, 4, 5, 6, 7, 1, 2};
         return WriteSystemParams();
       },
       "A0 80 A0 10 01 02 03 04 05 00 00 00" + Singles(1, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim_->ClearRequests();
    ASSERT_TRUE(c.write());
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0].request;
    ASSERT_GE(r.size(), 2u);
    // All but the last two bytes, which are the checksum tested elsewhere.
    EXPECT_EQ(Hex(r, r.size() - 2), c.frame);
  }
}

// Blocks that are only read, decoded from replies chosen byte by byte.
TEST_F(ScriptedLinkTest, ReadOnlyBlocksDecodeInDeviceOrder) {
  std::string live;
  // Twenty four-byte fields, 80 bytes in all, matching the 0x50 that ReadLiveValues asks for. Each
  // field carries its own position as its value, so any field decoded into the wrong member shows
  // up.
  for (int field = 1; field <= 20; ++field) {
    if (field == 7) {
      live += SingleToBytes(293.25f);  // kelvin
    } else if (field == 16) {
      live += std::string("\x01\x02\x03\x04", 4);
    } else {
      live += SingleToBytes(static_cast<float>(field));
    }
  }
  // 4 bytes, eight password characters and one more byte: 13 = 0x0D bytes, the count
  // ReadPasswordBlock asks for.
  const std::string password = std::string("\x01\x02\x03\x04", 4) + "AB\xB0" "DEFGH" + "\xEE";
  std::string currents;
  for (int i = 1; i <= 4; ++i) currents += SingleToBytes(static_cast<float>(i) + 0.5f);
  // The scripted peer answers by the address in request bytes 1 and 2 and gives an empty reply for
  // any other address.
  Serve([&](const std::string& request) {
    const uint16_t address = static_cast<uint16_t>(static_cast<uint8_t>(request[1]) << 8 |
                                                   static_cast<uint8_t>(request[2]));
    if (address == 0xF850) return ReadReply(request, live);
    if (address == 0x80E0) return ReadReply(request, password);
    if (address == 0xF900) return ReadReply(request, currents);
    return std::string();
  });

  ASSERT_TRUE(ReadLiveValues(1));
  const TCircuitValues& v = LiveValues[1];
  // Positions 7 and 16 are placeholders. Those fields are checked on their own below because they
  // are not plain singles.
  const float singles[] = {v.Value0,        v.Spare1,         v.Spare2,         v.Spare3,
                           v.Density,       v.Pressure,       0,                v.DiffPressure,
                           v.OperatingFlow, v.MassFlow,       v.MassTotalA,     v.MassTotalB,
                           v.FlowOrPower,   v.TotalOrEnergyA, v.TotalOrEnergyB, 0,
                           v.Temperature2,  v.Spare4,         v.Spare5,         v.Spare6};
  for (int field = 1; field <= 20; ++field) {
    if (field != 7 && field != 16) {
      EXPECT_EQ(singles[field - 1], field) << "field " << field;
    }
  }
  // Field 7 is sent in kelvin and stored in degrees Celsius: 293.25 - 273.15 = 20.1.
  EXPECT_NEAR(v.Temperature, 20.1f, 1e-4);
  // The four raw bytes are read as an unsigned integer, high byte first.
  EXPECT_EQ(v.OperatingSeconds, 0x01020304u);
  EXPECT_EQ(LiveValues[0].Value0, 0.0f);  // the other circuit untouched

  ASSERT_TRUE(ReadPasswordBlock());
  // The first three bytes form the password bytes and the fourth is the active flag.
  EXPECT_EQ(PasswordBlock.PasswordBytes, (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(PasswordBlock.PasswordActive, 4);
  // The device byte B0 arrives as the two-byte UTF-8 sequence C2 B0. The trailing EE byte is not
  // part of the password.
  EXPECT_EQ(PasswordBlock.DevicePassword, "AB\xC2\xB0" "DEFGH");

  ASSERT_TRUE(ReadOutputCurrents());
  EXPECT_EQ(OutputCurrents, (std::array<float, 4>{1.5f, 2.5f, 3.5f, 4.5f}));
}

// Kind is preset to 42 so the test can tell whether the failed read overwrote the record.
TEST_F(BlockCommandsTest, MediumReplyForAnotherAddressIsRefused) {
  MediumParams[0].Kind = 42;
  // Every reply names another address: each attempt fails.
  sim_->InjectFault(flowsim::FaultKind::WrongEcho, 4);
  // Four wrong echoes use up all attempts of one exchange. ErrorCount rises by one for each failed
  // attempt, and the record keeps 42.
  EXPECT_FALSE(ReadMediumParams(0));
  EXPECT_EQ(MediumParams[0].Kind, 42);
  EXPECT_EQ(window_.label, "OFFLINE");
  EXPECT_EQ(ErrorCount, 4);
  // One such reply costs one attempt.
  sim_->InjectFault(flowsim::FaultKind::WrongEcho, 1);
  // ErrorCount is cumulative: 4 from before plus the one retried attempt.
  EXPECT_TRUE(ReadMediumParams(0));
  EXPECT_NE(MediumParams[0].Kind, 42);
  EXPECT_EQ(ErrorCount, 5);
}

TEST_F(BlockCommandsTest, DeviceTextsAndSpareBytes) {
  testing::TOwnSet own_set;
  // Two letters and fourteen zero bytes.
  std::vector<uint8_t> serial(16, 0);
  serial[0] = 'A';
  serial[1] = 'B';
  sim_->WriteMemory(0x8FC0, serial);
  ASSERT_TRUE(ReadSerialNo());
  // The zero bytes of the serial number become blanks, keeping all 16 characters.
  EXPECT_EQ(DeviceSerialNo, "AB" + std::string(14, ' '));

  ASSERT_TRUE(ReadDeviceIdent());
  EXPECT_EQ(DeviceIdent, kGasIdent);  // trailing blank kept

  // Whatever the device holds in the three spare bytes, a write sends zeros.
  sim_->WriteMemory(0x80A5, Bytes({0x11, 0x22, 0x33}));
  ASSERT_TRUE(ReadSystemParams());
  EXPECT_EQ(SystemParams.Dummy3, 0);
  EXPECT_EQ(SystemParams.Dummy4, 0);
  sim_->ClearRequests();
  ASSERT_TRUE(WriteSystemParams());
  auto r = Requests().at(0).request;
  // The header is four bytes, so request bytes 9..11 are data offsets 5..7. Those are the spare
  // bytes at 0x80A5..0x80A7 that were filled in the device just above.
  EXPECT_EQ(Hex(std::vector<uint8_t>(r.begin() + 9, r.begin() + 12), 3), "00 00 00");

  // A user-unit symbol with a degree sign is one byte on the wire and comes back whole.
  UserUnits[0] = {1, 2, '2', "   \xC2\xB0"
                             "F", 1.8f, 32};
  ASSERT_TRUE(WriteUserUnit(0));
  // User unit 0 starts at 0x9000. Its symbol follows the variant, length and decimals bytes, at
  // 0x9003.
  auto stored = sim_->ReadMemory(0x9003, 5);
  EXPECT_EQ(Hex(stored, 5), "20 20 20 B0 46");
  UserUnits[0] = {};
  ASSERT_TRUE(ReadUserUnit(0));
  EXPECT_EQ(UserUnits[0].Symbol, "   \xC2\xB0"
                                 "F");
}

TEST_F(BlockCommandsTest, CircuitParamsStopAtTheFirstFailure) {
  sim_->InjectFaultAt(flowsim::FaultKind::NoAnswer, 0x8060, flowsim::kEveryFrame);
  EXPECT_FALSE(ReadCircuitParams(0));
  auto requests = Requests();
  // The temperature block at 0x8100 and the pressure block at 0x8180 are read first, then the flow
  // block at 0x8060 gets its four attempts. Nothing is requested after the failure.
  ASSERT_EQ(requests.size(), 6u);  // temperature, pressure, four attempts at the flow block
  EXPECT_EQ(requests[0].request[1], 0x81);
  EXPECT_EQ(requests[0].request[2], 0x00);
  EXPECT_EQ(requests[1].request[2], 0x80);
  for (size_t i = 2; i < 6; ++i) EXPECT_EQ(requests[i].request[2], 0x60);
  EXPECT_EQ(window_.label, "OFFLINE");
}

// A record holds what the device reported from a successful read of its block
// until a failed exchange of that block or a new set of records; a copy of the
// set carries its marks along.
TEST_F(BlockCommandsTest, RecordsReportedByTheDevice) {
  // BlockAddressOf maps a parameter record to its device address. Here that is 0x8140 for circuit
  // 0, eight below circuit 1's 0x8148.
  const uint16_t pulse1 = BlockAddressOf(PulseOutputParams[0]);
  EXPECT_FALSE(Reported(pulse1));
  ASSERT_TRUE(ReadPulseOutputParams(0));
  EXPECT_TRUE(Reported(pulse1));
  EXPECT_FALSE(Reported(BlockAddressOf(PulseOutputParams[1])));
  // A successful write keeps the mark that the read set.
  ASSERT_TRUE(WritePulseOutputParams(0));
  EXPECT_TRUE(Reported(pulse1));

  sim_->InjectFaultAt(flowsim::FaultKind::NoAnswer, 0x8140, flowsim::kEveryFrame);
  // A failed write clears the mark, as a failed read does a few lines further on.
  EXPECT_FALSE(WritePulseOutputParams(0));
  EXPECT_FALSE(Reported(pulse1));
  sim_->ClearFaults();
  ASSERT_TRUE(ReadPulseOutputParams(0));
  sim_->InjectFaultAt(flowsim::FaultKind::NoAnswer, 0x8140, flowsim::kEveryFrame);
  EXPECT_FALSE(ReadPulseOutputParams(0));
  EXPECT_FALSE(Reported(pulse1));
  sim_->ClearFaults();

  // Taken before another set came in and put back: marked as when it was taken.
  ASSERT_TRUE(ReadPulseOutputParams(0));
  // Capture copies all records together with their marks. Commit then restores both, even after
  // ForgetReported cleared them.
  const TParameterRecords taken = TParameterRecords::Capture();
  ForgetReported();
  taken.Commit();
  EXPECT_TRUE(Reported(pulse1));

  const struct {
    const char* name;
    std::function<void()> replace;
  } replacements[] = {
      {"all forgotten", [] { ForgetReported(); }},
      {"a set without marks committed", [] { TParameterRecords{}.Commit(); }},
      {"device data reset", [] { ResetDeviceData(); }},
  };
  for (const auto& r : replacements) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(ReadPulseOutputParams(0));
    ASSERT_TRUE(ReadTempParams(1));
    r.replace();
    EXPECT_FALSE(Reported(pulse1));
    EXPECT_FALSE(Reported(BlockAddressOf(TempParams[1])));
  }
  // Live values are not a parameter record, so they have no block address.
  EXPECT_THROW(BlockAddressOf(LiveValues[0]), std::logic_error);
}

// A write the device did not acknowledge leaves its record unconfirmed (the
// device may hold it or not) until a read or write of the block succeeds or
// the records are replaced; the run names it among the blocks written outside
// a whole set. A whole set's records are the operator's set: a write of one
// without acknowledgement leaves no mark, and the run names it only among
// all blocks not sent. A write that never left the program offline marks
// nothing either.
TEST_F(BlockCommandsTest, AWriteWithoutAcknowledgementLeavesItsRecordUnconfirmed) {
  // A short timeout keeps the repeated unanswered exchanges of this test fast.
  TransferTimeout = 100;  // a dozen exchanges without an answer
  const uint16_t temp1 = BlockAddressOf(TempParams[0]);
  const struct {
    const char* name;
    bool whole_set;
    bool online;
    bool unconfirmed;
    std::vector<uint16_t> outside_sets;
  } writes[] = {
      {"an edit", false, true, true, {temp1}},
      {"a whole set", true, true, false, {}},
      {"offline", false, false, false, {}},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.name);
    ASSERT_TRUE(ReadTempParams(0));
    sim_->InjectFaultAt(flowsim::FaultKind::NoAnswer, temp1, flowsim::kEveryFrame);
    DeviceOnline = w.online;
    TRun run;
    {
      // The whole set lives only inside this scope, so it has ended before the marks are checked.
      std::optional<TRun::TWholeSet> set;
      if (w.whole_set) set.emplace(run);
      EXPECT_FALSE(WriteTempParams(0));
    }
    sim_->ClearFaults();
    // Offline ended the connection: the port opened again is a new one.
    if (!DeviceOnline) {
      DeviceOnline = true;
      // After the offline case the port is reopened as a new connection, so the next case starts
      // online.
      ConnectionOpened(*port_, {});
    }
    EXPECT_EQ(Unconfirmed(temp1), w.unconfirmed);
    EXPECT_EQ(run.NotSentOutsideSets(), w.outside_sets);
    EXPECT_EQ(run.NotSent().empty(), !w.online);
  }

  const struct {
    const char* name;
    std::function<void()> then;
    bool unconfirmed;
  } thens[] = {
      {"a failed read",
       [this] {
         // 0x8100 is the same block as temp1. A read that fails leaves the unconfirmed mark in
         // place.
         sim_->InjectFaultAt(flowsim::FaultKind::NoAnswer, 0x8100, flowsim::kEveryFrame);
         EXPECT_FALSE(ReadTempParams(0));
         sim_->ClearFaults();
       },
       true},
      {"the other circuit's block read", [] { ASSERT_TRUE(ReadTempParams(1)); }, true},
      {"the block read", [] { ASSERT_TRUE(ReadTempParams(0)); }, false},
      {"the block written in a whole set",
       [] {
         testing::TOwnSet own_set;
         ASSERT_TRUE(WriteTempParams(0));
       },
       false},
      {"all marks forgotten", [] { ForgetReported(); }, false},
      {"a set without marks committed", [] { TParameterRecords{}.Commit(); }, false},
      {"device data reset", [] { ResetDeviceData(); }, false},
  };
  for (const auto& t : thens) {
    SCOPED_TRACE(t.name);
    ASSERT_TRUE(ReadTempParams(0));
    sim_->InjectFaultAt(flowsim::FaultKind::NoAnswer, temp1, flowsim::kEveryFrame);
    {
      TRun run;
      EXPECT_FALSE(WriteTempParams(0));
    }
    sim_->ClearFaults();
    ASSERT_TRUE(Unconfirmed(temp1));
    // Taken now and put back: unconfirmed as when it was taken.
    const TParameterRecords taken = TParameterRecords::Capture();
    t.then();
    EXPECT_EQ(Unconfirmed(temp1), t.unconfirmed);
    taken.Commit();
    EXPECT_TRUE(Unconfirmed(temp1));
    // Clears the marks so the next case starts from a fresh read.
    ForgetReported();
  }
}

// Every parameter record is found at its block and encodes as it is sent.
TEST_F(BlockCommandsTest, ParameterBlocksByAddress) {
  const struct {
    uint16_t address;
    TParameterBlockKind kind;
    int index;
  } cases[] = {
      {BlockAddressOf(TempParams[1]), TParameterBlockKind::Temperature, 1},
      {BlockAddressOf(AlarmParams[1]), TParameterBlockKind::Relay, 1},
      {BlockAddressOf(OutputParams[3]), TParameterBlockKind::AnalogOutput, 3},
      {BlockAddressOf(UserUnits[15]), TParameterBlockKind::UserUnit, 15},
      {BlockAddressOf(PresetValues[7]), TParameterBlockKind::Preset, 7},
      {BlockAddressOf(OperatingMode), TParameterBlockKind::OperatingMode, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // ParameterBlockAt is the inverse of BlockAddressOf: it returns the kind of record and its
    // index.
    const std::optional<TParameterBlock> b = ParameterBlockAt(c.address);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->kind, c.kind);
    EXPECT_EQ(b->index, c.index);
  }
  // 0xF800 falls in the live-value range read by ReadLiveValues, so no record answers to it.
  EXPECT_FALSE(ParameterBlockAt(0xF800));  // live values: no parameter block
  // The bytes of a record as a write sends them: what the device then holds.
  PressureParams[1].Max = 777.0f;
  {
    testing::TOwnSet own_set;
    ASSERT_TRUE(WritePressureParams(1));
  }
  // Circuit 1's pressure block is at 0x81A0, 0x20 above circuit 0's 0x8180. RecordBytes returns
  // the same 32 data bytes that the write stored there.
  EXPECT_EQ(RecordBytes(BlockAddressOf(PressureParams[1])),
            std::string(reinterpret_cast<const char*>(sim_->ReadMemory(0x81A0, 32).data()), 32));
  EXPECT_THROW(RecordBytes(0xF800), std::logic_error);
}

// Online, a block goes out only from a record the device reported, or as part
// of a whole set: else nothing is sent and the program's fault shows.
TEST_F(BlockCommandsTest, AnUnreportedRecordIsSentOnlyWithAWholeSet) {
  // Neither record was read from the device, so each write throws before anything is sent.
  EXPECT_THROW(WriteTempParams(1), TUnreportedBlock);
  EXPECT_THROW(WritePresetValue(3), TUnreportedBlock);
  EXPECT_EQ(sim_->RequestCount(), 0u);
  {
    TRun run;
    EXPECT_THROW(WriteTempParams(1), TUnreportedBlock);  // a run is no set
    {
      TRun::TWholeSet whole_set(run);
      EXPECT_TRUE(WriteTempParams(1));
    }
    EXPECT_THROW(WriteTempParams(1), TUnreportedBlock);  // the set ended
  }
  ASSERT_TRUE(ReadPresetValue(3));
  PresetValues[3] = 7.5f;
  EXPECT_TRUE(WritePresetValue(3));
  // Three requests: the preset read, the temperature write inside the whole set and the preset
  // write.
  EXPECT_EQ(sim_->RequestCount(), 3u);
  DeviceOnline = false;
  // The offline check comes before the reported check, so this unread record is refused with false
  // instead of the exception.
  EXPECT_FALSE(WriteTempParams(0));  // offline: refused as every exchange is
}

TEST_F(BlockCommandsTest, OfflineAndBadIndexesSendNothing) {
  DeviceOnline = false;
  window_.label = "untouched";
  // Offline, an exchange returns false without sending anything or touching the status label.
  EXPECT_FALSE(ReadTempParams(0));
  EXPECT_FALSE(WriteGasCommon());
  EXPECT_EQ(window_.label, "untouched");
  DeviceOnline = true;
  // Circuits take indexes 0..1, analog outputs 0..3 and user units 0..15. An index outside its
  // range, negative ones included, throws before any request goes out.
  EXPECT_THROW(ReadTempParams(2), std::out_of_range);
  EXPECT_THROW(WriteOutputParams(4), std::out_of_range);
  EXPECT_THROW(ReadUserUnit(16), std::out_of_range);
  EXPECT_THROW(ReadPresetValue(-1), std::out_of_range);
  EXPECT_EQ(sim_->RequestCount(), 0u);
}

}  // namespace
}  // namespace devicelink
