/*
 * Builds the factory-fresh memory image of a simulated gas or steam flow computer for one
 * DeviceSetup. ApplyPreset first derives the two circuits' process values, then calls the Put
 * functions in turn. Each Put function writes fixed-layout blocks through BlockWriter, which moves
 * a 16-bit address past every field it stores. Parameters, identity, units and property tables
 * depend only on the setup. The event log, monthly archive and trend ring are stamped backwards
 * from the given time. The archive and trend ring read the CircuitProcess values that
 * PresetProcesses returns, so the stored history follows the same process values.
 */
#include "tools/flowsim/presets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "tools/flowsim/device_map.h"

namespace flowsim {

namespace {

// Writes one block field after the other, most significant byte first.
class BlockWriter {
 public:
  // The image is held by reference, so a writer must not outlive it; at_ starts at the block's
  // address and only moves forward.
  BlockWriter(MemoryImage& image, std::uint16_t address) : image_(image), at_(address) {}
  BlockWriter& Byte(int value) {
    image_.Put8(at_, static_cast<std::uint8_t>(value));
    return Move(1);
  }
  BlockWriter& Word(int value) {
    image_.Put16(at_, static_cast<std::uint16_t>(value));
    return Move(2);
  }
  BlockWriter& Dword(std::uint32_t value) {
    image_.Put32(at_, value);
    return Move(4);
  }
  BlockWriter& Single(double value) {
    image_.PutFloat(at_, static_cast<float>(value));
    return Move(4);
  }
  // Advances by width whatever the text's length, so the next field lands at a fixed offset; how
  // shorter text is padded is up to PutText.
  BlockWriter& Text(std::string_view text, std::size_t width) {
    image_.PutText(at_, text, width);
    return Move(width);
  }
  // Six one-byte fields in the order year, month, day, hour, minute, second; only the last two
  // decimal digits of the year are kept.
  BlockWriter& Stamp(const CivilTime& t) {
    return Byte(t.year % 100).Byte(t.month).Byte(t.day).Byte(t.hour).Byte(t.minute).Byte(t.second);
  }

