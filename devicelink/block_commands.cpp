/*
 * Maps each device memory block to a global record and moves it over the link with one read or
 * write command per block. A layout for each record type lists the fields in device order. The
 * same layout drives TFieldReader when a reply is decoded and TFieldWriter when a record is
 * encoded, and a mismatch with the block length raises std::logic_error. Read and Write wrap
 * ReadDeviceBlock and WriteDeviceBlock and keep the reported and unconfirmed marks of device_data
 * in step with each exchange. ForEachParameterBlock walks the parameter records in force together
 * with their blocks, and every lookup by record, address or kind goes through it.
 */
#include "devicelink/block_commands.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "devicelink/block_codec.h"
#include "devicelink/connection.h"
#include "devicelink/device_data.h"
#include "devicelink/device_run.h"
#include "devicelink/frame_transfer.h"
#include "devicelink/link_state.h"

namespace devicelink {
namespace {

// A device block: its address and length; entry i of an indexed block follows at
// address + i * n.
struct TBlock {
  uint16_t address;
  uint8_t n;
  // The sum is computed in int and truncated to 16 bits. For kTempParams, Entry(1) gives 0x8100 +
  // 1 * 32 = 0x8120 with the same length 32. The index is not checked here; the callers index
  // their record with at(), which throws before any exchange.
  TBlock Entry(int32_t i) const { return {static_cast<uint16_t>(address + n * i), n}; }
};

// A single record uses its block as it stands. An indexed record (per circuit, relay, output, unit
// or preset) reaches its block through Entry.
constexpr TBlock kLiveValues{0xF800, 80};
constexpr TBlock kTempParams{0x8100, 32};
constexpr TBlock kPressureParams{0x8180, 32};
constexpr TBlock kFlowParams{0x8060, 32};
constexpr TBlock kFlowParams2{0x81C0, 32};
constexpr TBlock kMediumParams{0x82C0, 32};
constexpr TBlock kGasCommon{0x80F0, 16};
constexpr TBlock kAlarmParams{0x8040, 16};
constexpr TBlock kOutputParams{0x8000, 16};
constexpr TBlock kPulseOutputParams{0x8140, 8};
constexpr TBlock kSupplyValues{0x8150, 16};
constexpr TBlock kCorrectionFactors{0x8200, 32};
constexpr TBlock kLimitValues{0x80C0, 16};
constexpr TBlock kUserUnits{0x9000, 16};
constexpr TBlock kPresetValues{0x9120, 4};
constexpr TBlock kDisplayEnable{0x9140, 4};
constexpr TBlock kTrendSettings{0x8178, 4};
constexpr TBlock kUnitSwitches{0x817C, 4};
constexpr TBlock kSystemParams{0x80A0, 16};
constexpr TBlock kOperatingMode{0x80EC, 4};
constexpr TBlock kPasswordBlock{0x80E0, 13};
constexpr TBlock kDeviceIdent{0x80B0, 8};
constexpr TBlock kSerialNo{0x8FC0, 16};
constexpr TBlock kOutputCurrents{0xF900, 16};

// These are the widths passed to Text for a user unit's symbol and for the device password.
constexpr size_t kSymbolBytes = 5;
constexpr size_t kPasswordBytes = 8;

// This builds the four-byte request header: the command byte, then the address high byte first,
// then the length. For address 0x8120 and n = 32 the last three bytes are 0x81, 0x20, 0x20.
std::string Request(uint8_t command, uint16_t address, uint8_t n) {
  std::string m;
  m.push_back(static_cast<char>(command));
  m.push_back(static_cast<char>(address >> 8));
  m.push_back(static_cast<char>(address & 0xFF));
  m.push_back(static_cast<char>(n));
  return m;
}

// ---------------------------------------------------------------------------
// The layouts, one per record type, visited with a TFieldReader or a TFieldWriter.
// R is the record, const when writing.

template <class F, ArrayOf<float> R>
void Layout(F& f, R& values) {
  for (auto& v : values) f.Single(v);
}

template <class F, ArrayOf<uint8_t> R>
void Layout(F& f, R& bytes) {
  for (auto& b : bytes) f.Byte(b);
}

template <class F, RecordOf<float> R>
void Layout(F& f, R& value) {
  // Each PresetValues entry uses this overload, because its block (kPresetValues, length 4) holds
  // just that one value.
  f.Single(value);
}

template <class F, RecordOf<TCircuitValues> R>
void Layout(F& f, R& v) {
  f.Single(v.Value0);
  f.Single(v.Spare1);
  f.Single(v.Spare2);
  f.Single(v.Spare3);
  f.Single(v.Density);
  f.Single(v.Pressure);
  // Temperature is the only field read with Kelvin instead of Single.
  f.Kelvin(v.Temperature);
  f.Single(v.DiffPressure);
  f.Single(v.OperatingFlow);
  f.Single(v.MassFlow);
  f.Single(v.MassTotalA);
  f.Single(v.MassTotalB);
  f.Single(v.FlowOrPower);
  f.Single(v.TotalOrEnergyA);
  f.Single(v.TotalOrEnergyB);
  // OperatingSeconds is the one 32-bit integer among the floats of this block.
  f.DWord(v.OperatingSeconds);
  f.Single(v.Temperature2);
  f.Single(v.Spare4);
  f.Single(v.Spare5);
  f.Single(v.Spare6);
}

template <class F, RecordOf<TTemperatureSettings> R>
void Layout(F& f, R& p) {
  f.Byte(p.Dummy1);
  f.Byte(p.Dummy2);
  f.Byte(p.Kind);
  f.Byte(p.Eq);
  f.Single(p.Min);
  f.Single(p.Max);
  f.Single(p.Dummy4);
  f.Single(p.Diff);
  f.Single(p.Toff);
  f.Single(p.Konst);
  f.Single(p.Dummy3);
}

template <class F, RecordOf<TPressureSettings> R>
void Layout(F& f, R& p) {
  f.Byte(p.Dummy1);
  f.Byte(p.Dummy2);
  f.Byte(p.Kind);
  f.Byte(p.Eq);
  f.Single(p.Hyd);
  f.Single(p.Min);
  f.Single(p.Max);
  f.Single(p.Err);
  f.Single(p.Konst);
  f.Single(p.Dummy3);
  f.Single(p.Dummy4);
}

template <class F, RecordOf<TFlowSettings> R>
void Layout(F& f, R& p) {
  f.Byte(p.Eq);
  f.Byte(p.Kind);
  f.Word(p.MaxFreq);
  f.Single(p.Min);
  f.Single(p.Max);
  f.Single(p.KFak);
  f.Single(p.TKK);
  f.Single(p.BTemp);
  f.Single(p.Schleich);
  f.Single(p.Exp_zahl);
}

template <class F, RecordOf<TDpSettings> R>
void Layout(F& f, R& p) {
  f.Single(p.DesQN);
  f.Single(p.DesT);
  f.Single(p.Desp);
  f.Single(p.Desdp);
  f.Single(p.DesRho);
  f.Single(p.Desdp2);
  f.Single(p.Desdp3);
  f.Single(p.Desdp4);
}

template <class F, RecordOf<TMediumSettings> R>
void Layout(F& f, R& p) {
  f.Byte(p.Dummy1);
  f.Byte(p.Dummy2);
  f.Byte(p.Ready);
  f.Byte(p.Kind);
  f.Single(p.Rho);
  f.Single(p.RN);
  f.Single(p.BT);
  f.Single(p.Bp);
  f.Single(p.BRho);
  f.Single(p.WKapa);
  f.Single(p.Satt_Tol);
}

template <class F, RecordOf<TGasComposition> R>
void Layout(F& f, R& p) {
  f.Single(p.Ho);
  f.Single(p.CO2);
  f.Single(p.H2);
  f.Single(p.Rho);
}

template <class F, RecordOf<TAlarmSettings> R>
void Layout(F& f, R& p) {
  f.Byte(p.Dummy1);
  f.Byte(p.Dummy2);
  f.Byte(p.Param);
  f.Byte(p.Kind);
  f.Single(p.Min);
  f.Single(p.Max);
  f.Single(p.Dummy3);
}

template <class F, RecordOf<TOutputSettings> R>
void Layout(F& f, R& p) {
  f.Byte(p.Dummy1);
  f.Byte(p.Dummy2);
  f.Byte(p.Konstant);
  f.Byte(p.Param);
  f.Single(p.Min);
  f.Single(p.Max);
  f.Single(p.Err);
}

template <class F, RecordOf<TPulseSettings> R>
void Layout(F& f, R& p) {
  f.Byte(p.Dummy1);
  f.Byte(p.Dummy2);
  f.Byte(p.Dummy3);
  f.Byte(p.Kind);
  f.Single(p.Compare);
}

template <class F, RecordOf<TSupplySettings> R>
void Layout(F& f, R& p) {
  f.Single(p.T0);
  f.Single(p.p0);
  f.Single(p.h0);
  f.Single(p.Faktor);
}

template <class F, RecordOf<TLimitValues> R>
void Layout(F& f, R& p) {
  f.Single(p.U_Max);
  f.Single(p.U_Min);
  f.Single(p.L_Max);
  f.Single(p.L_Min);
}

template <class F, RecordOf<TUserUnit> R>
void Layout(F& f, R& u) {
  f.Byte(u.Variant);
  f.Byte(u.SymbolLength);
  f.Byte(u.Decimals);
  // Exactly kSymbolBytes of text travel, whatever SymbolLength holds; SymbolLength goes as its own
  // byte before it.
  f.Text(u.Symbol, kSymbolBytes);
  f.Single(u.Factor);
  f.Single(u.Offset);
}

template <class F, RecordOf<TTrendSettings> R>
void Layout(F& f, R& p) {
  f.Byte(p.Dummy1);
  f.Byte(p.Dummy2);
  f.Byte(p.Param);
  f.Byte(p.Time);
}

template <class F, RecordOf<TUnitSwitches> R>
void Layout(F& f, R& p) {
  f.Byte(p.Kind);
  f.Byte(p.Einheiten);
  f.Byte(p.First);
  f.Byte(p.CalcError);
}

// Dummy3 and Dummy4 never travel: three spare bytes stand in their place, so a read
// leaves them 0 and a write sends zeros.
template <class F, RecordOf<TSystemSettings> R>
void Layout(F& f, R& p) {
  f.Byte(p.SystemTypeFlags);
  f.Byte(p.Anzahl);
  f.Byte(p.KindMask);
  f.Byte(p.Kind);
  f.Byte(p.Lang);
  f.Spare(3);
  f.Single(p.Faktor);
  f.Single(p.Dummy6);
}

template <class F, RecordOf<TPasswordBlock> R>
void Layout(F& f, R& p) {
  // The three password bytes, the active flag, 8 text bytes and one spare byte add up to the 13
  // bytes of kPasswordBlock. A change here must keep that sum, or Decode throws.
  Layout(f, p.PasswordBytes);
  f.Byte(p.PasswordActive);
  f.Text(p.DevicePassword, kPasswordBytes);
  f.Spare(1);
}

// The layout of the record's type.
struct TRecordLayout {
  template <class F, class R>
  void operator()(F& f, R& record) const {
    // This picks the Layout overload for R, so Read, Write and RecordBytes share one field order
    // per record type.
    Layout(f, record);
  }
};

// A fresh record from the whole of a block's data bytes.
template <class T, class L>
T Decode(std::string_view data, L layout) {
  // The record starts value-initialized, so any field the layout does not read keeps its
  // initializer.
  T record{};
  TFieldReader f(data);
  layout(f, record);
  // Bytes left unconsumed mean the layout and the block length disagree. The error is raised
  // before the caller's target is assigned.
  if (f.Left() != 0) throw std::logic_error("device block longer than its layout");
  return record;
}

// Reads a block and stores it only once all of it is decoded, so a failed exchange
// changes nothing.
template <class T, class L = TRecordLayout>
bool Read(TBlock block, T& target, L layout = {}) {
  std::string data;
  // A failed exchange removes the reported mark and leaves the target as it was. Until a read
  // succeeds, a Write of this block outside a whole set throws TUnreportedBlock.
  if (!ReadDeviceBlock(block.address, block.n, data)) {
    MarkReported(block.address, false);
    return false;
  }
  // The data are decoded into a temporary first. If Decode throws, neither the target nor the
  // marks change.
  target = Decode<T>(data, layout);
  MarkReported(block.address, true);
  // A successful read also clears an unconfirmed mark, because the record now holds the device's
  // value again.
  MarkUnconfirmed(block.address, false);
  return true;
}

// A block goes out as this device reported it, with the operator's change: a
// record the device did not report (a file's, another device's, one whose last
// exchange failed) is sent only as part of a whole set. A handler reads it first;
// reaching this is a fault of the program, and nothing is sent.
// After a failed write nobody knows what the device holds. When the device
// may not have it (no acknowledgement, or the run had begun writing when the
// link went down) the record is unconfirmed: it holds the operator's change,
// not the device's value. A whole set's records are the operator's set, which
// its command reports as such.
template <class T, class L = TRecordLayout>
bool Write(TBlock block, const T& source, L layout = {}) {
  TFieldWriter f;
  layout(f, source);
  // The size is checked before anything is sent, so a layout whose size differs from the block
  // never reaches the device. For example, TLimitValues must encode to the 16 bytes of
  // kLimitValues.
  if (f.Data().size() != block.n) {
    throw std::logic_error("device block length differs from its layout");
  }
  const TRun* run = CurrentRun();
  // While offline the check does not apply. Inside a whole-set run any record may go out.
  // Reported() also requires that the mark came from the connection in force.
  if (DeviceOnline && (run == nullptr || !run->WholeSet()) && !Reported(block.address)) {
    throw TUnreportedBlock(block.address);
  }
  // DeviceOnline is read before the exchange, so the decision after a failure uses the link state
  // the write began with.
  const bool online = DeviceOnline;
  // This is the length of the run's NotSent list before this write. If the list has grown after a
  // failure, the block counts as possibly not received.
  const size_t listed = run != nullptr ? run->NotSent().size() : 0;
  if (WriteDeviceBlock(block.address, f.Data())) {
    // The write was acknowledged, so any earlier unconfirmed mark of the block goes.
    MarkUnconfirmed(block.address, false);
    return true;
  }
  // After any failure the record no longer counts as the device's value, so the reported mark goes
  // whatever the cause.
  MarkReported(block.address, false);
  // With a run, a longer NotSent list decides; without one, having been online at the start
  // decides. For example, a write outside a run that fails while online marks the block
  // unconfirmed, while one that fails offline only loses the reported mark.
  const bool missing = run != nullptr ? run->NotSent().size() > listed : online;
  if (missing && (run == nullptr || !run->WholeSet())) MarkUnconfirmed(block.address, true);
  return false;
}

// Calls f(record, block, kind, index) for every parameter record of the set in
// force, with its device block.
template <class F>
void ForEachParameterBlock(F f) {
  // The each helper gives every element of an array record its own entry block, in index order.
  // The one helper passes a single record with index 0.
  const auto each = [&](auto& records, TBlock block, TParameterBlockKind kind) {
    for (size_t i = 0; i < records.size(); ++i) {
      f(records[i], block.Entry(static_cast<int32_t>(i)), kind, static_cast<int>(i));
    }
  };
  const auto one = [&](auto& r, TBlock block, TParameterBlockKind kind) { f(r, block, kind, 0); };
  using K = TParameterBlockKind;
  // Records are visited in this order. The lookups keep the last match, so the order matters only
  // when two visits share an address or a kind and index.
  each(TempParams, kTempParams, K::Temperature);
  each(PressureParams, kPressureParams, K::Pressure);
  each(FlowParams, kFlowParams, K::Flow);
  each(FlowParams2, kFlowParams2, K::Flow2);
  each(MediumParams, kMediumParams, K::Medium);
  one(GasCommon, kGasCommon, K::Gas);
  each(SupplyValues, kSupplyValues, K::Supply);
  each(PulseOutputParams, kPulseOutputParams, K::PulseOutput);
  each(AlarmParams, kAlarmParams, K::Relay);
  each(OutputParams, kOutputParams, K::AnalogOutput);
  one(UnitSwitches, kUnitSwitches, K::UnitSwitches);
  each(UserUnits, kUserUnits, K::UserUnit);
  one(TrendSettings, kTrendSettings, K::Trend);
  each(CorrectionFactors, kCorrectionFactors, K::Correction);
  one(LimitValues, kLimitValues, K::Limits);
  one(SystemParams, kSystemParams, K::System);
  each(PresetValues, kPresetValues, K::Preset);
  one(DisplayEnable, kDisplayEnable, K::DisplayEnable);
  one(OperatingMode, kOperatingMode, K::OperatingMode);
}

// The block of a parameter record of the set in force, found by where it lies.
std::optional<TBlock> BlockOf(const void* record) {
  std::optional<TBlock> found;
  ForEachParameterBlock([&](const auto& r, TBlock block, TParameterBlockKind, int) {
    // Records are matched by object address, not by value. Only a record inside CurrentParameters,
    // or OperatingMode, is found, never a copy such as one returned by Capture.
    if (static_cast<const void*>(&r) == record) found = block;
  });
  return found;
}

}  // namespace

std::string HexAddress(uint16_t address) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // The four nibbles are taken from the highest down, so the text always has four digits; 0x00F8
  // gives 00F8.
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(address >> shift) & 0xF];
  return text;
}

