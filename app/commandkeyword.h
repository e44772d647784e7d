// The keyword constants of the command line: command names, parameter keys and option values. Code
// compares and passes their name text; each keyword also records itself in one process-wide registry.
//
// The keywords are C++17 inline variables, so every unit that includes this header sees the same
// objects, and they are built before any variable defined later in an including unit: a static table
// elsewhere may copy their names safely. Each constant is "k" followed by its name with the first
// letter in upper case ("pwdencode" -> kPwdencode). Four names are built twice ("help", "test",
// "school", "destination"); the second copy carries the suffix 2 and holds the same text.
#pragma once

#include <QString>

#include <vector>

class CommandKeyword {
public:
    // Copies the name, takes the next id (the number of keywords built before this one) and adds
    // the keyword to the registry.
    explicit CommandKeyword(const char *name);

    CommandKeyword(const CommandKeyword &) = delete;
    CommandKeyword &operator=(const CommandKeyword &) = delete;

    const QString &name() const { return m_name; }
    int id() const { return m_id; }

    // A keyword stands for its text wherever a QString is taken.
    operator const QString &() const { return m_name; }

private:
    QString m_name;
    int m_id;
};

// The registry of every keyword built so far, in construction order (ids 0, 1, 2, ...).
const std::vector<const CommandKeyword *> &commandKeywordRegistry();

inline bool operator==(const CommandKeyword &a, const QString &b) { return a.name() == b; }
inline bool operator==(const QString &a, const CommandKeyword &b) { return a == b.name(); }
inline bool operator!=(const CommandKeyword &a, const QString &b) { return a.name() != b; }
inline bool operator!=(const QString &a, const CommandKeyword &b) { return a != b.name(); }
inline QString operator+(const QString &a, const CommandKeyword &b) { return a + b.name(); }
inline QString operator+(const char *a, const CommandKeyword &b) { return QString::fromUtf8(a) + b.name(); }
inline QString operator+(const CommandKeyword &a, const QString &b) { return a.name() + b; }
inline QString operator+(const CommandKeyword &a, const char *b) { return a.name() + QString::fromUtf8(b); }

