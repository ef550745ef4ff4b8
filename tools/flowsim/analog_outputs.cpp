/*
 * Turns what the simulated device measures into the current each analog output puts out.
 * OutputCurrent finds the output's source code in kSources, and SourceValue reads circuit 1,
 * circuit 2, or both through ValueOf. The value is mapped linearly onto 4..20 mA over the output's
 * scale and clamped to the LoopLimits that LimitsFromFractions builds from the limit set. Source 0
 * skips the table and gives a fixed current, and an unknown source, a missing value or an unusable
 * scale gives the clamped error current.
 */
#include "tools/flowsim/analog_outputs.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace flowsim {

namespace {

// Turns the circuit's kelvin temperature into the °C that the outputs scale.
constexpr double kZeroCelsiusK = 273.15;
// scaleLow maps to 4 mA and scaleHigh to 4 + 16 = 20 mA.
constexpr double kLoopStartMa = 4.0;
constexpr double kLoopSpanMa = 16.0;

enum class Quantity { Temperature, Pressure, Density, StandardFlow, MassFlow, Power };
enum class Circuits { One, Two, Difference, Sum };

// Ties one of the device's source codes to a quantity and a combination of circuits; a code
// missing from kSources gives the error current.
struct Source {
  int code;
  Quantity quantity;
  Circuits circuits;
};

// The sources the device offers; differences are circuit 1 minus circuit 2.
constexpr Source kSources[] = {
    {1, Quantity::Temperature, Circuits::One},
    {2, Quantity::Pressure, Circuits::One},
    {3, Quantity::Density, Circuits::One},
    {4, Quantity::StandardFlow, Circuits::One},
    {5, Quantity::MassFlow, Circuits::One},
    {9, Quantity::Temperature, Circuits::Two},
    {10, Quantity::Pressure, Circuits::Two},
    {11, Quantity::Density, Circuits::Two},
    {12, Quantity::StandardFlow, Circuits::Two},
    {13, Quantity::MassFlow, Circuits::Two},
    {17, Quantity::Temperature, Circuits::Difference},
    {18, Quantity::Pressure, Circuits::Difference},
    {19, Quantity::Density, Circuits::Difference},
    {20, Quantity::StandardFlow, Circuits::Difference},
    {21, Quantity::MassFlow, Circuits::Difference},
    {28, Quantity::StandardFlow, Circuits::Sum},
    {29, Quantity::MassFlow, Circuits::Sum},
    {30, Quantity::Power, Circuits::One},
    {31, Quantity::Power, Circuits::Two},
    {32, Quantity::Power, Circuits::Difference},
    {33, Quantity::Power, Circuits::Sum},
};

// In the device's units: °C, kPa, kg/m³, Nm³/h, kg/h, kW.
std::optional<double> ValueOf(Quantity q, int ch, const OutputInputs& in) {
  // An inactive circuit has no value, so every source built on it, sums and differences included,
  // falls back to the error current.
  if (!in.active[ch]) return std::nullopt;
  const CircuitSnapshot& s = in.circuit[ch];
  const bool gas = in.model == DeviceModel::Gas;
  switch (q) {
    case Quantity::Temperature:
      return s.temperatureK - kZeroCelsiusK;
    case Quantity::Pressure:
      return s.pressureKpa;
    case Quantity::Density:
      return s.density;
    case Quantity::StandardFlow:
      // Steam has no standard state; its device puts out the volume flow.
      return gas ? s.flowOrPower : s.operatingFlow;
    case Quantity::MassFlow:
      return s.massFlow;
    case Quantity::Power:
      // For gas, flowOrPower is the standard flow, so 100 Nm³/h at 10 kWh/m³ gives 1000 kW; for
      // steam it already is the power.
      return gas ? s.flowOrPower * in.calorificValue : s.flowOrPower;
  }
  return std::nullopt;
}

std::optional<double> SourceValue(const Source& source, const OutputInputs& in) {
  const std::optional<double> one = ValueOf(source.quantity, 0, in);
  if (source.circuits == Circuits::One) return one;
  const std::optional<double> two = ValueOf(source.quantity, 1, in);
  if (source.circuits == Circuits::Two) return two;
  // A sum or a difference needs both circuits; one without a value makes the whole source
  // valueless.
  if (!one || !two) return std::nullopt;
  return source.circuits == Circuits::Sum ? *one + *two : *one - *two;
}

// A non-finite error setting becomes 0, and the clamp then raises it to 1 mA; a setting of 25
// gives 23 mA.
double ErrorCurrent(double errorMa) {
  return std::clamp(std::isfinite(errorMa) ? errorMa : 0.0, 1.0, 23.0);
}

}  // namespace

// With upperInner 1.28 and lowerInner 0.2375, high is 20.48 and low is 3.8, so the set is
// accepted; a low of 0 or above 4, or a high below 20 or above 23, keeps the default 3.8..20.5.
LoopLimits LimitsFromFractions(double upperInner, double lowerInner) {
  const double low = kLoopSpanMa * lowerInner;
  const double high = kLoopSpanMa * upperInner;
  if (low > 0 && low <= kLoopStartMa && high >= kLoopStartMa + kLoopSpanMa && high <= 23) {
    return {low, high};
  }
  return {};
}

double OutputCurrent(const OutputSettings& output, const OutputInputs& in,
                     const LoopLimits& limits) {
  // A fixedTenthsMa of 40 gives 4.0 mA, and the loop limits do not clamp it.
  if (output.source == 0) return output.fixedTenthsMa / 10.0;
  const Source* source = std::find_if(std::begin(kSources), std::end(kSources),
                                      [&](const Source& s) { return s.code == output.source; });
  if (source == std::end(kSources)) return ErrorCurrent(output.errorMa);
  const std::optional<double> value = SourceValue(*source, in);
  const double span = output.scaleHigh - output.scaleLow;
  // Also rejects a scale whose scaleHigh is not above scaleLow, which would divide by zero or
  // invert the mapping.
  if (!value || !std::isfinite(*value) || !std::isfinite(span) || !(span > 0)) {
    return ErrorCurrent(output.errorMa);
  }
  // On a scale of 0..100, a value of 25 gives 4 + 16 × 0.25 = 8 mA, and a value of 150 gives 28
  // mA, which the default limits clamp to 20.5.
  const double current = kLoopStartMa + kLoopSpanMa * (*value - output.scaleLow) / span;
  return std::clamp(current, limits.lowMa, limits.highMa);
}

}  // namespace flowsim
