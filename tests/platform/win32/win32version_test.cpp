// The version query: numbers and name from the running kernel, and the record-size rule.
#include "platform/win32/win32error.h"
#include "platform/win32/win32version.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/utsname.h>

namespace {

// Checks the version query against the kernel the tests run on. The parser of release strings is
// first tried alone on fixed inputs; its result for uname's release then serves as the expected
// value for GetVersionExW, so a parser error shows up in the first test rather than the second.
// The caller must set dwOSVersionInfoSize before each query, since that field decides whether the
// record is filled or refused.
std::string Narrow(const char16_t *text) {
    std::string out;
    for (; *text; ++text)
        out += char(*text);
    return out;
}

TEST(VersionFromRelease, ReadsUpToThreeNumbers) {
    struct Case {
        const char *release;
        uint32_t major, minor, build;
    };
    // Parsing stops at the first part without a leading digit, so "x.1" gives 0, 0, 0 and not 0,
    // 1, 0. A number too large for 32 bits is held at 0xFFFFFFFF, and the parts after it are still
    // read.
    const Case cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0},
        {"5.10.209", 5, 10, 209},
        {"6.8.0-45-generic", 6, 8, 0},
        {"4.19", 4, 19, 0},
        {"7", 7, 0, 0},
        {"", 0, 0, 0},
        {"x.1", 0, 0, 0},
        {"6.1.2.3", 6, 1, 2},
        {"99999999999.1.2", 0xFFFFFFFFu, 1, 2},
    };
    for (const Case &c : cases) {
        // Starting from 9 shows that parts missing from the text are written as 0, not left alone.
        uint32_t major = 9, minor = 9, build = 9;
        win32::VersionFromRelease(c.release, major, minor, build);
        EXPECT_EQ(c.major, major) << c.release;
        EXPECT_EQ(c.minor, minor) << c.release;
        EXPECT_EQ(c.build, build) << c.release;
    }
    uint32_t major = 9, minor = 9, build = 9;
    win32::VersionFromRelease(nullptr, major, minor, build);
    EXPECT_EQ(0u, major + minor + build);
}

TEST(GetVersionExW, ReportsTheRunningKernel) {
    struct utsname names;
    ASSERT_EQ(0, uname(&names));
    uint32_t major, minor, build;
    win32::VersionFromRelease(names.release, major, minor, build);

    win32::OSVERSIONINFOEXW extended{};
    extended.dwOSVersionInfoSize = sizeof extended;
    // A non-zero start proves that the query clears this field.
    extended.wServicePackMajor = 7;
    ASSERT_TRUE(win32::GetVersionExW(&extended));
    win32::OSVERSIONINFOW plain{};
    plain.dwOSVersionInfoSize = sizeof plain;
    ASSERT_TRUE(win32::GetVersionExW(&plain));

    for (const win32::OSVERSIONINFOW *info : {static_cast<win32::OSVERSIONINFOW *>(&extended), &plain}) {
        EXPECT_EQ(win32::VER_PLATFORM_LINUX, info->dwPlatformId);
        EXPECT_EQ(major, info->dwMajorVersion);
        EXPECT_EQ(minor, info->dwMinorVersion);
        EXPECT_EQ(build, info->dwBuildNumber);
        EXPECT_EQ(std::string(names.sysname) + " " + names.release, Narrow(info->szCSDVersion));
    }
    EXPECT_EQ(0, extended.wServicePackMajor);
}

TEST(GetVersionExW, RefusesARecordOfAnotherSize) {
    win32::OSVERSIONINFOW info{};
    for (uint32_t size : {0u, uint32_t(sizeof info) - 1, uint32_t(sizeof info) + 1, 1000u}) {
        info.dwOSVersionInfoSize = size;
        // Cleared on each pass, so the code checked below cannot be left over from the previous
        // size.
        win32::SetLastError(0);
        EXPECT_FALSE(win32::GetVersionExW(&info)) << size;
        EXPECT_EQ(win32::ERROR_INSUFFICIENT_BUFFER, win32::GetLastError()) << size;
    }
    win32::SetLastError(0);
    EXPECT_FALSE(win32::GetVersionExW(nullptr));
    EXPECT_EQ(win32::ERROR_INVALID_PARAMETER, win32::GetLastError());
}

} // namespace
