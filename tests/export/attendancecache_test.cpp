// The attendance cache: its schema, how records are stored and updated, time-frame ranges, header
// warnings, the 12-hour refresh rule of a cache kept in the global folder, and the failures that must
// fail the run rather than leave a gap in the cache.
#include "export/attendancecacherecord.h"
#include "export/attendancecacheschema.h"
#include "export/schoolconfigentry.h"
#include "export/zepexpheader.h"
#include "fakeattendancesource.h"
#include "libraries/core/xexception.h"
#include "libraries/core/xfilespec.h"
#include "support/scopedtimezone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

class AttendanceCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + "/import";
        ASSERT_TRUE(writer.SetRDEFolder(root));
    }

    sqlite::Database &Db() { return writer.m_attDatabase; }

    // UpdateAttRow of a daily record with the given code, everything else fixed.
    int Store(const char *stdkey, const char *code, const char *excused = "N") {
        return writer.UpdateAttRow("DAILY_ATT", stdkey, MakeDate(2026, 3, 5), "", "", code, "R1", excused,
                                   "1", "0", "", "");
    }

    QTemporaryDir dir;
    QString root;
    FakeRecordSource writer;
};

TEST_F(AttendanceCacheTest, TablesAreCreatedInTheImportFolderWithTheExactSchema) {
    writer.StartAttTable("DAILY_ATT", false, false);
    writer.StartAttTable("PERIOD_ATT", false, false);
    EXPECT_TRUE(QFile::exists(root + "/Attendance/Attendance.db"));
    EXPECT_EQ(writer.GetCurrentTableTitle(), "Student Period Attendance");
    EXPECT_STREQ(writer.GetCurrentHeader()->GetFileName().GetText(), "StudentPeriodAtt.rxf");

    const std::string columns =
        " (stdkey VARCHAR(100), attdate DATETIME, %s VARCHAR(100), reason VARCHAR(100), "
        "excused VARCHAR(100), absent VARCHAR(100), tardy VARCHAR(100), truant VARCHAR(100), discipline VARCHAR(100), header VARCHAR(10), oldcode VARCHAR(100), "
        "newcode VARCHAR(100), PRIMARY KEY (stdkey, attdate, %s, header))";
    for (const char *tf : {"timeframe", "perkey"}) {
        const char *table = tf == std::string("timeframe") ? "DAILY_ATT" : "PERIOD_ATT";
        std::string expected = std::string("CREATE TABLE ") + table + columns;
        for (size_t at; (at = expected.find("%s")) != std::string::npos;)
            expected.replace(at, 2, tf);
        sqlite::Query query(Db());
        query.Prepare("SELECT sql FROM sqlite_master WHERE type='table' AND name=?1");
        query.BindText(1, table);
        ASSERT_TRUE(query.Step());
        EXPECT_EQ(query.StringColumn("sql"), expected);
        EXPECT_TRUE(writer.SQLiteTableExists(Db(), table));
    }
    EXPECT_FALSE(writer.SQLiteTableExists(Db(), "UPDATECONFIG"));

    SignalRecorder recorder(writer);
    EXPECT_FALSE(writer.CreateAttTable("DAILY_ATT"));
    EXPECT_EQ(recorder.Logged(8).size(), 1u);
    EXPECT_EQ(recorder.Logged(8)[0].rfind("Attendance: Create Table Failed: DAILY_ATT: ", 0), 0u);
}

TEST_F(AttendanceCacheTest, RowFollowsTheSourceAndItsExportMark) {
    writer.StartAttTable("DAILY_ATT", false, false);
    EXPECT_EQ(Store("S1", "A"), 1);
    EXPECT_EQ(CacheRows(Db(), "DAILY_ATT"), (Rows{"S1|2026-03-05|||NULL|A|N"}));

    // Read again unchanged: the row is as it was.
    EXPECT_EQ(Store("S1", "A"), 1);
    EXPECT_EQ(CacheRows(Db(), "DAILY_ATT"), (Rows{"S1|2026-03-05|||NULL|A|N"}));

    // Exported, then a new code: only newcode moves.
    ExportChangedRows(Db(), "DAILY_ATT");
    EXPECT_EQ(Store("S1", "T", "Y"), 1);
    EXPECT_EQ(CacheRows(Db(), "DAILY_ATT"), (Rows{"S1|2026-03-05|||A|T|Y"}));

    // An empty code clears both codes, so the next code is exported again.
    EXPECT_EQ(Store("S1", ""), 1);
    EXPECT_EQ(CacheRows(Db(), "DAILY_ATT"), (Rows{"S1|2026-03-05|||||N"}));

    // An empty code of a record the cache does not hold stores nothing.
    EXPECT_EQ(Store("S2", ""), 0);
    EXPECT_EQ(CacheRows(Db(), "DAILY_ATT").size(), 1u);
}

// A cache table written without its primary key has no conflict to insert-or-update on: its records
// still take the update of a stored row and the insert of a new one.
TEST_F(AttendanceCacheTest, ATableWithoutItsKeyStillStoresAndUpdatesRows) {
    writer.StartAttTable("DAILY_ATT", false, false);
    Db().Execute("DROP TABLE DAILY_ATT");
    Db().Execute("CREATE TABLE DAILY_ATT (stdkey VARCHAR(100), attdate DATETIME, timeframe VARCHAR(100), "
                 "reason VARCHAR(100), excused VARCHAR(100), absent VARCHAR(100), tardy VARCHAR(100), "
                 "truant VARCHAR(100), discipline VARCHAR(100), header VARCHAR(10), oldcode VARCHAR(100), "
                 "newcode VARCHAR(100))");
    EXPECT_EQ(Store("S1", "A"), 1);
    EXPECT_EQ(Store("S1", "T", "Y"), 1);
    EXPECT_EQ(Store("S2", "B"), 1);
    EXPECT_EQ(CacheRows(Db(), "DAILY_ATT"), (Rows{"S1|2026-03-05|||NULL|T|Y", "S2|2026-03-05|||NULL|B|N"}));
}

