#include "services/block_names.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "devicelink/device_clock.h"
#include "devicelink/device_data.h"
#include "devicelink/table_transfer.h"
#include "services/app_state.h"
#include "services/program_texts.h"
#include "services/text_modules.h"

namespace services {
namespace {

using K = devicelink::TParameterBlockKind;

// Captions of the parameter notebook's pages, of the groups on them and of the
// settings dialog, as the windows load them from the text module.
constexpr uint16_t kCircuitPage = 529;  // + circuit
constexpr uint16_t kSystemPage = 534;
constexpr uint16_t kUnitsPage = 536;
constexpr uint16_t kRemarksPage = 537;
constexpr uint16_t kTableCaption = 1297;
constexpr uint16_t kTemperatureGroup = 2048;
constexpr uint16_t kPressureGroup = 3072;
constexpr uint16_t kFlowGroup = 4096;
constexpr uint16_t kMediumGroup = 5120;  // its choices follow, one per medium kind
constexpr uint16_t kPulseGroup = 6144;
constexpr uint16_t kRelayGroup = 7168;
constexpr uint16_t kOutputGroup = 8192;
constexpr uint16_t kUserUnitsBox = 9248;  // the sheets' captions follow, one per quantity
constexpr uint16_t kTrendGroup = 10240;
constexpr uint16_t kSystemGroup = 11264;
constexpr uint16_t kLimitsGroup = 11296;
constexpr uint16_t kPresetsBox = 11312;  // the presets' lines follow
constexpr uint16_t kCorrectionGroup = 12288;
constexpr uint16_t kSupplyGroup = 20480;
constexpr uint16_t kSettingsDialog = 21504;
constexpr uint16_t kBaudGroup = 21506;

// The medium kind whose list shows the gas block (gas devices only).
constexpr int kGasCompositionKind = 6;
// The output page has groups for the first two outputs, the units page sheets
// for the first ten quantities.
constexpr int kOutputsShown = 2;
constexpr int kUnitSheets = 10;

// Where a block is shown: the captions of its page and group, the group's
// number, and whether any page shows it at all.
struct TPlace {
  std::string stem;
  int number = 0;  // 0: the group has no number
  bool shown = true;
};

std::string Caption(uint16_t id) {
  return GetText(id);
}

// The words of a caption in small letters (ASCII folded; other letters kept),
// without digits and signs.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words(1);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 || std::isalpha(c)) {
      words.back() += static_cast<char>(std::tolower(c));
    } else if (!words.back().empty()) {
      words.emplace_back();
    }
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

// One caption says again what the other says: a word of both, or a word that
// begins another ("System", "Systemtyp").
bool Repeats(const std::string& a, const std::string& b) {
  constexpr size_t kStem = 4;  // shorter words are no stem of another
  for (const std::string& x : Words(a)) {
    for (const std::string& y : Words(b)) {
      if (x == y) return true;
      const std::string& shorter = x.size() < y.size() ? x : y;
      const std::string& longer = x.size() < y.size() ? y : x;
      if (shorter.size() >= kStem && longer.starts_with(shorter)) return true;
    }
  }
  return false;
}

// A page's caption and a group's on it, or a group's and a choice in it, as
// one name: both, but only the longer where one repeats the other ("Einheiten"
// and "Benutzerdefinierte Einheiten"). Empty when the module lacks one.
std::string Joined(const std::string& first, const std::string& second) {
  if (first.empty() || second.empty()) return {};
  if (Repeats(first, second)) return second.size() >= first.size() ? second : first;
  return first + ' ' + second;
}

std::string CircuitGroup(int circuit, uint16_t group) {
  return Joined(Caption(static_cast<uint16_t>(kCircuitPage + circuit)), Caption(group));
}

uint16_t Following(uint16_t id, int index) {
  return static_cast<uint16_t>(id + 1 + index);
}

TPlace PlaceOf(K kind, int index) {
  switch (kind) {
    case K::Temperature:
      return {CircuitGroup(index, kTemperatureGroup)};
    case K::Pressure:
      return {CircuitGroup(index, kPressureGroup)};
    case K::Flow:
    case K::Flow2:
      return {CircuitGroup(index, kFlowGroup)};
    case K::Medium:
      return {CircuitGroup(index, kMediumGroup)};
    case K::Gas:
      // Both circuits' medium groups list it, for the gas composition; a steam
      // device's pages have no such choice.
      if (Medium == 0) {
        return {
            Joined(Caption(kMediumGroup), Caption(Following(kMediumGroup, kGasCompositionKind)))};
      }
      return {ProgramText(text_id::kBlockGas), 0, false};
    case K::Supply:
      return {CircuitGroup(index, kSupplyGroup)};
    case K::PulseOutput:
      return {CircuitGroup(index, kPulseGroup)};
    // A group that is all its page holds (the relays, the outputs, the trend,
    // the correction factors) is named by the group alone: the page's caption
    // would only say it again ("Relais Relais 1", "Ausgänge Analogausgang 1").
    case K::Relay:
      return {Caption(kRelayGroup), index + 1};
    case K::AnalogOutput:
      return {Caption(kOutputGroup), index + 1, index < kOutputsShown};
    case K::UnitSwitches:
      return {Joined(Caption(kUnitsPage), Caption(kUserUnitsBox))};
    case K::UserUnit:
      if (index < kUnitSheets) {
        return {Joined(Caption(kUnitsPage), Caption(Following(kUserUnitsBox, index)))};
      }
      return {Caption(kUserUnitsBox), index + 1, false};
    case K::Trend:
      return {Caption(kTrendGroup)};
    case K::Correction:
      return {Caption(kCorrectionGroup), index + 1};
    case K::Limits:
      return {Joined(Caption(kSystemPage), Caption(kLimitsGroup))};
    case K::System:
      return {Joined(Caption(kSystemPage), Caption(kSystemGroup))};
    case K::Preset: {
      const std::string box = Joined(Caption(kSystemPage), Caption(kPresetsBox));
      const std::string line = Caption(Following(kPresetsBox, index));
      return {box.empty() || line.empty() ? std::string() : box + " - " + line};
    }
    case K::DisplayEnable:
      return {ProgramText(text_id::kBlockDisplayEnable), 0, false};
    case K::OperatingMode:
      return {Joined(Caption(kSettingsDialog), Caption(kBaudGroup))};
  }
  return {};
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view by) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size())) {
    text.replace(at, what.size(), by);
  }
}