// The message names the address in four hex digits, for example block 8120 for TempParams[1].
// Address() returns the number for the handler.
TUnreportedBlock::TUnreportedBlock(uint16_t block_address)
    : std::logic_error("block " + HexAddress(block_address) +
                       " was not read from this device: nothing was sent"),
      address_(block_address) {}

uint16_t BlockAddressOfRecord(const void* record) {
  const std::optional<TBlock> block = BlockOf(record);
  // Any pointer not visited by ForEachParameterBlock throws, for example a field inside a record
  // or a copied record.
  if (!block) throw std::logic_error("not a parameter record of the set in force");
  return block->address;
}

bool Reported(uint16_t block_address) {
  // No mark, no connection in force, or a mark from another connection number each give false. A
  // mark made before a reopening still counts when ConnectionIdentified continued the earlier
  // number.
  const auto mark = CurrentParameters.ReportedBlocks.find(block_address);
  if (mark == CurrentParameters.ReportedBlocks.end()) return false;
  const TConnection connection = CurrentConnection();
  return !connection.Empty() && mark->second == connection.number;
}

std::optional<TParameterBlock> ParameterBlockAt(uint16_t block_address) {
  std::optional<TParameterBlock> found;
  // For example, 0x8120 gives {Temperature, 1}. An address between entries, or one outside the
  // parameter set such as kLiveValues, gives none.
  ForEachParameterBlock([&](const auto&, TBlock block, TParameterBlockKind kind, int index) {
    if (block.address == block_address) found = TParameterBlock{kind, index};
  });
  return found;
}

