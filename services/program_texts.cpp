/*
 * Supplies the wording of the program's own messages and captions. ProgramText first asks the text
 * modules (GetText) for an id, and when that gives an empty string it takes the built-in table
 * kBuiltIn in the language held in the global Language. It then fills the marks %1 to %9 with the
 * arguments given, in one pass. FindBuiltIn is the only lookup into the table; it serves both
 * ProgramText (through BuiltInProgramText) and callers that compare the shipped modules with the
 * built-in wording, whose ids BuiltInProgramTextIds lists. Nothing is kept between calls except
 * the constant table, so the language in force at each call decides the fallback wording.
 */
#include "services/program_texts.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "services/app_state.h"
#include "services/text_modules.h"

namespace services {
namespace {

// One row of the built-in table: the text id and its German and English wording. Both pointers
// refer to string literals, so they stay valid for the whole run and can be returned or copied
// without ownership concerns.
struct TBuiltIn {
  // The text-module id of this wording, one of the text_id constants or kTableEditorMessages plus
  // an offset. FindBuiltIn matches on this field alone.
  uint16_t id;
  // The wording returned for any language value other than 1, so German is also the choice for
  // unexpected language numbers. It may hold %1 to %9 marks that Filled replaces.
  const char* german;
  // The wording returned only when the language is exactly 1. Its marks must use the same numbers
  // as the German line, because the same argument list fills either one.
  const char* english;
};

// The wording of the shipped modules, for a module that lacks it or cannot be read.
// clang-format off
constexpr TBuiltIn kBuiltIn[] = {
    {text_id::kFileMessage, "%1 \"%2\": %3", "%1 \"%2\": %3"},
    {text_id::kParameterFile, "Parameterdatei", "Parameter file"},
    {text_id::kTableFile, "Tabellendatei", "Table file"},
    {text_id::kSettingsFile, "Einstellungsdatei", "Settings file"},
    {text_id::kTextModule, "Textmodul", "Text module"},
    {text_id::kExportFile, "Exportdatei", "Export file"},
    {text_id::kReportFile, "Druckdatei", "Print file"},
    {text_id::kLogFile, "Protokolldatei", "Log file"},
    {text_id::kOtherFile, "Datei", "File"},
    {text_id::kFileMissing, "Die Datei gibt es nicht. Es wurde nichts gelesen.",
     "There is no such file. Nothing was read."},
    {text_id::kNotRegularRead,
     "Das ist keine gewöhnliche Datei, sondern %1. Es wurde nichts gelesen.",
     "This is not a regular file but %1. Nothing was read."},
    {text_id::kNotRegularWrite,
     "Das ist keine gewöhnliche Datei, sondern %1. Es bleibt, wie es ist; es wurde nichts "
     "geschrieben.",
     "This is not a regular file but %1. It stays as it is; nothing was written."},
    {text_id::kFileTooLarge,
     "Die Datei ist größer als jede Datei ihrer Art (mehr als %1). Es wurde nichts gelesen.",
     "The file is larger than any file of its kind (more than %1). Nothing was read."},
    {text_id::kFileUnreadable, "Die Datei kann nicht gelesen werden: %1.",
     "The file cannot be read: %1."},
    {text_id::kFileUnwritable,
     "Die Datei kann nicht geschrieben werden: %1. Eine vorhandene Datei ist unverändert.",
     "The file cannot be written: %1. A file already there is unchanged."},
    {text_id::kNoParameterSection,
     "Die Datei enthält keinen der Abschnitte einer Parameterdatei. Es wurde nichts geladen.",
     "The file holds none of the sections of a parameter file. Nothing was loaded."},
    {text_id::kParameterNotANumber,
     "[%1] %2=\"%3\" ist keine gültige Zahl. Es wurde nichts geladen.",
     "[%1] %2=\"%3\" is not a valid number. Nothing was loaded."},
    {text_id::kParameterOutOfRange,
     "[%1] %2=\"%3\" liegt außerhalb des Bereichs des Feldes. Es wurde nichts geladen.",
     "[%1] %2=\"%3\" is outside the range of its field. Nothing was loaded."},
    {text_id::kNodeDirectory, "ein Verzeichnis", "a directory"},
    {text_id::kNodeFifo, "eine FIFO (benannte Pipe)", "a FIFO (named pipe)"},
    {text_id::kNodeCharDevice, "ein zeichenorientiertes Gerät", "a character device"},
    {text_id::kNodeBlockDevice, "ein blockorientiertes Gerät", "a block device"},
    {text_id::kNodeSocket, "ein Socket", "a socket"},
    {text_id::kNodeOther, "ein Eintrag unbekannter Art", "an entry of an unknown kind"},
    {text_id::kErrAccess, "Zugriff verweigert", "access denied"},
    {text_id::kErrNoEntry, "die Datei oder ihr Ordner fehlt", "the file or its folder is missing"},
    {text_id::kErrNotFolder,
     "ein Teil des Pfads ist kein Ordner",
     "a part of the path is not a folder"},
    {text_id::kErrNoSpace, "kein Platz mehr auf dem Datenträger", "no space left on the disk"},
    {text_id::kErrReadOnly, "das Dateisystem ist schreibgeschützt", "the file system is read-only"},
    {text_id::kErrIo, "Ein-/Ausgabefehler", "input/output error"},
    {text_id::kErrNameTooLong, "der Name ist zu lang", "the name is too long"},
    {text_id::kErrLinkLoop, "zu viele Links hintereinander", "too many links in a row"},
    {text_id::kErrFileTooBig, "die Datei würde zu groß", "the file would become too large"},
    {text_id::kErrIsFolder, "dort steht ein Verzeichnis", "a directory stands there"},
    {text_id::kErrTooManyFiles, "zu viele offene Dateien", "too many open files"},
    {text_id::kErrOther, "Systemfehler %1 (%2)", "system error %1 (%2)"},
    {text_id::kPortDenied,
     "%1: Zugriff verweigert. Den Benutzer in die Gruppe \"dialout\" aufnehmen und neu anmelden.",
     "%1: access denied. Add your user to the group \"dialout\" and log in again."},
    {text_id::kPortInUse,
     "%1 wird von einem anderen Programm benutzt. Dieses beenden oder einen anderen Anschluss "
     "wählen.",
     "%1 is in use by another program. Close it or choose another port."},
    {text_id::kPortUnplugged,
     "%1: Adapter fehlt (%2). Einstecken oder, falls er jetzt anders heißt, %3 neu auf seinen "
     "Namen unter /dev/serial/by-id/ verlinken.",
     "%1: adapter missing (%2). Plug it in, or, if it now has another name, link %3 again to "
     "that name under /dev/serial/by-id/."},
    {text_id::kPortMissing,
     "%1: Das Gerät %2 gibt es nicht. Für einen USB-Adapter einen Link %3 auf seinen Namen "
     "/dev/serial/by-id/… anlegen.",
     "%1: there is no device %2. For a USB adapter, link %3 to the adapter's /dev/serial/by-id/… "
     "name."},
    {text_id::kPortFailed, "%1 lässt sich nicht öffnen.", "%1 cannot be opened."},
    {text_id::kPortFailedWhy, "%1 lässt sich nicht öffnen: %2", "%1 cannot be opened: %2"},
    {text_id::kLinkLost,
     "Die angezeigten Werte sind von vorher: Verbindung zum Gerät verloren seit %1.",
     "The values shown are from before: connection to the device lost since %1."},
    {text_id::kSelectPortCaption, "Anschluss wählen", "Select Port"},
    {text_id::kSelectPortLine1, "Der eingestellte serielle Anschluss ist nicht gültig.",
     "The configured serial port is not valid."},
    {text_id::kSelectPortLine2,
     "Bitte einen anderen Anschluss wählen.",
     "Please choose another port."},
    {text_id::kSelectPortOk, "OK", "OK"},
    {text_id::kSelectPortCancel, "Abbrechen", "Cancel"},
    {text_id::kSelectPortRefused,
     "%1: Zugriff verweigert, nicht angeboten (Benutzer nicht in der Gruppe \"dialout\").",
     "%1: access denied, not offered (user not in the group \"dialout\")."},
    {text_id::kCancel, "Abbrechen", "Cancel"},
    {text_id::kDateTime, "Datum / Uhrzeit", "Date / time"},
    {text_id::kChartButton, "Grafik ...", "Chart ..."},
    {text_id::kChartCaption, "Grafik", "Chart"},
    {text_id::kPrintItem, "Drucken...", "Print..."},
    {text_id::kSaveItem, "Speichern...", "Save..."},
    {text_id::kTrendListCircuit, "Kreis %1:", "Circuit %1:"},
    {text_id::kUnknownDevice, "Kein GAS- oder DAMPF Rechner", "No GAS or STEAM flow computer"},
    {text_id::kOverwriteQuestion, "Datei überschreiben ?", "Overwrite the file?"},
    {text_id::kWarningCaption, "Warnung", "Warning"},
    {text_id::kPrinterCannotPrint, "Der Drucker kann nicht drucken.", "The printer cannot print."},
    {text_id::kPrintFailed, "Der Druck ist fehlgeschlagen.", "Printing failed."},
    {text_id::kTextFileFilter, "Text (*.txt);;Alle Dateien (*)", "Text (*.txt);;All files (*)"},
    {text_id::kCompressibilityTables, "Kompr. Tabellen", "Compressibility tables"},
    {text_id::kDensityTables, "Dichte Tabellen", "Density tables"},
    {text_id::kEnthalpyTables, "Enthalpie Tabellen", "Enthalpy tables"},
    {text_id::kSaturationTables, "Satt. Tabellen", "Saturation tables"},
    {text_id::kPrintPreviewCaption, "Seitenansicht", "Print preview"},
    {text_id::kPasswordCaption, "Paßwort", "Password"},
    {text_id::kUnknownError, "unbekannter Fehler", "unknown error"},
    {text_id::kTableEditorMessages,
     "Die Tabelle wurde geändert. Soll sie zum Gerät gesendet werden?",
     "The table has been changed. Send it to the device?"},
    {text_id::kTableEditorMessages + 1,
     "Die Tabelle wurde geändert. Soll sie in einer Datei gespeichert werden?",
     "The table has been changed. Save it to a file?"},
    {text_id::kTableEditorMessages + 2,
     "Die Tabelle konnte nicht vom Gerät gelesen werden. Es werden keine Werte angezeigt.",
     "The table could not be read from the device. No values are shown."},
    {text_id::kTableEditorMessages + 3,
     "Die Tabelle konnte nicht vollständig zum Gerät gesendet werden. Die Tabelle im Gerät ist "
     "möglicherweise nur zum Teil geändert: bitte erneut senden.",
     "The table could not be sent to the device completely. The device's table may have been "
     "changed in part only: please send it again."},
    {text_id::kTableEditorMessages + 4,
     "Die Tabelle enthält Änderungen, die noch nicht zum Gerät gesendet wurden. Trotzdem die "
     "Tabelle des Geräts lesen und die Änderungen verwerfen?",
     "The table has changes that have not been sent to the device. Read the device's table "
     "anyway and discard them?"},
    {text_id::kTableEditorMessages + 5,
     "Die Tabelle enthält Änderungen, die nicht gespeichert sind. Trotzdem verwerfen?",
     "The table has changes that have not been saved. Discard them anyway?"},
    {text_id::kTableEditorMessages + 6, "Die Tabellendatei kann nicht geladen werden:",
     "The table file cannot be loaded:"},
    {text_id::kTableEditorMessages + 7, "Die Tabellendatei kann nicht gespeichert werden:",
     "The table file cannot be saved:"},
    {text_id::kTableEditorMessages + 8, "Die Datei enthält keine Tabelle dieser Art.",
     "The file holds no table of this kind."},
    {text_id::kTableEditorMessages + 9, "Der Wert ist keine Zahl.", "The value is not a number."},
    {text_id::kTableEditorMessages + 10, "Der Wert liegt außerhalb des erlaubten Bereichs.",
     "The value is outside the allowed range."},
    {text_id::kTableEditorMessages + 11, "Der Achsenwert ist keine ganze Zahl.",
     "The axis value is not a whole number."},
    {text_id::kTableEditorMessages + 12,
     "Die Tabelle konnte nur zum Teil vom Gerät gelesen werden (%1 von %2 Blöcken). Die nicht "
     "gelesenen Felder sind leer und schraffiert; so kann die Tabelle weder gesendet noch "
     "gespeichert werden.",
     "The table could be read from the device only in part (%1 of %2 blocks). The cells not "
     "read are empty and hatched; the table can be neither sent nor saved so."},
    {text_id::kTableEditorMessages + 13,
     "Nichts gesendet: Die angezeigte Tabelle wurde nicht vollständig von diesem Gerät gelesen. "
     "Bitte \"Vom Gerät lesen\", eine Tabellendatei öffnen oder mit \"Neu\" beginnen.",
     "Nothing sent: the table shown was not read whole from this device. Please use \"Read "
     "from device\", open a table file or start with \"New\"."},
    {text_id::kTableEditorMessages + 14,
     "Die Tabelle kann nicht gespeichert werden: Sie wurde nicht vollständig vom Gerät gelesen, "
     "und die nicht gelesenen Felder haben keinen Wert.",
     "The table cannot be saved: it was not read whole from the device, and the cells not read "
     "have no value."},
    {text_id::kTableEditorMessages + 15, "Nicht vom Gerät gelesen", "Not read from the device"},
    {text_id::kTableEditorMessages + 16,
     "Die Tabelle wurde nur zum Teil vom Gerät gelesen: Die eingegebenen Werte können so weder "
     "gesendet noch gespeichert werden und gehen beim Schließen verloren. Trotzdem schließen? "
     "(Nein: zurück zur Tabelle, die sich erneut vom Gerät lesen lässt.)",
     "The table was read from the device only in part: the values entered can be neither sent "
     "nor saved so, and are lost on closing. Close anyway? (No: back to the table, which can be "
     "read from the device again.)"},
    {text_id::kTableEditorMessages + 17,
     "Die Tabelle jetzt erneut vom Gerät lesen, oder das Gelesene behalten (die übrigen Felder "
     "bleiben ungelesen)?",
     "Read the table from the device again now, or keep what was read (the other cells stay "
     "unread)?"},
    {text_id::kTableEditorMessages + 18, "Erneut lesen", "Read again"},
    {text_id::kTableEditorMessages + 19, "Gelesenes behalten", "Keep what was read"},
    {text_id::kClosingAfterTransfer,
     "Das Programm wird beendet, sobald die Übertragung zum Gerät abgeschlossen ist.",
     "The program closes once the transfer to the device has finished."},
    {text_id::kNotSentAtClose,
     "Beim Beenden haben diese Parameter das Gerät an %1 möglicherweise nicht erreicht: %2. "
     "Bitte nach dem nächsten Start erneut senden.",
     "When the program closed, these parameters may not have reached the device on %1: %2. "
     "Please send them again after the next start."},
    {text_id::kNotSentAtCloseNoPort,
     "Beim Beenden haben diese Parameter das Gerät möglicherweise nicht erreicht: %1. Bitte "
     "nach dem nächsten Start erneut senden.",
     "When the program closed, these parameters may not have reached the device: %1. Please "
     "send them again after the next start."},
    {text_id::kOnNoPage, "%1 (auf keiner Seite)", "%1 (on no page)"},
    {text_id::kBlockDisplayEnable, "Anzeigefreigabe", "Display enable"},
    {text_id::kBlockGas, "Gasbeschaffenheit", "Gas composition"},
    {text_id::kBlockOther, "Block %1", "Block %1"},
    {text_id::kUnreportedBlock,
     "Nichts gesendet: %1 wurde nicht von diesem Gerät gelesen.",
     "Nothing sent: %1 was not read from this device."},
    {text_id::kPageBlocksNotRead,
     "Seite \"%1\": nicht vom Gerät gelesen, daher ohne Werte: %2. Zum erneuten Lesen den "
     "Reiter der Seite anklicken.",
     "Page \"%1\": not read from the device, so shown without values: %2. Click the page's tab "
     "to read it again."},
    {text_id::kPageNotRead,
     "Seite \"%1\": konnte nicht vom Gerät gelesen werden. Zum erneuten Lesen den Reiter der "
     "Seite anklicken.",
     "Page \"%1\": could not be read from the device. Click the page's tab to read it again."},
    {text_id::kTrendReadStopped,
     "Trendspeicher: %1 von %2 Aufzeichnungen gelesen, dann ist das Lesen abgebrochen.",
     "Trend memory: %1 of %2 records read, then the read stopped."},
    {text_id::kNotCarriedOut, "Nicht ausgeführt: \"%1\" wurde für das Gerät an %2 gewählt.",
     "Not carried out: \"%1\" was chosen for the device on %2."},
    {text_id::kNotCarriedOutOffline,
     "Nicht ausgeführt: \"%1\" wurde gewählt, als kein Gerät verbunden war.",
     "Not carried out: \"%1\" was chosen while no device was connected."},
    {text_id::kPartOfSetSent,
     "Das Gerät hält möglicherweise nur einen Teil des Parametersatzes. Bitte den Satz erneut "
     "senden.",
     "The device may hold only part of the parameter set. Please send the set again."},
    {text_id::kNotCarriedOutReopened,
     "Nicht ausgeführt: \"%1\" wurde gewählt, bevor die Verbindung zu %2 neu aufgebaut wurde.",
     "Not carried out: \"%1\" was chosen before the connection to %2 was opened again."},
    {text_id::kPortDeniedShort, "%1: kein Zugriff – Benutzer in Gruppe dialout aufnehmen, neu anmelden",
     "%1: no access – add your user to group dialout, log in again"},
    {text_id::kPortInUseShort, "%1 belegt – anderes Programm beenden oder anderen Anschluss wählen",
     "%1 in use – close the other program or choose another port"},
    {text_id::kPortUnpluggedShort, "%1: Adapter fehlt – einstecken oder %2 neu verlinken",
     "%1: adapter missing – plug it in or link %2 again"},
    {text_id::kPortMissingShort, "%1: kein %2 – Adapter als %3 → /dev/serial/by-id/… verlinken",
     "%1: no %2 – link the adapter as %3 → /dev/serial/by-id/…"},
    {text_id::kPortFailedShort, "%1 lässt sich nicht öffnen – für den Grund hier klicken",
     "%1 cannot be opened – click here for the reason"},
    {text_id::kLinkLostShort, "Seit %1 keine Verbindung zum Gerät – die Werte sind von vorher",
     "No connection to the device since %1 – the values are from before"},
    {text_id::kClosingShort, "Das Programm endet, sobald die Übertragung zum Gerät fertig ist",
     "The program closes once the transfer to the device has finished"},
    {text_id::kPageBlocksNotReadShort, "%2 ohne Werte – Reiter \"%1\" anklicken",
     "%2 without values – click the tab \"%1\""},
    {text_id::kPageNotReadShort, "Seite \"%1\" nicht gelesen – Reiter anklicken",
     "Page \"%1\" not read – click its tab"},
    {text_id::kTrendReadStoppedShort, "Trendspeicher: nur %1 von %2 Aufzeichnungen gelesen – erneut lesen",
     "Trend memory: only %1 of %2 records read – read it again"},
    {text_id::kNotCarriedOutShort, "Nicht ausgeführt: \"%1\" war für %2 gewählt",
     "Not carried out: \"%1\" was chosen for %2"},
    {text_id::kNotCarriedOutOfflineShort, "Nicht ausgeführt: \"%1\" war gewählt, als kein Gerät verbunden war",
     "Not carried out: \"%1\" was chosen with no device connected"},
    {text_id::kNotCarriedOutReopenedShort, "Nicht ausgeführt: \"%1\" – %2 seither neu verbunden",
     "Not carried out: \"%1\" – %2 reconnected since"},
    {text_id::kPartOfSetSentShort, "Das Gerät hält evtl. nur einen Teil des Satzes – den Satz erneut senden",
     "The device may hold only part of the set – send the set again"},
    {text_id::kMayNotHaveArrivedShort, "%1 evtl. nicht im Gerät – Seite neu lesen",
     "%1 perhaps not in the device – read the page again"},
    {text_id::kNotSentUnreadShort, "Nichts gesendet: die Werte ließen sich nicht vom Gerät lesen",
     "Nothing sent: the values could not be read from the device"},
    {text_id::kNotSentReadAnewShort, "Nichts gesendet: die Seite zeigt jetzt die Werte des Geräts – Eingabe wiederholen",
     "Nothing sent: the page now shows the device's values – repeat the entry"},
    {text_id::kBlocksAndMore, "%1 und %2 weitere",
     "%1 and %2 more"},
    {text_id::kBaudNotTaken,
     "Baudrate nicht geändert: Das Gerät an %1 hat %3 Baud nicht übernommen und arbeitet weiter "
     "mit %2 Baud, das Programm ebenso.",
     "Baud rate not changed: the device on %1 did not take %3 baud and still runs at %2 baud, "
     "and so does the program."},
    {text_id::kBaudNotTakenShort, "%1 bleibt bei %2 Baud – das Gerät hat %3 Baud nicht übernommen",
     "%1 stays at %2 baud – the device did not take %3 baud"},
    {text_id::kBaudTakenSilent,
     "Das Gerät an %1 arbeitet jetzt mit %2 Baud (es hat die neue Baudrate übernommen), antwortet "
     "bei %2 Baud aber nicht. Um es zu erreichen: in den Einstellungen %2 Baud wählen und OK "
     "drücken, oder am Gerät selbst wieder %3 Baud einstellen.",
     "The device on %1 now runs at %2 baud (it took the new rate) but does not answer at %2 "
     "baud. To reach it: choose %2 baud in the settings and press OK, or set the device back to "
     "%3 baud at its own keypad."},
    {text_id::kBaudTakenSilentShort, "%1: Gerät jetzt %2 Baud – %2 wählen oder am Gerät %3 einstellen",
     "%1: device now at %2 baud – choose %2 or set %3 at the device"},
    {text_id::kMayNotHaveArrived,
     "Möglicherweise nicht zum Gerät gelangt: %1. Bitte die Seite neu lesen und die Eingabe "
     "prüfen.",
     "May not have reached the device: %1. Please read the page again and check the entry."},
    // Files: write protection, parameter sets that lack parts.
    {text_id::kWriteProtected,
     "Die Datei ist schreibgeschützt. Sie bleibt unverändert; es wurde nichts geschrieben.",
     "The file is write-protected. It stays unchanged; nothing was written."},
    {text_id::kErrExists, "dort steht bereits %1", "%1 already stands there"},
    {text_id::kNodeFile, "eine Datei", "a file"},
    {text_id::kSettingsNoSetting,
     "Die Datei enthält keine lesbare Einstellung. Es gelten die Vorgabewerte; beim Beenden "
     "wird die Datei mit den Einstellungen neu geschrieben.",
     "The file holds no readable setting. The defaults are in force; at the close the file is "
     "written anew with the settings."},
    {text_id::kMissingPartsLoad,
     "Der Datei fehlen Teile eines Parametersatzes (abgeschnitten oder beschädigt?): %1. Diese "
     "Teile würden die Vorgabewerte des Programms erhalten. Trotzdem laden?",
     "The file lacks parts of a parameter set (cut short or damaged?): %1. These parts would "
     "take the program's defaults. Load anyway?"},
    {text_id::kMissingPartsSend,
     "Der Datei fehlen Teile eines Parametersatzes (abgeschnitten oder beschädigt?): %1. Diese "
     "Teile würden die Vorgabewerte des Programms erhalten und so zum Gerät gehen. Trotzdem "
     "laden und senden?",
     "The file lacks parts of a parameter set (cut short or damaged?): %1. These parts would "
     "take the program's defaults and go to the device so. Load and send anyway?"},
    {text_id::kLastLineCut, "%1 (letzte Zeile abgeschnitten)", "%1 (last line cut off)"},
    {text_id::kDeviceSilent,
     "%1 (%2): Das Gerät antwortet nicht bei %3 Baud. Kabel, Stromversorgung und Baudrate des "
     "Geräts prüfen.",
     "%1 (%2): the device does not answer at %3 baud. Check the cable, the device's power and "
     "its baud rate."},
    {text_id::kSettingsNotSaved,
     "Die Einstellungen dieses Programmlaufs wurden nicht gespeichert und müssen nach dem "
     "nächsten Start wieder gewählt werden: %1.",
     "The settings of this run have not been saved and must be chosen again after the next "
     "start: %1."},
    {text_id::kSettingsOfRun, "Anschluss %1, %2 Baud, %3, %4, %5", "port %1, %2 baud, %3, %4, %5"},
    {text_id::kSettingOnline, "online", "online"},
    {text_id::kSettingOffline, "offline", "offline"},
    {text_id::kSettingGas, "Gas", "gas"},
    {text_id::kSettingSteam, "Dampf", "steam"},
    {text_id::kSettingGerman, "Deutsch", "Deutsch"},
    {text_id::kSettingEnglish, "English", "English"},
    {text_id::kSettingsRemoveNode,
     "Damit sie künftig gespeichert werden, bitte \"%1\" entfernen oder umbenennen.",
     "So that they are saved from now on, please remove or rename \"%1\"."},
    {text_id::kSettingsWriteProtected,
     "Damit sie künftig gespeichert werden, bitte den Schreibschutz der Datei aufheben: Der "
     "Benutzer muss sie schreiben dürfen.",
     "So that they are saved from now on, please remove the file's write protection: your user "
     "must be allowed to write it."},
    {text_id::kSettingsFolderAccess,
     "Damit sie künftig gespeichert werden, bitte die Schreibrechte des Ordners \"%1\" prüfen: "
     "Der Benutzer muss darin Dateien anlegen dürfen.",
     "So that they are saved from now on, please check the write permissions of the folder "
     "\"%1\": your user must be allowed to create files in it."},
    {text_id::kSettingsFileAccess,
     "Damit sie künftig gespeichert werden, bitte die Rechte der Datei prüfen: Der Benutzer muss "
     "sie lesen und schreiben dürfen.",
     "So that they are saved from now on, please check the file's permissions: your user must be "
     "allowed to read and write it."},
    {text_id::kSettingsNoSpace,
     "Damit sie künftig gespeichert werden, bitte auf dem Datenträger des Ordners \"%1\" Platz "
     "schaffen.",
     "So that they are saved from now on, please free space on the disk that holds the folder "
     "\"%1\"."},
    {text_id::kSettingsReadOnlyDisk,
     "Damit sie künftig gespeichert werden, bitte den Datenträger des Ordners \"%1\" beschreibbar "
     "einbinden.",
     "So that they are saved from now on, please mount the disk that holds the folder \"%1\" "
     "writable."},
    {text_id::kSettingsFolderBlocked,
     "Damit sie künftig gespeichert werden, bitte die Datei entfernen, die dort steht, wo der "
     "Ordner \"%1\" oder ein Ordner darüber sein soll.",
     "So that they are saved from now on, please remove the file that stands where the folder "
     "\"%1\" or a folder above it should be."},
    {text_id::kSettingsMakeFolder,
     "Damit sie künftig gespeichert werden, bitte den Ordner \"%1\" anlegen: Der Benutzer muss "
     "darin Dateien anlegen dürfen.",
     "So that they are saved from now on, please create the folder \"%1\": your user must be "
     "allowed to create files in it."},
};
// clang-format on

const TBuiltIn* FindBuiltIn(uint16_t id) {
  // A linear search from the front of the table, so the first row with the id wins. The cost grows
  // with the table's length, which is fixed at compile time.
  const auto it = std::find_if(std::begin(kBuiltIn), std::end(kBuiltIn),
                               [id](const TBuiltIn& b) { return b.id == id; });
  // A missing id gives nullptr rather than the end iterator. Callers then only need a null test,
  // and the pointer they get is into a static array that lives as long as the program.
  return it == std::end(kBuiltIn) ? nullptr : it;
}

// Replaces each two-character mark %1 to %9 in text with the argument at that position, counting
// from 1. Everything else is copied unchanged. Example: text "%1 \"%2\": %3" with arguments
// {"Parameter file", "a.ini", "no space"} gives: Parameter file "a.ini": no space.
std::string Filled(std::string_view text, std::initializer_list<std::string_view> args) {
  // The result is built fresh and the arguments are appended to it, never rescanned. A "%2" that
  // appears inside an argument therefore stays literally in the output.
  std::string out;
  // Reserving the template's length avoids regrowth for texts whose arguments are no longer than
  // their marks. Longer arguments simply let the string grow as usual.
  out.reserve(text.size());
  // A single forward pass: the index is advanced one extra step inside the loop when a mark is
  // consumed, so the digit is never copied.
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a '%' followed by a digit from 1 to 9 counts as a mark. "%0", "%x", "%%" and a '%' at
    // the very end are copied as they are. For "%%1" the first '%' is copied and "%1" is then
    // replaced, giving "%" followed by the first argument. Only one digit is read, so "%12" is
    // argument 1 followed by the character '2'.
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      // The digit is turned into a zero-based index: '1' gives 0 and '9' gives 8. The lower bound
      // checked above keeps this from wrapping below zero.
      const size_t n = static_cast<size_t>(text[i + 1] - '1');
      // An argument is inserted only when one exists at that index. Otherwise the mark is dropped
      // without a trace. Example: "%1 (%2)" with the single argument "COM3" gives "COM3 ()".
      if (n < args.size()) out += *(args.begin() + n);
      // Skips the digit of the mark, whether or not an argument was inserted, so a mark without an
      // argument leaves no stray digit behind.
      ++i;
    } else {
      // Any character that is not the start of a mark, including a lone '%', is copied byte by
      // byte. Multi-byte UTF-8 characters such as "ö" or "–" therefore pass through intact.
      out += text[i];
    }
  }
  // When the template is empty, the result is empty whatever arguments were given.
  return out;
}

}  // namespace

