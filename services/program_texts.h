// The texts of the program's own messages (files, the port, the link) and of the
// captions the forms fix in German, ids 100 to 199 and 13344 to 13375 of the
// text modules, and the table editors' messages of block 14336. Each comes from
// the module of the current Medium and Language; where the module lacks it, or
// cannot be read at all, the program's own wording in that language stands in,
// so that even a text module that cannot be read is reported in words.
//
// A text may hold the marks %1 .. %9 for the arguments given.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace services {

namespace text_id {
inline constexpr uint16_t kFileMessage = 100;  // %1 "%2": %3 (kind, name, reason)
inline constexpr uint16_t kParameterFile = 101;
inline constexpr uint16_t kTableFile = 102;
inline constexpr uint16_t kSettingsFile = 103;
inline constexpr uint16_t kTextModule = 104;
inline constexpr uint16_t kExportFile = 105;
inline constexpr uint16_t kReportFile = 106;
inline constexpr uint16_t kLogFile = 107;
inline constexpr uint16_t kOtherFile = 108;
inline constexpr uint16_t kFileMissing = 110;
inline constexpr uint16_t kNotRegularRead = 111;   // %1 what it is
inline constexpr uint16_t kNotRegularWrite = 112;  // %1 what it is
inline constexpr uint16_t kFileTooLarge = 113;     // %1 the limit
inline constexpr uint16_t kFileUnreadable = 114;   // %1 why
inline constexpr uint16_t kFileUnwritable = 115;   // %1 why
inline constexpr uint16_t kNoParameterSection = 116;
inline constexpr uint16_t kParameterNotANumber = 117;  // %1 section, %2 key, %3 value
inline constexpr uint16_t kParameterOutOfRange = 118;  // %1 section, %2 key, %3 value
inline constexpr uint16_t kNodeDirectory = 120;        // what stands there, 120..125
inline constexpr uint16_t kNodeFifo = 121;
inline constexpr uint16_t kNodeCharDevice = 122;
inline constexpr uint16_t kNodeBlockDevice = 123;
inline constexpr uint16_t kNodeSocket = 124;
inline constexpr uint16_t kNodeOther = 125;
inline constexpr uint16_t kErrAccess = 130;  // the system's reasons, 130..142
inline constexpr uint16_t kErrNoEntry = 131;
inline constexpr uint16_t kErrNotFolder = 132;
inline constexpr uint16_t kErrNoSpace = 133;
inline constexpr uint16_t kErrReadOnly = 134;
inline constexpr uint16_t kErrIo = 135;
inline constexpr uint16_t kErrNameTooLong = 136;
inline constexpr uint16_t kErrLinkLoop = 137;
inline constexpr uint16_t kErrFileTooBig = 138;
inline constexpr uint16_t kErrIsFolder = 139;
inline constexpr uint16_t kErrTooManyFiles = 140;
inline constexpr uint16_t kErrOther = 141;       // %1 number, %2 the system's own words
inline constexpr uint16_t kPortDenied = 150;     // %1 port and device
inline constexpr uint16_t kPortInUse = 151;      // %1 port and device
inline constexpr uint16_t kPortUnplugged = 152;  // %1 port, %2 missing target, %3 link
inline constexpr uint16_t kPortMissing = 153;    // %1 port, %2 device, %3 link
inline constexpr uint16_t kPortFailed = 154;     // %1 port and device
inline constexpr uint16_t kPortFailedWhy = 155;  // %1 port and device, %2 the port's words
// What the shown values are comes first: the panel may have room for one line.
inline constexpr uint16_t kLinkLost = 156;  // %1 since when
// "Select Port": caption, two lines, two buttons, the note on refused ports (%1).
inline constexpr uint16_t kSelectPortCaption = 160;
inline constexpr uint16_t kSelectPortLine1 = 161;
inline constexpr uint16_t kSelectPortLine2 = 162;
inline constexpr uint16_t kSelectPortOk = 163;
inline constexpr uint16_t kSelectPortCancel = 164;
inline constexpr uint16_t kSelectPortRefused = 165;
// Captions and messages the forms and the program fix in German, here in both
// languages.
inline constexpr uint16_t kCancel = 170;
inline constexpr uint16_t kDateTime = 171;               // the clock group of the system page
inline constexpr uint16_t kChartButton = 172;            // the trend page's button to the chart
inline constexpr uint16_t kChartCaption = 173;           // the chart window
inline constexpr uint16_t kPrintItem = 174;              // the charts' context menu
inline constexpr uint16_t kSaveItem = 175;               // the error list's context menu
inline constexpr uint16_t kTrendListCircuit = 176;       // %1 the circuit, heads a trend list line
inline constexpr uint16_t kUnknownDevice = 177;          // a device of neither model
inline constexpr uint16_t kOverwriteQuestion = 178;      // before a file is saved over
inline constexpr uint16_t kWarningCaption = 179;         // of the overwrite question
inline constexpr uint16_t kPrinterCannotPrint = 180;     // a printout that cannot begin
inline constexpr uint16_t kPrintFailed = 181;            // a printout that cannot end
inline constexpr uint16_t kTextFileFilter = 182;         // the file dialog's, in Qt's form
inline constexpr uint16_t kCompressibilityTables = 183;  // file types of the table editors
inline constexpr uint16_t kDensityTables = 184;
inline constexpr uint16_t kEnthalpyTables = 185;
inline constexpr uint16_t kSaturationTables = 186;
inline constexpr uint16_t kPrintPreviewCaption = 187;
inline constexpr uint16_t kPasswordCaption = 188;
inline constexpr uint16_t kUnknownError = 189;  // an error that carries no words
// The table editors' questions, messages and button words, 14336 .. 14355.
inline constexpr uint16_t kTableEditorMessages = 14336;
// The close and the runs of exchanges.
inline constexpr uint16_t kClosingAfterTransfer = 190;
inline constexpr uint16_t kNotSentAtClose = 191;  // %1 the port, %2 the blocks
// Names of blocks where no caption of a page names them (services/block_names.h).
inline constexpr uint16_t kOnNoPage = 192;  // %1 the block
inline constexpr uint16_t kBlockDisplayEnable = 193;
inline constexpr uint16_t kBlockGas = 194;
inline constexpr uint16_t kBlockOther = 195;         // %1 address
inline constexpr uint16_t kUnreportedBlock = 196;    // %1 the block
inline constexpr uint16_t kPageBlocksNotRead = 197;  // %1 page, %2 the blocks
inline constexpr uint16_t kPageNotRead = 198;        // %1 page
inline constexpr uint16_t kTrendReadStopped = 199;   // %1 records read, %2 of all
// What came from one device stays with that device.
inline constexpr uint16_t kNotCarriedOut = 230;         // %1 what, %2 the port
inline constexpr uint16_t kNotCarriedOutOffline = 231;  // %1 what
inline constexpr uint16_t kPartOfSetSent = 232;
inline constexpr uint16_t kNotCarriedOutReopened = 233;  // %1 what, %2 the port
inline constexpr uint16_t kMayNotHaveArrived = 234;      // %1 the blocks
// Blocks of a run that had no port when the close stopped it.
inline constexpr uint16_t kNotSentAtCloseNoPort = 235;  // %1 the blocks
// Status panel 0 shows a note in the short form its room holds: what happened
// and what to do, with the port, the page or the block; the whole note stays
// in its tooltip and a click on the panel shows it.
inline constexpr uint16_t kPortDeniedShort = 240;  // %1 the port
inline constexpr uint16_t kPortInUseShort = 241;  // %1 the port
inline constexpr uint16_t kPortUnpluggedShort = 242;  // %1 the port, %2 its link
inline constexpr uint16_t kPortMissingShort = 243;  // %1 the port, %2 the device, %3 its link
inline constexpr uint16_t kPortFailedShort = 244;  // %1 the port
inline constexpr uint16_t kLinkLostShort = 245;  // %1 since when
inline constexpr uint16_t kClosingShort = 246;
inline constexpr uint16_t kPageBlocksNotReadShort = 247;  // %1 page, %2 the blocks
inline constexpr uint16_t kPageNotReadShort = 248;  // %1 page
inline constexpr uint16_t kTrendReadStoppedShort = 249;  // %1 read, %2 of all
inline constexpr uint16_t kNotCarriedOutShort = 250;  // %1 what, %2 the port
inline constexpr uint16_t kNotCarriedOutOfflineShort = 251;  // %1 what
inline constexpr uint16_t kNotCarriedOutReopenedShort = 252;  // %1 what, %2 the port
inline constexpr uint16_t kPartOfSetSentShort = 253;
inline constexpr uint16_t kMayNotHaveArrivedShort = 254;  // %1 the blocks
inline constexpr uint16_t kNotSentUnreadShort = 255;
inline constexpr uint16_t kNotSentReadAnewShort = 256;
inline constexpr uint16_t kBlocksAndMore = 257;  // %1 the first block, %2 how many more
// A new baud rate written into the device at the settings' OK: refused (the
// device answers at its old rate), or taken and the device silent at it.
// %1 the port, %2 the rate the device runs at, %3 the other rate.
inline constexpr uint16_t kBaudNotTaken = 258;
inline constexpr uint16_t kBaudNotTakenShort = 259;
inline constexpr uint16_t kBaudTakenSilent = 260;
inline constexpr uint16_t kBaudTakenSilentShort = 261;
// Files: write protection, what stands where a file was to be made, a settings
// file without a setting, and a parameter file that lacks parts of a set.
inline constexpr uint16_t kWriteProtected = 13344;
inline constexpr uint16_t kErrExists = 13345;  // %1 what stands there
inline constexpr uint16_t kNodeFile = 13346;
inline constexpr uint16_t kSettingsNoSetting = 13347;
inline constexpr uint16_t kMissingPartsLoad = 13348;  // %1 the parts; offline
inline constexpr uint16_t kMissingPartsSend = 13349;  // %1 the parts; online
inline constexpr uint16_t kLastLineCut = 13350;       // %1 the part
// The settings lost at the close (kSettingsNotSaved), and what to do so that the
// next close saves them, by what kept the file from being written.
// %1 port, %2 baud, %3 online or offline, %4 language, %5 medium:
inline constexpr uint16_t kSettingsOfRun = 13351;
inline constexpr uint16_t kSettingOnline = 13352;
inline constexpr uint16_t kSettingOffline = 13353;
inline constexpr uint16_t kSettingGas = 13354;
inline constexpr uint16_t kSettingSteam = 13355;
inline constexpr uint16_t kSettingGerman = 13356;
inline constexpr uint16_t kSettingEnglish = 13357;
inline constexpr uint16_t kSettingsRemoveNode = 13358;  // %1 what stands at the file's name
inline constexpr uint16_t kSettingsWriteProtected = 13359;
inline constexpr uint16_t kSettingsFolderAccess = 13360;  // %1 the folder
inline constexpr uint16_t kSettingsFileAccess = 13361;
inline constexpr uint16_t kSettingsNoSpace = 13362;        // %1 the folder
inline constexpr uint16_t kSettingsReadOnlyDisk = 13363;   // %1 the folder
inline constexpr uint16_t kSettingsFolderBlocked = 13364;  // %1 the folder
inline constexpr uint16_t kSettingsMakeFolder = 13365;     // %1 the folder
// A device that does not answer on a port that opened: %1 port, %2 device, %3 baud.
inline constexpr uint16_t kDeviceSilent = 13371;
// After a settings file that could not be written at the close: the settings
// lost, with their values, and what to do so that they are saved next time.
inline constexpr uint16_t kSettingsNotSaved = 13372;  // %1 the settings (kSettingsOfRun)
}  // namespace text_id

// The text, with %1 .. %9 replaced by the arguments in one pass (a mark inside an
// argument stays as it is; a mark without an argument is removed).
std::string ProgramText(uint16_t id, std::initializer_list<std::string_view> args = {});

// The program's own wording of a text, German (0) or English (1); empty when it
// has none for that id. For comparing with the shipped modules.
std::string BuiltInProgramText(uint16_t id, int32_t language);
std::vector<uint16_t> BuiltInProgramTextIds();

}  // namespace services
