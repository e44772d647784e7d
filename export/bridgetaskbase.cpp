// The export worker base: import folder, job log, progress total and the entry of one extraction.
#include "bridgetaskbase.h"

#include "attendancecachefiles.h"
#include "importfoldernames.h"
#include "libraries/core/xexception.h"
#include "platform/win32/win32file.h"
#include "platform/win32/win32text.h"
#include "schoolconfigentry.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace {

// Narrow text reaches the host and the log byte for byte, each byte one Latin-1 character.
QString ToQt(const XString &text) { return QString::fromLatin1(text.GetText(), text.GetLength()); }

// Paths go through UTF-16 into the ANSI code page, the form every XFileSpec holds.
XString NarrowPath(const QString &path) {
    XString result;
    result.FromWide(reinterpret_cast<const char16_t *>(path.utf16()), path.size(), 0);
    return result;
}

// Makes folder (absolute) with its missing parents: a null text once it stands, else why the first
// folder that could not be made failed.
QString MakeFolder(const QString &absolute) {
    const QByteArray path = QFile::encodeName(absolute);
    for (int end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/')
            continue;
        const QByteArray part = path.left(end);
        if (::mkdir(part.constData(), 0777) == 0)
            continue;
        const int error = errno;
        struct stat st;
        if (error != EEXIST)
            return qt_error_string(error);
        // Something stands there: a folder to go on in, or a file that no folder can be made in or as.
        if (::stat(part.constData(), &st) != 0)
            return qt_error_string(errno);
        if (!S_ISDIR(st.st_mode))
            return qt_error_string(ENOTDIR);
    }
    return QString();
}

const char *const kNotWindows1252Text =
    "The import folder's path cannot be written in Windows-1252, so this run did not start: ";
const char *const kTooLongText =
    "The import folder's path is %1 characters long, and at most %2 fit, so this run did not start: ";
const char *const kTooManyBytesText =
    "The import folder's path is %1 characters long, %2 bytes in UTF-8, and at most %3 bytes fit, so this run did not start: ";
const char *const kTooManyResolvedBytesText =
    "The import folder's path leads to %1, %2 bytes in UTF-8, and at most %3 bytes fit, so this run did not start: ";
const char *const kLogNameTooLongText =
    "The school value makes the log file's name %1 characters long, and at most %2 fit in the import folder, so this run did not start: ";

const char *const kExecuteFailedText = "Bridge execution failed, consult logs for more information.";
const char *const kUnknownFailureText =
    "Execute failed for an unkown reason, please consult Quillspan support.";

} // namespace

BridgeTaskBase::BridgeTaskBase() : m_schoolConfig(5, CompareSchoolConfigEntries) {}

BridgeTaskBase::~BridgeTaskBase() { m_schoolConfig.DeleteAll(); }

bool BridgeTaskBase::LoadList(const QString &, const QString &, const QString &, const QString &) {
    return NotSetUp("BridgeTaskBase::LoadList");
}

void BridgeTaskBase::JobLog(LogLevel::Level level, const XString &message, const XString &source) {
    EmitJobLog(level, ToQt(message), source);
}

void BridgeTaskBase::JobLogPath(LogLevel::Level level, const XString &message, const XString &source) {
    EmitJobLog(level, AnsiText(message), source);
}

void BridgeTaskBase::EmitJobLog(LogLevel::Level level, const QString &text, const XString &source) {
    if (level == LogLevel::kProgress)
        emit writeProgressIncrement(text);
    else if (level == LogLevel::kProgressWarning)
        emit writeProgressWarning(text);
    emit writeLog(level, text, ToQt(source));
}

void BridgeTaskBase::JobError(LogLevel::Level level, const XString &message, const XString &source) {
    JobLog(level, message, source);
    throw XException(message.GetText(), 0);
}