// A name stays on one line wherever it is shown: its words are joined by
// no-break spaces, its hyphens are non-breaking ones, and the dash of a range
// is joined to the number after it. (The error log, in Windows-1252, writes
// them as 0xA0, "-" and the dash: services/data_folders.cpp.)
std::string Unbroken(std::string name) {
  ReplaceAll(name, " ", "\u00A0");
  ReplaceAll(name, "-", "\u2011");
  ReplaceAll(name, "\u2013", "\u2013\u2060");
  return name;
}

// A name with the remark that no page shows it: the remark keeps its words
// together, but a line may break between it and the name.
std::string OnNoPage(const std::string& name) {
  static constexpr std::string_view kMark = "\x01";
  const std::string text = ProgramText(text_id::kOnNoPage, {kMark});
  const size_t at = text.find(kMark);
  if (at == std::string::npos) return name;
  std::string before = text.substr(0, at);
  std::string after = text.substr(at + kMark.size());
  const bool blank_before = !before.empty() && before.back() == ' ';
  const bool blank_after = !after.empty() && after.front() == ' ';
  if (blank_before) before.pop_back();
  if (blank_after) after.erase(0, 1);
  return Unbroken(before) + (blank_before ? " " : "") + name + (blank_after ? " " : "") +
         Unbroken(after);
}

std::string OtherBlock(uint16_t address) {
  return Unbroken(ProgramText(text_id::kBlockOther, {devicelink::HexAddress(address)}));
}

bool InTable(uint16_t address, uint16_t base, uint32_t bytes) {
  return address >= base && static_cast<uint32_t>(address - base) < bytes;
}

// The lines of a circuit's medium list that open a table editor, whose caption
// is the line's text: the gas device's Z-factors (property table 1), the steam
// device's density and enthalpy tables (0, 1) and its saturation table.
constexpr int kSatTable = 2;
struct TEditorLine {
  int32_t medium;
  uint8_t kind;  // medium kind of the circuit
  int line;
  int table;  // property table 0 or 1, or kSatTable
};
constexpr TEditorLine kEditorLines[] = {
    {0, 8, 2, 1}, {1, 14, 0, 0}, {1, 14, 1, 1}, {1, 15, 0, kSatTable}};
constexpr uint8_t kFirstSteamKind = 9;

