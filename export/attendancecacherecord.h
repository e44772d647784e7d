// What a cache records of one of its tables in the program's own record table (AttendanceCacheSchema):
// when the table was made, when rows of it were last marked as sent, the key masking its rows were
// written under, the token of the run that made it or last marked its rows, and the consumer's take of
// the table (its UPDATECONFIG row) as it stood then. The times are instants with their offset from UTC;
// the token is no time, and names that run's send; the take is kept as its text, so that a later take
// is told from it by identity, whatever the clocks said. The record is one of the
// facts from which GlobalCacheTableRule decides whether a configuration change keeps a table of the
// global folder's cache, and no run leaves a table there under another masking's keys.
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
    // token is the run's (NewToken). Making and marking also record the consumer's take of the table
    // as the cache holds it then (none without UPDATECONFIG or a row of the table there): a take
    // recorded before is no take of the rows made or marked now.
    static void WriteMade(sqlite::Database &database, const AttendanceCacheSchema &schema,
                          const XInstant &when, const XString &studentMask, const XString &staffMask,
                          const XString &token);
    static void WriteMarked(sqlite::Database &database, const AttendanceCacheSchema &schema,
                            const XInstant &when, const XString &token);
    static void Delete(sqlite::Database &database, const AttendanceCacheSchema &schema);
    // True when the record holds the instant the table was made, and its marks' instant when rows
    // were marked: a record without them (one of an earlier version, which kept local times without
    // their offset) says nothing certain of the table's marks.
    bool IsRecorded() const { return m_recorded; }
    const XInstant &Made() const { return m_made; }
    // Unset when no rows of the table were marked as sent since it was made.
    const XInstant &Marked() const { return m_marked; }
    // The token of the run that made the table or last marked its rows; "" when the record holds none
    // (one of an earlier version), or one of another shape.
    const XString &Token() const { return m_token; }
    // True when the record holds the consumer's take as it stood when the table was made or last
    // marked: false for a record of an earlier version, or one whose take could not be read then.
    bool IsTakeKnown() const { return m_takeKnown; }
    // Whether the consumer had recorded a take then, and its text (UPDATED) when it had.
    bool HadTake() const { return m_takeRow; }
    const XString &TakeText() const { return m_takeText; }
    // A token of its own for a run: 128 random bits as 32 lowercase hexadecimal digits, so that no two
    // runs, of whatever school or machine, share one.
    static XString NewToken();
    // True for text of a token's shape.
    static bool IsToken(const XString &text);
    // True when its rows were written under that masking (compared ignoring case). A record row's
    // masks count whether or not its times are certain; a table without a record row counts as
    // written unmasked, as a state file without the masking entries does.
    bool IsWrittenUnder(const XString &studentMask, const XString &staffMask) const;

private:
    bool m_recorded = false;
    XInstant m_made;
    XInstant m_marked;
    XString m_token;
    bool m_takeKnown = false;
    bool m_takeRow = false;
    XString m_takeText;
    XString m_studentMask;
    XString m_staffMask;
};
