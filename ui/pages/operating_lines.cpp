/*
 * Builds the text lines of the operating pages from the device records and the text modules.
 * CircuitList puts together one circuit's measured values, with each line recording the blocks its
 * text is made of, so that MadeOfAny and ShownText can show only the label while any of those
 * blocks is unread. StatusLines, ErrorLogLines and IntegratorLines format status bits, the
 * per-type error log and the integrator history. AdvanceClock adds a day offset to a civil date
 * and time through a day count and floor division.
 */
#include "ui/pages/operating_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "devicelink/block_commands.h"
#include "devicelink/device_data.h"
#include "platform/text_encoding.h"
#include "services/app_state.h"
#include "services/text_modules.h"
#include "services/unit_tables.h"
#include "services/value_format.h"

namespace ui {

namespace {

using devicelink::DeviceErrorLog;
using devicelink::IntegratorHistory;
using devicelink::LiveValues;
using devicelink::SystemParams;
using services::FormatValue;
using services::TextBlock;

// A value with its trimmed unit.
std::string FV(uint8_t kind, float value) {
  // Formats one value of the given quantity kind with the same two fixed format arguments every
  // time.
  return FormatValue(kind, 1, 1, value);
}

std::string DT(const devicelink::TDeviceClock& clock) {
  return services::DeviceTimeToText(clock);
}

bool SingleCircuitFlags() {
  // Set when any flag bit in kSingleCircuitFlags is on in the system type flags.
  return (SystemParams.SystemTypeFlags & devicelink::kSingleCircuitFlags) != 0;
}

// Converts a proleptic Gregorian date into days relative to 1970-01-01. For 1970-01-01, y becomes
// 1969, era is 4, yoe is 369, doy is 306 and doe is 135080, and 4*146097 + 135080 - 719468 = 0.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil: day 0 gives 1970-01-01 again. Months are counted from March internally
// so that February's leap day falls at the end of the year.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int64_t FloorDiv(int64_t a, int64_t b) {
  // Rounds toward negative infinity where C++ division truncates: FloorDiv(-1, 1000) is 0 - 1 =
  // -1, while FloorDiv(1999, 1000) is 1.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

std::string OperatingTimeText(uint32_t seconds) {
  // 3725 seconds gives h = 1, m = 2 and s = 5, printed as "     1:02:05    hms". Hours take at
  // least six digits and are never wrapped into days.
  const uint32_t h = seconds / 3600;
  const uint32_t m = (seconds - 3600 * h) / 60;
  const uint32_t s = seconds - 3600 * h - 60 * m;
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%6u:%02u:%02u    hms", h, m, s);
  return buffer;
}

int OutputSourceTextIndex(uint8_t code) {
  // Squeezes gaps out of the source codes in three steps: code 6 gives 3, and code 25 gives 22,
  // then 19, then 13.
  int k = code;
  if (k > 5) k -= 3;
  if (k > 10) k -= 3;
  if (k > 15) k -= 6;
  return k;
}

bool IsSingleCircuitSystem() {
  // System kinds 1 and 2 count as single-circuit as well as the flags.
  return SystemParams.Kind == 1 || SystemParams.Kind == 2 || SingleCircuitFlags();
}

TCircuitList CircuitList(int c) {
  namespace dl = devicelink;
  const size_t circuit = static_cast<size_t>(c);
  const dl::TCircuitValues& v = LiveValues.at(circuit);
  const bool steam = services::Medium == 1;
  TCircuitList list;
  // Each block the list is built from, once; gives the block back.
  const auto use = [&list](uint16_t block) {
    if (std::find(list.blocks.begin(), list.blocks.end(), block) == list.blocks.end()) {
      list.blocks.push_back(block);
    }
    return block;
  };
  const auto add = [&](std::string label, std::string value, std::vector<uint16_t> blocks) {
    for (uint16_t b : blocks) use(b);
    list.lines.push_back({std::move(label), std::move(value), std::move(blocks)});
  };
  // A value shown in a unit is made of the records that pick the unit as well.
  const auto with_unit = [](uint8_t kind, std::vector<uint16_t> blocks = {}) {
    // Appends the blocks that select the unit of this quantity kind to the value's own blocks.
    for (uint16_t b : services::UnitRowBlocks(kind)) blocks.push_back(b);
    return blocks;
  };

  // The system block decides the title and whether the second output is shown.
  const uint16_t system = use(dl::BlockAddressOf(SystemParams));
  TextBlock t;
  if (!SingleCircuitFlags() &&
      services::GetTextBlock(static_cast<uint16_t>(15360 + SystemParams.Kind), 54, t)) {
    add({}, t[0], {system});
  }
  TextBlock a;
  // Without this label block, the list holds only the system block and perhaps the title line.
  if (!services::GetTextBlock(15376, 54, a)) return list;
  const uint8_t flow_kind = steam ? 8 : 3;
  add(a[0], FV(0, v.Temperature), with_unit(0));
  add(a[1], FV(1, v.Pressure), with_unit(1));
  add(a[2], FV(2, v.Density), with_unit(2));
  add(a[3], FV(flow_kind, v.FlowOrPower), with_unit(flow_kind));
  add(a[4], FV(7, v.OperatingFlow), with_unit(7));

  TextBlock b;
  services::GetTextBlock(16384, 54, b);
  const uint8_t total_kind = steam ? 9 : 5;
  add(b[0], FV(4, v.MassFlow), with_unit(4));
  add(b[1], FV(total_kind, v.TotalOrEnergyA + v.TotalOrEnergyB), with_unit(total_kind));
  add(b[2], FV(6, v.MassTotalA + v.MassTotalB), with_unit(6));
  add({}, {}, {});
  // The label is cut to 51 characters for the operating time line.
  add(platform::LeftChars(b[3], 51), OperatingTimeText(v.OperatingSeconds), {});
  add({}, {}, {});

  TextBlock names, sources1, sources2;
  services::GetTextBlock(15872, 1, names);
  services::GetTextBlock(15888, 34, sources1);
  services::GetTextBlock(15904, 34, sources2);
  for (int o = 0; o < 2; ++o) {
    // A single-circuit system shows only the first output.
    if (o == 1 && SingleCircuitFlags()) continue;
    const dl::TOutputSettings& output = dl::OutputParams.at(static_cast<size_t>(o));
    const uint16_t block = use(dl::BlockAddressOf(output));
    const uint8_t code = output.Param;
    // Codes of 32 and above have no source text, so such an output gets no line.
    if (code >= 32) continue;
    const int k = OutputSourceTextIndex(code);
    const std::string& text =
        k <= 15 ? sources1[static_cast<size_t>(k)] : sources2.at(static_cast<size_t>(k - 16));
    // The label is the output's name; its source comes from its block.
    const std::string& name = names[static_cast<size_t>(o)];
    std::vector<uint16_t> blocks = {block};
    if (o == 1) blocks.push_back(system);
    add(name,
        platform::PadRightChars(name + " - " + text, 54).substr(name.size()) +
            FV(17, devicelink::OutputCurrents.at(static_cast<size_t>(o))),
        with_unit(17, std::move(blocks)));
  }

  // The flow mode decides the lines that follow, the medium's kind (for steam
  // alone) the last one.
  TextBlock f;
  services::GetTextBlock(16400, 54, f);
  const dl::TFlowSettings& flow_params = dl::FlowParams.at(circuit);
  const uint16_t flow = use(dl::BlockAddressOf(flow_params));
  const uint8_t mode = flow_params.Kind;
  // Flow modes 1 and 2 add a differential pressure line and a line for Value0; modes 4 and 5 add
  // the operating flow. Each group starts with a blank line that still records the flow block.
  if (mode == 1 || mode == 2) {
    add({}, {}, {flow});
    add(f[0], FV(1, v.DiffPressure), with_unit(1, {flow}));
    add(f[1], FormatValue(255, 0, 1, v.Value0), {flow});
  } else if (mode == 4 || mode == 5) {
    add({}, {}, {flow});
    add(f[2], FV(7, v.OperatingFlow), with_unit(7, {flow}));
  }
  if (steam) {
    const dl::TMediumSettings& medium_params = dl::MediumParams.at(circuit);
    const uint16_t medium = use(dl::BlockAddressOf(medium_params));
    // Only for steam, medium kinds 9 and 11 add a second temperature line.
    if (medium_params.Kind == 9 || medium_params.Kind == 11) {
      add({}, {}, {medium});
      add(f[3], FV(0, v.Temperature2), with_unit(0, {medium}));
    }
  }
  return list;
}

std::vector<std::string> MeasuredValueLines(int c) {
  std::vector<std::string> lines;
  for (const TMeasuredLine& line : CircuitList(c).lines) lines.push_back(line.Text());
  return lines;
}

bool MadeOfAny(const TMeasuredLine& line, const std::vector<uint16_t>& blocks) {
  return std::any_of(line.blocks.begin(), line.blocks.end(), [&](uint16_t b) {
    return std::find(blocks.begin(), blocks.end(), b) != blocks.end();
  });
}

std::string ShownText(const TMeasuredLine& line, const std::vector<uint16_t>& unread) {
  // A line that depends on any unread block shows its label without a value.
  return MadeOfAny(line, unread) ? line.label : line.Text();
}

std::vector<std::string> StatusLines(int32_t count, uint8_t mask) {
  std::vector<std::string> lines;
  TextBlock s;
  // Nothing at all is shown for a count of zero or less, an empty mask or a missing text block.
  // Otherwise a blank line comes first.
  if (count <= 0 || mask == 0 || !services::GetTextBlock(17456, 1, s)) return lines;
  lines.emplace_back();
  // The first text stands for either of the two lowest bits. Each text is added once when any of
  // its bits is set.
  static constexpr uint8_t kMasks[6] = {0x03, 0x04, 0x08, 0x30, 0x40, 0x80};
  for (size_t i = 0; i < 6; ++i) {
    if (mask & kMasks[i]) lines.push_back(s[i]);
  }
  return lines;
}

std::vector<std::string> ErrorLogLines() {
  std::vector<std::string> lines;
  TextBlock w;
  services::GetTextBlock(17440, 1, w);
  const std::string sep = " " + w[2] + " ";
  TextBlock names;
  // System kinds 1 and 2 take their type names from a separate block.
  services::GetTextBlock(SystemParams.Kind == 1 || SystemParams.Kind == 2 ? 17424 : 17408, 28,
                         names);
  for (int t = 0; t <= 11; ++t) {
    // Single-circuit systems skip types 4 to 7 and type 11.
    if (SingleCircuitFlags() && ((t >= 4 && t <= 7) || t == 11)) continue;
    lines.push_back(names[static_cast<size_t>(t)]);
    const auto entry = [&](int i) -> const devicelink::TErrorLogEntry& {
      return DeviceErrorLog.Entries.at(
          static_cast<size_t>(devicelink::kEntriesPerErrorType * t + i));
    };
    // An index the device should never send would pick another type's entries.
    int i = DeviceErrorLog.NewestIndex.at(static_cast<size_t>(t)) & 7;
    // When the indexed entry is not active, the walk starts one entry earlier, wrapping from 0 to
    // 7, and then goes backward through all the entries of the type.
    if (entry(i).Active == 0) i = i == 0 ? 7 : i - 1;
    for (int n = 0; n < devicelink::kEntriesPerErrorType; ++n) {
      const devicelink::TErrorLogEntry& e = entry(i);
      if (e.Active != 0) {
        // The word of a present error stands where a past one's suffix does,
        // after the go time: 24 blanks with " bis ", one fewer with " to ".
        const std::string come = DT(e.Come);
        const size_t blanks = platform::Utf8Length(sep) + platform::Utf8Length(come);
        lines.push_back(come + std::string(blanks, ' ') + w[0]);
      } else if (e.Come.Day != 0) {
        lines.push_back(DT(e.Come) + sep + DT(e.Go) + (e.Flag != 0 ? std::string(12, ' ') : w[1]));
      }
      i = i == 0 ? 7 : i - 1;
    }
    lines.emplace_back();
  }
  return lines;
}

std::vector<std::string> IntegratorLines(int c) {
  std::vector<std::string> lines;
  TextBlock l;
  services::GetTextBlock(18432, 13, l);
  const bool steam = services::Medium == 1;
  for (const devicelink::TIntegratorRecord& r : IntegratorHistory.at(static_cast<size_t>(c))) {
    // Records with a zero end day are skipped. Each record fills two lines and a blank one.
    if (r.End.Day == 0) continue;
    lines.push_back(l[0] + DT(r.Start) + "   " + l[1] + FV(steam ? 9 : 5, r.Total));
    lines.push_back(l[2] + DT(r.End) + "   " + l[3] + FV(6, r.MassTotal));
    lines.emplace_back();
  }
  return lines;
}

TClockFields AdvanceClock(int year, int month, int day, int hour, int minute, int second,
                          int millisecond, double offset_days) {
  const int64_t now_ms = ((DaysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60000 +
                         second * 1000 + millisecond;
  // The offset is rounded to whole milliseconds, and floor division keeps negative results on the
  // earlier day. Time 00:00:00.500 with an offset of -0.5 days gives 12:00:00 on the day before.
  // The result's sub-second part is not set here.
  const int64_t t_ms = now_ms + static_cast<int64_t>(std::llround(offset_days * 86400000.0));
  const int64_t t_s = FloorDiv(t_ms, 1000);
  const int64_t days = FloorDiv(t_s, 86400);
  const int64_t rest = t_s - days * 86400;
  TClockFields f{};
  CivilFromDays(days, f.year, f.month, f.day);
  f.hour = static_cast<int>(rest / 3600);
  f.minute = static_cast<int>(rest % 3600 / 60);
  f.second = static_cast<int>(rest % 60);
  return f;
}

}  // namespace ui
