// Device blocks named as the windows show them: one table of every block
// address and its name, and each name taken apart into the captions of one
// page (or of the settings dialog) of the running program in every text
// module, or saying that no page shows it, which must then be so.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>

#include "devicelink/block_commands.h"
#include "devicelink/device_data.h"
#include "parameter_page_fixture.h"
#include "services/app_state.h"
#include "services/block_names.h"
#include "services/program_texts.h"
#include "ui/settings_dialog.h"

using namespace ui;
using namespace ui::testing;
namespace dl = devicelink;

namespace {

struct NameCase {
  uint16_t address;
  const char* german_gas;
};

// clang-format off
const NameCase kNames[] = {
    {0x8100, "Kreis 1 Temperatur"}, {0x8120, "Kreis 2 Temperatur"},
    {0x8180, "Kreis 1 Druck"}, {0x81A0, "Kreis 2 Druck"},
    {0x8060, "Kreis 1 Durchfluss"}, {0x8080, "Kreis 2 Durchfluss"},
    // The design data of a differential-pressure meter is listed in the flow group.
    {0x81C0, "Kreis 1 Durchfluss"}, {0x81E0, "Kreis 2 Durchfluss"},
    {0x82C0, "Kreis 1 Medium"}, {0x82E0, "Kreis 2 Medium"},
    {0x80F0, "Medium Erdgas (SGERG-88)"},
    {0x8150, "Kreis 1 Vorlaufwerte"}, {0x8160, "Kreis 2 Vorlaufwerte"},
    {0x8140, "Kreis 1 Impulsausgang"}, {0x8148, "Kreis 2 Impulsausgang"},
    {0x8040, "Relais 1"}, {0x8050, "Relais 2"},
    {0x8000, "Analogausgang 1"}, {0x8010, "Analogausgang 2"},
    {0x8020, "Analogausgang 3 (auf keiner Seite)"}, {0x8030, "Analogausgang 4 (auf keiner Seite)"},
    {0x817C, "Einheiten Benutzerdefinierte Einheiten"},
    {0x9000, "Einheiten Temperatur"}, {0x9010, "Einheiten Druck"}, {0x9020, "Einheiten Dichte"},
    {0x9030, "Einheiten Normvolumenstrom"}, {0x9040, "Einheiten Massestrom"},
    {0x9050, "Einheiten Normvolumen"}, {0x9060, "Einheiten Masse"},
    {0x9070, "Einheiten Betriebsvolumenstrom"}, {0x9080, "Einheiten Leistung"},
    {0x9090, "Einheiten Energie"},
    {0x90A0, "Benutzerdefinierte Einheiten 11 (auf keiner Seite)"},
    {0x90B0, "Benutzerdefinierte Einheiten 12 (auf keiner Seite)"},
    {0x90C0, "Benutzerdefinierte Einheiten 13 (auf keiner Seite)"},
    {0x90D0, "Benutzerdefinierte Einheiten 14 (auf keiner Seite)"},
    {0x90E0, "Benutzerdefinierte Einheiten 15 (auf keiner Seite)"},
    {0x90F0, "Benutzerdefinierte Einheiten 16 (auf keiner Seite)"},
    {0x8178, "Trendaufzeichnung"},
    {0x8200, "Korrekturfaktoren Kreis 1"}, {0x8220, "Korrekturfaktoren Kreis 2"},
    {0x80C0, "System Stromgrenzwerte"}, {0x80A0, "System Systemtyp"},
    {0x9120, "System Vorgabewerte verwenden - Temperatur 1"},
    {0x9124, "System Vorgabewerte verwenden - Druck 1"},
    {0x9128, "System Vorgabewerte verwenden - Normvol.strom 1"},
    {0x912C, "System Vorgabewerte verwenden - Massestrom 1"},
    {0x9130, "System Vorgabewerte verwenden - Temperatur 2"},
    {0x9134, "System Vorgabewerte verwenden - Druck 2"},
    {0x9138, "System Vorgabewerte verwenden - Normvol.strom 2"},
    {0x913C, "System Vorgabewerte verwenden - Massestrom 2"},
    {0x9140, "Anzeigefreigabe (auf keiner Seite)"},
    // The device's baud rate is set by the settings dialog's choice.
    {0x80EC, "Einstellungen Übertragungsrate"},
    {0xA000, "System Datum / Uhrzeit"},
};
// clang-format on

// What a window shows of captions: its groups' titles (also without the
// terminal's name after " - "), buttons, sheets and choices, and the lines of
// its lists, which carry values after their labels.
struct Captions {
  QString page;
  QStringList captions;
  QStringList lines;
};

Captions CaptionsOf(const QString& page, const QWidget* window) {
  Captions c{page.simplified().remove('&'), {}, {}};
  for (const QGroupBox* g : window->findChildren<QGroupBox*>()) {
    c.captions << g->title() << g->title().section(" - ", 0, 0);
  }
  for (const QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
    c.captions << b->text().remove('&');
  }
  for (const QLabel* l : window->findChildren<QLabel*>()) c.captions << l->text();
  for (const QTabWidget* t : window->findChildren<QTabWidget*>()) {
    for (int i = 0; i < t->count(); ++i) c.captions << t->tabText(i).remove('&');
  }
  for (const QComboBox* b : window->findChildren<QComboBox*>()) {
    for (int i = 0; i < b->count(); ++i) c.captions << b->itemText(i);
  }
  for (const QListWidget* l : window->findChildren<QListWidget*>()) {
    for (int i = 0; i < l->count(); ++i) c.lines << l->item(i)->text();
  }
  // A caption reads as it shows, without the blanks a padded label may bring.
  for (QString& caption : c.captions) caption = caption.trimmed();
  c.captions.removeAll(QString());
  return c;
}

// A caption; two captions; or a caption and the label of a list line.
bool Composed(const QString& name, const Captions& w) {
  if (w.captions.contains(name)) return true;
  for (const QString& c : w.captions) {
    if (name.startsWith(c + " ") && w.captions.contains(name.mid(c.size() + 1))) return true;
    if (!name.startsWith(c + " - ")) continue;
    const QString label = name.mid(c.size() + 3);
    for (const QString& line : w.lines) {
      if (line.startsWith(label + " ")) return true;
    }
  }
  return false;
}

// Shown on the window: made of its captions, after the window's own caption
// or without it.
bool ShownOn(const QString& name, const Captions& w) {
  return Composed(name, w) ||
         (name.startsWith(w.page + " ") && Composed(name.mid(w.page.size() + 1), w));
}

}  // namespace

