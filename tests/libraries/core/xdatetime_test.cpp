// Date-times: the two-pass formatter, the shared-text parser, the ISO form and the arithmetic that
// carries the time's days into the calendar.
#include "libraries/core/xdatetime.h"

#include "platform/win32/win32time.h"

#include <gtest/gtest.h>

#include <string>

namespace {

XDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    XDate date;
    date.SetYMD(y, mo, d);
    XTime time;
    time.SetHMS(h, mi, s, ms);
    return XDateTime(date, time);
}

std::string Text(const XDateTime &v) {
    const std::string date = v.GetDate().IsSet() ? v.GetDate().FormatISO().GetText() : "unset";
    // The hour is zero-padded only before a letter, so "HH" stands at the end of the pattern here.
    const std::string time = v.GetTime().IsSet()
                                 ? std::string(v.GetTime().Format("NN:SS.LLL HH").GetText()).substr(10) +
                                       ":" + v.GetTime().Format("NN:SS.LLL").GetText()
                                 : "unset";
    return date + " " + time;
}

class XDateTimeTest : public ::testing::Test {
protected:
    // The fixed time lies two seconds before midnight with a millisecond part, so losing any field
    // of the clock shows in the result. The tables are loaded after the clock is set because they
    // are built from it.
    void SetUp() override {
        win32::SYSTEMTIME now = {};
        now.wYear = 2026;
        now.wMonth = 12;
        now.wDay = 16;
        now.wHour = 23;
        now.wMinute = 59;
        now.wSecond = 58;
        now.wMilliseconds = 125;
        ASSERT_TRUE(win32::SetTestClock(now));
        XDate::LoadCalendarTables();
    }
    void TearDown() override {
        win32::ClearTestClock();
        XDate::LoadCalendarTables();
    }
};

} // namespace

