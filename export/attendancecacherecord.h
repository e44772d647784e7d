// What a cache records of one of its tables in the program's own record table (AttendanceCacheSchema):
// when the table was made, when rows of it were last marked as sent, and the key masking its rows were
// written under. The times are instants with their offset from UTC. A configuration change keeps a
// table its consumer took lately only when the take came after the table's last marks
// (GlobalCacheTableRule), and no run leaves a table of the global folder's cache under another
// masking's keys.
#pragma once

#include "libraries/core/xinstant.h"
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
                          const XInstant &when, const XString &studentMask, const XString &staffMask);
    static void WriteMarked(sqlite::Database &database, const AttendanceCacheSchema &schema,
                            const XInstant &when);
    static void Delete(sqlite::Database &database, const AttendanceCacheSchema &schema);
    // True when the record holds the instant the table was made, and its marks' instant when rows
    // were marked: a record without them (one of an earlier version, which kept local times without
    // their offset) says nothing certain of the table's marks.
    bool IsRecorded() const { return m_recorded; }
    const XInstant &Made() const { return m_made; }
    // Unset when no rows of the table were marked as sent since it was made.
    const XInstant &Marked() const { return m_marked; }
    // True when its rows were written under that masking (compared ignoring case). A record row's
    // masks count whether or not its times are certain; a table without a record row counts as
    // written unmasked, as a state file without the masking entries does.
    bool IsWrittenUnder(const XString &studentMask, const XString &staffMask) const;

private:
    bool m_recorded = false;
    XInstant m_made;
    XInstant m_marked;
    XString m_studentMask;
    XString m_staffMask;
};
