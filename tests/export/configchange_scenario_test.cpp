// Four runs on one import folder, each a fresh writer as each run is a fresh process: the first with no
// state file, the second with nothing changed, the third with one changed attendance code, the fourth
// with a changed district, which discards the dependent files and reads the whole school year again.
#include "export/schoolconfigentry.h"
#include "fakeattendancesource.h"
#include "libraries/core/xfilespec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

class ConfigChangeScenario : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + "/import";
        source = {
            {"S1", "03/02/2026", "A", "N", "", MakeDate(2026, 3, 2)},
            {"S1", "03/16/2026", "T", "Y", "", MakeDate(2026, 3, 16)},
            {"S2", "09/15/2025", "A", "N", "", MakeDate(2025, 9, 15)},
            {"S2", "03/19/2026", "A", "N", "", MakeDate(2026, 3, 19)},
        };
    }

    // One "run" with attendance on the given day: the writer starts (configuration check), the daily
    // reader fills the cache, the export of the changed rows marks them, and the state file is saved.
    struct Run {
        bool ok = false;
        std::vector<std::string> logged7;
        std::vector<std::pair<XDate, XDate>> windows;
        Rows exported;
        Rows cacheBefore; // the cache as the run found it (after the configuration check)
        Rows cacheAfter;  // after reading, before the export marked anything
    };

    Run RunOn(int year, int month, int day, const char *district, bool attendance = true) {
        FrozenClock clock(year, month, day, 9, 5, 3);
        FakeRecordSource writer;
        SignalRecorder recorder(writer);
        ServeAttendance(writer, source);
        writer.SetDataSource("TVKDSN");
        Run run;
        writer.SetExecute([&](QMap<QString, QString>, int) {
            writer.m_district = district;
            writer.m_schoolNumber = "042";
            writer.m_schoolYear = "2026";
            writer.StartWriter();
            if (QFile::exists(root + "/Attendance/Attendance.db")) {
                writer.SetAttendanceDatabase(writer.GetRDEFolder());
                if (writer.SQLiteTableExists(writer.m_attDatabase, "DAILY_ATT"))
                    run.cacheBefore = CacheRows(writer.m_attDatabase, "DAILY_ATT");
            }
            if (attendance) {
                DeclareDailyReader(writer);
                writer.WriteAttendanceTable(schoolStart, schoolEnd, RowFilter(), false);
                EndAttendanceReader(writer);
                run.cacheAfter = CacheRows(writer.m_attDatabase, "DAILY_ATT");
                run.exported = ExportChangedRows(writer.m_attDatabase, "DAILY_ATT");
                writer.m_updateDate.SetToday();
                writer.m_updateDateTime.SetNow();
            }
            writer.SaveSchoolConfig();
            return true;
        });
        run.ok = writer.StartExecution({{"path", root}, {"appVersion_", "1.2.3"}}, attendance ? 2 : 1);
        run.logged7 = recorder.Logged(7);
        run.windows = writer.filterWindows;
        return run;
    }

    static bool Has(const Rows &lines, const std::string &line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    QTemporaryDir dir;
    QString root;
    std::vector<SourceAttendance> source;
    const XDate schoolStart = MakeDate(2025, 9, 1);
    const XDate schoolEnd = MakeDate(2026, 6, 20);
};

