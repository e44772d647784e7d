// The rule of a global cache table's survival, apart from where its facts are read, so that every
// condition stands in one place.
#include "globalcachetablerule.h"

XString GlobalCacheTableRule::ReasonToMakeAnew(const Facts &facts) {
    if (!facts.sameMasking)
        return "its rows may hold the keys of another key masking (--maskstu, --maskstaff) than this run's";
    if (!facts.recorded)
        return "it has no record of the instants it was made and last marked as sent";
    if (facts.unsentRows)
        return "it holds rows read but not marked as sent, which an update file may hold";
    if (!facts.takeRow)
        return "its consumer recorded no take of it";
    const XString take = "the take at " + facts.takeText;
    if (!facts.take.IsSet())
        return take + " names no certain instant";
    // The later of the making and the marks: a clock set back between them must not make a take
    // before the later one pass.
    const XInstant lastMarks = facts.marked.IsSet() && facts.marked > facts.made ? facts.marked : facts.made;
    if (facts.take.IsReadAsLocalTime() && !facts.zoneLoaded)
        return take + " names no offset from UTC, and this run's time zone (TZ) is not one the system loaded";
    if (facts.take.IsReadAsLocalTime() && !lastMarks.IsWrittenInThisZone())
        return take +
               " names no offset from UTC, and this run's time zone is not the one the table's last marks, at " +
               lastMarks.Text() + ", were recorded in";
    if (facts.take > facts.now)
        return take + " is later than this run's clock, " + facts.now.Text();
    if (!(facts.take.Plus(kTakeLifetimeMs) > facts.now))
        return take + " is 12 hours old or older";
    if (!(facts.take > lastMarks.Plus(kClockMarginMs)))
        return take + " is not more than 5 minutes later than the table's last marks, at " + lastMarks.Text();
    if (facts.lastSent.IsEmpty())
        return "what this import folder sent last is not known";
    if (facts.token.IsEmpty())
        return "its record holds no token of the change that made it or last marked its rows";
    if (facts.token != facts.lastSent)
        return "the latest attendance this import folder sent is not the table's last marks";
    if (!facts.recordedTakeKnown)
        return "its record does not say which take its consumer had recorded when it was made or last marked";
    if (facts.recordedTakeRow && facts.recordedTakeText == facts.takeText)
        return take + " was recorded before the table was made or last marked";
    return XString();
}
