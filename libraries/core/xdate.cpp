// Day numbers from and to calendar dates, calendar arithmetic, and the date tokens of the pattern
// language, with the locale's names and the two-digit-year window read once at start-up.
#include "xdate.h"

#include "platform/win32/win32text.h"
#include "platform/win32/win32time.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Each name has a slot of 20 bytes; a longer name is cut at 19 bytes, never into the next slot.
constexpr int NameSlot = 20;

struct CalendarTables {
    char months[12][NameSlot];
    char days[7][NameSlot];
    int windowBase;
    int windowPivot;
};

void LoadName(win32::LCTYPE type, char *slot) {
    char16_t wide[64];
    slot[0] = '\0';
    if (win32::GetLocaleInfoW(win32::LOCALE_USER_DEFAULT, type, wide, 64) == 0)
        return;
    std::string ansi = win32::Utf16ToAnsi(std::u16string(wide));
    if (ansi.size() > NameSlot - 1)
        ansi.resize(NameSlot - 1);
    std::memcpy(slot, ansi.c_str(), ansi.size() + 1);
}

void Fill(CalendarTables &t) {
    for (int i = 0; i < 12; ++i)
        LoadName(win32::LOCALE_SMONTHNAME1 + i, t.months[i]);
    for (int i = 0; i < 7; ++i)
        LoadName(win32::LOCALE_SDAYNAME1 + i, t.days[i]);
    win32::SYSTEMTIME now;
    win32::GetLocalTime(&now);
    const int start = now.wYear - 80;
    t.windowBase = static_cast<int>(FloorDiv(start, 100) * 100);
    t.windowPivot = static_cast<int>(FloorMod(start, 100));
}

CalendarTables &Tables() {
    static CalendarTables tables = [] {
        CalendarTables t;
        Fill(t);
        return t;
    }();
    return tables;
}

// Fills the tables while the program starts, so the window is that of the start even when the
// first date is parsed after New Year.
const bool tablesLoadedAtStart = (Tables(), true);

// The day number of a calendar date, wide enough for any int input; month and day count on freely.
int64_t DayNumberOf(int64_t year, int64_t month, int64_t day) {
    if (year == 1600 && month == 1)
        return day - 1;
    if (year == 1600 && month == 2)
        return day + 30;
    int64_t y = year - 1600;
    int64_t k = 0;
    if (month < 3) {
        y -= 1;
        k = 1836;
    }
    return day + FloorDiv(FloorDiv(y, 100) * 146097, 4) + FloorDiv(k + month * 153 - 457, 5) +
           FloorDiv(FloorMod(y, 100) * 1461, 4) + 59;
}

// The day number, or unset when it falls outside the 32-bit range.
int Narrow(int64_t day) { return day < INT_MIN || day > INT_MAX ? XDate::Unset : static_cast<int>(day); }

