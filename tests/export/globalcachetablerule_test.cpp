// The rule that keeps a table of the global folder's cache over a configuration change: every
// condition, each at its edge, with the instants the change reads.
#include "export/globalcachetablerule.h"

#include "support/scopedtimezone.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Rule = GlobalCacheTableRule;

// EXPECT rather than ASSERT, since a function that returns a value cannot hold a fatal gtest
// assertion: a text that does not parse fails the test and shows itself, but the instant is still
// returned. The texts passed here carry a Z or an offset; a take without one is parsed in the
// second test with true instead of false.
XInstant At(const char *text) {
    XInstant instant;
    EXPECT_TRUE(instant.Parse(text, false)) << text;
    return instant;
}

// A table made at 08:00, marked at 10:00 by the folder's latest send, when its consumer had recorded no
// take, and taken at 11:00 (UTC), asked at 12:00: kept.
Rule::Facts Kept() {
    // The baseline from which the cases of both tests depart. Its numbers stand well inside the
    // limits: the take is 60 minutes after the marks, against a margin of 5, and one hour old,
    // against a lifetime of 12. A case that expects a reason therefore gets it from its own
    // change.
    Rule::Facts facts;
    facts.sameMasking = true;
    facts.recorded = true;
    facts.unsentRows = false;
    facts.made = At("2026-12-18 08:00:00.000Z");
    facts.marked = At("2026-12-18 10:00:00.000Z");
    facts.takeRow = true;
    // The take is held twice: the text is what the reasons quote, the instant is what is compared
    // with the clock and the marks. A case that moves just the instant still expects 11:00 in its
    // message.
    facts.takeText = "2026-12-18 11:00:00.000Z";
    facts.take = At("2026-12-18 11:00:00.000Z");
    facts.token = "0123456789abcdef0123456789abcdef";
    // Equal tokens say that the folder's latest send is the one that last marked this table;
    // changing either side breaks the match.
    facts.lastSent = facts.token;
    facts.recordedTakeKnown = true;
    facts.now = At("2026-12-18 12:00:00.000Z");
    return facts;
}

