// The import folder's run lock over plain POSIX calls: flock is tied to the open file, not to the
// process's other descriptors, so it also keeps two lock objects of one process apart.
#include "folderlock.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const char *const FolderLock::kFileName = "BridgeRun.lock";
const int FolderLock::kRunAttempts = 40;
const int FolderLock::kRetryPauseMs = 50;
const int FolderLock::kCommandAttempts = 30000 / FolderLock::kRetryPauseMs;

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
int lockAtOnce(int fd, int operation) {
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// Whether only shared holders keep the lock that fd could not take exclusively: a shared try succeeds
// only while nobody holds it exclusively. The shared lock it took is given up at once.
bool onlySharedHolders(int fd) {
    if (lockAtOnce(fd, LOCK_SH) != 0)
        return false;
    ::flock(fd, LOCK_UN);
    return true;
}

} // namespace

FolderLock::~FolderLock() { release(); }

void FolderLock::release() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_exclusive = false;
    m_folder.clear();
}

FolderLock::Outcome FolderLock::acquire(const QString &folder, bool createFolder, int attempts,
                                        int sharedAttempts) {
    return take(folder, createFolder, true, true, attempts, sharedAttempts);
}

FolderLock::Outcome FolderLock::acquireExisting(const QString &folder, int attempts, int sharedAttempts) {
    return take(folder, false, false, true, attempts, sharedAttempts);
}

FolderLock::Outcome FolderLock::share(const QString &folder, bool createFolder) {
    return take(folder, createFolder, true, false, 1, 1);
}

FolderLock::Outcome FolderLock::take(const QString &folder, bool createFolder, bool makeFile, bool exclusive,
                                     int attempts, int sharedAttempts) {
    const QString absolute = QDir(folder).absolutePath();
    if (held() && exclusive && m_exclusive && absolute == m_folder)
        return Outcome::kHeld;
    release();
    m_error.clear();
    if (createFolder)
        QDir().mkpath(absolute);
    const QByteArray path = lockFilePath(absolute);
    const QString file = QFile::decodeName(path);
    int fd = ::open(path.constData(), O_RDWR | (makeFile ? O_CREAT : 0) | kOpenFlags, 0666);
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
    const int operation = exclusive ? LOCK_EX : LOCK_SH;
    // A shared try fails only while a run holds the lock.
    bool byRun = true;
    for (int attempt = 1, runTries = 0;; ++attempt) {
        error = lockAtOnce(fd, operation);
        if (error != EWOULDBLOCK)
            break;
        byRun = !exclusive || !onlySharedHolders(fd);
        runTries += byRun ? 1 : 0;
        if ((byRun && runTries >= attempts) || attempt >= std::max(attempts, sharedAttempts))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
    }
    if (error != 0) {
        ::close(fd);
        if (error == EWOULDBLOCK) {
            if (byRun)
                return Outcome::kBusy;
            m_error = file;
            return Outcome::kShared;
        }
        m_error = file + ": " + qt_error_string(error);
        // Some network file systems lock nothing at all; that is no sign of another run.
        return error == ENOLCK || error == EOPNOTSUPP ? Outcome::kUnsupported : Outcome::kUnavailable;
    }
    m_fd = fd;
    m_exclusive = exclusive;
    m_folder = absolute;
    return Outcome::kHeld;
}
