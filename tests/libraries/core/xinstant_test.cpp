// Instants: the texts they are read from and written as, local times in zones whose summer time
// begins and ends (the repeated hour is its earlier moment, the skipped one names none), and the
// clock.
#include "libraries/core/xinstant.h"

#include "platform/win32/win32time.h"
#include "support/scopedtimezone.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::ScopedTimeZone;

// 2026-11-01 05:30:00 UTC, the first 01:30 of that day in New York (summer time).
constexpr int64_t kNewYorkFirstHalfPastOne = 1793511000000;

TEST(XInstant, ReadsTheFormsWhoseMomentIsCertainAndNoOther) {
    const ScopedTimeZone zone("America/New_York");
    struct Case {
        const char *text;
        bool localAllowed;
        bool read;
        int64_t unixMs;
    };
    const Case cases[] = {
        {"2026-12-18 10:00:00.000Z", false, true, 1797588000000},
        {"2026-12-18T10:00:00Z", false, true, 1797588000000},
        {"2026-12-18 05:00:00.000-05:00", false, true, 1797588000000},
        {"2026-12-18 15:30:00+0530", false, true, 1797588000000},
        {"2026-12-18 11:00:00+01", false, true, 1797588000000},
        {" 2026-12-18 10:00:00.0004Z ", false, true, 1797588000000},
        {"2026-12-18 10:00:00.25Z", false, true, 1797588000250},
        // A time with its offset is read whatever the zone does at that wall-clock time: this one the
        // start of summer time skips in New York.
        {"2026-03-08 02:30:00-05:00", false, true, 1772955000000},
        // An offset with seconds, as a zone off by seconds writes it.
        {"2026-12-18 10:19:32+00:19:32", false, true, 1797588000000},
        {"2026-12-18 09:15:30-00:44:30", false, true, 1797588000000},
        // A local time of the zone: winter (UTC-5), summer (UTC-4).
        {"2026-12-18 05:00:00.000", true, true, 1797588000000},
        {"2026-07-01 06:00:00.000", true, true, 1782900000000},
        {"2026-12-18 05:00:00.000", false, false, 0},
        // The hour the end of summer time repeats is its earlier moment; the one its start skips, none.
        {"2026-11-01 01:30:00.000", true, true, kNewYorkFirstHalfPastOne},
        {"2026-03-08 02:30:00.000", true, false, 0},
        // Forms whose moment is not certain.
        {"", true, false, 0},
        {"2026-12-18", true, false, 0},
        {"2026-12-18 10:00", true, false, 0},
        {"2026-12-18 10:00:00.Z", true, false, 0},
        {"2026-12-18 10:00:00 GMT", true, false, 0},
        {"2026-12-18 10:00:00+5", true, false, 0},
        {"2026-12-18 10:00:00+24:00", true, false, 0},
        {"2026-12-18 10:00:00+00:00:60", true, false, 0},
        {"2026-12-18 10:00:00+00:00:", true, false, 0},
        {"2026-12-18 10:00:00+0000:30", true, false, 0},
        {"2026-12-18 10:00:00.000 and later", true, false, 0},
        {"2026-02-30 10:00:00Z", true, false, 0},
        {"2026-12-18 24:00:00Z", true, false, 0},
        {"18-Dec-2026 10:00:00", true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        XInstant instant;
        EXPECT_EQ(instant.Parse(c.text, c.localAllowed), c.read);
        EXPECT_EQ(instant.IsSet(), c.read);
        if (c.read) {
            EXPECT_EQ(instant.UnixMs(), c.unixMs);
        }
    }
}

// The text is the local time with its offset, which reads back as the same moment in any zone: also
// the two 01:30 of the night summer time ends, which local times alone cannot tell apart.
TEST(XInstant, ItsTextNamesTheOffsetAndReadsBackAsTheSameMoment) {
    struct Case {
        const char *zone;
        int64_t unixMs;
        const char *text;
    };
    const Case cases[] = {
        {"UTC", 1797588000123, "2026-12-18 10:00:00.123+00:00"},
        {"America/New_York", kNewYorkFirstHalfPastOne, "2026-11-01 01:30:00.000-04:00"},
        {"America/New_York", kNewYorkFirstHalfPastOne + XInstant::kMsPerHour,
         "2026-11-01 01:30:00.000-05:00"},
        // Lord Howe Island moves its clocks by half an hour.
        {"Australia/Lord_Howe", 1797588000000, "2026-12-18 21:00:00.000+11:00"},
        {"Australia/Lord_Howe", 1782900000000, "2026-07-01 20:30:00.000+10:30"},
        // Offsets with seconds: Monrovia's before 1972, and a POSIX rule.
        {"Africa/Monrovia", 13046400000, "1970-05-31 23:15:30.000-00:44:30"},
        {"XST-0:19:32", 1797588000000, "2026-12-18 10:19:32.000+00:19:32"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text);
        const ScopedTimeZone zone(c.zone);
        const XInstant instant = XInstant::FromUnixMs(c.unixMs);
        EXPECT_STREQ(instant.Text().GetText(), c.text);
        XInstant back;
        ASSERT_TRUE(back.Parse(instant.Text().GetText(), false));
        EXPECT_EQ(back, instant);
        const ScopedTimeZone elsewhere("Asia/Kolkata");
        ASSERT_TRUE(back.Parse(c.text, false));
        EXPECT_EQ(back.UnixMs(), c.unixMs);
    }
    EXPECT_STREQ(XInstant().Text().GetText(), "");
    EXPECT_FALSE(XInstant().Plus(1000).IsSet());
}

// Where a zone sets its standard time back (Pyongyang, from UTC+9 to UTC+8:30 at midnight on
// 2015-08-15), a local time of the repeated half hour has two moments and no summer time to choose
// between them: it names none, whatever was read before it. The times around it, and one the setting
// forward of 2018 skips, read as elsewhere.
TEST(XInstant, ALocalTimeRepeatedWithoutAChangeOfSummerTimeNamesNoMoment) {
    const ScopedTimeZone zone("Asia/Pyongyang");
    struct Case {
        const char *text;
        bool read;
        int64_t unixMs;
    };
    const Case cases[] = {
        {"2015-08-14 23:29:59.000", true, 1439562599000}, // 14:29:59Z, at UTC+9
        {"2015-08-15 00:00:00.000", true, 1439566200000}, // 15:30:00Z, at UTC+8:30
        {"2015-08-14 23:45:00.000", false, 0},
        {"2015-08-14 23:30:00.000", false, 0},
        {"2018-05-04 23:45:00.000", false, 0},
    };
    // Each order of reading: a conversion must not lean on the one before it.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 5; ++i) {
            const Case &c = cases[round == 0 ? i : 4 - i];
            SCOPED_TRACE(c.text);
            XInstant instant;
            EXPECT_EQ(instant.Parse(c.text, true), c.read);
            if (c.read) {
                EXPECT_EQ(instant.UnixMs(), c.unixMs);
            }
        }
    }
}