TEST_F(ConfigChangeScenario, FourRuns) {
    // First run: no state file, so everything counts as changed; every row is new and exported.
    Run first = RunOn(2026, 3, 20, "D1");
    ASSERT_TRUE(first.ok);
    EXPECT_TRUE(Has(first.logged7, "Bridge Configuration Changed."));
    EXPECT_FALSE(Has(first.logged7, "Bridge Configuration Did Not Change."));
    ASSERT_FALSE(first.windows.empty());
    EXPECT_EQ(first.windows.front().first, schoolStart);
    EXPECT_EQ(first.windows.front().second, MakeDate(2025, 9, 7));
    EXPECT_EQ(first.windows.back().second, MakeDate(2026, 3, 20));
    EXPECT_EQ(first.windows.size(), 34u);
    const Rows allRows = {"S1|2026-03-02|||NULL|A|N", "S1|2026-03-16|||NULL|T|Y", "S2|2025-09-15|||NULL|A|N",
                          "S2|2026-03-19|||NULL|A|N"};
    EXPECT_EQ(first.cacheAfter, allRows);
    EXPECT_EQ(first.exported, allRows);
    EXPECT_NE(ReadFileBytes(root + "/SchoolConfig.xml").find("<UpdateDate UpdateDateValue=\"19-Mar-2026\"/>"),
              std::string::npos);

    // Second run, nothing changed: one window from the stored date; the rows read again leave the cache
    // as it was, and nothing is exported.
    Run second = RunOn(2026, 3, 21, "D1");
    ASSERT_TRUE(second.ok);
    EXPECT_TRUE(Has(second.logged7, "Bridge Configuration Did Not Change."));
    EXPECT_FALSE(Has(second.logged7, "Bridge Configuration Changed."));
    ASSERT_EQ(second.windows.size(), 1u);
    EXPECT_EQ(second.windows[0].first, MakeDate(2026, 3, 19));
    EXPECT_EQ(second.windows[0].second, MakeDate(2026, 3, 21));
    EXPECT_EQ(second.cacheAfter, second.cacheBefore);
    EXPECT_TRUE(second.exported.empty());

    // Third run: one record's code changed in the source; exactly that row's new code differs.
    source[1].code = "A";
    source[1].changed = MakeDate(2026, 3, 22);
    Run third = RunOn(2026, 3, 22, "D1");
    ASSERT_TRUE(third.ok);
    EXPECT_TRUE(Has(third.logged7, "Bridge Configuration Did Not Change."));
    ASSERT_EQ(third.windows.size(), 1u);
    EXPECT_EQ(third.windows[0].first, MakeDate(2026, 3, 20));
    EXPECT_EQ(third.windows[0].second, MakeDate(2026, 3, 22));
    EXPECT_EQ(third.exported, (Rows{"S1|2026-03-16|||T|A|Y"}));

    // Fourth run, another district: the files that depend on the settings go, the cache is new, and the
    // whole school year is read again.
    QFile(root + "/Update 20260322090503.RDU").open(QIODevice::WriteOnly);
    for (const char *folder : {"PAT", "DAT", "AATP1", "AATD2"})
        QDir().mkpath(root + "/" + folder + "/inner");
    QFile(root + "/AATPX.txt").open(QIODevice::WriteOnly);
    QFile(root + "/Students.rxf").open(QIODevice::WriteOnly);
    {
        // A row the new settings' source does not hold: it must not survive the change.
        sqlite::Database db;
        db.OpenWithPassphrase((root + "/Attendance/Attendance.db").toUtf8().constData(), nullptr, 6);
        db.Execute(
            "INSERT INTO DAILY_ATT (stdkey, attdate, timeframe, header, oldcode, newcode) VALUES ('OLD', '2026-01-05', '', '', 'A', 'A')");
    }
    Run fourth = RunOn(2026, 3, 23, "D2");
    ASSERT_TRUE(fourth.ok);
    const auto changeLine =
        std::find(fourth.logged7.begin(), fourth.logged7.end(), "District Changed. Old=D1 new=D2");
    const auto changedLine =
        std::find(fourth.logged7.begin(), fourth.logged7.end(), "Bridge Configuration Changed.");
    ASSERT_NE(changeLine, fourth.logged7.end());
    ASSERT_NE(changedLine, fourth.logged7.end());
    EXPECT_LT(changeLine, changedLine);
    for (const char *gone : {"Update 20260322090503.RDU", "PAT", "DAT", "AATP1", "AATD2", "AATPX.txt"})
        EXPECT_FALSE(QFileInfo::exists(root + "/" + gone)) << gone;
    EXPECT_TRUE(QFileInfo::exists(root + "/Students.rxf"));
    EXPECT_TRUE(fourth.cacheBefore.empty());
    EXPECT_EQ(fourth.windows.front().first, schoolStart);
    EXPECT_EQ(fourth.windows.back().second, MakeDate(2026, 3, 23));
    const Rows newCache = {"S1|2026-03-02|||NULL|A|N", "S1|2026-03-16|||NULL|A|Y", "S2|2025-09-15|||NULL|A|N",
                           "S2|2026-03-19|||NULL|A|N"};
    EXPECT_EQ(fourth.cacheAfter, newCache);
    EXPECT_EQ(fourth.exported, newCache);
    EXPECT_NE(ReadFileBytes(root + "/SchoolConfig.xml").find("<LastDistrict LastDistrictValue=\"D2\"/>"),
              std::string::npos);
}

// A change seen by a run without attendance discards the stored update date-time too, so the next
// attendance run fills the new cache from the start of the school year.
TEST_F(ConfigChangeScenario, ChangeInATablesOnlyRunStillLeadsToAWholeYearOfAttendance) {
    ASSERT_TRUE(RunOn(2026, 3, 20, "D1").ok);
    Run tablesOnly = RunOn(2026, 3, 21, "D2", false);
    ASSERT_TRUE(tablesOnly.ok);
    EXPECT_TRUE(tablesOnly.windows.empty());
    const std::string state = ReadFileBytes(root + "/SchoolConfig.xml");
    EXPECT_NE(state.find("<UpdateDate UpdateDateValue=\"\"/>"), std::string::npos) << state;
    EXPECT_NE(state.find("<UpdateDateTime UpdateDateTimeValue=\"\"/>"), std::string::npos) << state;

    Run attendance = RunOn(2026, 3, 22, "D2");
    ASSERT_TRUE(attendance.ok);
    EXPECT_TRUE(Has(attendance.logged7, "Bridge Configuration Did Not Change."));
    EXPECT_EQ(attendance.windows.front().first, schoolStart);
    EXPECT_EQ(attendance.exported.size(), source.size());
}

} // namespace
