// The record of a cache table: read and written through the statements of AttendanceCacheSchema.
#include "attendancecacherecord.h"

#include "attendancecacheschema.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"

#include <cstdio>

namespace {

XDateTime ParsedTime(const char *text) {
    XDateTime time;
    time.ParseISO(text ? text : "");
    return time;
}

} // namespace

AttendanceCacheRecord AttendanceCacheRecord::Read(sqlite::Database &database,
                                                  const AttendanceCacheSchema &schema) {
    AttendanceCacheRecord record;
    bool hasRecordTable = false;
    {
        sqlite::Query tables(database);
        tables.Prepare(AttendanceCacheSchema::SelectTables().GetText());
        while (tables.Step()) {
            const char *name = tables.StringColumn(0);
            hasRecordTable =
                hasRecordTable || XString(name ? name : "") == AttendanceCacheSchema::RecordTable();
        }
    }
    if (!hasRecordTable)
        return record;
    sqlite::Query query(database);
    query.Prepare(AttendanceCacheSchema::SelectRecord().GetText());
    query.BindText(1, schema.Table());
    if (!query.Step())
        return record;
    record.m_made = ParsedTime(query.StringColumn(0));
    record.m_marked = ParsedTime(query.StringColumn(1));
    const char *studentMask = query.StringColumn(2);
    const char *staffMask = query.StringColumn(3);
    record.m_studentMask = studentMask ? studentMask : "";
    record.m_staffMask = staffMask ? staffMask : "";
    // A record without the time its table was made says nothing of what a take holds.
    record.m_recorded = record.m_made.GetTime().IsSet();
    return record;
}

void AttendanceCacheRecord::WriteMade(sqlite::Database &database, const AttendanceCacheSchema &schema,
                                      const XDateTime &when, const XString &studentMask,
                                      const XString &staffMask) {
    database.Execute(AttendanceCacheSchema::CreateRecordTable().GetText());
    const XString made = TimeText(when);
    sqlite::Query query(database);
    query.Prepare(AttendanceCacheSchema::ReplaceRecord().GetText());
    query.BindText(1, schema.Table());
    query.BindText(2, made.GetText());
    query.BindText(3, studentMask.GetText());
    query.BindText(4, staffMask.GetText());
    query.Step();
}

void AttendanceCacheRecord::WriteMarked(sqlite::Database &database, const AttendanceCacheSchema &schema,
                                        const XDateTime &when) {
    // Only a record there is updated: one made now for a table without a record would claim it new,
    // and its rows written under this masking. The record table is made for the update to run on a
    // cache of an earlier version.
    database.Execute(AttendanceCacheSchema::CreateRecordTable().GetText());
    const XString marked = TimeText(when);
    sqlite::Query query(database);
    query.Prepare(AttendanceCacheSchema::RecordMarked().GetText());
    query.BindText(1, schema.Table());
    query.BindText(2, marked.GetText());
    query.Step();
}

void AttendanceCacheRecord::Delete(sqlite::Database &database, const AttendanceCacheSchema &schema) {
    database.Execute(AttendanceCacheSchema::CreateRecordTable().GetText());
    sqlite::Query query(database);
    query.Prepare(AttendanceCacheSchema::DeleteRecord().GetText());
    query.BindText(1, schema.Table());
    query.Step();
}

XString AttendanceCacheRecord::TimeText(const XDateTime &when) {
    // XDateTime::Format lets an hour before a ":" stand alone; the record's texts keep a fixed width.
    const int ms = when.GetTime().IsSet() ? when.GetTime().Get() : 0;
    char clock[32];
    std::snprintf(clock, sizeof clock, " %02d:%02d:%02d.%03d", ms / 3600000 % 24, ms / 60000 % 60,
                  ms / 1000 % 60, ms % 1000);
    return when.GetDate().Format("YYYY-MM-DD") + clock;
}

bool AttendanceCacheRecord::IsCoveredByTakeAt(const XDateTime &taken) const {
    if (!m_recorded || !(taken > m_made))
        return false;
    return m_marked.IsUnset() || taken > m_marked;
}

bool AttendanceCacheRecord::IsWrittenUnder(const XString &studentMask, const XString &staffMask) const {
    return m_studentMask.Lower() == studentMask.Lower() && m_staffMask.Lower() == staffMask.Lower();
}
