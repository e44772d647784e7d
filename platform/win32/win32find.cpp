// Folder searches: the whole listing is read and sorted when the search starts and then handed out
// one match at a time, so the folder may change (entries deleted) while a search walks it.
#include "win32find.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "win32filepath.h"
#include "win32text.h"

namespace win32 {

namespace {

struct FoundEntry {
    std::string name; // UTF-8, as on disk
    WIN32_FIND_DATAW data;
};

// The derived type is what tells a search from a file handle: AsSearch casts to it, and a handle
// of any other kind comes out as null.
class FindObject : public KernelObject {
public:
    std::vector<FoundEntry> entries;
    // Index of the entry the next FindNextFileW hands out. It stops at entries.size(), so calls
    // after the end keep failing with ERROR_NO_MORE_FILES.
    std::size_t next = 0;
};

FindObject *AsSearch(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return dynamic_cast<FindObject *>(handle);
}

// Folds only A to Z, so names differing in the case of other letters, such as accented ones, do
// not match.
char16_t FoldAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool Match(const char16_t *p, const char16_t *n) {
    // Iterative matching with one backtrack point for the last "*": linear in practice and never
    // recursive, whatever the pattern.
    const char16_t *starP = nullptr;
    const char16_t *starN = nullptr;
    // A mismatch goes back to the last "*" and lets it take one more unit. With "*ab" on "aab",
    // "b" fails against the second "a", so the name restarts there and "ab" then fits. An earlier
    // "*" never needs another try. "?" takes one UTF-16 unit, so a character stored as a surrogate
    // pair needs two.
    while (*n != 0) {
        if (*p == u'*') {
            starP = ++p;
            starN = n;
        } else if (*p != 0 && (*p == u'?' || FoldAscii(*p) == FoldAscii(*n))) {
            ++p;
            ++n;
        } else if (starP != nullptr) {
            p = starP;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up; what is left of the pattern may only be "*", each taking nothing.
    while (*p == u'*')
        ++p;
    return *p == 0;
}

void FillData(const std::u16string &wide, const struct stat &st, WIN32_FIND_DATAW &data) {
    std::memset(&data, 0, sizeof data);
    data.dwFileAttributes = AttributesFromStat(st);
    // Only regular files report a size. A file of 5368709120 bytes gives high 1 and low
    // 1073741824.
    const auto size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    data.lastWriteTime = static_cast<std::int64_t>(st.st_mtime);
    // Leaves room for the NUL: at most 259 units are copied, and a longer name is cut.
    const std::size_t count = std::min(wide.size(), static_cast<std::size_t>(MAX_PATH - 1));
    std::copy(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(count), data.cFileName);
    data.cFileName[count] = 0;
}

} // namespace

bool MatchFileName(const char16_t *pattern, const char16_t *name) {
    if (pattern == nullptr || name == nullptr)
        return false;
    if (Match(pattern, name))
        return true;
    // "x.*" also takes "x" itself: the extension part may be empty and so may its dot.
    const std::u16string p(pattern);
    if (p.size() >= 2 && p.compare(p.size() - 2, 2, u".*") == 0) {
        const std::u16string stem = p.substr(0, p.size() - 2);
        // With "*.*" the stem is "*", which takes "README". The test for a dot keeps "*.b.*" from
        // taking "a.b" through its stem "*.b".
        if (std::u16string(name).find(u'.') == std::u16string::npos && Match(stem.c_str(), name))
            return true;
    }
    return false;
}

HANDLE FindFirstFileW(const char16_t *pattern, WIN32_FIND_DATAW *data) {
    std::string native;
    if (!NativePath(pattern, native))
        return INVALID_HANDLE_VALUE;
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string::size_type slash = native.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : native.substr(0, slash + 1);
    const std::u16string wildcard =
        Utf8ToUtf16(slash == std::string::npos ? native : native.substr(slash + 1));
    if (wildcard.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        const int err = errno;
        SetLastError(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(err));
        return INVALID_HANDLE_VALUE;
    }
    if (folder.back() != '/')
        folder += '/';
    auto *search = new FindObject;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name(entry->d_name);
        const std::u16string wide = Utf8ToUtf16(name);
        if (!MatchFileName(wildcard.c_str(), wide.c_str()))
            continue;
        struct stat st;
        // lstat describes a link itself, so a link to a folder is reported as REPARSE_POINT. "."
        // and ".." are not filtered out: "*" matches them, and a caller that descends into folders
        // must skip them.
        if (::lstat((folder + name).c_str(), &st) != 0)
            continue; // gone since the folder was read
        FoundEntry found;
        found.name = name;
        FillData(wide, st, found.data);
        search->entries.push_back(found);
    }
    ::closedir(dir);
    // Byte order of the UTF-8 names, so "B" comes before "a" although matching ignores their case.
    std::sort(search->entries.begin(), search->entries.end(),
              [](const FoundEntry &a, const FoundEntry &b) { return a.name < b.name; });
    if (search->entries.empty()) {
        delete search;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *data = search->entries[0].data;
    search->next = 1;
    SetLastError(ERROR_SUCCESS);
    // The caller now owns the search and releases it with FindClose.
    return search;
}

bool FindNextFileW(HANDLE handle, WIN32_FIND_DATAW *data) {
    FindObject *search = AsSearch(handle);
    if (search == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (search->next >= search->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return false;
    }
    *data = search->entries[search->next++].data;
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool FindClose(HANDLE handle) {
    FindObject *search = AsSearch(handle);
    if (search == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    delete search;
    return true;
}

} // namespace win32