// Gives the finished message for an id. A text from the current module wins over the built-in
// wording; when neither exists, the caller receives an empty string.
std::string ProgramText(uint16_t id, std::initializer_list<std::string_view> args) {
  // The module text comes first, so a shipped or edited module can reword any message that the
  // table also holds.
  std::string text = GetText(id);
  // An empty module text counts as missing: an id absent from the module, a module that could not
  // be read, and an entry deliberately left empty all fall back alike. Language is read at this
  // moment, so a language change takes effect on the next call without any reload.
  if (text.empty()) text = BuiltInProgramText(id, Language);
  // Marks are filled only after the source has been chosen. Module texts and built-in texts
  // therefore follow the same mark rules, and one argument list fits either.
  return Filled(text, args);
}

// Looks up the program's own wording without consulting the modules. This lets a caller compare
// the shipped text for an id against the built-in one in a chosen language.
std::string BuiltInProgramText(uint16_t id, int32_t language) {
  // Uses the same first-match search as everywhere else, so the row found here is the one
  // ProgramText would fall back to for the same id.
  const TBuiltIn* b = FindBuiltIn(id);
  // An id outside the table gives an empty string. ProgramText passes this on as an empty result,
  // since Filled of an empty text is empty.
  if (b == nullptr) return {};
  // Only the value 1 selects English; 0 and every other value select German. The literal is copied
  // into a new std::string for the caller.
  return language == 1 ? b->english : b->german;
}

// Lists the id of every table row, including the kTableEditorMessages offsets, so a caller can
// walk all built-in texts and fetch each through BuiltInProgramText.
std::vector<uint16_t> BuiltInProgramTextIds() {
  // A new vector is built on each call; nothing is cached, so each caller owns its copy.
  std::vector<uint16_t> ids;
  // Ids come out in table order, not sorted, one per row. The vector's length therefore equals the
  // number of rows, and a repeated id would appear as often as it occurs in the table.
  for (const TBuiltIn& b : kBuiltIn) ids.push_back(b.id);
  // The vector is returned by value; the caller may sort or change it without touching the table.
  return ids;
}

}  // namespace services
