// Local time and the locale's calendar names: the two services the foundation's date classes take
// from the platform. "Now" is read through one clock that tests can freeze, and the month and day
// names are always the English ones, so dates stored as text read back the same on every machine.
#pragma once

#include <cstdint>

namespace win32 {

// A broken-down local time; wDayOfWeek counts from 0 for Sunday.
struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

// The local date and time, to the millisecond: the test clock when one is set, else the system's
// real-time clock in the local time zone.
void GetLocalTime(SYSTEMTIME *now);

// The same moment in UTC: the system's real-time clock, or the test clock's local time turned into
// UTC as TzSpecificLocalTimeToSystemTime turns it. A frozen local time that names no single moment in
// the process's zone (one the zone skips, or one it repeats without a change of summer time) stops
// the process with a message on the standard error: a test must not read the real clock unawares.
void GetSystemTime(SYSTEMTIME *utc);

// The local time (in the process's zone, TZ) of a UTC time, with the zone's offset from UTC in
// seconds at that moment (east positive; a few zones, such as Monrovia's before 1972, were off by
// seconds). False when the time lies outside what the system's calendar holds.
bool SystemTimeToTzSpecificLocalTime(const SYSTEMTIME *utc, SYSTEMTIME *local, int *offsetSeconds);
// The UTC time of a local time in the process's zone. A local time that the end of summer time
// repeats is taken as its earlier moment, the one in summer time. One that a zone repeats where both
// sides are the same kind of time (Pyongyang moving its standard time back half an hour in 2015) has
// no certain moment and gives false, as does one that the zone skips and a time that is no calendar
// time.
bool TzSpecificLocalTimeToSystemTime(const SYSTEMTIME *local, SYSTEMTIME *utc);

// True when the process's zone is one the C library really loaded, so that a local time names the
// moment its writer meant in that zone: TZ unset with the system's zone file (/etc/localtime) in
// place, or TZ (a leading ":" passed over) naming a zone file that exists, by its path or below
// TZDIR (else /usr/share/zoneinfo), or else a whole POSIX rule ("EST5EDT,M3.2.0,M11.1.0",
// "XST-0:19:32"). Every other zone, a misspelt name or a name without the zone data among them, the
// library reads as UTC without a word; an empty TZ, which it also reads as UTC, counts as not loaded,
// as it is more often a variable left empty than a choice.
bool IsTimeZoneLoaded();

// Freezes the clock at the given local time until ClearTestClock. wDayOfWeek is ignored and worked
// out from the date. A time that is no calendar time (month 13, February 30, hour 24, year before
// 1601 or after 30827, ...) is refused: the result is false and the clock is left as it was.
bool SetTestClock(const SYSTEMTIME &now);
void ClearTestClock();
bool IsTestClockSet();

using LCID = uint32_t;
using LCTYPE = uint32_t;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// Full day names, Monday first, and full month names, January first.
constexpr LCTYPE LOCALE_SDAYNAME1 = 0x2A;
constexpr LCTYPE LOCALE_SDAYNAME7 = 0x30;
constexpr LCTYPE LOCALE_SMONTHNAME1 = 0x38;
constexpr LCTYPE LOCALE_SMONTHNAME12 = 0x43;

// Copies the locale text of the given type, with its terminating NUL, into data and returns the
// number of UTF-16 units written, NUL included. A capacity of 0 only returns the size needed. Every
// locale answers with the C locale's English names. Failure returns 0 and sets the last error:
// 87 (no buffer, or a negative capacity), 122 (buffer too small, data left untouched) or 1004 (a
// type this layer does not know).
int GetLocaleInfoW(LCID locale, LCTYPE type, char16_t *data, int capacity);

} // namespace win32
