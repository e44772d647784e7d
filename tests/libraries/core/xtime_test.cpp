// Time-of-day arithmetic with its day carries, and the time tokens of the pattern language.
#include "libraries/core/xtime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Parts left out are zero. Hours past 23 must survive SetHMS unreduced, because the tests below
// use Hms(25) and Hms(49) as amounts longer than a day.
XTime Hms(int h, int m = 0, int s = 0, int ms = 0) {
    XTime t;
    t.SetHMS(h, m, s, ms);
    return t;
}

// An unset time formats to an empty string, so a word of its own keeps it visible in a failure
// message.
std::string Text(const XTime &t) { return t.IsSet() ? t.Format("HHNNSS.LLL").GetText() : "unset"; }

} // namespace

// The rows fix these rules: the hour loses its leading zero before a separator such as ':' but
// keeps it before another token, at the end or before a letter. Only upper case "AA" switches to
// the twelve-hour form, so 0:30 gives "12:30 AM". A run of token letters of the wrong length is
// copied as text. Minutes above 59 carry into the hours: 99 h 99 min is 6039 minutes, hence
// "100:39".
TEST(XTime, FormatPatterns) {
    struct Case {
        XTime time;
        const char *pattern;
        const char *expected;
    } cases[] = {
        {Hms(9, 5, 3, 7), "HH:NN:SS", "9:05:03"},
        {Hms(9, 5, 3, 7), "HHNNSS", "090503"},
        {Hms(9, 5, 3, 7), "HH:NN:SS.LLL", "9:05:03.007"},
        {Hms(9, 5, 3, 7), "HH:NN:SS AA", "9:05:03 AM"},
        {Hms(9, 5, 3, 7), "hh:nn:ss aa", "9:05:03 AM"}, // lower case "aa": twenty-four-hour form
        {Hms(9, 5, 3, 7), "HH", "09"},
        {Hms(9, 5, 3, 7), "HHx", "09x"},
        {Hms(9, 5, 3, 7), "HHh", "HHh"},
        {Hms(13), "HH:NN", "13:00"},
        {Hms(13), "HH:NN AA", "1:00 PM"},
        {Hms(13), "hh:nn aa", "13:00 PM"},
        {Hms(0, 30), "HH:NN AA", "12:30 AM"},
        {Hms(12, 0), "HH:NN AA", "12:00 PM"},
        {Hms(23, 59, 59, 999), "HHNNSSLLL", "235959999"},
        {Hms(11, 59), "AA", "AM"},
        {Hms(9, 5, 3, 7), "H N S L A HHH NNN SSSS LL AAA", "H N S L A HHH NNN SSSS LL AAA"},
        {Hms(9, 5, 3, 7), "YYYY-MM-DD", "YYYY-MM-DD"},
        {XTime(0), "HH:NN:SS.LLL", "0:00:00.000"},
        {XTime(99 * 3600000 + 99 * 60000), "HH:NN", "100:39"},
        {XTime(25 * 3600000), "HH:NN AA", "25:00 PM"},
        {XTime(), "HH:NN:SS", ""},
        {XTime(), "x", ""},
        {Hms(9), "", ""},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(c.time.Format(c.pattern).GetText(), c.expected) << c.pattern << " " << c.time.Get();
    // The old text must be replaced, not appended to.
    XString out("old");
    Hms(9, 5).FormatTo(out, XString("HH.NN").GetText());
    EXPECT_STREQ(out.GetText(), "9.05");
    // Here the pattern is the target's own buffer, so FormatTo has to finish reading it before it
    // changes the string.
    out = "HHNN";
    Hms(9, 5).FormatTo(out, out.GetText());
    EXPECT_STREQ(out.GetText(), "0905");
    EXPECT_STREQ(Hms(9, 5).Format(XString("HHNN")).GetText(), "0905");
}

// An hour is required, while missing minutes count as zero: "9" gives 9 * 3600000 = 32400000.
// Values are not held to clock ranges, so "99:99" passes. Milliseconds are read as a number, not a
// fraction: ".7" is 7 ms. With "AA" in the pattern the text must carry both letters, and 12 AM
// becomes hour 0. Twenty nines must end as unset rather than as an overflowed time.
TEST(XTime, Parse) {
    struct Case {
        const char *pattern;
        const char *text;
        int expected; // -1: unset
    } cases[] = {
        {"HH:NN:SS", "9:05:03", 32703000},
        {"HH:NN:SS AA", "1:30:00 PM", 48600000},
        {"HH:NN:SS AA", "12:15:00 AM", 900000},
        {"HH:NN:SS AA", "12:15:00 pm", 44100000},
        {"HH:NN:SS AA", "1:30:00", -1},
        {"HH:NN:SS AA", "1:30:00 P", -1},
        {"HH:NN", "9", 32400000},
        {"NN:SS", "05:03", -1},
        {"HH:NN", "99:99", 99 * 3600000 + 99 * 60000},
        {"HH:NN:SS.LLL", "09:05:03.123", 32703123},
        {"HH:NN:SS.LLL", "09:05:03.7", 32703007},
        {"HHNNSS", "090503", 32703000},
        {"hh:nn", "7:45", 27900000},
        {"HH:NN", "", -1},
        {"HH:NN", "x9:00", -1},
        {"dd-mmm-yyyy hh:nn:ss", "05-Mar-2024 09:05:03", 32703000},
        {"mm/dd/yyyy hh:nn:ss", "3/5/2024 09:05:03", -1},
        {"HHHHHHHHHHHHHHHHHHHH", "99999999999999999999", -1},
    };
    for (const Case &c : cases) {
        // Starting from a set time shows that a failed parse clears the old value instead of
        // leaving it.
        XTime t = Hms(1);
        EXPECT_EQ(t.Parse(c.pattern, c.text), c.expected != -1) << c.pattern << " / " << c.text;
        EXPECT_EQ(t.Get(), c.expected) << c.pattern << " / " << c.text;
    }
    XTime t = Hms(1);
    EXPECT_FALSE(t.Parse("HH:NN", nullptr));
    EXPECT_FALSE(t.IsSet());
    // The time is already unset here, so this line checks only the answer for a null pattern.
    EXPECT_FALSE(t.Parse(nullptr, "9:00"));
}

// The sum is split into whole days and a rest within one day, rounding down: 1 h plus -2 h is -1
// h, which becomes 23 h with -1 day. One unset operand counts as zero, but two unset ones stay
// unset.
TEST(XTime, AddCarriesWholeDays) {
    struct Case {
        XTime start, amount;
        int expected;
        int days;
    } cases[] = {
        {Hms(12), Hms(12), 0, 1},
        {Hms(1), Hms(25), 2 * 3600000, 1},
        {Hms(1), Hms(2), 3 * 3600000, 0},
        {Hms(23, 59, 59, 999), XTime(1), 0, 1},
        {Hms(1), XTime(3 * 86400000 + 5), 3600005, 3},
        {XTime(), Hms(5), 5 * 3600000, 0},
        {Hms(5), XTime(), 5 * 3600000, 0},
        {XTime(), XTime(), -1, 0},
        {Hms(1), XTime(-2 * 3600000), 23 * 3600000, -1},
    };
    for (const Case &c : cases) {
        XTime t = c.start;
        // No row expects 99, so a day count that was not written shows up, also where it should be
        // 0.
        int days = 99;
        t.Add(c.amount, &days);
        EXPECT_EQ(t.Get(), c.expected) << c.start.Get() << " + " << c.amount.Get();
        EXPECT_EQ(days, c.days) << c.start.Get() << " + " << c.amount.Get();
    }
    XTime t = Hms(20);
    t.Add(Hms(5));
    EXPECT_EQ(Text(t), "010000.000");
}

// The day count has the opposite sign to that of Add: it tells how many days were borrowed. 1 h
// minus 49 h is -48 h, giving midnight and 2, while 23 h minus -2 h runs past midnight and gives
// -1.
TEST(XTime, SubtractCountsBorrowedDays) {
    struct Case {
        XTime start, amount;
        int expected;
        int days;
    } cases[] = {
        {Hms(0, 30), Hms(1), 23 * 3600000 + 30 * 60000, 1},
        {Hms(12), Hms(1), 11 * 3600000, 0},
        {Hms(1), Hms(49), 0, 2},
        {Hms(1), Hms(1), 0, 0},
        {XTime(), Hms(1), 23 * 3600000, 1},
        {Hms(5), XTime(), 5 * 3600000, 0},
        {Hms(1), XTime(-2 * 3600000), 3 * 3600000, 0},
        {Hms(23), XTime(-2 * 3600000), 3600000, -1},
    };
    for (const Case &c : cases) {
        XTime t = c.start;
        int days = 99;
        t.Subtract(c.amount, &days);
        EXPECT_EQ(t.Get(), c.expected) << c.start.Get() << " - " << c.amount.Get();
        EXPECT_EQ(days, c.days) << c.start.Get() << " - " << c.amount.Get();
    }
}

// The operators report no day count, so whole days vanish: 1 h minus three days is 1 h again.
TEST(XTime, DifferenceWrapsIntoOneDay) {
    XTime t = Hms(1);
    t -= Hms(2);
    EXPECT_EQ(t, Hms(23));
    EXPECT_EQ(Hms(10) - Hms(4, 30), Hms(5, 30));
    EXPECT_EQ(Hms(10) - XTime(), Hms(10));
    EXPECT_EQ(XTime() - Hms(1), Hms(23));
    EXPECT_EQ(Hms(1) - XTime(3 * 86400000), Hms(1));
    EXPECT_NE(Hms(1), XTime());
}

// The time is the fraction of the value without its sign: -1.25 is a quarter day, 21600000 ms.
// Exactly 0.0 and NAN mean unset, while 1.0 is a real midnight.
TEST(XTime, OleDates) {
    struct Case {
        double value;
        int expected;
    } cases[] = {{0.0, -1}, {0.5, 43200000}, {-1.25, 21600000}, {1.0, 0}, {45356.75, 64800000}, {NAN, -1}};
    for (const Case &c : cases) {
        XTime t = Hms(1);
        t.SetFromOleDate(c.value);
        EXPECT_EQ(t.Get(), c.expected) << c.value;
    }
    // A time stored as a binary fraction of the day reads back to its exact millisecond, also where
    // the stored double lies a hair below it.
    for (int day : {0, 45356, 2958465}) {
        for (int second = 0; second < 86400; second += 7) {
            // The added remainder varies the milliseconds too: second 1001 gives 1001001.
            const int ms = second * 1000 + second % 1000;
            XTime t;
            // Day 0 is moved to day 1, because its first value would be 0.0, which reads as unset.
            t.SetFromOleDate(day + ms / 86400000.0 + (day == 0 ? 1 : 0));
            ASSERT_EQ(t.Get(), ms) << day << " " << second;
        }
    }
    XTime last;
    // The largest double below 2.0 would round up to 86400000, one past the day; it must stop at
    // the last millisecond and not wrap to midnight.
    last.SetFromOleDate(std::nextafter(2.0, 0.0));
    EXPECT_EQ(last.Get(), 86399999);
}
