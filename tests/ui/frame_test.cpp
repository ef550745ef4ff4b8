// The frame of the main window: menus, status bar, window buttons, the tabs of
// the parameter notebook, and the radio groups the dialogs and pages use.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>

#include "devicelink/device_data.h"
#include "services/block_names.h"
#include "services/parameter_edit.h"
#include "services/port_failure.h"
#include "services/program_texts.h"
#include "services/status_note.h"
#include "ui/about_box.h"
#include "ui/input_dialog.h"
#include "ui/password_dialog.h"
#include "ui/radio_group.h"
#include "ui/settings_dialog.h"
#include "ui/tab_rows.h"
#include "ui_fixture.h"
#include "ui_main_window.h"
#include "ui_settings_dialog.h"

using namespace ui;
using namespace ui::testing;

// A note and what its short form must name, in German and English.
struct TNoteRow {
  // Tag for the row; the data function joins it with the language name to make the test row name,
  // such as "Deutsch, port denied".
  const char* name;
  // Builds the note when the test runs rather than when the table is built, so a note that reads
  // the clock, as "link lost" does, takes its time then.
  std::function<services::TStatusNote()> note;
  // Strings that must each appear in panel 0's text once line breaks are turned into blanks; rows
  // whose facts do not depend on the language ignore the argument.
  std::function<std::vector<std::string>(int language)> facts;
};

// Packs the failure fields into a port-failure note; the message stays empty unless a row passes
// one, as "port fails otherwise" does.
services::TStatusNote PortNote(services::TPortFailureKind kind, uint32_t com, std::string path,
                               bool mapped, std::string message = {}) {
  return services::TStatusNote::PortFailed({kind, com, std::move(path), mapped, std::move(message)});
}

std::vector<std::string> Lang(int language, std::vector<std::string> de,
                              std::vector<std::string> en) {
  // Language 0 picks the German list, and any other value picks the English one, so the tests'
  // language 1 means English.
  return language == 0 ? de : en;
}

