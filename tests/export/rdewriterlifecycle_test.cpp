// The steps that bracket a run: the start of the writer with its configuration check, and the finish.
#include "fakerecordsource.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A writer on the temporary folder (or on folder) with the settings of one run.
    void Configure(FakeRecordSource &writer, const char *district, const QString &folder = QString()) {
        ASSERT_TRUE(writer.SetRDEFolder(folder.isNull() ? dir.path() : folder));
        QMap<QString, QString> values;
        values["appVersion_"] = "1.2.3";
        writer.SetRunValues(values);
        writer.m_district = district;
        writer.m_schoolNumber = "'1'";
        writer.m_schoolYear = "2026";
        writer.SetDataSource("TVK");
    }
    QString Path(const char *name) const { return dir.path() + "/" + name; }

    FrozenClock clock{2026, 12, 17};
    QTemporaryDir dir;
};

} // namespace

TEST_F(LifecycleTest, FirstStartCountsAsAChange) {
    FakeRecordSource writer;
    Configure(writer, "D1");
    writer.m_updateDate.SetYMD(2026, 12, 1);
    SignalRecorder host(writer);
    writer.StartWriter();
    const int start = host.IndexOf("log\t7\tStarting RDE Writer\t");
    const int changed = host.IndexOf("log\t7\tBridge Configuration Changed.\t");
    const int folder = host.IndexOf("log\t7\tImport Folder: " + dir.path().toStdString() + "/\t");
    EXPECT_EQ(start, 0);
    EXPECT_GT(changed, start);
    EXPECT_GT(folder, changed);
    EXPECT_FALSE(writer.m_updateDate.IsSet());
}

TEST_F(LifecycleTest, FinishSavesTheStateThatTheNextStartFindsUnchanged) {
    {
        FakeRecordSource first;
        Configure(first, "D1");
        first.m_updateDateTime = XDateTime(XDate("YYYY-MM-DD", "2026-12-17"), XTime(9 * 3600000));
        first.StartTable("Students", "Students.rxf");
        SignalRecorder host(first);
        first.FinishExtraction();
        const std::vector<std::string> tail = {"inc_progress\tExport complete.", "log\t5\tExport complete.\t",
                                               "bridge_complete"};
        ASSERT_GE(host.lines.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(host.lines.end() - 3, host.lines.end()), tail);
        EXPECT_EQ(first.GetHeaders().GetCount(), 0);
        EXPECT_TRUE(QFile::exists(Path("SchoolConfig.xml")));
    }
    QFile update(Path("Update 20261216090503.RDU"));
    ASSERT_TRUE(update.open(QIODevice::WriteOnly));
    update.close();

    FakeRecordSource second;
    Configure(second, "d1"); // the district's case does not count
    second.m_updateDate.SetYMD(2026, 12, 16);
    SignalRecorder host(second);
    second.StartWriter();
    EXPECT_TRUE(host.Has("log\t7\tBridge Configuration Did Not Change.\t"));
    EXPECT_TRUE(second.m_updateDate.IsSet());
    EXPECT_TRUE(update.exists());
}

TEST_F(LifecycleTest, ChangedSettingsDiscardTheUpdatesAndTheLastExportTime) {
    {
        FakeRecordSource first;
        Configure(first, "D1");
        first.FinishExtraction();
    }
    QFile update(Path("Update 20261216090503.RDU"));
    ASSERT_TRUE(update.open(QIODevice::WriteOnly));
    update.close();

    FakeRecordSource second;
    Configure(second, "D2");
    second.m_updateDate.SetYMD(2026, 12, 16);
    second.m_updateDateTime = XDateTime(XDate("YYYY-MM-DD", "2026-12-16"), XTime(0));
    SignalRecorder host(second);
    second.StartWriter();
    EXPECT_TRUE(host.Has("log\t7\tDistrict Changed. Old=D1 new=D2\t"));
    EXPECT_TRUE(host.Has("log\t7\tBridge Configuration Changed.\t"));
    EXPECT_FALSE(update.exists());
    EXPECT_FALSE(QFile::exists(Path("SchoolConfig.xml")));
    // The whole school year is read again, also by an attendance run after a tables-only run.
    EXPECT_FALSE(second.m_updateDate.IsSet());
    EXPECT_TRUE(second.m_updateDateTime.IsUnset());
}

// A start removes what killed runs and commands left under the program's temporary names. A user's name
// among them that is too long for a path below the folder is told, by its name, and the sweep goes on
// past it: with the other entries of its pattern and with the patterns after it.
TEST_F(LifecycleTest, ANameTooLongToRemoveIsToldAndTheOtherLeftoversAreRemoved) {
    // A folder of 215 characters, the longest a run takes: a name of 46 has no room below it.
    QString folder = QDir(dir.path()).absolutePath();
    while (folder.size() < 215)
        folder += "/" + QString(std::min(99, 215 - folder.size() - 1), QLatin1Char('f'));
    ASSERT_EQ(folder.size(), 215);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString usersFirst = "A" + QString(37, QLatin1Char('a')) + ".rxf.tmp";
    const QString usersLast = "Z" + QString(37, QLatin1Char('z')) + ".rxf.tmp";
    ASSERT_EQ(usersFirst.size(), 46);
    const QStringList users = {usersFirst, usersLast};
    const QStringList leftovers = {"Update 20261219000000.RDU.tmp", "Students.rxf.tmp", "TVK.RDE.tmp",
                                   "SchoolConfig.xml.tmp", "Data ExtractorStatus.tmp.tmp-4194303-0123abcd"};
    for (const QString &name : users + leftovers) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    }
    FakeRecordSource writer;
    Configure(writer, "D1", folder);
    QMap<QString, QString> values;
    values["appShortName_"] = "TVK";
    writer.SetRunValues(values);
    SignalRecorder host(writer);
    writer.StartWriter();

    const std::vector<std::string> warnings = host.With("log\t4\t");
    ASSERT_EQ(warnings.size(), 2u);
    for (int i = 0; i < users.size(); ++i)
        EXPECT_EQ(warnings[size_t(i)],
                  "log\t4\tUnfinished files could not be removed: The name of " + folder.toStdString() + "/" +
                      users[i].toStdString() +
                      " is too long for a path of this program: Appended length (46) would make path "
                      "length exceed maximum 45. Give the folder a shorter path or the entry a shorter "
                      "name.\t");
    for (const QString &name : leftovers)
        EXPECT_FALSE(QFile::exists(folder + "/" + name)) << name.toStdString();
    for (const QString &name : users)
        EXPECT_TRUE(QFile::exists(folder + "/" + name)) << name.toStdString();
    EXPECT_TRUE(host.Has("log\t7\tImport Folder: " + folder.toStdString() + "/\t"));
}
