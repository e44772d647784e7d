// Day numbers, calendar arithmetic and the date half of the pattern language.
#include "libraries/core/xdate.h"

#include "platform/win32/win32time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Gives an unset date when SetYMD refuses the values, which the refusal tests below rely on.
XDate Ymd(int y, int m, int d) {
    XDate date;
    date.SetYMD(y, m, d);
    return date;
}

// The temporary behind GetText lives until the returned std::string has been built, so no pointer
// into it escapes. Unset dates become the word "unset", which lets the tables below expect them
// like any other result.
std::string Text(const XDate &date) { return date.IsSet() ? date.FormatISO().GetText() : "unset"; }

// The year window and the names come from the clock at start-up; the fixture fixes it at 2026.
class XDateTest : public ::testing::Test {
protected:
    void SetUp() override { UseYear(2026); }
    // The test clock has to go first: loading the tables before clearing it would leave the test
    // year in them for whatever runs next.
    void TearDown() override {
        win32::ClearTestClock();
        XDate::LoadCalendarTables();
    }
    // The clock is set before the tables are loaded because loading is what reads it. ASSERT_TRUE
    // returns from the function on failure, so it needs a void function, and the tables are then
    // left as they were.
    static void UseYear(int year) {
        win32::SYSTEMTIME now = {};
        now.wYear = static_cast<uint16_t>(year);
        now.wMonth = 3;
        now.wDay = 5;
        ASSERT_TRUE(win32::SetTestClock(now));
        XDate::LoadCalendarTables();
    }
};

} // namespace

TEST_F(XDateTest, DayNumbersOfKnownDates) {
    // Day 0 is 1600-01-01. 1600 is a leap year, so February 29 is day 31 + 28 = 59 and 1601 starts
    // at day 366. 400 years hold 400 * 365 + 97 = 146097 days, which is the number of 2000-01-01.
    // Days and months past their end roll over: January 32 is February 1, and month 13 of 2023 is
    // January 2024, day 154863.
    struct Case {
        int y, m, d, day;
    } cases[] = {{1600, 1, 1, 0},       {1600, 2, 29, 59},      {1600, 3, 1, 60},
                 {1601, 1, 1, 366},     {1899, 12, 30, 109571}, {1899, 12, 31, 109572},
                 {2000, 1, 1, 146097},  {2024, 3, 5, 154927},   {1800, 12, 28, 73410},
                 {2024, 1, 32, 154894}, {2023, 13, 1, 154863},  {2023, 14, 1, 154894}};
    for (const Case &c : cases) {
        XDate date = Ymd(c.y, c.m, c.d);
        EXPECT_EQ(date.GetDayNumber(), c.day) << c.y << "-" << c.m << "-" << c.d;
    }
    EXPECT_EQ(Ymd(2024, 1, 32), Ymd(2024, 2, 1));
    EXPECT_EQ(Ymd(2023, 13, 1), Ymd(2024, 1, 1));
    EXPECT_EQ(Ymd(2023, 14, 29), Ymd(2024, 2, 29));
}

TEST_F(XDateTest, SetYmdRefusesDatesItCannotHold) {
    EXPECT_FALSE(Ymd(1599, 12, 31).IsSet());
    EXPECT_FALSE(Ymd(2024, 0, 1).IsSet());
    EXPECT_FALSE(Ymd(2024, 1, 0).IsSet());
    // Far beyond the 32-bit day range: unset rather than a wrapped day number.
    EXPECT_FALSE(Ymd(2000000000, 1, 1).IsSet());
    // A huge day count is refused like a huge year, although small overruns such as January 32 are
    // accepted.
    EXPECT_FALSE(Ymd(2024, 1, 2147483647).IsSet());
}