TEST_F(AttendanceCacheTest, ValuesWithQuotesAreStoredAsWrittenAndKeptApart) {
    writer.StartAttTable("DAILY_ATT", false, false);
    EXPECT_EQ(Store("O'Neil", "A"), 1);
    EXPECT_EQ(Store("ONeil", "B"), 1);
    EXPECT_EQ(Store("O'Neil", "C'; DROP TABLE DAILY_ATT; --"), 1);
    EXPECT_EQ(CacheRows(Db(), "DAILY_ATT"), (Rows{"O'Neil|2026-03-05|||NULL|C'; DROP TABLE DAILY_ATT; --|N",
                                                  "ONeil|2026-03-05|||NULL|B|N"}));
}

TEST_F(AttendanceCacheTest, RangesOfTimeFramesStoreOneRowPerFrame) {
    struct Case {
        const char *name;
        std::string start;
        std::string end;
        Rows rows;
    };
    const Case cases[] = {
        {"3 to 5",
         "3",
         "5",
         {"S1|2026-03-05|3|AttPerRef|NULL|A|", "S1|2026-03-05|4|AttPerRef|NULL|A|",
          "S1|2026-03-05|5|AttPerRef|NULL|A|"}},
        {"5 to 3", "5", "3", {}},
        {"empty to 2",
         "",
         "2",
         {"S1|2026-03-05|0|AttPerRef|NULL|A|", "S1|2026-03-05|1|AttPerRef|NULL|A|",
          "S1|2026-03-05|2|AttPerRef|NULL|A|"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeRecordSource w;
        ASSERT_TRUE(w.SetRDEFolder(dir.path() + "/" + c.name));
        w.SetRows({{"S1", "03/05/2026", "A", c.start, c.end}});
        DeclareAttendanceReader(w, "PERIOD_ATT",
                                {{"AttStdRef", 0},
                                 {"AttDate", 1},
                                 {"AttAttCodeRef", 2},
                                 {"AttStartPerRef", 3},
                                 {"AttEndPerRef", 4}});
        w.WriteAttendanceTable(MakeDate(2026, 3, 1), MakeDate(2026, 3, 5), RowFilter(), false);
        EXPECT_EQ(CacheRows(w.m_attDatabase, "PERIOD_ATT"), c.rows);
        EXPECT_EQ(ExportChangedRows(w.m_attDatabase, "PERIOD_ATT").size(), c.rows.size());
    }
}

TEST_F(AttendanceCacheTest, NonNumericRangeEndsTheTableAndKeepsTheRowsStoredBefore) {
    FrozenClock clock(2026, 3, 5);
    writer.SetRows({{"S1", "03/05/2026", "A", "1", "1"}, {"S2", "03/05/2026", "A", "A", "2"}});
    DeclareAttendanceReader(
        writer, "PERIOD_ATT",
        {{"AttStdRef", 0}, {"AttDate", 1}, {"AttAttCodeRef", 2}, {"AttStartPerRef", 3}, {"AttEndPerRef", 4}});
    SignalRecorder recorder(writer);
    try {
        writer.WriteAttendanceTable(MakeDate(2026, 3, 1), MakeDate(2026, 6, 1), RowFilter(), false);
        FAIL() << "no error";
    } catch (const XException &e) {
        EXPECT_STREQ(e.what(), "SQLite Attendance: Unsupported header: AttPerRef, cannot continue.");
    }
    EXPECT_TRUE(recorder.Has(
        "log\t3\tSQLite Attendance: Unsupported header: AttPerRef, cannot continue because Periods or Timeframes are not numeric.\t"));
    EXPECT_TRUE(recorder.Has("log\t7\tWrite Attendance Table: Failed with Error.  Cleaning up.\t"));
    EXPECT_EQ(writer.clearFilterCount, 1);
    EXPECT_EQ(CacheRows(Db(), "PERIOD_ATT"), (Rows{"S1|2026-03-05|1|AttPerRef|NULL|A|"}));
}

TEST_F(AttendanceCacheTest, HeadersMapToTheirColumnsAndWarnOncePerProcess) {
    FrozenClock clock(2026, 3, 5);
    writer.SetRows({{"S1", "03/05/2026", "A", "2", "x", "y", "0"}});
    DeclareAttendanceReader(writer, "PERIOD_ATT",
                            {{"AttStdRef", 0},
                             {"attdate", 1},
                             {"AttAttCodeRef", 2},
                             {"AttSecRef", 3},
                             {"Bogus", 4},
                             {"Other", 5},
                             {"AttExcAbs", 6}});
    SignalRecorder recorder(writer);
    writer.WriteAttendanceTable(MakeDate(2026, 3, 1), MakeDate(2026, 6, 1), RowFilter(), false);
    // The time frame comes from AttSecRef; AttExcAbs "0" gives an unexcused absence.
    EXPECT_EQ(CacheRows(Db(), "PERIOD_ATT"), (Rows{"S1|2026-03-05|2|AttSecRef|NULL|A|N"}));
    EXPECT_EQ(recorder.Logged(4), (Rows{"SQLite Attendance: Unsupported header: Bogus, skipping."}));
    XString probe("AttSecRef");
    EXPECT_NE(writer.m_periodHeaderNames.Find(&probe), nullptr);
    EXPECT_FALSE(writer.m_attHeaderWarning);
}

TEST_F(AttendanceCacheTest, OverlapMovesTheUpdateDateBackAndBlanksTheNewCodesFromThere) {
    writer.StartAttTable("DAILY_ATT", false, false);
    writer.UpdateAttRow("DAILY_ATT", "S1", MakeDate(2026, 3, 5), "", "", "A", "", "", "", "", "", "");
    writer.UpdateAttRow("DAILY_ATT", "S1", MakeDate(2026, 3, 6), "", "", "B", "", "", "", "", "", "");
    QFile file(root + "/SchoolConfig.xml");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<SchoolConfig>\r\n<UpdateDate UpdateDateValue=\"20-Mar-2026\"/>\r\n</SchoolConfig>\r\n");
    file.close();

    writer.StartAttTable("DAILY_ATT", true, false);
    EXPECT_EQ(writer.m_updateDate, MakeDate(2026, 3, 6));
    EXPECT_STREQ(writer.m_overlap.GetText(), "14");
    EXPECT_EQ(CacheRows(Db(), "DAILY_ATT"), (Rows{"S1|2026-03-05|||NULL|A|", "S1|2026-03-06|||NULL||"}));
}

TEST_F(AttendanceCacheTest, EndDateFlagWidensEachFilterWindowByOneDay) {
    FrozenClock clock(2026, 3, 10);
    writer.SetRows({});
    DeclareDailyReader(writer);
    writer.m_attEndDate = true;
    writer.m_updateDate = MakeDate(2026, 3, 1);
    writer.WriteAttendanceTable(MakeDate(2025, 9, 1), MakeDate(2026, 6, 1), RowFilter(), false);
    ASSERT_EQ(writer.filterWindows.size(), 2u);
    EXPECT_EQ(writer.filterWindows[0].second, MakeDate(2026, 3, 8));
    EXPECT_EQ(writer.filterWindows[1].first, MakeDate(2026, 3, 7));
    EXPECT_EQ(writer.filterWindows[1].second, MakeDate(2026, 3, 11));
}

// A cache kept in the global folder: its tables survive a configuration change only when their consumer
// took them less than 12 hours ago, and the rest of the run uses that cache.
TEST_F(AttendanceCacheTest, GlobalCacheTablesSurviveAChangeOnlyWhenTakenWithinTwelveHours) {
    const testsupport::ScopedTimeZone zone("UTC");
    FrozenClock clock(2026, 3, 20, 12, 0, 0);
    const QString global = dir.path() + "/global";
    {
        QDir().mkpath(global + "/Attendance");
        sqlite::Database db;
        db.OpenWithPassphrase((global + "/Attendance/Attendance.db").toUtf8().constData(), nullptr, 6);
        db.Execute(
            "CREATE TABLE DAILY_ATT (x, oldcode, newcode); CREATE TABLE PERIOD_ATT (x, oldcode, newcode);"
            "CREATE TABLE UPDATECONFIG (ELEMENT, UPDATED);"
            "INSERT INTO UPDATECONFIG VALUES ('DAILY_ATT', '2026-03-20 10:00:00.000');"
            "INSERT INTO UPDATECONFIG VALUES ('PERIOD_ATT', '2026-03-19 23:00:00.000');");
        for (const char *table : {"DAILY_ATT", "PERIOD_ATT"})
            db.Execute(CacheRecordSql(table, "2026-03-01 08:00:00.000+00:00", "2026-03-19 22:00:00.000+00:00",
                                      "", "", kRunToken)
                           .c_str());
    }
    writer.m_globalFolder = global.toUtf8().constData();
    writer.m_lastSent = kRunToken;
    SignalRecorder recorder(writer);
    writer.ChangeConfiguration();

    EXPECT_TRUE(recorder.Has("log\t7\tAttendance: Cache file: " + global.toStdString() +
                             "/Attendance/Attendance.db\tSetAttendanceDatabase"));
    EXPECT_TRUE(writer.SQLiteTableExists(Db(), "DAILY_ATT"));
    EXPECT_FALSE(writer.SQLiteTableExists(Db(), "PERIOD_ATT"));

    // The attendance step that follows writes into the global cache.
    writer.StartAttTable("PERIOD_ATT", false, false);
    EXPECT_TRUE(writer.SQLiteTableExists(Db(), "PERIOD_ATT"));
    EXPECT_FALSE(QFile::exists(root + "/Attendance/Attendance.db"));

    // Without a row, or without UPDATECONFIG, a table counts as stale.
    Db().Execute("DELETE FROM UPDATECONFIG");
    EXPECT_TRUE(writer.NeedsCacheRefresh("DAILY_ATT"));
    Db().Execute("DROP TABLE UPDATECONFIG");
    EXPECT_TRUE(writer.NeedsCacheRefresh("DAILY_ATT"));
}

// A cache table of the global folder that its consumer took lately survives a change only when the take
// came, by more than a consumer's clock may be off, after the table was made and its rows were last
// marked, as the cache's own record of the table tells, and when the latest send of the import folder
// was those very marks: the state file names the token the table's record holds, and the import
// folder's cache, which every change removes, holds no marks since (whatever their time) nor a table
// it cannot account for. Rows sent since reached the consumer only through update files. The record
// goes with the table.
TEST_F(AttendanceCacheTest, AGlobalTableTakenLatelySurvivesAChangeOnlyWhenTheTakeHoldsItsMarkedRows) {
    const testsupport::ScopedTimeZone zone("UTC");
    FrozenClock clock(2026, 3, 20, 12, 0, 0);
    const QString global = dir.path() + "/global";
    const std::string taken = "2026-03-20 10:00:00.000";
    const std::string longAgo = "2026-03-01 08:00:00.000+00:00";
    const std::string markedEarlier = "2026-03-20 09:00:00.000+00:00";
    struct Case {
        const char *name;
        std::string taken;  // UPDATECONFIG's UPDATED
        std::string made;   // "": the table has no record
        std::string marked; // "": never marked
        const char *studentMask;
        std::string importMarked; // the import folder's cache: "" none, "damaged", or its marks
        std::string importToken;  // the token of those marks
        std::string stateSent;    // the state file's LastSentAttendance, "-" for none
        std::string token;        // the table's token
        bool survives;
        std::string unsent = ""; // a row read but not marked as sent: "global", "import" or none
        // The take as the table's record holds it from its making or marks ("": NULL, not known).
        std::string recordedTake = "none";
    };
    // The table's marks were the folder's latest send, by the run of kRunToken.
    const std::string run = kRunToken;
    const std::string other = kOtherRunToken;
    const Case cases[] = {
        {"taken after its last marking", taken, longAgo, "2026-03-20 09:54:59.999+00:00", "", "", "", run,
         run, true},
        {"made before the take and never marked", taken, "2026-03-20 09:00:00.000+00:00", "", "", "", "", run,
         run, true},
        {"taken in UTC, with its Z", "2026-03-20 10:00:00.000Z", longAgo, markedEarlier, "", "", "", run, run,
         true},
        {"rows marked less than 5 minutes before the take", taken, longAgo, "2026-03-20 09:55:00.000+00:00",
         "", "", "", run, run, false},
        {"rows marked after the take", taken, longAgo, "2026-03-20 10:00:00.001+00:00", "", "", "", run, run,
         false},
        {"made after the take", taken, "2026-03-20 11:00:00.000+00:00", "", "", "", "", run, run, false},
        {"made after the take, though marked before it", taken, "2026-03-20 11:00:00.000+00:00",
         markedEarlier, "", "", "", run, run, false},
        {"no record of its own, as an earlier version's cache", taken, "", "", "", "", "", run, run, false},
        {"a record in local time without its offset, as an earlier version wrote it", taken,
         "2026-03-01 08:00:00.000", "2026-03-20 09:00:00.000", "", "", "", run, run, false},
        {"taken 13 hours ago, after its last marking", "2026-03-19 23:00:00.000", longAgo,
         "2026-03-19 22:00:00.000+00:00", "", "", "", run, run, false},
        {"taken later than the run's clock", "2026-03-21 10:00:00.000", longAgo, markedEarlier, "", "", "",
         run, run, false},
        {"a take that is no time", "soon", longAgo, markedEarlier, "", "", "", run, run, false},
        {"a take with text after its time", taken + " or later", longAgo, markedEarlier, "", "", "", run, run,
         false},
        {"a take with its offset, before the marks", taken + "+09:00", longAgo, markedEarlier, "", "", "",
         run, run, false},
        {"rows written under another masking", taken, longAgo, markedEarlier, "Alt_Num", "", "", run, run,
         false},
        {"rows of the import folder's cache marked before the table's, as a clock set back shows them", taken,
         longAgo, markedEarlier, "", "2026-03-20 08:59:59.999+00:00", other, run, run, false},
        {"rows of the import folder's cache marked after the table's", taken, longAgo, markedEarlier, "",
         "2026-03-20 09:30:00.000+00:00", other, run, run, false},
        {"rows of the import folder's cache marked without a token, as an earlier version did", taken,
         longAgo, markedEarlier, "", "2026-03-20 09:30:00.000+00:00", "", run, run, false},
        {"a table of the import folder's cache never marked", taken, longAgo, markedEarlier, "", "unmarked",
         "", run, run, true},
        {"a table of the import folder's cache without a record", taken, longAgo, markedEarlier, "",
         "no record", "", run, run, false},
        {"a damaged import folder's cache", taken, longAgo, markedEarlier, "", "damaged", "", run, run,
         false},
        {"another send the state file records", taken, longAgo, markedEarlier, "", "", "", other, run, false},
        {"nothing the state file records", taken, longAgo, markedEarlier, "", "", "", "-", run, false},
        {"a send the state file records as unknown", taken, longAgo, markedEarlier, "", "", "", "unknown",
         run, false},
        {"a send the state file records as an earlier version did", taken, longAgo, markedEarlier, "", "", "",
         "2026-03-20 08:30:00.000+00:00", run, false},
        {"an empty send beside a table without a token", taken, longAgo, markedEarlier, "", "", "", "", "",
         false},
        {"no send beside a table without a token", taken, longAgo, markedEarlier, "", "", "", "-", "", false},
        {"a row read but not marked as sent, as a change that stopped after its update file leaves it", taken,
         longAgo, markedEarlier, "", "", "", run, run, false, "global"},
        {"a row of the import folder's cache read but not marked as sent, as a run that stopped after its "
         "update file leaves it",
         taken, longAgo, markedEarlier, "", "unmarked", "", run, run, false, "import"},
        {"the take the consumer had recorded when the table was made, as a change on a clock set back "
         "records it",
         taken, "2026-03-20 09:00:00.000+00:00", "", "", "", "", run, run, false, "", "at " + taken},
        {"a take since the one recorded when the table was marked", taken, longAgo, markedEarlier, "", "", "",
         run, run, true, "", "at 2026-03-20 08:00:00.000"},
        {"a record that does not hold the take as it stood, as an earlier version's", taken, longAgo,
         markedEarlier, "", "", "", run, run, false, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(global).removeRecursively();
        QDir(root).removeRecursively();
        QDir().mkpath(global + "/Attendance");
        QDir().mkpath(root + "/Attendance");
        {
            sqlite::Database db;
            db.OpenWithPassphrase((global + "/Attendance/Attendance.db").toUtf8().constData(), nullptr, 6);
            db.Execute(
                ("CREATE TABLE DAILY_ATT (stdkey, oldcode, newcode); CREATE TABLE UPDATECONFIG (ELEMENT, UPDATED);"
                 "INSERT INTO UPDATECONFIG VALUES ('DAILY_ATT', '" +
                 c.taken + "');")
                    .c_str());
            if (!c.made.empty())
                db.Execute(
                    CacheRecordSql("DAILY_ATT", c.made, c.marked, c.studentMask, "", c.token, c.recordedTake)
                        .c_str());
            db.Execute("INSERT INTO DAILY_ATT VALUES ('1001', 'A', 'A'), ('1002', NULL, NULL)");
            if (c.unsent == "global")
                db.Execute("INSERT INTO DAILY_ATT VALUES ('1007', NULL, 'A')");
        }
        const QString importCache = root + "/Attendance/Attendance.db";
        if (c.importMarked == "damaged") {
            QFile file(importCache);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
        } else if (!c.importMarked.empty()) {
            sqlite::Database db;
            db.OpenWithPassphrase(importCache.toUtf8().constData(), nullptr, 6);
            db.Execute("CREATE TABLE DAILY_ATT (stdkey, oldcode, newcode)");
            if (c.unsent == "import")
                db.Execute("INSERT INTO DAILY_ATT VALUES ('1007', 'TE', 'A')");
            if (c.importMarked != "no record")
                db.Execute(CacheRecordSql("DAILY_ATT", longAgo,
                                          c.importMarked == "unmarked" ? "" : c.importMarked, "", "",
                                          c.importToken)
                               .c_str());
        }
        {
            QFile file(root + "/SchoolConfig.xml");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(("<SchoolConfig>\r\n<GlobalFolder GlobalFolderValue=\"" + global.toStdString() +
                        "\"/>\r\n" + (c.stateSent == "-" ? "" : LastSentEntry(c.stateSent)) +
                        "</SchoolConfig>\r\n")
                           .c_str());
        }
        FakeRecordSource change;
        ASSERT_TRUE(change.SetRDEFolder(root));
        ASSERT_TRUE(change.ConfigurationChanged());
        change.m_globalFolder = global.toUtf8().constData();
        change.ChangeConfiguration();
        EXPECT_EQ(change.SQLiteTableExists(change.m_attDatabase, "DAILY_ATT"), c.survives);
        sqlite::Query record(change.m_attDatabase);
        record.Prepare("SELECT count(*) FROM sqlite_master WHERE name='BRIDGECONFIG'");
        ASSERT_TRUE(record.Step());
        if (std::string(record.StringColumn(0)) == "1") {
            record.Prepare("SELECT count(*) FROM BRIDGECONFIG WHERE ELEMENT='DAILY_ATT'");
            ASSERT_TRUE(record.Step());
            EXPECT_EQ(std::string(record.StringColumn(0)), c.survives && !c.made.empty() ? "1" : "0");
        }
    }
}

// The record of a table follows it in the cache it is written to: made with the table, under the run's
// masking; marked when rows of it are marked as sent, in the commit of the marks (a commit that marks
// no row leaves it); gone with the table.
TEST_F(AttendanceCacheTest, TheRecordOfATableFollowsItsMakingItsMarksAndItsDrop) {
    auto recordOf = [&](const char *table) {
        Rows rows;
        sqlite::Query query(Db());
        query.Prepare("SELECT ELEMENT || '|' || CREATED || '|' || ifnull(MARKED, 'NULL') || '|' || "
                      "MASKSTUDENTS || '|' || MASKSTAFF || '|' || ifnull(TAKE, 'NULL') FROM BRIDGECONFIG "
                      "WHERE ELEMENT=?1");
        query.BindText(1, table);
        while (query.Step())
            rows.push_back(query.StringColumn(0));
        return rows;
    };
    const testsupport::ScopedTimeZone zone("UTC");
    FrozenClock clock(2026, 3, 20, 9, 5, 3, 7);
    writer.m_studentMask = "Alt_Num";
    writer.StartAttTable("DAILY_ATT", false, false);
    EXPECT_EQ(recordOf("DAILY_ATT"), (Rows{"DAILY_ATT|2026-03-20 09:05:03.007+00:00|NULL|Alt_Num||none"}));

    // The marks record the consumer's take as it stands when they are made.
    Db().Execute("CREATE TABLE UPDATECONFIG (ELEMENT, UPDATED);"
                 "INSERT INTO UPDATECONFIG VALUES ('DAILY_ATT', '2026-03-20 10:00:00.000')");
    clock.Set(2026, 3, 20, 14, 0, 0, 250);
    ASSERT_EQ(Store("S1", "A"), 1);
    writer.AddAttendanceMark("DAILY_ATT", "AttTimeFrameRef", true, 1);
    writer.CommitAttendanceChanges();
    EXPECT_EQ(recordOf("DAILY_ATT"),
              (Rows{"DAILY_ATT|2026-03-20 09:05:03.007+00:00|2026-03-20 14:00:00.250+00:00|Alt_Num||at "
                    "2026-03-20 10:00:00.000"}));

    clock.Set(2026, 3, 21, 8, 0, 0);
    writer.AddAttendanceMark("DAILY_ATT", "AttTimeFrameRef", true, 0);
    writer.CommitAttendanceChanges();
    EXPECT_EQ(recordOf("DAILY_ATT"),
              (Rows{"DAILY_ATT|2026-03-20 09:05:03.007+00:00|2026-03-20 14:00:00.250+00:00|Alt_Num||at "
                    "2026-03-20 10:00:00.000"}));

    writer.DropAttTable("DAILY_ATT", true);
    EXPECT_FALSE(writer.SQLiteTableExists(Db(), "DAILY_ATT"));
    EXPECT_TRUE(recordOf("DAILY_ATT").empty());
}

// A cache of an earlier version holds a record table without the columns of the token and the take:
// the next table made there gives the record table them, and the earlier record says nothing of the
// consumer's take, so that the rule drops that table.
TEST_F(AttendanceCacheTest, AnEarlierVersionsRecordTableGainsItsColumnsAndItsRecordsKnowNoTake) {
    const testsupport::ScopedTimeZone zone("UTC");
    FrozenClock clock(2026, 3, 20, 9, 0, 0);
    QDir().mkpath(root + "/Attendance");
    {
        sqlite::Database db;
        db.OpenWithPassphrase((root + "/Attendance/Attendance.db").toUtf8().constData(), nullptr, 6);
        db.Execute(
            "CREATE TABLE BRIDGECONFIG (ELEMENT TEXT PRIMARY KEY, CREATED TEXT, MARKED TEXT, "
            "MASKSTUDENTS TEXT, MASKSTAFF TEXT);"
            "INSERT INTO BRIDGECONFIG VALUES ('DAILY_ATT', '2026-03-01 08:00:00.000+00:00', NULL, '', '')");
    }
    writer.StartAttTable("PERIOD_ATT", false, false);
    ASSERT_TRUE(writer.SQLiteTableExists(Db(), "PERIOD_ATT"));
    const AttendanceCacheRecord made = AttendanceCacheRecord::Read(Db(), AttendanceCacheSchema::Period());
    EXPECT_TRUE(made.IsRecorded());
    EXPECT_TRUE(made.IsTakeKnown());
    EXPECT_FALSE(made.HadTake());
    const AttendanceCacheRecord earlier = AttendanceCacheRecord::Read(Db(), AttendanceCacheSchema::Daily());
    EXPECT_TRUE(earlier.IsRecorded());
    EXPECT_FALSE(earlier.IsTakeKnown());
}

// A global folder reached through a link is the folder the link leads to: the cache is made there,
// and named by that folder's path.
TEST_F(AttendanceCacheTest, AGlobalFolderReachedThroughALinkIsTheFolderItLeadsTo) {
    const QString global = QFileInfo(dir.path()).canonicalFilePath() + "/global";
    QDir().mkpath(global);
    QFile::link(global, dir.path() + "/linked");
    writer.m_globalFolder = (dir.path() + "/linked/").toUtf8().constData();
    SignalRecorder recorder(writer);
    writer.ChangeConfiguration();
    EXPECT_TRUE(recorder.Has("log\t7\tAttendance: Cache file: " + global.toStdString() +
                             "/Attendance/Attendance.db\tSetAttendanceDatabase"));
    EXPECT_TRUE(QFileInfo(global + "/Attendance").isDir());
    EXPECT_FALSE(QFileInfo(global + "/Attendance").isSymLink());
    writer.StartAttTable("DAILY_ATT", false, false);
    EXPECT_TRUE(writer.SQLiteTableExists(Db(), "DAILY_ATT"));
    EXPECT_TRUE(QFile::exists(global + "/Attendance/Attendance.db"));
    EXPECT_FALSE(QFile::exists(root + "/Attendance/Attendance.db"));
    EXPECT_TRUE(recorder.With("warning\t").empty());
}

// The row statements are prepared once; a row whose statement fails is reported, and the rows after it
// are stored through statements prepared afresh.
TEST_F(AttendanceCacheTest, ARowThatFailsLeavesTheNextRowsStorable) {
    writer.StartAttTable("DAILY_ATT", false, false);
    writer.StartAttTable("PERIOD_ATT", false, false);
    Db().Execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON DAILY_ATT WHEN new.stdkey = 'BAD' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    SignalRecorder recorder(writer);
    EXPECT_EQ(Store("S1", "A"), 1);
    EXPECT_EQ(Store("BAD", "A"), -1);
    EXPECT_EQ(recorder.Logged(8).size(), 2u);
    EXPECT_EQ(Store("S2", "T"), 1);
    EXPECT_EQ(writer.UpdateAttRow("PERIOD_ATT", "S1", MakeDate(2026, 3, 5), "1", "AttPerRef", "A", "", "", "",
                                  "", "", ""),
              1);
    EXPECT_EQ(Store("S1", "E"), 1);
    EXPECT_EQ(Store("S2", ""), 1);
    EXPECT_EQ(CacheRows(Db(), "DAILY_ATT"), (Rows{"S1|2026-03-05|||NULL|E|N", "S2|2026-03-05|||||N"}));
    EXPECT_EQ(CacheRows(Db(), "PERIOD_ATT"), (Rows{"S1|2026-03-05|1|AttPerRef|NULL|A|"}));
}

// A cache SQLite calls not a database or malformed is kept aside with its journal, replaced by an
// empty one, reported to the host, and the attendance is read from the start of the school year.
TEST_F(AttendanceCacheTest, ADamagedCacheIsSetAsideAndTheWholeYearReadAgain) {
    FrozenClock clock(2026, 3, 5);
    const QString folder = root + "/Attendance";
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        const char *damage;
        QByteArray bytes;
    };
    QByteArray badHeader =
        QByteArray("SQLite format 3") + '\0' + QByteArray(84, '\x7f') + QByteArray(4000, '\0');
    const Case cases[] = {
        {"text", "not a database at all\n"},
        {"header", badHeader},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.damage);
        writer.DeleteAttendanceDatabase();
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            QFile::remove(folder + "/" + name);
        for (const char *suffix : {"", "-journal"}) {
            QFile file(folder + "/Attendance.db" + suffix);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        {
            QFile state(root + "/SchoolConfig.xml");
            ASSERT_TRUE(state.open(QIODevice::WriteOnly));
            state.write(
                "<SchoolConfig>\r\n<UpdateDate UpdateDateValue=\"01-Mar-2026\"/>\r\n</SchoolConfig>\r\n");
        }
        ASSERT_TRUE(ReadSchoolConfigUpdateDate(writer.GetRDEFolder()).IsSet());
        SignalRecorder recorder(writer);
        writer.StartAttTable("DAILY_ATT", false, false);

        const Rows errors = recorder.Logged(3);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("Attendance: The cache file is damaged (", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find("): " + (folder + "/Attendance.db").toStdString()), std::string::npos);
        const Rows warnings = recorder.With("warning\t");
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].rfind("warning\tattendance\tThe attendance cache " +
                                        (folder + "/Attendance.db").toStdString(),
                                    0),
                  0u);
        // SQLite itself discards a journal it cannot play back; one that is left goes aside too.
        QFile kept(folder + "/Attendance.db.20260305090503.corrupt");
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.bytes);
        EXPECT_FALSE(QFile::exists(folder + "/Attendance.db-journal"));
        EXPECT_FALSE(writer.m_updateDate.IsSet());
        EXPECT_EQ(Store("S1", "A"), 1);
        EXPECT_TRUE(writer.SQLiteTableExists(Db(), "DAILY_ATT"));
    }
}

