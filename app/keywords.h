// The texts the program compares and sends as keywords: parameter types, the host protocol's line
// keywords, the log's constants, the standard streams and the names of the target product's
// configuration file "RKConfig.xml". The command-line keywords are in commandkeyword.h.
//
// The texts are C++17 inline variables: one object per text in the whole program, built before any
// variable defined later in a unit that includes this header. A constant is "k" followed by the
// underscore-separated parts of its text, each with its first letter in upper case
// ("school_list" -> kSchoolList, "bridgelist" -> kBridgelist).
#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

// Parameter types, in declaration order.
namespace ParamType {
inline const QString kLabel = QStringLiteral("label");
inline const QString kHeader = QStringLiteral("header");
inline const QString kList = QStringLiteral("list");
inline const QString kSchoolList = QStringLiteral("school_list");
inline const QString kDistrictList = QStringLiteral("district_list");
inline const QString kYearList = QStringLiteral("year_list");
inline const QString kBridgelist = QStringLiteral("bridgelist");
inline const QString kFilterList = QStringLiteral("filter_list");
inline const QString kEdit = QStringLiteral("edit");
inline const QString kFlagtext = QStringLiteral("flagtext");
inline const QString kPassword = QStringLiteral("password");
inline const QString kFlag = QStringLiteral("flag");
inline const QString kFile = QStringLiteral("file");
inline const QString kFolder = QStringLiteral("folder");
inline const QString kDate = QStringLiteral("date");
inline const QString kNumber = QStringLiteral("number");
inline const QString kSwitch = QStringLiteral("switch");
inline const QString kDefault = QStringLiteral("default");
inline const QString kHidden = QStringLiteral("hidden");
inline const QString kTree = QStringLiteral("tree");

// The types that take no "=value" on the command line, so the usage text leaves them out.
inline const QStringList kNoValueTypes = {kLabel, kHeader, kSwitch, kHidden};
} // namespace ParamType

// Host protocol keywords, in declaration order. kTab separates the fields of every host line.
namespace MessageKind {
inline const QString kTab = QStringLiteral("\t");
inline const QString kWaiting = QStringLiteral("waiting");
inline const QString kLoading = QStringLiteral("loading");
inline const QString kSuccess = QStringLiteral("success");
inline const QString kFail = QStringLiteral("fail");
inline const QString kWarning = QStringLiteral("warning");
inline const QString kError = QStringLiteral("error");
inline const QString kMissing = QStringLiteral("missing");
inline const QString kLog = QStringLiteral("log");
inline const QString kVersion = QStringLiteral("version");
inline const QString kParams = QStringLiteral("params");
inline const QString kHiddenParam = QStringLiteral("hidden_param");
inline const QString kList = QStringLiteral("list");
inline const QString kBridgelist = QStringLiteral("bridgelist");
inline const QString kSchoolList = QStringLiteral("school_list");
inline const QString kDistrictList = QStringLiteral("district_list");
inline const QString kYearList = QStringLiteral("year_list");
inline const QString kTree = QStringLiteral("tree");
inline const QString kHidden = QStringLiteral("hidden");
inline const QString kFile = QStringLiteral("file");
inline const QString kNumber = QStringLiteral("number");
inline const QString kDate = QStringLiteral("date");
inline const QString kManage = QStringLiteral("manage");
inline const QString kTest = QStringLiteral("test");
inline const QString kStatus = QStringLiteral("status");
inline const QString kStartProgress = QStringLiteral("start_progress");
inline const QString kIncProgress = QStringLiteral("inc_progress");
inline const QString kWarnProgress = QStringLiteral("warn_progress");
inline const QString kEndProgress = QStringLiteral("end_progress");
inline const QString kStartSetting = QStringLiteral("start_setting");
inline const QString kSetting = QStringLiteral("setting");
inline const QString kDefault = QStringLiteral("default");
inline const QString kPath = QStringLiteral("path");
inline const QString kEndSetting = QStringLiteral("end_setting");
inline const QString kBridgeComplete = QStringLiteral("bridge_complete");
inline const QString kProviderComplete = QStringLiteral("provider_complete");
inline const QString kDestinationComplete = QStringLiteral("destination_complete");
inline const QString kSchoolnumber = QStringLiteral("schoolnumber");
inline const QString kSchool = QStringLiteral("school");
inline const QString kConnection = QStringLiteral("connection");
inline const QString kDataset = QStringLiteral("dataset");
inline const QString kRecipient = QStringLiteral("recipient");
inline const QString kDestination = QStringLiteral("destination");
inline const QString kParamkey = QStringLiteral("paramkey");
} // namespace MessageKind

