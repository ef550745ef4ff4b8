/*
 * Simulates a flow device's memory image behind a framed serial protocol. Receive hands bytes to
 * the parser, and each complete frame is handled under mutex_. The image is first brought up to
 * date (live circuit values, analog output currents, the running clock), a queued fault may be
 * taken, and then a read is echoed with its data and checksum, or a write is stored and
 * acknowledged. Each request leaves a RequestRecord; waiters and the observer are told only after
 * the lock is released. Public methods take mutex_, and methods ending in Locked expect it held.
 * Device time is a base in seconds plus the whole seconds elapsed since the steady-time
 * millisecond when it was set.
 */
#include "tools/flowsim/simulator.h"

#include <algorithm>
#include <cmath>

#include "tools/flowsim/analog_outputs.h"
#include "tools/flowsim/device_map.h"

namespace flowsim {

namespace {

constexpr int kBaudTable[8] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// Range test with 16-bit wraparound, so an area running past 0xFFFF continues at 0: for start
// 0xFFFE, count 4 and address 1, (1 - 0xFFFE) is 3 as uint16, which is below 4. A count of 0 is
// treated as 1, so a zero-length frame still matches its start address.
bool Covers(std::uint16_t start, std::size_t count, std::uint16_t address) {
  return static_cast<std::uint16_t>(address - start) < std::max<std::size_t>(count, 1);
}

// Tests each address of the first range against the area, one by one, so the cost grows with
// count. Unlike Covers, a count of 0 yields false.
bool Overlaps(std::uint16_t start, std::size_t count, std::uint16_t areaStart,
              std::size_t areaSize) {
  for (std::size_t i = 0; i < count; ++i) {
    if (Covers(areaStart, areaSize, static_cast<std::uint16_t>(start + i))) return true;
  }
  return false;
}

// Device text is single-byte: Latin-1 letters from UTF-8, anything else '?'.
std::string ToDeviceText(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // The lead bytes 0xC2 and 0xC3 encode U+0080..U+00FF, and the lead's low two bits become the
    // top two bits of the Latin-1 byte. For "é" (C3 A9): (0x03 << 6) | 0x29 = 0xE9. A lead at the
    // very end falls through to '?'.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) ++i;
      out += '?';
    }
  }
  return out;
}

// Rounds toward negative infinity, unlike C++ '/'. For -1500 / 1000 the truncated quotient is -1;
// the remainder is nonzero and the signs differ, so the result is -2. Device seconds therefore
// step at whole-second boundaries even when nowMs lies before clockBaseMs_.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

const char* FaultName(FaultKind kind) {
  switch (kind) {
    case FaultKind::NoAnswer:
      return "no answer";
    case FaultKind::ShortReply:
      return "short reply";
    case FaultKind::LateReply:
      return "late reply";
    case FaultKind::BadChecksum:
      return "bad checksum";
    case FaultKind::Reject:
      return "reject";
    case FaultKind::WrongEcho:
      return "wrong echo";
  }
  return "?";
}

// Monotonic milliseconds, unaffected by wall-clock changes; only differences between two values
// mean anything.
std::int64_t FlowSimulator::SteadyMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Process time and the device clock both start at startMs_. A negative turnaround is clamped to 0.
// The lock is taken only for the steps that write image_.
FlowSimulator::FlowSimulator(SimulatorOptions options, TimeSource now)
    : options_(std::move(options)), now_(std::move(now)) {
  const CivilTime start = options_.startTime.value_or(LocalTimeNow());
  ApplyPreset(image_, options_.setup, start);
  const auto processes = PresetProcesses(options_.setup);
  for (int ch = 0; ch < 2; ++ch) processes_[ch] = LiveProcess(processes[ch]);
  startMs_ = now_();
  clockBaseSeconds_ = SecondsFromCivil(start);
  clockBaseMs_ = startMs_;
  paceBaud_ = options_.paceBaud;
  turnaroundMs_ = std::max(options_.turnaroundMs, 0);
  std::lock_guard lock(mutex_);
  if (options_.password) PutPasswordLocked(*options_.password);
  UpdateLocked(startMs_);
}

