// Every run of exchanges against what the operator or the session does while it
// goes on, through the real window and the simulated devices on
// pseudo-terminals. Whatever comes during a run waits for its end and runs
// after it, never inside; the other port gets nothing of the run; once the
// close is asked nothing new starts, a run of reads ends, a set goes out whole
// to the device it began on (or, the device silent, ends at its first failed
// block, which is reported), the settings are written and nothing is sent
// after the end. Below them, the gate by itself: what it lets run, and when,
// in the orders of events that the window's tables cannot time.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "devicelink/block_commands.h"
#include "devicelink/device_run.h"
#include "devicelink/link_state.h"
#include "parameter_page_fixture.h"
#include "platform/text_encoding.h"
#include "services/parameter_edit.h"
#include "services/program_texts.h"
#include "services/text_modules.h"
#include "tools/flowsim/device_map.h"
#include "ui/command_gate.h"
#include "ui/pages/circuit_rules.h"
#include "ui/settings_dialog.h"
#include "ui/table_editor.h"
#include "ui_settings_dialog.h"

using namespace ui;
using namespace ui::testing;

namespace {

enum class TRunKind {
  kPageRefresh,
  kTrendRead,
  kBulkRead,
  kLoad,
  kNew,
  kNewAsking,
  kTableSend,
  kTableReceive,
  kClockSet
};

enum class TIntruder {
  kNew,
  kOtherPort,
  kLanguage,
  kClockSet,
  kListEdit,
  kClose,
  kSignal,
  kCloseThenSignal
};

struct TRunSpec {
  bool writes;              // sends what the operator chose (a write run)
  size_t trigger_at;        // requests of the run before the intruder comes
  bool report_when_silent;  // closed with the device silent, blocks are not sent
};

TRunSpec Spec(TRunKind run) {
  switch (run) {
    case TRunKind::kPageRefresh:
      return {false, 3, false};
    case TRunKind::kTrendRead:
      return {false, 5, false};
    case TRunKind::kBulkRead:
      return {false, 5, false};
    case TRunKind::kLoad:
      return {true, 8, true};
    case TRunKind::kNew:
      return {true, 8, true};
    // Closed while it checks the identification: it asks and sends nothing.
    case TRunKind::kNewAsking:
      return {false, 1, false};
    case TRunKind::kTableSend:
      return {true, 25, true};
    case TRunKind::kTableReceive:
      return {false, 3, false};
    // The write is answered (late); the close then lets its read-back fail.
    case TRunKind::kClockSet:
      return {true, 1, false};
  }
  return {};
}

constexpr uint16_t kClockAddress = 0xA000;

// The blocks written, in their order, a block repeated after a lost reply once.
std::vector<uint16_t> WrittenBlocks(flowsim::FlowSimulator& sim) {
  std::vector<uint16_t> blocks;
  for (const TraceLine& l : Trace(sim.Requests())) {
    if (l.write && (blocks.empty() || blocks.back() != l.address)) blocks.push_back(l.address);
  }
  return blocks;
}
// Silent for two blocks' attempts, then answering again.
constexpr int kSilentFrames = 8;

// What the gate let run, in order. A body that starts while another one runs
// (not one that waits in a modal window) is marked "inside".
class TGateLog {
 public:
  std::vector<std::string> lines;

  std::function<void()> Do(const std::string& name) { return With(name, nullptr); }
  std::function<void()> With(const std::string& name, std::function<void()> then) {
    return [this, name, then] {
      lines.push_back(running_ > 0 ? name + " inside" : name);
      ++running_;
      if (then) then();
      --running_;
    };
  }
  // A command that waits in a modal window, where the script runs; the window
  // stays open until something closes it (two seconds at most).
  std::function<void()> Modal(const std::string& name, std::function<void(QDialog&)> script) {
    return [this, name, script] {
      lines.push_back(name + " opens its window");
      QDialog dialog;
      bool stayed = false;
      QTimer::singleShot(0, &dialog, [&] { script(dialog); });
      QTimer::singleShot(2000, &dialog, [&] {
        stayed = true;
        dialog.reject();
      });
      // Waiting for the operator is not running.
      const int running = std::exchange(running_, 0);
      ExecModal(dialog);
      running_ = running;
      lines.push_back(name + (stayed ? "'s window stayed open" : "'s window closed"));
    };
  }
  // The start-up's body: whether the run its exchanges go in is stopped.
  std::function<void()> RunState(const std::string& name) {
    return [this, name] {
      const devicelink::TRun* run = devicelink::CurrentRun();
      lines.push_back(name + (run != nullptr && run->StopAsked() ? ", its run stopped"
                                                                 : ", its run not stopped"));
    };
  }
  void Chosen(bool taken, const std::string& name) {
    if (!taken) lines.push_back(name + " dropped");
  }

