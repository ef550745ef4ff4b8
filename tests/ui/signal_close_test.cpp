// The program itself, started as a session starts it and ended as a session
// ends it: by SIGTERM (logout, shutdown, kill), SIGHUP (its terminal gone) or
// SIGINT (Ctrl+C). It closes as from its window: settings written, port closed,
// exit status 0; a second signal while it closes changes nothing.
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>

#include <csignal>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "tests/platform/child_run.h"
#include "ui_fixture.h"

extern char** environ;

using namespace ui::testing;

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
    std::filesystem::create_directories(home + "/runtime");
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
    // Up once it has identified the device and read circuit 1, and the splash
    // has gone.
    QTRY_VERIFY_WITH_TIMEOUT(sim.RequestCount() > 5, 20000);
    QTest::qWait(3500);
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

  // A second signal 5 to 20 ms after the first, while the program winds down
  // (offline, the close is at once): it ends with status 0 every time, never
  // by the signal. Twenty programs, five at a time, each in a home of its own.
  void aSecondSignalWhileTheProgramEndsIsIgnored() {
    constexpr int kRuns = 20;
    constexpr int kAtOnce = 5;
    for (int first = 0; first < kRuns; first += kAtOnce) {
      std::vector<pid_t> pids;
      for (int i = first; i < first + kAtOnce; ++i) {
        const std::string folder = "run" + std::to_string(i);
        std::filesystem::create_directories(world->Temp(folder + "/data/vandrel2"));
        WriteFile(world->Temp(folder + "/data/vandrel2/vandrel2.ini"),
                  "[Einstellungen]\r\nOnline=0\r\n[System]\r\nSprache=0\r\nMedium=0\r\n");
        pids.push_back(Spawn(folder));
        QVERIFY(pids.back() > 0);
      }
      // Up once each holds its instance lock and the splash has gone.
      for (int i = first; i < first + kAtOnce; ++i) {
        const std::filesystem::path runtime = world->Temp("run" + std::to_string(i) + "/runtime");
        QTRY_VERIFY_WITH_TIMEOUT(!std::filesystem::is_empty(runtime), 20000);
      }
      QTest::qWait(4000);
      for (int i = first; i < first + kAtOnce; ++i) {
        const pid_t pid = pids[static_cast<size_t>(i - first)];
        QCOMPARE(::kill(pid, SIGTERM), 0);
        ::usleep(static_cast<useconds_t>((5 + (i * 15) / (kRuns - 1)) * 1000));
        ::kill(pid, SIGTERM);
      }
      for (int i = first; i < first + kAtOnce; ++i) {
        QCOMPARE(WaitForEnd(pids[static_cast<size_t>(i - first)], 15000), 0);
      }
    }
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
    if (ordinary_user) {
      // Up once it holds its instance lock and the splash has gone.
      QTRY_VERIFY_WITH_TIMEOUT(!std::filesystem::is_empty(world->Temp("runtime")), 20000);
      QTest::qWait(4000);
    } else {
      QTRY_VERIFY_WITH_TIMEOUT(world->Device().RequestCount() > 5, 20000);
      QTest::qWait(3500);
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