// Client writes go through StoreLocked, which skips these bytes one at a time. WriteMemory writes
// them directly.
bool FlowSimulator::IsReadOnly(std::uint16_t address) {
  return Covers(map::kIdentification, 8, address) || Covers(map::kPasswordBlock, 12, address) ||
         Covers(map::kSerialNumber, 16, address) || address >= map::kLiveValues;
}

// Called before every read of the image, so live values, currents and clock digits reflect nowMs.
void FlowSimulator::UpdateLocked(std::int64_t nowMs) {
  const double seconds = static_cast<double>(nowMs - startMs_) / 1000.0;
  for (int ch = 0; ch < 2; ++ch) {
    processes_[ch].AdvanceTo(seconds);
    processes_[ch].WriteBlock(image_, map::LiveValues(ch));
  }
  // Analog outputs follow their configured source over their scale, within the
  // limit set of the current loops. A single-circuit device has one output.
  OutputInputs in;
  in.model = options_.setup.model;
  for (int ch = 0; ch < 2; ++ch) {
    in.circuit[ch] = processes_[ch].At(seconds);
    in.active[ch] = processes_[ch].process().active;
  }
  in.calorificValue = image_.GetFloat(map::kGasCommon);
  const LoopLimits limits = LimitsFromFractions(image_.GetFloat(map::kLimitValues + 4),
                                                image_.GetFloat(map::kLimitValues + 8));
  // Outputs that are not fitted get a current of 0.
  const int fitted = options_.setup.singleCircuit ? 1 : 4;
  for (int i = 0; i < 4; ++i) {
    // Each output has a 16-byte parameter block and a 4-byte current slot. Output 2, for example,
    // reads its parameters at kOutputParams + 32 and writes its current to kOutputCurrents + 8.
    const std::uint16_t block = static_cast<std::uint16_t>(map::kOutputParams + 16 * i);
    OutputSettings output;
    output.fixedTenthsMa = image_.Get8(static_cast<std::uint16_t>(block + 2));
    output.source = image_.Get8(static_cast<std::uint16_t>(block + 3));
    output.scaleLow = image_.GetFloat(static_cast<std::uint16_t>(block + 4));
    output.scaleHigh = image_.GetFloat(static_cast<std::uint16_t>(block + 8));
    output.errorMa = image_.GetFloat(static_cast<std::uint16_t>(block + 12));
    const double current = i < fitted ? OutputCurrent(output, in, limits) : 0.0;
    image_.PutFloat(static_cast<std::uint16_t>(map::kOutputCurrents + 4 * i),
                    static_cast<float>(current));
  }
  // A stopped clock keeps whatever digits were last written.
  if (clockRunning_) {
    // With a base of 1000 s set at 5000 ms and nowMs at 7999, the clock reads 1000 + 2 = 1002 s.
    const std::int64_t now = clockBaseSeconds_ + FloorDiv(nowMs - clockBaseMs_, 1000);
    const auto digits = EncodeClockDigits(CivilFromSeconds(now));
    image_.Write(map::kClock, digits);
  }
}

void FlowSimulator::PutPasswordLocked(std::optional<std::string_view> text) {
  // Padded with '-' and cut to 8 characters: "abc" becomes "abc-----". Without text the block
  // holds eight dashes and the flag byte at +3 is 0.
  const std::string device = text ? (ToDeviceText(*text) + "--------").substr(0, 8) : "--------";
  image_.Put8(static_cast<std::uint16_t>(map::kPasswordBlock + 3), text ? 1 : 0);
  image_.PutText(static_cast<std::uint16_t>(map::kPasswordBlock + 4), device, 8);
}

void FlowSimulator::StoreLocked(std::uint16_t address, std::span<const std::uint8_t> data) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto a = static_cast<std::uint16_t>(address + i);
    // A write that spans read-only bytes silently stores only the writable ones.
    if (!IsReadOnly(a)) image_.Put8(a, data[i]);
  }
  // All clock digits are read back, including any left unchanged. If they decode to a real time,
  // the clock restarts from that time at now_(); otherwise it stops and its base is left as it
  // was.
  if (Overlaps(address, data.size(), map::kClock, map::kClockDigits)) {
    const auto digits = image_.Read(map::kClock, map::kClockDigits);
    const auto time = DecodeClockDigits(std::span<const std::uint8_t, 12>(digits.data(), 12));
    // A clock set to no real time stops with the digits as written.
    clockRunning_ = time.has_value();
    if (time) {
      clockBaseSeconds_ = SecondsFromCivil(*time);
      clockBaseMs_ = now_();
    }
  }
}