// Starts from facts that keep the table and changes what one case is about, so a condition dropped
// from the rule shows as a table kept where a reason was expected.
TEST(GlobalCacheTableRule, KeepsATableOnlyWhenEveryConditionHolds) {
    // The reasons write instants with the offset of the run's zone, so the expected texts ending
    // in +00:00 hold in UTC alone.
    const testsupport::ScopedTimeZone zone("UTC");
    struct Case {
        const char *name;
        // A plain function pointer is enough because the lambdas capture nothing; they work on the
        // facts handed to them.
        void (*change)(Rule::Facts &);
        const char *reason; // "" when kept
    };
    // Limits are tried from both sides, a millisecond apart: an age of 12 hours less 1 ms keeps
    // the table and 12 hours does not; a take 5 minutes after the marks is refused and one 1 ms
    // later is kept.
    const Case cases[] = {
        {"every condition holds", [](Rule::Facts &) {}, ""},
        {"never marked, taken after it was made", [](Rule::Facts &f) { f.marked = XInstant(); }, ""},
        {"rows of another masking", [](Rule::Facts &f) { f.sameMasking = false; },
         "its rows may hold the keys of another key masking (--maskstu, --maskstaff) than this run's"},
        {"no record", [](Rule::Facts &f) { f.recorded = false; },
         "it has no record of the instants it was made and last marked as sent"},
        {"a row read but not marked as sent", [](Rule::Facts &f) { f.unsentRows = true; },
         "it holds rows read but not marked as sent, which an update file may hold"},
        {"no take", [](Rule::Facts &f) { f.takeRow = false; }, "its consumer recorded no take of it"},
        {"a take whose moment is not certain",
         [](Rule::Facts &f) {
             f.takeText = "18-Dec-2026";
             // An unset instant beside a take row that is still present: the consumer did record a
             // take, so the reason quotes its text instead of saying there was none.
             f.take = XInstant();
         },
         "the take at 18-Dec-2026 names no certain instant"},
        {"a take later than the run's clock", [](Rule::Facts &f) { f.take = f.now.Plus(1); },
         "the take at 2026-12-18 11:00:00.000Z is later than this run's clock, 2026-12-18 12:00:00.000+00:00"},
        {"a take a day ahead", [](Rule::Facts &f) { f.take = f.now.Plus(24 * XInstant::kMsPerHour); },
         "the take at 2026-12-18 11:00:00.000Z is later than this run's clock, 2026-12-18 12:00:00.000+00:00"},
        {"a take just under 12 hours old",
         [](Rule::Facts &f) { f.now = f.take.Plus(Rule::kTakeLifetimeMs - 1); }, ""},
        {"a take 12 hours old", [](Rule::Facts &f) { f.now = f.take.Plus(Rule::kTakeLifetimeMs); },
         "the take at 2026-12-18 11:00:00.000Z is 12 hours old or older"},
        {"a take just over 5 minutes after the marks",
         [](Rule::Facts &f) { f.take = f.marked.Plus(Rule::kClockMarginMs + 1); }, ""},
        {"a take 5 minutes after the marks, as a consumer's clock 5 minutes ahead shows a take before them",
         [](Rule::Facts &f) { f.take = f.marked.Plus(Rule::kClockMarginMs); },
         "the take at 2026-12-18 11:00:00.000Z is not more than 5 minutes later than the table's last marks, at 2026-12-18 10:00:00.000+00:00"},
        {"a take before the marks", [](Rule::Facts &f) { f.take = f.marked.Plus(-1); },
         "the take at 2026-12-18 11:00:00.000Z is not more than 5 minutes later than the table's last marks, at 2026-12-18 10:00:00.000+00:00"},
        {"never marked, taken 5 minutes after it was made",
         [](Rule::Facts &f) {
             // Without marks the making stands in for them: the margin runs from 08:00, and the
             // reason gives that time as the last marks.
             f.marked = XInstant();
             // 08:05 is exactly the margin, which is not enough, as the take must be more than 5
             // minutes later.
             f.take = f.made.Plus(Rule::kClockMarginMs);
         },
         "the take at 2026-12-18 11:00:00.000Z is not more than 5 minutes later than the table's last marks, at 2026-12-18 08:00:00.000+00:00"},
        {"marks recorded before the making, as a clock set back shows them",
         [](Rule::Facts &f) { f.marked = f.made.Plus(-XInstant::kMsPerHour); }, ""},
        {"marks before the making, the take less than 5 minutes after the making",
         [](Rule::Facts &f) {
             // The later of making and marks counts. Here the making is at 10:59 and the marks at
             // 09:59, so the take at 11:00 is 61 minutes after the marks but one minute after the
             // making, and is refused.
             f.made = f.take.Plus(-XInstant::kMsPerMinute);
             f.marked = f.made.Plus(-XInstant::kMsPerHour);
         },
         "the take at 2026-12-18 11:00:00.000Z is not more than 5 minutes later than the table's last marks, at 2026-12-18 10:59:00.000+00:00"},
        {"what was sent last is not known", [](Rule::Facts &f) { f.lastSent = XString(); },
         "what this import folder sent last is not known"},
        {"a record without a token, as an earlier version wrote it, beside a latest send that is not known",
         [](Rule::Facts &f) {
             // With both tokens empty they would compare equal, yet the table is not kept. The
             // expected reason also fixes the order: an unknown latest send is reported before a
             // record without a token.
             f.token = XString();
             f.lastSent = XString();
         },
         "what this import folder sent last is not known"},
        {"a record without a token", [](Rule::Facts &f) { f.token = XString(); },
         "its record holds no token of the change that made it or last marked its rows"},
        {"a send since the table's marks, whatever its clock said",
         [](Rule::Facts &f) { f.lastSent = "fedcba9876543210fedcba9876543210"; },
         "the latest attendance this import folder sent is not the table's last marks"},
        {"the marks of another school's change, on a folder they share",
         [](Rule::Facts &f) { f.token = "fedcba9876543210fedcba9876543210"; },
         "the latest attendance this import folder sent is not the table's last marks"},
        {"a record without the take as it stood, as an earlier version wrote it",
         [](Rule::Facts &f) { f.recordedTakeKnown = false; },
         "its record does not say which take its consumer had recorded when it was made or last marked"},
        {"the take the consumer had recorded when the table was made or marked, on a clock set back",
         [](Rule::Facts &f) {
             f.recordedTakeRow = true;
             // The same text as the present take means that nothing was taken since, even though
             // 11:00 reads as later than the marks at 10:00.
             f.recordedTakeText = f.takeText;
         },
         "the take at 2026-12-18 11:00:00.000Z was recorded before the table was made or last marked"},
        {"a take since the one recorded when the table was marked",
         [](Rule::Facts &f) {
             // The recorded text, 07:00, differs from the present 11:00, so a new take has come
             // since the marks and the table is kept.
             f.recordedTakeRow = true;
             f.recordedTakeText = "2026-12-18 07:00:00.000Z";
         },
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built afresh for each case, so that no change carries over to the next.
        Rule::Facts facts = Kept();
        c.change(facts);
        // The whole sentence is compared, so rewording a reason in the rule means changing it here
        // too.
        EXPECT_STREQ(Rule::ReasonToMakeAnew(facts).GetText(), c.reason);
    }
}

// A take without an offset is a local time of the run's zone, and names the consumer's moment only
// where that zone was loaded and gave the table's last marks the offset their record holds.
TEST(GlobalCacheTableRule, KeepsATableForATakeWithoutAnOffsetOnlyInALoadedZoneOfItsMarks) {
    struct Case {
        const char *name;
        const char *zone;
        // Given as a fact of its own, so a zone that failed to load can be tried while the test
        // runs in UTC.
        bool zoneLoaded;
        const char *made;
        const char *marked; // "": never marked
        const char *take;
        const char *reason; // "" when kept
    };
    // What must match is the offset the zone had at the moment of the last marks, not at the take:
    // Sydney's July marks at +10:00 pass beside a December take at +11:00. The marks' offset
    // outweighs that of the making, so a table made in UTC and marked in Tokyo is refused. A take
    // that names its offset needs neither check.
    const Case cases[] = {
        {"in the zone of the marks", "Australia/Sydney", true, "2026-12-18 19:00:00.000+11:00",
         "2026-12-18 21:00:00.000+11:00", "2026-12-18 22:00:00.000", ""},
        {"marks of the zone's other season", "Australia/Sydney", true, "2026-07-01 08:00:00.000+10:00",
         "2026-07-01 10:00:00.000+10:00", "2026-12-18 22:00:00.000", ""},
        {"never marked, made in the zone", "Australia/Sydney", true, "2026-12-18 21:00:00.000+11:00", "",
         "2026-12-18 22:00:00.000", ""},
        {"in UTC, marks with their Z", "UTC", true, "2026-12-18 08:00:00.000Z", "2026-12-18 10:00:00.000Z",
         "2026-12-18 11:00:00.000", ""},
        {"a zone the system did not load", "UTC", false, "2026-12-18 08:00:00.000+00:00",
         "2026-12-18 10:00:00.000+00:00", "2026-12-18 11:00:00.000",
         "the take at 2026-12-18 11:00:00.000 names no offset from UTC, and this run's time zone (TZ) is not one the system loaded"},
        {"marks recorded in Tokyo, the change in UTC", "UTC", true, "2026-12-18 17:00:00.000+09:00",
         "2026-12-18 19:00:00.000+09:00", "2026-12-18 11:00:00.000",
         "the take at 2026-12-18 11:00:00.000 names no offset from UTC, and this run's time zone is not the one the table's last marks, at 2026-12-18 10:00:00.000+00:00, were recorded in"},
        {"made in UTC, marked later in Tokyo", "UTC", true, "2026-12-18 08:00:00.000+00:00",
         "2026-12-18 19:00:00.000+09:00", "2026-12-18 11:00:00.000",
         "the take at 2026-12-18 11:00:00.000 names no offset from UTC, and this run's time zone is not the one the table's last marks, at 2026-12-18 10:00:00.000+00:00, were recorded in"},
        {"a take with its offset, marks recorded in Tokyo", "UTC", false, "2026-12-18 17:00:00.000+09:00",
         "2026-12-18 19:00:00.000+09:00", "2026-12-18 11:00:00.000+00:00", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the parsing below, which reads a take without an offset in this zone:
        // 22:00 in Sydney's December is 11:00 UTC.
        const testsupport::ScopedTimeZone zone(c.zone);
        Rule::Facts facts = Kept();
        facts.zoneLoaded = c.zoneLoaded;
        facts.made = At(c.made);
        // An empty text means never marked and gives an unset instant; passing it to At would fail
        // the test on the parse.
        facts.marked = *c.marked ? At(c.marked) : XInstant();
        facts.takeText = c.take;
        // True accepts a text without an offset as local time. A failure ends the test here,
        // because the clock below is derived from this instant.
        ASSERT_TRUE(facts.take.Parse(c.take, true));
        // One hour after the take, whatever the zone, so the take is neither in the future nor too
        // old and the zone conditions decide the outcome.
        facts.now = facts.take.Plus(XInstant::kMsPerHour);
        EXPECT_STREQ(Rule::ReasonToMakeAnew(facts).GetText(), c.reason);
    }
}

} // namespace