 private:
  int running_ = 0;
};

// The keys of the commands (their controls).
const char kA = 'A', kB = 'B', kC = 'C';

const char* RefusalName(TRefusal refusal) {
  switch (refusal) {
    case TRefusal::kNone:
      return "none";
    case TRefusal::kConnectionEnded:
      return "connection ended";
    case TRefusal::kConnectedSince:
      return "connected since";
    case TRefusal::kBlocksChanged:
      return "blocks changed";
  }
  return "?";
}

// A command bound to something that may change while it is kept: at its
// turn the gate asks may_run, and runs it or says why not.
TCommand Bound(const char* key, TGateLog& log, const std::string& name,
               std::function<TRefusal()> may_run) {
  TCommand c;
  c.key = key;
  c.body = log.Do(name);
  c.may_run = std::move(may_run);
  c.refused = [&log, name](TRefusal r) {
    log.lines.push_back(name + " not carried out: " + RefusalName(r));
  };
  return c;
}

struct TGateCase {
  const char* name;
  std::function<void(TCommandGate&, TGateLog&)> act;
  // What ran, in order; then "<key> kept" for each key still kept at the end.
  const char* ran;
};

const std::vector<TGateCase>& GateCases() {
  using G = TCommandGate;
  using L = TGateLog;
  static const std::vector<TGateCase> cases = {
      // Once the close is asked nothing new starts, however it comes.
      {"a command chosen after the close",
       [](G& g, L& l) {
         g.Close(l.Do("ended"));
         l.Chosen(g.Command(&kB, l.Do("B")), "B");
       },
       "ended | B dropped"},
      {"a page change after the close",
       [](G& g, L& l) {
         g.Close(l.Do("ended"));
         l.Chosen(g.Later(&kB, l.Do("B")), "B");
       },
       "ended | B dropped"},
      {"a tick after the close",
       [](G& g, L& l) {
         g.Close(l.Do("ended"));
         g.Tick(l.Do("tick"));
       },
       "ended"},
      {"a call posted, then the close",
       [](G& g, L& l) {
         g.Post(l.Do("posted"));
         g.Close(l.Do("ended"));
       },
       "ended"},
      {"the start-up after the close",
       [](G& g, L& l) {
         g.Close(l.Do("ended"));
         g.RunNow(l.RunState("start-up"));
       },
       "ended | start-up, its run stopped"},
      // What was kept goes with the close.
      {"a command kept for its turn, then the close",
       [](G& g, L& l) {
         l.Chosen(g.Later(&kB, l.Do("B")), "B");
         g.Close(l.Do("ended"));
       },
       "ended"},
      {"a command kept behind a running one, then the close",
       [](G& g, L& l) {
         g.Command(&kA, l.With("A", [&g, &l] {
           l.Chosen(g.Command(&kB, l.Do("B")), "B");
           g.Close(l.Do("ended"));
         }));
       },
       "A | ended"},
      {"the close asked twice while a command runs",
       [](G& g, L& l) {
         g.Command(&kA, l.With("A", [&g, &l] {
           g.Close(l.Do("ended"));
           g.Close(l.Do("ended again"));
         }));
       },
       "A | ended"},
      // The modal window a command waits on.
      {"the close while a command waits in its window",
       [](G& g, L& l) {
         g.Command(&kA, l.Modal("A", [&g, &l](QDialog&) { g.Close(l.Do("ended")); }));
       },
       "A opens its window | A's window closed | ended"},
      {"the close inside a command of the window",
       [](G& g, L& l) {
         g.Command(&kA, l.Modal("A", [&g, &l](QDialog&) {
           g.DialogCommand(l.With("B", [&g, &l] { g.Close(l.Do("ended")); }));
         }));
       },
       "A opens its window | B | A's window closed | ended"},
      {"a button of the window after the close",
       [](G& g, L& l) {
         g.Command(&kA, l.Modal("A", [&g, &l](QDialog&) {
           g.Close(l.Do("ended"));
           g.DialogCommand(l.Do("B"));
         }));
       },
       "A opens its window | A's window closed | ended"},
      {"a button of the window while another of its commands runs",
       [](G& g, L& l) {
         g.Command(&kA, l.Modal("A", [&g, &l](QDialog& d) {
           g.DialogCommand(l.With("B", [&g, &l] { g.DialogCommand(l.Do("C")); }));
           d.reject();
         }));
       },
       "A opens its window | B | A's window closed"},
      // A kept command is asked at its turn whether it may still run: what it
      // was bound to may have changed while it waited.
      {"a kept command that may still run at its turn",
       [](G& g, L& l) {
         g.Command(&kA, l.With("A", [&g, &l] {
           l.Chosen(g.Command(Bound(&kB, l, "B", [] { return TRefusal::kNone; })), "B");
         }));
       },
       "A | B"},
      {"a kept command whose connection ended while it waited",
       [](G& g, L& l) {
         auto ended = std::make_shared<bool>(false);
         g.Command(&kA, l.With("A", [&g, &l, ended] {
           l.Chosen(g.Command(Bound(&kB, l, "B", [ended] {
                      return *ended ? TRefusal::kConnectionEnded : TRefusal::kNone;
                    })),
                    "B");
           *ended = true;  // A connects another device
         }));
       },
       "A | B not carried out: connection ended"},
      {"a kept command whose block changed while it waited",
       [](G& g, L& l) {
         g.Command(&kA, l.With("A", [&g, &l] {
           l.Chosen(g.Command(Bound(&kB, l, "B", [] { return TRefusal::kBlocksChanged; })), "B");
           l.Chosen(g.Command(Bound(&kC, l, "C", [] { return TRefusal::kNone; })), "C");
         }));
       },
       "A | B not carried out: blocks changed | C"},
      {"a kept command chosen again: the latest choice, asked at the first's turn",
       [](G& g, L& l) {
         g.Command(&kA, l.With("A", [&g, &l] {
           l.Chosen(g.Command(Bound(&kB, l, "B1", [] { return TRefusal::kConnectedSince; })), "B1");
           l.Chosen(g.Command(&kC, l.Do("C")), "C");
           l.Chosen(g.Command(Bound(&kB, l, "B2", [] { return TRefusal::kNone; })), "B2");
         }));
       },
       "A | B2 | C"},
      // A page change kept for its turn, and a command chosen before the turn
      // comes: the command runs now, and the kept one, whose turn comes while
      // the command waits for the device, runs after it.
      {"a kept command's turn while another runs",
       [](G& g, L& l) {
         l.Chosen(g.Later(&kB, l.Do("B")), "B");
         g.Command(&kC, l.With("C", [] { QTest::qWait(20); }));
       },
       "C | B"},
      // The hook after a command runs while the command's run is current:
      // the frame learns there what the command wrote without acknowledgement,
      // not what a command of its window wrote in a run of its own.
      {"the hook after a command and the blocks its run did not send",
       [](G& g, L& l) {
         g.SetCommandHooks(l.Do("begins"), [&l] {
           const devicelink::TRun* run = devicelink::CurrentRun();
           std::string blocks = run != nullptr ? "" : " no run";
           if (run != nullptr) {
             for (uint16_t b : run->NotSent()) blocks += " " + devicelink::HexAddress(b);
           }
           l.lines.push_back("ends, not sent:" + blocks);
         });
         g.Command(&kA, l.Modal("A", [&g, &l](QDialog& d) {
           g.DialogCommand(l.With("B", [] { devicelink::CurrentRun()->AddNotSent(0x8000); }));
           devicelink::CurrentRun()->AddNotSent(0x8100);
           d.reject();
         }));
       },
       "begins | A opens its window | B | A's window closed | ends, not sent: 8100"},
  };
  return cases;
}

}  // namespace

