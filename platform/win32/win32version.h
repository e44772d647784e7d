// The version query of the platform layer. On Linux the numbers come from the running kernel
// (uname): its release "6.1.0-18-amd64" reads as major 6, minor 1, build 0, and the kernel's own
// name and release stand where Windows keeps its service-pack text.
#pragma once

#include <cstdint>

namespace win32 {

// Platform ids. The first three are the Windows families; a Linux kernel reports its own id so that
// no table written for Windows mistakes it for one of them.
constexpr uint32_t VER_PLATFORM_WIN32s = 0;
constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;
constexpr uint32_t VER_PLATFORM_LINUX = 0x100;

struct OSVERSIONINFOW {
    uint32_t dwOSVersionInfoSize; // set by the caller to the size of the record it passes
    uint32_t dwMajorVersion;
    uint32_t dwMinorVersion;
    uint32_t dwBuildNumber;
    uint32_t dwPlatformId;
    char16_t szCSDVersion[128]; // on Linux: uname's system name, a blank and its release
};

struct OSVERSIONINFOEXW : OSVERSIONINFOW {
    uint16_t wServicePackMajor;
    uint16_t wServicePackMinor;
    uint16_t wSuiteMask;
    uint8_t wProductType;
    uint8_t wReserved;
};

// Fills the record whose size the caller set in dwOSVersionInfoSize: sizeof(OSVERSIONINFOW) or
// sizeof(OSVERSIONINFOEXW) (pass the extended record's address as an OSVERSIONINFOW*). Returns
// false and sets the last error to 122 (ERROR_INSUFFICIENT_BUFFER) for any other size, 87
// (ERROR_INVALID_PARAMETER) for a null record, and to the errno mapping when uname fails.
bool GetVersionExW(OSVERSIONINFOW *info);

// Reads a kernel release such as "6.1.0-18-amd64" or "5.10": up to three dot-separated numbers,
// each stopping at the first non-digit; a missing number is 0 and a number beyond 32 bits is
// clamped to 0xFFFFFFFF.
void VersionFromRelease(const char *release, uint32_t &major, uint32_t &minor, uint32_t &build);

} // namespace win32
