// The settable clock, the real local clock and the English calendar names of the platform layer.
#include "platform/win32/win32error.h"
#include "platform/win32/win32time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <time.h>

using namespace win32;

namespace {

SYSTEMTIME Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    SYSTEMTIME t = {};
    t.wYear = static_cast<uint16_t>(y);
    t.wMonth = static_cast<uint16_t>(mo);
    t.wDay = static_cast<uint16_t>(d);
    t.wHour = static_cast<uint16_t>(h);
    t.wMinute = static_cast<uint16_t>(mi);
    t.wSecond = static_cast<uint16_t>(s);
    t.wMilliseconds = static_cast<uint16_t>(ms);
    return t;
}

class ClockTest : public ::testing::Test {
protected:
    void TearDown() override { ClearTestClock(); }
};

} // namespace

TEST_F(ClockTest, TestClockIsFrozenAndWorksOutTheWeekday) {
    SYSTEMTIME set = Make(2024, 3, 5, 9, 5, 3, 7);
    set.wDayOfWeek = 6; // ignored
    ASSERT_TRUE(SetTestClock(set));
    EXPECT_TRUE(IsTestClockSet());
    for (int i = 0; i < 2; ++i) {
        SYSTEMTIME now = {};
        GetLocalTime(&now);
        EXPECT_EQ(now.wYear, 2024);
        EXPECT_EQ(now.wMonth, 3);
        EXPECT_EQ(now.wDay, 5);
        EXPECT_EQ(now.wDayOfWeek, 2); // Tuesday
        EXPECT_EQ(now.wHour, 9);
        EXPECT_EQ(now.wMinute, 5);
        EXPECT_EQ(now.wSecond, 3);
        EXPECT_EQ(now.wMilliseconds, 7);
    }
    struct Case {
        SYSTEMTIME t;
        int weekday;
    } cases[] = {
        {Make(1601, 1, 1), 1}, {Make(2000, 2, 29), 2}, {Make(2026, 12, 31), 4}, {Make(2023, 1, 1), 0}};
    for (const Case &c : cases) {
        ASSERT_TRUE(SetTestClock(c.t));
        SYSTEMTIME now = {};
        GetLocalTime(&now);
        EXPECT_EQ(now.wDayOfWeek, c.weekday) << now.wYear << "-" << now.wMonth << "-" << now.wDay;
    }
}

TEST_F(ClockTest, InvalidTimesAreRefusedAndLeaveTheClockAlone) {
    ASSERT_TRUE(SetTestClock(Make(2024, 2, 29, 23, 59, 59, 999)));
    const SYSTEMTIME bad[] = {Make(2023, 2, 29),          Make(2024, 13, 1),
                              Make(2024, 0, 1),           Make(2024, 4, 31),
                              Make(2024, 1, 0),           Make(1600, 1, 1),
                              Make(2024, 1, 1, 24),       Make(2024, 1, 1, 0, 60),
                              Make(2024, 1, 1, 0, 0, 60), Make(2024, 1, 1, 0, 0, 0, 1000)};
    for (const SYSTEMTIME &t : bad)
        EXPECT_FALSE(SetTestClock(t)) << t.wYear << "-" << t.wMonth << "-" << t.wDay << " " << t.wHour;
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2024);
    EXPECT_EQ(now.wMonth, 2);
    EXPECT_EQ(now.wDay, 29);
    EXPECT_EQ(now.wMilliseconds, 999);
}

TEST_F(ClockTest, WithoutTestClockTheLocalClockIsRead) {
    ASSERT_TRUE(SetTestClock(Make(2001, 1, 1)));
    ClearTestClock();
    EXPECT_FALSE(IsTestClockSet());
    // time() may read the coarse clock, which lags CLOCK_REALTIME by up to a tick; read the same
    // clock the local time is taken from.
    auto realSeconds = [] {
        timespec ts = {};
        clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec;
    };
    const time_t before = realSeconds();
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    const time_t after = realSeconds();
    tm local = {};
    local.tm_year = now.wYear - 1900;
    local.tm_mon = now.wMonth - 1;
    local.tm_mday = now.wDay;
    local.tm_hour = now.wHour;
    local.tm_min = now.wMinute;
    local.tm_sec = now.wSecond;
    local.tm_isdst = -1;
    const time_t read = mktime(&local);
    // An hour of slack covers the repeated hour when summer time ends.
    EXPECT_GE(read, before - 3600);
    EXPECT_LE(read, after);
    EXPECT_EQ(now.wDayOfWeek, local.tm_wday);
    EXPECT_LT(now.wMilliseconds, 1000);
}

TEST(LocaleInfo, EnglishMonthAndDayNames) {
    const char *const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
    const char *const days[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    auto read = [](LCTYPE type) {
        char16_t buffer[40];
        const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 40);
        std::string text;
        for (int i = 0; i + 1 < n; ++i)
            text += static_cast<char>(buffer[i]);
        EXPECT_EQ(n, static_cast<int>(text.size()) + 1);
        EXPECT_EQ(buffer[n - 1], u'\0');
        return text;
    };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(read(LOCALE_SMONTHNAME1 + i), months[i]);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(read(LOCALE_SDAYNAME1 + i), days[i]);
    char16_t buffer[40];
    EXPECT_EQ(GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_SMONTHNAME12, buffer, 40), 9);
}

TEST(LocaleInfo, SizeQueryAndFailures) {
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1 + 8, nullptr, 0), 10); // "September"

    char16_t small[4] = {u'x', u'x', u'x', u'x'};
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDAYNAME1 + 2, small, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(small[0], u'x');
    EXPECT_EQ(small[3], u'x');

    char16_t buffer[40];
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDAYNAME1 - 1, buffer, 40), 0);
    EXPECT_EQ(GetLastError(), 1004u);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME12 + 1, buffer, 40), 0);
    EXPECT_EQ(GetLastError(), 1004u);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1, nullptr, 40), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1, buffer, -1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
