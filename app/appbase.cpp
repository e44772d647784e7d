// The application object: identity, registry, the command handlers that answer from the program alone
// (help, params, test, version, defaults) with their validate-mode twins, the log header and the
// end-of-command status files.
#include "appbase.h"

#include "appidentity.h"
#include "commandkeyword.h"
#include "keywords.h"
#include "libraries/core/optionparser.h"
#include "logmanager.h"
#include "paramrecord.h"
#include "statusfiles.h"
#include "zepmessagewriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Keyword;

namespace {

const char *const kStatusFailed = "Failed";
const char *const kNotARegularFileText = ": not a regular file";
const char *const kFinishedText = "finished";
const char *const kParameterNotValid = "Parameter not valid.";
const char *const kNoParametersForGroup = "No parameters for this group";
const char *const kNoReturnTypeKey = "No Parameter Return Type Set";
const char *const kNoReturnTypeText = "No parameter return set for type: ";
const char *const kMissingOrBlank = " missing or blank.";
const char *const kAppProblemKey = "App Problem";
const char *const kGroupRequirementsNotMet =
    "Requirements for group were not met, ie missing/incorrect parameters.";
const char *const kProductFolder = "Rookwarden";
// The bounds of an RKConfig.xml that "defaults" reads: a school list is small and flat; a file beyond
// them is refused rather than read into memory or parsed into a stack overflow.
const qint64 kRKConfigMaxBytes = 16 * 1024 * 1024;
const int kRKConfigMaxDepth = 256;
// The longest display name a "flag" parameter may have.
const int kFlagNameLength = 15;

// The secrets of the current command line, masked in every text of the Qt message channel. The parser
// already hides an argument that is or may be a secret; this catches a secret in any other text of the
// channel.
QStringList &secretTexts() {
    // A function-local static is built on the first call, so a message that arrives while other
    // static objects are still being constructed finds a valid, empty list.
    static QStringList texts;
    return texts;
}

// The application object whose command line is being parsed, see AppBase::setParsingApp.
AppBase *&parsingApp() {
    // Null means that no command line is being parsed. qMessageOutput swaps the pointer for null
    // when it reports a refusal, so one parse leads to at most one call of commandLineRefused.
    static AppBase *app = nullptr;
    return app;
}

// The size is tested first, so text[position] is not read past the end. For "pw=abc;x" position 6
// is the ";" and ends the value; for "pw=abcd" position 6 is the "d" and does not.
bool endsValue(const QString &text, int position) {
    return position == text.size() || text[position] == QLatin1Char(';') ||
           text[position] == QLatin1Char(',') || text[position].isSpace();
}

// A secret is masked where it stands as a value: a whole TAB-separated field, or the value after "="
// (up to ";", ",", a blank or the end). Never inside other words: a short secret would garble the
// message around it, and show by that what it is.
QString maskSecrets(const QString &text) {
    // With the secret "pw", the text "a TAB pw TAB x=pw;y" splits into three fields. The second
    // equals the secret and is replaced whole; in the third the secret follows "=" and is followed
    // by ";", so only those two characters are replaced. A field "xpw" stays as it is.
    QStringList fields = text.split(QLatin1Char('\t'));
    for (QString &field : fields) {
        for (const QString &secret : qAsConst(secretTexts())) {
            if (secret.isEmpty())
                continue;
            if (field == secret) {
                field = OptionParser::kHiddenText;
                break;
            }
            // Each round searches from one character further on, so the loop ends and overlapping
            // occurrences are tested too, whether or not the last one was replaced.
            for (int at = field.indexOf(secret); at >= 0; at = field.indexOf(secret, at + 1)) {
                if (at > 0 && field[at - 1] == QLatin1Char('=') && endsValue(field, at + secret.size()))
                    field.replace(at, secret.size(), OptionParser::kHiddenText);
            }
        }
    }
    return fields.join(QLatin1Char('\t'));
}

// The base set of standard parameters; ZEPConfig registers its own set in place of it.
const ParamRow kBaseStandardParams[] = {
    {&kHelp2, &ParamType::kSwitch, "Help", "Show command line usage."},
    {&kGroup, &ParamType::kDefault, "Group", "Set group."},
    {&kParamkey, &ParamType::kDefault, "Param Key", "Return parameter information"},
    {&kPath, &ParamType::kFolder, "Output Folder", "Set the Output Folder"},
    {&kLogpath, &ParamType::kFolder, "Log Folder", "Set the Log Folder"},
    {&kLog, &ParamType::kDefault, "Log", "Set the logging style."},
    {&kValidate, &ParamType::kDefault, "Validate", "Validate command line interface features."},
};

// Sample values of the validate mode, one row per list type.
struct ListSample {
    // The type is held by address, so building the table copies no string and does not depend on
    // the constant having been constructed yet. keys[i] belongs to names[i], and writeSampleList
    // relies on there being three of each.
    const QString *type;
    const char *keys[3];
    const char *names[3];
};

const ListSample kListSamples[] = {
    {&ParamType::kList, {"1", "2", "3"}, {"List 1", "List 2", "List 3"}},
    {&ParamType::kBridgelist, {"1", "2", "3"}, {"Anna Berg", "Carl Dunn", "Erin Ford"}},
    {&ParamType::kDistrictList,
     {"1", "2", "3"},
     {"First District (1)", "Second District (2)", "Third District (3)"}},
    {&ParamType::kSchoolList, {"1", "2", "3"}, {"Elementary (1)", "Middle (2)", "High School (3)"}},
    {&ParamType::kYearList, {"2008", "2009", "2010"}, {"2008-2009", "2009-2010", "2010-2011"}},
};

// Where the values of a parameter come from in working mode, by its type.
struct ValueSource {
    const QString *type;
    // The loaders are lambdas without captures, so they convert to this plain function pointer.
    // The result is the exit code of the command, with 0 for success.
    int (*load)(AppBase &app, ParamRecord *record);
};

// listParamValues looks the type up here before it separates working mode from validate mode, so a
// type without a row is refused in both. A new type needs a row here and also a sample branch
// there, or it would be answered with the date samples.
const ValueSource kValueSources[] = {
    {&ParamType::kList, [](AppBase &app, ParamRecord *r) { return app.loadList(r->paramkey); }},
    {&ParamType::kBridgelist, [](AppBase &app, ParamRecord *r) { return app.loadBridgeList(r->paramkey); }},
    {&ParamType::kDistrictList,
     [](AppBase &app, ParamRecord *r) { return app.loadDistrictList(r->paramkey); }},
    {&ParamType::kSchoolList, [](AppBase &app, ParamRecord *r) { return app.loadSchoolList(r->paramkey); }},
    {&ParamType::kYearList, [](AppBase &app, ParamRecord *r) { return app.loadYearList(r->paramkey); }},
    {&ParamType::kFile, [](AppBase &app, ParamRecord *r) { return app.writeFileValues(r); }},
    {&ParamType::kNumber, [](AppBase &app, ParamRecord *r) { return app.writeNumberValues(r); }},
    {&ParamType::kDate, [](AppBase &app, ParamRecord *r) { return app.writeDateValues(r); }},
};

const char *const kFileSamples[] = {"*.dat", "*.exe", "*.*"};
const char *const kNumberSamples[] = {"min=3", "max=9"};
const char *const kDateSampleStart = "2009-09-08";
const char *const kDateSampleEnd = "2010-06-18";

} // namespace

