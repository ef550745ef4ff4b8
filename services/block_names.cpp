#include "services/block_names.h"

#include <algorithm>
#include <optional>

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

// The captions joined by a blank; empty when the module lacks one of them.
std::string Captions(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& p : parts) {
    if (p.empty()) return {};
    if (!text.empty()) text += ' ';
    text += p;
  }
  return text;
}

std::string CircuitGroup(int circuit, uint16_t group) {
  return Captions({Caption(static_cast<uint16_t>(kCircuitPage + circuit)), Caption(group)});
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
        return {Captions(
            {Caption(kMediumGroup), Caption(Following(kMediumGroup, kGasCompositionKind))})};
      }
      return {ProgramText(text_id::kBlockGas), 0, false};
    case K::Supply:
      return {CircuitGroup(index, kSupplyGroup)};
    case K::PulseOutput:
      return {CircuitGroup(index, kPulseGroup)};
    case K::Relay:
      return {Caption(kRelayGroup), index + 1};
    case K::AnalogOutput:
      return {Caption(kOutputGroup), index + 1, index < kOutputsShown};
    case K::UnitSwitches:
      return {Captions({Caption(kUnitsPage), Caption(kUserUnitsBox)})};
    case K::UserUnit:
      if (index < kUnitSheets) {
        return {Captions({Caption(kUnitsPage), Caption(Following(kUserUnitsBox, index))})};
      }
      return {Caption(kUserUnitsBox), index + 1, false};
    case K::Trend:
      return {Caption(kTrendGroup)};
    case K::Correction:
      return {Caption(kCorrectionGroup), index + 1};
    case K::Limits:
      return {Captions({Caption(kSystemPage), Caption(kLimitsGroup)})};
    case K::System:
      return {Captions({Caption(kSystemPage), Caption(kSystemGroup)})};
    case K::Preset: {
      const std::string box = Captions({Caption(kSystemPage), Caption(kPresetsBox)});
      const std::string line = Caption(Following(kPresetsBox, index));
      return {box.empty() || line.empty() ? std::string() : box + " - " + line};
    }
    case K::DisplayEnable:
      return {ProgramText(text_id::kBlockDisplayEnable), 0, false};
    case K::OperatingMode:
      return {Captions({Caption(kSettingsDialog), Caption(kBaudGroup)})};
  }
  return {};
}

std::string OtherBlock(uint16_t address) {
  return ProgramText(text_id::kBlockOther, {devicelink::HexAddress(address)});
}

bool InTable(uint16_t address, uint16_t base, uint32_t bytes) {
  return address >= base && static_cast<uint32_t>(address - base) < bytes;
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
    const std::string box = Captions({Caption(kSystemPage), Caption(kPresetsBox)});
    if (!box.empty()) return {box};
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
    AddOnce(names, run.place.shown ? text : ProgramText(text_id::kOnNoPage, {text}));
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
  for (uint16_t base : devicelink::kPropertyTableAddress) {
    if (InTable(block_address, base, 64 + 56 * 18)) return Caption(kTableCaption);
  }
  if (InTable(block_address, devicelink::kSatTableAddress, 32 * 16)) {
    return Caption(kTableCaption);
  }
  if (block_address == devicelink::kDeviceClockAddress) {
    const std::string name = Captions({Caption(kSystemPage), ProgramText(text_id::kDateTime)});
    if (!name.empty()) return name;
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