class BlockNamesTest : public QObject {
  Q_OBJECT
  std::unique_ptr<UiWorld> world;

  Tfrm_Main& Start(int language, int medium) {
    world->WriteSettings(false, language, medium);
    world->UseManualClock();
    if (world->Start()) qFatal("start failed");
    world->UseSystemClock();
    return *world->Main();
  }

  // Every page of the parameter notebook as the operator sees it after a
  // click on its tab, and the settings dialog.
  std::vector<Captions> Windows(Tfrm_Main& w) {
    Ui::Tfrm_Main& f = FormOf(w);
    // The circuits' medium decides the texts of the pages shown after them.
    for (dl::TMediumSettings& m : dl::MediumParams) m.Kind = services::Medium == 1 ? 9 : 6;
    std::vector<Captions> windows;
    for (int i = 0; i < f.NBParameter->count(); ++i) {
      QWidget* page = f.NBParameter->widget(i);
      ShowPage(w, page);
      windows.push_back(CaptionsOf(f.NBParameter->tabText(i), page));
    }
    // The dialog takes its texts when it opens.
    Einst->show();
    windows.push_back(CaptionsOf(Einst->windowTitle(), Einst));
    Einst->hide();
    return windows;
  }

 private slots:
  void init() { world = std::make_unique<UiWorld>(); }
  void cleanup() { world.reset(); }