// The order matters: the identity is set first because the named log is looked up by
// appShortName_. No parameter is registered here; setupAppInfo does that later.
AppBase::AppBase() : QObject(nullptr) {
    setIdentityDefaults();
    appFinishedFile_ = AppIdentity::kFinishedFile;

    m_defaultLog = LogManager::defaultInstance();
    // setParam refuses a group that has no list, so the global group must exist before the first
    // standard parameter is added.
    m_groups.insert(kGlobal, new QList<ParamRecord *>());

    m_namedLog = LogManager::namedInstance(appShortName_);
    if (m_namedLog)
        connect(this, &AppBase::writeLog, m_namedLog, &LogManager::log);

    ZEPMessageWriter *writer = ZEPMessageWriter::instance();
    if (writer) {
        // The signals the worker has too, then the five only the application object has.
        connectSharedMessageSignals(this, writer);
        using W = ZEPMessageWriter;
        connect(this, &AppBase::writeTree, writer, &W::outTree);
        connect(this, &AppBase::writeHidden, writer, &W::outHidden);
        connect(this, &AppBase::writeStatus, writer, &W::outStatus);
        connect(this, &AppBase::writeManage, writer, &W::outManage);
        // The slot has more than one overload, so the one with five strings has to be picked by
        // its signature; the bare member address would be ambiguous.
        connect(this, &AppBase::writeSettingIncrementGrouping, writer,
                QOverload<const QString &, const QString &, const QString &, const QString &,
                          const QString &>::of(&W::outSetting_increment));
    }
}

// AppDataPath names its folder after oldShortName_, not appShortName_. Both start with the same
// text, so changing only one of them separates the folder name from the name shown to the host.
void AppBase::setIdentityDefaults() {
    appAlias_ = AppIdentity::kAlias;
    appVersion_ = AppIdentity::kVersion;
    appMinVersion_ = AppIdentity::kMinVersion;
    appShortName_ = AppIdentity::kShortName;
    oldShortName_ = AppIdentity::kShortName;
    appUserGuideFileName_ = AppIdentity::kUserGuideFileName;
    appType_ = AppIdentity::kType;
}

// The range is half open, so end is not read. Each row is registered with an empty default value,
// through the same checks as a single addParam call.
void AppBase::addParams(const QString &group, const ParamRow *begin, const ParamRow *end) {
    for (const ParamRow *row = begin; row != end; ++row)
        addParam(group, *row->key, row->name, *row->type, row->help, "");
}

AppBase::~AppBase() {
    // The records of every group, then the list objects; the worker, the log and the writer stay.
    for (QList<ParamRecord *> *list : qAsConst(m_groups)) {
        // The group lists own the records. m_records holds second pointers to the same objects and
        // is only cleared below; deleting through it as well would free them twice.
        deleteParamRecords(list);
        delete list;
    }
    m_groups.clear();
    m_records.clear();
}

// ---- Finish and status files ----

int AppBase::finishApp(int code, QString folder, QString message) {
    // A command whose status files are not in place has not told the host its result.
    if (!writeStatusFiles(code, folder, message))
        code = 1;
    // The cleanup runs whether or not the status files could be written. The returned code is the
    // given one, except that a failed write turns it into 1, even where the command itself ended
    // with 0.
    cleanupApp();
    return code;
}

void AppBase::removeStatusFiles(const QString &folder) {
    if (folder.isEmpty())
        return;
    // Both names are built from the current appType_ and appFinishedFile_, so these must not
    // change between writing the files and removing them.
    removeStatusFile(folder, appType_ + kStatusFileSuffix);
    removeStatusFile(folder, appFinishedFile_);
}

namespace {

// The line of the end-of-command status file.
QString statusLine(int code, const QString &message) {
    // Any code other than 0, negative ones included, reads as "Failed" with the message reduced to
    // one field. For code 0 the passed message is dropped and both fields hold the success word.
    QString state = code == 0 ? QString(kStatusSucceeded) : QString(kStatusFailed);
    // The host reads one line of three fields; a message may carry host text (a parameter key).
    QString detail = code == 0 ? QString(kStatusSucceeded) : oneLineField(message);
    return statusTimeText() + MessageKind::kTab + state + MessageKind::kTab + detail;
}

} // namespace

