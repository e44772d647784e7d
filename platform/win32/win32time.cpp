// Local time from clock_gettime and localtime_r behind one settable clock, and the fixed English
// calendar names that stand in for the locale's.
#include "win32time.h"

#include "win32error.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace win32 {

namespace {

// Constant-initialised, so the clock is usable from other files' start-up code.
std::mutex clockMutex;
bool testClockSet = false;
SYSTEMTIME testClock = {};

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// 0 for Sunday; the year is at least 1601, so every quantity stays positive.
int DayOfWeek(int year, int month, int day) {
    static const int offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3)
        year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

const char *const dayNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};
const char *const monthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};

// Not among the file errors of win32error.h; the number Windows gives for an unknown locale type.
constexpr DWORD ERROR_INVALID_FLAGS = 1004;

bool IsCalendarTime(const SYSTEMTIME &t) {
    const int year = t.wYear, month = t.wMonth, day = t.wDay;
    return year >= 1601 && year <= 30827 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month) && t.wHour <= 23 && t.wMinute <= 59 && t.wSecond <= 59 &&
           t.wMilliseconds <= 999;
}

SYSTEMTIME FromTm(const tm &t, int ms) {
    SYSTEMTIME out = {};
    out.wYear = static_cast<uint16_t>(t.tm_year + 1900);
    out.wMonth = static_cast<uint16_t>(t.tm_mon + 1);
    out.wDayOfWeek = static_cast<uint16_t>(t.tm_wday);
    out.wDay = static_cast<uint16_t>(t.tm_mday);
    out.wHour = static_cast<uint16_t>(t.tm_hour);
    out.wMinute = static_cast<uint16_t>(t.tm_min);
    // A leap second (tm_sec 60) is held on the last second of its minute.
    out.wSecond = static_cast<uint16_t>(t.tm_sec > 59 ? 59 : t.tm_sec);
    out.wMilliseconds = static_cast<uint16_t>(ms);
    return out;
}

// The calendar fields of t as a tm for timegm or mktime; tm_isdst is the caller's.
tm ToTm(const SYSTEMTIME &t) {
    tm out = {};
    out.tm_year = t.wYear - 1900;
    out.tm_mon = t.wMonth - 1;
    out.tm_mday = t.wDay;
    out.tm_hour = t.wHour;
    out.tm_min = t.wMinute;
    out.tm_sec = t.wSecond;
    return out;
}

// The POSIX form of TZ, read as the C library reads it: a zone name and its offset, then optionally
// a summer-time name, its offset and the two rules of its start and end. Each reader moves p past
// what it read.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool Skip(const char *&p, char c) {
    if (*p != c)
        return false;
    ++p;
    return true;
}

// One to maxDigits digits, no more than max. A digit left over fails the reader that comes next.
bool RuleNumber(const char *&p, int maxDigits, int max, int &value) {
    value = 0;
    int digits = 0;
    for (; IsDigit(*p) && digits < maxDigits; ++p, ++digits)
        value = value * 10 + (*p - '0');
    return digits > 0 && value <= max;
}

