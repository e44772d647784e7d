// The settable clock, the real local clock and the English calendar names of the platform layer.
#include "platform/win32/win32error.h"
#include "platform/win32/win32time.h"
#include "support/scopedtimezone.h"
#include "support/testfolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using namespace win32;

namespace {

// Values are narrowed without a range check, so a month of 13 reaches SetTestClock as it is. The
// weekday stays 0, and the time defaults to midnight.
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
    // The test clock outlives a single test, so it is cleared here; TearDown also runs when a
    // failed ASSERT leaves the test body early.
    void TearDown() override { ClearTestClock(); }
};

} // namespace

TEST_F(ClockTest, TestClockIsFrozenAndWorksOutTheWeekday) {
    SYSTEMTIME set = Make(2024, 3, 5, 9, 5, 3, 7);
    // 5 March 2024 is a Tuesday, so a reading of 6 would show that the caller's weekday had been
    // copied instead of worked out from the date.
    set.wDayOfWeek = 6; // ignored
    ASSERT_TRUE(SetTestClock(set));
    EXPECT_TRUE(IsTestClockSet());
    // Two readings that agree down to the millisecond show that the time does not run on.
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
    // Weekdays count from Sunday as 0. The dates cover the first day of 1601, a leap day in a
    // century year, the last day of a year and a Sunday.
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
    // This valid time has its hour, minute, second and millisecond at their upper limits on a leap
    // day, so the refusals below start just past accepted values.
    ASSERT_TRUE(SetTestClock(Make(2024, 2, 29, 23, 59, 59, 999)));
    // Each entry has one thing wrong, such as 29 February in a common year, 31 April, hour 24 or
    // second 60. The year 1600 lies just below 1601, which the weekday test accepts.
    const SYSTEMTIME bad[] = {Make(2023, 2, 29),          Make(2024, 13, 1),
                              Make(2024, 0, 1),           Make(2024, 4, 31),
                              Make(2024, 1, 0),           Make(1600, 1, 1),
                              Make(2024, 1, 1, 24),       Make(2024, 1, 1, 0, 60),
                              Make(2024, 1, 1, 0, 0, 60), Make(2024, 1, 1, 0, 0, 0, 1000)};
    for (const SYSTEMTIME &t : bad)
        EXPECT_FALSE(SetTestClock(t)) << t.wYear << "-" << t.wMonth << "-" << t.wDay << " " << t.wHour;
    // After ten refusals the clock must still hold the first time, not a mixture of old and new
    // fields.
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2024);
    EXPECT_EQ(now.wMonth, 2);
    EXPECT_EQ(now.wDay, 29);
    EXPECT_EQ(now.wMilliseconds, 999);
}

TEST_F(ClockTest, WithoutTestClockTheLocalClockIsRead) {
    // The frozen year is far in the past, so a clock that stayed frozen after the clearing would
    // fail the lower bound below.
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
    // The two readings of the real clock bracket the one under test, whose local fields mktime
    // then turns back into seconds.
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
    // SYSTEMTIME does not say whether summer time applies, so -1 leaves that to the library.
    local.tm_isdst = -1;
    const time_t read = mktime(&local);
    // An hour of slack covers the repeated hour when summer time ends.
    EXPECT_GE(read, before - 3600);
    EXPECT_LE(read, after);
    // mktime fills in tm_wday from the date, which gives a weekday worked out independently; the
    // comparison must therefore come after that call.
    EXPECT_EQ(now.wDayOfWeek, local.tm_wday);
    EXPECT_LT(now.wMilliseconds, 1000);
}

// A frozen local time that the zone skips, or repeats between two standard times, has no moment in
// UTC; the clock must not quietly answer with the real time.
TEST_F(ClockTest, AFrozenTimeThatNamesNoMomentStopsTheProcess) {
    struct Case {
        const char *zone;
        SYSTEMTIME frozen;
    };
    // In New York the clock jumps from 2:00 to 3:00 that night. In Pyongyang midnight went back to
    // 23:30 in 2015, so 23:45 came twice, both times as standard time, and no summer time flag can
    // tell them apart. In 2018 the clock jumped from 23:30 to midnight, so 23:45 never came.
    const Case cases[] = {
        {"America/New_York", Make(2026, 3, 8, 2, 30)}, // the start of summer time skips it
        {"Asia/Pyongyang", Make(2015, 8, 14, 23, 45)}, // standard time set back half an hour
        {"Asia/Pyongyang", Make(2018, 5, 4, 23, 45)},  // and forward again
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        const testsupport::ScopedTimeZone zone(c.zone);
        // Freezing the clock succeeds even at such a time, because the fields form a valid date;
        // only the conversion to UTC stops the process.
        ASSERT_TRUE(SetTestClock(c.frozen));
        SYSTEMTIME utc = {};
        // The call dies in a child process, so the loop goes on to the next case. Matching the
        // message keeps a death from some other cause from passing.
        EXPECT_DEATH(GetSystemTime(&utc), "The test clock's local time .* names no single moment in the time "
                                          "zone TZ=");
    }
}