TEST_F(XDateTest, GetYmdInvertsSetYmdDayByDay) {
    int y = 1600, m = 1, d = 1;
    // Three full 400-year cycles, 438291 days, from 1600-01-01 to 2799-12-31. The expected date is
    // stepped by hand with DaysInMonth, so the conversion in each direction is compared with a
    // count that does not use either of them.
    for (int day = 0; day < 3 * 146097; ++day) {
        XDate date;
        date.SetDayNumber(day);
        int gy, gm, gd;
        date.GetYMD(gy, gm, gd);
        ASSERT_TRUE(gy == y && gm == m && gd == d) << day << ": " << gy << "-" << gm << "-" << gd;
        ASSERT_EQ(Ymd(y, m, d).GetDayNumber(), day);
        if (++d > XDate::DaysInMonth(m, y)) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
    // Starting from 1 shows that GetYMD writes its outputs for an unset date as well, instead of
    // leaving the caller's values in place.
    int gy = 1, gm = 1, gd = 1;
    XDate().GetYMD(gy, gm, gd);
    EXPECT_EQ(gy + gm + gd, 0);
}

TEST_F(XDateTest, LeapYearsAndMonthLengths) {
    EXPECT_TRUE(XDate::IsLeapYear(1600));
    EXPECT_FALSE(XDate::IsLeapYear(1700));
    EXPECT_TRUE(XDate::IsLeapYear(2000));
    EXPECT_TRUE(XDate::IsLeapYear(2024));
    EXPECT_FALSE(XDate::IsLeapYear(2100));
    // Months outside 1 to 12 carry into the neighbouring years before the length is looked up.
    // Month 14 of 2023 is February 2024 with 29 days, month 0 of 2024 is December 2023, month -10
    // of 2024 is February 2023 with 28, and month 26 of 2022 is again February 2024.
    struct Case {
        int month, year, days;
    } cases[] = {{1, 2023, 31},  {2, 2023, 28},  {2, 2024, 29}, {4, 2024, 30},   {12, 2024, 31},
                 {13, 2023, 31}, {14, 2023, 29}, {0, 2024, 31}, {-10, 2024, 28}, {26, 2022, 29}};
    for (const Case &c : cases)
        EXPECT_EQ(XDate::DaysInMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
}

TEST_F(XDateTest, OrderPutsUnsetBelowEverySetDate) {
    // Two unset dates are equal, so >= holds between them while < does not.
    const XDate unset, first = Ymd(1600, 1, 1), later = Ymd(2024, 3, 5);
    EXPECT_TRUE(unset < first);
    EXPECT_TRUE(first > unset);
    EXPECT_FALSE(unset >= first);
    EXPECT_TRUE(unset >= XDate());
    EXPECT_FALSE(unset < XDate());
    EXPECT_TRUE(unset == XDate());
    EXPECT_TRUE(first < later);
    EXPECT_TRUE(later >= later);
    EXPECT_FALSE(later > later);
    EXPECT_TRUE(later != first);
    // Before 1600 a day number is below -1, yet still above unset.
    XDate early;
    // SetDayNumber accepts a day before 1600, which SetYMD would refuse, so this is the way to get
    // a set date with a negative number.
    early.SetDayNumber(-100);
    EXPECT_TRUE(unset < early);
    EXPECT_TRUE(early < first);
}

TEST_F(XDateTest, AddingAndSubtractingDays) {
    EXPECT_EQ(Text(Ymd(2024, 2, 28) + 1), "2024-02-29");
    EXPECT_EQ(Text(Ymd(2024, 3, 1) - 1), "2024-02-29");
    EXPECT_EQ(Text(Ymd(2024, 12, 31) + 1), "2025-01-01");
    EXPECT_EQ((Ymd(2024, 3, 5) + 30) - 30, Ymd(2024, 3, 5));
    // Plain day arithmetic keeps an unset date unset, unlike AddYMD, which starts such a date at
    // 1600-01-01.
    EXPECT_FALSE((XDate() + 5).IsSet());
    // 154863 + 2147483647 does not fit 32 bits; the sum has to come out as unset and not as a
    // wrapped day.
    EXPECT_FALSE((Ymd(2024, 1, 1) + 2147483647).IsSet());
}

TEST_F(XDateTest, CalendarArithmetic) {
    // Years and months move first, the day of the month is kept, and an overlong day then rolls
    // into the next month. 2024-01-31 plus a month is February 31, which is March 2 in a leap
    // year. Days come last: 2024-03-10 less a month is February 10, and 40 days before that is
    // January 1. Negative amounts turn the direction round, and a result before 1600 is unset.
    struct Case {
        const char *start;
        bool add;
        int years, months, days;
        const char *expected;
    } cases[] = {
        {"2024-01-31", true, 0, 1, 0, "2024-03-02"},   {"2024-03-15", false, 0, 3, 0, "2023-12-15"},
        {"2024-03-15", false, 0, 1, 15, "2024-01-31"}, {"2024-02-29", true, 1, 0, 0, "2025-03-01"},
        {"2024-02-29", true, 4, 0, 0, "2028-02-29"},   {"2024-11-30", true, 0, 2, 0, "2025-01-30"},
        {"2024-11-30", true, 0, 14, 0, "2026-01-30"},  {"2024-03-05", true, 0, 0, 27, "2024-04-01"},
        {"2024-12-31", true, 0, 1, 1, "2025-02-01"},   {"2024-01-15", false, 1, 13, 0, "2021-12-15"},
        {"2024-01-01", false, 0, 0, 1, "2023-12-31"},  {"2024-03-31", false, 0, 1, 0, "2024-03-02"},
        {"2024-03-01", false, 0, 0, 1, "2024-02-29"},  {"2024-03-10", false, 0, 1, 40, "2024-01-01"},
        {"2024-05-20", true, 0, -3, 0, "2024-02-20"},  {"2024-05-20", false, 0, -8, 0, "2025-01-20"},
        {"2024-03-05", true, 0, 1, -10, "2024-03-26"}, {"1600-03-01", false, 0, 3, 0, "unset"},
        {"1600-03-01", false, 1, 0, 0, "unset"},
    };
    for (const Case &c : cases) {
        XDate date;
        ASSERT_TRUE(date.ParseISO(c.start));
        if (c.add)
            date.AddYMD(c.years, c.months, c.days);
        else
            date.SubtractYMD(c.years, c.months, c.days);
        EXPECT_EQ(Text(date), c.expected)
            << c.start << (c.add ? " + " : " - ") << c.years << "y " << c.months << "m " << c.days << "d";
    }
}

TEST_F(XDateTest, CalendarArithmeticOnUnsetAndWithLongSpans) {
    // An unset date counts as 1600-01-01 here, so five days later is January 6. Subtracting a day
    // from it falls before the first date and leaves it unset.
    XDate unset;
    unset.AddYMD(0, 0, 5);
    EXPECT_EQ(Text(unset), "1600-01-06");
    XDate unset2;
    unset2.AddYMD(0, 1, 0);
    EXPECT_EQ(Text(unset2), "1600-02-01");
    XDate unset3;
    unset3.SubtractYMD(0, 0, 1);
    EXPECT_FALSE(unset3.IsSet());

    // A day count that runs over many months agrees with plain day arithmetic.
    for (int days : {1, 400, 146096, 146097, 146098, 1000000, 3000000}) {
        // The month is applied before the days, so the plain sum starts at April 15. The values
        // 146096 to 146098 lie on both sides of one 400-year cycle, where a shortcut over whole
        // cycles could be off by one.
        XDate added = Ymd(2024, 3, 15);
        added.AddYMD(0, 1, days);
        EXPECT_EQ(added, Ymd(2024, 4, 15) + days) << days;
        // The start lies in the year 12000 because 3000000 days are more than 8200 years, and the
        // result must stay after 1600.
        XDate subtracted = Ymd(12000, 3, 15);
        subtracted.SubtractYMD(0, 1, days);
        EXPECT_EQ(subtracted, Ymd(12000, 2, 15) - days) << days;
    }
    XDate far = Ymd(2024, 3, 15);
    // The largest int pushes the day number past 32 bits, and in the subtraction below far before
    // 1600; both end unset.
    far.AddYMD(1, 0, 2147483647);
    EXPECT_FALSE(far.IsSet());
    XDate deep = Ymd(2024, 3, 15);
    deep.SubtractYMD(0, 1, 2147483647);
    EXPECT_FALSE(deep.IsSet());
}

TEST_F(XDateTest, FormatPatterns) {
    const XDate date = Ymd(2024, 3, 5); // a Tuesday
    // Letter case does not matter, and the length of a run picks the form. One or two D or M give
    // the number, three the short name, four or more the full name; W gives one, two or three
    // letters, then the full name. Y works for runs of 1, 2 and 4, while 3 or 5 stay as text. Time
    // letters pass through untouched, which the date-time formatter depends on.
    struct Case {
        const char *pattern;
        const char *expected;
    } cases[] = {
        {"YYYY-MM-DD", "2024-03-05"},
        {"dd-mmm-yyyy", "05-Mar-2024"},
        {"D/M/YY", "5/3/24"},
        {"DDDD, MMMM D, YYYY", "Tuesday, March 5, 2024"},
        {"WW", "Tu"},
        {"YYYYMMDD", "20240305"},
        {"W", "T"},
        {"WWW", "Tue"},
        {"DDD", "Tue"},
        {"WWWWWWW", "Tuesday"},
        {"MMMMMM", "March"},
        {"Dd.mM.yY", "05.03.24"},
        {"Y", "4"},
        {"YYY", "YYY"},
        {"yyyyy", "yyyyy"},
        {"DDMMMYYYY", "05Mar2024"},
        {"HH:NN:SS AA x", "HH:NN:SS AA x"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(date.Format(c.pattern).GetText(), c.expected) << c.pattern;
    EXPECT_STREQ(Ymd(2024, 12, 25).Format(XString("D MMMM WWWW")).GetText(), "25 December Wednesday");
    // Day 0 is a Saturday, in line with weekday 5 when Monday is 0.
    EXPECT_STREQ(Ymd(1600, 1, 1).Format("WWWW").GetText(), "Saturday");

    // The old text must be gone afterwards: FormatTo replaces the string and does not append.
    XString out("old text");
    date.FormatTo(out, "D.M.YYYY");
    EXPECT_STREQ(out.GetText(), "5.3.2024");
    // The pattern may be the output string's own text.
    out = "YYYYMMDD";
    date.FormatTo(out, out.GetText());
    EXPECT_STREQ(out.GetText(), "20240305");
    // An unset date empties the output, so no stale date stays behind.
    XDate().FormatTo(out, "YYYY-MM-DD");
    EXPECT_STREQ(out.GetText(), "");
    for (const char *pattern : {"YYYY-MM-DD", "DDDD", "x", "", "MMM"})
        EXPECT_STREQ(XDate().Format(pattern).GetText(), "") << pattern;
    // The cast names the const char * overload, which stands beside the one taking an XString.
    EXPECT_STREQ(date.Format(static_cast<const char *>(nullptr)).GetText(), "");
}

// The zero-padded numbers every date and time field is formatted with, as printf's "%0*lld" gives them.
TEST_F(XDateTest, PaddedNumbersMatchPrintf) {
    // The width is a minimum that counts the sign: -5 in width 3 is "-05", and 123 in width 2
    // keeps all its digits.
    struct Case {
        int64_t value;
        int width;
        const char *expected;
    } cases[] = {
        {0, 1, "0"},
        {0, 2, "00"},
        {5, 2, "05"},
        {12, 2, "12"},
        {123, 2, "123"},
        {7, 1, "7"},
        {-5, 3, "-05"},
        {999999999, 12, "000999999999"},
        {1234567890, 2, "1234567890"},
        {10, 0, "10"},
    };
    for (const Case &c : cases) {
        // The leading "x" proves that the digits are appended to what is already there.
        std::string out = "x";
        AppendPadded(out, c.value, c.width);
        EXPECT_EQ(out, std::string("x") + c.expected) << c.value << " " << c.width;
    }
}

TEST_F(XDateTest, WeekdaysAndNames) {
    // Weekdays run from Monday 0 to Sunday 6. Since day 0 is weekday 5, 2024-03-05 gives (154927 +
    // 5) % 7 = 1, a Tuesday. An unset date gives -1.
    EXPECT_EQ(Ymd(1600, 1, 1).GetWeekday(), 5);
    EXPECT_EQ(Ymd(2024, 3, 5).GetWeekday(), 1);
    EXPECT_EQ(Ymd(2024, 3, 10).GetWeekday(), 6);
    EXPECT_EQ(XDate().GetWeekday(), -1);
    EXPECT_STREQ(XDate::MonthName(1), "January");
    EXPECT_STREQ(XDate::MonthName(12), "December");
    EXPECT_STREQ(XDate::DayName(0), "Monday");
    EXPECT_STREQ(XDate::DayName(6), "Sunday");
    // Months count from 1 and weekdays from 0. An index out of range gives an empty text, not a
    // null pointer.
    EXPECT_STREQ(XDate::MonthName(0), "");
    EXPECT_STREQ(XDate::MonthName(13), "");
    EXPECT_STREQ(XDate::DayName(7), "");
}

TEST_F(XDateTest, ParseWithTheWindowOf2026) {
    // The window ends 20 years after the start year: 2026 + 20 = 2046 gives pivot 46 and base
    // 1900. Two-digit years above the pivot belong to the base century, those up to it to the
    // next, so 47 is 1947 and 46 is 2046.
    EXPECT_EQ(XDate::YearWindowBase(), 1900);
    EXPECT_EQ(XDate::YearWindowPivot(), 46);
    // The result tells whether the fields could be read, not whether they form a date: the year
    // 1500 and month 0 return true and leave the date unset. February 30 rolls on to March 1.
    // Month names match loosely, with "Ju" taken as June and an unknown name as December. YYYY
    // needs four digits, while day and month may have one.
    struct Case {
        const char *pattern;
        const char *text;
        const char *expected;
        bool result;
    } cases[] = {
        {"YYYY-MM-DD", "2024-03-05", "2024-03-05", true},
        {"DD/MM/YY", "5/3/24", "2024-03-05", true},
        {"DD/MM/YY", "5/3/47", "1947-03-05", true},
        {"DD/MM/YY", "5/3/46", "2046-03-05", true},
        {"dd-mmm-yyyy", "05-mar-2024", "2024-03-05", true},
        {"dd-mmm-yyyy", "05-Ju-2024", "2024-06-05", true},
        {"dd-mmm-yyyy", "05-Xyz-2024", "2024-12-05", true},
        {"dd-mmm-yyyy", "16-Dec-2026", "2026-12-16", true},
        {"dd-mmm-yyyy", "01-JANUARY-2024", "2024-01-01", true},
        {"YYYYMMDD", "20240305", "2024-03-05", true},
        {"YYYY-MM-DD", "24-03-05", "unset", false},
        {"YYYY-MM-DD", "2024-03", "unset", false},
        {"YYYY-MM-DD", "1500-01-01", "unset", true},
        {"YYYY-MM-DD", "2024-00-05", "unset", true},
        {"YYYY-MM-DD", "2024-02-30", "2024-03-01", true},
        {"DDMMMYYYY", "05Mar2024", "2024-03-05", true},
        {"DD MMM YYYY", "12Jan2024", "2024-01-12", true},
        {"MM/DD/YYYY", "3/5/2024", "2024-03-05", true},
        {"YYYY-MM-DD", "2024-03-05 09:05:03", "2024-03-05", true},
        {"YYYY-MM-DD", "", "unset", false},
        {"YYYY-MM-DD", "2024-x3-05", "unset", false},
        {"YY-MM-DD", "2024-03-05", "2020-03-05", true}, // the first two digits
        {"ddmmmyyyy", "05mar2024", "unset", false},     // lower case keeps one run
        {"", "2024-03-05", "unset", false},
    };
    for (const Case &c : cases) {
        // Starts from a set date, so a failed parse passes only if it also clears the old value.
        XDate date = Ymd(2000, 1, 1);
        EXPECT_EQ(date.Parse(c.pattern, c.text), c.result) << c.pattern << " / " << c.text;
        EXPECT_EQ(Text(date), c.expected) << c.pattern << " / " << c.text;
        // The constructor has no result to return, so failure shows only as an unset date.
        EXPECT_EQ(Text(XDate(c.pattern, c.text)), c.expected) << c.pattern << " / " << c.text;
    }
    XDate date = Ymd(2000, 1, 1);
    EXPECT_FALSE(date.Parse(nullptr, "2024-03-05"));
    EXPECT_FALSE(date.IsSet());
    EXPECT_FALSE(date.Parse("YYYY-MM-DD", nullptr));
    EXPECT_TRUE(date.ParseISO("2024-03-05"));
    EXPECT_EQ(date, Ymd(2024, 3, 5));
}

TEST_F(XDateTest, YearWindowFollowsTheStartYear) {
    // 2081 + 20 = 2101 gives base 2000 and pivot 1, so 02 is 2002 and 01 is 2101. Likewise 2100 +
    // 20 = 2120 gives pivot 20.
    UseYear(2081);
    EXPECT_EQ(XDate::YearWindowBase(), 2000);
    EXPECT_EQ(XDate::YearWindowPivot(), 1);
    EXPECT_EQ(Text(XDate("DD/MM/YY", "5/3/02")), "2002-03-05");
    EXPECT_EQ(Text(XDate("DD/MM/YY", "5/3/01")), "2101-03-05");
    UseYear(2100);
    EXPECT_EQ(XDate::YearWindowBase(), 2000);
    EXPECT_EQ(XDate::YearWindowPivot(), 20);
    // The clock moving on into a new year leaves the window of the start.
    win32::SYSTEMTIME newYear = {};
    // Only the clock moves here and the tables are not reloaded. A window built for 2101 would
    // have pivot 21 and read "21" as 2121 instead of 2021.
    newYear.wYear = 2101;
    newYear.wMonth = 1;
    newYear.wDay = 1;
    ASSERT_TRUE(win32::SetTestClock(newYear));
    EXPECT_EQ(XDate::YearWindowPivot(), 20);
    EXPECT_EQ(Text(XDate("DD/MM/YY", "5/3/21")), "2021-03-05");
}

TEST_F(XDateTest, FormatThenParseRoundTrips) {
    for (const char *pattern : {"YYYY-MM-DD", "dd-mmm-yyyy", "DDMMMYYYY", "YYYYMMDD", "MM/DD/YYYY"}) {
        // Steps of 17 days are shorter than any month, so each month from December 1999 to
        // February 2001 is visited and each month name makes the round trip. All the patterns
        // carry four-digit years, so the year window plays no part.
        for (XDate date = Ymd(1999, 12, 25); date < Ymd(2001, 3, 1); date = date + 17) {
            const XString text = date.Format(pattern);
            EXPECT_EQ(XDate(pattern, text.GetText()), date) << pattern << " " << text.GetText();
        }
    }
}

TEST_F(XDateTest, OleDates) {
    // OLE day 0 is 1899-12-30, day number 109571, yet the value 0.0 itself means unset. The
    // fraction is cut towards zero: -1.5 is day -1, December 29, and -0.25 is still December 30.
    // 45356.75 gives 109571 + 45356 = 154927, which is 2024-03-05. NaN and values out of range are
    // unset.
    struct Case {
        double value;
        const char *expected;
    } cases[] = {
        {0.0, "unset"},        {1.0, "1899-12-31"},      {-1.5, "1899-12-29"},      {0.25, "1899-12-30"},
        {-0.25, "1899-12-30"}, {45356.75, "2024-03-05"}, {-109571.0, "1600-01-01"}, {NAN, "unset"},
        {1e300, "unset"}};
    for (const Case &c : cases) {
        XDate date = Ymd(2000, 1, 1);
        date.SetFromOleDate(c.value);
        EXPECT_EQ(Text(date), c.expected) << c.value;
    }
}

TEST_F(XDateTest, TodayComesFromTheClock) {
    XDate today;
    today.SetToday();
    // The day is the one that UseYear put into the test clock.
    EXPECT_EQ(Text(today), "2026-03-05");
}