void BridgeTaskBase::JobErrorPath(LogLevel::Level level, const XString &message, const XString &source) {
    JobLogPath(level, message, source);
    throw XException(message.GetText(), 0);
}

void BridgeTaskBase::PutJobText(const XString &text) {
    emit writeProgressIncrement(ToQt(text));
    JobLog(LogLevel::kInformational, text, "BridgeTaskBase::PutJobText");
}

XString BridgeTaskBase::RunValue(const char *key) const {
    if (!m_runValues)
        return XString();
    return XString(m_runValues->value(QString::fromLatin1(key)));
}

// The folder's path must be held whole: every name of the run is a folder spec's path, Windows-1252
// text of at most XFileSpec::kMaxPathLength characters, and a path that lost a character or its end
// there would name another folder; SQLite takes the cache's path in UTF-8, with its links resolved, within a
// limit in bytes. The room it must leave is the table's (importfoldernames.h). The folder is told first by
// its own limits, which no value of the run changes; the log's name, which holds the school value, comes
// last, so that a long school value is told as the cause it is.
QString BridgeTaskBase::CheckRDEFolder(const QString &folder, const RunFileNames &names) {
    const QString absolute = QDir(folder).absolutePath();
    const std::u16string wide(reinterpret_cast<const char16_t *>(absolute.utf16()), size_t(absolute.size()));
    if (!win32::HasAnsiForm(wide))
        return kNotWindows1252Text + absolute;
    const std::string narrow = win32::Utf16ToAnsi(wide);
    RunFileNames programs = names;
    programs.logFile.clear();
    const int characters = int(narrow.size());
    const int longest = LongestImportFolderPath(programs);
    if (characters > longest)
        return QString(kTooLongText).arg(characters).arg(longest) + absolute;
    // SQLite names the cache by the path the folder's links lead to; a folder not made yet is named
    // so as far as it is there.
    XFileSpec folderSpec(narrow.c_str(), XFileSpec::kUnknownCode, XFileSpec::kUnknownCode);
    folderSpec.SetSystemPath(wide);
    std::u16string resolved;
    FindSqliteOpenPath(folderSpec, 0, resolved);
    const int bytes = int(win32::Utf16ToUtf8(resolved).size());
    const int longestBytes = LongestImportFolderBytes();
    if (bytes > longestBytes && resolved == wide)
        return QString(kTooManyBytesText).arg(characters).arg(bytes).arg(longestBytes) + absolute;
    if (bytes > longestBytes)
        return QString(kTooManyResolvedBytesText)
                   .arg(QString::fromUtf16(resolved.data(), int(resolved.size())), QString::number(bytes),
                        QString::number(longestBytes)) +
               absolute;
    const int longestLog = LongestLogFileName(characters);
    if (names.logFile.size() > longestLog)
        return QString(kLogNameTooLongText).arg(names.logFile.size()).arg(longestLog) + absolute;
    return QString();
}

bool BridgeTaskBase::SetRDEFolder(const QString &folder, const QString &unreachable) {
    // The framework has checked the folder with the names of the run's files by then, those that the
    // same values give here; a run started here alone is checked with them too.
    // The messages are made as text: the folder's narrow form would lose what Windows-1252 lacks.
    static const char *const kSource = "BridgeTaskBase::SetRDEFolder";
    const QString problem =
        CheckRDEFolder(folder, m_runValues ? RunFileNames::ForRun(*m_runValues) : RunFileNames());
    if (!problem.isNull()) {
        emit writeLog(LogLevel::kError, problem, kSource);
        emit writeError("file", problem);
        return false;
    }
    // A path that names no folder is shown as given: its text without the ".." would be another folder.
    const QString absolute = unreachable.isNull() ? QDir(folder).absolutePath() : folder;
    const QString reason = unreachable.isNull() ? MakeFolder(absolute) : unreachable;
    if (!reason.isNull()) {
        const QString message = "Could not create rde folder: " + absolute;
        emit writeLog(LogLevel::kError, message + ": " + reason, kSource);
        emit writeError("file", message);
        return false;
    }
    XString path = NarrowPath(absolute);
    if (path.IsEmpty() || *path[path.GetLength() - 1] != '/')
        path += "/";
    XFileSpec spec(path.GetText(), XFileSpec::kUnknownCode, XFileSpec::kUnknownCode);
    m_rdeFolder = spec;
    return true;
}

