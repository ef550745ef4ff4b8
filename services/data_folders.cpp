#include "services/data_folders.h"

#include <cerrno>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_limits.h"
#include "platform/folders.h"
#include "platform/text_encoding.h"
#include "services/file_messages.h"
#include "services/value_format.h"

namespace services {
namespace {

std::string Parent(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (path.empty() || slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string MadeFolder(int32_t csidl) {
  std::string base = GetShellFolderPath(csidl);
  if (base.empty()) return {};
  std::string folder = (base == "/" ? "" : base) + "/vandrel2";
  return platform::EnsureFolder(folder) ? folder : std::string();
}

// A message as the log holds it: the non-breaking hyphen and the word joiner
// that keep a block's name on one line on the screen have no byte in
// Windows-1252; the hyphen is written as the hyphen it shows, the joiner not at
// all. (The no-break space is 0xA0 there.)
std::string AsWritten(std::string message) {
  static constexpr std::string_view kHyphen = "\u2011";
  static constexpr std::string_view kJoiner = "\u2060";
  for (size_t at = message.find(kHyphen); at != std::string::npos; at = message.find(kHyphen, at)) {
    message.replace(at, kHyphen.size(), "-");
  }
  for (size_t at = message.find(kJoiner); at != std::string::npos; at = message.find(kJoiner, at)) {
    message.erase(at, kJoiner.size());
  }
  return message;
}

}  // namespace

std::string GetShellFolderPath(int32_t csidl) {
  switch (csidl) {
    case kCsidlLocalAppData:
      return Parent(platform::LocalDataFolder());
    case kCsidlPersonal:
      return Parent(platform::DocumentsFolder());
    default:
      return {};
  }
}

std::string GetLocalDataFolder() {
  return MadeFolder(kCsidlLocalAppData);
}

std::string GetDocumentsFolder() {
  return MadeFolder(kCsidlPersonal);
}

std::string ErrorLogTimeText() {
  const platform::LocalDateTime now = platform::Now();
  return DeviceTimeToText({static_cast<uint16_t>(now.year), static_cast<uint16_t>(now.month),
                           static_cast<uint16_t>(now.day), static_cast<uint16_t>(now.hour),
                           static_cast<uint16_t>(now.minute), static_cast<uint16_t>(now.second)});
}

void AppendErrorLog(const std::string& message) {
  const std::string folder = GetLocalDataFolder();
  const std::string path = folder + "/Errors.log";
  try {
    if (folder.empty()) {
      // The folder could not be made where it belongs.
      throw platform::FileError(platform::FileFault::kUnwritable, platform::FileKind::kLogFile,
                                GetShellFolderPath(kCsidlLocalAppData) + "/vandrel2/Errors.log",
                                ENOENT, true);
    }
    const std::string line =
        platform::Utf8ToCp1252(ErrorLogTimeText() + ": " + AsWritten(message)) + "\r\n";
    platform::AppendToFile(path, line, platform::FileKind::kLogFile);
  } catch (const platform::FileError& e) {
    throw TErrorLogError(FileErrorText(e));
  }
}

}  // namespace services
