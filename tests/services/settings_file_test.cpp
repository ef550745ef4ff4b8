/*
 * Tests how ReadSettings and WriteSettings handle the program's INI settings file under a
 * temporary home: defaults on first start, range rules, keeping unknown lines, the debug switches,
 * and the messages for files that cannot be read or written. The settings live in process-wide
 * globals (BaudIndex, PortIndex, Language, Medium, DeviceOnline, TraceLevel and the MemDiag
 * values), so the fixture sets them before each test and resets them after it. ReadSettings
 * reports problems through the fake window's errors. WriteSettings returns its warning as a
 * string, empty on success, and opens no box. Tests that need other rights either skip or run the
 * code in a child: an ordinary user for a folder that cannot be written, root for mounting a small
 * disk.
 */
#include "services/settings_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "devicelink/link_state.h"
#include "platform/file_limits.h"
#include "platform/folders.h"
#include "platform/ini_file.h"
#include "services/app_state.h"
#include "services/text_modules.h"
#include "tests/platform/child_run.h"
#include "tests/platform/odd_files.h"
#include "tests/services/fake_app_window.h"
#include "tests/services/home_scope.h"

namespace services {
namespace {

using platform::testing::Exists;
using platform::testing::ReadBytes;
using platform::testing::WriteBytes;

class SettingsFileTest : public ::testing::Test {
 protected:
  // ProgramFolder is pointed at the texts folder of the source tree and restored in TearDown.
  // Every other global the settings touch gets the value a first start writes: BaudIndex 3, all
  // else 0 or off.
  void SetUp() override {
    saved_program_folder_ = ProgramFolder;
    ProgramFolder = std::string(VANDREL_SOURCE_DIR) + "/texts/";
    Medium = Language = PortIndex = 0;
    BaudIndex = 3;
    devicelink::DeviceOnline = false;
    devicelink::TraceLevel = 0;
    MemDiagSwitch = 0;
    MemDiagLogName.clear();
  }
  // Clearing the starter means a later test never calls a lambda that records into
  // g_starter_calls.
  void TearDown() override {
    SetMemDiagStarter(nullptr);
    ProgramFolder = saved_program_folder_;
    Medium = Language = PortIndex = 0;
    BaudIndex = 3;
    devicelink::DeviceOnline = false;
    devicelink::TraceLevel = 0;
  }
  std::string IniPath() const { return home_.DataFolder() + "/vandrel2.ini"; }
  // The data folder is created first, because under a fresh home scope it need not exist yet.
  void WriteIni(const std::string& text) {
    platform::EnsureFolder(home_.DataFolder());
    WriteBytes(IniPath(), text);
  }

