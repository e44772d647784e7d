// Last error per thread, errno mapping and the Win32 message texts.
#include "platform/win32/win32error.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <thread>

using namespace win32;

// The mapping is many to one: EACCES, EPERM and EISDIR all give 5, so an errno cannot be told from
// the Win32 number afterwards. The last row is an errno no system call uses; it must come back as
// the general failure ERROR_GEN_FAILURE, not as success or as the number itself.
TEST(Win32Error, ErrnoMapsToWin32Numbers) {
    struct Case {
        int err;
        DWORD code;
    } cases[] = {
        {0, ERROR_SUCCESS},  {ENOENT, 2},   {ENOTDIR, 3},
        {EACCES, 5},         {EPERM, 5},    {EBADF, 6},
        {ENOMEM, 8},         {ETXTBSY, 32}, {EEXIST, 183},
        {EINVAL, 87},        {ENOSPC, 112}, {ENOTEMPTY, 145},
        {ENAMETOOLONG, 206}, {EISDIR, 5},   {EROFS, 19},
        {EMFILE, 4},         {EIO, 1117},   {12345, ERROR_GEN_FAILURE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ErrorFromErrno(c.err), c.code) << "errno " << c.err;
}

// The main thread sets its error first, so a value shared between threads would show in the second
// thread, and the second thread's start would show in the main one.
TEST(Win32Error, LastErrorIsPerThreadAndSetFromErrno) {
    SetLastError(ERROR_ACCESS_DENIED);
    // Starts at a value that is neither outcome, so ERROR_SUCCESS below can only have come from
    // the thread. The join comes before the comparison because it makes that write visible here.
    DWORD other = 12345;
    std::thread([&] { other = GetLastError(); }).join();
    EXPECT_EQ(other, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // Set directly before the call that reads it, since a library call in between may change
    // errno.
    errno = ENOSPC;
    SetLastErrorFromErrno();
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
}

TEST(Win32Error, MessageTexts) {
    struct Case {
        DWORD code;
        const char *text;
    } cases[] = {
        {0, "The operation completed successfully."},
        {2, "The system cannot find the file specified."},
        {3, "The system cannot find the path specified."},
        {5, "Access is denied."},
        {32, "The process cannot access the file because it is being used by another process."},
        {80, "The file exists."},
        {112, "There is not enough space on the disk."},
        {145, "The directory is not empty."},
        {183, "Cannot create a file when that file already exists."},
        {206, "The filename or extension is too long."},
        {267, "The directory name is invalid."},
        {99999, "Unknown error 99999."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatErrorMessage(c.code), c.text) << c.code;
}

// Errno 0 to 134 covers the numbers Linux defines. The search is anchored at position 0, so only a
// text that begins with "Unknown error" counts as a missing one.
TEST(Win32Error, EveryMappedNumberHasAText) {
    for (int err = 0; err < 135; ++err) {
        DWORD code = ErrorFromErrno(err);
        EXPECT_EQ(FormatErrorMessage(code).rfind("Unknown error", 0), std::string::npos) << err;
    }
}
