// Win32-style files over POSIX descriptors. Sharing modes are kept in a table of this process's open
// files (Linux locks are only advisory), so a file open for writing without sharing cannot be opened
// a second time by this program, as on the original platform.
#include "win32file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "win32filepath.h"
#include "win32text.h"

namespace win32 {

KernelObject::~KernelObject() = default;

namespace {

class FileObject : public KernelObject {
public:
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    DWORD access = 0;
    DWORD share = 0;
};

using FileKey = std::pair<dev_t, ino_t>;

std::map<FileKey, std::vector<FileObject *>> &OpenFiles() {
    static std::map<FileKey, std::vector<FileObject *>> files;
    return files;
}

// The Windows rule: every earlier open must share the new one's access, and the new one must share
// every earlier open's access.
bool SharingAllows(const FileObject &a, DWORD access, DWORD share) {
    if ((access & GENERIC_READ) && !(a.share & FILE_SHARE_READ))
        return false;
    if ((access & GENERIC_WRITE) && !(a.share & FILE_SHARE_WRITE))
        return false;
    if ((a.access & GENERIC_READ) && !(share & FILE_SHARE_READ))
        return false;
    if ((a.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE))
        return false;
    return true;
}

FileObject *AsFile(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return dynamic_cast<FileObject *>(handle);
}

bool Fail(DWORD code) {
    SetLastError(code);
    return false;
}

// open() that survives interruption by a signal.
int OpenRetrying(const std::string &path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The native path of a UTF-16 path and the status of the entry itself (a link is not followed);
// false with the last error set when either cannot be had.
bool LinkStatus(const char16_t *path, std::string &native, struct stat &st) {
    if (!NativePath(path, native))
        return false;
    if (::lstat(native.c_str(), &st) != 0)
        return Fail(PathErrorFromErrno(errno, native));
    return true;
}

// The folder that holds the entry named by path.
std::string ParentFolder(const std::string &path) {
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Syncs the folder, so that a new or renamed name in it survives a crash. A file system that cannot
// sync a folder (EINVAL) keeps its names durable by itself.
int SyncFolder(const std::string &folder) {
    const int fd = OpenRetrying(folder, O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0)
        return errno;
    int result = 0;
    if (::fsync(fd) != 0 && errno != EINVAL)
        result = errno;
    ::close(fd);
    return result;
}

// rename() that keeps an existing target: RENAME_NOREPLACE where the file system has it, else a new
// link (which fails on an existing name) and the removal of the old one.
int RenameKeepingTarget(const std::string &from, const std::string &to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    if (::unlink(from.c_str()) != 0)
        return errno;
    return 0;
}

} // namespace

HANDLE CreateFileW(const char16_t *path, DWORD access, DWORD share, DWORD creation, DWORD attributes) {
    std::string native;
    if (!NativePath(path, native))
        return INVALID_HANDLE_VALUE;
    if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    int flags = O_RDONLY;
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
        flags = O_RDWR;
    else if (access & GENERIC_WRITE)
        flags = O_WRONLY;
    const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    const bool regularOnly = (attributes & FILE_FLAG_REGULAR_ONLY) != 0;
    if (regularOnly)
        flags |= O_NONBLOCK;

    // Whether the file existed decides the last error Windows leaves and whether to empty it, so
    // creating dispositions first try to create it exclusively.
    int fd = -1;
    bool existed = false;
    if (creation == CREATE_NEW) {
        fd = OpenRetrying(native, flags | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    } else if (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS) {
        for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
            fd = OpenRetrying(native, flags | O_CREAT | O_EXCL, mode);
            if (fd < 0 && errno == EEXIST) {
                fd = OpenRetrying(native, flags, mode);
                existed = fd >= 0;
                if (fd < 0 && errno == ENOENT)
                    continue; // removed between the two calls: try to create it again
            }
            break;
        }
    } else {
        fd = OpenRetrying(native, flags, mode);
        existed = fd >= 0;
    }
    if (fd < 0) {
        const int err = errno;
        DWORD code = PathErrorFromErrno(err, native);
        if (creation == CREATE_NEW && err == EEXIST)
            code = ERROR_FILE_EXISTS;
        // A FIFO without a reader refuses a writer that will not wait.
        else if (regularOnly && err == ENXIO)
            code = ERROR_OPEN_FAILED;
        SetLastError(code);
        return INVALID_HANDLE_VALUE;
    }

    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || S_ISDIR(st.st_mode) || (regularOnly && !S_ISREG(st.st_mode))) {
        const DWORD code = !known                ? ErrorFromErrno(errno)
                           : S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED
                                                 : ERROR_OPEN_FAILED;
        ::close(fd);
        SetLastError(code);
        return INVALID_HANDLE_VALUE;
    }
    const FileKey key(st.st_dev, st.st_ino);
    auto &files = OpenFiles();
    auto found = files.find(key);
    if (found != files.end()) {
        for (const FileObject *other : found->second) {
            if (!SharingAllows(*other, access, share)) {
                ::close(fd);
                SetLastError(ERROR_SHARING_VIOLATION);
                return INVALID_HANDLE_VALUE;
            }
        }
    }
    // Emptying waits for the sharing check, so a refused open leaves the file as it was. A device
    // such as /dev/null cannot be truncated and needs not be.
    if (existed && (creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING) && S_ISREG(st.st_mode)) {
        if (::ftruncate(fd, 0) != 0) {
            const DWORD code = ErrorFromErrno(errno);
            ::close(fd);
            SetLastError(code);
            return INVALID_HANDLE_VALUE;
        }
    }

    auto *file = new FileObject;
    file->fd = fd;
    file->device = st.st_dev;
    file->inode = st.st_ino;
    file->access = access;
    file->share = share;
    files[key].push_back(file);
    SetLastError(existed && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                   : ERROR_SUCCESS);
    return file;
}

bool CloseHandle(HANDLE handle) {
    FileObject *file = AsFile(handle);
    if (file == nullptr)
        return Fail(ERROR_INVALID_HANDLE);
    auto &files = OpenFiles();
    auto found = files.find(FileKey(file->device, file->inode));
    if (found != files.end()) {
        auto &list = found->second;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (*it == file) {
                list.erase(it);
                break;
            }
        }
        if (list.empty())
            files.erase(found);
    }
    const int result = ::close(file->fd);
    const int err = errno;
    delete file;
    // The descriptor is released even when close reports an error (Linux never keeps it open).
    if (result != 0 && err != EINTR)
        return Fail(ErrorFromErrno(err));
    return true;
}

bool ReadFile(HANDLE handle, void *buffer, DWORD toRead, DWORD *read) {
    if (read != nullptr)
        *read = 0;
    FileObject *file = AsFile(handle);
    if (file == nullptr)
        return Fail(ERROR_INVALID_HANDLE);
    if (!(file->access & GENERIC_READ))
        return Fail(ERROR_ACCESS_DENIED);
    if (buffer == nullptr && toRead > 0)
        return Fail(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    char *to = static_cast<char *>(buffer);
    while (done < toRead) {
        const ssize_t n = ::read(file->fd, to + done, toRead - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (read != nullptr)
                *read = done;
            return Fail(ErrorFromErrno(errno));
        }
        if (n == 0)
            break; // end of the file
        done += static_cast<DWORD>(n);
    }
    if (read != nullptr)
        *read = done;
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool WriteFile(HANDLE handle, const void *data, DWORD toWrite, DWORD *written) {
    if (written != nullptr)
        *written = 0;
    FileObject *file = AsFile(handle);
    if (file == nullptr)
        return Fail(ERROR_INVALID_HANDLE);
    if (!(file->access & GENERIC_WRITE))
        return Fail(ERROR_ACCESS_DENIED);
    if (data == nullptr && toWrite > 0)
        return Fail(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    const char *from = static_cast<const char *>(data);
    while (done < toWrite) {
        const ssize_t n = ::write(file->fd, from + done, toWrite - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing without an error means the device has no room left.
            const DWORD code = n < 0 ? ErrorFromErrno(errno) : ERROR_DISK_FULL;
            if (written != nullptr)
                *written = done;
            return Fail(code);
        }
        done += static_cast<DWORD>(n);
    }
    if (written != nullptr)
        *written = done;
    SetLastError(ERROR_SUCCESS);
    return true;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG *distanceHigh, DWORD origin) {
    FileObject *file = AsFile(handle);
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    std::int64_t offset = distance;
    if (distanceHigh != nullptr)
        offset = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32) |
            static_cast<std::uint32_t>(distance));
    int whence;
    switch (origin) {
    case FILE_BEGIN:
        whence = SEEK_SET;
        break;
    case FILE_CURRENT:
        whence = SEEK_CUR;
        break;
    case FILE_END:
        whence = SEEK_END;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // A move before the start is refused before the system sees it, so the pointer stays put.
    std::int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = ::lseek(file->fd, 0, SEEK_CUR);
    } else if (whence == SEEK_END) {
        struct stat st;
        base = ::fstat(file->fd, &st) == 0 ? st.st_size : -1;
    }
    if (base < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    const std::int64_t target = base + offset;
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh == nullptr && target >= static_cast<std::int64_t>(INVALID_SET_FILE_POINTER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    const off_t result = ::lseek(file->fd, static_cast<off_t>(target), SEEK_SET);
    if (result < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh != nullptr)
        *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(result) >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(static_cast<std::uint64_t>(result) & 0xFFFFFFFFu);
}

DWORD GetFileSize(HANDLE handle, DWORD *high) {
    FileObject *file = AsFile(handle);
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    struct stat st;
    if (::fstat(file->fd, &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (high != nullptr)
        *high = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

DWORD GetFileAttributesW(const char16_t *path) {
    std::string native;
    struct stat st;
    if (!LinkStatus(path, native, st))
        return INVALID_FILE_ATTRIBUTES;
    SetLastError(ERROR_SUCCESS);
    return AttributesFromStat(st);
}

EntryType GetEntryType(const char16_t *path, DWORD *names) {
    std::string native;
    struct stat st;
    if (names != nullptr)
        *names = 0;
    if (!LinkStatus(path, native, st)) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? EntryType::kMissing
                                                                              : EntryType::kUnknown;
    }
    SetLastError(ERROR_SUCCESS);
    if (names != nullptr)
        *names = static_cast<DWORD>(st.st_nlink);
    if (S_ISLNK(st.st_mode))
        return EntryType::kLink;
    if (S_ISDIR(st.st_mode))
        return EntryType::kFolder;
    return S_ISREG(st.st_mode) ? EntryType::kFile : EntryType::kSpecial;
}

bool GetFinalPathNameW(const char16_t *path, std::u16string &finalPath) {
    std::string native;
    if (!NativePath(path, native))
        return false;
    char *resolved = ::realpath(native.c_str(), nullptr);
    if (resolved == nullptr)
        return Fail(PathErrorFromErrno(errno, native));
    finalPath = Utf8ToUtf16(resolved);
    std::free(resolved);
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool SetFileAttributesW(const char16_t *path, DWORD attributes) {
    std::string native;
    struct stat st;
    if (!LinkStatus(path, native, st))
        return false;
    if (S_ISLNK(st.st_mode))
        return true; // chmod would change the target; a link has no permissions of its own
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    if (mode != (st.st_mode & 07777) && ::chmod(native.c_str(), mode) != 0)
        return Fail(ErrorFromErrno(errno));
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool CreateDirectoryW(const char16_t *path) {
    std::string native;
    if (!NativePath(path, native))
        return false;
    if (::mkdir(native.c_str(), 0777) != 0) {
        const int err = errno;
        // A missing parent is a missing path, whatever errno calls it.
        return Fail(err == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(err));
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool RemoveDirectoryW(const char16_t *path) {
    std::string native;
    struct stat st;
    if (!LinkStatus(path, native, st))
        return false;
    if (!S_ISDIR(st.st_mode))
        return Fail(ERROR_DIRECTORY);
    if (::rmdir(native.c_str()) != 0) {
        const int err = errno;
        if (err == ENOTEMPTY || err == EEXIST)
            return Fail(ERROR_DIR_NOT_EMPTY);
        if (err == ENOTDIR)
            return Fail(ERROR_DIRECTORY);
        return Fail(ErrorFromErrno(err));
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool DeleteFileW(const char16_t *path) {
    std::string native;
    struct stat st;
    if (!LinkStatus(path, native, st))
        return false;
    if (S_ISDIR(st.st_mode))
        return Fail(ERROR_ACCESS_DENIED);
    if (::unlink(native.c_str()) != 0)
        return Fail(PathErrorFromErrno(errno, native));
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool FlushFileBuffers(HANDLE handle) {
    FileObject *file = AsFile(handle);
    if (file == nullptr)
        return Fail(ERROR_INVALID_HANDLE);
    if (::fsync(file->fd) != 0)
        return Fail(ErrorFromErrno(errno));
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool FlushFolderBuffers(const char16_t *folder) {
    std::string native;
    if (!NativePath(folder, native))
        return false;
    if (const int err = SyncFolder(native))
        return Fail(PathErrorFromErrno(err, native));
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool MoveFileExW(const char16_t *from, const char16_t *to, DWORD flags) {
    std::string source, target;
    if (!NativePath(from, source) || !NativePath(to, target))
        return false;
    if (flags & MOVEFILE_REPLACE_EXISTING) {
        if (::rename(source.c_str(), target.c_str()) != 0)
            return Fail(PathErrorFromErrno(errno, target));
    } else if (const int err = RenameKeepingTarget(source, target)) {
        return Fail(err == EEXIST ? ERROR_ALREADY_EXISTS : PathErrorFromErrno(err, target));
    }
    if (flags & MOVEFILE_WRITE_THROUGH) {
        const std::string targetFolder = ParentFolder(target), sourceFolder = ParentFolder(source);
        if (const int err = SyncFolder(targetFolder))
            return Fail(ErrorFromErrno(err));
        if (sourceFolder != targetFolder)
            if (const int err = SyncFolder(sourceFolder))
                return Fail(ErrorFromErrno(err));
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool IsLockedByAnotherProcess(const char16_t *path, std::uint64_t offset, std::uint64_t length,
                              bool *locked) {
    std::string native;
    if (!NativePath(path, native))
        return false;
    const int fd = OpenRetrying(native, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0)
        return Fail(PathErrorFromErrno(errno, native));
    struct stat st;
    const bool hasStatus = ::fstat(fd, &st) == 0;
    if (!hasStatus || !S_ISREG(st.st_mode)) {
        const int err = errno;
        ::close(fd);
        return Fail(hasStatus ? ERROR_OPEN_FAILED : ErrorFromErrno(err));
    }
    // A write lock over the range conflicts with any lock another process holds there, a read lock
    // included; F_GETLK reports the first such lock, or F_UNLCK when there is none.
    struct flock query = {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    query.l_start = static_cast<off_t>(offset);
    query.l_len = static_cast<off_t>(length);
    int result;
    do {
        result = ::fcntl(fd, F_GETLK, &query);
    } while (result != 0 && errno == EINTR);
    const int err = errno;
    ::close(fd);
    if (result != 0)
        return Fail(ErrorFromErrno(err));
    if (locked != nullptr)
        *locked = query.l_type != F_UNLCK;
    SetLastError(ERROR_SUCCESS);
    return true;
}

} // namespace win32