// Failures that would leave attendance out of the cache while the state file moves past it end the run.
class FailedRunTest : public AttendanceCacheTest {
protected:
    // Runs an attendance extraction whose work is body; returns StartExecution's result.
    bool Run(std::function<void()> body) {
        writer.SetExecute([body](QMap<QString, QString>, int) {
            body();
            return true;
        });
        return writer.StartExecution({{"path", root}}, 2);
    }
};

TEST_F(FailedRunTest, LockedCacheFailsTheRun) {
    FrozenClock clock(2026, 3, 5);
    writer.SetRows({{"S1", "03/05/2026", "A", "N"}});
    SignalRecorder recorder(writer);
    sqlite::Database other;
    bool ok = Run([&] {
        DeclareDailyReader(writer);
        other.OpenWithPassphrase((root + "/Attendance/Attendance.db").toUtf8().constData(), nullptr, 6);
        other.Execute("BEGIN EXCLUSIVE");
        // Another program holds the cache; waiting the full busy timeout would only slow the test.
        sqlite3_busy_timeout(Db().Handle(), 50);
        writer.WriteAttendanceTable(MakeDate(2026, 3, 1), MakeDate(2026, 6, 1), RowFilter(), false);
    });
    EXPECT_FALSE(ok);
    const Rows errors = recorder.Logged(3);
    ASSERT_FALSE(errors.empty());
    // The run's transaction takes the write lock before it stores anything, so it is refused there.
    EXPECT_NE(errors.back().find("Attendance: The attendance cache " +
                                 (root + "/Attendance/Attendance.db").toStdString() +
                                 " is locked by another program: Sql Error: database is locked"),
              std::string::npos)
        << errors.back();
    other.Execute("ROLLBACK");
    EXPECT_TRUE(CacheRows(Db(), "DAILY_ATT").empty());
}

