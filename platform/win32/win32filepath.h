// Helpers shared by the file and search calls of the platform layer: the UTF-8 form of a UTF-16
// path at the system call, the Win32 number for a failed path call, and attributes from a stat.
#pragma once

#include <string>
#include <sys/stat.h>

#include "win32error.h"

namespace win32 {

// The UTF-8 form of a NUL-terminated UTF-16 path. A null or empty path fails with
// ERROR_PATH_NOT_FOUND (as an empty name does on Windows) and leaves it in the last error.
bool NativePath(const char16_t *path, std::string &native);

// The Win32 number for errno after a call on path failed: a missing entry is ERROR_FILE_NOT_FOUND
// when its folder exists and ERROR_PATH_NOT_FOUND when a folder on the way is missing.
DWORD PathErrorFromErrno(int err, const std::string &path);

// The attributes of an entry from its lstat record.
DWORD AttributesFromStat(const struct stat &st);

} // namespace win32
