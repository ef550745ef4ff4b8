// The program itself, started as a session starts it and ended as a session
// ends it: by SIGTERM (logout, shutdown, kill), SIGHUP (its terminal gone) or
// SIGINT (Ctrl+C). It closes as from its window: settings written, port closed,
// exit status 0; a second signal while it closes changes nothing (raised in
// this test program at fixed points of the close, where the moment matters).
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "parameter_page_fixture.h"
#include "platform/text_encoding.h"
#include "tests/platform/child_run.h"
#include "tools/flowsim/device_map.h"
#include "ui_fixture.h"

extern char** environ;

using namespace ui;
using namespace ui::testing;

namespace {

// Where the second signal meets the close that the first one began.
enum class TSecond {
  kAsTheWindowCloses,     // the window's close under way, nothing written yet
  kOnceTheWindowClosed,   // the settings written, the receiver still there
  kOnceTheProgramIsGone,  // the window and the receiver destroyed
  kWhileASetIsWritten,    // online: the close waits for the set to complete
};

// Calls `seen` with each event the object gets, before the object does.
class TEventWatch : public QObject {
 public:
  TEventWatch(QObject& watched, std::function<void(QEvent::Type)> seen) : seen_(std::move(seen)) {
    watched.installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    seen_(event->type());
    return false;
  }

 private:
  std::function<void(QEvent::Type)> seen_;
};

// The blocks written, in their order.
std::vector<uint16_t> WrittenBlocks(flowsim::FlowSimulator& sim) {
  std::vector<uint16_t> blocks;
  for (const TraceLine& l : Trace(sim.Requests())) {
    if (l.write) blocks.push_back(l.address);
  }
  return blocks;
}

bool Asked(flowsim::FlowSimulator& sim, uint16_t address) {
  for (const TraceLine& l : Trace(sim.Requests())) {
    if (!l.write && l.address == address) return true;
  }
  return false;
}

// The program's own start-up has got as far as having settings to write at a
// close: it has read its settings file and taken the device as online, since
// only then does it ask for the serial number. A close from then on writes
// them as they are, whenever in the rest of the start-up it comes.
bool OnlineSettingsSettled(flowsim::FlowSimulator& sim) {
  return Asked(sim, flowsim::map::kSerialNumber);
}

// The spawned program (not the test's child before it runs the program) has
// its handlers for the close signals: from then on a signal closes it, before
// that it ends it at once, with nothing to write.
bool TakesCloseSignals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  bool program = false;
  uint64_t caught = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Name:", 0) == 0) program = line.find("vandrel2") != std::string::npos;
    if (line.rfind("SigCgt:", 0) == 0) caught = std::stoull(line.substr(7), nullptr, 16);
  }
  for (int number : {SIGTERM, SIGHUP, SIGINT}) {
    if ((caught & (uint64_t{1} << (number - 1))) == 0) return false;
  }
  return program;
}

}  // namespace

class SignalCloseTest : public QObject {
  Q_OBJECT
  std::unique_ptr<UiWorld> world;