class CommandGateTest : public QObject {
  Q_OBJECT
  std::unique_ptr<UiWorld> world;

  // What was shown, and whether the run was still going on then.
  struct TShown {
    std::string what;
    bool during_run;
    bool after_trigger;
  };

  void Rows(TRunKind run) {
    QTest::addColumn<int>("intruder_code");
    QTest::addColumn<bool>("silent");
    const std::pair<TIntruder, const char*> intruders[] = {
        {TIntruder::kNew, "Neu"},
        {TIntruder::kOtherPort, "settings to another port"},
        {TIntruder::kLanguage, "language switch"},
        {TIntruder::kClockSet, "clock SET"},
        {TIntruder::kListEdit, "a list edit"},
        {TIntruder::kClose, "the close from the window"},
        {TIntruder::kSignal, "SIGTERM"},
    };
    for (const auto& [intruder, name] : intruders) {
      for (bool silent : {false, true}) {
        const std::string row =
            std::string(name) + (silent ? ", the device goes silent" : ", the device answers");
        QTest::newRow(row.c_str()) << int(intruder) << silent;
      }
    }
    // A signal while a close from the window waits: the operator is still at
    // the screen, and the report of what the silent device did not take is
    // still shown.
    if (Spec(run).report_when_silent) {
      QTest::newRow("the close from the window, then SIGTERM, the device goes silent")
          << int(TIntruder::kCloseThenSignal) << true;
    }
  }

  // The temperature line of circuit 1 that opens the value dialog.
  static int EditableLine() {
    for (int line = 0; line < 10; ++line) {
      if (TemperatureEditRow(0, line)) return line;
    }
    return -1;
  }

