// The record of a cache table: read and written through the statements of AttendanceCacheSchema.
#include "attendancecacherecord.h"

#include "attendancecacheschema.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"

#include <cstdio>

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
    const char *studentMask = query.StringColumn(2);
    const char *staffMask = query.StringColumn(3);
    record.m_studentMask = studentMask ? studentMask : "";
    record.m_staffMask = staffMask ? staffMask : "";
    // The masks are the row's whatever its times say; the times count only as instants.
    const char *marked = query.StringColumn(1);
    const bool markedCertain = !marked || !*marked || record.m_marked.Parse(marked, false);
    record.m_recorded = record.m_made.Parse(query.StringColumn(0), false) && markedCertain;
    if (!record.m_recorded) {
        record.m_made = XInstant();
        record.m_marked = XInstant();
    }
    return record;
}

void AttendanceCacheRecord::WriteMade(sqlite::Database &database, const AttendanceCacheSchema &schema,
                                      const XInstant &when, const XString &studentMask,
                                      const XString &staffMask) {
    database.Execute(AttendanceCacheSchema::CreateRecordTable().GetText());
    const XString made = when.Text();
    sqlite::Query query(database);
    query.Prepare(AttendanceCacheSchema::ReplaceRecord().GetText());
    query.BindText(1, schema.Table());
    query.BindText(2, made.GetText());
    query.BindText(3, studentMask.GetText());
    query.BindText(4, staffMask.GetText());
    query.Step();
}

void AttendanceCacheRecord::WriteMarked(sqlite::Database &database, const AttendanceCacheSchema &schema,
                                        const XInstant &when) {
    // Only a record there is updated: one made now for a table without a record would claim it new,
    // and its rows written under this masking. The record table is made for the update to run on a
    // cache of an earlier version.
    database.Execute(AttendanceCacheSchema::CreateRecordTable().GetText());
    const XString marked = when.Text();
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

bool AttendanceCacheRecord::IsWrittenUnder(const XString &studentMask, const XString &staffMask) const {
    return m_studentMask.Lower() == studentMask.Lower() && m_staffMask.Lower() == staffMask.Lower();
}
