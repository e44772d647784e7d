// The command-line spine and the run command: one command per process, ended in finishApp, whose
// result becomes the exit code.
#include "zepconfig.h"

#include "appidentity.h"
#include "apptaskbase.h"
#include "commandkeyword.h"
#include "encodedvalue.h"
#include "folderpath.h"
#include "keywords.h"
#include "libraries/core/optionparser.h"
#include "logmanager.h"
#include "paramrecord.h"
#include "statusfiles.h"
#include "zepmessagewriter.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QTextStream>

#include <cstdlib>
#include <exception>
#include <iterator>

#include <unistd.h>

using namespace Keyword;

namespace {

ZEPConfig::EngineFactory &engineFactory() {
    static ZEPConfig::EngineFactory factory = nullptr;
    return factory;
}

// The standard parameters of every bridge, all in the group "global" with an empty default.
const ParamRow kStandardParams[] = {
    {&kAll, &ParamType::kSwitch, "Extract All Data", "Extract all available data."},
    {&kAtt, &ParamType::kSwitch, "Extract All Data", "Extract all available data."},
    {&kDemo, &ParamType::kSwitch, "Extract All Data", "Extract all available data."},
    {&kHelp2, &ParamType::kSwitch, "Help", "Show command line usage."},
    {&kGroup, &ParamType::kDefault, "Group", "Set group."},
    {&kParamkey, &ParamType::kDefault, "Param Key", "Return parameter information"},
    {&kPath, &ParamType::kFolder, "RDE Folder", "Set the RDE Folder"},
    {&kLogpath, &ParamType::kFolder, "Log Folder", "Set the Log Folder"},
    {&kLog, &ParamType::kDefault, "Log", "Set the logging style."},
    {&kValidate, &ParamType::kDefault, "Validate", "Validate command line interface features."},
    {&kInactivedate, &ParamType::kDefault, "Inactive Date",
     "Include Inactive Staff and Students after this date."},
    {&kYear, &ParamType::kDefault, "SchoolYear", "School Year, hidden used for testing"},
    {&kTeacher, &ParamType::kBridgelist, "Teacher", "List of teachers available in associated bridge"},
};

// The dispatched commands and the status message each leaves when it fails.
struct CommandRow {
    const CommandKeyword *command;
    const char *failureMessage;
};

const CommandRow kCommands[] = {
    {&kParams, "Failed retrieving parameters."}, {&kDefaults, "Failed retrieving default settings."},
    {&kTest, "Failed testing parameters."},      {&kRun, "Failed on extraction."},
    {&kVersion, "Failed retrieving version."},
};

// The canned progress of a run in the validate mode ValidateMode::kRealAnswer.
const char *const kValidateRunSteps[] = {
    "Start Extraction...",
    "Validate Connection Successful, using Oracle (ODBC) with prefix.",
    "Reading Look up Tables",
    "Reading Custom Field List...",
    "Reading Student Transportation...",
    "Reading Student Demographics...",
    "Reading Student Grades...",
    "Reading Student Period Attendance (08/25/2008 to 08/31/2008)...",
    "Reading Cached Period Attendance...",
    "Export complete.",
};

const char *const kFinishedTmp = "finished.tmp";
const char *const kBridgeStatusTmp = "BridgeStatus.tmp";
const char *const kLogSchema = "logSchema";
const char *const kLogFileErrorKey = "Log File Error";
const char *const kFolderInUseKey = "Folder In Use";
const char *const kFolderInUseText = "Another run holds the import folder, so this run did not start: ";
const char *const kFolderLockErrorKey = "Folder Lock Error";
const char *const kFolderLockErrorText =
    "The import folder cannot be locked against another run, so this run did not start: ";
const char *const kFolderHeldByCommandsText =
    "Other commands, not a run, held the import folder for 30 seconds, so this run did not start: ";
const char *const kFolderNameErrorKey = "file";
const char *const kFolderNotUtf8Text =
    "The import folder's path is not valid UTF-8, so this run did not start: ";
const char *const kLeftToTheRunText = "The status files are left to the run that holds the import folder: ";
const char *const kNoStatusFilesText =
    "The folder's path is not valid UTF-8, so this command writes no status files there: ";
const char *const kNoFolderStatusFilesText =
    "The folder's path names no folder, so this command writes no status files there: ";
const char *const kRefusedStatusFilesText =
    "The folder's path is one a run refuses, so this command writes no status files there: ";
const char *const kLogFolderNotUtf8Text =
    "The log folder's path is not valid UTF-8, so the log cannot be written there: ";

// A name inside a folder, with one separator between them whether or not the folder ends in one.
QString inFolder(const QString &folder, const QString &name) {
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder + name : folder + "/" + name;
}

// A folder value as processCommandLine normalises it: a double quote stands for a lost separator.
QString normalisedFolder(QString value) { return value.replace(QLatin1Char('"'), QLatin1Char('/')); }

// Where the value of the last "--option=value" or "--option value" anywhere in arguments (program name
// first) lies: the index of the argument that holds it, with offset at its first character; -1 when
// there is none. A value is an argument the parser would take as one: not an option (a lone "-" is
// text).
int optionArgumentIndex(const QStringList &arguments, const QString &name, int &offset) {
    const QString option = QStringLiteral("--") + name;
    int index = -1;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (arg.startsWith(option + "=")) {
            index = i;
            offset = option.size() + 1;
        } else if (arg == option && i + 1 < arguments.size()) {
            const QString &next = arguments[i + 1];
            if (next.size() <= 1 || !next.startsWith(QLatin1Char('-'))) {
                index = i + 1;
                offset = 0;
            }
        }
    }
    return index;
}

