// The operating-system name: the table of Windows names and the kernel's own name on Linux.
#include "libraries/core/osname.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/utsname.h>

namespace {

TEST(WindowsNameFromVersion, FollowsTheVersionTable) {
    struct Case {
        uint32_t platformId, major, minor;
        const char *name;
    };
    // For platform 1 the minor number has to match exactly: 4.10 has a name, 4.1 is plain
    // "Windows". For platform 2, the rows below major 5 give "Windows NT" and those of major 6
    // "Windows Vista" whatever the minor, while major 5 is told apart by it.
    const Case cases[] = {
        {1, 4, 0, "Windows 95"},   {1, 4, 10, "Windows 98"},   {1, 4, 90, "Windows ME"},
        {1, 4, 1, "Windows"},      {1, 5, 0, "Windows"},       {1, 3, 0, "Windows"},
        {2, 3, 51, "Windows NT"},  {2, 4, 0, "Windows NT"},    {2, 0, 0, "Windows NT"},
        {2, 5, 0, "Windows 2000"}, {2, 5, 1, "Windows XP"},    {2, 5, 2, "Windows 2003"},
        {2, 5, 3, "Windows"},      {2, 6, 0, "Windows Vista"}, {2, 6, 3, "Windows Vista"},
        {2, 10, 0, "Windows"},     {0, 4, 0, "Windows"},       {3, 5, 1, "Windows"},
        {0x100, 6, 1, "Windows"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(c.name, WindowsNameFromVersion(c.platformId, c.major, c.minor))
            << c.platformId << " " << c.major << "." << c.minor;
}

TEST(GetOsName, IsTheKernelsNameAndRelease) {
    struct utsname names;
    // An assertion that stops the test, since names would hold no usable text if uname failed.
    ASSERT_EQ(0, uname(&names));
    // A sysname of "Linux" and a release of "6.1.0" give "Linux 6.1.0".
    std::string expected = std::string(names.sysname) + " " + names.release;
    EXPECT_EQ(expected, GetOsName().GetText());
    EXPECT_EQ(expected, GetOsName().GetText()); // kept, and the same on every call
}

} // namespace
