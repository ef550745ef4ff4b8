// The property and saturation table editors as the technician uses them:
// opening and closing, the value dialog per cell, paste, views, files, and
// the transfers against the simulated device with the exact bits of every
// cell the technician did not change.
#include <QAction>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>

#include <bit>
#include <cstring>
#include <deque>

#include "devicelink/table_transfer.h"
#include "request_trace.h"
#include "services/app_window.h"
#include "services/port_opening.h"
#include "services/table_files.h"
#include "tests/platform/odd_files.h"
#include "tests/platform/temp_folder.h"
#include "tools/flowsim/device_map.h"
#include "ui/input_dialog.h"
#include "ui/radio_group.h"
#include "ui/sat_table_editor.h"
#include "ui/settings_dialog.h"
#include "ui/table_editor.h"
#include "ui_fixture.h"
#include "ui_input_dialog.h"
#include "ui_sat_table_editor.h"
#include "ui_settings_dialog.h"
#include "ui_table_editor.h"

using namespace ui;
using namespace ui::testing;

namespace {

// The question before values typed into a partly read table are lost.
const QString kLoseTyped =
    "Die Tabelle wurde nur zum Teil vom Gerät gelesen: Die eingegebenen Werte können so weder "
    "gesendet noch gespeichert werden und gehen beim Schließen verloren. Trotzdem schließen? "
    "(Nein: zurück zur Tabelle, die sich erneut vom Gerät lesen lässt.)";

// The warning after a read that broke off, with its question.
QString ReadInPart(int read, int of) {
  return QString(
             "Die Tabelle konnte nur zum Teil vom Gerät gelesen werden (%1 von %2 Blöcken). Die "
             "nicht gelesenen Felder sind leer und schraffiert; so kann die Tabelle weder "
             "gesendet noch gespeichert werden.\n\nDie Tabelle jetzt erneut vom Gerät lesen, "
             "oder das Gelesene behalten (die übrigen Felder bleiben ungelesen)?")
      .arg(read)
      .arg(of);
}

// "R 9780/28": the requests the device saw, in order.
QStringList Frames(const flowsim::FlowSimulator& sim) {
  return TraceText(Trace(sim.Requests()));
}

// The 20 frames of a property table, as the transfer moves them.
QStringList TableFrames(char kind, uint16_t base) {
  QStringList out;
  const auto frame = [&](int address, int n) {
    out << QString("%1 %2/%3").arg(kind).arg(address, 4, 16, QChar('0')).arg(n).toUpper();
  };
  frame(base, 28);
  frame(base + 28, 36);
  for (int r = 0; r < 18; ++r) frame(base + 64 + 56 * r, 56);
  return out;
}

std::vector<uint8_t> FloatBytes(float f) {
  const uint32_t u = std::bit_cast<uint32_t>(f);
  return {uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
}

// Every table value and axis value of a device's property table 0 (sat:
// its saturation table) set to `v`, so that each device's cells are told apart.
void FillTable(flowsim::FlowSimulator& sim, bool sat, float v) {
  std::vector<uint8_t> bytes;
  if (!sat) {
    for (int i = 0; i < 14 + 18; ++i) {
      const auto w = static_cast<uint16_t>(v);
      bytes.push_back(uint8_t(w >> 8));
      bytes.push_back(uint8_t(w));
    }
  }
  for (int i = 0; i < (sat ? 32 * 4 : 18 * 14); ++i) {
    const std::vector<uint8_t> f = FloatBytes(v);
    bytes.insert(bytes.end(), f.begin(), f.end());
  }
  sim.WriteMemory(sat ? flowsim::map::kSaturationTable : flowsim::map::kPropertyTable0, bytes);
}

// The address of read block `block` (1..) of property table 0 or the
// saturation table.
uint16_t ReadBlockAddress(bool sat, int block) {
  if (sat) return static_cast<uint16_t>(flowsim::map::kSaturationTable + 128 * (block - 1));
  const uint16_t base = flowsim::map::kPropertyTable0;
  if (block <= 2) return static_cast<uint16_t>(base + 28 * (block - 1));
  return static_cast<uint16_t>(base + 64 + 56 * (block - 3));
}

// The cells of the first `blocks` read blocks: the saturation table's 8 rows;
// the pressure axis, the temperature axis, then a row of values.
int CellsOfBlocks(bool sat, int blocks) {
  int cells = 0;
  for (int b = 0; b < blocks; ++b) cells += sat ? 32 : b == 1 ? 18 : 14;
  return cells;
}

// The cells a grid shows: how many hold `text`, how many are unread, and the
// texts of all others.
struct GridTexts {
  int matching = 0;
  int unread = 0;
  QStringList others;
};
GridTexts TextsOf(const services::TTableGrid& grid, const std::string& text) {
  GridTexts out;
  for (int row = 0; row < grid.Rows(); ++row) {
    for (int column = 0; column < grid.Columns(); ++column) {
      if (!grid.HoldsValue(column, row)) continue;
      const services::TGridCell& cell = grid.Cell(column, row);
      if (cell.unread && cell.text.empty()) {
        ++out.unread;
      } else if (cell.text == text) {
        ++out.matching;
      } else {
        out.others << QString::fromStdString(cell.text);
      }
    }
  }
  return out;
}

int Writes(const flowsim::FlowSimulator& sim) {
  int n = 0;
  for (const QString& t : Frames(sim)) n += t.startsWith('W');
  return n;
}

QStringList Column(QTableView* view, int column) {
  QStringList out;
  for (int r = 0; r < view->model()->rowCount(); ++r) {
    out << view->model()->index(r, column).data().toString();
  }
  return out;
}

}  // namespace

class TableEditorTest : public QObject {
  Q_OBJECT
  std::unique_ptr<UiWorld> world;
  std::deque<int> answers;             // message box answers, in order; Yes when none left
  std::deque<std::string> files;       // file dialog answers; cancel when none left
  std::vector<TFileRequest> requests;  // what the file dialogs were asked
  std::unique_ptr<platform::testing::TempFolder> dir;

  void StartOffline(int medium = 0, int language = 0) {
    world->WriteSettings(false, language, medium);
    world->UseManualClock();
    if (world->Start()) qFatal("start failed");
    world->UseSystemClock();
    services::Medium = medium;
    Hooks();
  }

  flowsim::FlowSimulator& StartOnline(bool steam = false) {
    flowsim::SimulatorOptions options;
    if (steam) options.setup.model = flowsim::DeviceModel::Steam;
    flowsim::FlowSimulator& sim = world->StartDevice(options);
    // A quick offline start, then the port opened as a connect opens it.
    StartOffline(steam ? 1 : 0);
    services::OpenComPort(1, 5);
    if (!devicelink::DeviceOnline) qFatal("device not online");
    sim.ClearRequests();
    Hooks();
    return sim;
  }

  void Hooks() {
    SetMessageBoxHook([this](const std::string& text, const std::string& caption, uint32_t flags) {
      world->boxes.push_back({text, caption, flags});
      if ((flags & 0x0F) == services::kMbOk) return services::kIdOk;
      if (answers.empty()) return services::kIdYes;
      const int a = answers.front();
      answers.pop_front();
      return a;
    });
    SetFileDialogHook([this](const TFileRequest& r) {
      requests.push_back(r);
      if (files.empty()) return std::string();
      const std::string f = files.front();
      files.pop_front();
      return f;
    });
  }

  // Optionen > Einstellungen: online on COM<com>, OK, as the operator connects.
  void ConnectThroughSettings(int com) {
    world->modal_scripts["TEinst"] = [com](QDialog& d) {
      auto& settings = static_cast<TEinst&>(d);
      settings.Form()->Zustand_Grp->SetItemIndex(1);
      settings.Form()->Com_Grp->SetItemIndex(com - 1);
      settings.Form()->BtnOk->click();
    };
    world->Main()->mnu_EinstellungenClick();
  }