// The bytes of the value of the option name as the program received them; null when there is none.
QByteArray optionBytes(const QStringList &arguments, char **argv, const QString &name) {
    int offset = 0;
    const int index = optionArgumentIndex(arguments, name, offset);
    return index < 0 ? QByteArray() : QByteArray(argv[index]).mid(offset);
}

// Whether bytes are UTF-8: decoding replaces whatever is not, so only UTF-8 comes back unchanged.
bool isUtf8(const QByteArray &bytes) { return QString::fromUtf8(bytes).toUtf8() == bytes; }

// The bytes of the current folder's path; empty when it cannot be had.
QByteArray currentFolderBytes() {
    char *path = ::getcwd(nullptr, 0);
    const QByteArray bytes(path ? path : "");
    std::free(path);
    return bytes;
}

// A folder value's bytes normalised as processCommandLine normalises its text, then read as the kernel
// reads them (resolvedFolderPath); its text is what every user of the folder opens. Bytes that name no
// folder keep their own form, made absolute, for the messages that tell so.
ZEPConfig::FolderArgument resolvedFolder(QByteArray bytes) {
    ZEPConfig::FolderArgument folder;
    folder.given = bytes;
    if (bytes.isNull())
        return folder;
    bytes.replace('"', '/');
    const QByteArray current = currentFolderBytes();
    const ResolvedFolderPath resolved = resolvedFolderPath(bytes, current);
    if (resolved.namesFolder()) {
        folder.bytes = resolved.path;
    } else {
        folder.bytes = bytes.startsWith('/') ? bytes : current + '/' + bytes;
        while (folder.bytes.endsWith('/'))
            folder.bytes.chop(1);
        folder.unreachable = QString::fromUtf8(resolved.unfollowed) + ": " + qt_error_string(resolved.error);
    }
    folder.text = QString::fromUtf8(folder.bytes);
    return folder;
}

// "defaults" takes "path" as the file RKConfig.xml; its status files belong in that file's folder,
// never in a folder made in place of the file name.
QString defaultsStatusFolder(const QString &path) {
    if (path.isEmpty())
        return path;
    QFileInfo info(path);
    return info.isDir() ? path : info.absolutePath();
}

} // namespace

