// The name of the running operating system, for log headers. The Windows names are a function of the
// version numbers; a Linux kernel names itself (uname's system name and release).
#pragma once

#include "xstring.h"

#include <cstdint>

// The Windows version's name for a platform id (1 Windows 9x, 2 NT) and its major and minor
// numbers: "Windows 95", "Windows 98", "Windows ME", "Windows NT", "Windows 2000", "Windows XP",
// "Windows 2003", "Windows Vista", and "Windows" for any other combination.
const char *WindowsNameFromVersion(uint32_t platformId, uint32_t major, uint32_t minor);

// The running system's name, found once and kept: "Linux 6.1.0-18-amd64" on Linux, a Windows
// name from the table above otherwise, and "Linux" when the version cannot be read at all.
XString GetOsName();