  // Opens the editor as the medium group does; `inside` runs while it is open,
  // then the editor is asked to close. True when it closed.
  bool Open(Tfrm_Tabelle& e, int tag, std::function<void()> inside = {}) {
    e.Tag = tag;
    e.setWindowTitle("Kompressibilitätstabelle");
    world->modal_scripts["Tfrm_Tabelle"] = [inside](QDialog&) {
      if (inside) inside();
    };
    ExecModal(e);
    return !world->stayed_open["Tfrm_Tabelle"] || !e.isVisible();
  }
  bool OpenSat(std::function<void()> inside = {}) {
    world->modal_scripts["Tfrm_UserSatTab"] = [inside](QDialog&) {
      if (inside) inside();
    };
    ExecModal(*frm_UserSatTab);
    return !frm_UserSatTab->isVisible();
  }

  // The value dialog: each call takes the next entry; "" presses the close box.
  std::deque<QString> entries;
  struct DialogSeen {
    bool integer_only;
    int quantity;
    float min, max, value;
    QString shown;
  };
  std::vector<DialogSeen> dialogs;
  void ScriptInput() {
    world->modal_scripts["InputDlg"] = [this](QDialog& d) {
      auto& dlg = static_cast<TInputDlg&>(d);
      dialogs.push_back({dlg.IntegerOnly, dlg.Quantity, dlg.MinValue, dlg.MaxValue, dlg.Value,
                         dlg.Form()->Input->text()});
      const QString entry = entries.empty() ? QString() : entries.front();
      if (!entries.empty()) entries.pop_front();
      if (entry.isEmpty()) {
        dlg.reject();  // the close box: no Cancel button, no Cancelled flag
      } else if (entry == "=") {
        dlg.Form()->OKBtn->click();  // OK on what it shows
      } else {
        dlg.Form()->Input->setText(entry);
        dlg.Form()->OKBtn->click();
      }
    };
  }

  QStringList BoxTexts() const {
    QStringList out;
    for (const Box& b : world->boxes) out << QString::fromStdString(b.text);
    return out;
  }

 private slots:
  void init() {
    world = std::make_unique<UiWorld>();
    dir = std::make_unique<platform::testing::TempFolder>();
    answers.clear();
    files.clear();
    requests.clear();
    entries.clear();
    dialogs.clear();
  }
  void cleanup() {
    world.reset();
    dir.reset();
    devicelink::TransferTimeout = 1500;
  }

  void formsAndTexts() {
    StartOffline(0, 1);
    Tfrm_Tabelle& e = *frm_Tabelle;
    Open(e, 0);
    Ui::Tfrm_Tabelle& f = *e.Form();
    QCOMPARE(f.Datei1->title(), QString("Table"));
    QCOMPARE(f.mnu_Load->text(), QString("Open..."));
    QCOMPARE(f.mnu_Receive->text(), QString("Read from device"));
    QCOMPARE(f.mnu_Transmit->text(), QString("Send to device"));
    QVERIFY(f.N1->isSeparator());
    QCOMPARE(f.Bearbeiten1->title(), QString("Edit"));
    QCOMPARE(f.mnu_Druck->text(), QString("Pressure values"));
    QCOMPARE(f.mnu_Einfuegen->text(), QString("Paste"));
    QCOMPARE(e.PopupMenu()->actions().size(), 3);
    QVERIFY(f.mnu_Tabelle->isChecked());
    // Offline: nothing to read or send; the grid is the empty table.
    QVERIFY(!f.mnu_Receive->isEnabled() && !f.mnu_Transmit->isEnabled());
    QCOMPARE(f.TabGrid->model()->rowCount(), 18);
    QCOMPARE(f.TabGrid->model()->columnCount(), 14);
    QCOMPARE(f.TabGrid->font().family(), QString("Courier New"));
    QCOMPARE(f.TabGrid->horizontalHeader()->defaultSectionSize(), 100);
    // German on the next opening after the language changed.
    services::Language = 0;
    Open(e, 0);
    QCOMPARE(f.mnu_Receive->text(), QString("Vom Gerät lesen"));
    QCOMPARE(f.Bearbeiten1->title(), QString("Bearbeiten"));
    QCOMPARE(frm_UserSatTab->windowTitle(), QString("Tabelle"));
    QCOMPARE(frm_UserSatTab->Form()->mnu_Loeschen->text(), QString("Delete"));
  }

  // Opening as a table of cases, offline.
  void openingOffline() {
    StartOffline(1);
    Tfrm_Tabelle& e = *frm_Tabelle;
    QApplication::clipboard()->setText("42");
    Open(e, 0, [&] {
      QVERIFY(e.SelectCell(3, 3));
      e.mnu_EinfuegenClick();
      e.Grid().FileName = dir->Path() + "/d.DTB";
      answers = {services::kIdNo};  // close: not saved
    });
    QCOMPARE(e.PropertyGrid().Cell(3, 3).text, std::string("42"));
    // The same table again: the grid is kept, flags and file name too.
    Open(e, 0, [&] {
      QCOMPARE(e.PropertyGrid().Cell(3, 3).text, std::string("42"));
      QVERIFY(e.Grid().ChangedSinceSave);
      QCOMPARE(e.Grid().FileName, dir->Path() + "/d.DTB");
      e.Grid().FileName = dir->Path() + "/d.dtb";
      answers = {services::kIdNo};
    });
    // A name of another spelling is not this table's file name at the next opening.
    Open(e, 0, [&] {
      QCOMPARE(e.Grid().FileName, std::string());
      QVERIFY(e.Grid().ChangedSinceSave);
      answers = {services::kIdNo};
    });
    // The other table of the device: empty, no file, clear flags.
    world->boxes.clear();
    Open(e, 1, [&] {
      QCOMPARE(e.PropertyGrid().Cell(3, 3).text, std::string());
      QVERIFY(!e.Grid().ChangedSinceSave && !e.Grid().ChangedSinceTransfer);
      QCOMPARE(e.Grid().FileName, std::string());
      QCOMPARE(QString(e.Grid().FileKind().extension), QString(".ETB"));
    });
    QVERIFY(world->boxes.empty());  // nothing to ask about
    // The same number on a gas device is another table as well.
    services::Medium = 0;
    Open(e, 1, [&] { QCOMPARE(QString(e.Grid().FileKind().extension), QString(".KTB")); });
  }

  void openingOnlineReadsOnlyThatTable() {
    flowsim::FlowSimulator& sim = StartOnline();
    Tfrm_Tabelle& e = *frm_Tabelle;
    QVERIFY(Open(e, 1, [&] {
      QVERIFY(e.Form()->mnu_Transmit->isEnabled());
      QCOMPARE(Frames(sim), TableFrames('R', flowsim::map::kPropertyTable1));
    }));
    // Opened and closed without an edit: nothing asked, nothing written.
    QCOMPARE(Frames(sim), TableFrames('R', flowsim::map::kPropertyTable1));
    QVERIFY(world->boxes.empty());
    QCOMPARE(e.PropertyGrid().Cell(1, 0).text, std::string("100"));
    QCOMPARE(e.PropertyGrid().Cell(0, 18).text, std::string("338"));
    QCOMPARE(e.Form()->TabGrid->model()->headerData(13, Qt::Horizontal).toString(),
             QString("4000"));
  }

  void unsentChangesAskBeforeTheDeviceRead() {
    flowsim::FlowSimulator& sim = StartOnline();
    Tfrm_Tabelle& e = *frm_Tabelle;
    const std::string file = dir->Path() + "/t.KTB";
    services::TPropertyCells cells{};
    for (auto& row : cells)
      for (auto& c : row) c = services::ValueCell(7);
    services::WritePropertyTableFile(file, cells);
    Open(e, 0, [&] {
      files = {file};
      e.mnu_LoadClick();
      QVERIFY(e.Grid().ChangedSinceTransfer && !e.Grid().ChangedSinceSave);
      answers = {services::kIdNo};  // close: not sent
    });
    sim.ClearRequests();
    world->boxes.clear();
    answers = {services::kIdNo, services::kIdNo};  // keep the loaded table, do not send it
    Open(e, 0);
    QCOMPARE(BoxTexts().value(0),
             QString("Die Tabelle enthält Änderungen, die noch nicht zum Gerät "
                     "gesendet wurden. Trotzdem die Tabelle des Geräts lesen "
                     "und die Änderungen verwerfen?"));
    QVERIFY(Frames(sim).isEmpty());
    QCOMPARE(e.PropertyGrid().Cell(5, 5).text, std::string("7"));
    answers = {services::kIdYes};  // now read the device's table
    Open(e, 0);
    QCOMPARE(Frames(sim), TableFrames('R', flowsim::map::kPropertyTable0));
    QVERIFY(!e.Grid().ChangedSinceTransfer);
    QVERIFY(e.PropertyGrid().Cell(5, 5).text != "7");
  }