// A table named as its editor's caption, with the circuits whose medium list
// opens it; one that no list opens now says so.
std::string TableName(int table, uint16_t base) {
  for (const TEditorLine& e : kEditorLines) {
    if (e.medium != Medium || e.table != table) continue;
    // The labels of a medium kind: 16 ids above the group's per kind.
    const auto label =
        static_cast<uint16_t>(kMediumGroup + 16 * (e.kind % kFirstSteamKind + 1) + e.line);
    const std::string caption = Caption(label);
    if (caption.empty()) break;
    std::string circuits;
    for (size_t c = 0; c < devicelink::MediumParams.size(); ++c) {
      if (devicelink::MediumParams[c].Kind != e.kind) continue;
      if (!circuits.empty()) circuits += ", ";
      circuits += Caption(static_cast<uint16_t>(kCircuitPage + c));
    }
    if (circuits.empty()) return OnNoPage(Unbroken(caption));
    return Unbroken(caption + " (" + circuits + ")");
  }
  const std::string caption = Caption(kTableCaption);
  if (caption.empty()) return OtherBlock(base);
  return OnNoPage(Unbroken(caption + " " + devicelink::HexAddress(base)));
}

void AddOnce(std::vector<std::string>& names, std::string name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
}

// A run of blocks of one kind with rising indexes, as the parameter blocks
// found at a list of addresses form them.
struct TKindRun {
  K kind;
  int first;
  int last;
};

}  // namespace

std::vector<std::string> ParameterBlockNames(K kind, int first, int last) {
  std::vector<std::string> names;
  const int presets = static_cast<int>(devicelink::PresetValues.size());
  if (kind == K::Preset && first == 0 && last == presets - 1) {
    // All the presets: the box that switches them, which holds their list.
    const std::string box = Joined(Caption(kSystemPage), Caption(kPresetsBox));
    if (!box.empty()) return {Unbroken(box)};
  }
  // Groups with numbers are named together while their numbers follow on.
  struct TName {
    TPlace place;
    int last_number;
  };
  std::vector<TName> runs;
  for (int i = first; i <= last; ++i) {
    const std::optional<uint16_t> address = devicelink::ParameterBlockAddress({kind, i});
    if (!address) continue;
    TPlace place = PlaceOf(kind, i);
    if (place.stem.empty()) {
      // A text module that lacks a caption: the block's address at least.
      place = {OtherBlock(*address)};
    }
    if (!runs.empty()) {
      TName& run = runs.back();
      if (place.number != 0 && run.place.number != 0 && run.place.stem == place.stem &&
          run.place.shown == place.shown && run.last_number + 1 == place.number) {
        run.last_number = place.number;
        continue;
      }
    }
    runs.push_back({place, place.number});
  }
  for (const TName& run : runs) {
    std::string text = run.place.stem;
    if (run.place.number != 0) {
      text += ' ' + std::to_string(run.place.number);
      if (run.last_number != run.place.number) text += "\u2013" + std::to_string(run.last_number);
    }
    text = Unbroken(std::move(text));
    AddOnce(names, run.place.shown ? text : OnNoPage(text));
  }
  return names;
}

std::string RemarksName() {
  return Caption(kRemarksPage);
}

std::string BlockName(uint16_t block_address) {
  if (const std::optional<devicelink::TParameterBlock> b =
          devicelink::ParameterBlockAt(block_address)) {
    const std::vector<std::string> names = ParameterBlockNames(b->kind, b->index, b->index);
    if (!names.empty()) return names.front();
  }
  // A table's frames lie behind its start; the saturation table fills 32 rows
  // of 16 bytes, a property table its axes and 18 rows. The table editors show
  // them.
  for (int t = 0; t < 2; ++t) {
    const uint16_t base = devicelink::kPropertyTableAddress[t];
    if (InTable(block_address, base, 64 + 56 * 18)) return TableName(t, base);
  }
  if (InTable(block_address, devicelink::kSatTableAddress, 32 * 16)) {
    return TableName(kSatTable, devicelink::kSatTableAddress);
  }
  if (block_address == devicelink::kDeviceClockAddress) {
    const std::string name = Joined(Caption(kSystemPage), ProgramText(text_id::kDateTime));
    if (!name.empty()) return Unbroken(name);
  }
  return OtherBlock(block_address);
}

std::string BlockNames(const std::vector<uint16_t>& block_addresses) {
  std::vector<std::string> names;
  std::optional<TKindRun> run;
  const auto name_run = [&] {
    if (!run) return;
    for (std::string& n : ParameterBlockNames(run->kind, run->first, run->last)) {
      AddOnce(names, std::move(n));
    }
    run.reset();
  };
  for (uint16_t address : block_addresses) {
    const std::optional<devicelink::TParameterBlock> b = devicelink::ParameterBlockAt(address);
    if (b && run && run->kind == b->kind && run->last + 1 == b->index) {
      run->last = b->index;
      continue;
    }
    name_run();
    if (b) {
      run = TKindRun{b->kind, b->index, b->index};
    } else {
      AddOnce(names, BlockName(address));
    }
  }
  name_run();
  std::string text;
  for (const std::string& n : names) {
    if (!text.empty()) text += ", ";
    text += n;
  }
  return text;
}

}  // namespace services