  void everyBlockHasItsName() {
    Start(0, 0);
    std::set<uint16_t> listed;
    for (const NameCase& c : kNames) {
      listed.insert(c.address);
      QCOMPARE(QString::fromStdString(services::BlockName(c.address)), QString(c.german_gas));
    }
    // No parameter block is left out of the table.
    using K = dl::TParameterBlockKind;
    for (int kind = static_cast<int>(K::Temperature); kind <= static_cast<int>(K::OperatingMode);
         ++kind) {
      for (int index = 0; index < 16; ++index) {
        const auto address = dl::ParameterBlockAddress({static_cast<K>(kind), index});
        if (address) QVERIFY2(listed.count(*address), qPrintable(QString::number(*address, 16)));
      }
    }
    // Tables are named by their editors; another address by itself.
    for (uint16_t table : {0x9780, 0x97B8, 0x9BC0, 0x9580, 0x9770}) {
      QCOMPARE(services::BlockName(table), std::string("Tabelle"));
    }
    QCOMPARE(services::BlockName(0x9780 + 64 + 56 * 18), std::string("Block 9BB0"));
    QCOMPARE(services::BlockName(0x1234), std::string("Block 1234"));
  }

  void eachNameIsOnAPageOrSaysItIsNot_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("medium");
    QTest::newRow("gas, German") << 0 << 0;
    QTest::newRow("gas, English") << 1 << 0;
    QTest::newRow("steam, German") << 0 << 1;
    QTest::newRow("steam, English") << 1 << 1;
  }

  void eachNameIsOnAPageOrSaysItIsNot() {
    QFETCH(int, language);
    QFETCH(int, medium);
    Tfrm_Main& w = Start(language, medium);
    const std::vector<Captions> windows = Windows(w);
    QCOMPARE(services::Medium, medium);
    const QString no_page =
        QString::fromStdString(services::ProgramText(services::text_id::kOnNoPage, {""}));
    QVERIFY(!no_page.isEmpty());
    for (const NameCase& c : kNames) {
      const QString name = QString::fromStdString(services::BlockName(c.address));
      const bool said = name.endsWith(no_page);
      const QString shown_as = said ? name.chopped(no_page.size()) : name;
      const bool shown = std::any_of(windows.begin(), windows.end(), [&](const Captions& window) {
        return ShownOn(shown_as, window);
      });
      QVERIFY2(shown != said, qPrintable(name));
    }
    // On a steam device no page lists the gas composition.
    const QString gas = QString::fromStdString(services::BlockName(0x80F0));
    QCOMPARE(gas.endsWith(no_page), medium == 1);
  }

  // Blocks of one kind that follow on are named together, as few names as the
  // pages allow, each once; others one by one.
  void runsOfBlocks() {
    Start(0, 0);
    struct Run {
      std::vector<uint16_t> addresses;
      const char* names;
    };
    const Run runs[] = {
        {{0x8040, 0x8050}, "Relais 1\u20132"},
        {{0x8050, 0x8040}, "Relais 2, Relais 1"},
        {{0x8000, 0x8010, 0x8020, 0x8030},
         "Analogausgang 1\u20132, Analogausgang 3\u20134 (auf keiner Seite)"},
        {{0x8100, 0x8120}, "Kreis 1 Temperatur, Kreis 2 Temperatur"},
        {{0x8060, 0x81C0}, "Kreis 1 Durchfluss"},
        {{0x9120, 0x9124, 0x9128, 0x912C, 0x9130, 0x9134, 0x9138, 0x913C},
         "System Vorgabewerte verwenden"},
        {{0x9124, 0x9128},
         "System Vorgabewerte verwenden - Druck 1, System Vorgabewerte verwenden - Normvol.strom "
         "1"},
        {{0x9090, 0x90A0, 0x90B0},
         "Einheiten Energie, Benutzerdefinierte Einheiten 11\u201312 (auf keiner Seite)"},
        {{0x8200, 0x8220, 0x80C0}, "Korrekturfaktoren Kreis 1\u20132, System Stromgrenzwerte"},
        {{0x9780, 0x97B8, 0xA000, 0x1234}, "Tabelle, System Datum / Uhrzeit, Block 1234"},
    };
    for (const Run& r : runs) QCOMPARE(services::BlockNames(r.addresses), std::string(r.names));
  }
};

QTEST_MAIN(BlockNamesTest)
#include "block_names_test.moc"
