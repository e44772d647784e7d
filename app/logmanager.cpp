// The log's two channels: console lines for the host's console view, and the dated log file of a run.
// The file keeps the text as it came; a console line is forced onto one line, because the host reads
// standard output line by line and field by field.
#include "logmanager.h"

#include "keywords.h"
#include "libraries/core/xexception.h"
#include "libraries/core/xfilereplacement.h"
#include "platform/win32/win32time.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

LogManager *processLog = nullptr;

const QString kSetupSource = QStringLiteral("LogManager::setupLogFile");
const QString kRule = QString(73, QLatin1Char('-'));

// Time and date texts in the C locale, so month names and digits never follow the user's locale.
QString timeOfDay(const QDateTime &now) {
    return QLocale::c().toString(now.time(), QStringLiteral("hh:mm:ss"));
}

} // namespace

QDateTime localNow() {
    win32::SYSTEMTIME st = {};
    win32::GetLocalTime(&st);
    return QDateTime(QDate(st.wYear, st.wMonth, st.wDay), QTime(st.wHour, st.wMinute, st.wSecond));
}

LogManager *LogManager::instance(const QString &appName, const QString &prefix, const QString &folder,
                                 const QString &title, const QString &version, const QString &buildDate) {
    if (!processLog) {
        // Lives until the process ends: every part of the program may log until the very end.
        processLog = new LogManager(appName, prefix, folder);
    } else {
        if (!appName.isEmpty())
            processLog->m_appName = appName;
        if (!prefix.isEmpty())
            processLog->m_prefix = prefix;
    }
    processLog->writeHeader(title, version, buildDate);
    return processLog;
}

LogManager *LogManager::defaultInstance() {
    return instance(QString(), QString(), QString(), QString(), QString(), QString());
}

LogManager *LogManager::namedInstance(const QString &appName) {
    return instance(appName, QString(), QString(), QString(), QString(), QString());
}

LogManager::LogManager(const QString &appName, const QString &prefix, const QString &folder)
    : QObject(nullptr), m_appName(appName), m_prefix(prefix) {
    for (int level = LogLevel::kNone; level <= LogLevel::kProprietary; ++level)
        m_levelNames.insert(level, LogLevel::name(level));
    setLogFolder(folder);
}

LogManager::~LogManager() { closeLogFile(); }

void LogManager::log(int logLevel, QString message, QString method) {
    for (int channel : {kConsoleChannel, kFileChannel})
        if (m_mask & channel)
            dispatch(logLevel, channel, message, method);
}

void LogManager::dispatch(int level, int channel, const QString &message, const QString &source) {
    const unsigned rank = static_cast<unsigned>(level);
    if (channel == kConsoleChannel && rank <= LogLevel::kInformational)
        writeConsoleLine(level, message, source);
    else if (channel == kFileChannel && rank <= LogLevel::kProprietary && m_file && QFile::exists(m_filePath))
        writeFileLine(level, message, source);
}

void LogManager::setStyle(int mask) { m_mask = mask; }

void LogManager::setLogFolder(const QString &folder) {
    if (folder.isEmpty())
        return;
    m_folder = folder;
    QDir().mkpath(folder);
    setupLogFile();
}

bool LogManager::setLogName(const QString &prefix) {
    if (prefix.isEmpty())
        return true;
    m_prefix = prefix;
    return setupLogFile();
}

QString LogManager::fileNameFor(const QString &prefix) {
    return prefix + QLatin1Char('-') + QLocale::c().toString(localNow().date(), LogKeyword::kDatePattern) +
           QStringLiteral(".log");
}

