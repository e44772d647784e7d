// The import folder's run lock over plain POSIX calls: flock is tied to the open file, not to the
// process's other descriptors, so it also keeps two lock objects of one process apart.
#include "folderlock.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const char *const FolderLock::kFileName = "BridgeRun.lock";

namespace {

// Not inherited by a program the run may start; a link in the file's place is not followed to make or
// lock a file elsewhere; and a special file in its place (a FIFO) cannot keep the open waiting.
const int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

QByteArray lockFilePath(const QString &folder) {
    return QFile::encodeName(QDir(folder).filePath(FolderLock::kFileName));
}

bool isRegularFile(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// flock without waiting, tried again when a signal cuts it short; 0 or the errno of the failure.
int lockAtOnce(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

} // namespace

FolderLock::~FolderLock() { release(); }

void FolderLock::release() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_folder.clear();
}

FolderLock::Outcome FolderLock::acquire(const QString &folder, bool createFolder) {
    const QString absolute = QDir(folder).absolutePath();
    if (held() && absolute == m_folder)
        return Outcome::kHeld;
    release();
    m_error.clear();
    if (createFolder)
        QDir().mkpath(absolute);
    const QByteArray path = lockFilePath(absolute);
    const QString file = QFile::decodeName(path);
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | kOpenFlags, 0666);
    int error = errno;
    if (fd < 0 && (error == EACCES || error == EROFS)) {
        // A lock needs no write access to its file: an existing one is locked through a read-only
        // descriptor.
        fd = ::open(path.constData(), O_RDONLY | kOpenFlags);
        if (fd < 0 && errno != ENOENT)
            error = errno;
    }
    if (fd < 0) {
        m_error = file + ": " + qt_error_string(error);
        return Outcome::kUnavailable;
    }
    if (!isRegularFile(fd)) {
        ::close(fd);
        m_error = file + ": not a regular file";
        return Outcome::kUnavailable;
    }
    error = lockAtOnce(fd);
    if (error != 0) {
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Outcome::kBusy;
        m_error = file + ": " + qt_error_string(error);
        // Some network file systems lock nothing at all; that is no sign of another run.
        return error == ENOLCK || error == EOPNOTSUPP ? Outcome::kUnsupported : Outcome::kUnavailable;
    }
    m_fd = fd;
    m_folder = absolute;
    return Outcome::kHeld;
}

bool FolderLock::heldElsewhere(const QString &folder) {
    // A run makes the lock file before it locks it, so a folder without one is not held.
    const int fd = ::open(lockFilePath(QDir(folder).absolutePath()).constData(), O_RDONLY | kOpenFlags);
    if (fd < 0)
        return false;
    const bool busy = isRegularFile(fd) && lockAtOnce(fd) == EWOULDBLOCK;
    // Closing the descriptor lets go of a lock this call took.
    ::close(fd);
    return busy;
}
