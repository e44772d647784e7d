// The export of the cached attendance: every cache row whose code changed since it was last exported
// goes into the open update file, one section per time-frame header name. Once the update file is in
// place the writer marks those rows exported by copying their new code into their old code, so the
// next run sends a row again only when it changes.
#include "dataaccessbase.h"

#include "export/attendancecacheschema.h"
#include "export/exportvalue.h"
#include "libraries/core/xexception.h"
#include "libraries/core/xtextfile.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"

namespace {

// The columns of every output section; the third is headed by the section's header name.
const char *const kSectionColumns[] = {"AttStdRef",       "AttDate",      nullptr,  "AttAttCodeRef",
                                       "AttAttReasonRef", "AttExcused",   "AttAbs", "AttTardy",
                                       "AttTruant",       "AttDiscipline"};
// The cache columns written under them, in the same order.
const AttendanceCacheSchema::Column kSectionValues[] = {
    AttendanceCacheSchema::kStdkey,    AttendanceCacheSchema::kAttdate, AttendanceCacheSchema::kTimeFrame,
    AttendanceCacheSchema::kNewcode,   AttendanceCacheSchema::kReason,  AttendanceCacheSchema::kExcused,
    AttendanceCacheSchema::kAbsent,    AttendanceCacheSchema::kTardy,   AttendanceCacheSchema::kTruant,
    AttendanceCacheSchema::kDiscipline};

} // namespace

// What differs between the daily and the period half of the export.
struct DataAccessBase::CacheExport {
    const AttendanceCacheSchema &cache;
    const char *title;
    const char *file;
    // The header name whose section also takes the rows stored without a header.
    const char *emptyHeaderName;
    const char *missingText;
    const char *exportingText;
    bool period;
};

void DataAccessBase::CreateAttendanceFromDB(bool filterStudents) {
    CreateStudentDailyAttendanceFromDB(filterStudents);
    CreateStudentPeriodAttendanceFromDB(filterStudents);
}

void DataAccessBase::CreateStudentDailyAttendanceFromDB(bool filterStudents) {
    static const CacheExport daily = {AttendanceCacheSchema::Daily(),
                                      "Cached Daily Attendance",
                                      "StudentDailyAtt.rxf",
                                      "AttTimeFrameRef",
                                      "Daily Attendance Table does not exist, skipping",
                                      "Exporting Daily Attendance from DB",
                                      false};
    ExportCachedAttendance(daily, m_dailyHeaderNames, filterStudents);
}

void DataAccessBase::CreateStudentPeriodAttendanceFromDB(bool filterStudents) {
    static const CacheExport period = {AttendanceCacheSchema::Period(),
                                       "Cached Period Attendance",
                                       "StudentPeriodAtt.rxf",
                                       "AttPerRef",
                                       "Period Attendance Table does not exist, skipping",
                                       "Exporting Period Attendance from DB",
                                       true};
    ExportCachedAttendance(period, m_periodHeaderNames, filterStudents);
}

void DataAccessBase::ExportCachedAttendance(const CacheExport &half, XVector &headerNames,
                                            bool filterStudents) {
    // The progress line of a missing cache table stands for one section.
    int sections = 1;
    if (StartCachedAttendance(half, headerNames)) {
        for (int n = 0; n < headerNames.GetCount(); ++n) {
            const XString name = *headerNames.GetAtAs<XString>(n);
            StartCacheSection(half, name);
            WriteCacheSection(half, name, filterStudents);
            EndCacheSection();
        }
        sections = headerNames.GetCount();
    }
    if (half.period)
        StepForPeriodTablesWithoutSection(sections);
}

bool DataAccessBase::StartCachedAttendance(const CacheExport &half, XVector &headerNames) {
    if (!SQLiteTableExists(m_attDatabase, half.cache.Table())) {
        PutJobText(half.missingText);
        return false;
    }
    // The sections go into the update file; without one there is nowhere to put them, and marking
    // rows exported that were written nowhere would lose them.
    if (!m_updateFile)
        JobError(LogLevel::kCritical, XString(half.exportingText) + ": no update file is open.");
    JobLog(LogLevel::kInformational, half.exportingText);
    if (half.period && headerNames.GetCount() == 0) {
        headerNames.Add(new XString(half.emptyHeaderName));
        JobLog(
            LogLevel::kDebug,
            "CreateStudentPeriodAttendanceFromDB: Either no data returned or No Period Timeframe header set, assuming AttPerRef");
    }
    return true;
}

