// The status files: one line of 8-bit text ended by CR LF, put in place whole by the one way of
// replacing a file, so a host never reads an empty or partial status file.
#include "statusfiles.h"

#include "logmanager.h"

#include "libraries/core/xexception.h"
#include "libraries/core/xfilereplacement.h"
#include "libraries/core/xstring.h"
#include "platform/win32/win32text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most of a status file that is read.
const int kStatusFileReadLimit = 64 * 1024;

QString statusFilePath(const QString &folder, const QString &name) {
    QString dir = folder.isEmpty() ? defaultStatusFolder() : folder;
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

// The host reads the status files in the Windows ANSI code page, by the program's one table of it, so
// that a folder's name reads there as on the console and in the log.
QByteArray toAnsi(const QString &text) {
    const std::string bytes = win32::Utf16ToAnsi(
        std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size())));
    return QByteArray(bytes.data(), int(bytes.size()));
}

QString fromAnsi(const QByteArray &bytes) { return AnsiText(bytes.constData(), bytes.size()); }

} // namespace

QString statusFileErrorText(const QString &folder, const QString &name) {
    return "Could not write the status file: " + QDir(folder).filePath(name);
}

QString statusTimeText() { return QLocale::c().toString(localNow(), QStringLiteral("yyyy/MM/dd hh:mm:ss")); }

QString documentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

QString defaultStatusFolder() { return documentsFolder() + "/Quillspan Software/Logs"; }

bool removeStatusFile(const QString &folder, const QString &name) {
    return QFile::remove(statusFilePath(folder, name));
}

bool writeStatusFile(const QString &folder, const QString &name, const QString &text) {
    XFileReplacement::Pending pending;
    return prepareStatusFile(folder, name, text, pending) && placeStatusFile(pending, true);
}

bool prepareStatusFile(const QString &folder, const QString &name, const QString &text,
                       XFileReplacement::Pending &pending) {
    QByteArray line = toAnsi(text);
    line.append("\r\n");
    // Other commands may write the folder's status files at the same moment: each writes under a
    // name of its own.
    try {
        pending = XFileReplacement::Prepare(QFile::encodeName(statusFilePath(folder, name)).toStdString(),
                                            line.constData(), size_t(line.size()));
        return true;
    } catch (const XException &) {
        return false;
    }
}

bool placeStatusFile(XFileReplacement::Pending &pending, bool syncFolder) {
    try {
        XFileReplacement::Place(pending, syncFolder ? XFileReplacement::FolderSync::kNow
                                                    : XFileReplacement::FolderSync::kByNextWrite);
        return true;
    } catch (const XException &) {
        return false;
    }
}

bool statusFileSucceeded(const QString &folder, const QString &name, bool *unreadable) {
    // A file that is not there is an answer (no earlier success); one that is there but cannot be
    // read is told apart through unreadable.
    bool failed = false;
    QByteArray bytes;
    // The open never waits (a FIFO of the name would stall the run), and only a regular file is read.
    const int fd = ::open(QFile::encodeName(statusFilePath(folder, name)).constData(),
                          O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd < 0) {
        failed = errno != ENOENT && errno != ENOTDIR;
    } else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        failed = true;
        ::close(fd);
    } else {
        // The program writes one line of under 64 bytes: a file beyond the bound is not one it wrote,
        // and is not read whole (a huge or sparse one would exhaust memory).
        char chunk[4096];
        for (;;) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                failed = got < 0;
                break;
            }
            if (bytes.size() + got > kStatusFileReadLimit) {
                failed = true;
                break;
            }
            bytes.append(chunk, int(got));
        }
        ::close(fd);
    }
    if (unreadable)
        *unreadable = failed;
    return !failed && fromAnsi(bytes).contains(QLatin1String(kStatusSucceeded), Qt::CaseInsensitive);
}
