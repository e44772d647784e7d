// The export of the changed cached attendance into the update file: the cache is filled through the
// writer's own row operations, the sections are compared byte for byte, and the cache is checked for
// the marks that keep a row from being exported twice.
#include "fakedataaccess.h"

#include "libraries/core/xexception.h"
#include "libraries/core/xfilespec.h"
#include "libraries/core/xtextfile.h"
#include "libraries/sqlitewrapper/cpp/query.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Header(const std::string &title, const std::string &timeFrameName) {
    return "// " + title + "\r\nAttStdRef\tAttDate\t" + timeFrameName +
           "\tAttAttCodeRef\tAttAttReasonRef\tAttExcused\tAttAbs\tAttTardy\tAttTruant\tAttDiscipline\r\n";
}
std::string Daily() { return Header("Cached Daily Attendance", "AttTimeFrameRef"); }
std::string Period(const std::string &name) { return Header("Cached Period Attendance", name); }
const std::string kEnd = "*\r\n\r\n";

XDate Day(int d) {
    XDate date;
    date.SetYMD(2026, 12, d);
    return date;
}

// Refuses one student when the export is asked to filter.
class FilteringAccess : public FakeDataAccess {
public:
    bool IncludeStudent(const XString &key) override { return key != "S2"; }
};

class AttendanceExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(access.SetRDEFolder(dir.path()));
        ASSERT_TRUE(access.SetAttendanceDatabase(access.m_rdeFolder));
        ASSERT_TRUE(access.CreateAttTable("DAILY_ATT"));
        ASSERT_TRUE(access.CreateAttTable("PERIOD_ATT"));
    }

    void StoreDaily(const char *key, int day, const char *code, const char *reason = "") {
        ASSERT_EQ(
            access.UpdateAttRow("DAILY_ATT", key, Day(day), "", "", code, reason, "Y", "1", "0", "0", ""), 1);
    }
    void StorePeriod(const char *key, int day, const char *frame, const char *header, const char *code) {
        ASSERT_EQ(
            access.UpdateAttRow("PERIOD_ATT", key, Day(day), frame, header, code, "", "N", "1", "", "", ""),
            1);
    }
    void AddPeriodNames() {
        access.m_periodHeaderNames.Add(new XString("AttSecRef"));
        access.m_periodHeaderNames.Add(new XString("AttPerRef"));
    }

    // Exports the changed rows of source into a fresh update file of that name in its folder, without
    // committing the marks.
    static void ExportInto(FakeDataAccess &source, const char *name, bool filterStudents = false) {
        XTextFile file('\t', "", "", "", 0);
        XFileSpec spec;
        source.MakeTextFileSpec(spec, name);
        file.Open(spec, XFile::kWrite, false);
        source.m_updateFile = &file;
        source.CreateAttendanceFromDB(filterStudents);
        source.m_updateFile = nullptr;
        file.Close();
    }

    // The bytes the export writes into a fresh update file; the marks are then committed, as the
    // writer does once the file is in place.
    std::string Export(bool filterStudents = false) {
        ExportInto(access, "Update.RDU", filterStudents);
        access.CommitAttendanceChanges();
        return ReadFileBytes(dir.path() + "/Update.RDU");
    }

    // The cache's oldcode of every row of a table, in row order ("NULL" for none).
    std::string OldCodes(const char *table) {
        sqlite::Query query(access.m_attDatabase);
        query.PrepareF("SELECT stdkey, oldcode FROM %s ORDER BY rowid", table);
        std::string result;
        while (query.Step()) {
            const char *old = query.StringColumn("oldcode");
            result += std::string(query.StringColumn("stdkey")) + "=" + (old ? old : "NULL") + " ";
        }
        return result;
    }

    FrozenClock clock{2026, 12, 17};
    QTemporaryDir dir;
    FakeDataAccess access;
};