  // folder: its home below the test's folder, when given; error_file: where
  // its standard error goes, when given; ordinary_user: run by an ordinary
  // user, who then owns its home, also when the tests run as root.
  pid_t Spawn(const std::string& folder = {}, const std::string& error_file = {},
              bool ordinary_user = false) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_", 0) != 0 &&
          entry.rfind("QT_QPA_PLATFORM=", 0) != 0) {
        env.push_back(entry);
      }
    }
    std::string home = world->Temp(folder);
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    env.push_back("HOME=" + home);
    env.push_back("XDG_DATA_HOME=" + home + "/data");
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    env.push_back("XDG_RUNTIME_DIR=" + home + "/runtime");
    env.push_back("QT_QPA_PLATFORM=offscreen");
    // Private, as a session's runtime folder is.
    std::filesystem::create_directories(home + "/runtime");
    std::filesystem::permissions(home + "/runtime", std::filesystem::perms::owner_all);
    std::vector<std::string> argv_text = {VANDREL2_EXECUTABLE};
    std::vector<char*> argv, envp;
    for (std::string& a : argv_text) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!error_file.empty()) {
      posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    pid_t pid = -1;
    if (ordinary_user && ::geteuid() == 0) {
      posix_spawn_file_actions_destroy(&actions);
      // The program and its text modules as a copy in the home: the build
      // may lie where only root may go (a checkout below /root).
      const std::filesystem::path built(VANDREL2_EXECUTABLE);
      const std::string copy = home + "/bin/vandrel2";
      std::filesystem::create_directories(home + "/bin");
      for (const auto& entry : std::filesystem::directory_iterator(built.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (entry.path() == built || (name.starts_with("Ltx") && name.ends_with(".txt"))) {
          std::filesystem::copy_file(entry.path(), home + "/bin/" + name,
                                     std::filesystem::copy_options::overwrite_existing);
        }
      }
      argv_text[0] = copy;
      argv[0] = argv_text[0].data();
      namespace t = platform::testing;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        if (::lchown(entry.path().c_str(), t::kOrdinaryUid, t::kOrdinaryGid) != 0) return -1;
      }
      if (::chown(home.c_str(), t::kOrdinaryUid, t::kOrdinaryGid) != 0) return -1;
      pid = ::fork();
      if (pid == 0) {
        // Only calls a child of a threaded process may make.
        if (!error_file.empty()) {
          const int fd = ::open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
          if (fd >= 0) ::dup2(fd, 2);
        }
        if (::setgroups(0, nullptr) == 0 && ::setgid(t::kOrdinaryGid) == 0 &&
            ::setuid(t::kOrdinaryUid) == 0) {
          ::execve(argv[0], argv.data(), envp.data());
        }
        ::_exit(127);
      }
      return pid;
    }
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
  }

  // The exit status, or -1 when the program did not end within the time.
  static int WaitForEnd(pid_t pid, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      int status = 0;
      const pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      QTest::qWait(20);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }

 private slots:
  void init() { world = std::make_unique<UiWorld>(); }
  void cleanup() { world.reset(); }

  void aSignalClosesTheProgramAsItsWindowDoes_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("twice");
    QTest::newRow("SIGTERM") << SIGTERM << false;
    QTest::newRow("SIGTERM twice") << SIGTERM << true;
    QTest::newRow("SIGHUP") << SIGHUP << false;
    QTest::newRow("SIGINT") << SIGINT << false;
  }
  void aSignalClosesTheProgramAsItsWindowDoes() {
    QFETCH(int, number);
    QFETCH(bool, twice);
    flowsim::FlowSimulator& sim = world->StartDevice();
    world->WriteSettings(true);
    const pid_t pid = Spawn();
    QVERIFY(pid > 0);
    // The signal comes during the start-up (circuit 1 still to read, the
    // splash to wait for): the close waits for the start-up's end.
    QTRY_VERIFY_WITH_TIMEOUT(OnlineSettingsSettled(sim), 20000);
    std::filesystem::remove(world->SettingsFile());
    QCOMPARE(::kill(pid, number), 0);
    if (twice) QCOMPARE(::kill(pid, number), 0);
    QCOMPARE(WaitForEnd(pid, 15000), 0);
    // The settings as the program had them, the device left alone.
    QVERIFY(ReadFile(world->SettingsFile()).find("Online=1") != std::string::npos);
    const size_t at_end = sim.RequestCount();
    QTest::qWait(300);
    QCOMPARE(sim.RequestCount(), at_end);
  }

  // A second SIGTERM while the program ends, raised at a fixed point of the
  // close the first one began: it neither ends the process (here the test
  // program itself) by the signal nor closes the window again (the settings
  // are written once), and a set under way reaches the device whole.
  void aSecondSignalWhileTheProgramEndsIsIgnored_data() {
    QTest::addColumn<int>("second");
    QTest::newRow("offline, as the window closes") << int(TSecond::kAsTheWindowCloses);
    QTest::newRow("offline, once the window has closed") << int(TSecond::kOnceTheWindowClosed);
    QTest::newRow("offline, once the program is gone") << int(TSecond::kOnceTheProgramIsGone);
    QTest::newRow("online, while a set is written") << int(TSecond::kWhileASetIsWritten);
  }
  void aSecondSignalWhileTheProgramEndsIsIgnored() {
    QFETCH(int, second);
    const auto when = static_cast<TSecond>(second);
    const bool online = when == TSecond::kWhileASetIsWritten;
    Tfrm_Main& w = online ? StartOnlineQuick(*world) : StartOfflineQuick(*world);

    // The program's receiver takes each signal in a round of the event loop
    // (the second is raised after the first was taken, so in a round of its
    // own): counted, so that whatever the second does is done before the
    // program ends.
    const QList<QSocketNotifier*> receivers = w.findChildren<QSocketNotifier*>();
    QCOMPARE(receivers.size(), 1);
    int taken = 0;
    QObject counting;
    QObject::connect(receivers[0], &QSocketNotifier::activated, &counting, [&] { ++taken; });

    bool raised = false;
    const auto raise_second = [&] {
      raised = true;
      std::raise(SIGTERM);
    };
    int closes = 0;
    std::string written_at_close;
    TEventWatch watch(w, [&](QEvent::Type type) {
      if (type == QEvent::Close && ++closes == 1 && when == TSecond::kAsTheWindowCloses) {
        raise_second();
      }
      if (type == QEvent::Hide) {
        // Written by the close; taken away, so that a second close shows.
        written_at_close = ReadFile(world->SettingsFile());
        std::filesystem::remove(world->SettingsFile());
        if (when == TSecond::kOnceTheWindowClosed) raise_second();
      }
    });

    std::vector<uint16_t> whole;
    if (online) {
      flowsim::FlowSimulator& sim = world->Device();
      // The set's writes when nothing comes between (the second time: the
      // first changes the device).
      for (int i = 0; i < 2; ++i) {
        sim.ClearRequests();
        FormOf(w).mnu_Neu->trigger();
      }
      whole = WrittenBlocks(sim);
      QVERIFY(whole.size() > 30);
      sim.ClearRequests();
      // The first at the fifth write, the second once the close is asked and
      // a further write has gone out.
      size_t at_first = 0;
      bool set_under_way = false;
      QTimer poll;
      poll.setInterval(1);
      QObject::connect(&poll, &QTimer::timeout, [&] {
        const size_t writes = WrittenBlocks(sim).size();
        if (at_first == 0) {
          if (writes < 5) return;
          at_first = writes;
          std::raise(SIGTERM);
        } else if (w.Gate().Closing() && writes > at_first) {
          poll.stop();
          set_under_way = w.Gate().Busy();
          raise_second();
        }
      });
      poll.start();
      FormOf(w).mnu_Neu->trigger();
      QVERIFY2(raised && set_under_way, "the set ended before the second signal");
    } else {
      std::raise(SIGTERM);
    }
    QTRY_VERIFY_WITH_TIMEOUT(w.FormClosed(), 20000);
    if (when != TSecond::kOnceTheProgramIsGone) {
      QVERIFY(raised);
      QTRY_VERIFY_WITH_TIMEOUT(taken >= 2, 20000);
    }
    world->EndProgram();
    if (when == TSecond::kOnceTheProgramIsGone) raise_second();

    if (online) QCOMPARE(WrittenBlocks(world->Device()), whole);
    QVERIFY2(written_at_close.find(online ? "Online=1" : "Online=0") != std::string::npos,
             written_at_close.c_str());
    QVERIFY(!std::filesystem::exists(world->SettingsFile()));
  }

  // Settings that cannot be written at a close by a signal are lost: said on
  // standard error and in the error log (nobody may be at the screen, so no
  // box) with the file's full name, why, the settings with their values and
  // what to do; the program still ends with status 0. A folder in the file's
  // place, a write-protected file, a folder the program's user may not write
  // in (the program run by an ordinary user, offline). ("%F" stands for the
  // file's name, "%D" for its folder.)
  void anUnwritableSettingsFileIsSaidAtACloseBySignal_data() {
    QTest::addColumn<int>("obstacle");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("said");
    QTest::newRow("a folder in its place")
        << 0 << 1
        << "Settings file \"%F\": This is not a regular file but a directory. It stays as it is; "
           "nothing was written. The settings of this run have not been saved and must be "
           "chosen again after the next start: port COM1, 38400 baud, online, English, gas. So "
           "that they are saved from now on, please remove or rename \"%F\".";
    QTest::newRow("a write-protected file")
        << 1 << 0
        << "Einstellungsdatei \"%F\": Die Datei ist schreibgeschützt. Sie bleibt unverändert; es "
           "wurde nichts geschrieben. Die Einstellungen dieses Programmlaufs wurden nicht "
           "gespeichert und müssen nach dem nächsten Start wieder gewählt werden: Anschluss "
           "COM1, 38400 Baud, online, Deutsch, Gas. Damit sie künftig gespeichert werden, bitte "
           "den Schreibschutz der Datei aufheben: Der Benutzer muss sie schreiben dürfen.";
    QTest::newRow("a folder the user may not write in")
        << 2 << 0
        << "Einstellungsdatei \"%F\": Die Datei kann nicht geschrieben werden: Zugriff "
           "verweigert. Eine vorhandene Datei ist unverändert. Die Einstellungen dieses "
           "Programmlaufs wurden nicht gespeichert und müssen nach dem nächsten Start wieder "
           "gewählt werden: Anschluss COM1, 38400 Baud, offline, Deutsch, Gas. Damit sie künftig "
           "gespeichert werden, bitte die Schreibrechte des Ordners \"%D\" prüfen: Der Benutzer "
           "muss darin Dateien anlegen dürfen.";
  }
  void anUnwritableSettingsFileIsSaidAtACloseBySignal() {
    QFETCH(int, obstacle);
    QFETCH(int, language);
    QFETCH(QString, said);
    const bool ordinary_user = obstacle == 2;
    if (!ordinary_user) world->StartDevice();
    world->WriteSettings(!ordinary_user, language);
    const std::string file = world->SettingsFile();
    const std::string folder = std::filesystem::path(file).parent_path();
    // The error log is there already, so it takes the message also where the
    // folder takes no new file.
    if (ordinary_user) WriteFile(folder + "/Errors.log", "");
    const std::string errors = world->Temp("stderr.txt");
    const pid_t pid = Spawn({}, errors, ordinary_user);
    QVERIFY(pid > 0);
    // The obstacle comes during the start-up. Online, once the settings it
    // will write are settled; offline they are the file's, which stays
    // readable, and a signal closes the program as soon as it takes signals.
    if (ordinary_user) {
      QTRY_VERIFY_WITH_TIMEOUT(TakesCloseSignals(pid), 20000);
    } else {
      QTRY_VERIFY_WITH_TIMEOUT(OnlineSettingsSettled(world->Device()), 20000);
    }
    switch (obstacle) {
      case 0:
        std::filesystem::remove(file);
        std::filesystem::create_directory(file);
        break;
      case 1:
        QCOMPARE(::chmod(file.c_str(), 0444), 0);
        break;
      default:
        QCOMPARE(::chmod(folder.c_str(), 0555), 0);
        break;
    }
    QCOMPARE(::kill(pid, SIGTERM), 0);
    QCOMPARE(WaitForEnd(pid, 15000), 0);
    ::chmod(folder.c_str(), 0755);
    const std::string text = said.replace("%F", QString::fromStdString(file))
                                 .replace("%D", QString::fromStdString(folder))
                                 .toStdString();
    const std::string output = ReadFile(errors);
    QVERIFY2(output.find("vandrel2: " + text + "\n") != std::string::npos, output.c_str());
    const std::string log = world->ErrorLog();
    QVERIFY2(log.find(": " + platform::Utf8ToCp1252(text) + "\r\n") != std::string::npos,
             log.c_str());
  }
};

QTEST_MAIN(SignalCloseTest)
#include "signal_close_test.moc"
