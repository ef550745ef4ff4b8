// The lines of the operating pages, built from the device data model and the
// text module: labels padded to their column, values in the display unit.
// No widgets here, so the layout can be checked line by line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

// "%6d:%2.2d:%2.2d    hms" of an operating time in seconds.
std::string OperatingTimeText(uint32_t seconds);

// Index of an analog-output source code into the two source text blocks (codes
// below 32 only).
int OutputSourceTextIndex(uint8_t code);

// True for a single-circuit device or a system type of one circuit.
bool IsSingleCircuitSystem();

// A line of a circuit list: the label it keeps whatever was read (a prefix of
// its text), what follows it, and the parameter blocks whose records made it:
// its text, its unit, and that it is there at all. Measured values are no
// parameter records: a line of them alone is made of no block.
struct TMeasuredLine {
  std::string label;
  std::string value;
  std::vector<uint16_t> blocks;
  std::string Text() const { return label + value; }
};

// The circuit list with every parameter block it was built from, each once in
// the order first used: also those whose records left a line out (the second
// output of a single-circuit system, an output without source, a flow mode
// without lines of its own).
struct TCircuitList {
  std::vector<TMeasuredLine> lines;
  std::vector<uint16_t> blocks;
};

// Circuit list of circuit c (0 or 1) up to the flow-mode and steam lines.
TCircuitList CircuitList(int c);
// Its lines as text.
std::vector<std::string> MeasuredValueLines(int c);
// Whether the line is made of one of the blocks.
bool MadeOfAny(const TMeasuredLine& line, const std::vector<uint16_t>& blocks);
// The line as a list shows it while the blocks are unread: its label alone
// when it is made of one of them.
std::string ShownText(const TMeasuredLine& line, const std::vector<uint16_t>& unread);
// The status lines that follow, from the device's error status (count, mask).
std::vector<std::string> StatusLines(int32_t count, uint8_t mask);
// The error-log page from DeviceErrorLog. A present error's word stands in the
// column of a past one's suffix, whatever the length of the word between the
// come and go times.
std::vector<std::string> ErrorLogLines();
// The totalizer list of circuit c from IntegratorHistory.
std::vector<std::string> IntegratorLines(int c);

// The device clock moved on by the PC clock: now plus ClockOffset (days),
// milliseconds dropped.
struct TClockFields {
  int year, month, day, hour, minute, second;
};
TClockFields AdvanceClock(int year, int month, int day, int hour, int minute, int second,
                          int millisecond, double offset_days);

}  // namespace ui
