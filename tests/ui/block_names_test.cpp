// Device blocks named as the windows show them: one table of every block
// address and its name, and each name taken apart into the captions of one
// page (or of the settings dialog) of the running program in every text
// module, or saying that no page shows it, which must then be so.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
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

// Names as the tables below write them: "~" stands for the no-break space
// that ties the words of a name, each hyphen for the non-breaking hyphen and
// each dash of a range for the dash joined to the number after it, so that no
// name breaks across lines.
QString Tied(const char* name) {
  return QString::fromUtf8(name)
      .replace('~', QChar(0x00A0))
      .replace('-', QChar(0x2011))
      .replace(QChar(0x2013), QString(QChar(0x2013)) + QChar(0x2060));
}

// A name as the captions of the windows write it, with plain blanks and hyphens.
QString Flat(const std::string& name) {
  return QString::fromStdString(name)
      .replace(QChar(0x00A0), ' ')
      .replace(QChar(0x2011), '-')
      .remove(QChar(0x2060));
}

struct NameCase {
  uint16_t address;
  const char* german_gas;
};

// clang-format off
const NameCase kNames[] = {
    {0x8100, "Kreis~1~Temperatur"}, {0x8120, "Kreis~2~Temperatur"},
    {0x8180, "Kreis~1~Druck"}, {0x81A0, "Kreis~2~Druck"},
    {0x8060, "Kreis~1~Durchfluss"}, {0x8080, "Kreis~2~Durchfluss"},
    // The design data of a differential-pressure meter is listed in the flow group.
    {0x81C0, "Kreis~1~Durchfluss"}, {0x81E0, "Kreis~2~Durchfluss"},
    {0x82C0, "Kreis~1~Medium"}, {0x82E0, "Kreis~2~Medium"},
    {0x80F0, "Medium~Erdgas~(SGERG-88)"},
    {0x8150, "Kreis~1~Vorlaufwerte"}, {0x8160, "Kreis~2~Vorlaufwerte"},
    {0x8140, "Kreis~1~Impulsausgang"}, {0x8148, "Kreis~2~Impulsausgang"},
    {0x8040, "Relais~1"}, {0x8050, "Relais~2"},
    {0x8000, "Analogausgang~1"}, {0x8010, "Analogausgang~2"},
    {0x8020, "Analogausgang~3 (auf~keiner~Seite)"}, {0x8030, "Analogausgang~4 (auf~keiner~Seite)"},
    {0x817C, "Benutzerdefinierte~Einheiten"},
    {0x9000, "Einheiten~Temperatur"}, {0x9010, "Einheiten~Druck"}, {0x9020, "Einheiten~Dichte"},
    {0x9030, "Einheiten~Normvolumenstrom"}, {0x9040, "Einheiten~Massestrom"},
    {0x9050, "Einheiten~Normvolumen"}, {0x9060, "Einheiten~Masse"},
    {0x9070, "Einheiten~Betriebsvolumenstrom"}, {0x9080, "Einheiten~Leistung"},
    {0x9090, "Einheiten~Energie"},
    {0x90A0, "Benutzerdefinierte~Einheiten~11 (auf~keiner~Seite)"},
    {0x90B0, "Benutzerdefinierte~Einheiten~12 (auf~keiner~Seite)"},
    {0x90C0, "Benutzerdefinierte~Einheiten~13 (auf~keiner~Seite)"},
    {0x90D0, "Benutzerdefinierte~Einheiten~14 (auf~keiner~Seite)"},
    {0x90E0, "Benutzerdefinierte~Einheiten~15 (auf~keiner~Seite)"},
    {0x90F0, "Benutzerdefinierte~Einheiten~16 (auf~keiner~Seite)"},
    {0x8178, "Trendaufzeichnung"},
    {0x8200, "Korrekturfaktoren~Kreis~1"}, {0x8220, "Korrekturfaktoren~Kreis~2"},
    {0x80C0, "System~Stromgrenzwerte"}, {0x80A0, "Systemtyp"},
    {0x9120, "System~Vorgabewerte~verwenden~-~Temperatur~1"},
    {0x9124, "System~Vorgabewerte~verwenden~-~Druck~1"},
    {0x9128, "System~Vorgabewerte~verwenden~-~Normvol.strom~1"},
    {0x912C, "System~Vorgabewerte~verwenden~-~Massestrom~1"},
    {0x9130, "System~Vorgabewerte~verwenden~-~Temperatur~2"},
    {0x9134, "System~Vorgabewerte~verwenden~-~Druck~2"},
    {0x9138, "System~Vorgabewerte~verwenden~-~Normvol.strom~2"},
    {0x913C, "System~Vorgabewerte~verwenden~-~Massestrom~2"},
    {0x9140, "Anzeigefreigabe (auf~keiner~Seite)"},
    // The device's baud rate is set by the settings dialog's choice.
    {0x80EC, "Einstellungen~Übertragungsrate"},
    {0xA000, "System~Datum~/~Uhrzeit"},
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
      QCOMPARE(QString::fromStdString(services::BlockName(c.address)), Tied(c.german_gas));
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
    // An address behind the last table, and another one, by itself.
    QCOMPARE(QString::fromStdString(services::BlockName(0x9780 + 64 + 56 * 18)),
             Tied("Block~9BB0"));
    QCOMPARE(QString::fromStdString(services::BlockName(0x1234)), Tied("Block~1234"));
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
      // Captions hold plain blanks where a name ties its words.
      const QString name = Flat(services::BlockName(c.address));
      const bool said = name.endsWith(no_page);
      const QString shown_as = said ? name.chopped(no_page.size()) : name;
      const bool shown = std::any_of(windows.begin(), windows.end(), [&](const Captions& window) {
        return ShownOn(shown_as, window);
      });
      QVERIFY2(shown != said, qPrintable(name));
    }
    // On a steam device no page lists the gas composition.
    const QString gas = Flat(services::BlockName(0x80F0));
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
        {{0x8040, 0x8050}, "Relais~1\u20132"},
        {{0x8050, 0x8040}, "Relais~2, Relais~1"},
        {{0x8000, 0x8010, 0x8020, 0x8030},
         "Analogausgang~1\u20132, Analogausgang~3\u20134 (auf~keiner~Seite)"},
        {{0x8100, 0x8120}, "Kreis~1~Temperatur, Kreis~2~Temperatur"},
        {{0x8060, 0x81C0}, "Kreis~1~Durchfluss"},
        {{0x9120, 0x9124, 0x9128, 0x912C, 0x9130, 0x9134, 0x9138, 0x913C},
         "System~Vorgabewerte~verwenden"},
        {{0x9124, 0x9128},
         "System~Vorgabewerte~verwenden~-~Druck~1, System~Vorgabewerte~verwenden~-~Normvol.strom~"
         "1"},
        {{0x9090, 0x90A0, 0x90B0},
         "Einheiten~Energie, Benutzerdefinierte~Einheiten~11\u201312 (auf~keiner~Seite)"},
        {{0x8200, 0x8220, 0x80C0}, "Korrekturfaktoren~Kreis~1\u20132, System~Stromgrenzwerte"},
        // The frames of one table are one name.
        {{0x9BC0, 0x9C00, 0xA000, 0x1234},
         "Realgasfaktoren~(Kreis~1), System~Datum~/~Uhrzeit, Block~1234"},
    };
    dl::MediumParams[0].Kind = 8;
    for (const Run& r : runs) {
      QCOMPARE(QString::fromStdString(services::BlockNames(r.addresses)), Tied(r.names));
    }
  }

  void namesInEachLanguageAndMedium_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("medium");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("name");
    // Where a page's caption and its group's say the same, one of them.
    const struct {
      const char* row;
      int language;
      int medium;
      int address;
      const char* name;
    } rows[] = {
        {"gas, German: user units", 0, 0, 0x817C, "Benutzerdefinierte~Einheiten"},
        {"gas, German: system type", 0, 0, 0x80A0, "Systemtyp"},
        {"gas, English: user units", 1, 0, 0x817C, "User-defined~units"},
        {"gas, English: system type", 1, 0, 0x80A0, "System~type"},
        {"gas, English: trend", 1, 0, 0x8178, "Trend~recording"},
        {"gas, English: relay", 1, 0, 0x8050, "Relay~2"},
        {"gas, English: output", 1, 0, 0x8010, "Analog~output~2"},
        {"gas, English: output on no page", 1, 0, 0x8020, "Analog~output~3 (on~no~page)"},
        {"gas, English: correction", 1, 0, 0x8220, "Correction~factors~circuit~2"},
        {"gas, English: unit sheet", 1, 0, 0x9030, "Units~Std.~volume~flow"},
        {"gas, English: baud rate", 1, 0, 0x80EC, "Settings~Baud~rate"},
        {"gas, English: gas", 1, 0, 0x80F0, "Medium~Natural~gas~(SGERG-88)"},
        {"steam, German: user units", 0, 1, 0x817C, "Benutzerdefinierte~Einheiten"},
        {"steam, German: system type", 0, 1, 0x80A0, "Systemtyp"},
        {"steam, German: preset", 0, 1, 0x9128, "System~Vorgabewerte~verwenden~-~Leistung~1"},
        {"steam, German: gas", 0, 1, 0x80F0, "Gasbeschaffenheit (auf~keiner~Seite)"},
        {"steam, German: relay", 0, 1, 0x8040, "Relais~1"},
        {"steam, English: user units", 1, 1, 0x817C, "User-defined~units"},
        {"steam, English: system type", 1, 1, 0x80A0, "System~type"},
        {"steam, English: trend", 1, 1, 0x8178, "Trend~recording"},
        {"steam, English: clock", 1, 1, 0xA000, "System~Date~/~time"},
    };
    for (const auto& r : rows) {
      QTest::newRow(r.row) << r.language << r.medium << r.address << Tied(r.name);
    }
  }
  void namesInEachLanguageAndMedium() {
    QFETCH(int, language);
    QFETCH(int, medium);
    QFETCH(int, address);
    QFETCH(QString, name);
    Start(language, medium);
    QCOMPARE(QString::fromStdString(services::BlockName(uint16_t(address))), name);
  }

  // Every block of both media in both languages, the tables with every
  // medium kind of the circuits: a name, no word twice or at the start of
  // another ("System Systemtyp"), and nothing a line may break at inside it:
  // no blank (but before the remark that no page shows it), no plain hyphen,
  // no range dash that is not joined to what follows it.
  void noNameSaysAWordTwice_data() { eachNameIsOnAPageOrSaysItIsNot_data(); }
  void noNameSaysAWordTwice() {
    QFETCH(int, language);
    QFETCH(int, medium);
    Start(language, medium);
    const QString no_page =
        QString::fromStdString(services::ProgramText(services::text_id::kOnNoPage, {""}));
    std::vector<uint16_t> addresses = {0xA000, 0x9780, 0x97B8, 0x9BC0, 0x9580, 0x9770};
    using K = dl::TParameterBlockKind;
    for (int kind = static_cast<int>(K::Temperature); kind <= static_cast<int>(K::OperatingMode);
         ++kind) {
      for (int index = 0; index < 16; ++index) {
        const auto address = dl::ParameterBlockAddress({static_cast<K>(kind), index});
        if (address) addresses.push_back(*address);
      }
    }
    for (uint8_t kind = 0; kind < 16; ++kind) {
      dl::MediumParams[0].Kind = kind;
      dl::MediumParams[1].Kind = static_cast<uint8_t>(15 - kind);
      for (uint16_t address : addresses) {
        const QString name = QString::fromStdString(services::BlockName(address));
        const QString said =
            QString("%1 (kinds %2): \"%3\"").arg(address, 4, 16).arg(kind).arg(name);
        QVERIFY2(!name.trimmed().isEmpty(), qPrintable(said));
        const bool remark = Flat(name.toStdString()).endsWith(no_page);
        QVERIFY2(name.count(' ') == (remark ? 1 : 0), qPrintable(said));
        QVERIFY2(!remark || name.lastIndexOf(' ') == name.size() - no_page.size(),
                 qPrintable(said));
        QVERIFY2(!name.contains('-'), qPrintable(said));
        QVERIFY2(name.count(QChar(0x2013)) == name.count(QString(QChar(0x2013)) + QChar(0x2060)),
                 qPrintable(said));
        QStringList words;
        for (const QString& w : name.split(QRegularExpression("[^\\p{L}]+"), Qt::SkipEmptyParts)) {
          words << w.toLower();
        }
        for (qsizetype i = 0; i < words.size(); ++i) {
          for (qsizetype j = i + 1; j < words.size(); ++j) {
            const bool stem = std::min(words[i].size(), words[j].size()) >= 4 &&
                              (words[j].startsWith(words[i]) || words[i].startsWith(words[j]));
            QVERIFY2(words[i] != words[j] && !stem, qPrintable(said));
          }
        }
      }
    }
  }

  // A table is named as its editor's caption names it, with the circuits whose
  // medium list opens it; one that no list opens says so.
  void tablesAreNamedAsTheirEditors_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("medium");
    QTest::addColumn<int>("kind1");
    QTest::addColumn<int>("kind2");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("name");
    const struct {
      const char* row;
      int language, medium, kind1, kind2, address;
      const char* name;
    } rows[] = {
        {"Z-factors, circuit 1", 0, 0, 8, 0, 0x9BC0, "Realgasfaktoren~(Kreis~1)"},
        {"Z-factors, a frame, both circuits", 0, 0, 8, 8, 0x9C00,
         "Realgasfaktoren~(Kreis~1,~Kreis~2)"},
        {"Z-factors, English, circuit 2", 1, 0, 0, 8, 0x9BC0, "Z-factor~table~(Circuit~2)"},
        {"Z-factors, no circuit", 0, 0, 6, 7, 0x9BC0, "Realgasfaktoren (auf~keiner~Seite)"},
        {"gas, table 0", 0, 0, 8, 8, 0x9780, "Tabelle~9780 (auf~keiner~Seite)"},
        {"gas, saturation table", 1, 0, 8, 8, 0x9770, "Table~9580 (on~no~page)"},
        {"density, circuit 1", 0, 1, 14, 9, 0x9780, "Dichtetabelle~(Kreis~1)"},
        {"density, a frame", 0, 1, 14, 9, 0x97B8, "Dichtetabelle~(Kreis~1)"},
        {"enthalpy, both circuits", 0, 1, 14, 14, 0x9BC0, "Enthalpietabelle~(Kreis~1,~Kreis~2)"},
        {"saturation, circuit 2", 0, 1, 9, 15, 0x9580, "Sättigungstabelle~(Kreis~2)"},
        {"saturation, last frame", 0, 1, 9, 15, 0x9770, "Sättigungstabelle~(Kreis~2)"},
        {"saturation, English", 1, 1, 15, 14, 0x9580, "Saturation~table~(Circuit~1)"},
        {"density, English", 1, 1, 15, 14, 0x9780, "Density~table~(Circuit~2)"},
        {"density, no circuit", 1, 1, 9, 15, 0x9780, "Density~table (on~no~page)"},
    };
    for (const auto& r : rows) {
      QTest::newRow(r.row) << r.language << r.medium << r.kind1 << r.kind2 << r.address
                           << Tied(r.name);
    }
  }
  void tablesAreNamedAsTheirEditors() {
    QFETCH(int, language);
    QFETCH(int, medium);
    QFETCH(int, kind1);
    QFETCH(int, kind2);
    QFETCH(int, address);
    QFETCH(QString, name);
    Start(language, medium);
    dl::MediumParams[0].Kind = uint8_t(kind1);
    dl::MediumParams[1].Kind = uint8_t(kind2);
    QCOMPARE(QString::fromStdString(services::BlockName(uint16_t(address))), name);
  }

  // The same as the window shows it: the editor opened from the medium list
  // of a circuit page has the table's name as its caption, and the page's tab
  // names the circuit.
  void aTableIsNamedAsItsEditorIsCaptioned_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("medium");
    QTest::addColumn<int>("circuit");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("address");
    for (int language : {0, 1}) {
      const char* lang = language == 0 ? "German" : "English";
      QTest::addRow("Z-factors, %s", lang) << language << 0 << 0 << 8 << 2 << 0x9BC0;
      QTest::addRow("density, %s", lang) << language << 1 << 1 << 14 << 0 << 0x9780;
      QTest::addRow("enthalpy, %s", lang) << language << 1 << 0 << 14 << 1 << 0x9BC0;
      QTest::addRow("saturation, %s", lang) << language << 1 << 1 << 15 << 0 << 0x9580;
    }
  }
  void aTableIsNamedAsItsEditorIsCaptioned() {
    QFETCH(int, language);
    QFETCH(int, medium);
    QFETCH(int, circuit);
    QFETCH(int, kind);
    QFETCH(int, line);
    QFETCH(int, address);
    Tfrm_Main& w = Start(language, medium);
    Ui::Tfrm_Main& f = FormOf(w);
    // The other circuit's medium opens no table.
    dl::MediumParams[size_t(circuit)].Kind = uint8_t(kind);
    dl::MediumParams[size_t(1 - circuit)].Kind = medium == 0 ? 0 : 9;
    QWidget* page = circuit == 0 ? f.TabPar1 : f.TabPar2;
    ShowPage(w, page);
    QString caption;
    for (const char* editor : {"Tfrm_Tabelle", "Tfrm_UserSatTab"}) {
      world->modal_scripts[editor] = [&caption](QDialog& d) { caption = d.windowTitle(); };
    }
    DoubleClick(circuit == 0 ? f.ListePG1 : f.ListePG2, line);
    QVERIFY(!caption.isEmpty());
    const QString tab = f.NBParameter->tabText(f.NBParameter->indexOf(page)).remove('&');
    QCOMPARE(Flat(services::BlockName(uint16_t(address))), caption + " (" + tab + ")");
  }
};

QTEST_MAIN(BlockNamesTest)
#include "block_names_test.moc"