TEST_F(AttendanceExportTest, ChangedRowsGoOutOnceAsSectionsOfTheUpdateFile) {
    StoreDaily("S1", 14, "A", "Ill");
    StoreDaily("S2", 14, "T");
    StorePeriod("S1", 14, "1", "AttPerRef", "A");
    StorePeriod("S2", 14, "SEC9", "AttSecRef", "T");
    StorePeriod("S3", 15, "2", "", "A");
    AddPeriodNames();

    EXPECT_EQ(Export(), Daily() +
                            "S1\t12/14/2026\t\tA\tIll\tY\t1\t0\t0\t\r\n"
                            "S2\t12/14/2026\t\tT\t\tY\t1\t0\t0\t\r\n" +
                            kEnd + Period("AttPerRef") +
                            "S1\t12/14/2026\t1\tA\t\tN\t1\t\t\t\r\n"
                            "S3\t12/15/2026\t2\tA\t\tN\t1\t\t\t\r\n" +
                            kEnd + Period("AttSecRef") + "S2\t12/14/2026\tSEC9\tT\t\tN\t1\t\t\t\r\n" + kEnd);
    EXPECT_EQ(OldCodes("DAILY_ATT"), "S1=A S2=T ");
    EXPECT_EQ(OldCodes("PERIOD_ATT"), "S1=A S2=T S3=A ");

    // Nothing changed since: only the frames.
    EXPECT_EQ(Export(), Daily() + kEnd + Period("AttPerRef") + kEnd + Period("AttSecRef") + kEnd);

    // A new code is exported again; the same code read again is not.
    StoreDaily("S1", 14, "E");
    StoreDaily("S2", 14, "T");
    EXPECT_EQ(Export(), Daily() + "S1\t12/14/2026\t\tE\tIll\tY\t1\t0\t0\t\r\n" + kEnd + Period("AttPerRef") +
                            kEnd + Period("AttSecRef") + kEnd);
}

// The rows are marked only by the commit that follows the update file's rename; an export whose
// file never got there (the run was killed or failed first) leaves them to be exported again.
TEST_F(AttendanceExportTest, RowsStayUnmarkedUntilTheCommit) {
    StoreDaily("S1", 14, "A");
    StorePeriod("S2", 14, "1", "AttPerRef", "T");
    const std::string rows = Daily() + "S1\t12/14/2026\t\tA\t\tY\t1\t0\t0\t\r\n" + kEnd +
                             Period("AttPerRef") + "S2\t12/14/2026\t1\tT\t\tN\t1\t\t\t\r\n" + kEnd;
    ExportInto(access, "Lost.RDU");
    EXPECT_EQ(ReadFileBytes(dir.path() + "/Lost.RDU"), rows);
    EXPECT_EQ(OldCodes("DAILY_ATT"), "S1=NULL ");
    EXPECT_EQ(OldCodes("PERIOD_ATT"), "S2=NULL ");
    access.AbandonUpdateFile();
    EXPECT_EQ(Export(), rows);
    EXPECT_EQ(OldCodes("DAILY_ATT"), "S1=A ");
    EXPECT_EQ(OldCodes("PERIOD_ATT"), "S2=T ");
    EXPECT_EQ(Export(), Daily() + kEnd + Period("AttPerRef") + kEnd);
}

// A write that fails (a full disk) ends the export with the error instead of ending one section:
// the rows it could not write must not be marked.
TEST_F(AttendanceExportTest, AFailedWriteOfTheUpdateFileFailsTheExport) {
    StoreDaily("S1", 14, "A");
    XTextFile file('\t', "", "", "", 0);
    XFileSpec spec;
    access.MakeTextFileSpec(spec, "ReadOnly.RDU");
    file.Open(spec, XFile::kRead, false);
    access.m_updateFile = &file;
    EXPECT_THROW(access.CreateAttendanceFromDB(false), XException);
    access.AbandonUpdateFile();
    access.m_updateFile = nullptr;
    access.CommitAttendanceChanges();
    EXPECT_EQ(OldCodes("DAILY_ATT"), "S1=NULL ");
}