bool LogManager::setupLogFile() {
    if (m_folder.isEmpty() || m_prefix.isEmpty()) {
        log(LogLevel::kDebug, QStringLiteral("Filename or path not set, cannot setup log file."),
            kSetupSource);
        return false;
    }
    const QString path = QDir(m_folder).filePath(fileNameFor(m_prefix));

    closeLogFile();
    m_writeFailureTold = false;
    m_file = new QFile;
    m_filePath = path;
    const bool opened = openLogFile(*m_file, path);
    m_fileStream = new QTextStream(m_file);
    m_fileStream->setCodec("UTF-8");

    pruneLogFiles(path);

    if (opened) {
        log(LogLevel::kInformational, QStringLiteral("Log file ") + path + QStringLiteral(" setup."),
            kSetupSource);
        return true;
    }
    log(LogLevel::kError, QStringLiteral("Log file ") + path + QStringLiteral(" cannot be opened."),
        kSetupSource);
    return false;
}

// Appending creates a missing file and never truncates one of an earlier run of the day. The folder
// may be one that others write to: a link planted under the log's name would carry the log to its
// target, and a FIFO would stall the run at its open. So the name is never followed, the open never
// waits, and only a regular file is taken.
bool LogManager::openLogFile(QFile &file, const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    return file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle);
}

// Keeps the newest log files of this prefix. Only names of exactly prefix-yyyy-MM-dd.log count, so a
// longer prefix that begins with this one ("TVK-1" and "TVK-12") is never touched, and the file just
// opened is never removed, whatever dates other files carry.
void LogManager::pruneLogFiles(const QString &path) {
    const QFileInfo current(path);
    QDir dir = current.dir();
    const QRegularExpression pattern(QStringLiteral("^") + QRegularExpression::escape(m_prefix) +
                                     QStringLiteral("-[0-9]{4}-[0-9]{2}-[0-9]{2}\\.log$"));
    QStringList names;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo &entry : entries)
        if (pattern.match(entry.fileName()).hasMatch())
            names << entry.fileName();
    std::sort(names.begin(), names.end());

    int count = names.size();
    for (const QString &name : names) {
        if (count <= kKeptLogFiles)
            break;
        if (name == current.fileName())
            continue;
        dir.remove(name);
        --count;
    }
}

void LogManager::writeConsoleLine(int level, const QString &message, const QString &source) {
    QTextStream &out = LogKeyword::consoleStream();
    out << LogKeyword::kLog << LogKeyword::kTab << levelName(level) << LogKeyword::kTab
        << timeOfDay(localNow()) << LogKeyword::kTab << oneLineField(source) << LogKeyword::kTab
        << oneLineField(message) << '\n';
    out.flush();
}

void LogManager::writeFileLine(int level, const QString &message, const QString &source) {
    const QString line = m_appName + QLatin1Char(':') + timeOfDay(localNow()) + QStringLiteral(": ") +
                         levelName(level) + QLatin1Char(' ') + source + QStringLiteral(": ") + message;
    if (level == LogLevel::kProprietary)
        writeFileText(LogKeyword::kProprietary + QLatin1Char(':') +
                      QString::fromLatin1(line.toUtf8().toBase64()));
    else
        writeFileText(line);
}

void LogManager::writeFileText(const QString &text) {
    if (!m_file || !m_file->isOpen())
        return;
    errno = 0;
    *m_fileStream << text << "\r\n";
    m_fileStream->flush();
    // A write cut short leaves the file's error without a text; the call that failed after it says why.
    const int error = errno;
    if (m_fileStream->status() == QTextStream::Ok && m_file->error() == QFileDevice::NoError)
        return;
    // A failed stream would drop every later line without a word. Both keep the text they could not
    // write, so the next line tries it again.
    const QString reason = error != 0 ? qt_error_string(error) : m_file->errorString();
    m_fileStream->resetStatus();
    m_file->unsetError();
    if (std::exchange(m_writeFailureTold, true))
        return;
    emit fileWriteFailed(QStringLiteral("Could not write to the log file ") + m_filePath +
                         QStringLiteral(": ") + reason +
                         QStringLiteral(". The log may lack lines of this run."));
}

void LogManager::writeEmptyLine() { writeFileText(QString()); }