// Both the data function and the test function call this, and they share one table, so an index
// stored in a data row names the same row when the test runs.
const std::vector<TNoteRow>& NoteRows() {
  using services::TPortFailureKind;
  using services::TStatusNote;
  namespace id = services::text_id;
  // Blocks as the pages name them: the longest names the program has.
  const auto block = [](const auto& record) { return devicelink::BlockAddressOf(record); };
  // Function-local static: built on the first call and kept for the rest of the run.
  static const std::vector<TNoteRow> rows = {
      {"port denied",
       [] { return PortNote(TPortFailureKind::kPermissionDenied, 1, "/dev/ttyS0", false); },
       [](int l) { return Lang(l, {"COM1", "Zugriff", "dialout"}, {"COM1", "access", "dialout"}); }},
      {"port in use",
       [] { return PortNote(TPortFailureKind::kInUse, 2, "/dev/ttyUSB0", true); },
       [](int l) {
         // The port is mapped here, so the note must also point to another port, not only say that
         // this one is busy.
         return Lang(l, {"COM2", "belegt", "anderen Anschluss"}, {"COM2", "in use", "another port"});
       }},
      {"port missing",
       [] { return PortNote(TPortFailureKind::kNoSuchDevice, 3, "/dev/ttyS2", false); },
       [](int) { return std::vector<std::string>{"COM3", "/dev/ttyS2", "ports/com3", "/dev/serial/by-id/"}; }},
      {"adapter unplugged",
       [] {
         // A long by-id path on a mapped port, so the short form has to fit the longest adapter
         // name into the two panel lines.
         return PortNote(TPortFailureKind::kNoSuchDevice, 4,
                         "/dev/serial/by-id/usb-Serial_Adapter_A50285BI-if00-port0", true);
       },
       [](int l) {
         return Lang(l, {"COM4", "Adapter fehlt", "einstecken", "ports/com4"},
                     {"COM4", "adapter missing", "plug it in", "ports/com4"});
       }},
      {"port fails otherwise",
       [] { return PortNote(TPortFailureKind::kOther, 1, "/dev/ttyS0", false, "I/O error 5"); },
       [](int l) { return Lang(l, {"COM1", "hier klicken"}, {"COM1", "click here"}); }},
      {"device silent", [] { return TStatusNote::Text(49); },
       [](int l) { return Lang(l, {"antwortet nicht"}, {"does not answer"}); }},
      {"wrong model", [] { return TStatusNote::Text(id::kUnknownDevice); },
       [](int) { return std::vector<std::string>{"GAS"}; }},
      {"password wrong", [] { return TStatusNote::Text(48); },
       [](int l) { return Lang(l, {"Passwort"}, {"password"}); }},
      {"password in force", [] { return TStatusNote::Text(50); },
       [](int l) { return Lang(l, {"Einstellungen"}, {"Settings"}); }},
      {"link lost",
       [] {
         // Only the time of day is fixed: the date comes from Now(), so the expected "10:42:17"
         // holds on any day the tests run.
         platform::LocalDateTime since = platform::Now();
         since.hour = 10;
         since.minute = 42;
         since.second = 17;
         return TStatusNote::LinkLost(since);
       },
       [](int l) { return Lang(l, {"10:42:17", "von vorher"}, {"10:42:17", "from before"}); }},
      {"not carried out, another device",
       [] {
         // The page-and-block text and the port are passed as arguments, and the facts expect both
         // to appear word for word.
         return TStatusNote::Text(id::kNotCarriedOut,
                                  {"Kreis 1, Temperatur - AI1", "COM1"});
       },
       [](int) { return std::vector<std::string>{"Kreis 1, Temperatur - AI1", "COM1"}; }},
      {"not carried out, no device then",
       [] { return TStatusNote::Text(id::kNotCarriedOutOffline, {"Einheiten, Druck"}); },
       [](int l) { return Lang(l, {"Einheiten, Druck", "kein Gerät"}, {"Einheiten, Druck", "no device"}); }},
      {"not carried out, connected again",
       [] {
         return TStatusNote::Text(id::kNotCarriedOutReopened,
                                  {"Kreis 2, Durchfluss - AI5", "COM8"});
       },
       [](int) { return std::vector<std::string>{"Kreis 2, Durchfluss - AI5", "COM8"}; }},
      {"part of a set sent", [] { return TStatusNote::Text(id::kPartOfSetSent); },
       [](int l) { return Lang(l, {"Teil", "erneut senden"}, {"part", "send the set again"}); }},
      {"page not read",
       [block] {
         // Three unread blocks, but the facts require only the first block's name, besides the
         // page and the word for tab.
         return TStatusNote::Unread("Kreis 2", {block(devicelink::FlowParams2[1]),
                                                block(devicelink::TempParams[1]),
                                                block(devicelink::MediumParams[1])});
       },
       [block](int l) {
         // The expected name goes through the same BlockName call as the note, so the test does
         // not depend on how blocks are spelled.
         return Lang(l, {"Kreis 2", services::BlockName(block(devicelink::FlowParams2[1])), "Reiter"},
                     {"Kreis 2", services::BlockName(block(devicelink::FlowParams2[1])), "tab"});
       }},
      {"page could not be read", [] { return TStatusNote::Unread("Fehlerprotokoll", {}); },
       [](int l) { return Lang(l, {"Fehlerprotokoll", "Reiter"}, {"Fehlerprotokoll", "tab"}); }},
      {"may not have arrived",
       [block] { return TStatusNote::NotArrived({block(devicelink::PulseOutputParams[1])}); },
       [block](int l) {
         // Taken once so that both language lists hold the same block name.
         const std::string name = services::BlockName(block(devicelink::PulseOutputParams[1]));
         return Lang(l, {name, "Seite neu lesen"}, {name, "read the page again"});
       }},
      {"closing waits", [] { return TStatusNote::Text(id::kClosingAfterTransfer); },
       [](int l) { return Lang(l, {"endet", "Übertragung"}, {"closes", "transfer"}); }},
      {"trend read stopped", [] { return TStatusNote::Text(id::kTrendReadStopped, {"12", "44"}); },
       [](int l) { return Lang(l, {"12 von 44", "erneut lesen"}, {"12 of 44", "read it again"}); }},
      {"nothing sent, not read", [] { return TStatusNote::Text(services::kNotSentUnread); },
       [](int l) { return Lang(l, {"Nichts gesendet", "nicht vom Gerät"}, {"Nothing sent", "could not be read"}); }},
      {"nothing sent, read anew", [] { return TStatusNote::Text(services::kNotSentReadAnew); },
       [](int l) {
         return Lang(l, {"Nichts gesendet", "Eingabe wiederholen"}, {"Nothing sent", "repeat the entry"});
       }},
      // The longest rates and the highest port.
      {"baud rate not taken",
       [] { return TStatusNote::Text(id::kBaudNotTaken, {"COM8", "115200", "57600"}); },
       [](int l) {
         // The arguments are port, current rate and requested rate, so 115200 must appear as the
         // rate kept and 57600 as the rate refused.
         return Lang(l, {"COM8", "bleibt bei 115200 Baud", "57600 Baud nicht übernommen"},
                     {"COM8", "stays at 115200 baud", "did not take 57600 baud"});
       }},
      {"baud rate taken, device silent",
       [] { return TStatusNote::Text(id::kBaudTakenSilent, {"COM8", "115200", "57600"}); },
       [](int l) {
         // Same arguments as the row before, but now the advice must name both rates: choose
         // 115200 here and set 57600 at the device.
         return Lang(l,
                     {"COM8", "jetzt 115200 Baud", "115200 wählen",
                      "am Gerät 57600 einstellen"},
                     {"COM8", "now at 115200 baud", "choose 115200",
                      "set 57600 at the device"});
       }},
  };
  // Returned by reference, so callers must not keep copies across changes; the table itself is
  // never changed.
  return rows;
}