// The work runs in steps: prepare both replacements, take the hold, put them in place in order,
// and release. An empty folder means that no status files are wanted, which counts as success.
bool AppBase::writeStatusFiles(int code, QString folder, QString message) {
    if (folder.isEmpty())
        return true;
    // The marker follows only a status file that is in place, and a status file stays only with its
    // marker: the host finds both files or neither, never a result the exit code contradicts.
    const struct {
        QString name;
        QString text;
    } files[] = {
        {appType_ + kStatusFileSuffix, statusLine(code, message)},
        {appFinishedFile_, kFinishedText},
    };
    const int count = int(sizeof files / sizeof files[0]);
    // pending runs parallel to files, index for index. count is a compile-time constant, so a
    // further row in files enlarges this array and both loops with it.
    XFileReplacement::Pending pending[count];
    // Null means that nothing has failed so far. Otherwise it points at the name in files that
    // failed, which stops both loops and later goes into the error text.
    const QString *failed = nullptr;
    for (int i = 0; i < count && !failed; ++i)
        if (!prepareStatusFile(folder, files[i].name, files[i].text, pending[i]))
            failed = &files[i].name;
    // A refused hold ends the call as a success without placing either file, and without a
    // release, since nothing was taken.
    if (!holdStatusChange(folder))
        return true;
    // One folder sync, after the last rename, covers both names.
    for (int i = 0; i < count && !failed; ++i)
        if (!placeStatusFile(pending[i], i == count - 1))
            failed = &files[i].name;
    // If the second file cannot be placed, the first is already there and has to go again. The
    // removal happens before the release, so the folder is not left half done when the hold ends;
    // the error is sent only afterwards.
    if (failed)
        removeStatusFiles(folder);
    releaseStatusChange();
    if (!failed)
        return true;
    emit writeError(kStatusFileErrorKey, statusFileErrorText(folder, *failed));
    return false;
}

// The base version takes no lock and grants the hold at once. A version that does take one can
// rely on releaseStatusChange being called once after each true result, also when placing a file
// failed.
bool AppBase::holdStatusChange(const QString &) { return true; }

void AppBase::releaseStatusChange() {}

// This writes the failed status line alone, with code 1 and without the finished marker, so a host
// that waits for the marker does not take the refusal for a completed command. An empty folder is
// a success, as in writeStatusFiles.
bool AppBase::writeRefusalStatus(const QString &folder, const QString &message) {
    if (folder.isEmpty())
        return true;
    // The marker goes first: a marker beside the old status file would read as the old result.
    removeStatusFile(folder, appFinishedFile_);
    const QString name = appType_ + kStatusFileSuffix;
    if (writeStatusFile(folder, name, statusLine(1, message)))
        return true;
    // An old or partly written status file would otherwise stay behind and be read as the result
    // of this command.
    removeStatusFile(folder, name);
    emit writeError(kStatusFileErrorKey, statusFileErrorText(folder, name));
    return false;
}

// ---- Identity and registration ----

void AppBase::setupAppInfo() {
    addStandardParams();
    // The preprocessor fills in the moment this source file was compiled, so a build that changes
    // only other files keeps the older time.
    appBuildDate_ = QStringLiteral(__DATE__ " " __TIME__);
    // The rows point at the members, and the loop below copies their text into m_values, where
    // paramValue finds it under these names. It is a snapshot: a member changed after this call
    // keeps its old text in the map.
    const struct {
        const char *key;
        const QString *value;
    } identity[] = {
        {"appTitle_", &appTitle_},
        {"appType_", &appType_},
        {"appShortName_", &appShortName_},
        {"appVersion_", &appVersion_},
        {"appFrameworkVersion_", &appFrameworkVersion_},
        {"appAlias_", &appAlias_},
        {"appUserGuideFileName_", &appUserGuideFileName_},
        {"appFinishedFile_", &appFinishedFile_},
        {"appBuildDate_", &appBuildDate_},
    };
    for (const auto &row : identity)
        m_values.insert(QString::fromLatin1(row.key), *row.value);
}

ParamRecord *AppBase::addParam(QString group, QString paramkey, QString paramname, QString type, QString help,
                               QString defaultValue) {
    return registerParam(group, paramkey, paramname, type, help, defaultValue, "AppBase::addParam");
}

ParamRecord *AppBase::registerParam(const QString &group, const QString &paramkey, QString paramname,
                                    const QString &type, const QString &help, const QString &defaultValue,
                                    const QString &source) {
    // The two name lists keep the order of registration. switchValueAt and optionValueAt index
    // into them, and LogHeader walks them to print what was set.
    if (type == ParamType::kSwitch)
        m_switchNames.append(paramkey);
    else
        m_optionNames.append(paramkey);
    // A password key such as "passwordencode" also makes "password" an accepted option name. Only
    // the first gets a record; the derived name stands in the option list alone, and LogHeader
    // relies on that to withhold its value.
    if (type == ParamType::kPassword) {
        QString plainKey = derivedKey(paramkey);
        if (plainKey == paramkey)
            emit writeLog(
                LogLevel::kWarning,
                "Parameter: " + paramkey +
                    " is a Password style parameter, but does not use 'encode' this means it will not be encoded.",
                source);
        else
            m_optionNames.append(plainKey);
    }
    // A name over the limit is an error in the log but not a refusal: one of 18 characters loses
    // its last 3 and the parameter is registered all the same.
    if (type == ParamType::kFlag && paramname.size() > kFlagNameLength) {
        emit writeLog(LogLevel::kError,
                      "Parameter: " + paramkey + " has a paramname that is too long: " + paramname, source);
        paramname = paramname.left(kFlagNameLength);
    }
    return setParam(group, paramkey, paramname, type, help, defaultValue);
}

// Each "encode" in the key is removed, wherever it stands and only in lower case: "dbencodepw"
// gives "dbpw". A key without it comes back unchanged, which registerParam uses as its test.
QString AppBase::derivedKey(const QString &key) {
    QString plain = key;
    plain.remove(QStringLiteral("encode"));
    return plain;
}

// Within a group a key has one record, so a second registration updates that record in place and
// pointers handed out earlier stay valid. The result is null when the group does not exist.
ParamRecord *AppBase::setParam(QString group, QString paramkey, QString paramname, QString type, QString help,
                               QString defaultValue) {
    QList<ParamRecord *> *list = m_groups.value(group);
    if (!list) {
        emit writeLog(LogLevel::kError,
                      "Tried to set a parameter for a non-existant group, please contact Quillspan Support.",
                      "ZEPConfig::setParam");
        return nullptr;
    }
    for (ParamRecord *record : qAsConst(*list)) {
        if (record->paramkey == paramkey) {
            // The default value stays the one first registered.
            record->paramname = paramname;
            record->group = group;
            record->type = type;
            record->help = help;
            return record;
        }
    }
    ParamRecord *record = new ParamRecord(paramkey, paramname, group, type, help, defaultValue);
    list->append(record);
    // The list owns the new record and m_records only finds it by key. If another group registers
    // the same key later, lookups by key give that newer record, while the first group still lists
    // its own.
    m_records.insert(paramkey, record);
    return record;
}