void LogManager::writeHeader(const QString &title, const QString &version, const QString &buildDate) {
    if (m_file && QFile::exists(m_filePath)) {
        writeEmptyLine();
        writeFileText(kRule);
        writeFileText(title.isEmpty() ? QStringLiteral("Log File") : title + QStringLiteral(" File"));
        writeFileText(kRule);
        writeEmptyLine();
        if (!buildDate.isEmpty())
            writeFileText(QStringLiteral("Built on       : ") + buildDate);
        writeFileText(QStringLiteral("Generated on   : ") +
                      QLocale::c().toString(localNow(), QStringLiteral("MMM dd yyyy hh:mm:ss AP")));
        if (!version.isEmpty())
            writeFileText(QStringLiteral("Version        : ") + version);
        writeFileText(QStringLiteral("               : ") + osVersionName());
        writeFileText(kRule);
        writeEmptyLine();
    }
    if (!title.isEmpty())
        writeConsoleLine(LogLevel::kInformational, title + QStringLiteral(" started."), QString());
}

QString LogManager::logFilePath() const { return m_file ? m_filePath : QString(); }

QString LogManager::logFileName() const { return m_file ? QFileInfo(m_filePath).fileName() : QString(); }

bool LogManager::isLogFileOpen() const { return m_file && m_file->isOpen(); }

bool LogManager::copyLogFileTo(const QString &folder, QString *error) {
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!m_file || folder.isEmpty())
        return fail(QStringLiteral("no log file"));
    if (m_fileStream)
        m_fileStream->flush();
    const QString sourcePath = m_filePath;
    // Read as the log itself is written: never through a link, never waiting, a regular file only.
    const int in =
        ::open(QFile::encodeName(sourcePath).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return fail(errno == ENOENT ? QStringLiteral("no log file") : qt_error_string(errno));
    // The close of a file read from loses nothing.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in};
    struct stat source;
    bool read = ::fstat(in, &source) == 0;
    int readError = read ? 0 : errno;
    if (read && !S_ISREG(source.st_mode)) {
        read = false;
        readError = EINVAL;
    }
    if (!read)
        return fail(qt_error_string(readError));
    // Read in pieces as it is written out: a day's log may be large.
    const XFileReplacement::Content content = [in](std::size_t offset, char *buffer, std::size_t capacity) {
        for (;;) {
            const ssize_t got = ::pread(in, buffer, capacity, off_t(offset));
            if (got >= 0)
                return std::size_t(got);
            if (errno != EINTR)
                XException::Raise(errno, "%s", qt_error_string(errno).toUtf8().constData());
        }
    };
    const QByteArray destination = QFile::encodeName(QDir(folder).filePath(QFileInfo(sourcePath).fileName()));
    struct stat there;
    if (::lstat(destination.constData(), &there) == 0 && there.st_dev == source.st_dev &&
        there.st_ino == source.st_ino)
        return true;
    // The copy is put in place whole, replacing an older copy (or whatever else has its name, a link
    // too). Its folder is the run's import folder, which the end-of-command status files sync right
    // after it.
    try {
        XFileReplacement::ReplaceWhole(destination.toStdString(), content, XFileReplacement::Naming::kPrivate,
                                       XFileReplacement::FolderSync::kByNextWrite);
    } catch (const XException &e) {
        // The texts of a replacement by native path name it in UTF-8.
        return fail(QString::fromUtf8(e.what()));
    }
    return true;
}

QString LogManager::levelName(int level) const { return m_levelNames.value(level); }

void LogManager::closeLogFile() {
    delete m_fileStream;
    m_fileStream = nullptr;
    if (m_file)
        m_file->close();
    delete m_file;
    m_file = nullptr;
}

QString osVersionName() {
    const QString name = QSysInfo::prettyProductName();
    return name.isEmpty() ? QStringLiteral("No OS set.") : name;
}