  testing::HomeScope home_;
  testing::FakeAppWindow window_;
  std::string saved_program_folder_;
};

// With no file, ReadSettings writes seven keys in three sections, with CRLF line ends and the port
// key written with the single byte \xDF.
TEST_F(SettingsFileTest, FirstStartWritesEveryKeyWithItsDefault) {
  ReadSettings();
  EXPECT_EQ(ReadBytes(IniPath()),
            "[Einstellungen]\r\nBaudrate=3\r\nAnschlu\xDF=0\r\nOnline=0\r\n"
            "[System]\r\nSprache=0\r\nMedium=0\r\n"
            "[Debug]\r\nMemDiag=0\r\nRS232=0\r\n");
  EXPECT_EQ(BaudIndex, 3);
  EXPECT_EQ(PortIndex, 0);
  EXPECT_FALSE(devicelink::DeviceOnline);
}

// Each row holds the file text, then the expected baud, port, language, medium and trace level,
// then online. Traced through the rows: Baudrate 12 and -1 both end at 7; Anschluß -1 and 8 end at
// 0 while 7 stays; Sprache 2 and Medium -3 fall to 0; Online 2 counts as on.
TEST_F(SettingsFileTest, RangeRulesAndNonIntegers) {
  struct Case {
    const char* file;
    int32_t baud, port, language, medium, trace;
    bool online;
  } cases[] = {
      {"[Einstellungen]\nBaudrate=12\nAnschluß=-1\nOnline=2\n[System]\nSprache=1\nMedium=1\n"
       "[Debug]\nRS232=2\n",
       7, 0, 1, 1, 2, true},
      {"[Einstellungen]\nBaudrate=5\nAnschlu\xDF=7\nOnline=0\n[System]\nSprache=2\nMedium=-3\n",
       5, 7, 0, 0, 0, false},
      // Not integers: the defaults stand in.
      {"[EINSTELLUNGEN]\nbaudrate=fast\nANSCHLUSS=1\nanschluß= 4 \nOnline=yes\n[system]\n"
       "Sprache=1.0\n",
       3, 4, 0, 0, 0, false},
      {"[Einstellungen]\nBaudrate=-1\nAnschluß=8\n", 7, 0, 0, 0, 0, false},
  };
  // Globals are not reset between rows. Row two has no RS232 key and still expects trace 0 after
  // row one's 2. So a key missing from the file falls back to its default rather than keeping the
  // earlier value.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteIni(c.file);
    ReadSettings();
    EXPECT_EQ(BaudIndex, c.baud);
    EXPECT_EQ(PortIndex, c.port);
    EXPECT_EQ(Language, c.language);
    EXPECT_EQ(Medium, c.medium);
    EXPECT_EQ(devicelink::TraceLevel, c.trace);
    EXPECT_EQ(devicelink::DeviceOnline, c.online);
  }
}

// Online=2 is read as on and written back as 1. The comment line, the unknown key Farbe and the
// Debug section stay as they were, and the missing System section is appended at the end.
TEST_F(SettingsFileTest, CloseWritesFiveKeysAndKeepsTheRest) {
  WriteIni(
      "; kept\r\n[Einstellungen]\r\nBaudrate=3\r\nAnschluß=0\r\nOnline=2\r\nFarbe=blau\r\n"
      "[Debug]\r\nMemDiag=1\r\nRS232=2\r\n");
  ReadSettings();
  EXPECT_EQ(MemDiagSwitch, 1);
  EXPECT_NE(MemDiagLogName.find("_memDiag.log"), std::string::npos);
  EXPECT_EQ(devicelink::TraceLevel, 2);
  // Changes of the run.
  BaudIndex = 5;
  PortIndex = 2;
  Medium = 1;
  Language = 1;
  // An empty string from WriteSettings means the write succeeded.
  EXPECT_EQ(WriteSettings(), "");
  EXPECT_EQ(ReadBytes(IniPath()),
            "; kept\r\n[Einstellungen]\r\nBaudrate=5\r\nAnschlu\xDF=2\r\nOnline=1\r\nFarbe=blau\r\n"
            "[Debug]\r\nMemDiag=1\r\nRS232=2\r\n"
            "[System]\r\nSprache=1\r\nMedium=1\r\n");
  EXPECT_TRUE(window_.boxes.empty());
}

// One recorded call of the memory-diagnosis starter: the report name and the number of entries to
// keep.
struct StarterCall {
  std::string name;
  uint32_t max_kept;
};
// The starter lambda captures nothing, so its calls are collected in this namespace-level vector.
std::vector<StarterCall> g_starter_calls;

TEST_F(SettingsFileTest, MemDiagSwitchStartsTheTrackerWithTheReportName) {
  SetMemDiagStarter([](const std::string& name, uint32_t max_kept) {
    g_starter_calls.push_back({name, max_kept});
  });
  // "1" and "-7" are nonzero integers and start the tracker once. "0" and the non-integer "on"
  // start nothing.
  for (const char* value : {"0", "1", "-7", "on"}) {
    SCOPED_TRACE(value);
    g_starter_calls.clear();
    MemDiagLogName.clear();
    WriteIni(std::string("[Debug]\r\nMemDiag=") + value + "\r\n");
    ReadSettings();
    const bool on = std::string(value) == "1" || std::string(value) == "-7";
    ASSERT_EQ(g_starter_calls.size(), on ? 1u : 0u);
    if (!on) continue;
    EXPECT_EQ(g_starter_calls[0].name, MemDiagLogName);
    // rfind at position 0 tests that the report name begins with the data folder.
    EXPECT_EQ(MemDiagLogName.rfind(home_.DataFolder() + "/", 0), 0u);
    EXPECT_EQ(g_starter_calls[0].max_kept, 1000u);
  }
}

// At the close as at start, the warning says why in words (a folder in its
// place, a file nobody may write, a folder the user may not write in, a full
// disk), lists the settings of the run that are lost with their values, and
// says what to do. The close shows it (no box of the services may open then).
TEST_F(SettingsFileTest, UnwritableFileWarnsAndWritesNothing) {
  // The part shared by both expected German warnings, placed between the reason and the list of
  // lost settings.
  const std::string lost =
      " Die Einstellungen dieses Programmlaufs wurden nicht gespeichert und müssen nach dem "
      "nächsten Start wieder gewählt werden: ";
  struct Case {
    const char* what;
    bool folder;
    const char* reason;
    const char* settings;
    std::string remedy;
  };
  // In the lists, BaudIndex 6 shows as 57600 baud and Language 0 as Deutsch. In the folder case,
  // PortIndex 2 shows as COM3, DeviceOnline as online and Medium 1 as Dampf.
  for (const Case& c :
       {Case{"a folder", true,
             "Das ist keine gewöhnliche Datei, sondern ein Verzeichnis. Es bleibt, wie es ist; es "
             "wurde nichts geschrieben.",
             "Anschluss COM3, 57600 Baud, online, Deutsch, Dampf.",
             " Damit sie künftig gespeichert werden, bitte \"" + IniPath() +
                 "\" entfernen oder umbenennen."},
        Case{"write-protected", false,
             "Die Datei ist schreibgeschützt. Sie bleibt unverändert; es wurde nichts "
             "geschrieben.",
             "Anschluss COM1, 57600 Baud, offline, Deutsch, Gas.",
             " Damit sie künftig gespeichert werden, bitte den Schreibschutz der Datei aufheben: "
             "Der Benutzer muss sie schreiben dürfen."}}) {
    SCOPED_TRACE(c.what);
    // remove_all is used because the previous case may have left a folder at the path.
    std::filesystem::remove_all(IniPath());
    window_.boxes.clear();
    if (c.folder) {
      platform::EnsureFolder(IniPath());
    } else {
      WriteIni("[Einstellungen]\r\nBaudrate=5\r\n");
      // Mode 0444 keeps the file readable for ReadSettings but refuses writing.
      ASSERT_EQ(::chmod(IniPath().c_str(), 0444), 0);
    }
    ReadSettings();
    BaudIndex = 6;
    if (c.folder) {
      PortIndex = 2;
      devicelink::DeviceOnline = true;
      Medium = 1;
    }
    EXPECT_EQ(WriteSettings(), "Einstellungsdatei \"" + IniPath() + "\": " + c.reason + lost +
                                   c.settings + c.remedy);
    // The warning is only returned; no box is opened.
    EXPECT_TRUE(window_.boxes.empty());
    if (!c.folder) {
      EXPECT_EQ(ReadBytes(IniPath()), "[Einstellungen]\r\nBaudrate=5\r\n");
    }
    // Reset so that the next case lists offline and Gas.
    devicelink::DeviceOnline = false;
    Medium = 0;
  }
}

// A folder an ordinary user may not write in: he is told to check its write
// permissions, in English here.
TEST_F(SettingsFileTest, AFolderTheUserMayNotWriteInIsNamed) {
  namespace t = platform::testing;
  const std::string folder = home_.DataFolder();
  platform::EnsureFolder(folder);
  // Every folder from the data folder up to the temp folder, and the temp folder itself, gets 0755
  // so that an ordinary user can reach the data folder. The data folder then gets 0555: readable,
  // not writable.
  for (std::filesystem::path p = folder; p != home_.Temp().Path(); p = p.parent_path()) {
    ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
  }
  ASSERT_EQ(::chmod(home_.Temp().Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  Language = 1;
  BaudIndex = 7;
  // WriteSettings runs inside AsOrdinaryUser, and the text it returns is compared. BaudIndex 7
  // shows as 115200 baud and Language 1 gives English.
  const std::string said = t::AsOrdinaryUser([] { return WriteSettings(); });
  EXPECT_EQ(said, "Settings file \"" + IniPath() +
                      "\": The file cannot be written: access denied. A file already there is "
                      "unchanged. The settings of this run have not been saved and must be "
                      "chosen again after the next start: port COM1, 115200 baud, offline, "
                      "English, gas. So that they are saved from now on, please check the write "
                      "permissions of the folder \"" +
                      folder + "\": your user must be allowed to create files in it.");
  EXPECT_FALSE(Exists(IniPath()));
}

// A full disk: space to be made. A small file system of its own, mounted in a
// child with a mount namespace of its own (root only).
TEST_F(SettingsFileTest, AFullDiskIsNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  const std::string folder = home_.DataFolder();
  platform::EnsureFolder(folder);
  const std::string said = platform::testing::InChild([&]() -> std::string {
    // In the new mount namespace the root mount is made recursively private, so the 32k tmpfs over
    // the data folder stays inside the child. Any failure returns "skip" instead of a message.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=32k") != 0) {
      return "skip";
    }
    WriteBytes(IniPath(), "[Einstellungen]\r\nBaudrate=5\r\n");
    // Writes 512-byte blocks until write fails, so the tmpfs has no space left when WriteSettings
    // runs.
    const int fill = ::open((folder + "/fuellung").c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string block(512, 'x');
    while (::write(fill, block.data(), block.size()) > 0) {
    }
    ::close(fill);
    return WriteSettings();
  });
  if (said == "skip") GTEST_SKIP() << "no mount namespace here";
  // BaudIndex keeps its default 3, shown as 9600 baud.
  EXPECT_EQ(said, "Einstellungsdatei \"" + IniPath() +
                      "\": Die Datei kann nicht geschrieben werden: kein Platz mehr auf dem "
                      "Datenträger. Eine vorhandene Datei ist unverändert. Die Einstellungen "
                      "dieses Programmlaufs wurden nicht gespeichert und müssen nach dem nächsten "
                      "Start wieder gewählt werden: Anschluss COM1, 9600 Baud, offline, Deutsch, "
                      "Gas. Damit sie künftig gespeichert werden, bitte auf dem Datenträger des "
                      "Ordners \"" +
                      folder + "\" Platz schaffen.");
}

// A file that holds no setting at all (binary garbage) is reported at start and
// kept as it is, and the close writes it whole: the settings, nothing of before.
TEST_F(SettingsFileTest, AFileWithoutAnySettingIsReportedAndWrittenWholeAtTheClose) {
  std::string garbage;
  // A fixed 4000-byte pattern, the same on each run, that the test expects to hold no setting
  // ReadSettings accepts.
  for (int i = 0; i < 4000; ++i) garbage += static_cast<char>((i * 37 + 11) % 256);
  WriteIni(garbage);
  ReadSettings();
  ASSERT_EQ(window_.errors.size(), 1u);
  EXPECT_EQ(window_.errors[0], "Einstellungsdatei \"" + IniPath() +
                                   "\": Die Datei enthält keine lesbare Einstellung. Es gelten "
                                   "die Vorgabewerte; beim Beenden wird die Datei mit den "
                                   "Einstellungen neu geschrieben.");
  // The unreadable file stays byte for byte as it was.
  EXPECT_EQ(ReadBytes(IniPath()), garbage);
  EXPECT_EQ(BaudIndex, 3);
  PortIndex = 2;
  EXPECT_EQ(WriteSettings(), "");
  EXPECT_TRUE(window_.boxes.empty());
  // Written as at first start, all seven keys with PortIndex 2, since nothing of the old content
  // is kept.
  EXPECT_EQ(ReadBytes(IniPath()),
            "[Einstellungen]\r\nBaudrate=3\r\nAnschlu\xDF=2\r\nOnline=0\r\n[System]\r\n"
            "Sprache=0\r\nMedium=0\r\n[Debug]\r\nMemDiag=0\r\nRS232=0\r\n");
  // From then on a settings file as any other: the next close adds nothing.
  ReadSettings();
  // A second read adds no error and takes PortIndex 2 from the rewritten file.
  EXPECT_EQ(window_.errors.size(), 1u);
  EXPECT_EQ(PortIndex, 2);
}

// Whatever stands at the settings file's name that is no settings file of the
// program's (a FIFO nobody writes to, a device, a folder, a socket, a file far
// too large, a link to any of them) is refused at once and named; the defaults
// hold, and the close writes nothing over it. The settings say the language, so
// this message comes in the language in force at start, German.
TEST_F(SettingsFileTest, ANameThatIsNoSettingsFileIsRefusedAndKept) {
  using platform::testing::OddInput;
  platform::testing::TempFolder dir;
  // OddFiles builds the odd inputs in dir. Each one is then reached through a symbolic link placed
  // at the settings file's name.
  const platform::testing::OddFiles odd_files(dir, "ini", platform::FileKind::kSettingsFile);
  const std::vector<platform::testing::OddInput>& inputs = odd_files.inputs;
  platform::EnsureFolder(home_.DataFolder());
  for (const OddInput& input : inputs) {
    SCOPED_TRACE(input.what);
    ::unlink(IniPath().c_str());
    platform::testing::MakeLink(input.path, IniPath());
    window_.errors.clear();
    window_.boxes.clear();
    // BaudIndex is set to 0 before the read to show that the default 3 is set even when the file
    // is refused.
    BaudIndex = 0;
    const auto start = std::chrono::steady_clock::now();
    ReadSettings();
    // The one-second bound shows the read does not wait on a FIFO without a writer or on an
    // endless device.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(BaudIndex, 3);
    ASSERT_EQ(window_.errors.size(), 1u);
    const std::string& error = window_.errors[0];
    EXPECT_EQ(error.rfind("Einstellungsdatei \"" + IniPath() + "\": ", 0), 0u) << error;
    EXPECT_NE(error.find(input.german), std::string::npos) << error;
    EXPECT_EQ(WriteSettings().rfind("Einstellungsdatei \"" + IniPath() + "\": ", 0), 0u);
    // The link still points at its input, so WriteSettings replaced nothing.
    EXPECT_EQ(std::filesystem::read_symlink(IniPath()).string(), input.path);
  }
  // Confirms the inputs are what they stand for: /dev/zero is a character device, and big.ini is
  // one byte over the limit.
  EXPECT_TRUE(platform::testing::IsCharDevice("/dev/zero"));
  EXPECT_EQ(std::filesystem::file_size(dir / "big.ini"), platform::kMaxSettingsFileBytes + 1);
}

TEST_F(SettingsFileTest, MissingDataFolderIsNeverReplacedByTheRoot) {
  // A plain file at temp/data, where the data folder tree should begin, leaves SettingsFileName
  // empty.
  WriteBytes(home_.Temp() / "data", "a file where the folder should be");
  EXPECT_EQ(SettingsFileName(), "");
  ReadSettings();
  EXPECT_EQ(BaudIndex, 3);
  const std::string file = home_.Temp() / "data/vandrel2/vandrel2.ini";
  Language = 1;
  // The message still names the intended path under temp/data/vandrel2 and the folder that is
  // blocked.
  EXPECT_EQ(WriteSettings(), "Settings file \"" + file +
                                 "\": The file cannot be written: a part of the path is not a "
                                 "folder. A file already there is unchanged. The settings of "
                                 "this run have not been saved and must be chosen again after "
                                 "the next start: port COM1, 9600 baud, offline, English, gas. So "
                                 "that they are saved from now on, please remove the file that "
                                 "stands where the folder \"" +
                                 home_.Temp() / "data/vandrel2" +
                                 "\" or a folder above it should be.");
  Language = 0;
  // An empty settings file name must not lead to a file written at the root.
  EXPECT_FALSE(Exists("/vandrel2.ini"));
}

}  // namespace
}  // namespace services