// A window whose records break off part-way fails the run: the records read before stay in the cache,
// unmarked, the state file is not written, and the window's query is closed (its reading ends).
TEST_F(FailedRunTest, AttendanceWindowThatBreaksOffFailsTheRun) {
    FrozenClock clock(2026, 3, 5);
    writer.SetRows(
        {{"S1", "03/05/2026", "A", "N"}, {"S2", "03/05/2026", "T", "N"}, {"S3", "03/05/2026", "A", "N"}});
    writer.SetReadFailure(2, "the fetch failed");
    SignalRecorder recorder(writer);
    bool ok = Run([&] {
        DeclareDailyReader(writer);
        writer.WriteAttendanceTable(MakeDate(2026, 3, 1), MakeDate(2026, 6, 1), RowFilter(), false);
    });
    EXPECT_FALSE(ok);
    const Rows errors = recorder.Logged(3);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Write Attendance Table: The records of Student Daily Attendance (03/01/2026 to "
                             "03/05/2026) could not all be read; the attendance cache was not brought up to "
                             "date: the fetch failed");
    EXPECT_EQ(writer.closeQueryCount, 1);
    EXPECT_EQ(writer.clearFilterCount, 1);
    EXPECT_FALSE(QFile::exists(root + "/SchoolConfig.xml"));
    EXPECT_EQ(CacheRows(Db(), "DAILY_ATT"), (Rows{"S1|2026-03-05|||NULL|A|N", "S2|2026-03-05|||NULL|T|N"}));
}