// Every slot gets a new UiWorld from init() and loses it in cleanup(), so no window, setting or
// clock is carried from one test or data row to the next.
class FrameTest : public QObject {
  Q_OBJECT
  std::unique_ptr<UiWorld> world;

  // Writes offline settings with the chosen language and medium, switches to the manual clock, and
  // starts. A true return from Start() aborts the whole run, because later checks would only act
  // on a missing window.
  Tfrm_Main& StartOffline(int language = 0, int medium = 0) {
    world->WriteSettings(false, language, medium);
    world->UseManualClock();
    if (world->Start()) qFatal("start failed");
    return *world->Main();
  }

 private slots:
  // Runs before each test function and before each of its data rows.
  void init() { world = std::make_unique<UiWorld>(); }
  void cleanup() { world.reset(); }

  void menuSeparatorsShowNoTextAndFileCommandsAreEnabled() {
    // Both languages run in one slot, so EndProgram must close the first window before
    // StartOffline makes the second.
    for (int language : {0, 1}) {
      Tfrm_Main& w = StartOffline(language);
      for (const char* name : {"mnu_N1", "mnu_N2"}) {
        auto* a = w.findChild<QAction*>(name);
        QVERIFY(a != nullptr);
        QVERIFY(a->isSeparator());
        // A separator whose text is not empty would show that text as a menu entry; the name is
        // printed when the check fails.
        QVERIFY2(a->text().isEmpty(), name);
      }
      // The file and print commands can be chosen (what they do: file_commands_test).
      for (QAction* a : {FormOf(w).mnu_Neu, FormOf(w).mnu_Laden, FormOf(w).mnu_Speichern,
                         FormOf(w).mnu_Seitenansicht, FormOf(w).mnu_Drucken}) {
        QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
      }
      QVERIFY(FormOf(w).mnu_Beenden->isEnabled());
      world->EndProgram();
    }
  }