std::optional<uint16_t> ParameterBlockAddress(TParameterBlock block) {
  std::optional<uint16_t> found;
  // {Gas, 0} gives the address of kGasCommon. {Gas, 1} matches nothing, because single records are
  // visited with index 0 only, and an array index past the end likewise gives none.
  ForEachParameterBlock([&](const auto&, TBlock b, TParameterBlockKind kind, int index) {
    if (kind == block.kind && index == block.index) found = b.address;
  });
  return found;
}

std::string RecordBytes(uint16_t block_address) {
  std::optional<std::string> bytes;
  ForEachParameterBlock([&](const auto& r, TBlock block, TParameterBlockKind, int) {
    if (block.address != block_address) return;
    TFieldWriter f;
    // The record is encoded with the layout Write uses, so the bytes equal what would be sent for
    // the record in force, without the length check or any exchange.
    TRecordLayout{}(f, r);
    bytes = f.Data();
  });
  if (!bytes) throw std::logic_error("no parameter block at " + HexAddress(block_address));
  return *bytes;
}

bool ReadDeviceBlock(uint16_t address, uint8_t n, std::string& data) {
  std::string message = Request(kReadRequest, address, n);
  // This fails without touching data when the exchange fails or the reply is shorter than four
  // header bytes plus n. Bytes beyond those n are dropped.
  if (!TransferFrame(message, kMaxMessage, n + 4)) return false;
  if (message.size() < static_cast<size_t>(n) + 4) return false;
  data = message.substr(4, n);
  return true;
}