// Log levels and their names. A level name is padded with blanks to 13 characters; level 6 (used
// for progress warnings) has the empty name, and so has every level outside -1 to 9.
//
// This is the framework's scale: 0 is the most severe and 9 the least (Proprietary lines reach only
// the log file, encoded). The foundation's XLog runs the other way (0 Proprietary ... 8 Error,
// 9 Fatal, 10 None), so the same number means different things on the two scales; fromFoundation is
// the one place where a foundation level becomes a framework level.
//
// Level is a plain enumeration so that the logging entries of the worker take only a named level (a
// bare number does not convert to it), while the log signals and the log manager keep their int at
// the Qt boundary (a Level converts to int on its own).
namespace LogLevel {
enum Level : int {
    kNone = -1,
    kEmergency = 0,
    kAlert = 1,
    kCritical = 2,
    kError = 3,
    kWarning = 4,
    kProgress = 5,
    kProgressWarning = 6,
    kInformational = 7,
    kDebug = 8,
    kProprietary = 9,
};

// The padded name of a level.
QString name(int level);

// The framework level of a foundation (XLog) level: Proprietary stays Proprietary, Verbose and Debug
// become Debug, Time, Info and Note become Informational, Progress stays Progress, Warning and Error
// keep their names, Fatal becomes Critical, and None (or any number outside the foundation's scale)
// becomes None. Nothing maps the other way: no framework level is handed to the foundation.
Level fromFoundation(int foundationLevel);
} // namespace LogLevel

// Constants of the log: the date pattern of the log file name, the field separator of console lines,
// the word that opens a console line and the marker of an encoded level-9 file line.
namespace LogKeyword {
inline const QString kDatePattern = QStringLiteral("yyyy-MM-dd");
inline const QString kTab = QStringLiteral("\t");
inline const QString kLog = QStringLiteral("log");
inline const QString kProprietary = QStringLiteral("proprietary");

// The log's own write-only text stream over standard output (UTF-8).
QTextStream &consoleStream();
} // namespace LogKeyword

// Text streams over the process's standard streams, shared by everything that prints host lines and
// the usage text. Output streams write UTF-8 whatever the environment's locale says, so the host gets
// the same bytes under LANG=C. Callers flush after each line.
namespace StdStreams {
QTextStream &in();
QTextStream &out();
QTextStream &err();
} // namespace StdStreams

