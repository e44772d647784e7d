// The import folder's run lock over plain POSIX calls: flock is tied to the open file, not to the
// process's other descriptors, so it also keeps two lock objects of one process apart.
#include "folderlock.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

const char *const FolderLock::kFileName = "BridgeRun.lock";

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
    const QString file = QDir(absolute).filePath(kFileName);
    const QByteArray path = QFile::encodeName(file);
    // Not inherited by a program the run may start, and a link in the file's place is not followed
    // to make or lock a file elsewhere.
    const int flags = O_CLOEXEC | O_NOFOLLOW;
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | flags, 0666);
    int error = errno;
    if (fd < 0 && (error == EACCES || error == EROFS)) {
        // A lock needs no write access to its file: an existing one is locked through a read-only
        // descriptor.
        fd = ::open(path.constData(), O_RDONLY | flags);
        if (fd < 0 && errno != ENOENT)
            error = errno;
    }
    if (fd < 0) {
        m_error = file + ": " + qt_error_string(error);
        return Outcome::kUnavailable;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        if (error == EINTR)
            continue;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Outcome::kBusy;
        m_error = file + ": " + qt_error_string(error);
        return Outcome::kUnavailable;
    }
    m_fd = fd;
    m_folder = absolute;
    return Outcome::kHeld;
}
