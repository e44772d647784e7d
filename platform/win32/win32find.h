// Folder searches of the platform layer, in the manner of FindFirstFileW/FindNextFileW: the folder is
// read whole and sorted by name (byte order of the UTF-8 names) when the search starts, so entries
// may be deleted while a search walks them. Wildcards "*" and "?" ignore ASCII case, as file-name
// matching does on the system this program came from.
#pragma once

#include <cstdint>

#include "win32file.h"

namespace win32 {

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes; // as GetFileAttributesW reports them (a link is REPARSE_POINT, not a folder)
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    std::int64_t lastWriteTime; // seconds since 1970-01-01 UTC
    char16_t cFileName[MAX_PATH];
};

// Starts a search for pattern: a folder path, "/" and a name pattern ("/data/*.rdu"); a pattern with
// no "/" searches the current folder. The listing includes "." and "..", as Windows gives them.
// "*.*" matches every name, and any pattern ending in ".*" also matches the names without a ".".
// Returns the search with the first match in *data, or INVALID_HANDLE_VALUE with the last error
// ERROR_FILE_NOT_FOUND (no match) or ERROR_PATH_NOT_FOUND (no such folder).
HANDLE FindFirstFileW(const char16_t *pattern, WIN32_FIND_DATAW *data);

// The next match in *data; false with ERROR_NO_MORE_FILES after the last.
bool FindNextFileW(HANDLE search, WIN32_FIND_DATAW *data);

bool FindClose(HANDLE search);

// The wildcard rule of FindFirstFileW on its own: "*" any run of units, "?" exactly one, every other
// unit equal ignoring ASCII case.
bool MatchFileName(const char16_t *pattern, const char16_t *name);

} // namespace win32
