// Whether a table of the global folder's attendance cache survives a configuration change. The
// district's consumer takes the tables of that cache whole and then follows the update files, so a
// change that keeps a table sends only what differs from it: that is sound only while the consumer
// holds exactly the table's rows.
#pragma once

#include "libraries/core/xinstant.h"
#include "libraries/core/xstring.h"

#include <cstdint>

class GlobalCacheTableRule {
public:
    // How old a take may be, and how far a consumer's clock may be off from the program's.
    static constexpr int64_t kTakeLifetimeMs = 12 * XInstant::kMsPerHour;
    static constexpr int64_t kClockMarginMs = 5 * XInstant::kMsPerMinute;

    // What the change knows of the table and of what was sent beside it.
    struct Facts {
        // The run's masking is the one the state file records, and every table of the cache holds
        // the keys of that masking.
        bool sameMasking = false;
        // The table's record (AttendanceCacheRecord): when the table was made and last marked, as
        // instants; recorded is false without them.
        bool recorded = false;
        XInstant made;
        XInstant marked;
        // The table holds rows read but not marked as sent, as a run that stopped between its update
        // file and its marks leaves them, or a read that failed (true then).
        bool unsentRows = true;
        // The consumer's take (its UPDATECONFIG row): takeRow when it recorded one, takeText as it
        // stands there, take the instant it names when that instant is certain.
        bool takeRow = false;
        XString takeText;
        XInstant take;
        // The run's zone is one the system really loaded (XInstant::IsLocalZoneLoaded): a take
        // without an offset is read in it.
        bool zoneLoaded = false;
        // The token the table's record holds: of the change that made the table or last marked its
        // rows ("" when the record holds none).
        XString token;
        // The token of the latest send of this import folder, by any run into any cache: "" when it is
        // not known. Every run that marks rows sent replaces it, and so does a change that keeps no
        // table (that is, no table holding it), so that it names a table's marks only while nothing
        // was sent since them.
        XString lastSent;
        // The consumer's take as the table's record holds it from when the table was made or last
        // marked: recordedTakeKnown when the record says (false for an earlier version's record),
        // recordedTakeRow when there was a take then, recordedTakeText its text.
        bool recordedTakeKnown = false;
        bool recordedTakeRow = false;
        XString recordedTakeText;
        // The run's clock.
        XInstant now;
    };

    // "" when the table is kept, else why it is made anew. A table is kept only when all of these hold:
    //  1. its rows hold the keys of the run's masking;
    //  2. its record holds the instants it was made and last marked;
    //  3. it holds no row read but not marked as sent: an update file may hold such a row, and the
    //     table no longer holds what the consumer has once it reads that file;
    //  4. its consumer recorded a take of it whose instant is certain: a local time of the run's zone
    //     (in the hour the end of summer time repeats, its earlier moment), or a time in UTC ("Z") or
    //     with its offset;
    //  4a. a take without an offset from UTC, read as a local time of the run's zone, counts only when
    //     that zone is one the system loaded and gives the table's last marks the offset their record
    //     holds: the zone they were recorded in, the one the consumer beside the program is taken to
    //     keep. A misspelt zone, which reads as UTC, or a machine moved to another zone since would
    //     put the take hours from its moment;
    //  5. the take is not later than the run's clock, and
    //  6. less than 12 hours before it;
    //  7. the take is more than the clock margin (5 minutes) later than the later of the table's making
    //     and its last marks (a clock set back between them must not let a take before the later one
    //     pass), so that a consumer's clock that runs up to that much ahead cannot pass for a take of
    //     rows marked after it: the one comparison of clocks, the consumer's against the program's;
    //  8. the latest send of this import folder is known, and
    //  9. the table's record holds a token, and
    // 10. that latest send is the table's own: its token is the table's. The token is unique to the
    //     change that made or marked the table, so nothing was sent since, by this folder into any
    //     cache, nor did another school's change mark the table; a row sent since reached the
    //     consumer only through an update file, read or not, and the table no longer holds what the
    //     consumer has. No clock takes part in this;
    // 11. the table's record holds the take as it stood when the table was made or last marked, and the
    //     take now is another: a take the consumer had recorded then was of rows before them (of a
    //     table dropped since, say), however its time compares with the marks on a clock set back.
    static XString ReasonToMakeAnew(const Facts &facts);
};