  // A table read and edited on COM1 and kept unsent, then another device behind
  // the port: COM2, or COM1 opened again with other contents (another device
  // plugged in). The kept table does not go to it; its own read breaks off at
  // a block or goes whole, and the grid shows none of COM1's values but what
  // this read got, the rest unread, and the window says so; what was not read
  // whole from this device is not sent, nor offered on closing; a table loaded
  // from a file still goes.
  void aGridBelongsToTheDeviceItWasReadFrom_data() {
    QTest::addColumn<bool>("sat");        // the saturation table editor
    QTest::addColumn<bool>("reconnect");  // the same port opened again, not COM2
    QTest::addColumn<int>("fail_at");     // the read block that gets no answer; 0 none
    for (const bool sat : {false, true}) {
      for (const bool reconnect : {false, true}) {
        for (const int fail_at : {1, sat ? 3 : 8, 0}) {
          const std::string name =
              std::string(sat ? "saturation" : "property") +
              (reconnect ? ", COM1 reconnected" : ", COM2") +
              (fail_at == 0 ? ", read whole" : ", read fails at block " + std::to_string(fail_at));
          QTest::newRow(name.c_str()) << sat << reconnect << fail_at;
        }
      }
    }
  }
  void aGridBelongsToTheDeviceItWasReadFrom() {
    QFETCH(bool, sat);
    QFETCH(bool, reconnect);
    QFETCH(int, fail_at);
    const uint16_t base = sat ? flowsim::map::kSaturationTable : flowsim::map::kPropertyTable0;
    const int table_bytes = sat ? 512 : 1072;
    const int all_blocks = sat ? 4 : 20;
    const int write_frames = sat ? 16 : 20;
    const int all_cells = CellsOfBlocks(sat, all_blocks);
    const int cells_read = fail_at == 0 ? all_cells : CellsOfBlocks(sat, fail_at - 1);
    const std::string file = dir->Path() + (sat ? "/f.STB" : "/f.KTB");
    if (sat) {
      services::TSatCells c{};
      for (auto& row : c) row.fill(services::ValueCell(333));
      services::WriteSatTableFile(file, c);
    } else {
      services::TPropertyCells c{};
      for (auto& row : c) row.fill(services::ValueCell(333));
      services::WritePropertyTableFile(file, c);
    }
    const QString drop_unsent =
        "Die Tabelle enthält Änderungen, die noch nicht zum Gerät gesendet wurden. Trotzdem die "
        "Tabelle des Geräts lesen und die Änderungen verwerfen?";
    const QString not_sendable =
        "Nichts gesendet: Die angezeigte Tabelle wurde nicht vollständig von diesem Gerät "
        "gelesen. Bitte \"Vom Gerät lesen\", eine Tabellendatei öffnen oder mit \"Neu\" "
        "beginnen.";

    flowsim::FlowSimulator& com1 = StartOnline(sat);
    FillTable(com1, sat, 111);
    TTableEditorBase& e = sat ? static_cast<TTableEditorBase&>(*frm_UserSatTab) : *frm_Tabelle;
    const auto open = [&](std::function<void()> inside) {
      if (sat) {
        OpenSat(std::move(inside));
      } else {
        Open(*frm_Tabelle, 0, std::move(inside));
      }
    };
    const auto edit = [&] {
      QVERIFY(e.SelectCell(sat ? 0 : 1, 1));
      e.mnu_LoeschenClick();
    };
    open([&] {
      QCOMPARE(TextsOf(e.Grid(), "111").matching, all_cells);
      edit();
      answers = {services::kIdNo, services::kIdNo};  // neither sent nor saved
    });

    flowsim::SimulatorOptions options;
    if (sat) options.setup.model = flowsim::DeviceModel::Steam;
    flowsim::FlowSimulator& device = reconnect ? com1 : world->StartOtherDevice(2, options);
    services::OpenComPort(reconnect ? 1 : 2, 5);
    QVERIFY(devicelink::DeviceOnline);
    FillTable(device, sat, 222);
    const std::vector<uint8_t> before = device.ReadMemory(base, table_bytes);
    const auto fail = [&] {
      if (fail_at > 0) {
        device.InjectFaultAt(flowsim::FaultKind::BadChecksum, ReadBlockAddress(sat, fail_at),
                             flowsim::kEveryFrame);
      }
    };
    fail();
    com1.ClearRequests();
    device.ClearRequests();
    world->boxes.clear();
    answers = {services::kIdNo};  // keep COM1's table at the opening
    int writes_of_kept = -1, writes_of_read = -1;
    QStringList boxes_after_read;
    open([&] {
      e.mnu_TransmitClick();
      writes_of_kept = Writes(device);
      e.mnu_ReceiveClick();  // now discarded: Yes
      const GridTexts shown = TextsOf(e.Grid(), "222");
      QCOMPARE(shown.others, QStringList());
      QCOMPARE(shown.matching, cells_read);
      QCOMPARE(shown.unread, all_cells - cells_read);
      device.ClearFaults();
      edit();
      device.ClearRequests();
      e.mnu_TransmitClick();
      writes_of_read = Writes(device);
      boxes_after_read = BoxTexts();
      world->boxes.clear();
      // Not saved, where that is asked; the values typed into a read that
      // broke off are given up.
      answers = {fail_at == 0 ? services::kIdNo : services::kIdYes};
    });
    QCOMPARE(writes_of_kept, 0);
    QCOMPARE(writes_of_read, fail_at == 0 ? write_frames : 0);
    if (!reconnect) QCOMPARE(com1.RequestCount(), size_t(0));
    QStringList expected = {drop_unsent, not_sendable, drop_unsent};
    if (fail_at == 1) {
      expected << "Die Tabelle konnte nicht vom Gerät gelesen werden. Es werden keine Werte "
                  "angezeigt.";
    } else if (fail_at > 1) {
      expected << ReadInPart(fail_at - 1, all_blocks);
    }
    if (fail_at > 0) {
      expected << not_sendable;
      QCOMPARE(device.ReadMemory(base, table_bytes), before);
    }
    QCOMPARE(boxes_after_read, expected);
    // On closing, a table that goes nowhere is offered neither to the device
    // nor for a file; what was typed into it is given up only when asked.
    QCOMPARE(BoxTexts(),
             QStringList{fail_at == 0 ? "Die Tabelle wurde geändert. Soll sie in einer Datei "
                                        "gespeichert werden?"
                                      : kLoseTyped});

    // The same read again; a table file goes to this device whatever was read.
    fail();
    open([&] {
      device.ClearFaults();
      files = {file};
      e.mnu_LoadClick();
      device.ClearRequests();
      world->boxes.clear();
      e.mnu_TransmitClick();
      QCOMPARE(Writes(device), write_frames);
      QCOMPARE(BoxTexts(), QStringList());
    });
    QCOMPARE(device.ReadMemory(base + table_bytes - 4, 4), FloatBytes(333));
  }

