// The TVK bridge's application object.
#include "bridgebase.h"

#include "app/commandkeyword.h"
#include "app/keywords.h"
#include "expengine.h"

using namespace Keyword;

namespace {

const char *const kAppTitle = "TVK Data Extractor";
const char *const kFinishedFile = "finished_bridge.tmp";

struct BridgeParam {
    bool connection; // else the group "school"
    const char *key;
    // Held by address, so filling the table does not read the ParamType strings; they are first
    // read when the constructor walks the table.
    const QString *type;
    const char *caption;
    const char *help;
};

// In registration order, which is the order "params" lists them within their group.
const BridgeParam kBridgeParams[] = {
    {true, "dsnheader", &ParamType::kHeader, "Data Source Name and Login Information", ""},
    {true, "dsnlabel", &ParamType::kLabel,
     "Please enter the Data Source Name of the ODBC Data Source that you set up to connect to the SMS Database",
     ""},
    {true, "dsn", &ParamType::kEdit, "ODBC DSN", "Name of DSN from existing Data Source"},
    {true, "userheader", &ParamType::kHeader, "MS SQL Configuration", ""},
    {true, "userlabel", &ParamType::kLabel, "If you are using a MS SQL DSN, enter a username and password",
     ""},
    {true, "user", &ParamType::kEdit, "Username", "Username corresponding to ODBC DSN"},
    {true, "pwdencode", &ParamType::kPassword, "Password", "Password  corresponding to ODBC DSN"},
    {false, "schoolheader", &ParamType::kHeader, "School Information", ""},
    {false, "district", &ParamType::kDistrictList, "District",
     "Choose the district number for your district"},
    {false, "school", &ParamType::kSchoolList, "School Number",
     "Choose the School or Building number for your school"},
    {false, "maskheader", &ParamType::kHeader, "Data Filters", ""},
    {false, "masklabel", &ParamType::kLabel,
     "Check the appropriate box below if the Student or Staff Key contains sensitive information.  Enter the field name of the data that contains a replacement for the Student/Staff Key, or leave blank.",
     ""},
    {false, "maskstu", &ParamType::kFlagtext, "Student Key:", "Replace Student Key with this field."},
    {false, "maskstaff", &ParamType::kFlagtext, "Staff Key:", "Replace Staff Key with this field."},
    {false, "exportlabel", &ParamType::kLabel,
     "The flags below indicate if you want to include extra information in the extract; Uncheck a given flag to exclude that information.",
     ""},
    {false, "filterdaily", &ParamType::kFlag, "Att (Daily)", "Leave checked to include daily attendance."},
    {false, "filterperiod", &ParamType::kFlag, "Att (Period)", "Leave checked to include period attendance."},
};

// One setting line per attribute of a school element.
struct SchoolSetting {
    const QString *group;
    const QString *key;
    const QString *attribute;
};

// One row gives one line, in this order. The rows hold addresses, so name() has to return a
// reference; a temporary string would not compile here. The school number is keyed by kSchool2,
// the key the school requirement names, because kSchool is the group.
const SchoolSetting kSchoolSettings[] = {
    {&MessageKind::kDefault, &MessageKind::kPath, &RKConfig::kZEPImportFolder},
    {&MessageKind::kConnection, &kDsn.name(), &RKConfig::kZEPDSN},
    {&MessageKind::kSchool, &kDistrict.name(), &RKConfig::kZEPSchoolDistrict},
    {&MessageKind::kSchool, &kSchool2.name(), &RKConfig::kSchoolNumber},
};

// Begins with a blank because it is appended to the name of the task: "Loading Districts" becomes
// "Loading Districts failed.  Consult the logs...". One side of the + must be a QString, as two
// character pointers cannot be added.
const char *const kConsultLogs = " failed.  Consult the logs to discover what the problem is.";

} // namespace

BridgeBase::BridgeBase() {
    appTitle_ = kAppTitle;
    setIdentityDefaults();
    appFinishedFile_ = kFinishedFile;
    setupAppInfo();

    // Every parameter starts with an empty default. These calls run inside the constructor, so an
    // override of addParam in a class derived from BridgeBase would not be reached.
    for (const BridgeParam &p : kBridgeParams) {
        if (p.connection)
            addConnectionParam(p.key, p.caption, *p.type, p.help, "");
        else
            addSchoolParam(p.key, p.caption, *p.type, p.help, "");
    }
    addRequirement(kSchool, {kSchool2, kDistrict});
    // The school group's values are looked up through the connection, so it is tied to the
    // connection group.
    addDependency(kSchool, kConnection);
    // The connection group is given two sets that differ only in the password key, kPwd here and
    // kPwdencode in the next. A change to the other keys belongs in both.
    addRequirement(kConnection, {kDsn, kUser, kPwd});
    addRequirement(kConnection, {kDsn, kUser, kPwdencode});
}

BridgeBase::~BridgeBase() = default;

// Fixes the group and passes the rest on in the order addParam expects, caption before type. All
// arguments are QStrings, so swapping two of them would still compile.
ParamRecord *BridgeBase::addConnectionParam(QString key, QString caption, QString type, QString help,
                                            QString defaultValue) {
    return addParam(kConnection, key, caption, type, help, defaultValue);
}