std::optional<FlowSimulator::PendingFault> FlowSimulator::TakeFaultLocked(const Frame& frame) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    const bool readOnlyKind =
        it->kind == FaultKind::BadChecksum || it->kind == FaultKind::WrongEcho;
    // BadChecksum and WrongEcho alter only read replies, so they wait for a read and are not used
    // up by writes.
    if (readOnlyKind && frame.kind != Frame::Kind::Read) continue;
    if (it->address && !Covers(frame.address, frame.count, *it->address)) continue;
    PendingFault taken = *it;
    // A positive count is decremented, and the fault is erased when it reaches 0. A negative count
    // never reaches 0, so the fault stays until ClearFaults. The copy is taken first because erase
    // invalidates `it`.
    if (it->remaining > 0 && --it->remaining == 0) faults_.erase(it);
    return taken;
  }
  return std::nullopt;
}

Reply FlowSimulator::HandleLocked(const Frame& frame, std::int64_t nowMs, RequestRecord& record) {
  // Updated first, so a read returns the values as of this frame.
  UpdateLocked(nowMs);
  record.timeMs = nowMs;
  record.wallTime = std::chrono::system_clock::now();
  record.request = frame.raw;

  const auto fault = TakeFaultLocked(frame);
  Reply reply;
  reply.paceBaud = paceBaud_;
  reply.delayMs = turnaroundMs_;
  if (fault && fault->kind == FaultKind::Reject) {
    // Reject replaces the whole reply, and a rejected write is not stored.
    reply.bytes = {kRejectByte};
  } else if (frame.kind == Frame::Kind::Read) {
    reply.bytes = frame.raw;
    if (fault && fault->kind == FaultKind::WrongEcho) {
      const auto other = static_cast<std::uint16_t>(frame.address + 1);
      // Bytes 1 and 2 of the echo carry the address high byte first; they are replaced with
      // address + 1.
      reply.bytes[1] = static_cast<std::uint8_t>(other >> 8);
      reply.bytes[2] = static_cast<std::uint8_t>(other);
    }
    const auto data = image_.Read(frame.address, frame.count);
    reply.bytes.insert(reply.bytes.end(), data.begin(), data.end());
    AppendChecksum(reply.bytes);
    // Flipped after AppendChecksum, so only the checksum byte is spoiled.
    if (fault && fault->kind == FaultKind::BadChecksum) reply.bytes.back() ^= 0x01;
  } else if (!frame.checksumOk) {
    reply.bytes = {kRejectByte};
  } else {
    StoreLocked(frame.address, frame.data);
    reply.bytes = {kAcceptByte};
    // A new baud index takes effect after the reply, as on the device's own port.
    if (paceBaud_ > 0 && Overlaps(frame.address, frame.count, map::kOperatingMode, 1)) {
      const int index = image_.Get8(map::kOperatingMode);
      if (index >= 0 && index < 8) paceBaud_ = kBaudTable[index];
    }
  }
  if (fault) {
    switch (fault->kind) {
      case FaultKind::NoAnswer:
        // The frame was still handled, so a write under NoAnswer has been stored.
        reply.bytes.clear();
        break;
      case FaultKind::ShortReply:
        // Keeps the first half, rounded down: a 9-byte read reply keeps 4 bytes, and a 1-byte
        // accept becomes empty.
        reply.bytes.resize(reply.bytes.size() / 2);
        break;
      case FaultKind::LateReply:
        reply.delayMs += fault->delayMs;
        break;
      default:
        break;
    }
    record.fault = fault->kind;
  }
  record.reply = reply.bytes;
  record.delayMs = reply.delayMs;
  return reply;
}

