// Last-error value of the platform layer and the Win32 message texts it can produce.
#include "win32error.h"

#include <cerrno>

namespace win32 {

namespace {

// Each thread has its own copy, starting at ERROR_SUCCESS, so a failure on one thread cannot
// overwrite the number another thread is about to read. The value stays until the same thread
// writes it again through SetLastError or SetLastErrorFromErrno.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// One row of the table ErrorFromErrno searches from the top. The first match wins, so a second row
// for the same errno would never be reached. Several errno values may share a code (EACCES, EPERM
// and EISDIR all give ERROR_ACCESS_DENIED), so a code cannot be turned back into its errno.
struct ErrnoMapping {
    // Matched by exact value. Zero needs its own row, or "no error" would fall through to
    // ERROR_GEN_FAILURE.
    int err;
    DWORD code;
};

// errno values and the Win32 numbers the original platform reports for the same conditions.
const ErrnoMapping kErrnoMappings[] = {
    {0, ERROR_SUCCESS},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_WRITE_PROTECT},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EBUSY, ERROR_SHARING_VIOLATION},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ESPIPE, ERROR_INVALID_PARAMETER},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {EIO, ERROR_IO_DEVICE},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {ENOSYS, ERROR_CALL_NOT_IMPLEMENTED},
    {ENOTSUP, ERROR_NOT_SUPPORTED},
    {EINTR, ERROR_OPERATION_ABORTED},
    {ENXIO, ERROR_NOT_READY},
    {ENODEV, ERROR_NOT_READY},
};

// One row of the table FormatErrorMessage searches. Every code that ErrorFromErrno can return has
// a row here; a new errno mapping to another code needs a text as well, or its message becomes
// "Unknown error".
struct MessageText {
    DWORD code;
    // Points at a string literal, so nothing frees it. It must not be null, because
    // FormatErrorMessage builds a std::string from it.
    const char *text;
};

// The English texts Windows gives for these numbers (without its trailing CR LF).
const MessageText kMessageTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified."},
    {ERROR_CURRENT_DIRECTORY, "The directory cannot be removed."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_BAD_NETPATH, "The network path was not found."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_CANNOT_MAKE, "The directory or file cannot be created."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_OPEN_FAILED, "The system cannot open the device or file specified."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_NEGATIVE_SEEK, "An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_OPERATION_ABORTED,
     "The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_NO_UNICODE_TRANSLATION,
     "No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
};

} // namespace

// Reading does not clear the value. Read it before the next file call, since calls such as
// ReadFile store ERROR_SUCCESS when they succeed.
DWORD GetLastError() { return t_lastError; }

// Also used on success: CreateFileW returns a valid handle and leaves ERROR_ALREADY_EXISTS when
// OPEN_ALWAYS finds the file, so a nonzero value alone does not prove a failure.
void SetLastError(DWORD code) { t_lastError = code; }

// Takes the errno as an argument and leaves the last error alone, so a caller can save errno,
// clean up with calls that may change it, and translate the saved value afterwards. ENOSPC, for
// example, gives ERROR_DISK_FULL, 112.
DWORD ErrorFromErrno(int err) {
    for (const ErrnoMapping &m : kErrnoMappings) {
        if (m.err == err)
            return m.code;
    }
    // An unlisted errno such as EPIPE ends here with 31, never with ERROR_SUCCESS, so a failure is
    // not mistaken for success.
    return ERROR_GEN_FAILURE;
}

// Must come straight after the failed call, because any library call in between may change errno.
void SetLastErrorFromErrno() { t_lastError = ErrorFromErrno(errno); }

std::string FormatErrorMessage(DWORD code) {
    for (const MessageText &m : kMessageTexts) {
        if (m.code == code)
            return m.text;
    }
    // The code is printed as an unsigned decimal: 5000, which has no row, gives "Unknown error
    // 5000."
    return "Unknown error " + std::to_string(code) + ".";
}

} // namespace win32