// Each call adds one alternative, and the keys inside one call belong together. The standard set
// calls this twice for kParams, so kGroup or kParamkey is enough; one call with both keys would
// demand both.
void AppBase::addRequirement(QString name, QStringList keys) { m_requirements[name].append(keys); }

// Unlike requirements, dependencies are not alternatives: checkRequirements demands all of them.
// It follows them by recursion, so names must not depend on each other in a circle.
void AppBase::addDependency(QString name, QString other) { m_dependencies[name].append(other); }

void AppBase::addStandardParams() {
    addParams(kGlobal, std::begin(kBaseStandardParams), std::end(kBaseStandardParams));
    addRequirement(kParams, {kGroup});
    addRequirement(kParams, {kParamkey});
    addRequirement(kManage, {kInpath});
}

// ---- Access ----

QString &AppBase::paramValue(const QString &key) { return m_values[key]; }

// Looking up an unknown key adds it with the value false, just as paramValue adds an empty text.
// The result is a reference, so the same call also serves to set the switch.
bool &AppBase::switchValue(const QString &key) { return m_switches[key]; }

// The index counts options in the order of registration, apart from switches, and must be inside
// the list.
QString AppBase::optionValueAt(int i) { return paramValue(m_optionNames.at(i)); }

bool AppBase::switchValueAt(int i) { return switchValue(m_switchNames.at(i)); }

// Only the exact spelling is found, and null means there is no such record. A derived password
// name therefore gives null here, where paramRecord would find the record behind it.
ParamRecord *AppBase::paramRecordByKey(const QString &key) const { return m_records.value(key); }

// Three spellings are tried in turn: the key itself, the key with "encode" appended, and the key
// without it. So "password" finds the record of "passwordencode" when it has none of its own.
ParamRecord *AppBase::paramRecord(const QString &key) const {
    if (ParamRecord *record = m_records.value(key))
        return record;
    if (ParamRecord *record = m_records.value(key + "encode"))
        return record;
    return m_records.value(derivedKey(key));
}

QList<ParamRecord *> *AppBase::groupParams(const QString &group) const { return m_groups.value(group); }

// True means validate mode, that is, the value is a whole number: "3" gives true and 3. A blank
// value or "abc" gives false and 0. The pointer may be null when only the mode is of interest.
bool AppBase::validateNumber(int *n) {
    bool ok = false;
    int value = m_values.value(kValidate).toInt(&ok);
    if (n)
        *n = ok ? value : 0;
    return ok;
}

// ---- Checks ----

int AppBase::checkParam(QString key) {
    // An empty key counts as present. The value is looked up under the given key alone; the other
    // spellings serve only to find a readable name for the "missing" line. The result is 0 for
    // present and 1 for missing.
    if (key.isEmpty() || !paramValue(key).isEmpty())
        return 0;
    if (ParamRecord *record = m_records.value(key))
        emit writeMissing(key, record->paramname + kMissingOrBlank);
    else if (ParamRecord *variant = paramRecord(key))
        emit writeMissing(variant->paramkey, variant->paramname + kMissingOrBlank);
    else
        emit writeMissing(key, "Missing or blank.");
    return 1;
}

// The loop does not stop at the first missing key, so the user sees all of them at once. An empty
// list passes.
int AppBase::checkParams(QStringList keys) {
    int result = 0;
    for (const QString &key : qAsConst(keys)) {
        int c = checkParam(key);
        if (c != 0)
            result = c;
    }
    return result;
}

// The result is 0 when the requirements are met. The dependencies come first, and the first one
// that fails ends the check with its own messages, before the alternatives of this name are looked
// at.
int AppBase::checkRequirements(QString name) {
    const QStringList dependencies = m_dependencies.value(name);
    for (const QString &other : dependencies) {
        if (other.isEmpty())
            continue;
        int c = checkRequirements(other);
        if (c != 0)
            return c;
    }
    // A name without registered requirements passes once its dependencies have passed. Without
    // this test it would have no alternative to satisfy and would be refused.
    if (!m_requirements.contains(name))
        return 0;
    const QList<QStringList> alternatives = m_requirements.value(name);
    // The first complete alternative wins. With kGroup blank and kParamkey set, the first round
    // reports kGroup as missing and the second returns 0, so "missing" lines may have been sent
    // although the check succeeds.
    for (const QStringList &keys : alternatives) {
        bool missing = false;
        for (const QString &key : keys)
            if (checkParam(key) != 0)
                missing = true;
        if (!missing)
            return 0;
    }
    emit writeWarning(name, kRequiredParameterMissing);
    return 1;
}

// ---- Small reports ----

QByteArray AppBase::pathBytes() { return paramValue(kPath).toUtf8(); }

// An empty progress frame for answers that have no steps to count. It gives the host both the
// start and the end, so a handler that calls it must not send either line itself.
void AppBase::startEndProgress() {
    emit writeProgress(MessageKind::kStartProgress, 0);
    emit writeProgress(MessageKind::kEndProgress);
}

// The result 1 lets a loader that has no implementation return this call directly and fail the
// command.
int AppBase::undefinedMethod(QString name) {
    emit writeWarning("Not defined", "Tried to call undefined method: " + name);
    return 1;
}

void AppBase::appProblem(QString message) { emit writeError(kAppProblemKey, message); }

