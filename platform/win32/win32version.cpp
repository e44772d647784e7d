// GetVersionExW over uname(2).
#include "win32version.h"

#include "win32error.h"

#include <sys/utsname.h>

#include <cstring>

namespace win32 {

namespace {

// The returned pointer stands on the first character that is not a digit, which is where
// VersionFromRelease looks for the dot. Text without a leading digit gives 0 and comes back at the
// same place.
const char *ReadNumber(const char *text, uint32_t &value) {
    uint64_t v = 0;
    while (*text >= '0' && *text <= '9') {
        // Past 32 bits the value stops growing while the loop still consumes digits; otherwise a
        // very long number could wrap around and look small.
        if (v <= 0xFFFFFFFFull)
            v = v * 10 + uint64_t(*text - '0');
        ++text;
    }
    value = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v);
    return text;
}

// Copies ASCII-range text into a UTF-16 field, always NUL-terminated; other bytes become "?"
// (uname gives ASCII on every kernel seen, and this layer never guesses an encoding).
void CopyToWide(char16_t *to, size_t capacity, const char *from) {
    size_t i = 0;
    for (; from[i] && i + 1 < capacity; ++i) {
        unsigned char c = static_cast<unsigned char>(from[i]);
        to[i] = c < 0x80 ? char16_t(c) : u'?';
    }
    to[i] = 0;
}

} // namespace

void VersionFromRelease(const char *release, uint32_t &major, uint32_t &minor, uint32_t &build) {
    uint32_t *parts[3] = {&major, &minor, &build};
    for (uint32_t *p : parts)
        *p = 0;
    if (!release)
        return;
    const char *at = release;
    for (int i = 0; i < 3; ++i) {
        at = ReadNumber(at, *parts[i]);
        // "5.10" ends here after the second number, so build keeps the 0 it was given above.
        if (*at != '.')
            break;
        ++at;
    }
}

bool GetVersionExW(OSVERSIONINFOW *info) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const uint32_t size = info->dwOSVersionInfoSize;
    if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    struct utsname names;
    if (uname(&names) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    VersionFromRelease(names.release, info->dwMajorVersion, info->dwMinorVersion, info->dwBuildNumber);
    info->dwPlatformId = VER_PLATFORM_LINUX;
    // Both field sizes already count a terminating NUL, so the two names, the blank and the final
    // NUL fit.
    char kernel[sizeof names.sysname + sizeof names.release + 2];
    std::strcpy(kernel, names.sysname);
    std::strcat(kernel, " ");
    std::strcat(kernel, names.release);
    CopyToWide(info->szCSDVersion, sizeof info->szCSDVersion / sizeof info->szCSDVersion[0], kernel);
    if (size == sizeof(OSVERSIONINFOEXW)) {
        // The downcast holds only because the caller's size says the record really is the extended
        // one; for the short size these fields would lie outside its memory.
        OSVERSIONINFOEXW *ex = static_cast<OSVERSIONINFOEXW *>(info);
        ex->wServicePackMajor = 0;
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0;
        ex->wProductType = 0;
        ex->wReserved = 0;
    }
    return true;
}

} // namespace win32