int BridgeTaskBase::GetProgressSize(int flags) {
    return CalculateProgressSize(flags, m_setupSize, m_lookupSize, m_importSize, m_dailyAttSize,
                                 m_periodAttSize, m_rdeFolder);
}

int BridgeTaskBase::CalculateProgressSize(int flags, int setup, int lookups, int import, int daily,
                                          int period, const XFileSpec &folder) {
    static const char *const kSource = "BridgeTaskBase::CalculateProgressSize";
    struct Note {
        int count;
        const char *text;
    };
    const Note notes[] = {
        {setup, "Calculating Progress Size: Setup total is 0 or less"},
        {lookups, "Calculating Progress Size: LUT total is 0 or less"},
        {import, "Calculating Progress Size: Import total is 0 or less"},
        {daily, "Calculating Progress Size: Daily Att total is 0 or less"},
        {period, "Calculating Progress Size: Period Att total is 0 or less"},
    };
    for (const Note &note : notes) {
        if (note.count <= 0)
            JobLog(LogLevel::kInformational, note.text, kSource);
    }

    int total = setup + lookups + 2;
    if (flags & RunFlag::kTables)
        total += import;
    if (!(flags & RunFlag::kAttendance))
        return total;

    XDate today;
    today.SetToday();
    XDate updated = ReadSchoolConfigUpdateDate(folder);
    if (!updated.IsSet()) {
        // Without an earlier export the attendance runs from the start of the school year, taken as
        // 3 September of the year it began.
        int year = 0, month = 0, day = 0;
        today.GetYMD(year, month, day);
        updated.SetYMD(month >= 9 ? year : year - 1, 9, 3);
    }
    int days = today.GetDayNumber() - updated.GetDayNumber();
    if (updated >= today)
        days = 1;
    else
        days = days / 6;
    if (days < 1)
        days = 1;
    if (RunValue("filterdaily") != "true" && daily > 0)
        total += days * daily + 1;
    if (RunValue("filterperiod") != "true" && period > 0)
        total += days * period + 1;
    return total;
}

// The whole run is guarded: whatever fails, from the folder to the extraction itself, is logged and
// ends the run as failed, so nothing escapes to the framework.
bool BridgeTaskBase::StartExecution(QMap<QString, QString> values, int flags) {
    bool result = false;
    try {
        JobLog(LogLevel::kProgress, "Starting Execution...");
        m_runValues = &values;
        if (SetRDEFolder(values.value("path"))) {
            JobLogPath(LogLevel::kInformational, XString("RDE Folder is: ") + m_rdeFolder.GetPath());
            m_updateDate = ReadSchoolConfigUpdateDate(m_rdeFolder);
            m_updateDateTime = ReadSchoolConfigUpdateDateTime(m_rdeFolder);
            JobLog(LogLevel::kInformational,
                   XString("Update Date is: ") + m_updateDate.Format("MMM DD YYYY"));
            const int total = GetProgressSize(flags);
            m_progressTotal = total;
            StartProgress(total);
            result = Execute(values, flags);
            if (!result)
                JobLog(LogLevel::kProgress, kExecuteFailedText);
        }
    } catch (const XException &e) {
        // What ends a run is mostly a file's failure, whose text names the file.
        JobLogPath(LogLevel::kError, e.what());
        result = false;
    } catch (...) {
        JobLog(LogLevel::kError, kUnknownFailureText);
        result = false;
    }
    m_runValues = nullptr;
    return result;
}
