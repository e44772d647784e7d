// Date-time arithmetic as a time step whose day carry feeds the calendar step, and the two-pass
// formatter: the date tokens first, then the time tokens over that text.
#include "xdatetime.h"

#include "platform/win32/win32time.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

bool FitsInt(int64_t v) { return v >= INT_MIN && v <= INT_MAX; }

} // namespace

void XDateTime::SetNow() {
    win32::SYSTEMTIME now;
    win32::GetLocalTime(&now);
    m_date.SetYMD(now.wYear, now.wMonth, now.wDay);
    m_time.SetHMS(now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
}

void XDateTime::Shift(bool later, int years, int months, int days, int hours, int minutes, int seconds,
                      int ms) {
    // The amount as whole days and a remainder within one day, so no part of it overflows the 32-bit
    // millisecond field however large the hours or minutes are.
    const int64_t amount =
        int64_t(ms) + int64_t(hours) * 3600000 + int64_t(minutes) * 60000 + int64_t(seconds) * 1000;
    const int64_t wholeDays = FloorDiv(amount, XTime::MsPerDay);
    const XTime rest(static_cast<int>(amount - wholeDays * XTime::MsPerDay));
    int carried = 0;
    if (later)
        m_time.Add(rest, &carried);
    else
        m_time.Subtract(rest, &carried);
    const int64_t total = int64_t(days) + wholeDays + carried;
    if (!FitsInt(total))
        m_date.Clear();
    else if (later)
        m_date.AddYMD(years, months, static_cast<int>(total));
    else
        m_date.SubtractYMD(years, months, static_cast<int>(total));
}

void XDateTime::Add(int years, int months, int days, int hours, int minutes, int seconds, int ms) {
    Shift(true, years, months, days, hours, minutes, seconds, ms);
}

void XDateTime::Subtract(int years, int months, int days, int hours, int minutes, int seconds, int ms) {
    Shift(false, years, months, days, hours, minutes, seconds, ms);
}

bool XDateTime::operator>(const XDateTime &other) const {
    if (m_date != other.m_date)
        return m_date > other.m_date;
    if (!m_time.IsSet())
        return false;
    if (!other.m_time.IsSet())
        return true;
    return m_time.Get() > other.m_time.Get();
}

XString XDateTime::Format(const XString &pattern) const { return Format(pattern.GetText()); }

XString XDateTime::Format(const char *pattern) const {
    XString dated;
    m_date.FormatTo(dated, pattern);
    XString out;
    m_time.FormatTo(out, dated.GetText());
    return out;
}

bool XDateTime::Parse(const char *pattern, const char *text) {
    m_date.Parse(pattern, text);
    m_time.Parse(pattern, text);
    return m_date.IsSet() || m_time.IsSet();
}

bool XDateTime::ParseISO(const char *text) {
    m_date.ParseISO(text);
    m_time.Clear();
    if (text && std::strlen(text) >= 12)
        m_time.Parse("HH:NN:SS.LLL", text + 11);
    return m_time.IsSet();
}

void XDateTime::SetFromOleDate(double value) {
    m_date.SetFromOleDate(value);
    m_time.SetFromOleDate(value);
}
