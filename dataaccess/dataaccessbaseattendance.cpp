// The export of the cached attendance: every cache row whose code changed since it was last exported
// goes into the open update file, one section per time-frame header name, and is then marked exported
// by copying its new code into its old code, so the next run sends it again only when it changes.
#include "dataaccessbase.h"

#include "database.h"
#include "exportvalue.h"
#include "query.h"
#include "xexception.h"
#include "xtextfile.h"

#include <array>
#include <string>
#include <vector>

namespace {

// The columns of every output section; the third is headed by the section's header name.
const char *const kSectionColumns[] = {"AttStdRef",       "AttDate",      nullptr,  "AttAttCodeRef",
                                       "AttAttReasonRef", "AttExcused",   "AttAbs", "AttTardy",
                                       "AttTruant",       "AttDiscipline"};

// One changed cache row, in the order of the SELECT list.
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
using CacheRow = std::array<std::string, kCacheColumnCount>;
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
    bool transaction;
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
    const bool period = half.transaction;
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
        bool marking = true;
        for (const char *column : kSectionColumns)
            AddHeaderField(column ? column : name.GetText());
        WriteCurrentHeaderLines(*m_updateFile);

        XString updateText;
        bool inTransaction = false;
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

            if (period) {
                m_attDatabase.Execute("begin transaction");
                inTransaction = true;
            }

            // The rows are read whole before any is marked: an UPDATE of the table being scanned could
            // otherwise hide rows the scan has not reached yet.
            std::vector<CacheRow> rows;
            while (query.Step()) {
                CacheRow row;
                for (int c = 0; c < kCacheColumnCount; ++c) {
                    const char *text = query.StringColumn(kCacheColumnNames[c] ? kCacheColumnNames[c] : tf);
                    row[c] = text ? text : "";
                }
                rows.push_back(std::move(row));
            }
            query.Finalize();

            int read = 0;
            for (const CacheRow &row : rows) {
                ++read;
                const XString stdkey(row[kStdkey].c_str());
                if (filterStudents && !IncludeStudent(stdkey))
                    continue;

                XDate date;
                if (!date.Parse("yyyy-mm-dd", row[kAttdate].c_str()))
                    date.Clear();
                const XString values[] = {stdkey,
                                          date.Format(m_dateFormat),
                                          row[kTimeFrame].c_str(),
                                          row[kNewcode].c_str(),
                                          row[kReason].c_str(),
                                          row[kExcused].c_str(),
                                          row[kAbsent].c_str(),
                                          row[kTardy].c_str(),
                                          row[kTruant].c_str(),
                                          row[kDiscipline].c_str()};
                for (const XString &value : values)
                    m_updateFile->WriteField(FlattenExportValue(value));
                m_updateFile->EndLine();

                if (!marking)
                    continue;
                sqlite::Query update(m_attDatabase);
                if (takesEmpty)
                    update.PrepareF("UPDATE %s SET oldcode=newcode WHERE stdkey='%q' AND attdate='%q' AND "
                                    "%s='%q' AND newcode='%q' AND (header = '%q' OR header = '')",
                                    half.table, row[kStdkey].c_str(), row[kAttdate].c_str(), tf,
                                    row[kTimeFrame].c_str(), row[kNewcode].c_str(), name.GetText());
                else
                    update.PrepareF("UPDATE %s SET oldcode=newcode WHERE stdkey='%q' AND attdate='%q' AND "
                                    "%s='%q' AND newcode='%q' AND header='%q'",
                                    half.table, row[kStdkey].c_str(), row[kAttdate].c_str(), tf,
                                    row[kTimeFrame].c_str(), row[kNewcode].c_str(), name.GetText());
                updateText = update.GetSql();
                update.Finalize();
                if (m_attDatabase.Execute(updateText.GetText()) == 0)
                    marking = false;
            }

            if (period) {
                inTransaction = false;
                m_attDatabase.Execute("commit transaction");
            }
            JobLog(8, "Students: Total:" + XString(m_totalStudents));
            JobLog(8, "Students: Total After Filter:" + XString(m_studentsAfterFilter));
            JobLog(8, "Attendance Query: Wrote" + XString(read) + " records.");
        } catch (const XException &e) {
            if (period) {
                // What was marked so far matches what was written so far; keep it.
                if (inTransaction) {
                    try {
                        m_attDatabase.Execute("commit transaction");
                    } catch (const XException &) {
                    }
                }
                JobLog(4, XString("CreateStudentPeriodAttendanceFromDB Warning: ") + e.what());
            } else {
                JobLog(8, XString("CreateStudentDailyAttendanceFromDB Error: ") + e.what());
            }
            JobLog(9, "Update Query: " + updateText);
        }
        if (period && !marking)
            JobLog(7, "CreateStudentPeriodAttendanceFromDB At least 1 update failed.");

        WriteCurrentEndMarker(*m_updateFile);
        m_updateDateTime.SetNow();
        m_updateDate.SetToday();
        CloseQuery();
        ClearColumnSpecs();
        OnTableClosed();
        RDEWriter::EndTable();
    }
}
