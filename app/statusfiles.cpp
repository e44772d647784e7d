// The status files: one line of 8-bit text ended by CR LF, written whole beside the old file and then
// renamed over it, so a host never reads an empty or partial status file.
#include "statusfiles.h"

#include "logmanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTextCodec>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString statusFilePath(const QString &folder, const QString &name) {
    QString dir = folder.isEmpty() ? defaultStatusFolder() : folder;
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

// The host reads the status files in the Windows ANSI code page.
QByteArray toAnsi(const QString &text) {
    if (QTextCodec *codec = QTextCodec::codecForName("Windows-1252"))
        return codec->fromUnicode(text);
    return text.toLatin1();
}

QString fromAnsi(const QByteArray &bytes) {
    if (QTextCodec *codec = QTextCodec::codecForName("Windows-1252"))
        return codec->toUnicode(bytes);
    return QString::fromLatin1(bytes);
}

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

namespace {

// Writes every byte of data to fd, across short writes and interruptions.
bool writeAll(int fd, const QByteArray &data) {
    const char *next = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t done = ::write(fd, next, size_t(left));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        next += done;
        left -= done;
    }
    return true;
}

// Puts data in place at path whole: written to a new file in the same folder (unnamed until it is
// whole where the file system allows it, so a command that dies leaves nothing behind), synced,
// closed and renamed over path, then the folder synced. Every step is checked, the close too; on a
// failure before the rename the new file goes and the earlier file stays.
bool replaceWhole(const QString &path, const QByteArray &data) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const QByteArray name = target + ".new";
    int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    const bool unnamed = fd >= 0;
    if (!unnamed)
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    bool named = !unnamed;
    if (ok && unnamed) {
        // A link cannot replace a file: one that a command which died left under the name goes first.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        auto link = [&] {
            return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
        };
        named = link() || (errno == EEXIST && ::unlink(name.constData()) == 0 && link());
        ok = named;
    }
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(name.constData(), target.constData()) == 0;
    if (!ok) {
        if (named)
            ::unlink(name.constData());
        return false;
    }
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0)
        ok = ::close(dir) == 0 && ok;
    return ok;
}

} // namespace

bool writeStatusFile(const QString &folder, const QString &name, const QString &text) {
    QByteArray line = toAnsi(text);
    line.append("\r\n");
    return replaceWhole(statusFilePath(folder, name), line);
}

bool statusFileSucceeded(const QString &folder, const QString &name, bool *unreadable) {
    // A file that is not there is an answer (no earlier success); one that is there but cannot be
    // read is told apart through unreadable.
    bool failed = false;
    QByteArray bytes;
    const int fd = ::open(QFile::encodeName(statusFilePath(folder, name)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        failed = errno != ENOENT && errno != ENOTDIR;
    } else {
        char chunk[4096];
        for (;;) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                failed = got < 0;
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
