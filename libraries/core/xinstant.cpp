// Instants from the clock and from texts, through the platform's conversions between local time and
// UTC.
#include "xinstant.h"

#include "xdate.h"

#include "platform/win32/win32time.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// 1970-01-01 as a day number of XDate, whose day 0 is 1600-01-01.
constexpr int kUnixEpochDay = 135140;

// Days from 1970-01-01 to the date (negative before it).
int64_t DaysFromCivil(int year, int month, int day) {
    XDate date;
    date.SetYMD(year, month, day);
    return int64_t(date.GetDayNumber()) - kUnixEpochDay;
}

void CivilFromDays(int64_t days, int &year, int &month, int &day) {
    XDate date;
    date.SetDayNumber(static_cast<int>(days + kUnixEpochDay));
    date.GetYMD(year, month, day);
}

int64_t UnixMsOf(const win32::SYSTEMTIME &utc) {
    return DaysFromCivil(utc.wYear, utc.wMonth, utc.wDay) * 86400000 +
           ((utc.wHour * 60 + utc.wMinute) * 60 + utc.wSecond) * int64_t(1000) + utc.wMilliseconds;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

win32::SYSTEMTIME SystemTimeOf(int64_t ms) {
    const int64_t days = FloorDiv(ms, 86400000);
    const int64_t rest = ms - days * 86400000;
    int year = 0, month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    win32::SYSTEMTIME t = {};
    t.wYear = static_cast<uint16_t>(year);
    t.wMonth = static_cast<uint16_t>(month);
    t.wDay = static_cast<uint16_t>(day);
    t.wHour = static_cast<uint16_t>(rest / 3600000);
    t.wMinute = static_cast<uint16_t>(rest / 60000 % 60);
    t.wSecond = static_cast<uint16_t>(rest / 1000 % 60);
    t.wMilliseconds = static_cast<uint16_t>(rest % 1000);
    return t;
}

// Reads exactly count digits at p into value.
bool Digits(const char *&p, int count, int &value) {
    value = 0;
    for (int i = 0; i < count; ++i, ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
        value = value * 10 + (*p - '0');
    }
    return true;
}

bool Expect(const char *&p, char c) {
    if (*p != c)
        return false;
    ++p;
    return true;
}

} // namespace

XInstant XInstant::Now() {
    win32::SYSTEMTIME utc = {};
    win32::GetSystemTime(&utc);
    return FromUnixMs(UnixMsOf(utc));
}

XInstant XInstant::FromUnixMs(int64_t ms) {
    XInstant instant;
    instant.m_set = true;
    instant.m_ms = ms;
    return instant;
}

XInstant XInstant::Plus(int64_t ms) const { return m_set ? FromUnixMs(m_ms + ms) : XInstant(); }