std::vector<Reply> FlowSimulator::Receive(std::span<const std::uint8_t> bytes) {
  std::vector<Reply> replies;
  std::vector<RequestRecord> added;
  Observer observer;
  {
    std::lock_guard lock(mutex_);
    const std::int64_t now = now_();
    // Every frame completed by one call shares one timestamp.
    for (const Frame& frame : parser_.Feed(bytes, now)) {
      RequestRecord record;
      replies.push_back(HandleLocked(frame, now, record));
      requests_.push_back(record);
      added.push_back(std::move(record));
    }
    // The observer is copied under the lock and called after it is released, so it runs without
    // holding mutex_.
    observer = observer_;
  }
  if (!added.empty()) {
    requestAdded_.notify_all();
    if (observer) {
      for (const RequestRecord& r : added) observer(r);
    }
  }
  return replies;
}

void FlowSimulator::Poll() {
  std::lock_guard lock(mutex_);
  // Lets the parser drop a partial frame whose deadline has passed even when no new bytes arrive;
  // PartialFrameDeadline tells when this is due.
  parser_.Expire(now_());
}

std::optional<std::int64_t> FlowSimulator::PartialFrameDeadline() const {
  std::lock_guard lock(mutex_);
  return parser_.Deadline();
}

std::size_t FlowSimulator::DiscardedBytes() const {
  std::lock_guard lock(mutex_);
  return parser_.DiscardedBytes();
}

void FlowSimulator::InjectFault(FaultKind kind, int count, int delayMs) {
  // A count of 0 is ignored, and a negative count gives a fault that persists. delayMs is used
  // only by LateReply.
  if (count == 0) return;
  std::lock_guard lock(mutex_);
  faults_.push_back(PendingFault{kind, std::nullopt, count, delayMs});
}

void FlowSimulator::InjectFaultAt(FaultKind kind, std::uint16_t address, int count, int delayMs) {
  if (count == 0) return;
  std::lock_guard lock(mutex_);
  faults_.push_back(PendingFault{kind, address, count, delayMs});
}

void FlowSimulator::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::size_t FlowSimulator::PendingFaults() const {
  std::lock_guard lock(mutex_);
  return faults_.size();
}

void FlowSimulator::SetPacing(int baud) {
  std::lock_guard lock(mutex_);
  // A value of 0 turns pacing off, and with it the baud-index follow in HandleLocked.
  paceBaud_ = std::max(baud, 0);
}

int FlowSimulator::PacingBaud() const {
  std::lock_guard lock(mutex_);
  return paceBaud_;
}

void FlowSimulator::SetTurnaround(int ms) {
  std::lock_guard lock(mutex_);
  turnaroundMs_ = std::max(ms, 0);
}

int FlowSimulator::Turnaround() const {
  std::lock_guard lock(mutex_);
  return turnaroundMs_;
}

void FlowSimulator::EnablePassword(std::string_view text) {
  std::lock_guard lock(mutex_);
  PutPasswordLocked(text);
}

void FlowSimulator::DisablePassword() {
  std::lock_guard lock(mutex_);
  PutPasswordLocked(std::nullopt);
}

std::vector<RequestRecord> FlowSimulator::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t FlowSimulator::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

void FlowSimulator::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