  // A read at the opening that breaks off (the property table's 8th block, the
  // saturation table's 3rd, unanswered in all four tries) is a warning that
  // says how far it got and offers to read again at once (the device answers
  // again: the grid is whole and can be sent) or to keep what was read (the
  // rest unread, not sendable), which Escape on the box answers as well.
  void aReadThatBreaksOffOffersToReadAgain_data() {
    QTest::addColumn<bool>("sat");
    QTest::addColumn<QString>("answer");  // "read again", "keep", "Escape" (on the box itself)
    for (const bool sat : {false, true}) {
      for (const char* answer : {"read again", "keep", "Escape"}) {
        const QString name = QString(sat ? "saturation, " : "property, ") + answer;
        QTest::newRow(qPrintable(name)) << sat << QString(answer);
      }
    }
  }
  void aReadThatBreaksOffOffersToReadAgain() {
    QFETCH(bool, sat);
    QFETCH(QString, answer);
    flowsim::FlowSimulator& sim = StartOnline(sat);
    devicelink::TransferTimeout = 300;
    FillTable(sim, sat, 111);
    const int fail_at = sat ? 3 : 8;
    const int all_blocks = sat ? 4 : 20;
    const uint16_t failing = ReadBlockAddress(sat, fail_at);
    sim.InjectFaultAt(flowsim::FaultKind::NoAnswer, failing, 4);
    TTableEditorBase& e = sat ? static_cast<TTableEditorBase&>(*frm_UserSatTab) : *frm_Tabelle;
    const bool again = answer == "read again";
    std::vector<Box> seen;
    QStringList buttons;
    bool warning_icon = false;
    QTimer escape;
    if (answer == "Escape") {
      // The box as the operator sees it: its icon, the words on its buttons.
      SetMessageBoxHook(nullptr);
      QObject::connect(&escape, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        escape.stop();
        seen.push_back({box->text().toStdString(), box->windowTitle().toStdString(), 0});
        warning_icon = box->icon() == QMessageBox::Warning;
        for (QAbstractButton* b : box->buttons()) buttons << b->text();
        QTest::keyClick(box, Qt::Key_Escape);
      });
      escape.start(10);
    } else {
      answers = {again ? services::kIdRetry : services::kIdCancel};
    }
    GridTexts shown;
    bool sendable = false;
    int reads_of_failing = 0;
    QStringList last_frames;
    const auto inside = [&] {
      if (answer != "Escape") seen = world->boxes;
      Hooks();
      shown = TextsOf(e.Grid(), "111");
      sendable = e.Grid().Sendable(devicelink::CurrentConnection());
      const QStringList frames = Frames(sim);
      const QString failing_frame = frames.value(fail_at - 1);
      reads_of_failing = int(frames.count(failing_frame));
      last_frames = frames.mid(frames.size() - all_blocks);
    };
    if (sat) {
      OpenSat(inside);
    } else {
      Open(*frm_Tabelle, 0, inside);
    }
    QCOMPARE(int(seen.size()), 1);
    QCOMPARE(QString::fromStdString(seen[0].text), ReadInPart(fail_at - 1, all_blocks));
    if (answer == "Escape") {
      QVERIFY(warning_icon);
      QCOMPARE(buttons.size(), 2);
      QVERIFY2(buttons.contains("Erneut lesen") && buttons.contains("Gelesenes behalten"),
               qPrintable(buttons.join(" | ")));
    } else {
      QCOMPARE(seen[0].flags, services::kMbRetryCancel | services::kMbIconWarning);
    }
    // Four tries of the block that broke off, and once more with the read again.
    QCOMPARE(reads_of_failing, again ? 5 : 4);
    if (again) {
      QStringList whole;
      for (int b = 1; b <= all_blocks; ++b) {
        const int n = sat ? 128 : b <= 2 ? (b == 1 ? 28 : 36) : 56;
        whole << QString("R %1/%2").arg(ReadBlockAddress(sat, b), 4, 16, QChar('0')).arg(n).toUpper();
      }
      QCOMPARE(last_frames, whole);
    }
    const int all_cells = CellsOfBlocks(sat, all_blocks);
    const int cells_read = again ? all_cells : CellsOfBlocks(sat, fail_at - 1);
    QCOMPARE(shown.others, QStringList());
    QCOMPARE(shown.matching, cells_read);
    QCOMPARE(shown.unread, all_cells - cells_read);
    QCOMPARE(sendable, again);
    QCOMPARE(Writes(sim), 0);
  }