  void Check(TRunKind run) {
    QFETCH(int, intruder_code);
    QFETCH(bool, silent);
    const auto intruder = static_cast<TIntruder>(intruder_code);
    const TRunSpec spec = Spec(run);
    const bool from_window =
        intruder == TIntruder::kClose || intruder == TIntruder::kCloseThenSignal;
    const bool closes = from_window || intruder == TIntruder::kSignal;

    flowsim::SimulatorOptions options;
    options.setup.model = flowsim::DeviceModel::Steam;
    Tfrm_Main& w = StartOnlineQuick(*world, options);
    Ui::Tfrm_Main& f = FormOf(w);
    flowsim::FlowSimulator& com1 = world->Device();
    flowsim::FlowSimulator& com2 = world->StartOtherDevice(2, options);
    devicelink::TransferTimeout = 300;
    ShowPage(w, f.TabPar1);
    const int line = EditableLine();
    QVERIFY(line >= 0);
    // The density table's editor opens from circuit 1's medium list.
    if (run == TRunKind::kTableSend) devicelink::MediumParams[0].Kind = 14;

    // What the run needs: a set saved from this device for the load, the
    // table editor's script.
    const std::string set_file = world->Temp("set.PEG");
    bool run_active = false;
    bool fired = false;
    std::vector<TShown> shown;
    const auto note = [&](const std::string& what) { shown.push_back({what, run_active, fired}); };
    SetFileDialogHook([&](const TFileRequest& request) {
      note("file dialog");
      if (request.save && !std::filesystem::exists(set_file)) return set_file;
      return run == TRunKind::kLoad && !request.save ? set_file : std::string();
    });
    if (run == TRunKind::kLoad) {
      f.mnu_Speichern->trigger();
      QVERIFY(std::filesystem::exists(set_file));
    }
    SetMessageBoxHook([&](const std::string& text, const std::string&, uint32_t flags) {
      note("box: " + text);
      const uint32_t buttons = flags & 0x0F;
      return buttons == 0x04 || buttons == 0x03 ? 6 : 1;
    });
    world->modal_scripts["Tfrm_Tabelle"] = [&](QDialog& d) {
      if (run == TRunKind::kTableSend) static_cast<Tfrm_Tabelle&>(d).mnu_TransmitClick();
    };
    if (frm_Tabelle != nullptr) frm_Tabelle->Tag = 0;
    world->modal_scripts["TEinst"] = [&](QDialog& d) {
      note("settings");
      auto& e = static_cast<TEinst&>(d);
      e.Form()->Zustand_Grp->SetItemIndex(1);
      e.Form()->Com_Grp->SetItemIndex(1);
      e.Form()->BtnOk->click();
    };
    world->modal_scripts["InputDlg"] = [&](QDialog& d) {
      note("value dialog");
      static_cast<TInputDlg&>(d).Form()->OKBtn->click();
    };

    const std::function<void()> action = [&] {
      switch (run) {
        case TRunKind::kPageRefresh:
          w.NotebookMouseDown(f.NBParameter);
          break;
        case TRunKind::kTrendRead:
          f.cmd_ReadTrends->click();
          break;
        case TRunKind::kBulkRead:
          f.mnu_Speichern->trigger();
          break;
        case TRunKind::kLoad:
          f.mnu_Laden->trigger();
          break;
        case TRunKind::kNew:
        case TRunKind::kNewAsking:
          f.mnu_Neu->trigger();
          break;
        case TRunKind::kTableSend:
        case TRunKind::kTableReceive:
          w.Gate().Command(frm_Tabelle, [] { ExecModal(*frm_Tabelle); });
          break;
        case TRunKind::kClockSet:
          f.cmd_SetDateTime->click();
          break;
      }
    };
    // The writes of the whole run without anything coming in between.
    // (Twice: a new set sent to this device changes what the next one sends.)
    std::vector<uint16_t> whole;
    if (spec.writes && !silent) {
      for (int i = 0; i < 2; ++i) {
        com1.ClearRequests();
        action();
      }
      whole = WrittenBlocks(com1);
      QVERIFY(!whole.empty());
    }
    shown.clear();
    world->modal_count.clear();
    com1.ClearRequests();
    com2.ClearRequests();
    std::filesystem::remove(world->SettingsFile());
    QVERIFY(world->ErrorLog().empty());

    const auto intrude = [&] {
      switch (intruder) {
        case TIntruder::kNew:
          f.mnu_Neu->trigger();
          break;
        case TIntruder::kOtherPort:
          w.mnu_EinstellungenClick();
          break;
        case TIntruder::kLanguage:
          f.mnu_Englisch->trigger();
          break;
        case TIntruder::kClockSet:
          f.cmd_SetDateTime->click();
          break;
        case TIntruder::kListEdit:
          DoubleClick(f.ListePT1, line);
          break;
        case TIntruder::kClose:
          w.close();
          break;
        case TIntruder::kSignal:
          std::raise(SIGTERM);
          break;
        case TIntruder::kCloseThenSignal:
          w.close();
          std::raise(SIGTERM);
          break;
      }
    };
    size_t at_trigger = 0;
    bool closing_said = !from_window;
    QElapsedTimer since_trigger;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (fired || com1.RequestCount() < spec.trigger_at) return;
      fired = true;
      poll.stop();
      at_trigger = com1.RequestCount();
      since_trigger.start();
      if (silent) com1.InjectFault(flowsim::FaultKind::NoAnswer, kSilentFrames);
      intrude();
      // A close that waits for the run says so.
      if (from_window && w.Gate().Busy()) {
        closing_said =
            w.StatusPanel(0) == services::ProgramText(services::text_id::kClosingAfterTransfer);
      }
      // Chosen once more while a closed program waits: nothing starts.
      if (closes) {
        f.mnu_Neu->trigger();
        w.mnu_EinstellungenClick();
        f.cmd_SetDateTime->click();
      }
    });
    // The clock's two exchanges take a moment only when the device is slow.
    if (run == TRunKind::kClockSet) com1.InjectFault(flowsim::FaultKind::LateReply, 1, 100);
    poll.start();
    run_active = true;
    action();
    run_active = false;
    const size_t at_run_end = com1.RequestCount();
    // The edit's block changes under the choice only when the run puts another
    // set into it after the choice: New chosen while it checks the device
    // (its defaults replace the device's values once the question is
    // answered). Every other run sends what the page showed already (New and
    // Load reset or load before they send) or reads values the simulated
    // device keeps; a silent device lets New's check fail, and nothing is sent.
    const bool page_changed = run == TRunKind::kNewAsking && !silent;
    QVERIFY2(fired, "the run ended before anything came in between");
    // What was kept meets a device that answers again.
    if (!closes) com1.ClearFaults();

    if (closes) {
      QTRY_VERIFY_WITH_TIMEOUT(w.FormClosed(), 20000);
      QVERIFY(closing_said);
      QVERIFY2(since_trigger.elapsed() < 15000,
               qPrintable(QString::number(since_trigger.elapsed())));
      const size_t at_end = com1.RequestCount();
      QTest::qWait(300);
      QCOMPARE(com1.RequestCount(), at_end);
      QVERIFY(std::filesystem::exists(world->SettingsFile()));
      // The log is in the files' code page: compared in it.
      const std::string report =
          platform::Utf8ToCp1252(services::ProgramText(services::text_id::kNotSentAtClose, {"%"}));
      const std::string report_head = report.substr(0, report.find('%'));
      const bool reported = silent && spec.report_when_silent;
      QCOMPARE(world->ErrorLog().find(report_head) != std::string::npos, reported);
      if (reported) {
        // A whole sentence that names the device's port; a table named as its
        // editor's caption names it.
        const std::string log = platform::Cp1252ToUtf8(world->ErrorLog());
        QVERIFY2(log.find("Beim Beenden haben diese Parameter das Gerät an COM1 möglicherweise "
                          "nicht erreicht: ") != std::string::npos,
                 log.c_str());
        if (run == TRunKind::kTableSend) {
          QVERIFY2(log.find("Dichtetabelle\u00A0(Kreis\u00A01)") != std::string::npos, log.c_str());
        }
      }
      // After the close nothing is asked or opened, but for the one report
      // of a close from the window.
      std::vector<std::string> after;
      for (const TShown& s : shown) {
        if (s.after_trigger) after.push_back(s.what);
      }
      if (reported && from_window) {
        QCOMPARE(after.size(), size_t{1});
        QVERIFY(after[0].find(platform::Cp1252ToUtf8(report_head)) != std::string::npos);
      } else {
        QVERIFY2(after.empty(), after.empty() ? "" : after[0].c_str());
      }
      QCOMPARE(world->modal_count["TEinst"], 0);
      if (spec.writes && !silent) {
        QCOMPARE(WrittenBlocks(com1), whole);
      } else if (!spec.writes) {
        QCOMPARE(Writes(com1), 0);
        // The exchange under way, with its attempts when the device is silent.
        QVERIFY(com1.RequestCount() <= at_trigger + (silent ? 4 : 1));
      }
      QCOMPARE(com2.RequestCount(), size_t{0});
      return;
    }

    // Nothing of the intruder ran inside the run: its question, its dialogs
    // came after it (the run's own question is the run's).
    const std::string question = "box: " + services::GetText(16);
    const auto count = [&](const std::string& what, bool during_run) {
      return std::count_if(shown.begin(), shown.end(), [&](const TShown& s) {
        return s.after_trigger && s.what == what && s.during_run == during_run;
      });
    };
    QCOMPARE(count(question, true), run == TRunKind::kNewAsking ? 1 : 0);
    QCOMPARE(count("settings", true), 0);
    QCOMPARE(count("value dialog", true), 0);
    const auto writes_after_run = [&](uint16_t address) {
      const std::vector<TraceLine> trace = Trace(com1.Requests());
      return std::count_if(trace.begin() + static_cast<std::ptrdiff_t>(at_run_end), trace.end(),
                           [&](const TraceLine& l) { return l.write && l.address == address; });
    };
    switch (intruder) {
      case TIntruder::kNew: {
        QTRY_COMPARE_WITH_TIMEOUT(count(question, false), 1, 20000);
        // The defaults go out after the run, once.
        const uint16_t temperature = devicelink::BlockAddressOf(devicelink::TempParams[0]);
        QTRY_COMPARE_WITH_TIMEOUT(writes_after_run(temperature), 1, 60000);
        break;
      }
      case TIntruder::kOtherPort:
        QTRY_COMPARE_WITH_TIMEOUT(count("settings", false), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!w.Gate().Busy(), 20000);
        QCOMPARE(int(w.Port().ComNumber()), 2);
        QCOMPARE(com1.RequestCount(), at_run_end);
        break;
      case TIntruder::kLanguage:
        QCOMPARE(services::Language, 0);
        QTRY_COMPARE_WITH_TIMEOUT(services::Language, 1, 20000);
        break;
      case TIntruder::kClockSet:
        QTRY_COMPARE_WITH_TIMEOUT(writes_after_run(kClockAddress), 1, 20000);
        break;
      case TIntruder::kListEdit:
        // Carried out on the page as the operator chose it; refused when the
        // run changed the page's records under the choice (a new set, a
        // block the silent device did not take).
        if (!page_changed) {
          QTRY_COMPARE_WITH_TIMEOUT(count("value dialog", false), 1, 20000);
          QTRY_COMPARE_WITH_TIMEOUT(
              writes_after_run(devicelink::BlockAddressOf(devicelink::TempParams[0])), 1, 20000);
        } else {
          QTRY_VERIFY_WITH_TIMEOUT(!w.Gate().Busy(), 20000);
          QTest::qWait(100);
          QCOMPARE(count("value dialog", false), 0);
          QCOMPARE(writes_after_run(devicelink::BlockAddressOf(devicelink::TempParams[0])), 0);
          QCOMPARE(w.StatusPanel(0), services::GetText(services::kNotSentReadAnew));
        }
        break;
      case TIntruder::kClose:
      case TIntruder::kSignal:
      case TIntruder::kCloseThenSignal:
        break;
    }
    // The other port never gets a write.
    QCOMPARE(Writes(com2), 0);
    if (intruder != TIntruder::kOtherPort) QCOMPARE(com2.RequestCount(), size_t{0});
  }

 private slots:
  void init() { world = std::make_unique<UiWorld>(); }
  void cleanup() { world.reset(); }

  // A command chosen for COM1's device while a set goes out to it, and the
  // settings chosen to connect COM2's: whichever was chosen first, COM2 gets
  // nothing of the command. Kept behind the settings, it is not carried out,
  // and the status bar says for which device it was chosen.
  void keptCommandsStayWithTheDeviceTheyWereChosenFor_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("settings_first");
    for (const char* command :
         {"list edit", "clock SET", "value dialog OK", "radio group on the System page"}) {
      for (bool settings_first : {true, false}) {
        const std::string row = std::string(command) + (settings_first ? ", settings chosen first"
                                                                       : ", command chosen first");
        QTest::newRow(row.c_str()) << QString(command) << settings_first;
      }
    }
  }
  void keptCommandsStayWithTheDeviceTheyWereChosenFor() {
    QFETCH(QString, command);
    QFETCH(bool, settings_first);
    Tfrm_Main& w = StartOnlineQuick(*world);
    Ui::Tfrm_Main& f = FormOf(w);
    flowsim::FlowSimulator& com1 = world->Device();
    flowsim::FlowSimulator& com2 = world->StartOtherDevice(2);
    ShowPage(w, command.startsWith("radio") ? f.TabParSystem : f.TabPar1);
    AnswerSettingsOnline(*world, 1);
    AnswerValueDialog(*world, "42");
    const int line = EditableLine();
    QVERIFY(line >= 0);
    const auto choose = [&] {
      if (command == "list edit") {
        Choose(f.ComboPT1, (f.ComboPT1->currentIndex() + 1) % f.ComboPT1->count());
      } else if (command == "clock SET") {
        f.cmd_SetDateTime->click();
      } else if (command == "value dialog OK") {
        DoubleClick(f.ListePT1, line);
      } else {
        Click(f.RG_Grenzen, (f.RG_Grenzen->ItemIndex() + 1) % 2);
      }
    };
    bool chosen = false;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (chosen || Writes(com1) < 2) return;
      chosen = true;
      poll.stop();
      if (!settings_first) choose();
      w.mnu_EinstellungenClick();
      if (settings_first) choose();
    });
    poll.start();
    f.mnu_Neu->trigger();
    QVERIFY(chosen);
    QTRY_COMPARE_WITH_TIMEOUT(world->modal_count["TEinst"], 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.Gate().Busy(), 20000);
    QTest::qWait(200);
    QCOMPARE(int(w.Port().ComNumber()), 2);
    QVERIFY(devicelink::DeviceOnline);
    QCOMPARE(Writes(com2), 0);
    // The command's block on COM1: written once by the set, and once more by
    // the command when it was carried out there.
    const uint16_t block = command == "clock SET"   ? uint16_t{0xA000}
                           : command.startsWith("radio")
                               ? devicelink::BlockAddressOf(devicelink::LimitValues)
                               : devicelink::BlockAddressOf(devicelink::TempParams[0]);
    const int by_the_set = block == 0xA000 ? 0 : 1;
    int written = 0;
    for (const TraceLine& l : Trace(com1.Requests())) written += l.write && l.address == block;
    if (settings_first) {
      const std::string said = w.StatusPanel(0);
      QVERIFY2(said.rfind("Nicht ausgeführt: ", 0) == 0 &&
                   said.find("für das Gerät an COM1 gewählt") != std::string::npos,
               said.c_str());
      QCOMPARE(world->modal_count["InputDlg"], 0);
      QCOMPARE(written, by_the_set);
    } else {
      // Chosen before the settings: carried out on COM1, before the port changed.
      QCOMPARE(written, by_the_set + 1);
      QCOMPARE(world->modal_count["InputDlg"], command == "value dialog OK" ? 1 : 0);
    }
  }

  // Each kind of kept command, chosen while a bulk read runs on COM1 behind
  // the settings dialog (or alone), meets what the dialog did at its turn:
  // another port, the same port with nothing changed, the adapter pulled and
  // put back, or nothing at all. It runs only on the connection it was chosen
  // on, and then it does reach COM1's device; otherwise the status bar says
  // why, nothing is written anywhere, and the note outlasts the page's read.
  void aKeptCommandRunsOnlyOnItsOwnConnection_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("meanwhile");
    for (const char* command :
         {"list edit", "value dialog OK", "check box", "clock SET", "trend read", "table send"}) {
      for (const char* meanwhile : {"other port", "same port, OK unchanged",
                                    "unplugged, put back, reconnected", "nothing"}) {
        QTest::newRow(qPrintable(QString("%1, %2").arg(command, meanwhile)))
            << QString(command) << QString(meanwhile);
      }
    }
  }
  void aKeptCommandRunsOnlyOnItsOwnConnection() {
    QFETCH(QString, command);
    QFETCH(QString, meanwhile);
    const bool other_port = meanwhile == "other port";
    const bool replugged = meanwhile.startsWith("unplugged");
    const bool settings = meanwhile != "nothing";
    Tfrm_Main& w = StartOnlineQuick(*world);
    Ui::Tfrm_Main& f = FormOf(w);
    flowsim::FlowSimulator* com1 = &world->Device();
    // Pulling the adapter takes the other device's link along: COM2 only where
    // nothing is pulled.
    flowsim::FlowSimulator* com2 = replugged ? nullptr : &world->StartOtherDevice(2);
    namespace m = flowsim::map;
    // A medium with a property table: the medium list opens the table editor.
    if (command == "table send") PutDeviceByte(*com1, m::kMediumParams + 3, 14);
    QWidget* page = command == "check box" ? f.TabparEinheiten : f.TabPar1;
    // A block of the page that any read of it reads.
    const uint16_t page_block = command == "check box" ? m::kUnitSwitches : m::kTempParams;
    ShowPage(w, page);
    const int line = EditableLine();
    QVERIFY(line >= 0);
    if (command == "table send") QVERIFY(f.ListePG1->count() > 0);
    if (frm_Tabelle != nullptr) frm_Tabelle->Tag = 0;

    const auto in_trend_ring = [](const TraceLine& l) { return l.address < m::kOutputParams; };
    const auto in_table0 = [](const TraceLine& l) {
      return l.address >= m::kPropertyTable0 && l.address < m::kPropertyTable1;
    };
    QObject* control = nullptr;
    std::function<void()> choose;
    uint16_t written = 0;  // the block the command writes, 0: none or a table
    if (command == "list edit") {
      control = f.ComboPT1;
      choose = [&] { Choose(f.ComboPT1, (f.ComboPT1->currentIndex() + 1) % f.ComboPT1->count()); };
      written = m::kTempParams;
    } else if (command == "value dialog OK") {
      control = f.ListePT1;
      choose = [&] { DoubleClick(f.ListePT1, line); };
      written = m::kTempParams;
    } else if (command == "check box") {
      control = f.CheckUserEinheiten;
      choose = [&] { f.CheckUserEinheiten->click(); };
      written = m::kUnitSwitches;
    } else if (command == "clock SET") {
      control = f.cmd_SetDateTime;
      choose = [&] { f.cmd_SetDateTime->click(); };
      written = kClockAddress;
    } else if (command == "trend read") {
      control = f.cmd_ReadTrends;
      choose = [&] { f.cmd_ReadTrends->click(); };
    } else {
      control = f.ListePG1;
      choose = [&] { DoubleClick(f.ListePG1, 0); };
    }
    const std::string caption = CommandCaption(control);
    QVERIFY(!caption.empty());

    AnswerValueDialog(*world, "42");
    // The property table, read whole from COM1's device and edited, the
    // editor closed without sending it: what the editor sends when it opens
    // again and the operator keeps the edit.
    std::vector<uint16_t> table_blocks;
    if (command == "table send") {
      SetMessageBoxHook([](const std::string&, const std::string&, uint32_t flags) {
        return (flags & 0x0F) == 0 ? services::kIdOk : services::kIdNo;
      });
      world->modal_scripts["Tfrm_Tabelle"] = [](QDialog& d) {
        auto& e = static_cast<Tfrm_Tabelle&>(d);
        QApplication::clipboard()->setText("42");
        QVERIFY(e.SelectCell(3, 3));
        e.mnu_EinfuegenClick();
      };
      com1->ClearRequests();
      DoubleClick(f.ListePG1, 0);
      for (const TraceLine& l : Trace(com1->Requests())) {
        if (in_table0(l)) {
          QVERIFY(!l.write);
          table_blocks.push_back(l.address);
        }
      }
      QVERIFY(!table_blocks.empty());
      QVERIFY(frm_Tabelle->Grid().ChangedSinceTransfer);
    }
    const int editor_openings = world->modal_count["Tfrm_Tabelle"];
    world->modal_scripts["Tfrm_Tabelle"] = [](QDialog& d) {
      static_cast<Tfrm_Tabelle&>(d).mnu_TransmitClick();
    };
    SetFileDialogHook([&](const TFileRequest&) { return world->Temp("kept.PEG"); });
    size_t at_run_end = 0;
    int old_com1_writes = -1;  // the pulled device's writes after the run
    const float other_max = 432.5f;
    world->modal_scripts["TEinst"] = [&](QDialog& d) {
      auto& e = static_cast<TEinst&>(d);
      if (other_port) {
        e.Form()->Zustand_Grp->SetItemIndex(1);
        e.Form()->Com_Grp->SetItemIndex(1);
      } else if (replugged) {
        old_com1_writes = 0;
        const std::vector<TraceLine> trace = Trace(com1->Requests());
        for (size_t i = at_run_end; i < trace.size(); ++i) old_com1_writes += trace[i].write;
        com1 = nullptr;
        world->StopDevice();
        QTRY_VERIFY_WITH_TIMEOUT(!devicelink::DeviceOnline, 5000);
        // Put back: the same kind of device, holding other values.
        com1 = &world->StartDevice();
        PutDeviceFloat(*com1, m::kTempParams + 8, other_max);
        if (command == "table send") PutDeviceByte(*com1, m::kMediumParams + 3, 14);
      }
      e.Form()->BtnOk->click();
    };

    bool chosen = false;
    int settings_during_run = -1;
    const size_t at_start = com1->RequestCount();
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (chosen || com1->RequestCount() < at_start + 5) return;
      chosen = true;
      poll.stop();
      if (settings) w.mnu_EinstellungenClick();
      choose();
      settings_during_run = world->modal_count["TEinst"];
    });
    poll.start();
    f.mnu_Speichern->trigger();
    QVERIFY(chosen);
    QCOMPARE(settings_during_run, 0);
    at_run_end = com1->RequestCount();
    QTRY_COMPARE_WITH_TIMEOUT(world->modal_count["TEinst"], settings ? 1 : 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.Gate().Busy(), 30000);
    QTest::qWait(200);
    QTRY_VERIFY_WITH_TIMEOUT(!w.Gate().Busy(), 30000);

    QVERIFY(devicelink::DeviceOnline);
    QCOMPARE(int(w.Port().ComNumber()), other_port ? 2 : 1);
    // What COM1's device got after the run (a device put back: all it got).
    std::vector<TraceLine> after;
    {
      const std::vector<TraceLine> trace = Trace(com1->Requests());
      const size_t from = replugged ? 0 : at_run_end;
      after.assign(trace.begin() + static_cast<std::ptrdiff_t>(std::min(from, trace.size())),
                   trace.end());
    }
    const auto count = [&](const std::vector<TraceLine>& lines, auto pred) {
      return std::count_if(lines.begin(), lines.end(), pred);
    };
    const std::vector<TraceLine> on_com2 =
        com2 != nullptr ? Trace(com2->Requests()) : std::vector<TraceLine>{};
    // COM2's device never gets what was chosen for COM1's.
    QCOMPARE(count(on_com2, [](const TraceLine& l) { return l.write; }), 0);
    QCOMPARE(count(on_com2, in_trend_ring), 0);
    QCOMPARE(count(on_com2, in_table0), 0);
    if (!other_port) QCOMPARE(on_com2.size(), size_t{0});
    if (replugged) QCOMPARE(old_com1_writes, 0);

    if (other_port || replugged) {
      const uint16_t id = other_port ? services::text_id::kNotCarriedOut
                                     : services::text_id::kNotCarriedOutReopened;
      QCOMPARE(w.StatusPanel(0), services::ProgramText(id, {caption, "COM1"}));
      QCOMPARE(count(after, [](const TraceLine& l) { return l.write; }), 0);
      QCOMPARE(count(after, in_trend_ring), 0);
      QCOMPARE(count(after, in_table0), 0);
      QCOMPARE(world->modal_count["InputDlg"], 0);
      QCOMPARE(world->modal_count["Tfrm_Tabelle"], editor_openings);
      // The page shows the device now connected: read from it.
      const std::vector<TraceLine>& now = other_port ? on_com2 : after;
      QVERIFY(count(now, [&](const TraceLine& l) { return !l.write && l.address == page_block; }) >
              0);
      QVERIFY(devicelink::Reported(page_block));
      if (replugged && page == f.TabPar1) QCOMPARE(devicelink::TempParams[0].Max, other_max);
      return;
    }

    // It ran, on COM1, once.
    if (written != 0) {
      QCOMPARE(count(after, [&](const TraceLine& l) { return l.write && l.address == written; }),
               1);
      QCOMPARE(count(after,
                     [&](const TraceLine& l) {
                       return l.write && l.address != written && l.address != m::kMediumParams;
                     }),
               0);
    } else if (command == "trend read") {
      // The header and every block of the ring.
      for (int k = -1; k < m::kTrendBlockCount; ++k) {
        const uint16_t at = k < 0 ? m::kTrendHeader : m::TrendBlock(k);
        QVERIFY2(count(after, [&](const TraceLine& l) { return !l.write && l.address == at; }) > 0,
                 qPrintable(QString::number(at, 16)));
      }
    } else {
      // The edited table, as read before, goes out whole to COM1's device:
      // the editor reads nothing of it again.
      std::vector<uint16_t> sent;
      for (const TraceLine& l : after) {
        if (in_table0(l)) {
          QVERIFY(l.write);
          sent.push_back(l.address);
        }
      }
      QCOMPARE(sent, table_blocks);
      QCOMPARE(world->modal_count["Tfrm_Tabelle"], editor_openings + 1);
    }
    if (command == "value dialog OK") QCOMPARE(world->modal_count["InputDlg"], 1);
    namespace id = services::text_id;
    const std::string panel = w.StatusPanel(0);
    QVERIFY2(panel != services::ProgramText(id::kNotCarriedOut, {caption, "COM1"}) &&
                 panel != services::ProgramText(id::kNotCarriedOutReopened, {caption, "COM1"}) &&
                 panel != services::ProgramText(id::kNotCarriedOutOffline, {caption}),
             panel.c_str());
  }

  // Two choices on circuit 1's page while a bulk read runs: on two blocks
  // both are carried out; when the first changes the block the second acts
  // on, the second is refused for that block; one control chosen twice
  // writes the latest choice once.
  void twoKeptChoicesOnOnePage_data() {
    QTest::addColumn<QString>("second");
    QTest::newRow("two blocks: temperature mode, then pressure mode") << "pressure mode";
    QTest::newRow("one block, changed by the first: temperature mode, then a temperature value")
        << "temperature value";
    QTest::newRow("one control chosen twice: temperature mode") << "temperature mode";
  }
  void twoKeptChoicesOnOnePage() {
    QFETCH(QString, second);
    namespace m = flowsim::map;
    Tfrm_Main& w = StartOnlineQuick(*world);
    Ui::Tfrm_Main& f = FormOf(w);
    flowsim::FlowSimulator& sim = world->Device();
    ShowPage(w, f.TabPar1);
    const int line = EditableLine();
    QVERIFY(line >= 0);
    AnswerValueDialog(*world, "42");
    SetFileDialogHook([&](const TFileRequest&) { return world->Temp("kept.PEG"); });
    const int temperature = f.ComboPT1->currentIndex();
    const int pressure = f.ComboPD1->currentIndex();
    const int first = (temperature + 1) % f.ComboPT1->count();
    const int again = (temperature + 2) % f.ComboPT1->count();
    const int other_pressure = (pressure + 1) % f.ComboPD1->count();
    QVERIFY(first != again && other_pressure != pressure);

    bool chosen = false;
    const size_t at_start = sim.RequestCount();
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (chosen || sim.RequestCount() < at_start + 5) return;
      chosen = true;
      poll.stop();
      Choose(f.ComboPT1, first);
      if (second == "pressure mode") {
        Choose(f.ComboPD1, other_pressure);
      } else if (second == "temperature value") {
        DoubleClick(f.ListePT1, line);
      } else {
        Choose(f.ComboPT1, again);
      }
    });
    poll.start();
    f.mnu_Speichern->trigger();
    QVERIFY(chosen);
    const size_t at_run_end = sim.RequestCount();
    QTRY_VERIFY_WITH_TIMEOUT(!w.Gate().Busy(), 20000);
    QTest::qWait(200);
    QTRY_VERIFY_WITH_TIMEOUT(!w.Gate().Busy(), 20000);
    const std::vector<TraceLine> trace = Trace(sim.Requests());
    const auto writes_to = [&](uint16_t address) {
      return std::count_if(trace.begin() + static_cast<std::ptrdiff_t>(at_run_end), trace.end(),
                           [&](const TraceLine& l) { return l.write && l.address == address; });
    };
    // Writes of other blocks than those of the two choices (a pressure mode
    // may send circuit 2's pressure block along).
    const long other_writes = std::count_if(trace.begin() + static_cast<std::ptrdiff_t>(at_run_end),
                                            trace.end(), [](const TraceLine& l) {
                                              return l.write && l.address != m::kTempParams &&
                                                     l.address != m::kPressureParams &&
                                                     l.address != m::kPressureParams + 32;
                                            });
    QCOMPARE(other_writes, 0);
    const std::string panel = w.StatusPanel(0);
    if (second == "temperature value") {
      QCOMPARE(writes_to(m::kTempParams), 1);
      QCOMPARE(writes_to(m::kPressureParams), 0);
      QCOMPARE(world->modal_count["InputDlg"], 0);
      QCOMPARE(panel, services::GetText(services::kNotSentReadAnew));
    } else {
      QCOMPARE(writes_to(m::kTempParams), 1);
      QCOMPARE(writes_to(m::kPressureParams), second == "pressure mode" ? 1 : 0);
      QVERIFY2(panel != services::GetText(services::kNotSentReadAnew) &&
                   panel != services::GetText(services::kNotSentUnread),
               panel.c_str());
    }
    // What the device holds now, read afresh.
    ShowPage(w, f.TabPar1);
    QCOMPARE(f.ComboPT1->currentIndex(), second == "temperature mode" ? again : first);
    QCOMPARE(f.ComboPD1->currentIndex(), second == "pressure mode" ? other_pressure : pressure);
  }

  // A choice list chosen twice while a refresh waits: the latest choice is
  // written, once. Both choices fall while the refresh's first request waits
  // for its (late) reply.
  void aChoiceChosenAgainWhileKeptCountsAsTheLatest() {
    Tfrm_Main& w = StartOnlineQuick(*world);
    Ui::Tfrm_Main& f = FormOf(w);
    flowsim::FlowSimulator& sim = world->Device();
    ShowPage(w, f.TabPar1);
    const int first = (f.ComboPT1->currentIndex() + 1) % f.ComboPT1->count();
    const int second = (f.ComboPT1->currentIndex() + 2) % f.ComboPT1->count();
    QVERIFY(first != second);
    sim.InjectFault(flowsim::FaultKind::LateReply, 1, 400);
    bool chosen = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (chosen || sim.RequestCount() < 1) return;
      chosen = true;
      poll.stop();
      QVERIFY(w.Gate().Busy());
      Choose(f.ComboPT1, first);
      Choose(f.ComboPT1, second);
      QVERIFY(w.Gate().Keeps(f.ComboPT1));
    });
    sim.ClearRequests();
    poll.start();
    w.NotebookMouseDown(f.NBParameter);
    QVERIFY(chosen);
    const uint16_t block = devicelink::BlockAddressOf(devicelink::TempParams[0]);
    QTRY_VERIFY_WITH_TIMEOUT(!w.Gate().Busy(), 10000);
    QTest::qWait(200);
    int writes = 0;
    for (const TraceLine& l : Trace(sim.Requests())) writes += l.write && l.address == block;
    QCOMPARE(writes, 1);
    QCOMPARE(f.ComboPT1->currentIndex(), second);
  }

  // The gate by itself, on a bare owner, with real modal windows.
  void theGateByItself_data() {
    QTest::addColumn<int>("index");
    for (size_t i = 0; i < GateCases().size(); ++i) {
      QTest::newRow(GateCases()[i].name) << int(i);
    }
  }
  void theGateByItself() {
    QFETCH(int, index);
    const TGateCase& c = GateCases().at(static_cast<size_t>(index));
    // Real modal windows, which wait until something closes them.
    SetModalHook(nullptr);
    TGateLog log;
    QObject owner;
    auto* gate = new TCommandGate(&owner);
    c.act(*gate, log);
    // What was posted meanwhile.
    QTest::qWait(50);
    for (const char* key : {&kA, &kB, &kC}) {
      if (gate->Keeps(key)) log.lines.push_back(std::string(1, *key) + " kept");
    }
    std::string ran;
    for (const std::string& line : log.lines) ran += (ran.empty() ? "" : " | ") + line;
    QCOMPARE(QString::fromStdString(ran), QString(c.ran));
  }

  void duringAPageRefresh_data() { Rows(TRunKind::kPageRefresh); }
  void duringAPageRefresh() { Check(TRunKind::kPageRefresh); }
  void duringTheTrendRead_data() { Rows(TRunKind::kTrendRead); }
  void duringTheTrendRead() { Check(TRunKind::kTrendRead); }
  void duringTheBulkReadForASave_data() { Rows(TRunKind::kBulkRead); }
  void duringTheBulkReadForASave() { Check(TRunKind::kBulkRead); }
  void duringALoad_data() { Rows(TRunKind::kLoad); }
  void duringALoad() { Check(TRunKind::kLoad); }
  void duringNew_data() { Rows(TRunKind::kNew); }
  void duringNew() { Check(TRunKind::kNew); }
  void duringNewsIdentificationCheck_data() { Rows(TRunKind::kNewAsking); }
  void duringNewsIdentificationCheck() { Check(TRunKind::kNewAsking); }
  void duringATableSend_data() { Rows(TRunKind::kTableSend); }
  void duringATableSend() { Check(TRunKind::kTableSend); }
  void duringATableReceive_data() { Rows(TRunKind::kTableReceive); }
  void duringATableReceive() { Check(TRunKind::kTableReceive); }
  void duringTheClockSet_data() { Rows(TRunKind::kClockSet); }
  void duringTheClockSet() { Check(TRunKind::kClockSet); }
};

QTEST_MAIN(CommandGateTest)
#include "command_gate_test.moc"