// The text is masked once, before the log or the message writer gets it, so new code here must use
// text and not rawText.
void AppBase::qMessageOutput(QtMsgType type, const QMessageLogContext &, const QString &rawText) {
    const QString source = QStringLiteral("AppBase::qMessageOutput");
    const QString text = maskSecrets(rawText);
    LogManager *log = LogManager::defaultInstance();
    ZEPMessageWriter *writer = ZEPMessageWriter::instance();
    switch (type) {
    case QtDebugMsg:
    // Debug and information lines go to the log alone; the other levels also reach the host
    // through the message writer.
    case QtInfoMsg:
        log->log(LogLevel::kDebug, text, source);
        break;
    case QtWarningMsg:
        log->log(LogLevel::kWarning, text, source);
        writer->outWarning("options", text);
        break;
    case QtCriticalMsg:
        log->log(LogLevel::kError, text, source);
        writer->outError("options", text);
        break;
    // Qt ends the process once a handler returns from a fatal message, so whatever is to be
    // reported has to be written before that.
    case QtFatalMsg:
        log->log(LogLevel::kCritical, text, source);
        writer->outError("options", text);
        break;
    }
    // A warning or worse that arrives while a command line is being parsed counts as its refusal.
    // Debug lines leave the parsing state as it is.
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    // Taken before the call: what the refusal writes may itself send a message through here.
    if (AppBase *app = std::exchange(parsingApp(), nullptr))
        app->commandLineRefused(text);
}

// Set this before the parse and set it to null after a parse that went well; otherwise the next
// unrelated warning would be handled as a refused command line.
void AppBase::setParsingApp(AppBase *app) { parsingApp() = app; }

void AppBase::commandLineRefused(const QString &) {}

// The new list replaces the old one, so secrets of an earlier command line are no longer masked
// unless they are in it again.
void AppBase::setSecretTexts(const QStringList &secrets) { secretTexts() = secrets; }

// ---- help ----

int AppBase::commandHelp() {
    // The base class has no usage text to send: the command answers with an empty progress frame
    // and the code 1.
    startEndProgress();
    return 1;
}

int AppBase::resultHelp(int n) {
    startEndProgress();
    return n;
}

// ---- params ----

int AppBase::commandParams(QString &message) {
    // A parameter key takes precedence over a group. Without a key the parameters of the group are
    // described; with one, the possible values of that parameter are listed and the group value is
    // not used to find it.
    const QString pk = paramValue(kParamkey);
    if (pk.isEmpty()) {
        QList<ParamRecord *> *list = groupParams(paramValue(kGroup));
        if (!list) {
            message = kNoParametersForGroup;
            emit writeWarning(kGroup, message);
            startEndProgress();
            return 1;
        }
        // The size of the list is the step count for the host. An empty group gives a frame with
        // no lines inside and still succeeds, unlike a group that does not exist.
        emit writeProgress(MessageKind::kStartProgress, list->size());
        for (ParamRecord *record : qAsConst(*list))
            emit writeParams(record->paramkey, record->type, record->paramname, record->help,
                             record->defaultValue);
        emit writeProgress(MessageKind::kEndProgress);
        return 0;
    }

    ParamRecord *record = paramRecordByKey(pk);
    if (!record) {
        message = pk + " does not exist in this Application.";
        emit writeWarning(kParamkey, message);
        startEndProgress();
        return 1;
    }
    // Checked are the names this parameter's group depends on, not the group's own requirements.
    // The first failure ends the command with its code.
    const QStringList groupDependencies = m_dependencies.value(record->group);
    for (const QString &name : groupDependencies) {
        if (name.isEmpty())
            continue;
        int c = checkRequirements(name);
        if (c != 0) {
            startEndProgress();
            message = kGroupRequirementsNotMet;
            return c;
        }
    }
    // The parameter can also need values of its own, for instance to narrow down what is listed.
    // checkParams reports all the blank ones before the command is given up.
    int c = checkParams(record->dependencyKeys.keys());
    if (c != 0) {
        message = "Required params missing.";
        emit writeWarning(kParams, message);
        startEndProgress();
        return c;
    }
    // Held-back "missing" lines of alternatives that did not matter are dropped.
    emit clearMessages();
    return listParamValues(record, message);
}

// In working mode this sends the start line, so each way out below has to send the end line once.
// In validate mode the samples go out without a frame.
int AppBase::listParamValues(ParamRecord *record, QString &message) {
    const QString &type = record->type;
    const QString &key = record->paramkey;
    int n = 0;
    const bool validate = validateNumber(&n);
    if (!validate)
        emit writeProgress(MessageKind::kStartProgress, 0);
    const ValueSource *source = nullptr;
    for (const ValueSource &candidate : kValueSources)
        if (type == *candidate.type)
            source = &candidate;
    if (!source) {
        message = kNoReturnTypeText + type;
        emit writeError(kNoReturnTypeKey, message);
        emit writeProgress(MessageKind::kEndProgress);
        return 1;
    }

    // The code returned in validate mode is the requested number, not the outcome of writing the
    // samples.
    if (validate) {
        // Sample values, without progress lines: a list type, or else "file", "number" or "date".
        if (writeSampleList(type, key))
            return n;
        if (type == ParamType::kFile) {
            for (const char *entry : kFileSamples)
                emit writeFile(key, entry, "");
        } else if (type == ParamType::kNumber) {
            for (const char *entry : kNumberSamples)
                emit writeNumber(key, entry, "");
        } else {
            // Only the date type can arrive here: of the eight types in kValueSources, five have
            // list samples, and file and number are handled above.
            emit writeDate(key, kDateSampleStart, kDateSampleEnd, "");
        }
        return n;
    }

    // The catch-all keeps an exception of a loader from leaving the progress frame open: the error
    // and the end line are still sent and the command fails with 1.
    int result = 1;
    try {
        result = source->load(*this, record);
    } catch (...) {
        message =
            "Application threw an uncaught exception, please contact Quillspan Software Support to fix this issue.";
        emit writeError(kAppProblemKey, message);
        emit writeProgress(MessageKind::kEndProgress);
        return 1;
    }
    emit writeProgress(MessageKind::kEndProgress);
    return result;
}

// False means that the type is not a list, which leaves the samples to the caller.
bool AppBase::writeSampleList(const QString &type, const QString &paramkey) {
    for (const ListSample &sample : kListSamples) {
        if (type == *sample.type) {
            for (int i = 0; i < 3; ++i)
                emit writeList(type, paramkey, sample.keys[i], sample.names[i], "");
            return true;
        }
    }
    return false;
}

