// The file and folder calls of the platform layer, in the manner of the Win32 ones: paths are UTF-16
// native POSIX paths ("/" separator, a folder may end in "/"), turned into UTF-8 at the system call.
// Every call leaves a Win32 error number in the last error when it fails (win32error.h).
#pragma once

#include <cstdint>
#include <string>

#include "win32error.h"

namespace win32 {

using LONG = std::int32_t;

// The longest path a call takes, in UTF-16 units with the terminating NUL.
constexpr int MAX_PATH = 260;

// An open file or an open search. The object behind it is the layer's own; a handle of one kind
// passed to a call of the other kind fails with ERROR_INVALID_HANDLE.
class KernelObject {
public:
    virtual ~KernelObject();

protected:
    KernelObject() = default;
    KernelObject(const KernelObject &) = delete;
    KernelObject &operator=(const KernelObject &) = delete;
};
using HANDLE = KernelObject *;
// The failed or closed handle. A null pointer, so that it is a constant and objects built before
// main (a global file) never see it uninitialised.
constexpr HANDLE INVALID_HANDLE_VALUE = nullptr;

// Access rights.
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

// Sharing: which accesses other opens of the same file may have while this one is open. Sharing is
// enforced among the opens of this process (Linux has no mandatory file locks); a conflicting open
// fails with ERROR_SHARING_VIOLATION.
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

// Creation dispositions.
constexpr DWORD CREATE_NEW = 1;        // fails with ERROR_FILE_EXISTS when the file exists
constexpr DWORD CREATE_ALWAYS = 2;     // creates or empties; ERROR_ALREADY_EXISTS left when it existed
constexpr DWORD OPEN_EXISTING = 3;     // fails with ERROR_FILE_NOT_FOUND when it is missing
constexpr DWORD OPEN_ALWAYS = 4;       // opens or creates empty; ERROR_ALREADY_EXISTS left when it existed
constexpr DWORD TRUNCATE_EXISTING = 5; // empties an existing file

// File attributes. On this platform READONLY stands for "no write permission for the owner",
// and REPARSE_POINT for a symbolic link, which is never
// reported as a DIRECTORY, so that a walk over folders never goes through a link.
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// Not a Win32 flag: CreateFileW opens only a regular file, and never waits to do so (a FIFO's open
// would wait for its other end). A FIFO, socket or device in its place, also behind a link, fails
// with ERROR_OPEN_FAILED. For files in folders that others may write to.
constexpr DWORD FILE_FLAG_REGULAR_ONLY = 0x00040000;

// Seek origins of SetFilePointer.
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

// Opens or creates a file. attributes is FILE_ATTRIBUTE_NORMAL or FILE_ATTRIBUTE_READONLY (a file
// created read-only), with FILE_FLAG_REGULAR_ONLY added when wanted. A folder cannot be opened
// (ERROR_ACCESS_DENIED); a missing folder on the path gives ERROR_PATH_NOT_FOUND. CREATE_NEW never
// follows a link: a link of the name counts as the name taken. Returns INVALID_HANDLE_VALUE on
// failure.
HANDLE CreateFileW(const char16_t *path, DWORD access, DWORD share, DWORD creation, DWORD attributes);

// Closes a file handle (a search is closed with FindClose).
bool CloseHandle(HANDLE file);

// Reads up to toRead bytes at the file pointer; *read (when not null) receives the number read,
// fewer than asked only at the end of the file.
bool ReadFile(HANDLE file, void *buffer, DWORD toRead, DWORD *read);

// Writes all toWrite bytes at the file pointer, as many system writes as it takes. A device that
// takes fewer bytes without an error is full: the call fails with ERROR_DISK_FULL. *written (when
// not null) receives the bytes that did reach the file.
bool WriteFile(HANDLE file, const void *data, DWORD toWrite, DWORD *written);

// Moves the file pointer by distance (with *distanceHigh as the upper 32 bits when not null) from
// the origin and returns the low 32 bits of the new position (the upper ones in *distanceHigh), or
// INVALID_SET_FILE_POINTER with the last error set (ERROR_NEGATIVE_SEEK before the start).
DWORD SetFilePointer(HANDLE file, LONG distance, LONG *distanceHigh, DWORD origin);

// The file's size: low 32 bits returned, upper 32 bits in *high when not null; INVALID_FILE_SIZE
// with the last error set on failure.
DWORD GetFileSize(HANDLE file, DWORD *high);

// The attributes of a file or folder, not following a symbolic link in the last component (a path
// ending in "/" names the folder a link points at, as POSIX resolves it). INVALID_FILE_ATTRIBUTES
// with ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when it does not exist.
DWORD GetFileAttributesW(const char16_t *path);

// Not a Win32 call: what the last component of a path is, from the entry's own status (lstat). A
// symbolic link is reported as a link, whatever it points at, and nothing is opened, so nothing waits
// (the open of a FIFO waits for its other end): for a name that another library is about to open,
// which would follow a link there or wait at a FIFO. A path ending in "/" names what a link there
// points at, as POSIX resolves it. names (when not null) receives how many names the entry has in the
// file system (its hard links; 0 when there is no status): a file with more than one is shared with a
// name elsewhere, whatever is written into it shows there too.
enum class EntryType {
    kMissing, // nothing has the name: ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND in the last error
    kFile,    // a regular file
    kFolder,
    kLink,
    kSpecial, // a FIFO, a socket or a device
    kUnknown, // the status could not be had; the last error says why (a folder on the way that may not
              // be searched, a name too long)
};
EntryType GetEntryType(const char16_t *path, DWORD *names = nullptr);

// Not a Win32 call (that platform resolves a path only through an open handle, with
// GetFinalPathNameByHandleW): the absolute path of an existing entry with every symbolic link on the
// way resolved and no "." or ".." left (realpath). False with the last error set when the entry or a
// folder on the way is missing, or a link on the way leads nowhere.
bool GetFinalPathNameW(const char16_t *path, std::u16string &finalPath);

// Sets or clears the owner's write permission by FILE_ATTRIBUTE_READONLY (NORMAL clears it); other
// bits are accepted and ignored. A symbolic link is left as it is.
bool SetFileAttributesW(const char16_t *path, DWORD attributes);

// Creates one folder (its parent must exist); ERROR_ALREADY_EXISTS when the name is taken.
bool CreateDirectoryW(const char16_t *path);

// Removes an empty folder: ERROR_DIR_NOT_EMPTY when it holds entries, ERROR_DIRECTORY when the
// path is not a folder (a symbolic link included).
bool RemoveDirectoryW(const char16_t *path);

// Removes a file or a symbolic link (never what the link points at); a folder gives
// ERROR_ACCESS_DENIED.
bool DeleteFileW(const char16_t *path);

// Waits until what was written to the file has reached the disk (fsync).
bool FlushFileBuffers(HANDLE file);

// Waits until the names of a folder's entries (a file just created or renamed in it) have reached
// the disk. Not a Win32 call: that platform syncs a folder through a handle that only a special open
// gives; here it is the layer's own, so a caller can tell a failed folder sync from a failed rename.
// A file system that cannot sync a folder keeps its names durable by itself and succeeds.
bool FlushFolderBuffers(const char16_t *folder);

// Flags of MoveFileExW.
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// Renames a file in one step. Without MOVEFILE_REPLACE_EXISTING an existing target is kept and the
// call fails with ERROR_ALREADY_EXISTS. With MOVEFILE_WRITE_THROUGH the call returns only when the
// new name has reached the disk: the folders of both names are synced.
bool MoveFileExW(const char16_t *from, const char16_t *to, DWORD flags);

// Not a Win32 call (that platform tells a lock only by failing to take it, LockFileEx): whether a
// process other than this one holds an advisory lock (fcntl, POSIX record lock) on any byte of the
// length bytes from offset of a file, which neither takes a lock nor changes one. *locked receives the
// answer. Locks of this process are not seen, as POSIX keeps them per process. The file is opened for
// reading and closed again, and POSIX releases every lock this process holds on a file when it closes
// any descriptor of it: the caller holds none there. A link at the path's end is not followed, and a
// FIFO is not waited at (ERROR_OPEN_FAILED); false with the last error set when the file cannot be
// opened or asked.
bool IsLockedByAnotherProcess(const char16_t *path, std::uint64_t offset, std::uint64_t length, bool *locked);

} // namespace win32