TEST_F(XDateTimeTest, FormatRunsDateTokensThenTimeTokens) {
    const XDateTime v = At(2024, 3, 5, 9, 5, 3, 7);
    // The hour is padded when a letter follows, as in "HHNNSS", giving 09, but not before a colon,
    // giving 9. The milliseconds always fill three digits. A pattern without tokens comes back as
    // it is.
    struct Case {
        const char *pattern;
        const char *expected;
    } cases[] = {
        {"YYYYMMDDHHNNSS", "20240305090503"},
        {"mm/dd/yyyy HH:NN:SS AA", "03/05/2024 9:05:03 AM"},
        {"dd-mmm-yyyy hh:nn:ss", "05-Mar-2024 9:05:03"},
        {"WWW, MMM DD, YYYY: HH:NN:SS AA", "Tue, Mar 05, 2024: 9:05:03 AM"},
        {"YYYY/MM/DD HH:NN:SS", "2024/03/05 9:05:03"},
        {"YYYY-MM-DD HH:NN:SS.LLL", "2024-03-05 9:05:03.007"},
        {"plain", "plain"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(v.Format(XString(c.pattern)).GetText(), c.expected) << c.pattern;
        EXPECT_STREQ(v.Format(c.pattern).GetText(), c.expected) << c.pattern;
    }
    // AA also switches the hour to the 12-hour clock, so 13 becomes 1.
    EXPECT_STREQ(At(2024, 3, 5, 13, 0).Format("YYYY-MM-DD HH:NN AA").GetText(), "2024-03-05 1:00 PM");
    // The date pass runs first, so "MM" is always the month and never the minutes.
    EXPECT_STREQ(v.Format("HH:MM").GetText(), "9:03");
    // At the end of the pattern the hour is padded too.
    EXPECT_STREQ(At(2024, 3, 10, 9).Format("WWWW HH").GetText(), "Sunday 09");

    // Both halves must be set: with either one missing the result is empty, even for a pattern
    // that has no token of the missing half or no token at all.
    EXPECT_STREQ(XDateTime(At(2024, 3, 5).GetDate()).Format("YYYY-MM-DD").GetText(), "");
    EXPECT_STREQ(XDateTime(XDate(), XTime(0)).Format("HH:NN").GetText(), "");
    EXPECT_STREQ(XDateTime().Format("x").GetText(), "");
}

TEST_F(XDateTimeTest, ParseReadsBothPartsFromOneText) {
    // The two halves succeed or fail separately, and the result is true as soon as one was read.
    // With "3/5/2024" the date fields are shorter than the pattern; the date is still found, but
    // the time after it stays unset.
    struct Case {
        const char *pattern;
        const char *text;
        bool result;
        const char *expected;
    } cases[] = {
        {"dd-mmm-yyyy hh:nn:ss", "05-Mar-2024 09:05:03", true, "2024-03-05 09:05:03.000"},
        {"dd-mmm-yyyy hh:nn:ss", "16-Dec-2026 23:59:58", true, "2026-12-16 23:59:58.000"},
        {"mm/dd/yyyy hh:nn:ss", "3/5/2024 09:05:03", true, "2024-03-05 unset"},
        {"dd-mmm-yyyy", "05-Mar-2024", true, "2024-03-05 unset"},
        {"HH:NN", "09:05", true, "unset 09:05:00.000"},
        {"dd-mmm-yyyy hh:nn:ss", "garbage", false, "unset unset"},
        {"dd-mmm-yyyy hh:nn:ss", "", false, "unset unset"},
    };
    for (const Case &c : cases) {
        // Both halves are set beforehand, so the expected "unset" proves that Parse clears
        // whichever half it cannot read.
        XDateTime v = At(2000, 1, 1, 1);
        EXPECT_EQ(v.Parse(c.pattern, c.text), c.result) << c.pattern << " / " << c.text;
        EXPECT_EQ(Text(v), c.expected) << c.pattern << " / " << c.text;
    }
}

TEST_F(XDateTimeTest, ParseIso) {
    // A space or a T may separate the halves, and missing minutes, seconds and milliseconds count
    // as zero. Unlike Parse, a date alone returns false, though the date that was read is kept.
    struct Case {
        const char *text;
        bool result;
        const char *expected;
    } cases[] = {
        {"2024-03-05 09:05:03.123", true, "2024-03-05 09:05:03.123"},
        {"2024-03-05T09:05:03.123", true, "2024-03-05 09:05:03.123"},
        {"2024-03-05 09:05:03", true, "2024-03-05 09:05:03.000"},
        {"2024-03-05 9", true, "2024-03-05 09:00:00.000"},
        {"2024-03-05", false, "2024-03-05 unset"},
        {"2024-03-05 ", false, "2024-03-05 unset"},
        {"", false, "unset unset"},
        {nullptr, false, "unset unset"},
    };
    for (const Case &c : cases) {
        XDateTime v = At(2000, 1, 1, 1);
        EXPECT_EQ(v.ParseISO(c.text), c.result) << (c.text ? c.text : "null");
        EXPECT_EQ(Text(v), c.expected) << (c.text ? c.text : "null");
    }
}

TEST_F(XDateTimeTest, AddAndSubtract) {
    // The time is worked out first and its whole days join the day count of the calendar step.
    // 2024-01-31 23:30 plus a month and 45 minutes gives 00:15 and one day to carry; February 31
    // is March 2, and the carry makes it March 3. Subtraction borrows the same way: 01:00 less 2
    // hours is 23:00 with one more day to take off. An unset date starts at 1600-01-01 and an
    // unset time at midnight, so even adding zero sets both.
    struct Case {
        XDateTime start;
        bool add;
        int years, months, days, hours, minutes, seconds, ms;
        const char *expected;
    } cases[] = {
        {At(2024, 3, 5, 12), true, 0, 0, 0, 12, 0, 0, 0, "2024-03-06 00:00:00.000"},
        {At(2024, 3, 5, 1), true, 0, 0, 0, 25, 0, 0, 0, "2024-03-06 02:00:00.000"},
        {At(2024, 1, 31, 23, 30), true, 0, 1, 0, 0, 45, 0, 0, "2024-03-03 00:15:00.000"},
        {At(2024, 12, 31, 23, 59, 59, 999), true, 0, 0, 0, 0, 0, 0, 1, "2025-01-01 00:00:00.000"},
        {At(2024, 3, 5), true, 1, 2, 3, 4, 5, 6, 7, "2025-05-08 04:05:06.007"},
        {At(2024, 3, 5), true, 0, 0, 0, 48 * 365, 0, 0, 0, "2026-03-05 00:00:00.000"},
        {At(2024, 3, 5), true, 0, 0, 0, 0, 0, 0, -1, "2024-03-04 23:59:59.999"},
        {At(2024, 3, 5, 0, 30), false, 0, 0, 0, 1, 0, 0, 0, "2024-03-04 23:30:00.000"},
        {At(2024, 3, 5, 12), false, 0, 0, 0, 1, 0, 0, 0, "2024-03-05 11:00:00.000"},
        {At(2024, 3, 15, 1), false, 0, 1, 15, 2, 0, 0, 0, "2024-01-30 23:00:00.000"},
        {At(2024, 3, 5, 1), false, 0, 0, 0, 49, 0, 0, 0, "2024-03-03 00:00:00.000"},
        {At(2024, 3, 5, 1), false, 0, 0, 0, 0, -30, 0, 0, "2024-03-05 01:30:00.000"},
        {XDateTime(), true, 0, 0, 0, 0, 0, 0, 0, "1600-01-01 00:00:00.000"},
        {XDateTime(), true, 0, 0, 1, 2, 0, 0, 0, "1600-01-02 02:00:00.000"},
        {XDateTime(At(2024, 3, 5).GetDate()), false, 0, 0, 0, 0, 15, 0, 0, "2024-03-04 23:45:00.000"},
    };
    for (const Case &c : cases) {
        // Works on a copy because the start value is printed when the check fails.
        XDateTime v = c.start;
        if (c.add)
            v.Add(c.years, c.months, c.days, c.hours, c.minutes, c.seconds, c.ms);
        else
            v.Subtract(c.years, c.months, c.days, c.hours, c.minutes, c.seconds, c.ms);
        EXPECT_EQ(Text(v), c.expected)
            << Text(c.start) << (c.add ? " + " : " - ") << c.years << "y " << c.months << "m " << c.days
            << "d " << c.hours << "h " << c.minutes << "n " << c.seconds << "s " << c.ms << "ms";
    }
    // Twelve hours after the last cache refresh, the refresh is due again.
    XDateTime refreshed = At(2024, 3, 5, 18, 30);
    // 18:30 plus 12 hours is 06:30 on March 6, and the two checks lie one minute to either side of
    // it.
    refreshed.Add(0, 0, 0, 12, 0, 0, 0);
    EXPECT_TRUE(At(2024, 3, 6, 6, 31) > refreshed);
    EXPECT_FALSE(At(2024, 3, 6, 6, 29) > refreshed);
}

TEST_F(XDateTimeTest, LaterByDateThenByTime) {
    // The date decides first and the time only between equal dates. An unset half ranks below any
    // set one, so a date without a time comes before the same date at 09:00.
    const XDateTime unset, dateOnly(At(2024, 3, 5).GetDate()), morning = At(2024, 3, 5, 9),
                                                               evening = At(2024, 3, 5, 21);
    EXPECT_TRUE(evening > morning);
    EXPECT_FALSE(morning > evening);
    EXPECT_FALSE(morning > morning);
    EXPECT_TRUE(At(2024, 3, 6) > evening);
    EXPECT_TRUE(morning > dateOnly);
    EXPECT_FALSE(dateOnly > morning);
    EXPECT_TRUE(dateOnly > unset);
    EXPECT_FALSE(unset > unset);
    EXPECT_TRUE(XDateTime(XDate(), XTime(5)) > XDateTime(XDate(), XTime(4)));
    EXPECT_TRUE(morning < evening);
    EXPECT_TRUE(morning == At(2024, 3, 5, 9));
    // IsUnset needs both halves to be missing; a lone time of midnight already counts as set.
    EXPECT_TRUE(unset.IsUnset());
    EXPECT_FALSE(dateOnly.IsUnset());
    EXPECT_FALSE(XDateTime(XDate(), XTime(0)).IsUnset());
}

TEST_F(XDateTimeTest, NowAndOleDates) {
    XDateTime now;
    now.SetNow();
    EXPECT_EQ(Text(now), "2026-12-16 23:59:58.125");

    // 0.0 clears both halves, while a whole number such as 45356.0 sets the time to midnight. The
    // fraction counts forward from midnight even for negative values: -1.25 is December 29 at
    // 06:00. 32703 / 86400 has no exact binary form, so a conversion that merely cut it could end
    // at 09:05:02.999.
    struct Case {
        double value;
        const char *expected;
    } cases[] = {
        {0.0, "unset unset"},
        {45356.0 + (9 * 3600 + 5 * 60 + 3) / 86400.0, "2024-03-05 09:05:03.000"},
        {-1.25, "1899-12-29 06:00:00.000"},
        {1.5, "1899-12-31 12:00:00.000"},
        {45356.0, "2024-03-05 00:00:00.000"},
    };
    for (const Case &c : cases) {
        XDateTime v = At(2000, 1, 1, 1);
        v.SetFromOleDate(c.value);
        EXPECT_EQ(Text(v), c.expected) << c.value;
    }
}