// How a text named its moment: a local time of the zone, or an offset that this zone gives the
// moment (the zone it was written in, as far as the moment tells) or does not.
TEST(XInstant, TellsWhetherItsTextWasALocalTimeOrAnOffsetThisZoneGives) {
    struct Case {
        const char *zone;
        const char *text;
        bool local;
        bool writtenHere;
    };
    const Case cases[] = {
        {"Asia/Tokyo", "2026-12-18 19:00:00.000+09:00", false, true},
        {"Asia/Tokyo", "2026-12-18 10:00:00.000Z", false, false},
        {"UTC", "2026-12-18 19:00:00.000+09:00", false, false},
        {"UTC", "2026-12-18 10:00:00.000Z", false, true},
        {"Asia/Tokyo", "2026-12-18 19:00:00.000", true, false},
        // Sydney's winter offset on a winter day, read in summer.
        {"Australia/Sydney", "2026-07-01 10:00:00.000+10:00", false, true},
        {"Australia/Sydney", "2026-07-01 11:00:00.000+11:00", false, false},
        {"XST-0:19:32", "2026-12-18 10:19:32.000+00:19:32", false, true},
        {"XST-0:19:32", "2026-12-18 10:19:00.000+00:19", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text);
        const ScopedTimeZone zone(c.zone);
        XInstant instant;
        ASSERT_TRUE(instant.Parse(c.text, true));
        EXPECT_EQ(instant.IsReadAsLocalTime(), c.local);
        EXPECT_EQ(instant.IsWrittenInThisZone(), c.writtenHere);
    }
    const ScopedTimeZone zone("UTC");
    EXPECT_FALSE(XInstant::FromUnixMs(0).IsReadAsLocalTime());
    EXPECT_FALSE(XInstant::FromUnixMs(0).IsWrittenInThisZone());
    XInstant instant;
    ASSERT_TRUE(instant.Parse("2026-12-18 10:00:00.000Z", false));
    EXPECT_FALSE(instant.Plus(1).IsWrittenInThisZone());
}

// The clock's moment is the same whatever the zone; a frozen test clock's local time is read as the
// other local times are.
TEST(XInstant, NowIsTheClocksMomentInEveryZone) {
    const ScopedTimeZone zone("America/New_York");
    win32::SYSTEMTIME frozen{};
    frozen.wYear = 2026;
    frozen.wMonth = 11;
    frozen.wDay = 1;
    frozen.wHour = 1;
    frozen.wMinute = 30;
    ASSERT_TRUE(win32::SetTestClock(frozen));
    EXPECT_EQ(XInstant::Now().UnixMs(), kNewYorkFirstHalfPastOne);
    win32::ClearTestClock();

    const int64_t before = XInstant::Now().UnixMs();
    const ScopedTimeZone far("Pacific/Kiritimati");
    const int64_t after = XInstant::Now().UnixMs();
    EXPECT_GE(after, before);
    EXPECT_LT(after - before, XInstant::kMsPerMinute);
}

} // namespace