// The base class has no source for these lists. The parameter key stands in for the method name in
// the warning, and the command fails with 1.
int AppBase::loadBridgeList(QString paramkey) { return undefinedMethod(paramkey); }
int AppBase::loadDistrictList(QString paramkey) { return undefinedMethod(paramkey); }
int AppBase::loadSchoolList(QString paramkey) { return undefinedMethod(paramkey); }
int AppBase::loadYearList(QString paramkey) { return undefinedMethod(paramkey); }

// A parameter without entries sends no lines and still succeeds; the same holds for numbers.
int AppBase::writeFileValues(ParamRecord *record) {
    for (const QString &entry : qAsConst(record->valueEntries))
        emit writeFile(record->paramkey, entry, "");
    return 0;
}

int AppBase::writeNumberValues(ParamRecord *record) {
    for (const QString &entry : qAsConst(record->valueEntries))
        emit writeNumber(record->paramkey, entry, "");
    return 0;
}

// The entries count by position: two are start and end, three add a text that is passed on as the
// last field. None means there is nothing to report. One entry, or four and more, is a wrong
// registration and fails with 1.
int AppBase::writeDateValues(ParamRecord *record) {
    const QStringList &entries = record->valueEntries;
    switch (entries.size()) {
    case 0:
        return 0;
    case 2:
        emit writeDate(record->paramkey, entries[0], entries[1], "");
        return 0;
    case 3:
        emit writeDate(record->paramkey, entries[0], entries[1], entries[2]);
        return 0;
    default:
        emit writeError("Date Settings Incorrect",
                        "Incorrect application settings for this date parameter: " + record->paramkey);
        return 1;
    }
}

int AppBase::resultParams(int n, QString &message) {
    const QString pk = paramValue(kParamkey);
    // The real answer runs the normal command. Since the validate value is a number,
    // listParamValues then sends its samples instead of loading data.
    if (n == ValidateMode::kRealAnswer)
        return commandParams(message);
    switch (n) {
    case ValidateMode::kFailure:
        // A failed connection is imitated only when values of a parameter were asked for. A group
        // listing needs no connection, so it gets just the empty progress frame.
        if (!pk.isEmpty()) {
            emit writeWarning(kConnection, kRequiredParameterMissing);
            emit writeMissing(kDsn, "DSN missing or blank.");
            message = kGroupRequirementsNotMet;
        }
        startEndProgress();
        break;
    case ValidateMode::kSilent:
        break;
    // The start line goes out without an end, so the host sees a command that began and did not
    // finish.
    case ValidateMode::kProgressStarted:
        emit writeProgress(MessageKind::kStartProgress, 0);
        break;
    case ValidateMode::kUnknownParameter:
        message = pk.isEmpty() ? QString(kNoParametersForGroup) : pk + " does not exist in this App.";
        emit writeWarning(pk.isEmpty() ? kGroup.name() : kParamkey.name(), message);
        startEndProgress();
        break;
    default:
        startEndProgress();
        break;
    }
    return n;
}

// ---- test ----

int AppBase::commandTest(QString group, QString &message) {
    // The start line goes out before the check because endInvalidTest sends only the end line.
    // Both ways out therefore give a complete frame.
    emit writeProgress(MessageKind::kStartProgress, 0);
    int c = checkRequirements(group);
    if (c != 0) {
        endInvalidTest(group, message);
        return c;
    }
    int result = 1;
    try {
        // An exception is turned into an error line and the result 1, and control still reaches
        // the end line below.
        result = testConnection(group, message);
    } catch (...) {
        message =
            appType_ +
            " threw an uncaught exception, please contact Quillspan Software Support to fix this issue.";
        emit writeError(appType_ + " Problem", message);
        result = 1;
    }
    emit writeProgress(MessageKind::kEndProgress);
    return result;
}

// The caller must already have sent the start of the progress; this adds the failed test and the
// end.
void AppBase::endInvalidTest(const QString &group, QString &message) {
    message = kParameterNotValid;
    emit writeTest(MessageKind::kFail, group, message);
    emit writeProgress(MessageKind::kEndProgress);
}

// No requirement is checked and no connection is opened here: the lines depend on the number
// alone, and the number is also the code returned.
int AppBase::resultTest(int n, QString group, QString &message) {
    switch (n) {
    case ValidateMode::kRealAnswer:
        emit writeProgress(MessageKind::kStartProgress, 0);
        emit writeProgressIncrement("Beginning test...");
        message = "Connection Successful.";
        emit writeTest(MessageKind::kSuccess, group, message);
        emit writeProgress(MessageKind::kEndProgress);
        break;
    case ValidateMode::kFailure:
        emit writeProgress(MessageKind::kStartProgress, 0);
        endInvalidTest(group, message);
        break;
    case ValidateMode::kSilent:
        break;
    case ValidateMode::kProgressStarted:
        emit writeProgress(MessageKind::kStartProgress, 0);
        break;
    default:
        startEndProgress();
        break;
    }
    return n;
}

// ---- version ----

int AppBase::commandVersion() {
    emit writeProgress(MessageKind::kStartProgress, 1);
    // The type "Provider" leaves the short name as it is; with any other type a short name "Abc"
    // and the type "Xyz" give "Abc (Xyz)".
    QString vname =
        appType_ == QLatin1String("Provider") ? appShortName_ : appShortName_ + " (" + appType_ + ")";
    // The path is built from the folder of the running program, so the Qt application object must
    // exist by now. Whether the guide is there is not checked.
    QString guide = QCoreApplication::applicationDirPath() + "/help/" + appUserGuideFileName_;
    emit writeVersion(appAlias_, appVersion_, appMinVersion_, vname, guide);
    emit writeProgress(MessageKind::kEndProgress);
    return 0;
}

int AppBase::resultVersion(int n) {
    switch (n) {
    case ValidateMode::kRealAnswer:
        // The code of the real command is dropped, because a validate twin returns the number it
        // was asked for.
        commandVersion();
        break;
    case ValidateMode::kFailure:
        emit writeProgress(MessageKind::kStartProgress, 1);
        break;
    case ValidateMode::kSilent:
        break;
    default:
        startEndProgress();
        break;
    }
    return n;
}

// ---- the shared default result body ----