// Only a zone the C library really read counts as loaded: it reads a misspelt name, or a name whose
// zone data is missing, as UTC without a word.
TEST(TimeZone, IsLoadedOnlyWhereTheLibraryFoundTheZone) {
    const testsupport::TestFolder folder("tvk_zones");
    const std::string zones = folder.Path("zoneinfo");
    ASSERT_EQ(::mkdir(zones.c_str(), 0700), 0);
    // The lambda returns nothing because ASSERT_NE may only be used in a function returning void.
    auto write = [&](const std::string &name, const char *bytes) {
        std::FILE *file = std::fopen((zones + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs(bytes, file);
        std::fclose(file);
    };
    // Compiled zone files open with the letters TZif. The rest of this text is not zone data, so
    // the expected result for Home rests on how the file begins.
    write("Home", "TZif2 and the rest of a zone file");
    write("Broken", "not a zone file");
    struct Case {
        const char *tz;
        const char *tzdir; // nullptr: TZDIR unset
        bool loaded;
    };
    // The table below keeps bare pointers into this string and into zones, so both must outlive
    // the loop.
    const std::string home = zones + "/Home";
    // Rows with a POSIX rule need no zone file, so they load even where TZDIR points to the small
    // test folder. The refused rules each break one limit: a name under three letters, a Julian
    // day past 365, hour 25, a one-digit minute, month 13, a start without an end, or text left
    // over after the rule.
    const Case cases[] = {
        {"Australia/Sydney", nullptr, true},
        {":Asia/Tokyo", nullptr, true},
        {"/usr/share/zoneinfo/Asia/Tokyo", nullptr, true},
        {"UTC", nullptr, true},
        {"Australia/Sydnee", nullptr, false},
        {"Australia", nullptr, false},              // a folder of zones
        {"Australia/Sydney", zones.c_str(), false}, // no zone data where the library looks
        {"Home", zones.c_str(), true},
        {home.c_str(), nullptr, true},
        {"Broken", zones.c_str(), false},
        {"", nullptr, false},
        {":", nullptr, false},
        // POSIX rules, read whole.
        {"XST-0:19:32", nullptr, true},
        {"UTC0", zones.c_str(), true},
        {"EST5EDT,M3.2.0,M11.1.0", zones.c_str(), true},
        {"EST5EDT4,M3.2.0/2:00:00,M11.1.0/-1", zones.c_str(), true},
        {"<+0330>-3:30", nullptr, true},
        {"XST-1YST,J60/25,300", nullptr, true},
        {"EST5EDT", zones.c_str(), true}, // the library's rule of summer time
        {"XST", nullptr, false},
        {"XS-1", nullptr, false},
        {"<+3>-3", nullptr, false},
        {"XST-1YST,J3650,300", nullptr, false},
        {"XST25", nullptr, false},
        {"XST-0:19:32:00", nullptr, false},
        {"XST-0:1", nullptr, false},
        {"EST5EDT,M13.1.0,M11.1.0", nullptr, false},
        {"EST5EDT,M3.2.0", nullptr, false},
        {"EST5EDT,M3.2.0,M11.1.0 ", nullptr, false},
        {"<+03>-3 junk", nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("TZ=") + c.tz + (c.tzdir ? std::string(" TZDIR=") + c.tzdir : ""));
        testsupport::ScopedEnvironment environment({{"TZ", c.tz}});
        // TZDIR is set or removed for each case, so a value inherited from the caller's
        // environment cannot change the result.
        if (c.tzdir)
            environment.Set("TZDIR", c.tzdir);
        else
            environment.Unset("TZDIR");
        EXPECT_EQ(IsTimeZoneLoaded(), c.loaded);
    }
    testsupport::ScopedEnvironment unset;
    unset.Unset("TZ");
    // With TZ unset the library falls back on /etc/localtime, which a machine may lack, so the
    // expected answer is taken from the file itself.
    EXPECT_EQ(IsTimeZoneLoaded(), ::access("/etc/localtime", R_OK) == 0) << "TZ unset";
}

TEST(LocaleInfo, EnglishMonthAndDayNames) {
    const char *const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
    // The day names start at Monday, whereas wDayOfWeek counts from Sunday, so the two numberings
    // must not be mixed.
    const char *const days[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    auto read = [](LCTYPE type) {
        char16_t buffer[40];
        const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 40);
        std::string text;
        // The returned count includes the terminator, which the loop leaves out: "January" gives 8
        // and seven letters are copied. The names are plain ASCII, so narrowing each unit loses
        // nothing.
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
    // Eight letters and the terminator; the system default locale is accepted like the user
    // default.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_SMONTHNAME12, buffer, 40), 9);
}

TEST(LocaleInfo, SizeQueryAndFailures) {
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1 + 8, nullptr, 0), 10); // "September"

    // The filler shows whether a failed call wrote anything. "Wednesday" needs ten units, and
    // neither the first nor the last of these four may change.
    char16_t small[4] = {u'x', u'x', u'x', u'x'};
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDAYNAME1 + 2, small, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(small[0], u'x');
    EXPECT_EQ(small[3], u'x');

    char16_t buffer[40];
    // This type and the one after the twelfth month lie just outside the two ranges of names, and
    // both are refused with 1004 rather than the code for a bad buffer argument.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDAYNAME1 - 1, buffer, 40), 0);
    EXPECT_EQ(GetLastError(), 1004u);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME12 + 1, buffer, 40), 0);
    EXPECT_EQ(GetLastError(), 1004u);
    // A null buffer is accepted only together with size 0, as in the size query at the top of this
    // test.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1, nullptr, 40), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1, buffer, -1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