  // A read that broke off (the property table's 8th block, the saturation
  // table's 3rd, not answering) leaves a grid that can be neither sent nor
  // saved. Closing it with a value typed into a read cell asks first, "back"
  // being the default (also Escape on the box): back keeps the editor open with
  // the cell as typed. Nothing typed, nothing asked.
  void typedIntoAPartlyReadTableAsksBeforeClosing_data() {
    QTest::addColumn<bool>("sat");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("answer");  // "close anyway", "back", "Escape" (on the box itself)
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    for (const bool sat : {false, true}) {
      const QString table = sat ? "saturation" : "property";
      const auto row = [&](bool typed, const char* answer, bool asked, bool closed) {
        const QString name =
            table + (typed ? ", typed, " : ", nothing typed, ") + "answered " + answer;
        QTest::newRow(qPrintable(name)) << sat << typed << QString(answer) << asked << closed;
      };
      row(true, "close anyway", true, true);
      row(true, "back", true, false);
      row(true, "Escape", true, false);
      row(false, "close anyway", false, true);
      row(false, "back", false, true);
    }
  }
  void typedIntoAPartlyReadTableAsksBeforeClosing() {
    QFETCH(bool, sat);
    QFETCH(bool, typed);
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closed);
    flowsim::FlowSimulator& sim = StartOnline(sat);
    devicelink::TransferTimeout = 300;
    const int fail_at = sat ? 3 : 8;
    sim.InjectFaultAt(flowsim::FaultKind::NoAnswer, ReadBlockAddress(sat, fail_at),
                      flowsim::kEveryFrame);
    TTableEditorBase& e = sat ? static_cast<TTableEditorBase&>(*frm_UserSatTab) : *frm_Tabelle;
    // A cell of the first block, read.
    const int column = 1, row = 1;
    ScriptInput();
    bool had_unread = false, still_open = false, enter_is_back = false;
    std::vector<Box> questions;
    std::string text_before, text_typed, text_after;
    // Ends with the test, should the box never come.
    QTimer escape;
    escape.setSingleShot(true);
    const auto inside = [&] {
      had_unread = e.Grid().HasUnread();
      text_before = e.Grid().Cell(column, row).text;
      if (typed) {
        e.SelectCell(column, row);
        entries = {"5", ""};
        e.TabGridDblClick();
      }
      text_typed = e.Grid().Cell(column, row).text;
      world->boxes.clear();
      if (answer == "Escape") {
        // The box as the operator sees it: Escape, and the button Enter takes.
        SetMessageBoxHook(nullptr);
        QObject::connect(&escape, &QTimer::timeout, [&] {
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          if (box == nullptr) return;
          questions.push_back({box->text().toStdString(), {}, 0});
          enter_is_back = box->defaultButton() == box->button(QMessageBox::No);
          QTest::keyClick(box, Qt::Key_Escape);
        });
        escape.start(0);
      } else {
        answers = {answer == "back" ? services::kIdNo : services::kIdYes};
      }
      e.reject();
      still_open = e.isVisible();
      text_after = e.Grid().Cell(column, row).text;
      if (answer != "Escape") questions = world->boxes;
      // Let the harness close it.
      Hooks();
      answers = {services::kIdYes};
    };
    if (sat) {
      OpenSat(inside);
    } else {
      Open(*frm_Tabelle, 0, inside);
    }
    QVERIFY(had_unread);
    QVERIFY(!text_before.empty());  // a cell the read got
    QCOMPARE(text_typed, typed ? std::string("5") : text_before);
    QCOMPARE(int(questions.size()), asked ? 1 : 0);
    if (asked) {
      QCOMPARE(QString::fromStdString(questions[0].text), kLoseTyped);
      if (answer == "Escape") {
        QVERIFY(enter_is_back);
      } else {
        QCOMPARE(questions[0].flags,
                 services::kMbYesNo | services::kMbIconWarning | services::kMbDefButton2);
      }
    }
    QCOMPARE(!still_open, closed);
    QCOMPARE(text_after, text_typed);
    QCOMPARE(Writes(sim), 0);
  }

  // A property table read whole from the device on COM1, one cell edited, its
  // send broken off by the adapter pulled after block 5 of 20. A device is
  // connected again through the settings dialog and the editor opened again,
  // keeping the edit. The same device (identification and serial number as
  // before), back on COM1 or on COM2, takes the table whole; another device
  // gets nothing, and the editor says why.
  void aSendBrokenOffByAnUnplugGoesAgainToTheSameDevice_data() {
    QTest::addColumn<int>("com");         // where the device is connected again
    QTest::addColumn<QString>("serial");  // its serial number; "" the first one's
    QTest::addColumn<bool>("sent");
    QTest::newRow("the same device back on COM1") << 1 << "" << true;
    QTest::newRow("the same device on COM2") << 2 << "" << true;
    QTest::newRow("another device on COM1") << 1 << "NGX7 2305-009999" << false;
    QTest::newRow("another device on COM2") << 2 << "NGX7 2305-009999" << false;
  }
  void aSendBrokenOffByAnUnplugGoesAgainToTheSameDevice() {
    QFETCH(int, com);
    QFETCH(QString, serial);
    QFETCH(bool, sent);
    const uint16_t base = flowsim::map::kPropertyTable0;
    const int table_bytes = 64 + 56 * 18;
    const QString drop_unsent =
        "Die Tabelle enthält Änderungen, die noch nicht zum Gerät gesendet wurden. Trotzdem die "
        "Tabelle des Geräts lesen und die Änderungen verwerfen?";
    const QString send_failed =
        "Die Tabelle konnte nicht vollständig zum Gerät gesendet werden. Die Tabelle im Gerät "
        "ist möglicherweise nur zum Teil geändert: bitte erneut senden.";
    const QString not_sendable =
        "Nichts gesendet: Die angezeigte Tabelle wurde nicht vollständig von diesem Gerät "
        "gelesen. Bitte \"Vom Gerät lesen\", eine Tabellendatei öffnen oder mit \"Neu\" "
        "beginnen.";
    const QString save = "Die Tabelle wurde geändert. Soll sie in einer Datei gespeichert werden?";

    flowsim::FlowSimulator* first = &world->StartDevice();
    const std::vector<uint8_t> first_number = first->ReadMemory(flowsim::map::kSerialNumber, 16);
    const std::string first_serial(first_number.begin(), first_number.end());
    StartOffline();
    ConnectThroughSettings(1);
    QVERIFY(devicelink::DeviceOnline);
    QVERIFY(devicelink::CurrentConnection().device.Known());
    FillTable(*first, false, 111);
    // The table as the operator leaves it: the first value 0.
    std::vector<uint8_t> edited = first->ReadMemory(base, table_bytes);
    const std::vector<uint8_t> zero = FloatBytes(0);
    std::copy(zero.begin(), zero.end(), edited.begin() + 64);

    Tfrm_Tabelle& e = *frm_Tabelle;
    // Opened as the medium group opens it: a command of the main window.
    const auto open = [&](std::function<void()> inside) {
      bool closed = false;
      world->Main()->Gate().Command(&e, [&] { closed = Open(e, 0, inside); });
      return closed;
    };
    int written_when_unplugged = -1;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (Writes(*first) < 5) return;
      poll.stop();
      written_when_unplugged = Writes(*first);
      first = nullptr;
      world->StopDevice();
    });
    world->boxes.clear();
    int read = 0;
    bool unsent = false;
    QVERIFY(open([&] {
      read = TextsOf(e.Grid(), "111").matching;
      e.SelectCell(1, 1);
      e.mnu_LoeschenClick();
      first->ClearRequests();
      poll.start();
      e.mnu_TransmitClick();
      unsent = e.Grid().ChangedSinceTransfer;
      answers = {services::kIdNo};  // not saved
    }));
    QCOMPARE(read, 18 + 14 * 19);
    QVERIFY(unsent);
    QCOMPARE(written_when_unplugged, 5);
    QCOMPARE(BoxTexts(), QStringList({send_failed, save}));
    QVERIFY(!devicelink::DeviceOnline);

    flowsim::FlowSimulator& device = com == 1 ? world->StartDevice() : world->StartOtherDevice(com);
    // The same device on another port keeps the first one's serial number.
    const std::string s = serial.isEmpty() ? first_serial : serial.toStdString();
    device.WriteMemory(flowsim::map::kSerialNumber, std::vector<uint8_t>(s.begin(), s.end()));
    FillTable(device, false, 222);
    const std::vector<uint8_t> before = device.ReadMemory(base, table_bytes);
    ConnectThroughSettings(com);
    QVERIFY(devicelink::DeviceOnline);
    QCOMPARE(devicelink::CurrentConnection().com_number, uint16_t(com));
    device.ClearRequests();
    world->boxes.clear();
    answers = {services::kIdNo};  // the edit is kept at the opening
    std::string edited_cell, other_cell;
    bool unsent_after = false;
    QVERIFY(open([&] {
      edited_cell = e.PropertyGrid().Cell(1, 1).text;
      other_cell = e.PropertyGrid().Cell(2, 1).text;
      e.mnu_TransmitClick();
      unsent_after = e.Grid().ChangedSinceTransfer;
      answers = {services::kIdNo};  // not saved
    }));
    QCOMPARE(edited_cell, std::string("0"));
    QCOMPARE(other_cell, std::string("111"));
    QCOMPARE(unsent_after, !sent);
    if (sent) {
      QCOMPARE(BoxTexts(), QStringList({drop_unsent, save}));
      QCOMPARE(Frames(device), TableFrames('W', base));
      QCOMPARE(device.ReadMemory(base, table_bytes), edited);
    } else {
      QCOMPARE(BoxTexts(), QStringList({drop_unsent, not_sendable, save}));
      QCOMPARE(Writes(device), 0);
      QCOMPARE(device.ReadMemory(base, table_bytes), before);
    }
  }

  // Closing questions: (online, flags, answers) -> questions in order, frames
  // sent, editor closed or not.
  void closingQuestions_data() {
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("unsent");
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<QList<int>>("replies");
    QTest::addColumn<QString>("file");  // save dialog answer: "" cancel, "ok", "bad"
    QTest::addColumn<bool>("reject");   // the device rejects the first write
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<int>("writes");
    QTest::addColumn<bool>("closed");
    const int Y = services::kIdYes, N = services::kIdNo, C = services::kIdCancel;
    const QString send = "send?", save = "save?", sendFailed = "send failed",
                  saveFailed = "save failed";
    QTest::newRow("offline, nothing changed")
        << false << false << false << QList<int>{} << "" << false << QStringList{} << 0 << true;
    QTest::newRow("offline, unsaved: No")
        << false << false << true << QList<int>{N} << "" << false << QStringList{save} << 0 << true;
    QTest::newRow("offline, unsaved: Yes, saved") << false << false << true << QList<int>{Y} << "ok"
                                                  << false << QStringList{save} << 0 << true;
    QTest::newRow("offline, unsaved: Yes, dialog cancelled")
        << false << false << true << QList<int>{Y} << "" << false << QStringList{save} << 0
        << false;
    QTest::newRow("offline, unsaved: Yes, save fails")
        << false << false << true << QList<int>{Y} << "bad" << false
        << QStringList{save, saveFailed} << 0 << false;
    QTest::newRow("offline, unsaved: Cancel") << false << false << true << QList<int>{C} << ""
                                              << false << QStringList{save} << 0 << false;
    QTest::newRow("offline, unsent only: nothing to send offline")
        << false << true << false << QList<int>{} << "" << false << QStringList{} << 0 << true;
    QTest::newRow("online, both: send Yes, save No")
        << true << true << true << QList<int>{Y, N} << "" << false << QStringList{send, save} << 20
        << true;
    QTest::newRow("online, both: send No, save Yes")
        << true << true << true << QList<int>{N, Y} << "ok" << false << QStringList{send, save} << 0
        << true;
    QTest::newRow("online, unsent: send Cancel")
        << true << true << false << QList<int>{C} << "" << false << QStringList{send} << 0 << false;
    QTest::newRow("online, unsent: send Yes, device rejects")
        << true << true << false << QList<int>{Y} << "" << true << QStringList{send, sendFailed}
        << 4 << false;  // the first frame's four attempts
    QTest::newRow("online, nothing changed")
        << true << false << false << QList<int>{} << "" << false << QStringList{} << 0 << true;
  }

  void closingQuestions() {
    QFETCH(bool, online);
    QFETCH(bool, unsent);
    QFETCH(bool, unsaved);
    QFETCH(QList<int>, replies);
    QFETCH(QString, file);
    QFETCH(bool, reject);
    QFETCH(QStringList, asked);
    QFETCH(int, writes);
    QFETCH(bool, closed);
    flowsim::FlowSimulator* sim = nullptr;
    if (online) {
      sim = &StartOnline();
    } else {
      StartOffline();
    }
    Tfrm_Tabelle& e = *frm_Tabelle;
    const std::string saved = dir->Path() + "/out.KTB";
    bool still_open = false;
    std::vector<Box> boxes;
    Open(e, 0, [&] {
      if (sim != nullptr) sim->ClearRequests();
      world->boxes.clear();
      e.Grid().ChangedSinceTransfer = unsent;
      e.Grid().ChangedSinceSave = unsaved;
      answers = std::deque<int>(replies.begin(), replies.end());
      if (file == "ok") files = {saved};
      if (file == "bad") files = {dir->Path() + "/missing/out.KTB"};
      if (reject) sim->InjectFault(flowsim::FaultKind::Reject, flowsim::kEveryFrame);
      e.reject();
      still_open = e.isVisible();
      boxes = world->boxes;
      if (reject) QVERIFY(e.Grid().ChangedSinceTransfer);  // the table still has to go
      if (file == "ok") QVERIFY(!e.Grid().ChangedSinceSave);
      if (sim != nullptr) sim->ClearFaults();
      // Let the harness close it.
      e.Grid().ChangedSinceTransfer = e.Grid().ChangedSinceSave = false;
    });
    QStringList seen;
    for (const Box& b : boxes) {
      const QString t = QString::fromStdString(b.text);
      seen << (t.contains("zum Gerät gesendet werden?")       ? "send?"
               : t.contains("gespeichert werden?")            ? "save?"
               : t.contains("nicht vollständig zum Gerät")    ? "send failed"
               : t.contains("kann nicht gespeichert werden:") ? "save failed"
                                                              : t);
    }
    QCOMPARE(seen, asked);
    for (const Box& b : boxes) {
      const QString t = QString::fromStdString(b.text);
      if (t.endsWith('?')) {
        // Yes to sending overwrites the device's table: No is the default.
        QCOMPARE(b.flags,
                 services::kMbYesNoCancel | services::kMbIconWarning |
                     (t.contains("zum Gerät gesendet werden?") ? services::kMbDefButton2 : 0));
      }
    }
    QCOMPARE(!still_open, closed);
    if (sim != nullptr) {
      int w = 0;
      for (const QString& t : Frames(*sim)) w += t.startsWith('W');
      QCOMPARE(w, writes);
    }
    QCOMPARE(platform::testing::Exists(saved), file == "ok");
  }

  // The question on closing an edited table, whose Yes sends it over the
  // device's table, answered on the real box: Enter answers No (the editor
  // closes), Escape and the close box Cancel (back to the table); nothing goes
  // to the device either way.
  void sendQuestionOnClosingWritesNothingByDefault_data() {
    QTest::addColumn<bool>("sat");
    QTest::addColumn<BoxReply>("reply");
    QTest::addColumn<int>("answer");  // QMessageBox::StandardButton
    QTest::addColumn<bool>("closed");
    for (const bool sat : {false, true}) {
      const QString editor = sat ? "saturation" : "property";
      QTest::newRow(qPrintable(editor + ", Enter"))
          << sat << BoxReply::kEnter << int(QMessageBox::No) << true;
      QTest::newRow(qPrintable(editor + ", Escape"))
          << sat << BoxReply::kEscape << int(QMessageBox::Cancel) << false;
      QTest::newRow(qPrintable(editor + ", close box"))
          << sat << BoxReply::kCloseBox << int(QMessageBox::Cancel) << false;
    }
  }
  void sendQuestionOnClosingWritesNothingByDefault() {
    QFETCH(bool, sat);
    QFETCH(BoxReply, reply);
    QFETCH(int, answer);
    QFETCH(bool, closed);
    flowsim::FlowSimulator& sim = StartOnline(sat);
    TTableEditorBase& e = sat ? static_cast<TTableEditorBase&>(*frm_UserSatTab) : *frm_Tabelle;
    QStringList asked;
    QList<QMessageBox::StandardButton> answers_given;
    bool still_open = false;
    const auto inside = [&] {
      QVERIFY(e.SelectCell(sat ? 0 : 1, 1));
      e.mnu_LoeschenClick();
      e.Grid().ChangedSinceSave = false;  // only the question to send
      sim.ClearRequests();
      {
        RealBoxes boxes({reply});
        e.reject();
        asked = boxes.asked;
        answers_given = boxes.answers;
      }
      Hooks();
      still_open = e.isVisible();
      e.Grid().ChangedSinceTransfer = false;  // the harness closes it without asking
    };
    if (sat) {
      OpenSat(inside);
    } else {
      Open(*frm_Tabelle, 0, inside);
    }
    QCOMPARE(Writes(sim), 0);
    QCOMPARE(asked, QStringList{"Die Tabelle wurde geändert. Soll sie zum Gerät gesendet werden?"});
    QCOMPARE(int(answers_given.value(0)), answer);
    QCOMPARE(!still_open, closed);
  }

  void sendKeepsTheBitsOfUntouchedCells() {
    flowsim::FlowSimulator& sim = StartOnline();
    const uint16_t base = flowsim::map::kPropertyTable0;
    // A value that shows as "1" in 7 digits.
    sim.WriteMemory(base + 64 + 56 * 2 + 4 * 6, FloatBytes(1.0000001f));
    const std::vector<uint8_t> before = sim.ReadMemory(base, 64 + 56 * 18);
    Tfrm_Tabelle& e = *frm_Tabelle;
    ScriptInput();
    entries = {"=", "0.5", ""};  // OK as shown, then 0.5, then the close box
    Open(e, 0, [&] {
      QCOMPARE(e.PropertyGrid().Cell(7, 3).text, std::string("1"));
      QVERIFY(e.SelectCell(7, 3));
      e.TabGridDblClick();
      sim.ClearRequests();
      e.mnu_TransmitClick();
      QCOMPARE(Frames(sim), TableFrames('W', base));
      QVERIFY(!e.Grid().ChangedSinceTransfer);
    });
    QCOMPARE(dialogs.size(), size_t(3));  // the close box ended the entry
    std::vector<uint8_t> expected = before;
    const std::vector<uint8_t> half = FloatBytes(0.5f);
    std::copy(half.begin(), half.end(), expected.begin() + 64 + 56 * 3 + 4 * 6);
    QCOMPARE(sim.ReadMemory(base, 64 + 56 * 18), expected);
  }

  void fileKeyGoesToItsDeviceAddress() {
    flowsim::FlowSimulator& sim = StartOnline(true);
    const std::string file = dir->Path() + "/e.ETB";
    services::TPropertyCells cells{};
    cells[3 + 1][5 + 1] = services::ValueCell(42.5f);  // key "3 - 5"
    services::WritePropertyTableFile(file, cells);
    QVERIFY(ReadFile(file).find("3 - 5=42.5\r\n") != std::string::npos);
    Tfrm_Tabelle& e = *frm_Tabelle;
    Open(e, 1, [&] {
      files = {file};
      e.mnu_LoadClick();
      QCOMPARE(requests.back().filter, std::string("Enthalpie Tabellen (*.ETB *.etb)"));
      QCOMPARE(requests.back().default_ext, std::string("ETB"));
      e.mnu_TransmitClick();
    });
    QCOMPARE(sim.ReadMemory(0x9BC0 + 64 + 3 * 56 + 5 * 4, 4), FloatBytes(42.5f));
  }

  // A send, a new table, a cell edit and a close, all during the opening's read.
  void commandsDuringAReadAreIgnoredAndCloseWaits() {
    flowsim::FlowSimulator& sim = StartOnline();
    Tfrm_Tabelle& e = *frm_Tabelle;
    bool running = false, visible_after_close = false;
    ScriptInput();
    QTimer::singleShot(300, &e, [&] {
      running = e.TransferRunning();
      e.Grid().ChangedSinceTransfer = true;  // so that a send would go
      e.mnu_TransmitClick();
      e.mnu_NeuClick();
      e.TabGridDblClick();
      e.reject();
      visible_after_close = e.isVisible();
    });
    // The close comes once the read has ended.
    QVERIFY(Open(e, 0, [&] { QTRY_VERIFY(!e.isVisible()); }));
    QVERIFY(running);
    QVERIFY(visible_after_close);
    QVERIFY(dialogs.empty());
    QVERIFY(world->boxes.empty());
    QCOMPARE(Frames(sim), TableFrames('R', flowsim::map::kPropertyTable0));
    QVERIFY(!e.Grid().ChangedSinceTransfer);
  }

  void cellDialogsPerCell() {
    StartOffline();
    Tfrm_Tabelle& e = *frm_Tabelle;
    ScriptInput();
    QApplication::clipboard()->setText("550");
    Open(e, 0, [&] {
      e.Grid().New();
      // The axes are edited in their views.
      QVERIFY(!e.SelectCell(0, 5));
      e.mnu_TemperaturClick(e.Form()->mnu_Temperatur);
      QCOMPARE(e.Form()->TabGrid->model()->columnCount(), 1);
      for (int row = 1; row <= 4; ++row) {
        QVERIFY(e.SelectCell(0, row));
        entries = {QString::number(250 + row)};
        e.TabGridDblClick();
      }
      QVERIFY(e.SelectCell(0, 5));
      entries = {"100"};  // below row 4: the dialog clamps it up
      e.TabGridDblClick();
      QCOMPARE(e.PropertyGrid().Cell(0, 5).text, std::string("254"));
      const DialogSeen t = dialogs.back();
      QVERIFY(t.integer_only);
      QCOMPARE(t.quantity, 15);
      QCOMPARE(t.min, 254.0f);
      QCOMPARE(t.max, 1000.0f);
      // The pressure axis stays in kPa: 550 shows 550 and OK keeps it.
      e.mnu_TemperaturClick(e.Form()->mnu_Druck);
      QVERIFY(e.Form()->mnu_Druck->isChecked() && !e.Form()->mnu_Tabelle->isChecked());
      QVERIFY(e.SelectCell(2, 0));
      e.mnu_EinfuegenClick();
      entries = {"="};
      e.TabGridDblClick();
      QCOMPARE(dialogs.back().quantity, 255);
      QCOMPARE(dialogs.back().shown, QString("550"));
      QCOMPARE(e.PropertyGrid().Cell(2, 0).text, std::string("550"));
      // Back to the table: nothing in the hidden views was lost.
      e.mnu_TemperaturClick(e.Form()->mnu_Tabelle);
      QCOMPARE(e.Form()->TabGrid->model()->headerData(1, Qt::Horizontal).toString(),
               QString("550"));
      QCOMPARE(e.Form()->TabGrid->model()->headerData(3, Qt::Vertical).toString(), QString("254"));
      // Continuous entry wraps from the last cell to the first.
      QVERIFY(e.SelectCell(14, 18));
      entries = {"1.5", "2.5", ""};
      e.TabGridDblClick();
      QCOMPARE(e.PropertyGrid().Cell(14, 18).text, std::string("1.5"));
      QCOMPARE(e.PropertyGrid().Cell(1, 1).text, std::string("2.5"));
      QCOMPARE(e.PropertyGrid().Cell(1, 2).text, std::string("0"));
      QCOMPARE(*e.SelectedCell(), std::make_pair(1, 2));
      QCOMPARE(dialogs.back().max, 1000.0f);
      // A bare double-click, cancelled, changes nothing.
      e.Grid().ChangedSinceTransfer = e.Grid().ChangedSinceSave = false;
      entries = {""};
      e.TabGridDblClick();
      entries = {"="};
      e.TabGridDblClick();
      QVERIFY(!e.Grid().ChangedSinceTransfer && !e.Grid().ChangedSinceSave);
      QCOMPARE(InputDlg->IntegerOnly, false);
    });
  }

  void pasteCopyDelete() {
    StartOffline();
    Tfrm_Tabelle& e = *frm_Tabelle;
    Open(e, 0, [&] {
      e.Grid().New();
      e.Grid().ChangedSinceSave = false;
      QVERIFY(e.SelectCell(4, 4));
      for (const char* bad : {"abc", "12abc", "1e39", "1\t2\n3\t4"}) {
        QApplication::clipboard()->setText(bad);
        e.mnu_EinfuegenClick();
      }
      QCOMPARE(world->beeps.size(), size_t(4));
      QVERIFY(!e.Grid().ChangedSinceSave);
      QApplication::clipboard()->setText("1,25\r\n");
      e.mnu_EinfuegenClick();
      QCOMPARE(e.PropertyGrid().Cell(4, 4).text, std::string("1.25"));
      QVERIFY(e.Grid().ChangedSinceSave);
      QApplication::clipboard()->clear();
      QVERIFY(e.SelectCell(5, 5));
      e.mnu_KopierenClick();
      QCOMPARE(QApplication::clipboard()->text(), QString("0"));
      QVERIFY(e.SelectCell(4, 4));
      e.mnu_LoeschenClick();
      QCOMPARE(e.PropertyGrid().Cell(4, 4).text, std::string("0"));
      answers = {services::kIdNo};
    });
  }

  void newAndLoadAskFirstAndBadFilesAreRefused() {
    StartOffline();
    Tfrm_Tabelle& e = *frm_Tabelle;
    const std::string bad = dir->Path() + "/bad.KTB";
    WriteFile(bad, "[Temperatur]\r\n0=253\r\n[Werte]\r\n3 - 4=abc\r\n");
    Open(e, 0, [&] {
      e.Grid().New();
      QApplication::clipboard()->setText("3");
      QVERIFY(e.SelectCell(2, 2));
      e.mnu_EinfuegenClick();
      world->boxes.clear();
      answers = {services::kIdNo};
      e.mnu_NeuClick();  // refused: the edit stays
      QCOMPARE(e.PropertyGrid().Cell(2, 2).text, std::string("3"));
      answers = {services::kIdNo};
      e.mnu_LoadClick();
      QVERIFY(requests.empty());  // no dialog after No
      QCOMPARE(BoxTexts(), QStringList(2,
                                       "Die Tabelle enthält Änderungen, die nicht gespeichert "
                                       "sind. Trotzdem verwerfen?"));
      world->boxes.clear();
      answers = {services::kIdYes};
      files = {bad};
      e.mnu_LoadClick();
      QCOMPARE(requests.back().filter, std::string("Kompr. Tabellen (*.KTB *.ktb)"));
      QCOMPARE(BoxTexts().value(1), QString("Die Tabellendatei kann nicht geladen werden:\n") +
                                        QString::fromStdString(bad) +
                                        "\n[Werte] 3 - 4 = \"abc\"\nDer Wert ist keine Zahl.");
      QCOMPARE(e.PropertyGrid().Cell(2, 2).text, std::string("3"));
      QCOMPARE(e.Grid().FileName, std::string());
      answers = {services::kIdYes};
      e.mnu_NeuClick();
      QCOMPARE(e.PropertyGrid().Cell(2, 2).text, std::string("0"));
      QVERIFY(!e.Grid().ChangedSinceSave);
    });
  }

  // Files that are no table files at all, in German and English: a file far too
  // large, and what is no regular file, loaded or saved (refused by the save
  // dialog before it asks to replace it); the grid stays, and the FIFO a save
  // aimed at stays a FIFO.
  void filesThatAreNoTableFilesAreRefusedInTheProgramsLanguage_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("load_failed");
    QTest::addColumn<QString>("save_failed");
    QTest::addColumn<QString>("too_large");
    QTest::addColumn<QString>("fifo");
    QTest::newRow("German")
        << 0 << "Die Tabellendatei kann nicht geladen werden:\nTabellendatei \""
        << "Tabellendatei \""
        << "\": Die Datei ist größer als jede Datei ihrer Art (mehr als 2 MiB). Es wurde nichts "
           "gelesen."
        << "\": Das ist keine gewöhnliche Datei, sondern eine FIFO (benannte Pipe).";
    QTest::newRow("English")
        << 1 << "The table file cannot be loaded:\nTable file \""
        << "Table file \""
        << "\": The file is larger than any file of its kind (more than 2 MiB). Nothing was read."
        << "\": This is not a regular file but a FIFO (named pipe).";
  }
  void filesThatAreNoTableFilesAreRefusedInTheProgramsLanguage() {
    QFETCH(int, language);
    QFETCH(QString, load_failed);
    QFETCH(QString, save_failed);
    QFETCH(QString, too_large);
    QFETCH(QString, fifo);
    StartOffline(0, language);
    QCOMPARE(services::Language, language);
    const platform::testing::OddFiles odd_files(*dir, "KTB", platform::FileKind::kTableFile);
    const QString big = QString::fromStdString(dir->Path() + "/big.KTB");
    const QString pipe = QString::fromStdString(dir->Path() + "/link-fifo.KTB");
    Tfrm_Tabelle& e = *frm_Tabelle;
    Open(e, 0, [&] {
      e.Grid().New();
      const services::TPropertyCells before = e.PropertyGrid().Cells();
      world->boxes.clear();
      files = {big.toStdString(), pipe.toStdString()};
      e.mnu_LoadClick();
      e.mnu_LoadClick();
      QCOMPARE(
          BoxTexts(),
          QStringList({load_failed + big + too_large,
                       load_failed + pipe + fifo +
                           (language == 0 ? " Es wurde nichts gelesen." : " Nothing was read.")}));
      QCOMPARE(e.PropertyGrid().Cells(), before);
      world->boxes.clear();
      files = {pipe.toStdString()};
      e.mnu_Store1Click();
      QCOMPARE(BoxTexts().size(), 1);
      QVERIFY2(BoxTexts()[0].startsWith(save_failed + pipe + fifo), qPrintable(BoxTexts()[0]));
    });
    QVERIFY(std::filesystem::is_fifo(dir->Path() + "/fifo.KTB"));
  }

  void saturationEditor() {
    flowsim::FlowSimulator& sim = StartOnline(true);
    Tfrm_UserSatTab& s = *frm_UserSatTab;
    const uint16_t base = flowsim::map::kSaturationTable;
    sim.WriteMemory(base + 16 * 4 + 8, FloatBytes(1.0000001f));  // rho of row 5
    const std::vector<uint8_t> before = sim.ReadMemory(base, 512);
    ScriptInput();
    OpenSat([&] {
      QCOMPARE(s.Form()->TabGrid->model()->headerData(2, Qt::Horizontal).toString(),
               QString("rho[kg/m³]"));
      QCOMPARE(s.SatGrid().Cell(2, 5).text, std::string("1"));
      // Enter opens the dialog for the selected cell; the pressure of row 2
      // starts at row 1's.
      QVERIFY(s.SelectCell(1, 2));
      entries = {"="};
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QVERIFY(s.TabGridKeyPress(&enter));
      QCOMPARE(dialogs.back().min, s.SatGrid().Cell(1, 1).value);
      QCOMPARE(dialogs.back().quantity, 1);
      QVERIFY(!s.Grid().ChangedSinceSave);  // the text it showed
      QVERIFY(s.SelectCell(3, 1));
      QApplication::clipboard()->setText("2700.5");
      s.mnu_EinfuegenClick();
      sim.ClearRequests();
      s.mnu_TransmitClick();
      QCOMPARE(Frames(sim).size(), 16);
      answers = {services::kIdYes};
      files = {dir->Path() + "/s"};  // the extension comes with the type
    });
    QVERIFY(ReadFile(dir->Path() + "/s.STB").find("[Row_01]\r\nT=") == 0);
    std::vector<uint8_t> expected = before;
    const std::vector<uint8_t> h = FloatBytes(2700.5f);
    std::copy(h.begin(), h.end(), expected.begin() + 12);
    QCOMPARE(sim.ReadMemory(base, 512), expected);
    // Offline the editor opens with the headings and 32 empty rows.
    devicelink::DeviceOnline = false;
    OpenSat([&] {
      QCOMPARE(s.Form()->TabGrid->model()->rowCount(), 32);
      QCOMPARE(Column(s.Form()->TabGrid, 0), QStringList(32, QString()));
      QVERIFY(!s.Form()->mnu_Receive->isEnabled());
    });
  }

  // A value with its sign and all seven digits shows whole in every column of
  // both editors, and the saturation table shows its four columns side by
  // side, whatever the font's size (ctest runs this also with the fonts of a
  // desktop at 150 %).
  void everyValueShowsWhole() {
    StartOffline(1);
    const auto narrow = [](const QTableView& grid) {
      const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid);
      const int needed = grid.fontMetrics().horizontalAdvance("-0.9962665") + 2 * (margin + 1);
      QStringList columns;
      for (int c = 0; c < grid.model()->columnCount(); ++c) {
        if (grid.columnWidth(c) < needed) {
          columns << QString("%1: %2 < %3").arg(c).arg(grid.columnWidth(c)).arg(needed);
        }
      }
      return columns.join(", ");
    };
    QString property = "not shown";
    Open(*frm_Tabelle, 0, [&] { property = narrow(*frm_Tabelle->Form()->TabGrid); });
    QVERIFY2(property.isEmpty(), qPrintable(property));
    QString saturation = "not shown";
    int hidden = -1;
    OpenSat([&] {
      const QTableView& grid = *frm_UserSatTab->Form()->TabGrid;
      saturation = narrow(grid);
      hidden = grid.horizontalHeader()->length() - grid.viewport()->width();
    });
    QVERIFY2(saturation.isEmpty(), qPrintable(saturation));
    QVERIFY2(hidden <= 0, qPrintable(QString("%1 pixels of the columns hidden").arg(hidden)));
  }

  // Editors left open (their close cancelled) when the program's window goes,
  // and with it the editors: each hides its grid without asking the parts of
  // it already gone.
  void editorsLeftOpenGoWithTheProgram() {
    StartOffline();
    const auto leave_open = [&](TTableEditorBase& e) {
      return [&] {
        e.Grid().New();
        e.SelectCell(1, 1);
        QApplication::clipboard()->setText("3");
        e.mnu_EinfuegenClick();
        answers = {services::kIdCancel};  // not closed
      };
    };
    QVERIFY(!Open(*frm_Tabelle, 0, leave_open(*frm_Tabelle)));
    QVERIFY(!OpenSat(leave_open(*frm_UserSatTab)));
    QVERIFY(frm_Tabelle->isVisible() && frm_UserSatTab->isVisible());
    world->EndProgram();
    QVERIFY(frm_Tabelle == nullptr && frm_UserSatTab == nullptr);
  }

  void yesNoCancelBox() {
    SetMessageBoxHook(nullptr);
    const std::pair<QMessageBox::StandardButton, int> cases[] = {
        {QMessageBox::Yes, services::kIdYes},
        {QMessageBox::No, services::kIdNo},
        {QMessageBox::Cancel, services::kIdCancel},
        {QMessageBox::NoButton, services::kIdCancel},  // Escape
    };
    for (auto [button, id] : cases) {
      QTimer::singleShot(0, [button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        QCOMPARE(box->buttons().size(), 3);
        if (button == QMessageBox::NoButton) {
          QTest::keyClick(box, Qt::Key_Escape);
        } else {
          box->button(button)->click();
        }
      });
      QCOMPARE(ShowMessageBox(nullptr, "?", "t", services::kMbYesNoCancel), id);
    }
  }
};

QTEST_MAIN(TableEditorTest)
#include "table_editor_test.moc"