int AppBase::defaultResult(int n) {
    // There are three outcomes: a start without an end, nothing at all, or an empty frame for the
    // other numbers. The real answer falls into the last group, so a command that uses this body
    // has no answer of its own in validate mode.
    if (n == ValidateMode::kProgressStarted)
        emit writeProgress(MessageKind::kStartProgress, 0);
    else if (n != ValidateMode::kSilent)
        startEndProgress();
    return n;
}

int AppBase::resultExtract(int n) { return defaultResult(n); }
int AppBase::resultDefaults(int n) { return defaultResult(n); }
int AppBase::resultOther(int n) { return defaultResult(n); }

// ---- defaults ----

void AppBase::loadSchoolConf(QDomElement) {}
// commandDefaults calls this right after loadSchoolConf for the same school, before the end line
// of that setting, so lines sent here still belong to it.
void AppBase::endSchoolConf() {}
// An empty text means that the configuration file is looked for directly in each folder below the
// product folder; otherwise in this folder inside it.
QString AppBase::configSubFolder() { return ""; }

// With a configuration folder "/home/u/.config" and the old short name "Abc" the result is
// "/home/u/.config/Rookwarden/Abc". Only the first part is created when it is absent, so the
// caller must not expect the rest to exist.
QString AppBase::AppDataPath() {
    const QString source = QStringLiteral("ZEPConfig::AppDataPath");
    QString appPath = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!appPath.isEmpty())
        QDir().mkpath(appPath);
    if (appPath.isEmpty() || !QFileInfo(appPath).isDir()) {
        emit writeLog(LogLevel::kWarning, "appPath: " + appPath + " doesn't exist or is blank", source);
        return appPath;
    }
    const QString product = QStringLiteral("/") + kProductFolder + "/";
    // Only a null string counts as not set. An empty one that is not null passes and adds nothing
    // after the product folder.
    if (oldShortName_.isNull()) {
        emit writeLog(
            LogLevel::kError,
            "oldShortName_ not defined, please set in ApplicationBase, will try from base appPath folder",
            source);
        return appPath + product;
    }
    emit writeLog(LogLevel::kInformational, "appPath: " + appPath + product + oldShortName_, source);
    return appPath + product + oldShortName_;
}

// True when the XML text nests elements deeper than depth. The DOM reader descends recursively and
// ends the process on a stack overflow, so the depth is measured first with the stream reader, which
// keeps its open elements on a list. A text that is not well-formed is left to the DOM reader's report.
static bool nestsDeeperThan(const QByteArray &content, int depth) {
    QXmlStreamReader reader(content);
    int open = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // The order of the test matters: the counter goes up only for a start element. With a
        // depth of 2, "<a><b><c>" makes it 3 at the third tag and the answer is true without
        // reading further.
        if (token == QXmlStreamReader::StartElement && ++open > depth)
            return true;
        if (token == QXmlStreamReader::EndElement)
            --open;
    }
    return false;
}

