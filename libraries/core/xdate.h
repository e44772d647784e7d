// The calendar date of the non-Qt code: one day number, so that comparing dates and adding days is
// integer arithmetic, and the date half of the pattern language that formats dates into text and
// parses them back. This header also brings in XTime and XDateTime, which extend the language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "xstring.h"

// Division and remainder rounding toward minus infinity, so day and time arithmetic carries the
// same way below zero as above it.
inline int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
inline int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// How the pattern language reads a pattern for formatting: each maximal run of one token letter
// (upper and lower case mixed, so "Dd" is one run of two) goes to onRun with its upper-case letter,
// its start and its length; every other character is copied to the result. The date tokens and
// the time tokens of XTime both format through it.
using PatternRunFormatter =
    std::function<void(std::string &out, char letter, const char *run, size_t length)>;
void FormatPatternRuns(XString &result, const char *pattern, bool (*isToken)(char upper),
                       const PatternRunFormatter &onRun);
// Appends the decimal text of value with at least width digits ("0" in front).
void AppendPadded(std::string &out, int64_t value, int width);

class XDate {
public:
    // Day 0 is 1600-01-01 (a Saturday); this value marks a date that is not set.
    static constexpr int Unset = -1;

    XDate() = default;
    // Parsed as Parse; unset when parsing fails.
    XDate(const char *pattern, const char *text);
    XDate(const XDate &) = default;
    XDate &operator=(const XDate &) = default;

    bool IsSet() const { return m_day != Unset; }
    void Clear() { m_day = Unset; }
    int GetDayNumber() const { return m_day; }
    void SetDayNumber(int day) { m_day = day; }

    void SetToday();
    // Days beyond the month's end count on into the next months; a year before 1600, month 0 or day 0
    // give an unset date.
    void SetYMD(int year, int month, int day);
    // Year, month and day of a set date; all three are 0 for an unset date.
    void GetYMD(int &year, int &month, int &day) const;
    // Index into the Monday-first day names (0 Monday, 6 Sunday); -1 for an unset date.
    int GetWeekday() const;

    static bool IsLeapYear(int year);
    // A month outside 1..12 is first carried into the years before or after it.
    static int DaysInMonth(int month, int year);

    // The date this many days later or earlier; an unset date stays unset.
    XDate operator+(int days) const;
    XDate operator-(int days) const;

    // Calendar arithmetic; an unset date counts as 1600-01-01.
    void AddYMD(int years, int months, int days);
    void SubtractYMD(int years, int months, int days);

    // Order by day number; an unset date is lower than every set one, and two unset dates are equal.
    bool operator==(const XDate &other) const { return m_day == other.m_day; }
    bool operator!=(const XDate &other) const { return m_day != other.m_day; }
    bool operator<(const XDate &other) const;
    bool operator>(const XDate &other) const { return other < *this; }
    bool operator>=(const XDate &other) const { return !(*this < other); }
    bool operator<=(const XDate &other) const { return !(other < *this); }

    // Date tokens: D DD DDD DDDD, M MM MMM MMMM, W WW WWW WWWW, Y YY YYYY (either case); every other
    // character is copied. An unset date gives "".
    XString Format(const char *pattern) const;
    XString Format(const XString &pattern) const;
    void FormatTo(XString &out, const char *pattern) const;

    // Sets the date from text by the pattern; true when year, month and day were all read (the date
    // may still be unset then, for a year before 1600 or a month or day of 0).
    bool Parse(const char *pattern, const char *text);

    XString FormatISO() const;
    bool ParseISO(const char *text);

    // 0.0 is unset; otherwise the whole days of the value counted from 1899-12-30.
    void SetFromOleDate(double value);

    // The locale's month names (1..12) and Monday-first day names (0..6), in the ANSI code page; ""
    // outside those ranges.
    static const char *MonthName(int month);
    static const char *DayName(int weekday);

    // The two-digit-year window: a year v of two digits is base + v when v > pivot, else
    // base + 100 + v. Worked out once from the local date at start-up.
    static int YearWindowBase();
    static int YearWindowPivot();

    // Fills the name tables and the year window again from the locale and the local date. They are
    // filled once at start-up; a test that has set the platform's clock calls this to take it up.
    static void LoadCalendarTables();

private:
    int m_day = Unset;
};

#include "xdatetime.h"
#include "xtime.h"