TEST_F(AttendanceExportTest, TheExportLogsAndDatesItself) {
    StoreDaily("S1", 14, "A");
    StoreDaily("S2", 14, "A");
    access.m_updateDate.Clear();
    SignalRecorder recorder(access);
    Export();
    EXPECT_TRUE(recorder.Has("log\t7\tExporting Daily Attendance from DB\t"));
    EXPECT_TRUE(recorder.Has("log\t7\tExporting Period Attendance from DB\t"));
    EXPECT_TRUE(recorder.Has(
        "log\t8\tCreateStudentPeriodAttendanceFromDB: Either no data returned or No Period Timeframe header set, assuming AttPerRef\t"));
    EXPECT_TRUE(recorder.Has("log\t8\tStudents: Total:0\t"));
    EXPECT_TRUE(recorder.Has("log\t8\tStudents: Total After Filter:0\t"));
    EXPECT_TRUE(recorder.Has("log\t8\tAttendance Query: Wrote2 records.\t"));
    EXPECT_TRUE(recorder.Has("log\t8\tAttendance Query: Wrote0 records.\t"));
    EXPECT_TRUE(recorder.Has(
        "log\t9\tAttendance Query: SELECT stdkey, attdate, reason, excused, absent, tardy, truant, discipline, timeframe, oldcode, newcode FROM DAILY_ATT WHERE newcode IS NOT NULL AND (newcode <> oldcode OR oldcode IS NULL) AND (header = 'AttTimeFrameRef' OR header = '')\t"));
    EXPECT_EQ(access.m_updateDate, Day(17));
    EXPECT_STREQ(access.m_updateDateTime.Format("yyyy-mm-dd hh:nn:ss").GetText(), "2026-12-17 9:05:03");
    // The empty period list now names the section it was exported under.
    ASSERT_EQ(access.m_periodHeaderNames.GetCount(), 1);
    EXPECT_STREQ(access.m_periodHeaderNames.GetAtAs<XString>(0)->GetText(), "AttPerRef");
}

TEST_F(AttendanceExportTest, AnEmptyNewCodeWithoutAnOldOneIsExportedOnce) {
    access.m_attDatabase.Execute(
        "INSERT INTO DAILY_ATT (stdkey, attdate, timeframe, header, newcode) VALUES ('S9', '2026-12-16', '', '', '')");
    EXPECT_EQ(Export(), Daily() + "S9\t12/16/2026\t\t\t\t\t\t\t\t\r\n" + kEnd + Period("AttPerRef") + kEnd);
    EXPECT_EQ(OldCodes("DAILY_ATT"), "S9= ");
    EXPECT_EQ(Export(), Daily() + kEnd + Period("AttPerRef") + kEnd);
}

TEST_F(AttendanceExportTest, QuotesInKeysAndValuesNeitherBreakNorWidenTheMarking) {
    StoreDaily("O'Brien", 14, "A'1");
    StoreDaily("O", 14, "A'1");
    EXPECT_EQ(Export(), Daily() +
                            "O'Brien\t12/14/2026\t\tA'1\t\tY\t1\t0\t0\t\r\n"
                            "O\t12/14/2026\t\tA'1\t\tY\t1\t0\t0\t\r\n" +
                            kEnd + Period("AttPerRef") + kEnd);
    EXPECT_EQ(OldCodes("DAILY_ATT"), "O'Brien=A'1 O=A'1 ");
}