bool FlowSimulator::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Compares against the total kept since the last ClearRequests, not against new arrivals.
  // Returns false on timeout.
  return requestAdded_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void FlowSimulator::SetObserver(Observer observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

std::vector<std::uint8_t> FlowSimulator::ReadMemory(std::uint16_t address, std::size_t count) {
  std::lock_guard lock(mutex_);
  UpdateLocked(now_());
  return image_.Read(address, count);
}

void FlowSimulator::WriteMemory(std::uint16_t address, std::span<const std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  UpdateLocked(now_());
  // Writes every byte, read-only ones included. When the clock digits are touched, StoreLocked
  // then re-evaluates the clock from the digits just written.
  image_.Write(address, data);
  if (Overlaps(address, data.size(), map::kClock, map::kClockDigits)) StoreLocked(address, data);
}

CivilTime FlowSimulator::DeviceTime() {
  std::lock_guard lock(mutex_);
  const std::int64_t nowMs = now_();
  UpdateLocked(nowMs);
  // A stopped clock reports its base time without any elapsed seconds.
  return CivilFromSeconds(clockBaseSeconds_ +
                          (clockRunning_ ? FloorDiv(nowMs - clockBaseMs_, 1000) : 0));
}

bool FlowSimulator::ClockRunning() {
  std::lock_guard lock(mutex_);
  return clockRunning_;
}

void FlowSimulator::RecordTrendSample() {
  std::lock_guard lock(mutex_);
  const std::int64_t nowMs = now_();
  UpdateLocked(nowMs);
  // Header byte +1 holds the newest block index; an out-of-range value is clamped to the last
  // block.
  int newest = image_.Get8(static_cast<std::uint16_t>(map::kTrendHeader + 1));
  if (newest >= map::kTrendBlockCount) newest = map::kTrendBlockCount - 1;
  std::uint16_t block = map::TrendBlock(newest);
  int count = image_.Get8(static_cast<std::uint16_t>(block + 7));
  // A block's sample count is at byte 7. A full block, or byte 0 above 2, moves on to the next
  // block, wrapping to 0; wrapping sets the header's first byte to 2.
  if (count >= map::kTrendSamples || image_.Get8(block) > 2) {
    newest = (newest + 1) % map::kTrendBlockCount;
    block = map::TrendBlock(newest);
    if (newest == 0) image_.Put8(map::kTrendHeader, 2);
    image_.Put8(static_cast<std::uint16_t>(map::kTrendHeader + 1),
                static_cast<std::uint8_t>(newest));
    const int interval = std::clamp<int>(image_.Get8(map::kTrendSettings + 3), 1, 100);
    const CivilTime t = CivilFromSeconds(
        clockBaseSeconds_ + (clockRunning_ ? FloorDiv(nowMs - clockBaseMs_, 1000) : 0));
    // The new block is filled with 0xFF, then stamped with its interval (clamped to 1..100), the
    // two-digit year, the month, day, hour and minute.
    image_.Fill(block, map::kTrendBlockSize, 0xFF);
    const std::uint8_t stamp[8] = {0,
                                   static_cast<std::uint8_t>(interval),
                                   static_cast<std::uint8_t>(t.year % 100),
                                   static_cast<std::uint8_t>(t.month),
                                   static_cast<std::uint8_t>(t.day),
                                   static_cast<std::uint8_t>(t.hour),
                                   static_cast<std::uint8_t>(t.minute),
                                   0};
    image_.Write(block, stamp);
    count = 0;
  }
  // Samples come from circuit 0 only. At count 3, the temperature in tenths of kelvin goes to
  // block + 14, the pressure to +134, the flow to +260 and the mass flow to +500.
  const CircuitSnapshot s = processes_[0].At(static_cast<double>(nowMs - startMs_) / 1000.0);
  const bool gas = processes_[0].process().model == DeviceModel::Gas;
  image_.Put16(static_cast<std::uint16_t>(block + 8 + 2 * count),
               static_cast<std::uint16_t>(std::lround(s.temperatureK * 10)));
  image_.Put16(static_cast<std::uint16_t>(block + 128 + 2 * count),
               static_cast<std::uint16_t>(std::lround(s.pressureKpa)));
  image_.PutFloat(static_cast<std::uint16_t>(block + 248 + 4 * count),
                  static_cast<float>(gas ? s.flowOrPower : s.operatingFlow));
  image_.PutFloat(static_cast<std::uint16_t>(block + 488 + 4 * count),
                  static_cast<float>(s.massFlow));
  image_.Put8(static_cast<std::uint16_t>(block + 7), static_cast<std::uint8_t>(count + 1));
}

void FlowSimulator::SetDeviceTime(const CivilTime& time) {
  std::lock_guard lock(mutex_);
  clockBaseSeconds_ = SecondsFromCivil(time);
  clockBaseMs_ = now_();
  // Restarts a stopped clock as well; UpdateLocked then rewrites the digits.
  clockRunning_ = true;
  UpdateLocked(clockBaseMs_);
}

}  // namespace flowsim
