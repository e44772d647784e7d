// Whole-file replacement. A set's files stay open when their writers close them; Commit syncs each
// through the descriptor that wrote it, closes it, renames it and syncs each folder once, so a writer
// of many files (the table step) waits for the disk once, at its end. A single file is written here from
// memory straight over POSIX descriptors: its path may hold any character (a status folder), and the
// unnamed temporary file has no counterpart in the Win32-style layer.
#include "xfilereplacement.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/win32error.h"
#include "platform/win32/win32file.h"
#include "platform/win32/win32filepath.h"
#include "platform/win32/win32text.h"
#include "xexception.h"
#include "xfile.h"

namespace {

// The digits of a private temporary name after the process number: "-" and eight hexadecimal ones.
const char *const kPrivatePattern = "*-????????";
const char *const kCreateFailedText = "Could not create the file %s: %s";
const char *const kRenameFailedText = "Could not rename %s to %s: %s";

[[noreturn]] void RaiseLastError(const char *format, const char *path) {
    const win32::DWORD error = win32::GetLastError();
    XException::Raise(static_cast<int>(error), format, path, win32::FormatErrorMessage(error).c_str());
}

// format takes the path and the reason.
[[noreturn]] void RaiseErrno(int err, const char *format, const std::string &path) {
    const win32::DWORD error = win32::ErrorFromErrno(err);
    XException::Raise(static_cast<int>(error), format, path.c_str(),
                      win32::FormatErrorMessage(error).c_str());
}

// The step of a write through fd that failed, as XFile tells it.
enum class Step { kNone, kWrite, kSync, kClose };

const char *StepText(Step step) {
    return step == Step::kSync    ? XFile::kSyncErrorText
           : step == Step::kClose ? XFile::kCloseErrorText
                                  : XFile::kWriteErrorText;
}

// The folder that holds path ("." for a bare name).
std::string FolderOf(const std::string &path) {
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The longest process number Linux gives: process numbers stay below pid_max, which the kernel
// never lets rise above 4194304 (PID_MAX_LIMIT). A name is counted with it, whatever the machine's
// pid_max is today, so that the room a folder needs does not change when that setting does.
const char *const kLongestProcessNumber = "4194303";
// The random part of a private name, as PrivateName writes it.
constexpr int kPrivateRandomDigits = 8;

// A temporary name of this process alone: the process number tells a name of a live command from a
// leftover, the random part two names of one process apart.
std::string PrivateName(const std::string &path) {
    unsigned random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        static unsigned counter = 0;
        random = static_cast<unsigned>(std::time(nullptr)) * 2654435761u + ++counter;
    }
    char tail[40];
    static_assert(kPrivateRandomDigits == 8, "the format's width");
    std::snprintf(tail, sizeof tail, "%ld-%08x", static_cast<long>(::getpid()), random);
    return path + XFileReplacement::kPrivateSuffix + tail;
}

bool WriteAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (done == 0)
                errno = ENOSPC;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

// Writes the whole content through fd, read from its start in pieces; false with errno set when a
// write fails. A failing read of the content throws and passes through.
bool WriteContent(int fd, const XFileReplacement::Content &content) {
    char piece[64 * 1024];
    for (std::size_t offset = 0;;) {
        const std::size_t got = content(offset, piece, sizeof piece);
        if (got == 0)
            return true;
        if (!WriteAll(fd, piece, got))
            return false;
        offset += got;
    }
}

// Writes and syncs the content through fd; the step that failed, with errno set. When reading the
// content throws, the descriptor is closed first.
Step WriteAndSync(int fd, const XFileReplacement::Content &content) {
    try {
        return !WriteContent(fd, content) ? Step::kWrite : ::fsync(fd) != 0 ? Step::kSync : Step::kNone;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

// Writes and syncs the content through fd and closes it; the step that failed, with errno set (the
// descriptor is closed either way, also when reading the content throws).
Step WriteSyncClose(int fd, const XFileReplacement::Content &content) {
    const Step failed = WriteAndSync(fd, content);
    const int err = errno;
    if (::close(fd) != 0 && errno != EINTR && failed == Step::kNone)
        return Step::kClose;
    errno = err;
    return failed;
}

// The content of size bytes at data.
XFileReplacement::Content ContentOf(const char *data, std::size_t size) {
    return [data, size](std::size_t offset, char *buffer, std::size_t capacity) {
        const std::size_t take = offset >= size ? 0 : std::min(capacity, size - offset);
        std::memcpy(buffer, data + offset, take);
        return take;
    };
}

// The unnamed way, its first half: the bytes go into a file without a name in the final file's folder,
// written and synced. Returns its descriptor, or -1 when this way is not open here (no O_TMPFILE). A
// failing write or sync is the file's own failure and throws.
int WriteUnnamedFile(const std::string &path, const XFileReplacement::Content &content) {
    const int fd = ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    const Step failed = WriteAndSync(fd, content);
    if (failed != Step::kNone) {
        const int err = errno;
        ::close(fd);
        RaiseErrno(err, StepText(failed), path + XFileReplacement::kPrivateSuffix);
    }
    return fd;
}

// The unnamed way, its second half: the whole, synced file of fd is linked under a private name and
// closed. Returns the name, or "" when the link is not open here (no /proc, a link the file system
// refuses): the caller then takes the named way. A failing close throws.
std::string LinkUnnamedFile(int fd, const std::string &path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::string name;
    for (int attempt = 0; attempt < 4 && name.empty(); ++attempt) {
        const std::string candidate = PrivateName(path);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
            name = candidate;
        else if (errno != EEXIST)
            break;
    }
    if (::close(fd) != 0 && errno != EINTR && !name.empty()) {
        const int err = errno;
        ::unlink(name.c_str());
        RaiseErrno(err, XFile::kCloseErrorText, name);
    }
    return name;
}

// The unnamed way whole: the private name of the whole, synced file, or "" when this way is not open
// here; the caller then takes the named way, which reads the content again from its start.
std::string WriteUnnamed(const std::string &path, const XFileReplacement::Content &content) {
    const int fd = WriteUnnamedFile(path, content);
    return fd < 0 ? std::string() : LinkUnnamedFile(fd, path);
}

// The named way: a new file created under a name nobody else has (O_EXCL: never an existing file,
// never through a link), written, synced and closed. Returns the name.
std::string WriteNamed(const std::string &path, const XFileReplacement::Content &content,
                       XFileReplacement::Naming naming) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    const bool fixed = naming == XFileReplacement::Naming::kFixed;
    std::string name;
    int fd = -1;
    for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
        name = fixed ? path + XFileReplacement::kTemporarySuffix : PrivateName(path);
        fd = ::open(name.c_str(), flags, 0666);
        if (fd >= 0 || errno != EEXIST)
            break;
        // A fixed name belongs to the run that holds the folder: what lies there is a leftover.
        if (fixed && ::unlink(name.c_str()) != 0)
            break;
    }
    if (fd < 0)
        RaiseErrno(errno, kCreateFailedText, name);
    Step failed = Step::kNone;
    try {
        failed = WriteSyncClose(fd, content);
    } catch (...) {
        ::unlink(name.c_str());
        throw;
    }
    if (failed != Step::kNone) {
        const int err = errno;
        ::unlink(name.c_str());
        RaiseErrno(err, StepText(failed), name);
    }
    return name;
}

// Renames the whole temporary file name over path and syncs the folder as asked; a failed rename
// removes name.
void PutInPlace(const std::string &name, const std::string &path, XFileReplacement::FolderSync sync) {
    if (::rename(name.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(name.c_str());
        const win32::DWORD error = win32::ErrorFromErrno(err);
        XException::Raise(static_cast<int>(error), kRenameFailedText, name.c_str(), path.c_str(),
                          win32::FormatErrorMessage(error).c_str());
    }
    if (sync == XFileReplacement::FolderSync::kByNextWrite)
        return;
    const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int err = dir < 0 ? errno : 0;
    // A file system that cannot sync a folder keeps its names durable by itself (EINVAL). The close
    // of a folder read for its sync loses nothing.
    if (dir >= 0) {
        if (::fsync(dir) != 0 && errno != EINVAL)
            err = errno;
        ::close(dir);
    }
    if (err != 0)
        RaiseErrno(err, "Could not sync the folder of %s after it was put in place: %s", path);
}

} // namespace

XFileReplacement::~XFileReplacement() { Discard(); }

XFileSpec XFileReplacement::TemporarySpec(const XFileSpec &file) {
    XFileSpec temporary(file);
    temporary.SetName(XString(file.GetName()) + kTemporarySuffix);
    return temporary;
}

XString XFileReplacement::TemporaryPattern(const XString &finalPattern) {
    return finalPattern + kTemporarySuffix;
}

XString XFileReplacement::PrivateTemporaryPattern(const XString &finalPattern) {
    return finalPattern + kPrivateSuffix + kPrivatePattern;
}

void XFileReplacement::CloseQuietly(Entry &entry) {
    if (entry.handle != win32::INVALID_HANDLE_VALUE)
        win32::CloseHandle(entry.handle);
    entry.handle = win32::INVALID_HANDLE_VALUE;
}

void XFileReplacement::Open(XFile &file, const XFileSpec &final) {
    const XString path(final.GetPath());
    size_t index = m_files.size();
    for (size_t i = 0; i < m_files.size(); ++i)
        if (XString(m_files[i].file.GetPath()) == path)
            index = i;
    if (index == m_files.size())
        m_files.push_back({final, TemporarySpec(final)});
    // An earlier write of the file is replaced.
    CloseQuietly(m_files[index]);
    const XFileSpec temporary = m_files[index].temporary;
    const int mode = XFile::kWrite | XFile::kNew;
    try {
        file.Open(temporary, mode, false);
    } catch (const XException &) {
        // The name is the run's own (it holds the folder): whatever lies there is an earlier write of
        // the set or a leftover, and goes.
        if (file.GetLastError() != static_cast<int>(win32::ERROR_FILE_EXISTS))
            throw;
        temporary.Delete();
        file.Open(temporary, mode, false);
    }
    file.SetHandleReceiver([this, index](win32::HANDLE handle) {
        if (index < m_files.size())
            m_files[index].handle = handle;
        else
            win32::CloseHandle(handle);
    });
}

void XFileReplacement::Commit() {
    try {
        // No file is renamed before every one is synced and closed.
        for (Entry &entry : m_files) {
            if (entry.handle == win32::INVALID_HANDLE_VALUE)
                XException::Raise(static_cast<int>(win32::ERROR_INVALID_HANDLE), XFile::kSyncErrorText,
                                  entry.temporary.GetPath(),
                                  win32::FormatErrorMessage(win32::ERROR_INVALID_HANDLE).c_str());
            if (!win32::FlushFileBuffers(entry.handle)) {
                const win32::DWORD error = win32::GetLastError();
                XException::Raise(static_cast<int>(error), XFile::kSyncErrorText, entry.temporary.GetPath(),
                                  win32::FormatErrorMessage(error).c_str());
            }
            const bool closed = win32::CloseHandle(entry.handle);
            entry.handle = win32::INVALID_HANDLE_VALUE;
            if (!closed) {
                const win32::DWORD error = win32::GetLastError();
                XException::Raise(static_cast<int>(error), XFile::kCloseErrorText, entry.temporary.GetPath(),
                                  win32::FormatErrorMessage(error).c_str());
            }
        }
        std::vector<XString> folders;
        while (!m_files.empty()) {
            const Entry &entry = m_files.front();
            const std::u16string from = entry.temporary.SystemPath();
            const std::u16string to = entry.file.SystemPath();
            if (!win32::MoveFileExW(from.c_str(), to.c_str(), win32::MOVEFILE_REPLACE_EXISTING)) {
                const win32::DWORD error = win32::GetLastError();
                XException::Raise(static_cast<int>(error), kRenameFailedText, entry.temporary.GetPath(),
                                  entry.file.GetPath(), win32::FormatErrorMessage(error).c_str());
            }
            const XString folder = entry.file.GetParent().GetPath();
            bool known = false;
            for (const XString &seen : folders)
                known = known || seen == folder;
            if (!known)
                folders.push_back(folder);
            m_files.erase(m_files.begin());
        }
        for (const XString &folder : folders)
            SyncFolder(XFileSpec(folder.GetText()));
    } catch (...) {
        Discard();
        throw;
    }
}

void XFileReplacement::Discard() {
    for (Entry &entry : m_files) {
        CloseQuietly(entry);
        try {
            entry.temporary.Delete();
        } catch (...) {
            // A leftover matches none of the final names; the next run removes it.
        }
    }
    m_files.clear();
}

XString XFileReplacement::LongestPrivateTemporaryName(const XString &name) {
    return name + kPrivateSuffix + kLongestProcessNumber + "-" +
           std::string(kPrivateRandomDigits, 'f').c_str();
}

void XFileReplacement::ReplaceWhole(const XFileSpec &file, const XString &text, Naming naming) {
    std::string path;
    if (!win32::NativePath(file.SystemPath().c_str(), path))
        RaiseLastError(kCreateFailedText, file.GetPath());
    // The native way names its paths in UTF-8; a spec's texts are Windows-1252, the form it holds.
    try {
        ReplaceWhole(path, text.GetText(), static_cast<std::size_t>(text.GetLength()), naming);
    } catch (const XException &e) {
        throw XException(win32::Utf8ToAnsi(e.what()), e.GetCode());
    }
}

void XFileReplacement::ReplaceWhole(const std::string &path, const char *data, std::size_t size,
                                    Naming naming, FolderSync sync) {
    ReplaceWhole(path, ContentOf(data, size), naming, sync);
}

void XFileReplacement::ReplaceWhole(const std::string &path, const Content &content, Naming naming,
                                    FolderSync sync) {
    std::string name;
    if (naming == Naming::kPrivate)
        name = WriteUnnamed(path, content);
    if (name.empty())
        name = WriteNamed(path, content, naming);
    PutInPlace(name, path, sync);
}

XFileReplacement::Pending::~Pending() {
    if (m_fd >= 0)
        ::close(m_fd);
}

XFileReplacement::Pending::Pending(Pending &&other) noexcept
    : m_path(std::move(other.m_path)), m_bytes(std::move(other.m_bytes)), m_fd(other.m_fd) {
    other.m_fd = -1;
}

XFileReplacement::Pending &XFileReplacement::Pending::operator=(Pending &&other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_path = std::move(other.m_path);
        m_bytes = std::move(other.m_bytes);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

XFileReplacement::Pending XFileReplacement::Prepare(const std::string &path, const char *data,
                                                    std::size_t size) {
    Pending pending;
    pending.m_path = path;
    pending.m_bytes.assign(data, size);
    pending.m_fd = WriteUnnamedFile(path, ContentOf(data, size));
    return pending;
}

void XFileReplacement::Place(Pending &pending, FolderSync sync) {
    if (pending.m_path.empty())
        return;
    Pending taken = std::move(pending);
    pending = Pending();
    std::string name;
    if (taken.m_fd >= 0) {
        const int fd = taken.m_fd;
        taken.m_fd = -1;
        name = LinkUnnamedFile(fd, taken.m_path);
    }
    if (name.empty())
        name =
            WriteNamed(taken.m_path, ContentOf(taken.m_bytes.data(), taken.m_bytes.size()), Naming::kPrivate);
    PutInPlace(name, taken.m_path, sync);
}

void XFileReplacement::SyncFolder(const XFileSpec &folder) {
    const std::u16string path = folder.SystemPath();
    if (!win32::FlushFolderBuffers(path.c_str()))
        RaiseLastError("Could not sync the folder %s: %s", folder.GetPath());
}
