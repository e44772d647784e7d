// What a cache records of one of its tables in the program's own record table (AttendanceCacheSchema):
// when the table was made, when rows of it were last marked as sent, and the key masking its rows were
// written under. A configuration change keeps a table its consumer took lately only when the take
// holds every row the table holds marked as sent, and no run leaves a table of the global folder's
// cache under another masking's keys.
#pragma once

#include "libraries/core/xdatetime.h"
#include "libraries/core/xstring.h"

class AttendanceCacheSchema;

namespace sqlite {
class Database;
}

class AttendanceCacheRecord {
public:
    // The record of the table in the database; an unrecorded one when the cache holds no record of
    // it (a cache of an earlier version, or a table made by another program). A failed read raises
    // the SQLite error.
    static AttendanceCacheRecord Read(sqlite::Database &database, const AttendanceCacheSchema &schema);
    // The record's writes, each in the caller's transaction, which makes, marks or drops the table.
    static void WriteMade(sqlite::Database &database, const AttendanceCacheSchema &schema,
                          const XDateTime &when, const XString &studentMask, const XString &staffMask);
    static void WriteMarked(sqlite::Database &database, const AttendanceCacheSchema &schema,
                            const XDateTime &when);
    static void Delete(sqlite::Database &database, const AttendanceCacheSchema &schema);
    // The text a time is recorded as, "YYYY-MM-DD HH:NN:SS.LLL" with every field at its full width,
    // as the consumer's UPDATED is written and XDateTime::ParseISO reads it.
    static XString TimeText(const XDateTime &when);

    bool IsRecorded() const { return m_recorded; }
    // True when a take of the table at that time holds every row it holds marked as sent: the take
    // came after the table was made and after its rows were last marked. Never for a table without
    // a record, whose marks nobody knows.
    bool IsCoveredByTakeAt(const XDateTime &taken) const;
    // True when its rows were written under that masking (compared ignoring case). A table without a
    // record counts as written unmasked, as a state file without the masking entries does.
    bool IsWrittenUnder(const XString &studentMask, const XString &staffMask) const;

private:
    bool m_recorded = false;
    XDateTime m_made;
    XDateTime m_marked;
    XString m_studentMask;
    XString m_staffMask;
};
