// A date with a time of day; either part may be unset on its own. Formatting runs the date tokens
// and then the time tokens over the result, so one pattern holds both.
#pragma once

#include "xdate.h"
#include "xtime.h"

class XDateTime {
public:
    XDateTime() = default;
    XDateTime(const XDate &date) : m_date(date) {}
    XDateTime(const XDate &date, const XTime &time) : m_date(date), m_time(time) {}
    XDateTime(const XDateTime &) = default;
    XDateTime &operator=(const XDateTime &) = default;

    const XDate &GetDate() const { return m_date; }
    const XTime &GetTime() const { return m_time; }
    void SetTime(const XTime &time) { m_time = time; }

    // The local date and time, to the millisecond, from one reading of the clock.
    void SetNow();

    // Calendar and clock arithmetic; an unset time counts as midnight and an unset date as
    // 1600-01-01, so both parts are set afterwards.
    void Add(int years, int months, int days, int hours, int minutes, int seconds, int ms);
    void Subtract(int years, int months, int days, int hours, int minutes, int seconds, int ms);

    bool IsUnset() const { return !m_date.IsSet() && !m_time.IsSet(); }

    bool operator==(const XDateTime &other) const { return m_date == other.m_date && m_time == other.m_time; }
    bool operator!=(const XDateTime &other) const { return !(*this == other); }
    // Later by date, then by time; an unset part is lower than every set one.
    bool operator>(const XDateTime &other) const;
    bool operator<(const XDateTime &other) const { return other > *this; }

    // "" when either part is unset. "MM" is always the month; minutes are "NN".
    XString Format(const XString &pattern) const;
    XString Format(const char *pattern) const;

    // Both parsers over the same text; true when either part is set.
    bool Parse(const char *pattern, const char *text);
    // "YYYY-MM-DD" from the start, "HH:NN:SS.LLL" from offset 11; returns whether the time is set.
    bool ParseISO(const char *text);

    void SetFromOleDate(double value);

private:
    // Add (later) or Subtract: the time step's carried or borrowed days feed the calendar step.
    void Shift(bool later, int years, int months, int days, int hours, int minutes, int seconds, int ms);

    XDate m_date;
    XTime m_time;
};
