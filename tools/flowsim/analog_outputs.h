#pragma once

#include <cstdint>

#include "tools/flowsim/live_process.h"

namespace flowsim {

// One analog output's block as the device holds it.
struct OutputSettings {
  std::uint8_t fixedTenthsMa = 0;  // the current of source 0, in 0.1 mA
  std::uint8_t source = 0;
  double scaleLow = 0;   // source value at 4 mA
  double scaleHigh = 0;  // source value at 20 mA
  double errorMa = 0;    // put out while the source has no value
};

// The measuring range of the current loop, from the limit set: a value beyond
// the scale drives the loop to these currents and no further.
struct LoopLimits {
  double lowMa = 3.8;
  double highMa = 20.5;
};

// The limit set's two inner values, as fractions of 16 mA (upper first); a set
// that makes no sense for a 4..20 mA loop keeps the default range.
LoopLimits LimitsFromFractions(double upperInner, double lowerInner);

// What the device measures, for its outputs.
struct OutputInputs {
  DeviceModel model = DeviceModel::Gas;
  CircuitSnapshot circuit[2];
  bool active[2] = {true, true};
  double calorificValue = 0;  // gas, kWh/m³: power is standard volume flow × this
};

// The current in mA the output puts out: the fixed current for source 0; the
// source value over the scale as 4..20 mA within the loop's limits; the error
// current for a source the device does not have, a circuit it does not
// measure, or a scale without span.
double OutputCurrent(const OutputSettings& output, const OutputInputs& in,
                     const LoopLimits& limits);

}  // namespace flowsim