TEST_F(AttendanceExportTest, AFilteredExportLeavesRefusedStudentsForLater) {
    FilteringAccess filtering;
    ASSERT_TRUE(filtering.SetRDEFolder(dir.path()));
    ASSERT_TRUE(filtering.SetAttendanceDatabase(filtering.m_rdeFolder));
    filtering.CreateAttTable("DAILY_ATT");
    filtering.UpdateAttRow("DAILY_ATT", "S1", Day(14), "", "", "A", "", "", "", "", "", "");
    filtering.UpdateAttRow("DAILY_ATT", "S2", Day(14), "", "", "A", "", "", "", "", "", "");
    auto exportWith = [&](bool filter) {
        ExportInto(filtering, "Filtered.RDU", filter);
        filtering.CommitAttendanceChanges();
        return ReadFileBytes(dir.path() + "/Filtered.RDU");
    };
    EXPECT_EQ(exportWith(true),
              Daily() + "S1\t12/14/2026\t\tA\t\t\t\t\t\t\r\n" + kEnd + Period("AttPerRef") + kEnd);
    EXPECT_EQ(exportWith(false),
              Daily() + "S2\t12/14/2026\t\tA\t\t\t\t\t\t\r\n" + kEnd + Period("AttPerRef") + kEnd);
}

// The marks of a section are set by one statement at the commit; a row that statement does not change
// (here a trigger keeps it) is logged and exported again by the next run, the others are not.
TEST_F(AttendanceExportTest, ARowTheMarkDoesNotChangeIsExportedAgain) {
    StorePeriod("S1", 14, "1", "AttPerRef", "A");
    StorePeriod("S2", 14, "2", "AttPerRef", "A");
    StorePeriod("S3", 14, "3", "AttPerRef", "A");
    access.m_periodHeaderNames.Add(new XString("AttPerRef"));
    access.m_attDatabase.Execute(
        "CREATE TRIGGER keep BEFORE UPDATE OF oldcode ON PERIOD_ATT WHEN old.stdkey = 'S2' BEGIN SELECT RAISE(IGNORE); END");
    SignalRecorder recorder(access);
    const std::string rows = "S1\t12/14/2026\t1\tA\t\tN\t1\t\t\t\r\n"
                             "S2\t12/14/2026\t2\tA\t\tN\t1\t\t\t\r\n"
                             "S3\t12/14/2026\t3\tA\t\tN\t1\t\t\t\r\n";
    EXPECT_EQ(Export(), Daily() + kEnd + Period("AttPerRef") + rows + kEnd);
    EXPECT_EQ(OldCodes("PERIOD_ATT"), "S1=A S2=NULL S3=A ");
    EXPECT_TRUE(recorder.Has("log\t7\tCreateStudentPeriodAttendanceFromDB At least 1 update failed.\t"));

    access.m_attDatabase.Execute("DROP TRIGGER keep");
    EXPECT_EQ(Export(),
              Daily() + kEnd + Period("AttPerRef") + "S2\t12/14/2026\t2\tA\t\tN\t1\t\t\t\r\n" + kEnd);
}

TEST_F(AttendanceExportTest, AFailingQueryEndsItsSectionAndTheExportGoesOn) {
    access.m_attDatabase.Execute("DROP TABLE DAILY_ATT");
    access.m_attDatabase.Execute("CREATE TABLE DAILY_ATT (stdkey VARCHAR(100))");
    StorePeriod("S1", 14, "1", "AttPerRef", "A");
    SignalRecorder recorder(access);
    EXPECT_EQ(Export(),
              Daily() + kEnd + Period("AttPerRef") + "S1\t12/14/2026\t1\tA\t\tN\t1\t\t\t\r\n" + kEnd);
    const std::vector<std::string> errors = recorder.Logged(8);
    bool found = false;
    for (const std::string &line : errors)
        found = found || line.rfind("CreateStudentDailyAttendanceFromDB Error: ", 0) == 0;
    EXPECT_TRUE(found);
    EXPECT_TRUE(recorder.Has("log\t9\tUpdate Query: \t"));
}

TEST_F(AttendanceExportTest, MissingCacheTablesAreSkippedWithAProgressLine) {
    access.m_attDatabase.Execute("DROP TABLE DAILY_ATT");
    access.m_attDatabase.Execute("DROP TABLE PERIOD_ATT");
    SignalRecorder recorder(access);
    EXPECT_EQ(Export(), "");
    EXPECT_TRUE(recorder.Has("inc_progress\tDaily Attendance Table does not exist, skipping"));
    EXPECT_TRUE(recorder.Has("inc_progress\tPeriod Attendance Table does not exist, skipping"));
}

