// The RDU update file: its name, its frame, that no run overwrites another run's file, and that it
// reaches its name only when whole: written under a temporary name, removed when the run gives it up,
// and a killed run's leftover removed by the next run.
#include "fakeattendancesource.h"
#include "identityfixture.h"

#include "libraries/core/xtextfile.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class UpdateTest : public IdentityWriterTest {
protected:
    QStringList UpdateFiles() const { return QDir(dir.path()).entryList({"*.RDU"}, QDir::Files, QDir::Name); }
    QStringList AllFiles() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
};

} // namespace

TEST_F(UpdateTest, FileWithoutSectionsHoldsTheFrame) {
    XTextFile file;
    writer.StartUpdateFile(&file);
    EXPECT_TRUE(writer.IsUpdateMode());
    EXPECT_EQ(writer.m_updateFile, &file);
    writer.CloseUpdateFile();
    EXPECT_EQ(writer.m_updateFile, nullptr);
    EXPECT_TRUE(writer.IsUpdateMode());

    ASSERT_EQ(UpdateFiles(), QStringList{"Update 20261217090503.RDU"});
    const std::string expected = FileHeader() + "#pragma update \"20261217090503\"\r\n\r\n" + Pragmas() + R +
                                 "// Import Files and Headers\r\n//\r\n\r\n" + Timing();
    EXPECT_EQ(File("Update 20261217090503.RDU"), expected);
}

// Two runs in one second: the second waits for the next second instead of replacing the first's
// updates.
TEST_F(UpdateTest, NameTakenInTheSameSecondMovesToTheNextSecond) {
    XTextFile first;
    writer.StartUpdateFile(&first);
    writer.StartTable("Daily", "StudentDailyAtt.rxf");
    writer.SetRows({{"S1"}});
    writer.AddColumnSpec(nullptr, "", writer.Column(0));
    writer.WriteTable();
    writer.EndTable();
    writer.CloseUpdateFile();
    const std::string firstBytes = File("Update 20261217090503.RDU");

    FakeRecordSource second;
    ASSERT_TRUE(second.SetRDEFolder(dir.path()));
    XTextFile other;
    second.StartUpdateFile(&other);
    second.CloseUpdateFile();

    const QStringList expected = {"Update 20261217090503.RDU", "Update 20261217090504.RDU"};
    EXPECT_EQ(UpdateFiles(), expected);
    EXPECT_EQ(File("Update 20261217090503.RDU"), firstBytes);
    EXPECT_NE(firstBytes.find("S1\r\n"), std::string::npos);
}

TEST_F(UpdateTest, NameCarriesTheStampAcrossMidnight) {
    clock.Set(2026, 12, 31, 23, 59, 59, 500);
    QFile taken(dir.path() + "/Update 20261231235959.RDU");
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("keep");
    taken.close();
    XTextFile file;
    writer.StartUpdateFile(&file);
    writer.CloseUpdateFile();
    EXPECT_TRUE(QFile::exists(dir.path() + "/Update 20270101000000.RDU"));
    EXPECT_EQ(File("Update 20261231235959.RDU"), "keep");
}

TEST_F(UpdateTest, RealClockWaitsForTheNextSecond) {
    win32::ClearTestClock();
    XTextFile a, b;
    writer.StartUpdateFile(&a);
    writer.CloseUpdateFile();
    writer.StartUpdateFile(&b);
    writer.CloseUpdateFile();
    EXPECT_EQ(UpdateFiles().size(), 2);
}

TEST_F(UpdateTest, CloseWithoutAnOpenFileChangesNothing) {
    writer.CloseUpdateFile();
    EXPECT_TRUE(UpdateFiles().isEmpty());
    EXPECT_FALSE(writer.IsUpdateMode());
}

// While it is written the file has a name that no "*.RDU" pattern matches (in any case); the rename
// gives it its own name once the timing block is in.
TEST_F(UpdateTest, AFileIsNamedOnlyWhenItIsWhole) {
    XTextFile file;
    writer.StartUpdateFile(&file);
    EXPECT_EQ(AllFiles(), QStringList{"Update 20261217090503.RDU.tmp"});
    for (const char *pattern : {"*.RDU", "*.rdu", "*.Rdu"})
        EXPECT_TRUE(QDir(dir.path()).entryList({pattern}, QDir::Files).isEmpty()) << pattern;
    writer.CloseUpdateFile();
    EXPECT_EQ(AllFiles(), QStringList{"Update 20261217090503.RDU"});
    EXPECT_NE(File("Update 20261217090503.RDU").find(Timing()), std::string::npos);
}

TEST_F(UpdateTest, AGivenUpFileIsRemovedAndItsMarksForgotten) {
    writer.StartAttTable("DAILY_ATT", false, false);
    writer.EndTable();
    ASSERT_EQ(
        writer.UpdateAttRow("DAILY_ATT", "S1", MakeDate(2026, 12, 16), "", "", "A", "", "", "", "", "", ""),
        1);
    XTextFile file;
    writer.StartUpdateFile(&file);
    file.Write("partial");
    writer.AddAttendanceMark("DAILY_ATT", "AttTimeFrameRef", true, 1);
    writer.AbandonUpdateFile();
    EXPECT_EQ(writer.m_updateFile, nullptr);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(AllFiles(), QStringList{});
    EXPECT_EQ(CacheRows(writer.m_attDatabase, "DAILY_ATT"),
              (std::vector<std::string>{"S1|2026-12-16|||NULL|A|"}));
    // Nothing is pending any more.
    writer.AbandonUpdateFile();
    writer.CloseUpdateFile();
    EXPECT_EQ(AllFiles(), QStringList{});
}

TEST_F(UpdateTest, TheNextRunRemovesAKilledRunsUnfinishedFileOnly) {
    const char *const kept[] = {"Notes.tmp", "Update.tmp", "Update 20261216080000.RDU.tmp.bak"};
    for (const char *name : {"Update 20261216080000.RDU.tmp", "update 20261216080001.rdu.TMP"})
        ASSERT_TRUE(QFile(dir.path() + "/" + name).open(QIODevice::WriteOnly));
    for (const char *name : kept)
        ASSERT_TRUE(QFile(dir.path() + "/" + name).open(QIODevice::WriteOnly));
    SignalRecorder recorder(writer);
    writer.StartWriter();
    QStringList expected;
    for (const char *name : kept)
        expected << name;
    expected.sort();
    EXPECT_EQ(AllFiles(), expected);
    EXPECT_EQ(recorder.With("log\t7\tRemoving the unfinished update file of an earlier run: ").size(), 2u);
}