bool XInstant::Parse(const char *text, bool localAllowed) {
    *this = XInstant();
    if (!text)
        return false;
    const char *p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    int year, month, day, hour, minute, second;
    if (!Digits(p, 4, year) || !Expect(p, '-') || !Digits(p, 2, month) || !Expect(p, '-') ||
        !Digits(p, 2, day))
        return false;
    if (*p != ' ' && *p != 'T')
        return false;
    ++p;
    if (!Digits(p, 2, hour) || !Expect(p, ':') || !Digits(p, 2, minute) || !Expect(p, ':') ||
        !Digits(p, 2, second))
        return false;
    int ms = 0;
    if (*p == '.') {
        ++p;
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
        // Milliseconds; finer digits are passed over.
        int scale = 100;
        for (; std::isdigit(static_cast<unsigned char>(*p)); ++p, scale /= 10)
            ms += scale * (*p - '0');
    }
    bool zoned = false;
    int offsetSeconds = 0;
    if (*p == 'Z' || *p == 'z') {
        ++p;
        zoned = true;
    } else if (*p == '+' || *p == '-') {
        const int sign = *p == '-' ? -1 : 1;
        ++p;
        int offsetHours = 0, offsetMinutes = 0, offsetRest = 0;
        if (!Digits(p, 2, offsetHours))
            return false;
        if (*p == ':') {
            ++p;
            if (!Digits(p, 2, offsetMinutes))
                return false;
            // Seconds only in the colon form, as Text writes them.
            if (*p == ':') {
                ++p;
                if (!Digits(p, 2, offsetRest))
                    return false;
            }
        } else if (std::isdigit(static_cast<unsigned char>(*p)) && !Digits(p, 2, offsetMinutes)) {
            return false;
        }
        if (offsetHours > 23 || offsetMinutes > 59 || offsetRest > 59)
            return false;
        zoned = true;
        offsetSeconds = sign * ((offsetHours * 60 + offsetMinutes) * 60 + offsetRest);
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p)
        return false;

    win32::SYSTEMTIME wall = {};
    wall.wYear = static_cast<uint16_t>(year);
    wall.wMonth = static_cast<uint16_t>(month);
    wall.wDay = static_cast<uint16_t>(day);
    wall.wHour = static_cast<uint16_t>(hour);
    wall.wMinute = static_cast<uint16_t>(minute);
    wall.wSecond = static_cast<uint16_t>(second);
    wall.wMilliseconds = static_cast<uint16_t>(ms);
    if (zoned) {
        // Only the calendar check of the conversion is wanted here (February 30, hour 24, a year the
        // system's calendar does not hold), and the wall-clock time is turned as if it were UTC: a
        // time with its offset is no local time of the process's zone, and turning it as one would
        // refuse a time that this zone happens to skip, as at the start of its summer time, though
        // the text names its moment exactly. The conversion from UTC refuses no calendar time for a
        // zone's sake; its result is not used.
        win32::SYSTEMTIME checked = {};
        int unused = 0;
        if (!win32::SystemTimeToTzSpecificLocalTime(&wall, &checked, &unused))
            return false;
        *this = FromUnixMs(UnixMsOf(wall) - offsetSeconds * int64_t(1000));
        m_form = Form::kOffset;
        m_writtenOffsetSeconds = offsetSeconds;
        return true;
    }
    if (!localAllowed)
        return false;
    win32::SYSTEMTIME utc = {};
    if (!win32::TzSpecificLocalTimeToSystemTime(&wall, &utc))
        return false;
    *this = FromUnixMs(UnixMsOf(utc));
    m_form = Form::kLocal;
    return true;
}

XString XInstant::Text() const {
    if (!m_set)
        return XString();
    const win32::SYSTEMTIME utc = SystemTimeOf(m_ms);
    win32::SYSTEMTIME local = {};
    int offset = 0;
    if (!win32::SystemTimeToTzSpecificLocalTime(&utc, &local, &offset)) {
        local = utc;
        offset = 0;
    }
    // Zones lie within a day of UTC.
    const int magnitude = (offset < 0 ? -offset : offset) % (24 * 3600);
    char text[64];
    const int length =
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d%c%02d:%02d", local.wYear,
                      local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                      local.wMilliseconds, offset < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
    // The seconds of the offset only where it has them, so that every other text keeps its form.
    if (magnitude % 60 != 0 && length > 0 && length < int(sizeof text))
        std::snprintf(text + length, sizeof text - length, ":%02d", magnitude % 60);
    return XString(text);
}

bool XInstant::IsWrittenInThisZone() const {
    if (!m_set || m_form != Form::kOffset)
        return false;
    const win32::SYSTEMTIME utc = SystemTimeOf(m_ms);
    win32::SYSTEMTIME local = {};
    int offset = 0;
    return win32::SystemTimeToTzSpecificLocalTime(&utc, &local, &offset) && offset == m_writtenOffsetSeconds;
}

bool XInstant::IsLocalZoneLoaded() { return win32::IsTimeZoneLoaded(); }