namespace Keyword {

// The commands; "params", "test" and "run" also name requirement sets.
inline const CommandKeyword kHelp{"help"};
inline const CommandKeyword kParams{"params"};
inline const CommandKeyword kTest{"test"};
inline const CommandKeyword kRun{"run"};
inline const CommandKeyword kVersion{"version"};
inline const CommandKeyword kDefaults{"defaults"};
// A name with the requirement set "inpath"; no handler exists for it.
inline const CommandKeyword kManage{"manage"};
// The key of the positional argument.
inline const CommandKeyword kCommand{"command"};
// The parameter groups.
inline const CommandKeyword kGlobal{"global"};
inline const CommandKeyword kConnection{"connection"};
inline const CommandKeyword kSchool{"school"};
// Standard options.
inline const CommandKeyword kGroup{"group"};
inline const CommandKeyword kParamkey{"paramkey"};
inline const CommandKeyword kPath{"path"};
inline const CommandKeyword kLogpath{"logpath"};
inline const CommandKeyword kLog{"log"};
inline const CommandKeyword kValidate{"validate"};
inline const CommandKeyword kInactivedate{"inactivedate"};
inline const CommandKeyword kYear{"year"};
inline const CommandKeyword kTeacher{"teacher"};
// Standard switches.
inline const CommandKeyword kHelp2{"help"};
inline const CommandKeyword kAll{"all"};
inline const CommandKeyword kDemo{"demo"};
inline const CommandKeyword kAtt{"att"};
// Values of "log".
inline const CommandKeyword kOff{"off"};
inline const CommandKeyword kConsoleoff{"consoleoff"};
inline const CommandKeyword kFileoff{"fileoff"};
inline const CommandKeyword kExtract{"extract"};
// The value key that holds the program's path.
inline const CommandKeyword kApppath{"apppath"};
// The key that "manage" requires.
inline const CommandKeyword kInpath{"inpath"};
// Options of the group "connection".
inline const CommandKeyword kDsn{"dsn"};
inline const CommandKeyword kUser{"user"};
inline const CommandKeyword kPwd{"pwd"};
inline const CommandKeyword kPwdencode{"pwdencode"};
// Options of the group "school".
inline const CommandKeyword kDistrict{"district"};
inline const CommandKeyword kSchool2{"school"};
inline const CommandKeyword kMaskstu{"maskstu"};
inline const CommandKeyword kMaskstaff{"maskstaff"};
inline const CommandKeyword kFilterdaily{"filterdaily"};
inline const CommandKeyword kFilterperiod{"filterperiod"};
// Built for completeness; nothing reads these.
inline const CommandKeyword kSupport{"support"};
inline const CommandKeyword kDataset{"dataset"};
inline const CommandKeyword kRecipient{"recipient"};
inline const CommandKeyword kDestination{"destination"};
inline const CommandKeyword kTest2{"test"};
inline const CommandKeyword kSupportbutton{"supportbutton"};
inline const CommandKeyword kExportfolder{"exportfolder"};
inline const CommandKeyword kMasterfile{"masterfile"};
inline const CommandKeyword kSecurityfile{"securityfile"};
inline const CommandKeyword kMasterfolder{"masterfolder"};
inline const CommandKeyword kDatabase{"database"};
inline const CommandKeyword kZep{"zep"};
inline const CommandKeyword kInactive{"inactive"};
inline const CommandKeyword kUpdatedate{"updatedate"};
inline const CommandKeyword kHighschool{"highschool"};
inline const CommandKeyword kPwdconfirm{"pwdconfirm"};
inline const CommandKeyword kPrefix{"prefix"};
inline const CommandKeyword kPwdconfirmencode{"pwdconfirmencode"};
inline const CommandKeyword kClones{"clones"};
inline const CommandKeyword kSheltered{"sheltered"};
inline const CommandKeyword kMultical{"multical"};
inline const CommandKeyword kPhotostaff{"photostaff"};
inline const CommandKeyword kPhotostu{"photostu"};
inline const CommandKeyword kStuphotoextract{"stuphotoextract"};
inline const CommandKeyword kStaffphotoextract{"staffphotoextract"};
inline const CommandKeyword kAttcutoff{"attcutoff"};
inline const CommandKeyword kAllstaff{"allstaff"};
inline const CommandKeyword kLinkstaff{"linkstaff"};
inline const CommandKeyword kActivecodes{"activecodes"};
inline const CommandKeyword kGradelevels{"gradelevels"};
inline const CommandKeyword kDateformat{"dateformat"};
inline const CommandKeyword kFilter{"filter"};
inline const CommandKeyword kUseyear{"useyear"};
inline const CommandKeyword kAltschool{"altschool"};
inline const CommandKeyword kAltschfield{"altschfield"};
inline const CommandKeyword kUpdate{"update"};
inline const CommandKeyword kList{"list"};
inline const CommandKeyword kFilterstudent{"filterstudent"};
inline const CommandKeyword kDefaultcal{"defaultcal"};
inline const CommandKeyword kFiltercontact{"filtercontact"};
inline const CommandKeyword kFilterinactiveclass{"filterinactiveclass"};
inline const CommandKeyword kFiltergrades{"filtergrades"};
inline const CommandKeyword kFilterhealth{"filterhealth"};
inline const CommandKeyword kFilterhealthcond{"filterhealthcond"};
inline const CommandKeyword kFilterhealthhist{"filterhealthhist"};
inline const CommandKeyword kFilterconduct{"filterconduct"};
inline const CommandKeyword kFilterclasses{"filterclasses"};
inline const CommandKeyword kFilterextraconduct{"filterextraconduct"};
inline const CommandKeyword kFilterconductdate{"filterconductdate"};
inline const CommandKeyword kFilterschoolfees{"filterschoolfees"};
inline const CommandKeyword kFilterlunchfees{"filterlunchfees"};
inline const CommandKeyword kFilterstaff{"filterstaff"};
inline const CommandKeyword kFilterhascustody{"filterhascustody"};
inline const CommandKeyword kFiltercanpickup{"filtercanpickup"};
inline const CommandKeyword kFilterisemergency{"filterisemergency"};
inline const CommandKeyword kFiltercustom{"filtercustom"};
inline const CommandKeyword kFilterphotos{"filterphotos"};
inline const CommandKeyword kPragmaattdates{"pragmaattdates"};
inline const CommandKeyword kLocker{"locker"};
inline const CommandKeyword kId{"id"};
inline const CommandKeyword kName{"name"};
inline const CommandKeyword kSchoolnumber{"schoolnumber"};
inline const CommandKeyword kStuphotopath{"stuphotopath"};
inline const CommandKeyword kStfphotopath{"stfphotopath"};
inline const CommandKeyword kStuphotoident{"stuphotoident"};
inline const CommandKeyword kStfphotoident{"stfphotoident"};
inline const CommandKeyword kStuphotoindex{"stuphotoindex"};
inline const CommandKeyword kStfphotoindex{"stfphotoindex"};
inline const CommandKeyword kIis{"iis"};
inline const CommandKeyword kFilters{"filters"};
inline const CommandKeyword kRecipientname{"recipientname"};
inline const CommandKeyword kRecipientnamefolder{"recipientnamefolder"};
inline const CommandKeyword kPwdlength{"pwdlength"};
inline const CommandKeyword kPasswordattempts{"passwordattempts"};
inline const CommandKeyword kFailedaction{"failedaction"};
inline const CommandKeyword kLockoutminutes{"lockoutminutes"};
inline const CommandKeyword kDestination2{"destination"};
inline const CommandKeyword kOutpath{"outpath"};
inline const CommandKeyword kPort{"port"};
inline const CommandKeyword kFalse{"false"};
inline const CommandKeyword kLogschema{"logschema"};

} // namespace Keyword