ZEPConfig::ZEPConfig() {
    appFrameworkVersion_ = AppIdentity::kFrameworkVersion;
    appType_ = AppIdentity::kType;
    m_worker = createEngine();
    m_groups.insert(kConnection, new QList<ParamRecord *>());
    m_groups.insert(kSchool, new QList<ParamRecord *>());

    if (LogManager *log = LogManager::namedInstance(appShortName_)) {
        connect(m_worker, &AppTaskBase::writeLog, log, &LogManager::log);
        // The run goes on without its whole log, but the host is told.
        connect(log, &LogManager::fileWriteFailed, this,
                [this](const QString &message) { emit writeWarning(kLogFileErrorKey, message); });
    }

    // The worker's tree, hidden, status and manage signals stay unconnected: it never emits them.
    if (ZEPMessageWriter *writer = ZEPMessageWriter::instance())
        connectSharedMessageSignals(m_worker, writer);
}

// The records are released by AppBase; the worker lives on until the process ends.
ZEPConfig::~ZEPConfig() = default;

void ZEPConfig::setEngineFactory(EngineFactory factory) { engineFactory() = factory; }

AppTaskBase *ZEPConfig::createEngine() {
    EngineFactory factory = engineFactory();
    return factory ? factory() : new AppTaskBase();
}

LogManager *ZEPConfig::setupLogManager(QString shortName, QString, QString) {
    return LogManager::instance(shortName, "", "", "", "", "");
}

void ZEPConfig::cleanupApp() {}

ParamRecord *ZEPConfig::addParam(QString group, QString paramkey, QString paramname, QString type,
                                 QString help, QString defaultValue) {
    ParamRecord *record =
        registerParam(group, paramkey, paramname, type, help, defaultValue, "ZEPConfig::addParam");
    if (!record)
        return record;
    if (m_optionNames.contains(kDistrict) && (paramkey == kSchool2 || paramkey == kYear))
        record->addDependency(kDistrict);
    if (paramkey == kYear)
        record->addDependency(kSchool2);
    return record;
}

void ZEPConfig::addStandardParams() {
    addParams(kGlobal, std::begin(kStandardParams), std::end(kStandardParams));
    addRequirement(kParams, {kGroup});
    addRequirement(kParams, {kParamkey});
    addRequirement(kTest, {kGroup});
    addRequirement(kRun, {kPath});
    addDependency(kRun, kConnection);
    addDependency(kRun, kSchool);
}

QStringList ZEPConfig::secretKeys() const {
    QStringList keys;
    for (ParamRecord *record : m_records) {
        if (record && record->type == ParamType::kPassword) {
            keys.append(record->paramkey);
            keys.append(derivedKey(record->paramkey));
        }
    }
    return keys;
}

QStringList ZEPConfig::maskedArguments(const QStringList &arguments, QStringList *secrets) const {
    const QStringList keys = secretKeys();
    QStringList found;
    auto hide = [&](const QString &key, const QString &value) {
        if (value.isEmpty())
            return;
        found.append(value);
        if (derivedKey(key) != key)
            found.append(decodeEncodedValue(value));
    };
    // A declared name after a secret key is read as that option, not as the key's value.
    auto declared = [&](const QString &arg) {
        if (!arg.startsWith(QLatin1String("--")))
            return false;
        const QString name = arg.mid(2).section(QLatin1Char('='), 0, 0);
        return m_optionNames.contains(name) || m_switchNames.contains(name);
    };
    QStringList masked;
    QList<bool> hidden;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        masked.append(arg);
        hidden.append(false);
        if (i == 0 || !arg.startsWith(QLatin1String("--")) || arg.size() == 2)
            continue;
        const QString body = arg.mid(2);
        const int eq = body.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? body : body.left(eq);
        if (!keys.contains(name))
            continue;
        if (eq >= 0) {
            hide(name, body.mid(eq + 1));
            masked.last() = "--" + name + "=" + OptionParser::kHiddenText;
            hidden.last() = true;
        } else if (i + 1 < arguments.size() && arguments[i + 1] != QLatin1String("--") &&
                   !declared(arguments[i + 1])) {
            // The next argument is the value, or, when the parser rejects it (it begins with "-"), was
            // meant to be.
            hide(name, arguments[i + 1]);
            masked.append(OptionParser::kHiddenText);
            hidden.append(true);
            ++i;
        }
    }
    // A secret given again elsewhere, as a whole argument or as the value after "=", is hidden too.
    for (int i = 1; i < masked.size(); ++i) {
        if (hidden[i])
            continue;
        const QString &arg = masked[i];
        const int eq = arg.startsWith(QLatin1String("--")) ? arg.indexOf(QLatin1Char('=')) : -1;
        if (found.contains(arg))
            masked[i] = OptionParser::kHiddenText;
        else if (eq >= 0 && found.contains(arg.mid(eq + 1)))
            masked[i] = arg.left(eq + 1) + OptionParser::kHiddenText;
    }
    if (secrets)
        *secrets = found;
    return masked;
}