TEST_F(FailedRunTest, AttendanceQueryThatCannotRunFailsTheRun) {
    FrozenClock clock(2026, 3, 5);
    writer.SetOpenResult(false);
    SignalRecorder recorder(writer);
    bool ok = Run([&] {
        DeclareDailyReader(writer);
        writer.WriteAttendanceTable(MakeDate(2026, 3, 1), MakeDate(2026, 6, 1), RowFilter(), false);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(writer.openCount, 1);
    EXPECT_EQ(writer.clearFilterCount, 1);
    EXPECT_FALSE(QFile::exists(root + "/SchoolConfig.xml"));
}

} // namespace

TEST_F(FailedRunTest, RecordTheCacheRefusesInALongReadKeepsTheRecordsBeforeIt) {
    FrozenClock clock(2026, 3, 5);
    FakeRecordSource::Rows rows;
    for (int i = 1; i <= 3000; ++i)
        rows.push_back({"S" + std::to_string(10000 + i), "03/05/2026", "A", "N"});
    writer.SetRows(rows);
    SignalRecorder recorder(writer);
    bool ok = Run([&] {
        DeclareDailyReader(writer);
        Db().Execute("CREATE TRIGGER refuse BEFORE INSERT ON DAILY_ATT WHEN NEW.stdkey = 'S12345' "
                     "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
        writer.WriteAttendanceTable(MakeDate(2026, 3, 1), MakeDate(2026, 6, 1), RowFilter(), false);
    });
    EXPECT_FALSE(ok);
    const Rows errors = recorder.Logged(3);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(
        errors.back().find("Attendance: A record of student S12345 on 2026-03-05 could not be stored in "
                           "DAILY_ATT; the attendance cache is incomplete."),
        std::string::npos)
        << errors.back();
    bool sqlLogged = false, reasonLogged = false;
    for (const std::string &line : recorder.Logged(8)) {
        sqlLogged = sqlLogged || line.rfind("Attendance: Update Row: INSERT", 0) == 0;
        reasonLogged = reasonLogged || line.find("refused by the test") != std::string::npos;
    }
    EXPECT_TRUE(sqlLogged);
    EXPECT_TRUE(reasonLogged);
    // The records before the refused one are in the cache, in full; none after it.
    const Rows stored = CacheRows(Db(), "DAILY_ATT");
    ASSERT_EQ(stored.size(), 2344u);
    EXPECT_EQ(stored.front(), "S10001|2026-03-05|||NULL|A|N");
    EXPECT_EQ(stored.back(), "S12344|2026-03-05|||NULL|A|N");
}

// The marks of a commit and their record change together: a commit that fails, or a record whose write
// fails, leaves the rows unmarked and the record without marks; the next commit marks both. A record
// written after the commit would claim no marks for rows already marked as sent.
TEST_F(AttendanceCacheTest, TheMarksAndTheirRecordAreCommittedTogetherOrNotAtAll) {
    auto markedOf = [&](const char *table) {
        sqlite::Query query(Db());
        query.Prepare("SELECT ifnull(MARKED, 'NULL') FROM BRIDGECONFIG WHERE ELEMENT=?1");
        query.BindText(1, table);
        return query.Step() ? std::string(query.StringColumn(0)) : std::string("no record");
    };
    struct Case {
        const char *fault;
        std::function<void()> inject;
        std::function<void()> remove;
    };
    const Case cases[] = {
        {"the record's write fails",
         [&] {
             Db().Execute("CREATE TRIGGER refuse BEFORE UPDATE ON BRIDGECONFIG "
                          "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
         },
         [&] { Db().Execute("DROP TRIGGER refuse"); }},
        {"the commit fails",
         [&] {
             sqlite3_commit_hook(
                 Db().Handle(), [](void *) { return 1; }, nullptr);
         },
         [&] { sqlite3_commit_hook(Db().Handle(), nullptr, nullptr); }},
    };
    const testsupport::ScopedTimeZone zone("UTC");
    FrozenClock clock(2026, 3, 20, 9, 5, 3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        writer.DeleteAttendanceDatabase();
        writer.StartAttTable("DAILY_ATT", false, false);
        ASSERT_EQ(Store("S1", "A"), 1);
        ASSERT_EQ(markedOf("DAILY_ATT"), "NULL");

        clock.Set(2026, 3, 20, 14, 0, 0);
        c.inject();
        writer.AddAttendanceMark("DAILY_ATT", "AttTimeFrameRef", true, 1);
        EXPECT_THROW(writer.CommitAttendanceChanges(), XException);
        c.remove();
        EXPECT_EQ(CacheRows(Db(), "DAILY_ATT"), (Rows{"S1|2026-03-05|||NULL|A|N"}));
        EXPECT_EQ(markedOf("DAILY_ATT"), "NULL");

        clock.Set(2026, 3, 20, 15, 0, 0);
        writer.AddAttendanceMark("DAILY_ATT", "AttTimeFrameRef", true, 1);
        writer.CommitAttendanceChanges();
        EXPECT_EQ(CacheRows(Db(), "DAILY_ATT"), (Rows{"S1|2026-03-05|||A|A|N"}));
        EXPECT_EQ(markedOf("DAILY_ATT"), "2026-03-20 15:00:00.000+00:00");
    }
}

// A table is made or dropped together with its record: where the record's change fails, the table
// stays as it was, in a change of its own and in one inside the run's transaction.
TEST_F(AttendanceCacheTest, ATableAndItsRecordChangeTogetherOrNotAtAll) {
    auto recorded = [&](const char *table) {
        sqlite::Query query(Db());
        query.Prepare("SELECT 1 FROM BRIDGECONFIG WHERE ELEMENT=?1");
        query.BindText(1, table);
        return query.Step();
    };
    struct Case {
        const char *change;
        bool tableBefore;
        bool inRunTransaction;
        const char *refusedStatement;
    };
    const Case cases[] = {
        {"make", false, false, "INSERT"},
        {"make in the run's transaction", false, true, "INSERT"},
        {"drop", true, false, "DELETE"},
        {"drop in the run's transaction", true, true, "DELETE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        writer.DeleteAttendanceDatabase();
        // The period table makes the record table; the daily one is the table changed.
        writer.StartAttTable("PERIOD_ATT", false, false);
        if (c.tableBefore) {
            writer.StartAttTable("DAILY_ATT", false, false);
            ASSERT_EQ(Store("S1", "A"), 1);
        }
        ASSERT_EQ(writer.SQLiteTableExists(Db(), "DAILY_ATT"), c.tableBefore);
        ASSERT_EQ(recorded("DAILY_ATT"), c.tableBefore);
        Db().ExecuteF("CREATE TRIGGER refuse BEFORE %s ON BRIDGECONFIG WHEN %s.ELEMENT = 'DAILY_ATT' "
                      "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END",
                      c.refusedStatement, c.tableBefore ? "old" : "new");
        if (c.inRunTransaction)
            writer.BeginAttendanceChanges();
        try {
            if (c.tableBefore)
                writer.DropAttTable("DAILY_ATT", true);
            else
                writer.CreateAttTable("DAILY_ATT");
            if (c.inRunTransaction)
                writer.CommitAttendanceChanges();
        } catch (const XException &) {
        }
        // A failed change that left the run's transaction open has it ended as a failed run ends it.
        if (!sqlite3_get_autocommit(Db().Handle()))
            Db().Execute("rollback transaction");
        Db().Execute("DROP TRIGGER refuse");
        const bool table = writer.SQLiteTableExists(Db(), "DAILY_ATT");
        EXPECT_EQ(table, c.tableBefore);
        EXPECT_EQ(recorded("DAILY_ATT"), c.tableBefore);
        if (table && c.tableBefore) {
            EXPECT_EQ(CacheRows(Db(), "DAILY_ATT"), (Rows{"S1|2026-03-05|||NULL|A|N"}));
        }
    }
}
