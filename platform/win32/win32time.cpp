// Local time from clock_gettime and localtime_r behind one settable clock, and the fixed English
// calendar names that stand in for the locale's.
#include "win32time.h"

#include "win32error.h"

#include <ctime>
#include <mutex>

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
    if (frozenSet && TzSpecificLocalTimeToSystemTime(&frozen, utc))
        return;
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

bool SystemTimeToTzSpecificLocalTime(const SYSTEMTIME *utc, SYSTEMTIME *local, int *offsetMinutes) {
    if (!utc || !local || !IsCalendarTime(*utc))
        return false;
    tm t = ToTm(*utc);
    const time_t seconds = timegm(&t);
    tm out = {};
    if (!localtime_r(&seconds, &out))
        return false;
    *local = FromTm(out, utc->wMilliseconds);
    if (offsetMinutes)
        *offsetMinutes = static_cast<int>(out.tm_gmtoff / 60);
    return true;
}

bool TzSpecificLocalTimeToSystemTime(const SYSTEMTIME *local, SYSTEMTIME *utc) {
    if (!local || !utc || !IsCalendarTime(*local))
        return false;
    // mktime is asked once as standard time and once as summer time; each answer counts only when it
    // reads back as the same wall-clock time. Two answers mean the hour the end of summer time
    // repeats, none the hour its start skips.
    bool found = false;
    time_t earliest = 0;
    for (int isDst : {0, 1}) {
        tm t = ToTm(*local);
        t.tm_isdst = isDst;
        const time_t seconds = mktime(&t);
        tm back = {};
        if (!localtime_r(&seconds, &back))
            continue;
        if (back.tm_year != local->wYear - 1900 || back.tm_mon != local->wMonth - 1 ||
            back.tm_mday != local->wDay || back.tm_hour != local->wHour || back.tm_min != local->wMinute ||
            back.tm_sec != local->wSecond)
            continue;
        if (!found || seconds < earliest)
            earliest = seconds;
        found = true;
    }
    if (!found)
        return false;
    tm t = {};
    if (!gmtime_r(&earliest, &t))
        return false;
    *utc = FromTm(t, local->wMilliseconds);
    return true;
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