void ZEPConfig::printUsage(const QString &programName) {
    QString text = programName + "\n" + " [" + kCommand + "]\n";
    for (const QString &name : qAsConst(m_switchNames))
        text += "  [--" + name + "]\n";
    for (const QString &name : qAsConst(m_optionNames)) {
        ParamRecord *record = paramRecordByKey(name);
        if (record && ParamType::kNoValueTypes.contains(record->type))
            continue;
        text += "   [--" + name + "=value]\n";
    }
    QTextStream &err = StdStreams::err();
    err << "Usage: "
        << "\n"
        << text << "\n";
    err.flush();
}

int ZEPConfig::processCommandLine(int argc, char **argv) {
    const QString source = QStringLiteral("ZEPConfig::processCommandLine");
    LogManager *log = setupLogManager(appShortName_, "", "");
    m_programPath = argc > 0 ? QString::fromUtf8(argv[0]) : QString();
    paramValue(kApppath) = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString();

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromUtf8(argv[i]));
    // The folders reach the program as bytes: they are resolved on those, before any refusal needs the
    // import folder, so that bytes that are not UTF-8 are still seen as such.
    m_pathFolder = resolvedFolder(optionBytes(arguments, argv, kPath));
    m_logFolder = resolvedFolder(optionBytes(arguments, argv, kLogpath));
    QStringList secrets;
    const QStringList loggable = maskedArguments(arguments, &secrets);
    setSecretTexts(secrets);
    for (const QString &arg : loggable)
        emit writeLog(LogLevel::kDebug, "Arguments: " + arg, source);

    OptionParser parser(argc, argv);
    parser.AddArgument(kCommand, paramValue(kCommand));
    for (const QString &name : qAsConst(m_switchNames))
        parser.AddSwitch(name, switchValue(name));
    const QStringList secretNames = secretKeys();
    for (const QString &name : qAsConst(m_optionNames))
        parser.AddLongOption(name, paramValue(name), "", secretNames.contains(name));
    parser.SetHiddenTexts(secrets);
    qInstallMessageHandler(AppBase::qMessageOutput);
    setParsingApp(this);
    const bool parsed = parser.Parse();
    setParsingApp(nullptr);
    emit writeLog(LogLevel::kDebug, QString("Parsing arguments ") + (parsed ? "succeeded." : "failed."),
                  "ZEPConfig:::processCommandLine");

    const QString command = paramValue(kCommand);
    if (!parsed || command == kHelp || switchValue(kHelp2)) {
        printUsage(parser.ProgramName());
        return finishApp(commandHelp(), "", "args: " + loggable.join(", "));
    }

    for (const QString &name : qAsConst(m_optionNames)) {
        ParamRecord *record = paramRecordByKey(name);
        if (!record)
            continue;
        QString &value = paramValue(name);
        if (record->type == ParamType::kFolder || record->type == ParamType::kFile) {
            // A folder typed in double quotes with a final separator arrives with a double quote in its
            // place.
            value = normalisedFolder(value);
        } else if (record->type == ParamType::kPassword && !value.isEmpty()) {
            const QString plainKey = derivedKey(name);
            if (plainKey != name) {
                bool malformed = false;
                paramValue(plainKey) = decodeEncodedValue(value, &malformed);
                if (malformed)
                    emit writeLog(LogLevel::kWarning,
                                  "The encoded value of " + name +
                                      " has an odd length or a symbol outside \"" + kEncodedValueAlphabet +
                                      "\"; it was decoded as far as it is readable.",
                                  source);
            }
        }
    }

    // The parser decides which argument gives a folder; the bytes found before it stand only while
    // they are that value.
    const struct {
        const CommandKeyword *key;
        FolderArgument *folder;
    } folders[] = {{&kPath, &m_pathFolder}, {&kLogpath, &m_logFolder}};
    for (const auto &entry : folders) {
        const QString &value = paramValue(*entry.key);
        if (normalisedFolder(QString::fromUtf8(entry.folder->given)) != value)
            *entry.folder = resolvedFolder(value.toUtf8());
    }

    int n = 0;
    const bool validate = validateNumber(&n);

    int c = checkRequirements(command);
    if (c != 0) {
        startEndProgress();
        if (command == kRun)
            refuseRun(m_pathFolder.text, kRequiredParameterMissing);
        return finishApp(c, "", "");
    }

    const QString path = m_pathFolder.text;
    setLogStyle(log, paramValue(kLog));

    int flags = RunFlag::kAll;
    if (switchValue(kAll))
        flags = RunFlag::kAll;
    if (switchValue(kDemo))
        flags = RunFlag::kTables;
    if (switchValue(kAtt))
        flags &= RunFlag::kAttendance;

    return dispatchCommand(command, path, flags, validate, n);
}

