/*
 * Turns a failed port opening into a TPortFailure record and into the words shown for it.
 * CurrentPortFailure sorts the exception being handled by type, and MissingPortFailure gives the
 * no-device kind without any exception. Both build the record through Failure, which finds where
 * the COM number leads on disk. PortFailureText and PortFailureShort then pick a program text by
 * kind, in a long and a short form. The remaining functions word a silent device and a lost link,
 * with the moment the link went down.
 */
#include "services/port_failure.h"

#include <filesystem>

#include "platform/port_names.h"
#include "platform/text_encoding.h"
#include "serial/sio_errors.h"
#include "services/program_texts.h"

namespace services {
namespace {

namespace fs = std::filesystem;

// Where a COM number leads: the target of its entry in the ports folder, followed
// even when it dangles (an unplugged adapter is named by the path it had), or the
// built-in port.
TPortFailure Failure(TPortFailureKind kind, uint32_t comNumber, std::string message = {}) {
  TPortFailure f{kind, comNumber, platform::PortDevicePath("COM" + std::to_string(comNumber)),
                 false, std::move(message)};
  std::error_code ec;
  fs::path target = f.device_path;
  // Mapped is decided on the unresolved path, before any link is followed: it is true only when
  // the port's device path is exactly the link path for this number.
  f.mapped = !target.empty() && target.string() == platform::PortLinkPath(comNumber);
  // Only one level of link is read here, and a relative target is taken against the link's own
  // folder. If the link cannot be read, the record keeps the unresolved path.
  if (fs::is_symlink(target, ec)) {
    const fs::path link = fs::read_symlink(target, ec);
    if (ec) return f;
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  // weakly_canonical resolves the part that exists and keeps the rest as written, so a dangling
  // target still yields a path. On an error, the lexically normalised target is used instead.
  const fs::path resolved = fs::weakly_canonical(target, ec);
  f.device_path = ec ? target.lexically_normal().string() : resolved.string();
  return f;
}

}  // namespace

TPortFailure CurrentPortFailure(uint32_t comNumber) {
  try {
    // Rethrowing the exception in flight lets the catch clauses below sort it by type. Called with
    // no exception being handled, a bare throw ends the program through std::terminate.
    throw;
  } catch (const serial::EInOutError& e) {
    // The port raises access denied for missing permissions as this error;
    // a port that is merely in use comes as "already open".
    if (e.ErrorCode == 5) return Failure(TPortFailureKind::kPermissionDenied, comNumber);
    return Failure(TPortFailureKind::kOther, comNumber, e.what());
  } catch (const serial::EAlreadyOpen&) {
    return Failure(TPortFailureKind::kInUse, comNumber);
  } catch (const serial::EBadId&) {
    return Failure(TPortFailureKind::kNoSuchDevice, comNumber);
  } catch (const std::exception& e) {
    return Failure(TPortFailureKind::kOther, comNumber, e.what());
  } catch (...) {
    return Failure(TPortFailureKind::kOther, comNumber);
  }
}

TPortFailure MissingPortFailure(uint32_t comNumber) {
  return Failure(TPortFailureKind::kNoSuchDevice, comNumber);
}

std::string PortFailureText(const TPortFailure& failure) {
  namespace ids = text_id;
  const std::string com = "COM" + std::to_string(failure.com_number);
  const std::string port = com + " (" + failure.device_path + ")";
  switch (failure.kind) {
    case TPortFailureKind::kNone:
      return {};
    case TPortFailureKind::kPermissionDenied:
      return ProgramText(ids::kPortDenied, {port});
    case TPortFailureKind::kInUse:
      return ProgramText(ids::kPortInUse, {port});
    case TPortFailureKind::kNoSuchDevice:
      // A mapped number means its link exists but leads nowhere, so the unplugged text is used. An
      // unmapped number gets the missing text. Both texts get the same three arguments.
      return ProgramText(failure.mapped ? ids::kPortUnplugged : ids::kPortMissing,
                         {com, failure.device_path, platform::PortLinkPath(failure.com_number)});
    case TPortFailureKind::kOther:
      if (failure.message.empty()) return ProgramText(ids::kPortFailed, {port});
      return ProgramText(ids::kPortFailedWhy, {port, failure.message});
  }
  // Reached only for a kind value outside the enumerators.
  return {};
}

std::string PortFailureShort(const TPortFailure& failure) {
  namespace ids = text_id;
  const std::string com = "COM" + std::to_string(failure.com_number);
  // The link as the ports folder holds it, without the data folder's path.
  const std::string link = "ports/com" + std::to_string(failure.com_number);
  switch (failure.kind) {
    case TPortFailureKind::kNone:
      return {};
    case TPortFailureKind::kPermissionDenied:
      return ProgramText(ids::kPortDeniedShort, {com});
    case TPortFailureKind::kInUse:
      return ProgramText(ids::kPortInUseShort, {com});
    case TPortFailureKind::kNoSuchDevice:
      if (failure.mapped) return ProgramText(ids::kPortUnpluggedShort, {com, link});
      return ProgramText(ids::kPortMissingShort, {com, failure.device_path, link});
    case TPortFailureKind::kOther:
      return ProgramText(ids::kPortFailedShort, {com});
  }
  return {};
}

std::string DeviceSilentText(uint32_t comNumber, int32_t baud) {
  // The kind is irrelevant here: the record is built only for its resolved device path.
  const TPortFailure f = Failure(TPortFailureKind::kNone, comNumber);
  return ProgramText(text_id::kDeviceSilent,
                     {"COM" + std::to_string(comNumber), f.device_path, std::to_string(baud)});
}

std::string LinkLostText(const platform::LocalDateTime& since) {
  using platform::ZeroPad;
  // Each field is zero-padded, so hour 9, minute 5 and second 0 give "09:05:00" in the time part.
  const std::string when = ZeroPad(since.day, 2) + "." + ZeroPad(since.month, 2) + "." +
                           ZeroPad(since.year, 4) + " " + ZeroPad(since.hour, 2) + ":" +
                           ZeroPad(since.minute, 2) + ":" + ZeroPad(since.second, 2);
  return ProgramText(text_id::kLinkLost, {when});
}

std::string LinkLostShort(const platform::LocalDateTime& since,
                          const platform::LocalDateTime& now) {
  using platform::ZeroPad;
  std::string when = ZeroPad(since.hour, 2) + ":" + ZeroPad(since.minute, 2) + ":" +
                     ZeroPad(since.second, 2);
  // The day is added only when year, month or day differ from now. It is written as two padded
  // fields with a trailing dot, without the year.
  if (since.year != now.year || since.month != now.month || since.day != now.day) {
    when = ZeroPad(since.day, 2) + "." + ZeroPad(since.month, 2) + ". " + when;
  }
  return ProgramText(text_id::kLinkLostShort, {when});
}

}  // namespace services