bool WriteDeviceBlock(uint16_t address, const std::string& data) {
  // The length is checked before any exchange. An empty block or one over 240 bytes raises
  // std::length_error, which also keeps the size within the single length byte.
  if (data.empty() || data.size() > 240) throw std::length_error("device block of bad length");
  // The header is followed by the data, so a 16-byte record goes out as a 20-byte message.
  std::string message = Request(kWriteRequest, address, static_cast<uint8_t>(data.size())) + data;
  return TransferFrame(message, kMaxMessage, 1);
}

// Each indexed wrapper uses at(), so a bad index raises std::out_of_range before any exchange. The
// block address follows from Entry with the same index.
bool ReadLiveValues(int32_t ch) { return Read(kLiveValues.Entry(ch), LiveValues.at(ch)); }

bool ReadTempParams(int32_t ch) { return Read(kTempParams.Entry(ch), TempParams.at(ch)); }
bool WriteTempParams(int32_t ch) { return Write(kTempParams.Entry(ch), TempParams.at(ch)); }

bool ReadPressureParams(int32_t ch) {
  return Read(kPressureParams.Entry(ch), PressureParams.at(ch));
}
bool WritePressureParams(int32_t ch) {
  return Write(kPressureParams.Entry(ch), PressureParams.at(ch));
}

