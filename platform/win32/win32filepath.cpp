// Path helpers of the platform layer's file and search calls.
#include "win32filepath.h"

#include <cerrno>

#include "win32file.h"
#include "win32text.h"

namespace win32 {

bool NativePath(const char16_t *path, std::string &native) {
    if (path == nullptr || *path == 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    native = Utf16ToUtf8(std::u16string(path));
    return true;
}

DWORD PathErrorFromErrno(int err, const std::string &path) {
    if (err != ENOENT)
        return ErrorFromErrno(err);
    // The folder part of the path, without the trailing "/" a folder path may have.
    std::string::size_type end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    const std::string::size_type slash = path.rfind('/', end - 1);
    if (slash == std::string::npos)
        return ERROR_FILE_NOT_FOUND; // in the current folder, which exists
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

DWORD AttributesFromStat(const struct stat &st) {
    if (S_ISLNK(st.st_mode))
        return FILE_ATTRIBUTE_REPARSE_POINT;
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

} // namespace win32
