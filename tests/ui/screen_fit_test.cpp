// Every window the program shows lies within the available area of its screen,
// frame included: Qt's own dialogs and the program's, as the program opens
// them (no hooks), each checked and closed once it is shown. CMakeLists.txt
// runs it on a screen of 1280 x 1024 at 100, 150 and 200 % as well.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

#include "parameter_page_fixture.h"
#include "ui/about_box.h"
#include "ui/com_select_form.h"
#include "ui/input_dialog.h"
#include "ui/pages/page_controls.h"
#include "ui/password_dialog.h"
#include "ui/sat_table_editor.h"
#include "ui/table_editor.h"

using namespace ui;
using namespace ui::testing;

class ScreenFitTest : public QObject {
  Q_OBJECT
  std::unique_ptr<UiWorld> world;

  QSize shown_size;  // of the last window ModalFault saw

  // Runs `open`, which returns once the modal window it shows is closed. The
  // window is looked at and cancelled once it is shown; what lies outside
  // comes back.
  QString ModalFault(const std::function<void()>& open) {
    QString fault = "no modal window shown";
    shown_size = QSize();
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, [&] {
      auto* shown = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (shown == nullptr || !shown->isVisible()) return;
      poll.stop();
      fault = Outside(*shown);
      shown_size = shown->size();
      shown->reject();
    });
    poll.start();
    open();
    return fault;
  }

 private slots:
  void init() {
    world = std::make_unique<UiWorld>();
    const QByteArray expected = qgetenv("VANDREL_EXPECT_SCALE");
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen != nullptr);
    if (!expected.isEmpty()) QCOMPARE(screen->devicePixelRatio(), expected.toDouble());
  }
  void cleanup() { world.reset(); }

  // The main window and the splash it starts with.
  void mainWindowAndSplash() {
    world->WriteSettings(false);
    world->UseManualClock();
    QString splash = "no splash shown";
    QTimer poll;
    poll.setInterval(0);
    connect(&poll, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<TAboutBox*>(w) != nullptr && w->isVisible()) {
          poll.stop();
          splash = Outside(*w);
        }
      }
    });
    poll.start();
    QVERIFY(!world->Start());
    QCOMPARE(splash, QString());
    QVERIFY(world->Main()->isVisible());
    QCOMPARE(Outside(*world->Main()), QString());
  }

  void dialogs_data() {
    QTest::addColumn<QString>("dialog");
    for (const char* name :
         {"Parameter > Laden: open file", "Parameter > Speichern: save file", "Drucken: print",
          "Seitenansicht: print preview", "Einstellungen: settings",
          "Einstellungen: settings, left partly off the screen", "Info: about box", "message box",
          "value", "password", "port selection", "property table", "saturation table",
          "table editor: open file"}) {
      QTest::newRow(name) << QString(name);
    }
  }
  void dialogs() {
    QFETCH(QString, dialog);
    Tfrm_Main& w = StartOfflineQuick(*world);
    Ui::Tfrm_Main& f = FormOf(w);
    // The real dialogs, not the test's answers.
    SetMessageBoxHook(nullptr);
    SetModalHook(nullptr);
    SetFileDialogHook(nullptr);
    SetPrintDialogHook(nullptr);
    QString inner = "not shown";
    const std::map<QString, std::function<void()>> open = {
        {"Parameter > Laden: open file", [&] { w.mnu_LadenClick(); }},
        {"Parameter > Speichern: save file", [&] { w.mnu_SpeichernClick(); }},
        {"Drucken: print", [&] { w.mnu_DruckenClick(f.mnu_Drucken); }},
        {"Seitenansicht: print preview", [&] { w.mnu_DruckenClick(f.mnu_Seitenansicht); }},
        {"Einstellungen: settings", [&] { w.mnu_EinstellungenClick(); }},
        {"Einstellungen: settings, left partly off the screen",
         [&] {
           const QRect available = w.screen()->availableGeometry();
           Einst->move(available.right() - 100, available.bottom() - 50);
           w.mnu_EinstellungenClick();
         }},
        {"Info: about box", [&] { w.mnu_InfoClick(); }},
        {"message box",
         [&] {
           w.MessageBox("Die Tabelle wurde geändert. Soll sie zum Gerät gesendet werden?",
                        "vandrel2", services::kMbYesNoCancel | services::kMbIconWarning);
         }},
        {"value",
         [&] {
           float value = 12.5f;
           EditValue(TDialogRow{255, 0, 100}, value);
         }},
        {"password", [&] { w.AskPassword(); }},
        {"port selection",
         [&] {
           uint16_t com = 0;
           SelectComPort(com);
         }},
        {"property table", [&] { ExecModal(*frm_Tabelle); }},
        {"saturation table", [&] { ExecModal(*frm_UserSatTab); }},
        {"table editor: open file",
         [&] {
           // The editor's own file dialog, over the open editor.
           QTimer::singleShot(0, frm_Tabelle, [&] {
             inner = ModalFault([&] { frm_Tabelle->mnu_LoadClick(); });
             frm_Tabelle->reject();
           });
           ExecModal(*frm_Tabelle);
         }},
    };
    QVERIFY(open.count(dialog) == 1);
    if (dialog == "table editor: open file") {
      open.at(dialog)();
      QCOMPARE(inner, QString());
    } else {
      QCOMPARE(ModalFault(open.at(dialog)), QString());
    }
    // The file dialogs are roomy where the screen has the room.
    if (dialog.endsWith(" file") && w.screen()->availableGeometry().width() >= 1200) {
      QVERIFY2(shown_size.width() >= 960 && shown_size.height() >= 520,
               qPrintable(QString("%1x%2").arg(shown_size.width()).arg(shown_size.height())));
    }
  }
};

QTEST_MAIN(ScreenFitTest)
#include "screen_fit_test.moc"
