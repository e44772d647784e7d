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

// Whether the file open at fd is the one at path now, the name not followed: a lock on a file removed
// from that name keeps out nobody who opens the name afterwards.
bool isAtName(int fd, const QByteArray &path) {
    struct stat open;
    struct stat named;
    return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// How often one take opens the name again, because what it found there was gone by the time it got
// the lock or made its own file, before it takes the folder for held by another run. Each time,
// another refused run made, held and removed a file of that name in between; no pause is needed.
const int kReopenLimit = 100;

// Opens the lock file at path, or -1 with error. Without makeOwn a missing file is made and kept; with
// it, one is made only where none stands, and made says that this call made it (a file made by
// another at the same moment is taken as it stands).
int openLockFile(const QByteArray &path, bool makeOwn, bool &made, int &error) {
    made = false;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries <= kReopenLimit; ++tries) {
        fd = ::open(path.constData(), O_RDWR | (makeOwn ? 0 : O_CREAT) | kOpenFlags, 0666);
        error = errno;
        if (fd < 0 && makeOwn && error == ENOENT) {
            fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0666);
            error = errno;
            made = fd >= 0;
            if (error == EEXIST && !made)
                continue;
        }
        if (fd < 0 && (error == EACCES || error == EROFS)) {
            // A lock needs no write access to its file: an existing one is locked through a read-only
            // descriptor.
            fd = ::open(path.constData(), O_RDONLY | kOpenFlags);
            if (fd < 0 && errno != ENOENT)
                error = errno;
        }
        break;
    }
    return fd;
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
// only while nobody holds it exclusively. The shared lock it took is given up at once unless keep asks
// for it: a run then holds the folder beside those holders, and none can take it until it is released.
bool onlySharedHolders(int fd, bool keep) {
    if (lockAtOnce(fd, LOCK_SH) != 0)
        return false;
    if (!keep)
        ::flock(fd, LOCK_UN);
    return true;
}

} // namespace

FolderLock::~FolderLock() { release(); }

void FolderLock::release() {
    if (m_fd >= 0) {
        // Removed while still held: whoever opened it meanwhile finds it gone once it gets the lock.
        if (m_removeOnRelease && isAtName(m_fd, m_path))
            ::unlink(m_path.constData());
        ::close(m_fd);
    }
    m_fd = -1;
    m_exclusive = false;
    m_removeOnRelease = false;
    m_folder.clear();
    m_path.clear();
}

FolderLock::Outcome FolderLock::acquire(const QString &folder, bool createFolder, int attempts,
                                        int sharedAttempts) {
    return take(folder, createFolder ? MissingFolder::kMake : MissingFolder::kUnavailable, MissingFile::kMake,
                Mode::kExclusive, attempts, sharedAttempts);
}

FolderLock::Outcome FolderLock::acquireLeavingNoFile(const QString &folder, int attempts,
                                                     int sharedAttempts) {
    return take(folder, MissingFolder::kUnavailable, MissingFile::kMakeForTheHold, Mode::kExclusive, attempts,
                sharedAttempts);
}

FolderLock::Outcome FolderLock::share(const QString &folder, bool createFolder) {
    return take(folder, createFolder ? MissingFolder::kMake : MissingFolder::kUnavailable, MissingFile::kMake,
                Mode::kShared, 1, 1);
}

FolderLock::Outcome FolderLock::take(const QString &folder, MissingFolder missingFolder,
                                     MissingFile missingFile, Mode mode, int attempts, int sharedAttempts) {
    const bool exclusive = mode == Mode::kExclusive;
    const QString absolute = QDir(folder).absolutePath();
    if (held() && exclusive && m_exclusive && absolute == m_folder)
        return Outcome::kHeld;
    release();
    m_error.clear();
    if (missingFolder == MissingFolder::kMake)
        QDir().mkpath(absolute);
    const QByteArray path = lockFilePath(absolute);
    const QString file = QFile::decodeName(path);
    const int operation = exclusive ? LOCK_EX : LOCK_SH;
    int fd = -1;
    bool made = false;
    int error = 0;
    // A shared try fails only while a run holds the lock.
    bool byRun = true;
    for (int attempt = 1, runTries = 0, reopened = 0;;) {
        if (fd < 0) {
            fd = openLockFile(path, missingFile == MissingFile::kMakeForTheHold, made, error);
            if (fd < 0) {
                m_error = file + ": " + qt_error_string(error);
                return Outcome::kUnavailable;
            }
            if (!isRegularFile(fd)) {
                ::close(fd);
                m_error = file + ": not a regular file";
                return Outcome::kUnavailable;
            }
        }
        error = lockAtOnce(fd, operation);
        if (error == 0) {
            if (isAtName(fd, path))
                break;
            // Its maker removed it once done: the file at the name now is the lock.
            ::close(fd);
            fd = -1;
            if (++reopened <= kReopenLimit)
                continue;
            error = EWOULDBLOCK;
            byRun = true;
            break;
        }
        if (error != EWOULDBLOCK)
            break;
        // The last try keeps its shared hold, so that no run takes the folder while the one that gave
        // up on it leaves its refusal there.
        const bool last = attempt >= std::max(attempts, sharedAttempts);
        byRun = !exclusive || !onlySharedHolders(fd, last);
        if (!byRun && last && !isAtName(fd, path)) {
            // A hold on a file gone from the name keeps out nobody: the file at the name is tried.
            ::close(fd);
            fd = -1;
            if (++reopened <= kReopenLimit)
                continue;
            byRun = true;
            break;
        }
        runTries += byRun ? 1 : 0;
        if ((byRun && runTries >= attempts) || last)
            break;
        ++attempt;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
    }
    if (error == EWOULDBLOCK && !byRun) {
        // Held shared beside the other commands, and kept so until release.
        m_fd = fd;
        m_exclusive = false;
        m_removeOnRelease = false;
        m_folder = absolute;
        m_path = path;
        m_error = file;
        return Outcome::kShared;
    }
    if (error != 0) {
        if (fd >= 0) {
            // A file made here that nobody could lock goes again; one that another holds is theirs now.
            if (made && error != EWOULDBLOCK && isAtName(fd, path))
                ::unlink(path.constData());
            ::close(fd);
        }
        if (error == EWOULDBLOCK)
            return Outcome::kBusy;
        m_error = file + ": " + qt_error_string(error);
        // Some network file systems lock nothing at all; that is no sign of another run.
        return error == ENOLCK || error == EOPNOTSUPP ? Outcome::kUnsupported : Outcome::kUnavailable;
    }
    m_fd = fd;
    m_exclusive = exclusive;
    m_removeOnRelease = made && missingFile == MissingFile::kMakeForTheHold;
    m_folder = absolute;
    m_path = path;
    return Outcome::kHeld;
}
