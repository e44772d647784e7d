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