int ZEPConfig::dispatchCommand(const QString &command, const QString &path, int flags, bool validate, int n) {
    const CommandRow *row = nullptr;
    for (const CommandRow &candidate : kCommands)
        if (command == *candidate.command)
            row = &candidate;
    // Another command given the folder of a running run does its work, but a status file or marker
    // of its own there would tell the host that the run has ended. It holds the folder's lock shared
    // while it clears the earlier files and again while it puts its own in place (holdStatusChange:
    // only for the renames, the files are written ahead), so that a run cannot take the folder in the
    // middle; a folder a run holds at the first look stays the run's to the end.
    const bool run = command == kRun;
    QString folder = run ? path : command == kDefaults ? defaultsStatusFolder(path) : path;
    // A folder that a run refuses gets nothing from another command either, as a refused run leaves it
    // alone: no folder is made for it, no lock and no status file.
    if (!run && !folder.isEmpty()) {
        const QString refusal = statusFolderRefusal(folder);
        if (!refusal.isNull()) {
            emit writeLog(LogLevel::kInformational, refusal, "ZEPConfig::dispatchCommand");
            folder.clear();
        }
    }
    if (!run && !holdStatusFolder(folder, false))
        folder.clear();
    m_sharesStatusFolder = !run;
    auto finish = [&](int code, const QString &message) { return finishApp(code, folder, message); };
    if (!row) {
        m_folderLock.release();
        appProblem("This command has not been defined: " + command);
        return finish(1, "Command not defined.");
    }

    // Nothing of the run may touch its folder before it holds it alone; a run refused because another
    // run holds it leaves the folder, status files included, to that run. A folder that cannot be
    // made is told as such, not as a lock file that cannot be opened.
    if (run && (!checkImportFolderName(path) || !makeImportFolder(path) || !lockImportFolder(path)))
        return finishApp(1, "", "");
    const QString failure = row->failureMessage;
    // The end-of-command files of an earlier command must not outlive the start of this one, or a
    // command that dies would read as that command's result.
    removeStatusFiles(folder);
    if (!run)
        m_folderLock.release();
    // One guard around the handler: an escaping exception ends the command as a failure with its
    // status files, instead of ending the process.
    try {
        if (command == kParams) {
            QString message;
            int result = validate ? finishApp(resultParams(n, message), "", "") : commandParams(message);
            if (result == 1)
                message = failure;
            return finish(result, message);
        }
        if (command == kDefaults)
            return finish(validate ? resultDefaults(n) : commandDefaults(), failure);
        if (command == kTest) {
            QString message = failure;
            LogHeader("");
            const QString group = paramValue(kGroup);
            int result = validate ? resultTest(n, group, message) : commandTest(group, message);
            return finish(result, message);
        }
        if (run) {
            prepareExtract(m_defaultLog, path);
            return finish(validate ? resultExtract(n) : runExtract(flags), failure);
        }
        return finish(validate ? resultVersion(n) : commandVersion(), failure);
    } catch (const std::exception &e) {
        appProblem(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        appProblem("The command ended with an exception of unknown type.");
    }
    return finish(1, failure);
}

void ZEPConfig::commandLineRefused(const QString &reason) {
    // "help" and the switch "help" ask for the usage; only a refused run has a result to leave.
    if (paramValue(kCommand) == kRun && !switchValue(kHelp2))
        refuseRun(m_pathFolder.text, reason);
}

void ZEPConfig::refuseRun(const QString &path, const QString &message, bool makeLockFile) {
    // A path that is not UTF-8 lost bytes in its text, which names another folder or none; a path the
    // kernel cannot walk names none.
    if (path.isEmpty() || !pathIsUtf8() || !m_pathFolder.namesFolder() || !QFileInfo(path).isDir())
        return;
    // Only another run keeps the folder from the refusal. A lock file that cannot be opened or locked
    // means that no run can hold the folder either, and other commands that held it for the whole
    // wait are no run, so the earlier result is replaced all the same. The status is written under
    // the lock, so that a run starting at the same moment either waits for it or holds the folder
    // first and keeps it.
    const FolderLock::Outcome outcome =
        makeLockFile
            ? m_folderLock.acquire(path, false, FolderLock::kRunAttempts, FolderLock::kCommandAttempts)
            : m_folderLock.acquireLeavingNoFile(path, FolderLock::kRunAttempts, FolderLock::kCommandAttempts);
    if (outcome == FolderLock::Outcome::kBusy) {
        emit writeLog(LogLevel::kInformational, kLeftToTheRunText + QDir(path).absolutePath(),
                      "ZEPConfig::refuseRun");
        return;
    }
    writeRunRefusal(path, message);
    // A lock file made for this refusal alone goes with the lock, which a run waits for no longer.
    m_folderLock.release();
}

void ZEPConfig::writeRunRefusal(const QString &path, const QString &message) {
    removeStatusFile(path, kFinishedTmp);
    writeRefusalStatus(path, message);
}

bool ZEPConfig::holdStatusFolder(const QString &folder, bool createFolder) {
    if (folder.isEmpty() || m_folderLock.share(folder, createFolder) != FolderLock::Outcome::kBusy)
        return true;
    // Any other outcome leaves nothing to keep the files from: a lock file that cannot be opened or
    // locked cannot be held by a run either, and a file system without locks has no holders at all.
    emit writeLog(LogLevel::kInformational, kLeftToTheRunText + QDir(folder).absolutePath(),
                  "ZEPConfig::dispatchCommand");
    return false;
}

bool ZEPConfig::holdStatusChange(const QString &folder) {
    return !m_sharesStatusFolder || holdStatusFolder(folder, true);
}

void ZEPConfig::releaseStatusChange() {
    if (m_sharesStatusFolder)
        m_folderLock.release();
}

QByteArray ZEPConfig::pathBytes() {
    QByteArray bytes = m_pathFolder.given;
    bytes.replace('"', '/');
    return QString::fromUtf8(bytes) == paramValue(kPath) ? bytes : AppBase::pathBytes();
}

bool ZEPConfig::pathIsUtf8() const { return isUtf8(m_pathFolder.bytes); }

QString ZEPConfig::importFolderRefusal(const QString &path) const {
    if (path.isEmpty() || !m_worker)
        return QString();
    // The folder must leave room for the run's own names too, the log's with the school value in it:
    // the names the worker counts again from the same values when it makes the folder.
    return pathIsUtf8() ? m_worker->CheckRDEFolder(path, RunFileNames::ForRun(paramValues()))
                        : kFolderNotUtf8Text + QDir(path).absolutePath();
}

QString ZEPConfig::statusFolderRefusal(const QString &folder) const {
    // No text of the program names the folder of a path that is not UTF-8 whole: the text would name
    // another folder, or one made for it.
    if (!pathIsUtf8())
        return kNoStatusFilesText + folder;
    const QString reason = importFolderRefusal(folder);
    if (!reason.isNull())
        return kRefusedStatusFilesText + QDir(folder).absolutePath() + " (" + reason + ")";
    // Every file below a path the kernel cannot walk fails to open, and its text without the ".." would
    // be another folder; it is named as given, as a run names it.
    if (!m_pathFolder.namesFolder())
        return kNoFolderStatusFilesText + m_pathFolder.text + " (" + m_pathFolder.unreachable + ")";
    return QString();
}

bool ZEPConfig::checkImportFolderName(const QString &path) {
    const QString reason = importFolderRefusal(path);
    if (reason.isNull())
        return true;
    emit writeError(kFolderNameErrorKey, reason);
    refuseRun(path, reason, false);
    return false;
}

QString ZEPConfig::logPrefix() const { return RunFileNames::LogPrefix(paramValues()); }

bool ZEPConfig::makeImportFolder(const QString &path) {
    if (path.isEmpty())
        return true;
    const bool made = !m_worker || m_worker->SetRDEFolder(path, m_pathFolder.unreachable);
    return made && m_pathFolder.namesFolder();
}

bool ZEPConfig::lockImportFolder(const QString &path) {
    if (path.isEmpty())
        return true;
    const FolderLock::Outcome outcome =
        m_folderLock.acquire(path, true, FolderLock::kRunAttempts, FolderLock::kCommandAttempts);
    switch (outcome) {
    case FolderLock::Outcome::kHeld:
        return true;
    case FolderLock::Outcome::kBusy:
        emit writeError(kFolderInUseKey, kFolderInUseText + QDir(path).absolutePath());
        return false;
    case FolderLock::Outcome::kShared:
    case FolderLock::Outcome::kUnavailable: {
        // No run holds the folder: the earlier result is replaced all the same. Beside other commands
        // the refusal holds it shared while it writes, so that a run taking it next waits for that.
        const bool shared = outcome == FolderLock::Outcome::kShared;
        const QString reason =
            (shared ? kFolderHeldByCommandsText : kFolderLockErrorText) + m_folderLock.errorText();
        emit writeError(kFolderLockErrorKey, reason);
        writeRunRefusal(path, reason);
        m_folderLock.release();
        return false;
    }
    case FolderLock::Outcome::kUnsupported:
        break;
    }
    m_lockWarning = "The import folder cannot be locked against another run: " + m_folderLock.errorText() +
                    ". Its file system offers no locks, so this run goes on without one.";
    return true;
}

void ZEPConfig::prepareExtract(LogManager *log, const QString &path) {
    // The log folder is resolved as the import folder is. One that no text names whole is a folder the
    // log cannot be written to: its text would name another folder, which would be made for it. So is
    // one whose path names no folder, and nothing is made for it either.
    const bool ownFolder = !m_logFolder.text.isEmpty();
    const QString logFolder = ownFolder ? m_logFolder.text : path;
    const bool nameable = !ownFolder || isUtf8(m_logFolder.bytes);
    const bool usable = nameable && (!ownFolder || m_logFolder.namesFolder());
    const QString prefix = logPrefix();
    if (usable)
        log->setLogFolder(logFolder);
    if (!usable || !log->setLogName(prefix)) {
        const QString documents = documentsFolder();
        const QString fallback = inFolder(documents, prefix);
        const QString unusable = nameable ? "Could not write to: " + inFolder(logFolder, prefix)
                                          : kLogFolderNotUtf8Text + logFolder;
        emit writeError(kLogFileErrorKey, unusable + ". Will now write to: " + fallback);
        log->setLogFolder(documents);
        if (!log->setLogName(prefix))
            emit writeError(kLogFileErrorKey,
                            "Could not write to: " + fallback + ". The run has no log file.");
    }
    // Told once the log file is open, so that the file keeps it as well.
    if (!m_lockWarning.isEmpty())
        emit writeLog(LogLevel::kWarning, m_lockWarning, "ZEPConfig::lockImportFolder");
    removeStatusFile(path, kFinishedTmp);
    bool unreadable = false;
    paramValue(kLogSchema) = statusFileSucceeded(path, kBridgeStatusTmp, &unreadable) ? "false" : "true";
    // The host learns the run's result from the end-of-command files; this one only says that it runs.
    // A file that could not be read nor written is told of once.
    if (!writeStatusFile(path, kBridgeStatusTmp, statusTimeText() + MessageKind::kTab + "Extract Running"))
        emit writeWarning(kStatusFileErrorKey, statusFileErrorText(path, kBridgeStatusTmp));
    else if (unreadable)
        emit writeWarning(kStatusFileErrorKey,
                          "Could not read the status file: " + QDir(path).filePath(kBridgeStatusTmp));
    LogHeader("");
    if (paramValue(kLog) == kExtract)
        log->setStyle(LogManager::kMaskFileOnly);
}

int ZEPConfig::runExtract(int flags) {
    // The log is reached through the pointer kept since construction: asking for the process-wide log
    // again would write one more header block into the open log file.
    LogManager *log = m_defaultLog;
    if (m_runStyle == kExtract)
        setLogStyle(log, kConsoleoff);

    // StartExecution is a slot of the export worker, which this layer does not see; a worker without
    // it cannot run an extraction.
    bool ok = false;
    // The engine makes and fills the folder that the lock, the status files and the log's copy use.
    QMap<QString, QString> values = m_values;
    values[kPath] = m_pathFolder.text;
    bool invoked = m_worker &&
                   QMetaObject::invokeMethod(
                       m_worker, "StartExecution", Qt::DirectConnection, Q_RETURN_ARG(bool, ok),
                       QArgument<QMap<QString, QString>>("QMap<QString,QString>", values), Q_ARG(int, flags));
    if (!invoked) {
        ok = false;
        emit writeLog(LogLevel::kError, "The worker cannot run an extraction.", "ZEPConfig::runExtract");
    }
    // The copy replaces an older one of the same name and is skipped when the log already lies there.
    // A run without a log file was told so when it started.
    QString reason;
    const QString &folder = m_pathFolder.text;
    if (QFileInfo::exists(log->logFilePath()) && !log->copyLogFileTo(folder, &reason))
        emit writeWarning(kLogFileErrorKey, "Could not copy the log file " + log->logFilePath() + " into " +
                                                folder + ": " + reason);
    return ok ? 0 : 1;
}

int ZEPConfig::resultExtract(int n) {
    // Only the real-answer case has an answer of its own; every other number answers as the shared
    // default body.
    if (n != ValidateMode::kRealAnswer)
        return defaultResult(n);
    emit writeProgress(MessageKind::kStartProgress, int(std::size(kValidateRunSteps)));
    for (const char *step : kValidateRunSteps)
        emit writeProgressIncrement(step);
    emit writeProgress(MessageKind::kEndProgress);
    return n;
}

int ZEPConfig::loadList(QString paramkey) {
    writeSampleList(ParamType::kList, paramkey);
    int n = 0;
    return validateNumber(&n) ? n : 0;
}
