// Time-of-day arithmetic with day carries, and the time tokens of the pattern language.
#include "xtime.h"

#include "xdate.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int64_t Day = XTime::MsPerDay;

int ClampToInt(int64_t v) { return v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : static_cast<int>(v)); }

bool IsTimeLetter(char upper) {
    return upper == 'A' || upper == 'H' || upper == 'N' || upper == 'S' || upper == 'L';
}

} // namespace

void XTime::SetHMS(int hour, int minute, int second, int ms) {
    const int64_t value = int64_t(hour) * 3600000 + int64_t(minute) * 60000 + int64_t(second) * 1000 + ms;
    m_ms = value < 0 || value > INT_MAX ? Unset : static_cast<int>(value);
}

void XTime::Add(const XTime &amount, int *days) {
    if (days)
        *days = 0;
    if (!amount.IsSet())
        return;
    // Whole days of the amount are counted first; a negative amount (never passed by the callers)
    // borrows days instead, so the time still ends within one day.
    int64_t count = FloorDiv(amount.m_ms, Day);
    int64_t time = (IsSet() ? m_ms : 0) + FloorMod(amount.m_ms, Day);
    count += FloorDiv(time, Day);
    m_ms = static_cast<int>(FloorMod(time, Day));
    if (days)
        *days = ClampToInt(count);
}

void XTime::Subtract(const XTime &amount, int *days) {
    if (days)
        *days = 0;
    if (!amount.IsSet())
        return;
    int64_t count = FloorDiv(amount.m_ms, Day);
    // One day is borrowed up front and given back when the result reaches the next day.
    int64_t time = (IsSet() ? m_ms : 0) + Day - FloorMod(amount.m_ms, Day);
    count += 1;
    count -= FloorDiv(time, Day);
    m_ms = static_cast<int>(FloorMod(time, Day));
    if (days)
        *days = ClampToInt(count);
}

XTime &XTime::operator-=(const XTime &other) {
    if (!other.IsSet())
        return *this;
    m_ms = static_cast<int>(FloorMod(int64_t(IsSet() ? m_ms : 0) - other.m_ms, Day));
    return *this;
}

XTime XTime::operator-(const XTime &other) const {
    XTime result(*this);
    result -= other;
    return result;
}

XString XTime::Format(const char *pattern) const {
    XString out;
    FormatTo(out, pattern);
    return out;
}

XString XTime::Format(const XString &pattern) const { return Format(pattern.GetText()); }

void XTime::FormatTo(XString &out, const char *pattern) const {
    // out is only assigned once the pattern has been read whole, so the pattern may be out's own text.
    if (!IsSet() || !pattern) {
        out = "";
        return;
    }
    const int64_t value = m_ms;
    int64_t hour = value / 3600000;
    const int64_t minute = value / 60000 % 60;
    const int64_t second = value / 1000 % 60;
    const int64_t ms = value % 1000;
    const bool twelveHour = std::strstr(pattern, "AA") != nullptr;
    int64_t shownHour = hour;
    if (twelveHour) {
        if (shownHour == 0)
            shownHour = 12;
        else if (shownHour >= 13 && shownHour <= 23)
            shownHour -= 12;
    }
    FormatPatternRuns(out, pattern, IsTimeLetter,
                      [&](std::string &text, char letter, const char *run, size_t length) {
                          if (letter == 'A' && length == 2) {
                              text += hour > 11 ? "PM" : "AM";
                          } else if (letter == 'H' && length == 2) {
                              // "HHNNSS" keeps its fixed width; "H:NN" style separators let the hour
                              // stand alone.
                              const char next = run[length];
                              AppendPadded(text, shownHour, next == '\0' || IsLetterAscii(next) ? 2 : 1);
                          } else if (letter == 'N' && length == 2) {
                              AppendPadded(text, minute, 2);
                          } else if (letter == 'S' && length == 2) {
                              AppendPadded(text, second, 2);
                          } else if (letter == 'L' && length == 3) {
                              AppendPadded(text, ms, 3);
                          } else {
                              text.append(run, length);
                          }
                      });
}

bool XTime::Parse(const char *pattern, const char *text) {
    m_ms = Unset;
    if (!pattern || !text || !*text)
        return false;
    // Any A in the pattern makes AM/PM required, also when the text ends before the field.
    bool hasAmPmField = false;
    for (const char *p = pattern; *p; ++p)
        hasAmPmField = hasAmPmField || ToUpperAscii(*p) == 'A';
    bool haveHour = false, haveAmPm = false, pm = false;
    int64_t hour = 0, minute = 0, second = 0, ms = 0;
    // Beyond this many digits a value cannot fit a time anyway; stop growing it so nothing overflows.
    constexpr int64_t Ceiling = 1000000000;
    size_t i = 0, j = 0;
    while (pattern[i] && text[j]) {
        const char letter = ToUpperAscii(pattern[i]);
        if (letter == 'A') {
            char taken[2] = {0, 0};
            int count = 0;
            for (; ToUpperAscii(pattern[i]) == 'A'; ++i) {
                const char c = ToUpperAscii(text[j]);
                if (c == 'A' || c == 'M' || c == 'P') {
                    if (count < 2)
                        taken[count] = c;
                    ++count;
                    ++j;
                }
            }
            if (count == 2) {
                haveAmPm = true;
                pm = taken[0] == 'P';
            }
        } else if (letter == 'H' || letter == 'N' || letter == 'S' || letter == 'L') {
            int64_t value = 0;
            int digits = 0;
            for (; ToUpperAscii(pattern[i]) == letter; ++i) {
                if (IsDigit(text[j])) {
                    if (value < Ceiling)
                        value = value * 10 + (text[j] - '0');
                    ++digits;
                    ++j;
                }
            }
            if (letter == 'H') {
                if (digits > 0) {
                    hour = value;
                    haveHour = true;
                }
            } else if (letter == 'N') {
                minute = value;
            } else if (letter == 'S') {
                second = value;
            } else {
                ms = value;
            }
        } else {
            ++i;
            ++j;
        }
    }
    if (hasAmPmField && haveAmPm) {
        if (pm && hour < 12)
            hour += 12;
        else if (!pm && hour == 12)
            hour = 0;
    }
    if (!haveHour || (hasAmPmField && !haveAmPm))
        return false;
    const int64_t value = ms + hour * 3600000 + minute * 60000 + second * 1000;
    // No range check beyond one day, but a value past the 32-bit field is no time at all.
    if (value > INT_MAX)
        return false;
    m_ms = static_cast<int>(value);
    return true;
}

void XTime::SetFromOleDate(double value) {
    if (value == 0.0 || std::isnan(value) || std::isinf(value)) {
        m_ms = Unset;
        return;
    }
    const double fraction = std::fabs(value - std::trunc(value));
    // An OLE date holds its time as a binary fraction, so an exact time such as 09:05:03 may be stored
    // a hair below its millisecond. Allow for the rounding of the value's last bit before truncating.
    const double slack = std::fabs(value) * DBL_EPSILON * 2 * Day;
    int64_t ms = static_cast<int64_t>(fraction * Day + slack);
    if (ms >= Day)
        ms = Day - 1;
    m_ms = static_cast<int>(ms);
}