bool ReadFlowParams(int32_t ch) { return Read(kFlowParams.Entry(ch), FlowParams.at(ch)); }
bool WriteFlowParams(int32_t ch) { return Write(kFlowParams.Entry(ch), FlowParams.at(ch)); }

bool ReadFlowParams2(int32_t ch) { return Read(kFlowParams2.Entry(ch), FlowParams2.at(ch)); }
bool WriteFlowParams2(int32_t ch) { return Write(kFlowParams2.Entry(ch), FlowParams2.at(ch)); }

bool ReadMediumParams(int32_t ch) { return Read(kMediumParams.Entry(ch), MediumParams.at(ch)); }
bool WriteMediumParams(int32_t ch) { return Write(kMediumParams.Entry(ch), MediumParams.at(ch)); }

bool ReadGasCommon() { return Read(kGasCommon, GasCommon); }
bool WriteGasCommon() { return Write(kGasCommon, GasCommon); }

bool ReadAlarmParams(int32_t i) { return Read(kAlarmParams.Entry(i), AlarmParams.at(i)); }
bool WriteAlarmParams(int32_t i) { return Write(kAlarmParams.Entry(i), AlarmParams.at(i)); }

bool ReadOutputParams(int32_t i) { return Read(kOutputParams.Entry(i), OutputParams.at(i)); }
bool WriteOutputParams(int32_t i) { return Write(kOutputParams.Entry(i), OutputParams.at(i)); }