  void windowHasMinimiseButNoMaximise() {
    Tfrm_Main& w = StartOffline();
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(w.windowFlags() & Qt::WindowSystemMenuHint);
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    // A minimum size equal to the maximum size means the operator cannot resize the window.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QWidget* about = w.AboutBox();
    QVERIFY(about->windowFlags() & Qt::WindowSystemMenuHint);
    // The about box keeps its system menu but has neither a minimise nor a maximise button.
    QVERIFY(!(about->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
  }

  // Every note of the program shows in status panel 0 what happened and what
  // to do, with the port, page or block, in the two lines the panel has, also
  // while the progress bar takes its share of the bar: nothing cut off, in
  // both languages, at 100 % and (ctest runs it with QT_FONT_DPI=144) 150 %.
  // The panel's tooltip and a click hold the note whole.
  void everyNoteShowsWhatHappenedAndWhatToDo_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("row");
    for (int language : {0, 1}) {
      for (size_t row = 0; row < NoteRows().size(); ++row) {
        // Each row passes the note's index as an int; the test function reads the row back from
        // NoteRows().
        QTest::newRow(qPrintable(QString("%1, %2")
                                     .arg(language == 0 ? "Deutsch" : "English")
                                     .arg(NoteRows()[row].name)))
            << language << int(row);
      }
    }
  }
  void everyNoteShowsWhatHappenedAndWhatToDo() {
    QFETCH(int, language);
    QFETCH(int, row);
    const TNoteRow& r = NoteRows().at(static_cast<size_t>(row));
    Tfrm_Main& w = StartOffline(language);
    auto* p0 = w.findChild<QLabel*>("StatusPanel0");
    QVERIFY(p0 != nullptr);
    // The narrowest the panel gets: while something runs.
    w.SetProgressVisible(true);
    // Lets the layout apply the new widths before the note is shown.
    QTest::qWait(20);
    const services::TStatusNote note = r.note();
    services::ShowStatusNote(note);
    QTest::qWait(20);
    const QString whole = QString::fromStdString(services::StatusNoteText(note));
    const QString shown = p0->text();
    // A fact such as "erneut senden" may be split at the line break, and turning "\n" into a blank
    // lets it match as one phrase.
    const QString flat = QString(shown).replace('\n', ' ');
    for (const std::string& fact : r.facts(language)) {
      QVERIFY2(flat.contains(QString::fromStdString(fact)),
               qPrintable("\"" + QString::fromStdString(fact) + "\" not in \"" + flat + "\""));
    }
    // The shown text may hold the ellipsis U+2026 only if the whole note holds one; otherwise the
    // short form was cut.
    QVERIFY2(!shown.contains(QChar(0x2026)) || whole.contains(QChar(0x2026)),
             qPrintable("cut: " + shown));
    const QFontMetrics metrics(p0->font());
    const QStringList lines = shown.split('\n');
    QVERIFY2(lines.size() <= kStatusLines, qPrintable(shown));
    // Each line gets half the width of an "x" as a margin: with a 396 px contents rect and an 8 px
    // "x", a line may be at most 392 px wide.
    const int room = p0->contentsRect().width() - metrics.horizontalAdvance('x') / 2;
    for (const QString& line : lines) {
      QVERIFY2(metrics.horizontalAdvance(line) <= room,
               qPrintable(QString("\"%1\" is %2 px, the panel has %3")
                              .arg(line)
                              .arg(metrics.horizontalAdvance(line))
                              .arg(room)));
    }
    QCOMPARE(p0->toolTip(), whole);
    // The shown text may be the short form, but the tooltip and StatusPanel(0) must both return
    // the whole note.
    QCOMPARE(QString::fromStdString(w.StatusPanel(0)), whole);
    // The online label beside it whole too.
    QLabel* online = FormOf(w).Label_Online;
    // The online label next to panel 0 must also fit its widest word, "OFFLINE".
    QVERIFY(QFontMetrics(online->font()).horizontalAdvance("OFFLINE") <= online->width());
    // A click shows the whole note.
    QTest::mouseClick(p0, Qt::LeftButton);
    // The box appears after the click is handled, so QTRY_COMPARE keeps polling until the fixture
    // has recorded exactly one box.
    QTRY_COMPARE(world->boxes.size(), size_t{1});
    QCOMPARE(QString::fromStdString(world->boxes[0].text), whole);
  }

  void statusPanelsHaveTheirWidthsAndNoneIsCut() {
    Tfrm_Main& w = StartOffline();
    QTest::qWait(50);
    auto* p0 = w.findChild<QLabel*>("StatusPanel0");
    auto* p1 = w.findChild<QWidget*>("StatusPanel1");
    auto* p2 = w.findChild<QWidget*>("StatusPanel2");
    auto* p3 = w.findChild<QWidget*>("StatusPanel3");
    QVERIFY(p0 && p1 && p2 && p3);
    // Nothing runs: panel 0 has the progress panel's room too.
    QVERIFY(!p1->isVisible());
    // Nothing runs and panel 1 is hidden, so panel 0 takes its own 400 px plus the progress
    // panel's 150 px.
    QVERIFY2(p0->width() >= 400 + 150, qPrintable(QString::number(p0->width())));
    QCOMPARE(p2->width(), 60);
    QVERIFY(p3->width() > 0);
    QStatusBar* bar = FormOf(w).StatusBar;
    const QPoint right = p3->mapTo(bar, QPoint(p3->width(), 0));
    // The right edge of the last panel, in the bar's coordinates, must not pass the bar's right
    // edge.
    QVERIFY(right.x() <= bar->width());
    // The label sits in its panel; the progress bar in its own while it shows.
    QCOMPARE(FormOf(w).Label_Online->geometry(), p2->geometry());
    w.SetProgressVisible(true);
    QTest::qWait(20);
    QVERIFY(p1->isVisible());
    QCOMPARE(p1->width(), 150);
    QVERIFY2(p0->width() >= 400, qPrintable(QString::number(p0->width())));
    QCOMPARE(FormOf(w).Zeitmesser->geometry(), p1->geometry());
    QCOMPARE(FormOf(w).Label_Online->geometry(), p2->geometry());
    // Hidden again, so panel 0 is back at its full width before the height checks.
    w.SetProgressVisible(false);
    QTest::qWait(20);

    // The bar keeps its height whatever the note, so the page keeps its own: a
    // text longer than the panel that has no short form shows the lines it has
    // room for, cut with "…", and whole in the tooltip; a short text shows
    // whole.
    const QRect bar_before = bar->geometry();
    const QRect page_before = FormOf(w).Notebook->geometry();
    const QString reason =
        "COM4: adapter missing (/dev/serial/by-id/usb-Serial_Adapter_A50285BI-if00-port0). "
        "Plug it in, or, if it now has another name, link "
        "/home/technician/.local/share/vandrel2/ports/com4 again to that name under "
        "/dev/serial/by-id/.";
    w.SetStatusPanel(0, reason.toStdString());
    QTest::qWait(20);
    // StatusPanel(0) returns the text that was set, not the cut text the label shows.
    QCOMPARE(w.StatusPanel(0), reason.toStdString());
    QVERIFY(p0->text().endsWith(QChar(0x2026)));
    // Passes only when Panel0Fault returns an empty string; otherwise its message is printed.
    QVERIFY2(Panel0Fault(*p0, reason).isEmpty(), qPrintable(Panel0Fault(*p0, reason)));
    QCOMPARE(bar->geometry(), bar_before);
    // The bar's height does not change with the note, so the notebook above it stays where it was.
    QCOMPARE(FormOf(w).Notebook->geometry(), page_before);
    w.SetStatusPanel(0, "file.PEG");
    QTest::qWait(20);
    QCOMPARE(p0->text(), QString("file.PEG"));
    QVERIFY2(Panel0Fault(*p0, "file.PEG").isEmpty(), qPrintable(Panel0Fault(*p0, "file.PEG")));
    QCOMPARE(bar->geometry(), bar_before);
  }

  // The settings, password and value input dialogs have dialog frames: no
  // minimise or maximise, and a size the operator cannot change. The settings
  // dialog ends at its buttons.
  void dialogsHaveDialogFrames() {
    // The start comes first; the loop then requires all three dialog pointers to be non-null.
    StartOffline();
    for (QDialog* d : std::initializer_list<QDialog*>{Einst, PasswordDlg, InputDlg}) {
      QVERIFY(d != nullptr);
      const Qt::WindowFlags flags = d->windowFlags();
      QVERIFY2(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)),
               qPrintable(d->objectName()));
      QVERIFY(flags & Qt::WindowCloseButtonHint);
      QVERIFY(flags & Qt::WindowSystemMenuHint);
      // Shown and processed before the size check, so the layout has set the dialog's size limits.
      d->show();
      QApplication::processEvents();
      QVERIFY2(d->minimumSize() == d->maximumSize(), qPrintable(d->objectName()));
      d->hide();
    }
    Einst->show();
    QApplication::processEvents();
    const int bottom_margin = Einst->layout()->contentsMargins().bottom();
    const QWidget* ok = Einst->Form()->BtnOk;
    const QWidget* rs = Einst->Form()->GroupRSIndex;
    // The bottoms of the OK button and of GroupRSIndex both meet the layout's bottom margin, so
    // nothing in the settings dialog lies below them.
    QCOMPARE(ok->mapTo(Einst, QPoint(0, ok->height())).y(), Einst->height() - bottom_margin);
    QCOMPARE(rs->mapTo(Einst, QPoint(0, rs->height())).y(), Einst->height() - bottom_margin);
    Einst->hide();
  }

  // Every caption of the parameter notebook is shown whole, in both languages
  // and for both media.
  void parameterTabsShowEveryCaptionWhole() {
    // All four medium and language combinations, because the captions change with both.
    for (int medium : {0, 1}) {
      for (int language : {0, 1}) {
        Tfrm_Main& w = StartOffline(language, medium);
        auto* rows = w.findChild<TTabRows*>("NBParameter_Tabs");
        QVERIFY(rows != nullptr);
        FormOf(w).Notebook->setCurrentWidget(FormOf(w).TabParameter);
        QTest::qWait(20);
        QTabWidget* nb = FormOf(w).NBParameter;
        // The notebook's own tab bar is hidden, and the TTabRows found above shows the captions in
        // its place.
        QVERIFY(nb->tabBar()->isHidden());
        for (int i = 0; i < nb->count(); ++i) {
          QToolButton* tab = rows->Tab(i);
          QVERIFY(tab != nullptr);
          QCOMPARE(tab->text(), nb->tabText(i));
          // A button narrower than its size hint would cut off its caption.
          QVERIFY2(tab->width() >= tab->sizeHint().width(), qPrintable(tab->text()));
          QVERIFY(tab->geometry().right() < rows->width());
        }
        // A click on a tab shows its page.
        rows->Tab(5)->click();
        QCOMPARE(nb->currentIndex(), 5);
        QVERIFY(rows->Tab(5)->isChecked());
        QVERIFY(!rows->Tab(0)->isChecked());
        world->EndProgram();
      }
    }
  }

  // Click fires on every change of the chosen item, whether made in code or by the operator;
  // OperatorClick fires only on the operator's changes.
  void radioGroupClicksOnlyOnAChange() {
    TRadioGroup group;
    group.SetItems({"a", "b", "c"});
    QSignalSpy click(&group, &TRadioGroup::Click);
    QSignalSpy operator_click(&group, &TRadioGroup::OperatorClick);
    // Nothing was chosen, so choosing item 1 is a change and gives the first Click.
    group.SetItemIndex(1);
    group.SetItemIndex(1);  // the item already chosen: no click
    QCOMPARE(click.count(), 1);
    QCOMPARE(operator_click.count(), 0);
    group.Button(1)->click();  // the operator clicks the chosen item: nothing
    QCOMPARE(click.count(), 1);
    // Choosing item 2 gives the second Click and the first OperatorClick.
    group.Button(2)->click();
    QCOMPARE(click.count(), 2);
    QCOMPARE(operator_click.count(), 1);
    QCOMPARE(group.ItemIndex(), 2);
    // Clearing the choice gives no Click: the count is still 2 until item 2 is chosen again below.
    group.SetItemIndex(-1);
    QCOMPARE(group.ItemIndex(), -1);
    group.SetItemIndex(2);  // chosen again after none: a change
    QCOMPARE(click.count(), 3);
    // New items clear the choice, so choosing item 0 is a change and brings the count to 4.
    group.SetItems({"x", "y"});  // new items: nothing chosen
    group.SetItemIndex(0);
    QCOMPARE(click.count(), 4);
  }
};

// QTEST_MAIN supplies main() and runs the private slots. FrameTest is declared in this .cpp file,
// so its moc output is included at the end.
QTEST_MAIN(FrameTest)
#include "frame_test.moc"