// Three letters or more, or "<...>" of three letters, digits or signs or more.
bool RuleName(const char *&p) {
    int length = 0;
    if (Skip(p, '<')) {
        for (; std::isalnum(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-'; ++p)
            ++length;
        return length >= 3 && Skip(p, '>');
    }
    for (; std::isalpha(static_cast<unsigned char>(*p)); ++p)
        ++length;
    return length >= 3;
}

// [+-]hh[:mm[:ss]]; the times of day of the rules may reach 167 hours.
bool RuleOffset(const char *&p, int maxHours) {
    if (*p == '+' || *p == '-')
        ++p;
    int value = 0;
    if (!RuleNumber(p, 3, maxHours, value))
        return false;
    for (int part = 0; part < 2 && Skip(p, ':'); ++part)
        if (!IsDigit(p[0]) || !IsDigit(p[1]) || !RuleNumber(p, 2, 59, value))
            return false;
    return true;
}

// Jn, n or Mm.w.d, optionally followed by "/time".
bool RuleChange(const char *&p) {
    int value = 0, week = 0, day = 0;
    bool date = false;
    if (Skip(p, 'J'))
        date = RuleNumber(p, 3, 365, value) && value >= 1;
    else if (Skip(p, 'M'))
        date = RuleNumber(p, 2, 12, value) && value >= 1 && Skip(p, '.') && RuleNumber(p, 1, 5, week) &&
               week >= 1 && Skip(p, '.') && RuleNumber(p, 1, 6, day);
    else
        date = RuleNumber(p, 3, 365, value);
    return date && (!Skip(p, '/') || RuleOffset(p, 167));
}

bool IsWholePosixRule(const char *p) {
    if (!RuleName(p) || !RuleOffset(p, 24))
        return false;
    if (!*p)
        return true;
    if (!RuleName(p) || (*p && *p != ',' && !RuleOffset(p, 24)))
        return false;
    return !*p || (Skip(p, ',') && RuleChange(p) && Skip(p, ',') && RuleChange(p) && !*p);
}

// A zone file as the C library reads one: it starts with the magic "TZif".
bool IsZoneFile(const std::string &path) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char magic[4] = {};
    const bool read = std::fread(magic, 1, sizeof magic, file) == sizeof magic;
    std::fclose(file);
    return read && magic[0] == 'T' && magic[1] == 'Z' && magic[2] == 'i' && magic[3] == 'f';
}

} // namespace

void GetLocalTime(SYSTEMTIME *now) {
    {
        std::lock_guard<std::mutex> lock(clockMutex);
        if (testClockSet) {
            *now = testClock;
            return;
        }
    }
    timespec ts = {};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t seconds = ts.tv_sec;
    tm local = {};
    if (!localtime_r(&seconds, &local)) {
        // Only a clock beyond the range of tm fails here; the epoch is a defined answer.
        seconds = 0;
        gmtime_r(&seconds, &local);
        ts.tv_nsec = 0;
    }
    *now = FromTm(local, static_cast<int>(ts.tv_nsec / 1000000));
}

void GetSystemTime(SYSTEMTIME *utc) {
    SYSTEMTIME frozen = {};
    bool frozenSet = false;
    {
        std::lock_guard<std::mutex> lock(clockMutex);
        frozenSet = testClockSet;
        frozen = testClock;
    }
    if (frozenSet) {
        if (TzSpecificLocalTimeToSystemTime(&frozen, utc))
            return;
        std::fprintf(stderr,
                     "The test clock's local time %04d-%02d-%02d %02d:%02d:%02d names no single moment in "
                     "the time zone TZ=%s.\n",
                     frozen.wYear, frozen.wMonth, frozen.wDay, frozen.wHour, frozen.wMinute, frozen.wSecond,
                     std::getenv("TZ") ? std::getenv("TZ") : "(unset)");
        std::abort();
    }
    timespec ts = {};
    clock_gettime(CLOCK_REALTIME, &ts);
    const time_t seconds = ts.tv_sec;
    tm t = {};
    if (!gmtime_r(&seconds, &t)) {
        const time_t epoch = 0;
        gmtime_r(&epoch, &t);
        ts.tv_nsec = 0;
    }
    *utc = FromTm(t, static_cast<int>(ts.tv_nsec / 1000000));
}

bool SystemTimeToTzSpecificLocalTime(const SYSTEMTIME *utc, SYSTEMTIME *local, int *offsetSeconds) {
    if (!utc || !local || !IsCalendarTime(*utc))
        return false;
    tm t = ToTm(*utc);
    const time_t seconds = timegm(&t);
    tm out = {};
    if (!localtime_r(&seconds, &out))
        return false;
    *local = FromTm(out, utc->wMilliseconds);
    if (offsetSeconds)
        *offsetSeconds = static_cast<int>(out.tm_gmtoff);
    return true;
}