// Names of the target product's configuration file "RKConfig.xml".
namespace RKConfig {
inline const QString kFileName = QStringLiteral("RKConfig.xml");
inline const QString kRKSchoolConfFile = QStringLiteral("RKSchoolConfFile");
inline const QString kRKSchoolConf = QStringLiteral("RKSchoolConf");
inline const QString kZEPImportFolder = QStringLiteral("ZEPImportFolder");
inline const QString kZEPDSN = QStringLiteral("ZEPDSN");
inline const QString kZEPSchoolDistrict = QStringLiteral("ZEPSchoolDistrict");
inline const QString kSchoolNumber = QStringLiteral("SchoolNumber");
// Names of the file that this program does not read.
inline const QString kRKCardUpdatePrefsFile = QStringLiteral("RKCardUpdatePrefsFile");
inline const QString kRKCardUpdatePrefs = QStringLiteral("RKCardUpdatePrefs");
inline const QString kRKFerrolinkPrefsFile = QStringLiteral("RKFerrolinkPrefsFile");
inline const QString kRKFerrolinkPrefs = QStringLiteral("RKFerrolinkPrefs");
inline const QString kRKUserFile = QStringLiteral("RKUserFile");
inline const QString kRKUser = QStringLiteral("RKUser");
inline const QString kImport = QStringLiteral("Import");
inline const QString kDemo = QStringLiteral("Demo");
inline const QString kZEPName = QStringLiteral("ZEPName");
inline const QString kZEPSchoolName = QStringLiteral("ZEPSchoolName");
inline const QString kZEPSchoolYear = QStringLiteral("ZEPSchoolYear");
inline const QString kZEPSchoolType = QStringLiteral("ZEPSchoolType");
inline const QString kZEPUserName = QStringLiteral("ZEPUserName");
inline const QString kZEPPassword = QStringLiteral("ZEPPassword");
inline const QString kZEPInactiveCutoff = QStringLiteral("ZEPInactiveCutoff");
inline const QString kZEPMasterFolder = QStringLiteral("ZEPMasterFolder");
inline const QString kUseClones = QStringLiteral("UseClones");
inline const QString kUseStdKeyMask = QStringLiteral("UseStdKeyMask");
inline const QString kStdKeyMaskField = QStringLiteral("StdKeyMaskField");
inline const QString kUseStaffKeyMask = QStringLiteral("UseStaffKeyMask");
inline const QString kStaffKeyMaskField = QStringLiteral("StaffKeyMaskField");
inline const QString kZEPAttChangeTime = QStringLiteral("ZEPAttChangeTime");
inline const QString kZEPVersion = QStringLiteral("ZEPVersion");
inline const QString kZEPExtraParams = QStringLiteral("ZEPExtraParams");
inline const QString kUseDemoData = QStringLiteral("UseDemoData");
inline const QString kStudPhotoImport = QStringLiteral("StudPhotoImport");
inline const QString kStudPhotoImportFolder = QStringLiteral("StudPhotoImportFolder");
inline const QString kStudPhotoIndexType = QStringLiteral("StudPhotoIndexType");
inline const QString kStudPhotoUseIndexFile = QStringLiteral("StudPhotoUseIndexFile");
inline const QString kStudPhotoIndexFile = QStringLiteral("StudPhotoIndexFile");
inline const QString kStudPhotoCrop = QStringLiteral("StudPhotoCrop");
inline const QString kStaffPhotoImport = QStringLiteral("StaffPhotoImport");
inline const QString kStaffPhotoUseStudSettings = QStringLiteral("StaffPhotoUseStudSettings");
inline const QString kStaffPhotoImportFolder = QStringLiteral("StaffPhotoImportFolder");
inline const QString kStaffPhotoIndexType = QStringLiteral("StaffPhotoIndexType");
inline const QString kStaffPhotoUseIndexFile = QStringLiteral("StaffPhotoUseIndexFile");
inline const QString kStaffPhotoIndexFile = QStringLiteral("StaffPhotoIndexFile");
inline const QString kStaffPhotoCrop = QStringLiteral("StaffPhotoCrop");
inline const QString kForceRebuild = QStringLiteral("ForceRebuild");
inline const QString kMinPasswordChars = QStringLiteral("MinPasswordChars");
inline const QString kLockoutAttempts = QStringLiteral("LockoutAttempts");
inline const QString kLockoutMinutes = QStringLiteral("LockoutMinutes");
inline const QString kID = QStringLiteral("ID");
inline const QString kName = QStringLiteral("Name");
inline const QString kPassword = QStringLiteral("Password");
inline const QString kDestination = QStringLiteral("Destination");
inline const QString kServerPort = QStringLiteral("ServerPort");
} // namespace RKConfig

// A host line or console log line must stay one line with its full number of fields: TAB, CR and LF
// inside a field become a blank. (Driver error texts carry them.)
QString oneLineField(const QString &text);
