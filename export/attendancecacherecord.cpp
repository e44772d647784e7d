// The record of a cache table: read and written through the statements of AttendanceCacheSchema.
#include "attendancecacherecord.h"

#include "attendancecacheschema.h"
#include "libraries/core/xexception.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"

#include <sys/random.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kTokenBytes = 16;

// The TAKE column's texts: the consumer had recorded no take, or this prefix before the take's text.
// NULL, or any other text, says nothing of the take.
const char *const kNoTake = "none";
const char *const kTakePrefix = "at ";

bool HasRecordColumn(sqlite::Database &database, const char *column) {
    sqlite::Query query(database);
    query.Prepare(AttendanceCacheSchema::SelectRecordColumn(column).GetText());
    return query.Step();
}

// The record table as this version writes it: made when missing, and given the columns a cache of an
// earlier version made it without.
void MakeRecordTable(sqlite::Database &database) {
    database.Execute(AttendanceCacheSchema::CreateRecordTable().GetText());
    for (const char *column : {"TOKEN", "TAKE"})
        if (!HasRecordColumn(database, column))
            database.Execute(AttendanceCacheSchema::AddRecordColumn(column).GetText());
}

// The consumer's take of the table as the cache holds it now, as the TAKE column keeps it; false when it
// cannot be read, and the column then holds NULL, which counts as not known.
bool ConsumerTake(sqlite::Database &database, const AttendanceCacheSchema &schema, XString &take) {
    try {
        sqlite::Query tables(database);
        tables.Prepare(AttendanceCacheSchema::SelectTakeTable().GetText());
        take = kNoTake;
        if (!tables.Step())
            return true;
        sqlite::Query query(database);
        query.Prepare(AttendanceCacheSchema::SelectTake().GetText());
        query.BindText(1, schema.Table());
        // The last row read wins, as where the change reads the take.
        while (query.Step()) {
            const char *text = query.StringColumn(0);
            take = XString(kTakePrefix) + (text ? text : "");
        }
        return true;
    } catch (const XException &) {
        return false;
    }
}

void BindTake(sqlite::Query &query, int index, sqlite::Database &database,
              const AttendanceCacheSchema &schema) {
    XString take;
    if (ConsumerTake(database, schema, take))
        query.BindText(index, take.GetText());
    else
        query.BindNull(index);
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
    query.Prepare(AttendanceCacheSchema::SelectRecord(HasRecordColumn(database, "TOKEN"),
                                                      HasRecordColumn(database, "TAKE"))
                      .GetText());
    query.BindText(1, schema.Table());
    if (!query.Step())
        return record;
    const char *token = query.StringColumn(4);
    if (token && IsToken(token))
        record.m_token = token;
    const XString take = query.StringColumn(5) ? query.StringColumn(5) : "";
    const int prefix = static_cast<int>(std::strlen(kTakePrefix));
    if (take == kNoTake) {
        record.m_takeKnown = true;
    } else if (take.Left(prefix) == kTakePrefix) {
        record.m_takeKnown = true;
        record.m_takeRow = true;
        record.m_takeText = take.Mid(prefix);
    }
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
                                      const XString &staffMask, const XString &token) {
    MakeRecordTable(database);
    const XString made = when.Text();
    sqlite::Query query(database);
    query.Prepare(AttendanceCacheSchema::ReplaceRecord().GetText());
    query.BindText(1, schema.Table());
    query.BindText(2, made.GetText());
    query.BindText(3, studentMask.GetText());
    query.BindText(4, staffMask.GetText());
    query.BindText(5, token.GetText());
    BindTake(query, 6, database, schema);
    query.Step();
}

void AttendanceCacheRecord::WriteMarked(sqlite::Database &database, const AttendanceCacheSchema &schema,
                                        const XInstant &when, const XString &token) {
    // Only a record there is updated: one made now for a table without a record would claim it new,
    // and its rows written under this masking. The record table is made for the update to run on a
    // cache of an earlier version.
    MakeRecordTable(database);
    const XString marked = when.Text();
    sqlite::Query query(database);
    query.Prepare(AttendanceCacheSchema::RecordMarked().GetText());
    query.BindText(1, schema.Table());
    query.BindText(2, marked.GetText());
    query.BindText(3, token.GetText());
    BindTake(query, 4, database, schema);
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

XString AttendanceCacheRecord::NewToken() {
    unsigned char bytes[kTokenBytes] = {};
    size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got <= 0)
            break;
        filled += static_cast<size_t>(got);
    }
    if (filled < sizeof bytes) {
        // Without the kernel's random bytes, the process, the moment to the nanosecond and a count
        // within the process still set one run's token apart from every other's.
        static uint64_t count = 0;
        const uint64_t parts[2] = {
            static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()),
            (static_cast<uint64_t>(::getpid()) << 32) ^ ++count};
        std::memcpy(bytes, parts, sizeof bytes);
    }
    char text[2 * kTokenBytes + 1];
    for (int i = 0; i < kTokenBytes; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    return XString(text);
}

bool AttendanceCacheRecord::IsToken(const XString &text) {
    if (text.GetLength() != 2 * kTokenBytes)
        return false;
    for (const char *c = text.GetText(); *c; ++c)
        if (!std::isxdigit(static_cast<unsigned char>(*c)) || std::isupper(static_cast<unsigned char>(*c)))
            return false;
    return true;
}