ParamRecord *BridgeBase::addSchoolParam(QString key, QString caption, QString type, QString help,
                                        QString defaultValue) {
    return addParam(kSchool, key, caption, type, help, defaultValue);
}

// Null while no worker exists and also when the worker is a plain AppTaskBase, as it is without a
// registered factory. Callers therefore test the result before using it, and ask anew for each
// request because the worker can be set after construction.
ExpEngine *BridgeBase::engine() const { return dynamic_cast<ExpEngine *>(m_worker); }

void BridgeBase::loadSchoolConf(QDomElement element) {
    // An attribute the element lacks gives an empty value, not a skipped line, so the host gets a
    // line for every row of the table.
    for (const SchoolSetting &s : kSchoolSettings)
        emit writeSettingIncrement(MessageKind::kSetting, *s.group, *s.key,
                                   element.attribute(*s.attribute, ""));
}

// Every request is answered from the TVK database through the engine; without an engine (a program
// built without it) each answers as a request that failed.
int BridgeBase::testConnection(QString group, QString &message) {
    emit writeProgressIncrement("Beginning test...");
    ExpEngine *e = engine();
    if (group == kConnection) {
        // The test of e comes first, so without an engine nothing is called through the null
        // pointer and the result is "Connection Failed." with exit code 1.
        const bool ok = e && e->ValidateConnection(paramValues());
        message = ok ? "Connection Successful." : "Connection Failed.";
        emit writeTest(ok ? MessageKind::kSuccess : MessageKind::kFail, group, message);
        return ok ? 0 : 1;
    }
    if (group == kSchool) {
        const bool ok = e && e->CheckSchoolParam(paramValues());
        message = ok ? "School Validated." : "School Not Valid.";
        emit writeTest(ok ? MessageKind::kSuccess : MessageKind::kFail, group, message);
        return ok ? 0 : 1;
    }
    // An unknown group gets an error line instead of a "test" line. The text is also handed back
    // through message, as in the two cases above, and the code is 1.
    message =
        "Group is undefined, there is a problem with the bridge, please report this problem to Quillspan Support.";
    emit writeError("Group Undefined", message);
    return 1;
}

// The first of each pair is the value, the second its name. An empty list writes no line and still
// counts as success; the constant 0 lets the loaders return this call directly.
int BridgeBase::writeListLines(const QString &kind, const QString &paramkey,
                               const QList<QPair<QString, QString>> &list, bool withKey) {
    for (const QPair<QString, QString> &entry : list)
        emit writeList(kind, paramkey, entry.first, withKey ? DisplayNameWithKey(entry) : entry.second, "");
    return 0;
}

int BridgeBase::loadDistrictList(QString paramkey) {
    QList<QPair<QString, QString>> list;
    ExpEngine *e = engine();
    // The list is used only when the engine reports success, so entries gathered before a failure
    // never reach the host; it gets the warning alone.
    if (e && e->LoadSchoolDistrictList(list, paramValues()))
        return writeListLines(MessageKind::kDistrictList, paramkey, list, true);
    emit writeWarning("Loading District Failed", QString("Loading Districts") + kConsultLogs);
    return 1;
}

int BridgeBase::loadSchoolList(QString paramkey) {
    QList<QPair<QString, QString>> list;
    ExpEngine *e = engine();
    if (e && e->LoadSchoolList(list, paramValues()))
        return writeListLines(MessageKind::kSchoolList, paramkey, list, true);
    emit writeWarning("Loading Schools Failed", QString("Loading Schools") + kConsultLogs);
    return 1;
}

// The TVK source has no list of school years.
int BridgeBase::loadYearList(QString) {
    // No engine is asked: the request ends with this warning and code 1 whatever the parameters
    // are.
    emit writeWarning("Loading School Years Failed", QString("Loading School Years") + kConsultLogs);
    return 1;
}

int BridgeBase::loadBridgeList(QString paramkey) {
    QList<QPair<QString, QString>> list;
    ExpEngine *e = engine();
    // Unlike the district and school loaders, this one hands paramkey to the engine too, so the
    // key can decide which list is loaded. The warning below is keyed by it for the same reason,
    // and names are shown without their key.
    if (e && e->LoadBridgeList(list, paramkey, paramValues()))
        return writeListLines(MessageKind::kBridgelist, paramkey, list, false);
    emit writeWarning(paramkey, QString("Loading Bridgelist") + kConsultLogs);
    return 1;
}

// The separator appears only between two non-empty parts: "A" and "B" with "-" give "A-B", an
// empty first part gives "B", and two empty parts give an empty result.
void JoinNonEmpty(XString &result, const XString &first, const XString &second, const XString &separator) {
    if (first.IsEmpty())
        result = second;
    else if (second.IsEmpty())
        result = first;
    else
        result = first + separator + second;
}

QString DisplayNameWithKey(const QPair<QString, QString> &entry) {
    // Avoids showing a key twice or an empty name: ("12", "North") becomes "North (12)", while
    // ("12", "") and ("12", "12") both become "12".
    if (entry.second.isEmpty() || entry.second == entry.first)
        return entry.first;
    return entry.second + " (" + entry.first + ")";
}