bool TzSpecificLocalTimeToSystemTime(const SYSTEMTIME *local, SYSTEMTIME *utc) {
    if (!local || !utc || !IsCalendarTime(*local))
        return false;
    // localtime_r need not look at TZ again; mktime, which this once used, did.
    tzset();
    // The moments whose local time this is are the wall-clock time, read as UTC, less an offset that
    // the zone gives at that moment. Zones lie within 26 hours of UTC, so the offsets the zone gives
    // every 6 hours across 30 hours on either side are all that can be in effect there, each change
    // of offset included. mktime is not asked: where both sides of a repeat are standard time, its
    // answer depends on the conversions before it.
    tm wallTm = ToTm(*local);
    const time_t wall = timegm(&wallTm);
    struct Moment {
        time_t seconds;
        int isDst;
    };
    Moment found[2] = {};
    int count = 0;
    long offsets[11] = {};
    int offsetCount = 0;
    for (int step = -5; step <= 5; ++step) {
        const time_t probe = wall + step * 6 * 3600;
        tm near = {};
        if (!localtime_r(&probe, &near))
            continue;
        bool seen = false;
        for (int i = 0; i < offsetCount; ++i)
            seen = seen || offsets[i] == near.tm_gmtoff;
        if (!seen)
            offsets[offsetCount++] = near.tm_gmtoff;
    }
    for (int i = 0; i < offsetCount; ++i) {
        const time_t seconds = wall - offsets[i];
        tm back = {};
        if (!localtime_r(&seconds, &back) || back.tm_gmtoff != offsets[i])
            continue;
        // A third moment: no one of them is certain.
        if (count == 2)
            return false;
        found[count++] = {seconds, back.tm_isdst > 0 ? 1 : 0};
    }
    if (count == 0)
        return false;
    Moment chosen = found[0];
    if (count == 2) {
        // Summer time begins or ends between the two: the earlier moment, as every local time that
        // the end of summer time repeats is taken. A repeat between two times of one kind has no
        // moment that the local time alone could name.
        if (found[0].isDst == found[1].isDst)
            return false;
        if (found[1].seconds < chosen.seconds)
            chosen = found[1];
    }
    tm t = {};
    if (!gmtime_r(&chosen.seconds, &t))
        return false;
    *utc = FromTm(t, local->wMilliseconds);
    return true;
}

bool IsTimeZoneLoaded() {
    const char *zone = std::getenv("TZ");
    if (!zone)
        return IsZoneFile("/etc/localtime");
    if (*zone == ':')
        ++zone;
    // The library tries the zone file first and the POSIX form only when there is none.
    std::string path = zone;
    if (*zone != '/') {
        const char *folder = std::getenv("TZDIR");
        path = std::string(folder && *folder ? folder : "/usr/share/zoneinfo") + "/" + zone;
    }
    return IsZoneFile(path) || IsWholePosixRule(zone);
}

bool SetTestClock(const SYSTEMTIME &now) {
    if (!IsCalendarTime(now))
        return false;
    const int year = now.wYear, month = now.wMonth, day = now.wDay;
    std::lock_guard<std::mutex> lock(clockMutex);
    testClock = now;
    testClock.wDayOfWeek = static_cast<uint16_t>(DayOfWeek(year, month, day));
    testClockSet = true;
    return true;
}

void ClearTestClock() {
    std::lock_guard<std::mutex> lock(clockMutex);
    testClockSet = false;
}

bool IsTestClockSet() {
    std::lock_guard<std::mutex> lock(clockMutex);
    return testClockSet;
}

int GetLocaleInfoW(LCID, LCTYPE type, char16_t *data, int capacity) {
    const char *name = nullptr;
    if (type >= LOCALE_SDAYNAME1 && type <= LOCALE_SDAYNAME7)
        name = dayNames[type - LOCALE_SDAYNAME1];
    else if (type >= LOCALE_SMONTHNAME1 && type <= LOCALE_SMONTHNAME12)
        name = monthNames[type - LOCALE_SMONTHNAME1];
    if (!name) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    int needed = 1;
    for (const char *p = name; *p; ++p)
        ++needed;
    if (capacity == 0)
        return needed;
    if (capacity < 0 || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (capacity < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The names are plain ASCII, so each byte is its own UTF-16 unit.
    for (int i = 0; i < needed; ++i)
        data[i] = static_cast<char16_t>(static_cast<unsigned char>(name[i]));
    return needed;
}

} // namespace win32