bool ReadPulseOutputParams(int32_t ch) {
  return Read(kPulseOutputParams.Entry(ch), PulseOutputParams.at(ch));
}
bool WritePulseOutputParams(int32_t ch) {
  return Write(kPulseOutputParams.Entry(ch), PulseOutputParams.at(ch));
}

bool ReadSupplyValues(int32_t ch) { return Read(kSupplyValues.Entry(ch), SupplyValues.at(ch)); }
bool WriteSupplyValues(int32_t ch) { return Write(kSupplyValues.Entry(ch), SupplyValues.at(ch)); }

bool ReadCorrectionFactors(int32_t ch) {
  return Read(kCorrectionFactors.Entry(ch), CorrectionFactors.at(ch));
}
bool WriteCorrectionFactors(int32_t ch) {
  return Write(kCorrectionFactors.Entry(ch), CorrectionFactors.at(ch));
}

bool ReadLimitValues() { return Read(kLimitValues, LimitValues); }
bool WriteLimitValues() { return Write(kLimitValues, LimitValues); }

// The uint8_t index widens for Entry, so unit 3 lies at 0x9000 + 3 * 16 = 0x9030. at() rejects
// indexes of 16 and above.
bool ReadUserUnit(uint8_t i) { return Read(kUserUnits.Entry(i), UserUnits.at(i)); }
bool WriteUserUnit(uint8_t i) { return Write(kUserUnits.Entry(i), UserUnits.at(i)); }

