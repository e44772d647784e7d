// The operating-system name read through the platform's version query: the extended record first,
// the plain one when that call fails.
#include "osname.h"

#include "platform/win32/win32version.h"

namespace {

// Has to be tested before minor is cast to unsigned, where -1 would become 0xFFFFFFFF and match no
// ordinary minor number.
const int kAnyMinor = -1;

struct WindowsName {
    uint32_t platformId;
    uint32_t lowestMajor;
    uint32_t highestMajor;
    int minor;
    const char *name;
};

const WindowsName kWindowsNames[] = {
    {win32::VER_PLATFORM_WIN32_WINDOWS, 4, 4, 0, "Windows 95"},
    {win32::VER_PLATFORM_WIN32_WINDOWS, 4, 4, 10, "Windows 98"},
    {win32::VER_PLATFORM_WIN32_WINDOWS, 4, 4, 90, "Windows ME"},
    {win32::VER_PLATFORM_WIN32_NT, 0, 4, kAnyMinor, "Windows NT"},
    {win32::VER_PLATFORM_WIN32_NT, 5, 5, 0, "Windows 2000"},
    {win32::VER_PLATFORM_WIN32_NT, 5, 5, 1, "Windows XP"},
    {win32::VER_PLATFORM_WIN32_NT, 5, 5, 2, "Windows 2003"},
    {win32::VER_PLATFORM_WIN32_NT, 6, 6, kAnyMinor, "Windows Vista"},
};

// The name when no version can be read: the platform this program runs on.
const char *const kUnknownVersionName = "Linux";

XString KernelName(const win32::OSVERSIONINFOW &info) {
    XString name;
    name.FromWide(info.szCSDVersion, -1);
    return name.IsEmpty() ? XString(kUnknownVersionName) : name;
}

XString QueryOsName() {
    win32::OSVERSIONINFOEXW extended{};
    // The call reads this size to tell which of the two record layouts it was handed, so it must
    // be set beforehand.
    extended.dwOSVersionInfoSize = sizeof extended;
    win32::OSVERSIONINFOW plain{};
    plain.dwOSVersionInfoSize = sizeof plain;
    const win32::OSVERSIONINFOW *info = &extended;
    if (!win32::GetVersionExW(&extended)) {
        if (!win32::GetVersionExW(&plain))
            return kUnknownVersionName;
        info = &plain;
    }
    // Checked ahead of the table, which has no row for this platform and would answer "Windows".
    // The kernel's name is taken from the szCSDVersion text instead.
    if (info->dwPlatformId == win32::VER_PLATFORM_LINUX)
        return KernelName(*info);
    return WindowsNameFromVersion(info->dwPlatformId, info->dwMajorVersion, info->dwMinorVersion);
}

} // namespace

const char *WindowsNameFromVersion(uint32_t platformId, uint32_t major, uint32_t minor) {
    for (const WindowsName &row : kWindowsNames) {
        // The platform id separates equal version numbers: 4.0 is "Windows 95" on the 9x platform
        // but "Windows NT" on the NT one. NT 5.1 passes over the row for minor 0 and stops at
        // "Windows XP".
        if (row.platformId == platformId && major >= row.lowestMajor && major <= row.highestMajor &&
            (row.minor == kAnyMinor || uint32_t(row.minor) == minor))
            return row.name;
    }
    return "Windows";
}

XString GetOsName() {
    // The static is initialised on the first call only, so later calls copy the stored name
    // without querying again, even if that first query fell back to the default.
    static const XString name = QueryOsName();
    return name;
}