// Reads at most limit bytes of the file named by the bytes native into content, opened as every file
// that is named from outside is opened for reading (as the layer's FILE_FLAG_REGULAR_ONLY opens it):
// only a regular file, also behind a link, and never waiting, where a FIFO's open would wait for a
// writer that may never come and a device would never end. The bytes go to the kernel as they are:
// a name given on the command line that is not UTF-8 has no text that would name it. False when it
// cannot be opened or read (a folder too); special then tells that something other than a regular file
// or a folder has the name.
static bool readRegularFile(const QByteArray &native, qint64 limit, QByteArray &content, bool &special) {
    special = false;
    content.clear();
    int fd;
    do {
        // A signal can interrupt the open before it has done anything; the loop then simply tries
        // again. The other failures end the call.
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    // The kind is read from the open descriptor, not from the name, so it describes the very file
    // that is read below even if the name is replaced meanwhile.
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        special = known && !S_ISDIR(st.st_mode);
        ::close(fd);
        return false;
    }
    bool read = true;
    char chunk[64 * 1024];
    while (content.size() < limit) {
        // The last request is cut to what is left of the limit. With 16 MB plus one byte, 256 full
        // chunks of 65536 bytes give 16777216, and the next request asks for a single byte.
        const size_t wanted = size_t(std::min<qint64>(sizeof chunk, limit - content.size()));
        const ssize_t got = ::read(fd, chunk, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes mean the end of the file and leave the result true; a negative count makes it
        // false, and content then holds only what was read before the error.
        read = got >= 0;
        if (got <= 0)
            break;
        content.append(chunk, int(got));
    }
    ::close(fd);
    return read;
}

// A link is not accepted during the search, whereas a path given on the command line may lead
// through one.
static bool holdsConfigFile(const QDir &dir) {
    QFileInfo info(dir.filePath(RKConfig::kFileName));
    return info.isFile() && !info.isSymLink();
}

// The file is found, read within its bounds, measured for depth and only then parsed. Each failure
// on the way writes to the log, sends an empty progress frame to the host and returns 1.
int AppBase::commandDefaults() {
    const QString source = QStringLiteral("ZEPConfig::commandDefaults");
    QString path = paramValue(kPath);
    // A path that is given names its file by the command line's bytes; a found one by its text.
    QByteArray native = pathBytes();
    if (path.isEmpty()) {
        QDir dir(AppDataPath());
        if (!holdsConfigFile(dir)) {
            // The program's own folder has no file, so the search climbs to the product folder and
            // tries all its subfolders. From ".../Rookwarden/Abc" one step is enough. Reaching the
            // root, or a parent that cannot be entered, ends the search.
            while (dir.dirName() != QLatin1String(kProductFolder)) {
                if (dir.isRoot() || !dir.cdUp()) {
                    emit writeProgress(MessageKind::kStartProgress, 0);
                    emit writeLog(LogLevel::kDebug, "Cannot find AppDataPath: " + dir.path(), source);
                    emit writeProgress(MessageKind::kEndProgress);
                    return 1;
                }
            }
            // "." and ".." are never entered: the search stays below the product folder.
            QDirIterator entries(dir.path(),
                                 QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            while (entries.hasNext()) {
                QDir candidate(entries.next());
                // The listing also returns plain files. A QDir made from one does not exist as a
                // folder, so they are skipped here.
                if (!candidate.exists())
                    continue;
                const QString sub = configSubFolder();
                if (!sub.isEmpty() && !candidate.cd(sub))
                    continue;
                // dir moves before the test, so without any match it stays at the last folder
                // tried. The path built from it names no usable file, and the read below then
                // fails and logs it.
                dir = candidate;
                if (holdsConfigFile(dir))
                    break;
            }
        }
        path = dir.absoluteFilePath(RKConfig::kFileName);
        native = path.toUtf8();
    }

    emit writeLog(LogLevel::kDebug, "Path to RKConfig.xml: " + path, source);
    if (path.isEmpty()) {
        emit writeProgress(MessageKind::kStartProgress, 0);
        emit writeLog(LogLevel::kWarning, "No default RKConfig.xml file found", source);
        emit writeProgress(MessageKind::kEndProgress);
        return 1;
    }

    QDomDocument document("rkconfig");
    // Read one byte past the bound, so that a larger file is recognised without being read whole.
    QByteArray content;
    bool special = false;
    if (!readRegularFile(native, kRKConfigMaxBytes + 1, content, special)) {
        emit writeProgress(MessageKind::kStartProgress, 0);
        emit writeLog(LogLevel::kWarning, "Could not open: " + path + (special ? kNotARegularFileText : ""),
                      source);
        emit writeProgress(MessageKind::kEndProgress);
        return 1;
    }
    QString refusal;
    // A file of exactly 16777216 bytes is accepted; the one extra byte asked for above shows that
    // a file is larger. The shift by 20 turns the bound into the 16 of the message. The depth is
    // measured only for a text that was read completely.
    if (content.size() > kRKConfigMaxBytes)
        refusal = "The file is larger than " + QString::number(kRKConfigMaxBytes >> 20) +
                  " MB and was not read: " + path;
    else if (nestsDeeperThan(content, kRKConfigMaxDepth))
        refusal = "The file nests elements deeper than " + QString::number(kRKConfigMaxDepth) +
                  " levels and was not read: " + path;
    if (!refusal.isEmpty()) {
        emit writeProgress(MessageKind::kStartProgress, 0);
        emit writeLog(LogLevel::kWarning, refusal, source);
        emit writeProgress(MessageKind::kEndProgress);
        return 1;
    }
    QString error;
    int line = 0;
    int column = 0;
    // The parse must stay behind the depth test, since that test is what limits the recursion in
    // here. The true switches on namespace processing; error, line and column are filled only when
    // the parse fails.
    if (!document.setContent(content, true, &error, &line, &column)) {
        emit writeLog(LogLevel::kDebug,
                      tr("XML parse error at line %1, column %2: %3").arg(line).arg(column).arg(error),
                      source);
        startEndProgress();
        return 1;
    }

    QDomElement root = document.documentElement();
    if (root.isNull() || root.tagName() != RKConfig::kRKSchoolConfFile) {
        emit writeLog(LogLevel::kDebug, "The file is not a valid RKConfig.xml file.  May be empty.", source);
        startEndProgress();
        return 1;
    }
    // Matching elements are found at any depth below the root, not only among its direct children,
    // and their number is the step count for the host.
    QDomNodeList schools = root.elementsByTagName(RKConfig::kRKSchoolConf);
    emit writeProgress(MessageKind::kStartProgress, schools.count());
    for (int i = 0; i < schools.count(); ++i) {
        QDomNode node = schools.at(i);
        if (!node.isElement())
            continue;
        // The two setting lines enclose whatever the hooks send for one school, so that the host
        // can tell the schools apart.
        emit writeSetting(MessageKind::kStartSetting);
        loadSchoolConf(node.toElement());
        endSchoolConf();
        emit writeSetting(MessageKind::kEndSetting);
    }
    emit writeProgress(MessageKind::kEndProgress);
    return 0;
}

// ---- log style and log header ----

void AppBase::setLogStyle(LogManager *log, QString value) {
    // Both channels stay on for a blank or unknown value. The extract value also keeps both and
    // only records the run style; the other values leave that style unchanged. A null log is
    // allowed, and the run style is still set then.
    int mask = LogManager::kMaskBoth;
    if (value == kOff)
        mask = LogManager::kMaskNone;
    else if (value == kConsoleoff)
        mask = LogManager::kMaskFileOnly;
    else if (value == kFileoff)
        mask = LogManager::kMaskConsoleOnly;
    else if (value == kExtract)
        m_runStyle = kExtract;
    if (log)
        log->setStyle(mask);
}

void AppBase::LogHeader(QString text) {
    const QString source = QStringLiteral("AppBase::LogHeader");
    LogManager::defaultInstance();
    LogManager *log = LogManager::instance("", "", "", appTitle_, appVersion_, appBuildDate_);
    auto fileLine = [&](const QString &message) {
        // The header goes to the file channel alone, at debug level, and so does not appear on the
        // console.
        log->dispatch(LogLevel::kDebug, LogManager::kFileChannel, message, source);
    };
    fileLine("App Framework Version: " + appFrameworkVersion_);
    fileLine(text);
    fileLine("Command: " + paramValue(kCommand));
    // Only switches that are on are named. With none on, an empty line is written in place of the
    // list.
    QStringList set;
    for (const QString &name : qAsConst(m_switchNames))
        if (switchValue(name))
            set.append(name);
    fileLine(set.isEmpty() ? QString() : "Switches: " + set.join(", "));
    // A secret never reaches the log: a password key, and a key derived from one (it has no record of
    // its own), are named without their value.
    for (const QString &key : qAsConst(m_optionNames)) {
        const QString value = paramValue(key);
        if (value.isEmpty())
            continue;
        // The lookup has to be the exact one. A missing record is treated like a password, so an
        // option name that was added without a record is withheld as well, rather than printed
        // with its value.
        ParamRecord *record = paramRecordByKey(key);
        if (!record || record->type == ParamType::kPassword)
            fileLine(key + " is internal only.");
        else
            fileLine(key + "=" + value);
    }
    fileLine("appath=" + paramValue(kApppath));
}
