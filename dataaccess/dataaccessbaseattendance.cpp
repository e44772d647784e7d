// The export of the cached attendance: every cache row whose code changed since it was last exported
// goes into the open update file, one section per time-frame header name. Once the update file is in
// place the writer marks those rows exported by copying their new code into their old code, so the
// next run sends a row again only when it changes.
#include "dataaccessbase.h"

#include "database.h"
#include "exportvalue.h"
#include "query.h"
#include "xexception.h"
#include "xtextfile.h"

namespace {

// The columns of every output section; the third is headed by the section's header name.
const char *const kSectionColumns[] = {"AttStdRef",       "AttDate",      nullptr,  "AttAttCodeRef",
                                       "AttAttReasonRef", "AttExcused",   "AttAbs", "AttTardy",
                                       "AttTruant",       "AttDiscipline"};

// The columns of the SELECT list, in order; the time-frame column is the table's own.
enum CacheColumn {
    kStdkey,
    kAttdate,
    kReason,
    kExcused,
    kAbsent,
    kTardy,
    kTruant,
    kDiscipline,
    kTimeFrame,
    kOldcode,
    kNewcode,
    kCacheColumnCount
};
const char *const kCacheColumnNames[kCacheColumnCount] = {"stdkey", "attdate", "reason", "excused",
                                                          "absent", "tardy",   "truant", "discipline",
                                                          nullptr,  "oldcode", "newcode"};

} // namespace

// What differs between the daily and the period half of the export.
struct DataAccessBase::CacheExport {
    const char *table;
    const char *title;
    const char *file;
    const char *timeFrameColumn;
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
    static const CacheExport daily = {"DAILY_ATT",
                                      "Cached Daily Attendance",
                                      "StudentDailyAtt.rxf",
                                      "timeframe",
                                      "AttTimeFrameRef",
                                      "Daily Attendance Table does not exist, skipping",
                                      "Exporting Daily Attendance from DB",
                                      false};
    ExportCachedAttendance(daily, m_dailyHeaderNames, filterStudents);
}

void DataAccessBase::CreateStudentPeriodAttendanceFromDB(bool filterStudents) {
    static const CacheExport period = {"PERIOD_ATT",
                                       "Cached Period Attendance",
                                       "StudentPeriodAtt.rxf",
                                       "perkey",
                                       "AttPerRef",
                                       "Period Attendance Table does not exist, skipping",
                                       "Exporting Period Attendance from DB",
                                       true};
    ExportCachedAttendance(period, m_periodHeaderNames, filterStudents);
}

void DataAccessBase::ExportCachedAttendance(const CacheExport &half, XVector &headerNames,
                                            bool filterStudents) {
    const bool period = half.period;
    if (!SQLiteTableExists(m_attDatabase, half.table)) {
        PutJobText(half.missingText);
        return;
    }
    // The sections go into the update file; without one there is nowhere to put them, and marking
    // rows exported that were written nowhere would lose them.
    if (!m_updateFile)
        JobError(2, XString(half.exportingText) + ": no update file is open.");
    JobLog(7, half.exportingText);
    if (period && headerNames.GetCount() == 0) {
        headerNames.Add(new XString(half.emptyHeaderName));
        JobLog(8,
               "CreateStudentPeriodAttendanceFromDB: Either no data returned or No Period Timeframe header "
               "set, assuming AttPerRef");
    }

    for (int n = 0; n < headerNames.GetCount(); ++n) {
        const XString name = *headerNames.GetAtAs<XString>(n);
        const bool takesEmpty = name == half.emptyHeaderName;

        RDEWriter::StartTable(half.title, half.file, false);
        ClearColumnSpecs();
        for (const char *column : kSectionColumns)
            AddHeaderField(column ? column : name.GetText());
        WriteCurrentHeaderLines(*m_updateFile);

        // Only cache failures end a section early; a failure of the update file itself (a full disk)
        // fails the run, which then removes the file.
        try {
            // Values go into the statements through SQLite's quoting (%q), so a key or header name with
            // a quote in it can neither break a statement nor change what it matches.
            sqlite::Query query(m_attDatabase);
            const char *tf = half.timeFrameColumn;
            if (takesEmpty)
                query.PrepareF(
                    "SELECT stdkey, attdate, reason, excused, absent, tardy, truant, discipline, %s, "
                    "oldcode, newcode FROM %s WHERE newcode IS NOT NULL AND (newcode <> oldcode OR "
                    "oldcode IS NULL) AND (header = '%q' OR header = '')",
                    tf, half.table, name.GetText());
            else
                query.PrepareF(
                    "SELECT stdkey, attdate, reason, excused, absent, tardy, truant, discipline, %s, "
                    "oldcode, newcode FROM %s WHERE newcode IS NOT NULL AND (newcode <> oldcode OR "
                    "oldcode IS NULL) AND header = '%q'",
                    tf, half.table, name.GetText());
            JobLog(9, XString("Attendance Query: ") + query.GetSql());

            int column[kCacheColumnCount];
            for (int c = 0; c < kCacheColumnCount; ++c)
                column[c] = query.FindColumn(kCacheColumnNames[c] ? kCacheColumnNames[c] : tf);
            auto text = [&](int c) {
                const char *value = query.StringColumn(column[c]);
                return XString(value ? value : "");
            };

            // The rows go out as they are read; nothing is marked while the query runs, so none is
            // held in memory.
            int read = 0;
            int written = 0;
            while (query.Step()) {
                ++read;
                const XString stdkey = text(kStdkey);
                if (filterStudents && !IncludeStudent(stdkey)) {
                    KeepAttendanceUnmarked(stdkey);
                    continue;
                }
                XDate date;
                if (!date.Parse("yyyy-mm-dd", text(kAttdate).GetText()))
                    date.Clear();
                const XString values[] = {stdkey,           date.Format(m_dateFormat),
                                          text(kTimeFrame), text(kNewcode),
                                          text(kReason),    text(kExcused),
                                          text(kAbsent),    text(kTardy),
                                          text(kTruant),    text(kDiscipline)};
                for (const XString &value : values)
                    m_updateFile->WriteField(FlattenExportValue(value));
                m_updateFile->EndLine();
                ++written;
            }
            query.Finalize();
            // The marks wait until the update file is whole and in place (RDEWriter::CloseUpdateFile).
            AddAttendanceMark(half.table, name, takesEmpty, written);

            JobLog(8, "Students: Total:" + XString(m_totalStudents));
            JobLog(8, "Students: Total After Filter:" + XString(m_studentsAfterFilter));
            JobLog(8, "Attendance Query: Wrote" + XString(read) + " records.");
        } catch (const sqlite::SqlError &e) {
            // The rows this section wrote before the failure stay unmarked and go out again next run.
            if (half.period)
                JobLog(4, XString("CreateStudentPeriodAttendanceFromDB Warning: ") + e.what());
            else
                JobLog(8, XString("CreateStudentDailyAttendanceFromDB Error: ") + e.what());
            // The marking statements run later, at the commit; none belongs to this section yet.
            JobLog(9, "Update Query: ");
        }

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
}