// The progress total counts one section of the period export per period table read (one when none
// was read); a read that brought no header name of its own sends its step as a line of its own.
TEST_F(AttendanceExportTest, EveryPeriodTableReadGivesOneProgressStep) {
    struct Case {
        const char *name;
        int tablesRead;
        std::vector<const char *> headerNames;
        bool periodTableMissing;
        int periodSteps;
        int ownLines;
    };
    const Case cases[] = {
        {"no table read", 0, {}, false, 1, 0},
        {"each table with rows", 2, {"AttSecRef", "AttPerRef"}, false, 2, 0},
        {"one table without rows", 2, {"AttPerRef"}, false, 2, 1},
        {"no table with rows", 2, {}, false, 2, 1},
        {"one table read without rows", 1, {}, false, 1, 0},
        // Last: the cache table stays dropped.
        {"cache table missing", 2, {}, true, 2, 1},
    };
    const std::string ownLine =
        "inc_progress\tCached Period Attendance: a period table read stored no rows of its own";
    for (const Case &c : cases) {
        access.m_periodHeaderNames.DeleteAll();
        for (const char *name : c.headerNames)
            access.m_periodHeaderNames.Add(new XString(name));
        access.m_periodTablesRead = c.tablesRead;
        if (c.periodTableMissing)
            access.m_attDatabase.Execute("DROP TABLE PERIOD_ATT");
        SignalRecorder recorder(access);
        Export();
        int steps = 0, own = 0;
        for (const std::string &line : recorder.lines) {
            if (line.rfind("inc_progress\t", 0) == 0 &&
                line != "inc_progress\tReading Cached Daily Attendance...")
                ++steps;
            if (line == ownLine)
                ++own;
        }
        EXPECT_EQ(steps, c.periodSteps) << c.name;
        EXPECT_EQ(own, c.ownLines) << c.name;
        EXPECT_TRUE(
            recorder.Has(
                "log\t5\tCached Period Attendance: a period table read stored no rows of its own\t") ==
            (c.ownLines > 0))
            << c.name;
        // The next export counts the tables read after this one.
        EXPECT_EQ(access.m_periodTablesRead, 0) << c.name;
    }
}

TEST_F(AttendanceExportTest, TheWritersEntryExportsWithoutTheFilterAndClosesEachSection) {
    FilteringAccess filtering;
    ASSERT_TRUE(filtering.SetRDEFolder(dir.path()));
    ASSERT_TRUE(filtering.SetAttendanceDatabase(filtering.m_rdeFolder));
    filtering.CreateAttTable("DAILY_ATT");
    filtering.UpdateAttRow("DAILY_ATT", "S2", Day(14), "", "", "A", "", "", "", "", "", "");
    XTextFile file('\t', "", "", "", 0);
    XFileSpec spec;
    filtering.MakeTextFileSpec(spec, "Entry.RDU");
    file.Open(spec, XFile::kWrite, false);
    filtering.m_updateFile = &file;
    filtering.calls.clear();
    static_cast<RDEWriter &>(filtering).ExportAttendanceCache();
    filtering.m_updateFile = nullptr;
    file.Close();
    EXPECT_EQ(ReadFileBytes(dir.path() + "/Entry.RDU"),
              Daily() + "S2\t12/14/2026\t\tA\t\t\t\t\t\t\r\n" + kEnd + Period("AttPerRef") + kEnd);
    EXPECT_EQ(filtering.calls,
              (std::vector<std::string>{"ClearQuery", "CloseQuery", "ClearQuery", "OnTableClosed",
                                        "ClearQuery", "CloseQuery", "ClearQuery", "OnTableClosed"}));
    EXPECT_EQ(filtering.GetCurrentHeader(), nullptr);
}

} // namespace