void DataAccessBase::StartCacheSection(const CacheExport &half, const XString &headerName) {
    RDEWriter::StartTable(half.title, half.file, false);
    ClearColumnSpecs();
    for (const char *column : kSectionColumns)
        AddHeaderField(column ? column : headerName.GetText());
    WriteCurrentHeaderLines(*m_updateFile);
}

void DataAccessBase::WriteCacheSection(const CacheExport &half, const XString &headerName,
                                       bool filterStudents) {
    const bool takesEmpty = headerName == half.emptyHeaderName;
    // Only cache failures end a section early; a failure of the update file itself (a full disk)
    // fails the run, which then removes the file.
    try {
        const AttendanceCacheSchema::Statement select = half.cache.SelectChanged(headerName, takesEmpty);
        sqlite::Query query(m_attDatabase);
        query.Prepare(select.sql.GetText());
        JobLog(LogLevel::kProprietary, XString("Attendance Query: ") + query.GetSql());

        int read = 0;
        const int written = WriteChangedRows(query, select.columns, filterStudents, read);
        query.Finalize();
        // The marks wait until the update file is whole and in place (RDEWriter::CloseUpdateFile).
        AddAttendanceMark(half.cache.Table(), headerName, takesEmpty, written);

        JobLog(LogLevel::kDebug, "Students: Total:" + XString(m_totalStudents));
        JobLog(LogLevel::kDebug, "Students: Total After Filter:" + XString(m_studentsAfterFilter));
        JobLog(LogLevel::kDebug, "Attendance Query: Wrote" + XString(read) + " records.");
    } catch (const sqlite::SqlError &e) {
        // The rows this section wrote before the failure stay unmarked and go out again next run.
        if (half.period)
            JobLog(LogLevel::kWarning, XString("CreateStudentPeriodAttendanceFromDB Warning: ") + e.what());
        else
            JobLog(LogLevel::kDebug, XString("CreateStudentDailyAttendanceFromDB Error: ") + e.what());
        // The marking statements run later, at the commit; none belongs to this section yet.
        JobLog(LogLevel::kProprietary, "Update Query: ");
    }
}

int DataAccessBase::WriteChangedRows(sqlite::Query &query,
                                     const std::vector<AttendanceCacheSchema::Column> &columns,
                                     bool filterStudents, int &read) {
    int position[AttendanceCacheSchema::kColumnCount] = {};
    for (size_t n = 0; n < columns.size(); ++n)
        position[columns[n]] = static_cast<int>(n);
    auto text = [&](AttendanceCacheSchema::Column column) {
        const char *value = query.StringColumn(position[column]);
        return XString(value ? value : "");
    };

    // The rows go out as they are read; nothing is marked while the query runs, so none is held in
    // memory.
    int written = 0;
    while (query.Step()) {
        ++read;
        const XString stdkey = text(AttendanceCacheSchema::kStdkey);
        if (filterStudents && !IncludeStudent(stdkey)) {
            KeepAttendanceUnmarked(stdkey);
            continue;
        }
        XDate date;
        if (!date.Parse("yyyy-mm-dd", text(AttendanceCacheSchema::kAttdate).GetText()))
            date.Clear();
        for (AttendanceCacheSchema::Column column : kSectionValues) {
            const XString value = column == AttendanceCacheSchema::kAttdate  ? date.Format(m_dateFormat)
                                  : column == AttendanceCacheSchema::kStdkey ? stdkey
                                                                             : text(column);
            m_updateFile->WriteField(FlattenExportValue(value));
        }
        m_updateFile->EndLine();
        ++written;
    }
    return written;
}

void DataAccessBase::EndCacheSection() {
    WriteCurrentEndMarker(*m_updateFile);
    // The update file buffers its writes: a section that could not be written fails here, within
    // the export, as an unbuffered write would have.
    m_updateFile->Flush();
    m_updateDateTime.SetNow();
    m_updateDate.SetToday();
    CloseQuery();
    ClearColumnSpecs();
    OnTableClosed();
    RDEWriter::EndTable();
}

void DataAccessBase::StepForPeriodTablesWithoutSection(int sections) {
    // The progress total counts one section per period table read; a table whose read stored no rows
    // under a header name of its own has none, so its step is sent here.
    for (int missing = m_periodTablesRead - sections; missing > 0; --missing)
        JobLog(LogLevel::kProgress,
               "Cached Period Attendance: a period table read stored no rows of its own");
    m_periodTablesRead = 0;
}
