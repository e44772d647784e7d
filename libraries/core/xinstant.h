// A moment in time, whatever the zone: milliseconds since 1970-01-01 00:00 UTC. The times that the
// program compares across runs and with another program's are kept and compared as instants, so
// that the end of summer time, a change of the machine's zone or a time written in UTC cannot
// reorder them.
#pragma once

#include "xstring.h"

#include <cstdint>

class XInstant {
public:
    static constexpr int64_t kMsPerMinute = 60 * 1000;
    static constexpr int64_t kMsPerHour = 60 * kMsPerMinute;

    // Unset.
    XInstant() = default;

    // The clock's present moment (the test clock's, when one is set).
    static XInstant Now();
    static XInstant FromUnixMs(int64_t ms);

    // Reads "YYYY-MM-DD HH:MM:SS" (or a "T" between date and time), optionally with a fraction of a
    // second after a ".", then "Z" for UTC or an offset from UTC ("+HH:MM", "-HHMM", "+HH", or
    // "+HH:MM:SS" for a zone off by seconds); blanks around the text are passed over. Without "Z" or
    // an offset the text is a local time of the process's zone, read only when localAllowed: a time
    // that the end of summer time repeats is its earlier moment, and one that the zone skips, or
    // repeats without a change of summer time, is none. False, leaving the instant unset, for every
    // other text: a form whose moment is not certain names no instant.
    bool Parse(const char *text, bool localAllowed);

    // "YYYY-MM-DD HH:MM:SS.mmm+HH:MM": the local time of the instant with the zone's offset from UTC
    // at that moment (with ":SS" after it where the offset has seconds), which Parse reads back as the
    // same instant. "" when unset.
    XString Text() const;

    // True when Parse read the instant as a local time of the process's zone, its text naming no
    // offset from UTC.
    bool IsReadAsLocalTime() const { return m_form == Form::kLocal; }
    // True when Parse read the instant with an offset from UTC ("Z" naming 0) and the process's zone
    // gives the instant that very offset: as far as its moment tells, the text was written in this
    // zone, whatever the zone's offset is today.
    bool IsWrittenInThisZone() const;
    // True when the process's zone is one the system really loaded (win32::IsTimeZoneLoaded). Only
    // then is a local time read in the zone its writer meant; the C library reads a misspelt zone as
    // UTC without a word.
    static bool IsLocalZoneLoaded();

    bool IsSet() const { return m_set; }
    int64_t UnixMs() const { return m_ms; }
    // Later by ms (earlier for a negative amount); an unset instant stays unset.
    XInstant Plus(int64_t ms) const;

    // Compare the moments; the instants must both be set.
    bool operator<(const XInstant &other) const { return m_ms < other.m_ms; }
    bool operator>(const XInstant &other) const { return m_ms > other.m_ms; }
    // The moments alone: not how the texts they were read from named them.
    bool operator==(const XInstant &other) const { return m_set == other.m_set && m_ms == other.m_ms; }
    bool operator!=(const XInstant &other) const { return !(*this == other); }

private:
    // How the instant's text named its moment; kNone for an instant not read from a text.
    enum class Form { kNone, kLocal, kOffset };

    bool m_set = false;
    int64_t m_ms = 0;
    Form m_form = Form::kNone;
    // The offset from UTC, in seconds east, that the text named (kOffset).
    int m_writtenOffsetSeconds = 0;
};