 private:
  // The cast wraps at 65536, so a block running past the top of the 16-bit space continues at
  // address 0.
  BlockWriter& Move(std::size_t n) {
    at_ = static_cast<std::uint16_t>(at_ + n);
    return *this;
  }
  MemoryImage& image_;
  std::uint16_t at_;
};

// Uses the same 16-bit wrap as BlockWriter::Move; a negative offset yields base minus its
// magnitude, modulo 65536.
std::uint16_t Offset(std::uint16_t base, int offset) {
  return static_cast<std::uint16_t>(base + offset);
}

bool IsGas(const DeviceSetup& setup) {
  return setup.model == DeviceModel::Gas;
}

constexpr double kGasNormalDensity = 0.79;  // kg/m³ at 0 °C and 101.325 kPa
constexpr double kNormalPressureKpa = 101.325;
// The reference temperature in °C, written into each gas and steam medium block and used by
// ReferenceDensity.
constexpr double kReferenceCelsius = 20;

// The ranges of the transmitters and meters of a circuit: temperature in °C,
// pressure in kPa, flow in Nm³/h (gas) or kg/h (steam, circuits 1 and 2).
struct Ranges {
  double temperature;
  double pressure;
  double flow[2];
};
// The two flow entries are the meter ranges of circuits 1 and 2. PutParameters and PresetOutputs
// read the same Ranges, so the inputs and the outputs share one scale.
constexpr Ranges kGasRanges{60, 1000, {650, 650}};
constexpr Ranges kSteamRanges{250, 2500, {4000, 1500}};

const Ranges& RangesOf(const DeviceSetup& setup) {
  return IsGas(setup) ? kGasRanges : kSteamRanges;
}

// One analogue output record: the measured value it follows (source) and the values mapped to the
// ends of its scale; scaleLow is 0 unless it is given.
struct PresetOutput {
  int source;
  double scaleHigh;
  double scaleLow = 0;
};

// Circuit 1's temperature and flow, circuit 2's flow, and circuit 1's pressure
// (gas) or power (steam); a single-circuit device's sources are all circuit 1's
// (the program offers no other for it).
std::array<PresetOutput, 4> PresetOutputs(const DeviceSetup& setup) {
  const Ranges& r = RangesOf(setup);
  constexpr double kGasMassFlow = 500;    // kg/h
  constexpr double kSteamPower = 3000;    // kW
  constexpr double kSteamDensityLow = 1;  // kg/m³
  constexpr double kSteamDensityHigh = 10;
  // For gas, only the third output depends on the circuit count: it shows circuit 2's flow over
  // its meter range, or circuit 1's mass flow up to 500 kg/h.
  if (IsGas(setup)) {
    return {{{1, r.temperature},
             {4, r.flow[0]},
             setup.singleCircuit ? PresetOutput{5, kGasMassFlow} : PresetOutput{12, r.flow[1]},
             {2, r.pressure}}};
  }
  // Single-circuit steam has no circuit 2 flow or power, so the last two outputs show circuit 1's
  // pressure and density. Density uses a 1..10 kg/m³ scale, the only output here whose scaleLow is
  // not 0.
  if (setup.singleCircuit) {
    return {{{1, r.temperature},
             {5, r.flow[0]},
             {2, r.pressure},
             {3, kSteamDensityHigh, kSteamDensityLow}}};
  }
  // Dual-circuit steam: the fourth output shows power on a 0..3000 kW scale.
  return {{{1, r.temperature}, {5, r.flow[0]}, {13, r.flow[1]}, {30, kSteamPower}}};
}

// Specific gas constant in kJ/(kg K) of a gas of this normal density.
double GasConstant(double normalDensity) {
  constexpr double kMolarGasConstant = 8.314462;  // kJ/(kmol K)
  constexpr double kNormalMolarVolume = 22.414;   // m³/kmol
  // The molar constant divided by the normal density times the normal molar volume. For 0.79 kg/m³
  // this is 8.314462 / (0.79 × 22.414) ≈ 0.470 kJ/(kg K).
  return kMolarGasConstant / (normalDensity * kNormalMolarVolume);
}

// The density at the reference temperature and normal pressure.
double ReferenceDensity(double normalDensity) {
  // Ideal-gas scaling from 0 °C to the reference temperature at equal pressure: 0.79 × 273.15 /
  // 293.15 ≈ 0.736 kg/m³.
  return normalDensity * 273.15 / (273.15 + kReferenceCelsius);
}

CivilTime AddSeconds(const CivilTime& t, std::int64_t seconds) {
  // Goes round through seconds, so the conversions handle any carry into day, month or year;
  // negative seconds go back in time.
  return CivilFromSeconds(SecondsFromCivil(t) + seconds);
}

// The month may lie outside 1..12, and each loop pass moves twelve months into or out of the year.
// For example, year Y with month -2 becomes month 10 of Y-1, and month 13 becomes month 1 of Y+1.
CivilTime FirstOfMonth(int year, int month) {
  while (month < 1) {
    month += 12;
    --year;
  }
  while (month > 12) {
    month -= 12;
    ++year;
  }
  return CivilTime{year, month, 1, 0, 0, 0};
}

// Writes each circuit's input, medium and correction blocks, then the device-wide alarm, output
// and system blocks. Gas and steam differ both in the values and in the kind of flow meter.
void PutParameters(MemoryImage& image, const DeviceSetup& setup) {
  const bool gas = IsGas(setup);
  const Ranges& range = RangesOf(setup);
  for (int ch = 0; ch < 2; ++ch) {
    // Per-circuit parameter blocks repeat every 32 bytes, matching what each block writes: 4 bytes
    // plus 7 floats, or 8 floats. Supply values repeat every 16 bytes (4 floats) and pulse
    // parameters every 8 bytes (4 bytes plus one float).
    const int o32 = 32 * ch;
    // Temperature: 4..20 mA input over the range, fixed value as fallback.
    BlockWriter(image, Offset(map::kTempParams, o32))
        .Byte(0)
        .Byte(0)
        .Byte(1)
        .Byte(0)
        .Single(0)
        .Single(range.temperature)
        .Single(0)
        .Single(0)
        .Single(0)
        .Single(gas ? 15 : 180)
        .Single(0);
    // Pressure: absolute transmitter; ambient, range, error value, fixed value.
    BlockWriter(image, Offset(map::kPressureParams, o32))
        .Byte(0)
        .Byte(0)
        .Byte(2)
        .Byte(0)
        .Single(kNormalPressureKpa)
        .Single(0)
        .Single(range.pressure)
        .Single(0)
        .Single(gas ? 400 : 1000)
        .Single(0)
        .Single(0);
    if (gas) {
      // Turbine meter on a pulse input.
      BlockWriter(image, Offset(map::kFlowParams, o32))
          .Byte(0)
          .Byte(5)
          .Word(2000)
          .Single(0)
          .Single(range.flow[ch])
          .Single(ch == 0 ? 0.5 : 0.8)
          .Single(0)
          .Single(20)
          .Single(10)
          .Single(1.0);
      // The pulse meter writes all eight fields of this block as zero; the orifice branch fills
      // the same 32 bytes with its design data.
      BlockWriter(image, Offset(map::kFlowParams2, o32))
          .Single(0)
          .Single(0)
          .Single(0)
          .Single(0)
          .Single(0)
          .Single(0)
          .Single(0)
          .Single(0);
      // Natural gas by its composition; the values the other gas kinds show
      // are those of the same gas, so a change of kind shows plausible ones.
      BlockWriter(image, Offset(map::kMediumParams, o32))
          .Byte(0)
          .Byte('0')
          .Byte(1)
          .Byte(6)
          .Single(kGasNormalDensity)
          .Single(GasConstant(kGasNormalDensity))
          .Single(kReferenceCelsius)
          .Single(kNormalPressureKpa)
          .Single(ReferenceDensity(kGasNormalDensity))
          .Single(2.2)
          .Single(0);
      BlockWriter(image, Offset(map::kSupplyValues, 16 * ch))
          .Single(0)
          .Single(0)
          .Single(0)
          .Single(1.0);
      BlockWriter(image, Offset(map::kPulseParams, 8 * ch))
          .Byte(0)
          .Byte(0)
          .Byte(0)
          .Byte(1)
          .Single(10);
    } else {
      // Orifice plate with a differential-pressure transmitter.
      BlockWriter(image, Offset(map::kFlowParams, o32))
          .Byte(0)
          .Byte(1)
          .Word(9999)
          .Single(0)
          .Single(range.flow[0])
          .Single(0)
          .Single(0)
          .Single(0)
          .Single(0.5)
          .Single(0.995);
      // Only circuit 1 of a single-circuit steam device gets the two nonzero trailing values.
      // Circuit 2, and every circuit of a dual-circuit device, gets zeros there.
      const bool single = setup.singleCircuit && ch == 0;
      BlockWriter(image, Offset(map::kFlowParams2, o32))
          .Single(range.flow[ch])
          .Single(ch == 0 ? 180 : 170)
          .Single(ch == 0 ? 1000 : 800)
          .Single(25)
          .Single(0)
          .Single(single ? 6.25 : 0)
          .Single(single ? 1.5 : 0)
          .Single(0);
      // Saturated steam; the values the liquid kind shows are those of its
      // condensate, hot water.
      BlockWriter(image, Offset(map::kMediumParams, o32))
          .Byte(0)
          .Byte('0')
          .Byte(1)
          .Byte(9)
          .Single(965.3)
          .Single(0)
          .Single(kReferenceCelsius)
          .Single(kNormalPressureKpa)
          .Single(998.2)
          .Single(4.19)
          .Single(2.0);
      BlockWriter(image, Offset(map::kSupplyValues, 16 * ch))
          .Single(20)
          .Single(400)
          .Single(84.3)
          .Single(1.0);
      BlockWriter(image, Offset(map::kPulseParams, 8 * ch))
          .Byte(0)
          .Byte(0)
          .Byte(0)
          .Byte(1)
          .Single(100);
    }
    // Eight correction factors of 4 bytes, all 1.0, fill the circuit's 32-byte stride exactly.
    for (int k = 0; k < 8; ++k) image.PutFloat(Offset(map::kCorrectionFactors, o32 + 4 * k), 1.0f);
  }
  // This block is written once for the device, after both circuits, and is the same for gas and
  // steam.
  BlockWriter(image, map::kGasCommon).Single(11.2).Single(1.2).Single(0).Single(kGasNormalDensity);

  // Relays: maximum alarm on temperature, band alarm on pressure.
  BlockWriter(image, map::kAlarmParams)
      .Byte(0)
      .Byte(0)
      .Byte(1)
      .Byte(1)
      .Single(0)
      .Single(gas ? 40 : 200)
      .Single(0);
  // The second relay record lies 16 bytes after the first, each holding 4 bytes and 3 floats. Its
  // band is 200..600 kPa for gas and 600..1400 kPa for steam.
  BlockWriter(image, Offset(map::kAlarmParams, 16))
      .Byte(0)
      .Byte(0)
      .Byte(2)
      .Byte(2)
      .Single(gas ? 200 : 600)
      .Single(gas ? 600 : 1400)
      .Single(0);
  // Outputs on what the circuits measure, each scaled to its transmitter's or
  // meter's range; a single-circuit device's records name circuit 1 only.
  const std::array<PresetOutput, 4> outputs = PresetOutputs(setup);
  // Each output record is 16 bytes: four bytes with the source in the fourth, then the low scale,
  // the high scale, and a third float that is the same for all four records.
  for (int i = 0; i < 4; ++i) {
    const PresetOutput& o = outputs[static_cast<std::size_t>(i)];
    BlockWriter(image, Offset(map::kOutputParams, 16 * i))
        .Byte(0)
        .Byte(0)
        .Byte(40)
        .Byte(o.source)
        .Single(o.scaleLow)
        .Single(o.scaleHigh)
        .Single(3.6);
  }

  // Only the first and third bytes depend on the setup. A single-circuit device is set by the
  // circuit count alone; otherwise the model also decides.
  BlockWriter(image, map::kSystemParams)
      .Byte(setup.singleCircuit ? 0x40 : 0x00)
      .Byte(2)
      .Byte(setup.singleCircuit ? 0x01 : (gas ? 0x07 : 0x05))
      .Byte(0)
      .Byte(0)
      .Byte(0)
      .Byte(0)
      .Byte(0)
      .Single(1.0)
      .Single(0);
  BlockWriter(image, map::kLimitValues).Single(1.4125).Single(1.375).Single(0.24).Single(0.225);
  BlockWriter(image, map::kOperatingMode).Byte(3).Byte(0).Byte(0).Byte(0);
  BlockWriter(image, map::kTrendSettings).Byte(0).Byte(0).Byte(0).Byte(15);
  BlockWriter(image, map::kUnitSwitches).Byte(0).Byte(0).Byte(0).Byte(0);
  for (int i = 0; i < 8; ++i) image.PutFloat(Offset(map::kPresetValues, 4 * i), 0.0f);
  BlockWriter(image, map::kDisplayEnable).Byte(127).Byte(127).Byte(gas ? 0 : 40).Byte(0);
}

// Identification and serial number are fixed-width text. The serial's last two digits come from
// the unit number, so each simulated device reports its own.
void PutIdentity(MemoryImage& image, const DeviceSetup& setup) {
  const bool gas = IsGas(setup);
  image.PutText(map::kIdentification, gas ? kGasIdentification : kSteamIdentification, 8);
  // Unit 1 is "NGX7 2305-004711" or "HTX7 2308-000815"; each further unit counts on.
  const int last = (gas ? 10 : 14) + std::clamp(setup.unit, 1, 85);
  // The two digits are built by hand from last, which the clamp keeps within 11..99.
  const std::string number = std::string(gas ? "NGX7 2305-0047" : "HTX7 2308-0008") +
                             static_cast<char>('0' + last / 10) + static_cast<char>('0' + last % 10);
  image.PutText(map::kSerialNumber, number, 16);
  // Password off: three reserved bytes, the active flag, then the 8-character text.
  BlockWriter(image, map::kPasswordBlock).Byte(0).Byte(0).Byte(0).Byte(0).Text("--------", 8);
}

// The device's own units; symbols are single-byte text, 5 characters right-aligned.
void PutUserUnits(MemoryImage& image, const DeviceSetup& setup) {
  struct Unit {
    const char* gas;
    const char* steam;
  };
  // Every symbol here is at most 5 bytes, which the padding below relies on. The degree-sign
  // literal is split because a hex escape takes in every following hex digit, and C is one.
  static constexpr Unit kUnits[16] = {
      {"\xB0"
       "C",
       "\xB0"
       "C"},
      {"kPa", "kPa"},
      {"kg/m\xB3", "kg/m3"},
      {"Nm\xB3/h", "Nm\xB3/h"},
      {"kg/h", "kg/h"},
      {"Nm\xB3", "Nm\xB3"},
      {"kg", "kg"},
      {"m\xB3/h", "m3/h"},
      {"kW", "kW"},
      {"kWh", "kWh"},
      {"Imp/l", "Imp/l"},
      {"1/K", "1/K"},
      {"Wh/m\xB3", "Wh/m3"},
      {"mol%", "mol%"},
      {"J/kgK", "J/kgK"},
      {"K", "K"},
  };
  for (int kind = 0; kind < 16; ++kind) {
    // Steam symbols write cubic as a plain 3 in kg/m3, m3/h and Wh/m3, while gas symbols use the
    // single-byte superscript.
    const std::string symbol = IsGas(setup) ? kUnits[kind].gas : kUnits[kind].steam;
    // Right-aligns the symbol in 5 columns, so kPa gets two leading spaces.
    const std::string padded = std::string(5 - symbol.size(), ' ') + symbol;
    const double factor = kind == 12 || kind == 14 ? 1000.0 : 1.0;
    // Records lie 16 bytes apart: 3 bytes, 5 bytes of text and two floats. The second byte holds
    // the symbol length without padding.
    BlockWriter(image, Offset(map::kUserUnits, 16 * kind))
        .Byte(0)
        .Byte(static_cast<int>(symbol.size()))
        .Byte(kind == 2 ? '4' : '2')
        .Text(padded, 5)
        .Single(factor)
        .Single(0);
  }
}

// Antoine-type formula. At 100 °C the exponent is about 2.883, which gives about 764 mmHg, or
// 101.9 kPa.
double SaturationPressureKpa(double celsius) {
  // Vapour pressure of water above 100 °C, mmHg converted to kPa.
  return std::pow(10.0, 8.14019 - 1810.94 / (244.485 + celsius)) * 0.133322;
}

double SteamDensity(double pressureKpa, double kelvin) {
  // Ideal-gas density from a molar mass of 18.015 kg/kmol, with a correction proportional to
  // pressure. For example, 1000 kPa at 453.15 K gives 18015 / 3767.5 × 1.07 ≈ 5.12 kg/m³.
  return pressureKpa * 18.015 / (8.314 * kelvin) * (1 + 0.00007 * pressureKpa);
}

// Writes two 14 × 18 property tables, then the saturation table. For gas, both tables hold
// compression factors. For steam, table 0 holds density and table 1 the linear formula below,
// which at 1000 kPa and 453.15 K gives 2500 + 351 − 30 = 2821.
void PutTables(MemoryImage& image, const DeviceSetup& setup) {
  const bool gas = IsGas(setup);
  static constexpr int kGasPressures[14] = {100,  200,  300,  400,  500,  600,  800,
                                            1000, 1200, 1500, 2000, 2500, 3000, 4000};
  static constexpr int kSteamPressures[14] = {100, 200,  300,  400,  500,  600,  700,
                                              800, 1000, 1200, 1400, 1600, 2000, 2500};
  for (int table = 0; table < 2; ++table) {
    const std::uint16_t base = table == 0 ? map::kPropertyTable0 : map::kPropertyTable1;
    // A header of 14 pressure words and 18 temperature words takes 64 bytes. Rows of 14 floats (56
    // bytes each) follow at base + 64 + 56 r.
    BlockWriter axes(image, base);
    for (int c = 0; c < 14; ++c) axes.Word(gas ? kGasPressures[c] : kSteamPressures[c]);
    // The temperature axis is in kelvin: gas runs 253..338 in 5 K steps, steam 393..733 in 20 K
    // steps. The row loop recomputes the same value as a double.
    for (int r = 0; r < 18; ++r) axes.Word(gas ? 253 + 5 * r : 393 + 20 * r);
    for (int r = 0; r < 18; ++r) {
      BlockWriter row(image, Offset(base, 64 + 56 * r));
      const double kelvin = gas ? 253 + 5 * r : 393 + 20 * r;
      for (int c = 0; c < 14; ++c) {
        double value;
        if (gas) {
          // Compression factor; table 1 is a heavier gas.
          const double bar = kGasPressures[c] / 100.0;
          const double strength = table == 0 ? 0.0024 : 0.0031;
          // The factor falls with pressure and rises toward 1 as temperature goes up. Table 0 at
          // 10 bar and 293.15 K gives 1 − 0.0024 × 10 = 0.976.
          value = 1.0 - strength * bar * std::pow(293.15 / kelvin, 3);
        } else if (table == 0) {
          value = SteamDensity(kSteamPressures[c], kelvin);
        } else {
          value = 2500 + 1.95 * (kelvin - 273.15) - 0.03 * kSteamPressures[c] * (453.15 / kelvin);
        }
        row.Single(value);
      }
    }
  }
  // Rows are 5 °C apart starting at 100 °C, 16 bytes each. Each row holds kelvin, saturation
  // pressure, density at that pressure, and the quadratic value h, which is 2676 at 100 °C.
  for (int i = 0; i < map::kSaturationRows; ++i) {
    const double celsius = 100 + 5 * i;
    const double p = SaturationPressureKpa(celsius);
    const double h = 2676 + 1.6 * (celsius - 100) - 0.0058 * (celsius - 100) * (celsius - 100);
    BlockWriter(image, Offset(map::kSaturationTable, 16 * i))
        .Single(celsius + 273.15)
        .Single(p)
        .Single(SteamDensity(p, celsius + 273.15))
        .Single(h);
  }
}

// Clears the event area, then writes each listed event at its type and entry, with stamps counted
// back from now.
void PutEventLog(MemoryImage& image, const CivilTime& now) {
  // The header takes 32 bytes and each event type 128 bytes. The fill leaves every unlisted entry
  // and index zero.
  image.Fill(map::kEventHeader, 32 + 128 * map::kEventTypes, 0);
  struct Event {
    int type;
    int entry;
    std::int64_t cameSecondsAgo;
    std::int64_t lastedSeconds;  // 0: still present
    int flag;
  };
  // Order matters here. Each event overwrites its type's index byte, so the last event listed for
  // a type decides that type's index.
  static constexpr Event kEvents[] = {
      {0, 0, 40 * 86400, 7200, 1}, {0, 1, 12 * 86400, 2100, 1}, {0, 2, 3 * 86400, 300, 0},
      {2, 0, 6 * 86400, 3600, 1},  {2, 1, 7200, 0, 1},          {8, 0, 20 * 86400, 600, 0},
  };
  for (const Event& e : kEvents) {
    const CivilTime came = AddSeconds(now, -e.cameSecondsAgo);
    BlockWriter entry(image, map::EventEntry(e.type, e.entry));
    // Entry layout: a present flag, the event's flag, two zero bytes, then the stamp when it came.
    // A gone event adds the stamp when it went; a present event keeps those bytes zeroed by the
    // fill.
    entry.Byte(e.lastedSeconds == 0 ? 1 : 0).Byte(e.flag).Byte(0).Byte(0).Stamp(came);
    if (e.lastedSeconds != 0) entry.Stamp(AddSeconds(came, e.lastedSeconds));
    // The device's index is the slot in use: the present error's, or after an
    // error has gone, the slot the next one will take.
    const int slot = e.lastedSeconds == 0 ? e.entry : (e.entry + 1) % 8;
    // This is header byte 16 + type. Type 0's last event, entry 2, has gone, so it sets 3; type
    // 2's present entry 1 sets 1.
    image.Put8(Offset(map::kEventHeader, 16 + e.type), static_cast<std::uint8_t>(slot));
  }
  // One error is present: status mask and count say so.
  image.Put8(Offset(map::kEventHeader, 13), 0x04);
  // The count of 1 matches the single event in kEvents whose lastedSeconds is 0.
  image.Put8(Offset(map::kEventHeader, 15), 1);
}

// Writes five monthly records for each active circuit, the last ending at the first of the current
// month. An inactive circuit keeps a zeroed area and a record count of 0.
void PutArchive(MemoryImage& image, const DeviceSetup& setup,
                const std::array<CircuitProcess, 2>& processes, const CivilTime& now) {
  constexpr int kFilled = 5;
  for (int ch = 0; ch < 2; ++ch) {
    image.Fill(map::ArchiveRecord(ch, 0), 32 * map::kArchiveSlots, 0);
    const CircuitProcess& p = processes[ch];
    const bool used = p.active;
    // The pointer byte holds the number of records filled: 5 for an active circuit, 0 otherwise.
    image.Put8(Offset(map::kArchivePointers, ch), used ? kFilled : 0);
    if (!used) continue;
    for (int s = 0; s < kFilled; ++s) {
      // Record s starts kFilled − s months before the current month. With now in month 3, s = 0
      // runs from month 10 to month 11 of the previous year, and s = 4 from month 2 to month 3.
      const CivilTime start = FirstOfMonth(now.year, now.month - kFilled + s);
      const CivilTime end = FirstOfMonth(now.year, now.month - kFilled + s + 1);
      // The month length is measured from the stamps, so a 31-day month gives 744 hours.
      const double hours = (SecondsFromCivil(end) - SecondsFromCivil(start)) / 3600.0;
      // The load rises 0.90, 0.94 and so on up to 1.06, so no two records hold the same totals.
      const double load = 0.9 + 0.04 * s;
      const double massFlow = setup.model == DeviceModel::Gas ? p.flow * p.normalDensity : p.flow;
      // For gas the total is normal volume, e.g. 350 × 744 × 0.9 = 234360 for a 31-day month. For
      // steam, kg/h over 3600 times kJ/kg gives kW, e.g. 2500 / 3600 × 2690 ≈ 1868 kW, and times
      // hours gives kWh.
      const double total = setup.model == DeviceModel::Gas
                               ? p.flow * hours * load
                               : p.flow / 3600 * p.enthalpyRiseKjKg * hours * load;
      // Fills 24 bytes of the 32-byte slot: two 6-byte stamps and three 4-byte fields.
      BlockWriter(image, map::ArchiveRecord(ch, s))
          .Stamp(start)
          .Stamp(end)
          .Single(total)
          .Single(massFlow * hours * load)
          .Dword(static_cast<std::uint32_t>(37 + s));
    }
  }
}

// Fills the trend blocks with circuit 1's history at 15-minute intervals. Blocks 0..29 are valid,
// and block 29 is the newest, holding 20 samples. All other blocks stay erased as 0xFF.
void PutTrendRing(MemoryImage& image, const std::array<CircuitProcess, 2>& processes,
                  const CivilTime& now) {
  constexpr int kValid = 30;
  constexpr int kNewest = kValid - 1;
  constexpr int kNewestCount = 20;
  constexpr int kIntervalMinutes = 15;
  constexpr std::int64_t kStep = 60 * kIntervalMinutes;

  BlockWriter header(image, map::kTrendHeader);
  header.Byte(1).Byte(kNewest);
  for (int i = 0; i < 8; ++i) header.Single(0);
  header.Word(0);

  const LiveProcess process(processes[0]);
  const std::int64_t nowSeconds = SecondsFromCivil(now);
  // Now is rounded down to a 15-minute boundary, less 20 intervals. The newest block's last sample
  // then falls on that boundary, at or before now.
  const std::int64_t newestStart = nowSeconds / kStep * kStep - kNewestCount * kStep;
  for (int k = 0; k < map::kTrendBlockCount; ++k) {
    const std::uint16_t block = map::TrendBlock(k);
    image.Fill(block, map::kTrendBlockSize, 0xFF);  // erased
    if (k >= kValid) continue;
    // Each older block starts kTrendSamples intervals earlier, so the valid blocks follow one
    // another without a gap.
    const std::int64_t start = newestStart - (kNewest - k) * map::kTrendSamples * kStep;
    const int count = k == kNewest ? kNewestCount : map::kTrendSamples;
    const CivilTime t = CivilFromSeconds(start);
    BlockWriter(image, block)
        .Byte(0)
        .Byte(kIntervalMinutes)
        .Byte(t.year % 100)
        .Byte(t.month)
        .Byte(t.day)
        .Byte(t.hour)
        .Byte(t.minute)
        .Byte(count);
    for (int j = 0; j < count; ++j) {
      // Sample j stands at the end of its interval. The offset is in seconds relative to now, so
      // it is zero or negative.
      const double offset = static_cast<double>(start + (j + 1) * kStep - nowSeconds);
      const CircuitSnapshot s = process.At(offset);
      const bool gas = process.process().model == DeviceModel::Gas;
      // Temperatures are stored in tenths of a kelvin, so 288.15 K becomes 2882, and pressure in
      // whole kPa. Gas stores flowOrPower where steam stores operatingFlow, then mass flow; the
      // four areas start at bytes 8, 128, 248 and 488 of the block.
      image.Put16(Offset(block, 8 + 2 * j),
                  static_cast<std::uint16_t>(std::lround(s.temperatureK * 10)));
      image.Put16(Offset(block, 128 + 2 * j),
                  static_cast<std::uint16_t>(std::lround(s.pressureKpa)));
      image.PutFloat(Offset(block, 248 + 4 * j),
                     static_cast<float>(gas ? s.flowOrPower : s.operatingFlow));
      image.PutFloat(Offset(block, 488 + 4 * j), static_cast<float>(s.massFlow));
    }
  }
}

}  // namespace

// Both circuits start active, and a single-circuit setup turns circuit 2 off afterwards, so
// PutArchive leaves circuit 2 empty.
std::array<CircuitProcess, 2> PresetProcesses(const DeviceSetup& setup) {
  std::array<CircuitProcess, 2> p;
  if (IsGas(setup)) {
    // The gas mass totals equal the volume totals times 0.79, e.g. 1234567 × 0.79 ≈ 975307.9.
    p[0] = CircuitProcess{.active = true,
                          .model = DeviceModel::Gas,
                          .temperatureK = 288.15,
                          .temperatureSwingK = 0.4,
                          .pressureKpa = 400,
                          .pressureSwingKpa = 1.5,
                          .flow = 350,
                          .flowSwing = 12,
                          .normalDensity = 0.79,
                          .volumeOrEnergyTotal = 1234567.0,
                          .massTotal = 975307.9,
                          .operatingSeconds = 12345678};
    p[1] = CircuitProcess{.active = true,
                          .model = DeviceModel::Gas,
                          .temperatureK = 285.65,
                          .temperatureSwingK = 0.3,
                          .pressureKpa = 350,
                          .pressureSwingKpa = 1.0,
                          .flow = 220,
                          .flowSwing = 8,
                          .normalDensity = 0.79,
                          .volumeOrEnergyTotal = 654321.0,
                          .massTotal = 516913.6,
                          .operatingSeconds = 12345000};
  } else {
    p[0] = CircuitProcess{.active = true,
                          .model = DeviceModel::Steam,
                          .temperatureK = 453.15,
                          .temperatureSwingK = 0.6,
                          .pressureKpa = 1000,
                          .pressureSwingKpa = 4,
                          .flow = 2500,
                          .flowSwing = 60,
                          .enthalpyRiseKjKg = 2690,
                          .designFlow = 4000,
                          .designDpKpa = 25,
                          .temperature2K = 368.15,
                          .volumeOrEnergyTotal = 8765432.0,
                          .massTotal = 11730000.0,
                          .operatingSeconds = 23456789};
    p[1] = CircuitProcess{.active = true,
                          .model = DeviceModel::Steam,
                          .temperatureK = 443.15,
                          .temperatureSwingK = 0.5,
                          .pressureKpa = 800,
                          .pressureSwingKpa = 3,
                          .flow = 900,
                          .flowSwing = 25,
                          .enthalpyRiseKjKg = 2680,
                          .designFlow = 1500,
                          .designDpKpa = 25,
                          .temperature2K = 363.15,
                          .volumeOrEnergyTotal = 2345678.0,
                          .massTotal = 3150000.0,
                          .operatingSeconds = 23450000};
  }
  if (setup.singleCircuit) p[1].active = false;
  return p;
}

// The processes are computed once, so the archive and the trend ring read the same values.
void ApplyPreset(MemoryImage& image, const DeviceSetup& setup, const CivilTime& now) {
  const auto processes = PresetProcesses(setup);
  PutParameters(image, setup);
  PutIdentity(image, setup);
  PutUserUnits(image, setup);
  PutTables(image, setup);
  PutEventLog(image, now);
  PutArchive(image, setup, processes, now);
  PutTrendRing(image, processes, now);
}

}  // namespace flowsim