bool ReadPresetValue(int32_t i) { return Read(kPresetValues.Entry(i), PresetValues.at(i)); }
bool WritePresetValue(int32_t i) { return Write(kPresetValues.Entry(i), PresetValues.at(i)); }

bool ReadDisplayEnable() { return Read(kDisplayEnable, DisplayEnable); }
bool WriteDisplayEnable() { return Write(kDisplayEnable, DisplayEnable); }

bool ReadTrendSettings() { return Read(kTrendSettings, TrendSettings); }
bool WriteTrendSettings() { return Write(kTrendSettings, TrendSettings); }

bool ReadUnitSwitches() { return Read(kUnitSwitches, UnitSwitches); }
bool WriteUnitSwitches() { return Write(kUnitSwitches, UnitSwitches); }

bool ReadSystemParams() { return Read(kSystemParams, SystemParams); }
bool WriteSystemParams() { return Write(kSystemParams, SystemParams); }

bool ReadOperatingMode() { return Read(kOperatingMode, OperatingMode); }
bool WriteOperatingMode() { return Write(kOperatingMode, OperatingMode); }

// The password block, like the identity, serial number, live values and output currents, has no
// write command here.
bool ReadPasswordBlock() { return Read(kPasswordBlock, PasswordBlock); }

bool ReadDeviceIdent() {
  // This one-off layout reads all 8 bytes as text, so Decode's leftover check still applies to the
  // string.
  return Read(kDeviceIdent, DeviceIdent, [](TFieldReader& f, std::string& text) {
    f.Text(text, kDeviceIdent.n);
  });
}

bool ReadSerialNo() {
  return Read(kSerialNo, DeviceSerialNo, [](TFieldReader& f, std::string& text) {
    f.Text(text, kSerialNo.n);
    // Bytes below 32 become blanks. The cast to uint8_t keeps bytes of 128 and above, which a
    // signed char would see as negative.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 32; }, ' ');
  });
}

bool ReadOutputCurrents() { return Read(kOutputCurrents, OutputCurrents); }

bool ReadCircuitParams(int32_t ch) {
  // The && chain stops at the first failed read. Records read before the failure stay stored, and
  // later ones are left unchanged. The gas values and the four analog outputs do not depend on ch.
  return ReadTempParams(ch) && ReadPressureParams(ch) && ReadFlowParams(ch) &&
         ReadFlowParams2(ch) && ReadMediumParams(ch) && ReadGasCommon() && ReadOutputParams(0) &&
         ReadOutputParams(1) && ReadOutputParams(2) && ReadOutputParams(3);
}

}  // namespace devicelink