// Calendar date of a day number, for every day number (dates before 1600 are proleptic Gregorian).
// Counted from 0000-03-01 (1600-01-01 is 584328 days later), so a leap day ends its year and each
// 400-year era has the same 146097 days.
void CivilFromDays(int64_t dayNumber, int64_t &year, int &month, int &day) {
    const int64_t days = dayNumber + 584328;
    const int64_t era = FloorDiv(days, 146097);
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// Appends the year's decimal text from its character at offset (0-based); nothing when it is shorter.
void AppendYearFrom(std::string &out, int year, size_t offset) {
    const std::string text = std::to_string(year);
    if (text.size() > offset)
        out += text.substr(offset);
}

void AppendCut(std::string &out, const char *name, size_t count) {
    out.append(name, std::min(std::strlen(name), count));
}

bool IsDateLetter(char upper) { return upper == 'D' || upper == 'M' || upper == 'W' || upper == 'Y'; }

// One run of a text being parsed: where it starts and how long it is.
struct Run {
    const char *start;
    size_t length;
};

bool StartsMonthName(const char *p) { return std::strncmp(p, "MMM", 3) == 0; }

// Next run after any bytes that are neither letters nor digits: a maximal run of digits or of
// letters. In a pattern an upper-case "MMM" starts a run of its own that holds only M letters, so
// "DDMMMYYYY" pairs with the three runs of the text "05Mar2024"; a run of digits in a pattern holds
// no token, pairs with one text run and reads nothing.
bool NextRun(const char *&p, Run &run, bool inPattern) {
    while (*p && !IsLetterAscii(*p) && !IsDigit(*p))
        ++p;
    if (!*p)
        return false;
    run.start = p;
    if (IsDigit(*p)) {
        while (IsDigit(*p))
            ++p;
    } else if (inPattern && StartsMonthName(p)) {
        while (ToUpperAscii(*p) == 'M')
            ++p;
    } else {
        while (IsLetterAscii(*p) && !(inPattern && StartsMonthName(p)))
            ++p;
    }
    run.length = static_cast<size_t>(p - run.start);
    return true;
}

// Reads up to count digits of the text run from offset; false unless at least one character was
// available and every one taken is a digit. exact demands count characters.
bool ReadDigits(const Run &text, size_t offset, size_t count, bool exact, int &value) {
    if (offset >= text.length)
        return false;
    const size_t available = std::min(count, text.length - offset);
    if (exact && available != count)
        return false;
    int v = 0;
    for (size_t i = 0; i < available; ++i) {
        const char c = text.start[offset + i];
        if (!IsDigit(c))
            return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

} // namespace

void FormatPatternRuns(XString &result, const char *pattern, bool (*isToken)(char upper),
                       const PatternRunFormatter &onRun) {
    std::string text;
    for (const char *p = pattern ? pattern : ""; *p;) {
        const char letter = ToUpperAscii(*p);
        if (!isToken(letter)) {
            text += *p++;
            continue;
        }
        const char *start = p;
        while (ToUpperAscii(*p) == letter)
            ++p;
        onRun(text, letter, start, static_cast<size_t>(p - start));
    }
    result.Assign(text.data(), static_cast<int>(text.size()));
}

void AppendPadded(std::string &out, int64_t value, int width) {
    if (value < 0 || value > 999999999) {
        char text[32];
        std::snprintf(text, sizeof text, "%0*lld", width, static_cast<long long>(value));
        out += text;
        return;
    }
    // Every date and time of a run formats its fields here: the digits by hand, not through printf.
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    if (width > count)
        out.append(static_cast<size_t>(width - count), '0');
    while (count > 0)
        out += digits[--count];
}

XDate::XDate(const char *pattern, const char *text) { Parse(pattern, text); }

void XDate::SetToday() {
    win32::SYSTEMTIME now;
    win32::GetLocalTime(&now);
    SetYMD(now.wYear, now.wMonth, now.wDay);
}

void XDate::SetYMD(int year, int month, int day) {
    if (year < 1600 || month == 0 || day == 0) {
        m_day = Unset;
        return;
    }
    m_day = Narrow(DayNumberOf(year, month, day));
}

void XDate::GetYMD(int &year, int &month, int &day) const {
    if (!IsSet()) {
        year = month = day = 0;
        return;
    }
    int64_t y = 0;
    CivilFromDays(m_day, y, month, day);
    year = static_cast<int>(y);
}

int XDate::GetWeekday() const { return IsSet() ? static_cast<int>(FloorMod(int64_t(m_day) + 5, 7)) : -1; }

bool XDate::IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int XDate::DaysInMonth(int month, int year) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int64_t y = int64_t(year) + FloorDiv(int64_t(month) - 1, 12);
    const int m = static_cast<int>(FloorMod(int64_t(month) - 1, 12)) + 1;
    if (m == 2 && y >= INT_MIN && y <= INT_MAX && IsLeapYear(static_cast<int>(y)))
        return 29;
    return days[m - 1];
}

XDate XDate::operator+(int days) const {
    XDate result;
    if (IsSet())
        result.m_day = Narrow(int64_t(m_day) + days);
    return result;
}

XDate XDate::operator-(int days) const {
    XDate result;
    if (IsSet())
        result.m_day = Narrow(int64_t(m_day) - days);
    return result;
}

namespace {

// Calendar fields wide enough that carrying never overflows; the year is then set through SetYMD.
struct Ymd {
    int64_t year;
    int64_t month;
    int64_t day;
};

Ymd YmdOf(const XDate &date) {
    XDate start = date;
    if (!start.IsSet())
        start.SetDayNumber(0);
    int y, m, d;
    start.GetYMD(y, m, d);
    return Ymd{y, m, d};
}

int DaysIn(const Ymd &v) {
    const int64_t year = v.year < INT_MIN ? INT_MIN : (v.year > INT_MAX ? INT_MAX : v.year);
    return XDate::DaysInMonth(static_cast<int>(v.month), static_cast<int>(year));
}

void NormaliseMonth(Ymd &v) {
    v.year += FloorDiv(v.month - 1, 12);
    v.month = FloorMod(v.month - 1, 12) + 1;
}

void StepForward(Ymd &v) {
    if (++v.month > 12) {
        v.month = 1;
        ++v.year;
    }
}

void StepBack(Ymd &v) {
    if (--v.month < 1) {
        v.month = 12;
        --v.year;
    }
}

// Whole 400-year cycles have a fixed number of days, so a huge day count does not loop month by month.
void SkipCycles(Ymd &v, int64_t &dayCount) {
    const int64_t cycles = FloorDiv(dayCount, 146097) - 1;
    if (cycles > 0) {
        dayCount -= cycles * 146097;
        v.year += cycles * 400;
    }
}

void SetFrom(XDate &date, const Ymd &v) {
    if (v.year < 1600 || v.year > INT_MAX || v.month < INT_MIN || v.month > INT_MAX || v.day < INT_MIN ||
        v.day > INT_MAX) {
        date.Clear();
        return;
    }
    date.SetYMD(static_cast<int>(v.year), static_cast<int>(v.month), static_cast<int>(v.day));
}

} // namespace

void XDate::AddYMD(int years, int months, int days) {
    if (!IsSet())
        m_day = 0;
    if (years == 0 && months == 0) {
        m_day = Narrow(int64_t(m_day) + days);
        return;
    }
    Ymd v = YmdOf(*this);
    v.month += months;
    NormaliseMonth(v);
    v.year += years;
    int64_t day = v.day + days;
    SkipCycles(v, day);
    while (day > DaysIn(v)) {
        day -= DaysIn(v);
        StepForward(v);
    }
    // A negative count of days (not used by the callers) borrows from the months before.
    while (day < 1 && v.year >= 1600) {
        StepBack(v);
        day += DaysIn(v);
    }
    v.day = day;
    SetFrom(*this, v);
}

void XDate::SubtractYMD(int years, int months, int days) {
    if (!IsSet())
        m_day = 0;
    if (years == 0 && months == 0) {
        m_day = Narrow(int64_t(m_day) - days);
        return;
    }
    Ymd v = YmdOf(*this);
    v.year -= years;
    v.month -= months;
    NormaliseMonth(v);
    int64_t day = v.day;
    const int64_t count = days;
    // Whole 400-year cycles first, so a huge count does not loop month by month.
    const int64_t cycles = FloorDiv(count - day, 146097) - 1;
    if (cycles > 0) {
        day += cycles * 146097;
        v.year -= cycles * 400;
    }
    while (day - count < 1 && v.year >= 1600) {
        StepBack(v);
        day += DaysIn(v);
    }
    v.day = day - count;
    SetFrom(*this, v);
}

bool XDate::operator<(const XDate &other) const {
    if (!other.IsSet())
        return false;
    if (!IsSet())
        return true;
    return m_day < other.m_day;
}

XString XDate::Format(const char *pattern) const {
    XString out;
    FormatTo(out, pattern);
    return out;
}

XString XDate::Format(const XString &pattern) const { return Format(pattern.GetText()); }

void XDate::FormatTo(XString &out, const char *pattern) const {
    // out is only assigned once the pattern has been read whole, so the pattern may be out's own text.
    if (!IsSet() || !pattern) {
        out = "";
        return;
    }
    int year, month, day;
    GetYMD(year, month, day);
    const char *monthName = MonthName(month);
    const char *dayName = DayName(GetWeekday());
    FormatPatternRuns(out, pattern, IsDateLetter,
                      [&](std::string &text, char letter, const char *run, size_t length) {
                          switch (letter) {
                          case 'D':
                              if (length <= 2)
                                  AppendPadded(text, day, static_cast<int>(length));
                              else
                                  AppendCut(text, dayName, length == 3 ? 3 : NameSlot);
                              break;
                          case 'M':
                              if (length <= 2)
                                  AppendPadded(text, month, static_cast<int>(length));
                              else
                                  AppendCut(text, monthName, length == 3 ? 3 : NameSlot);
                              break;
                          case 'W':
                              AppendCut(text, dayName, length <= 3 ? length : NameSlot);
                              break;
                          default: // 'Y'
                              if (length == 4)
                                  AppendYearFrom(text, year, 0);
                              else if (length == 2)
                                  AppendYearFrom(text, year, 2);
                              else if (length == 1)
                                  AppendYearFrom(text, year, 3);
                              else
                                  text.append(run, length);
                              break;
                          }
                      });
}

bool XDate::Parse(const char *pattern, const char *text) {
    m_day = Unset;
    if (!pattern)
        return false;
    if (!text)
        text = "";
    bool haveYear = false, haveMonth = false, haveDay = false;
    int year = 0, month = 0, day = 0;
    const CalendarTables &tables = Tables();
    const char *p = pattern;
    const char *t = text;
    Run patternRun, textRun;
    while (NextRun(p, patternRun, true) && NextRun(t, textRun, false)) {
        const std::string upper = [&] {
            std::string s(patternRun.start, patternRun.length);
            for (char &c : s)
                c = ToUpperAscii(c);
            return s;
        }();
        int value = 0;
        size_t k = upper.find("YYYY");
        if (k != std::string::npos) {
            if (ReadDigits(textRun, k, 4, true, value)) {
                year = value;
                haveYear = true;
            }
        } else if ((k = upper.find("YY")) != std::string::npos) {
            if (ReadDigits(textRun, k, 2, false, value)) {
                year =
                    value > tables.windowPivot ? tables.windowBase + value : tables.windowBase + 100 + value;
                haveYear = true;
            }
        }
        k = upper.find("MMM");
        if (k != std::string::npos) {
            if (k < textRun.length) {
                const std::string prefix(textRun.start + k, std::min<size_t>(3, textRun.length - k));
                month = 12;
                for (int i = 0; i < 11; ++i) {
                    if (ComparePrefixNoCase(prefix.c_str(), tables.months[i]) == 0) {
                        month = i + 1;
                        break;
                    }
                }
                haveMonth = true;
            }
        } else if ((k = upper.find("MM")) != std::string::npos) {
            if (ReadDigits(textRun, k, 2, false, value)) {
                month = value;
                haveMonth = true;
            }
        }
        k = upper.find("DD");
        if (k != std::string::npos && ReadDigits(textRun, k, 2, false, value)) {
            day = value;
            haveDay = true;
        }
    }
    if (!(haveYear && haveMonth && haveDay))
        return false;
    SetYMD(year, month, day);
    return true;
}

XString XDate::FormatISO() const { return Format("YYYY-MM-DD"); }

bool XDate::ParseISO(const char *text) { return Parse("YYYY-MM-DD", text); }

void XDate::SetFromOleDate(double value) {
    // NaN and values beyond the 32-bit day range have no date.
    if (value == 0.0 || !(std::fabs(value) < 2.0e9)) {
        m_day = Unset;
        return;
    }
    m_day = Narrow(static_cast<int64_t>(std::trunc(value)) + 109571);
}

const char *XDate::MonthName(int month) {
    return month >= 1 && month <= 12 ? Tables().months[month - 1] : "";
}

const char *XDate::DayName(int weekday) { return weekday >= 0 && weekday <= 6 ? Tables().days[weekday] : ""; }

int XDate::YearWindowBase() { return Tables().windowBase; }

int XDate::YearWindowPivot() { return Tables().windowPivot; }

void XDate::LoadCalendarTables() { Fill(Tables()); }
