// A time of day in milliseconds since midnight, and the time tokens of the pattern language
// (AA, HH, NN, SS, LLL) that XDateTime runs after the date tokens.
#pragma once

#include "xstring.h"

class XTime {
public:
    static constexpr int Unset = -1;
    static constexpr int MsPerDay = 86400000;

    XTime() = default;
    explicit XTime(int ms) : m_ms(ms) {}
    XTime(const XTime &) = default;
    XTime &operator=(const XTime &) = default;

    // -1 makes the time unset. A parsed time may exceed one day.
    void Set(int ms) { m_ms = ms; }
    // The value in milliseconds, -1 when unset.
    int Get() const { return m_ms; }
    bool IsSet() const { return m_ms != Unset; }
    void Clear() { m_ms = Unset; }
    void SetHMS(int hour, int minute, int second, int ms = 0);

    bool operator==(const XTime &other) const { return m_ms == other.m_ms; }
    bool operator!=(const XTime &other) const { return m_ms != other.m_ms; }

    // Adds the amount, keeping the time within one day; the whole days carried out are counted in
    // days when it is not null. An unset amount changes nothing; an unset time counts as midnight.
    void Add(const XTime &amount, int *days = nullptr);
    // Subtracts the amount, keeping the time within one day; days counts the whole days borrowed.
    void Subtract(const XTime &amount, int *days = nullptr);

    // This minus other, wrapped into one day; an unset other changes nothing.
    XTime &operator-=(const XTime &other);
    XTime operator-(const XTime &other) const;

    // An unset time gives "" for every pattern.
    XString Format(const char *pattern) const;
    XString Format(const XString &pattern) const;
    void FormatTo(XString &out, const char *pattern) const;

    // Sets the time from text by the pattern; returns whether it is set.
    bool Parse(const char *pattern, const char *text);

    // 0.0 is unset; otherwise the fraction of the day the value holds.
    void SetFromOleDate(double value);

private:
    int m_ms = Unset;
};
