// The state file "SchoolConfig.xml": its bytes, reading it back, the configuration check, the
// deletion of what depends on the settings, and the attendance date windows.
#include "export/schoolconfigentry.h"
#include "fakerecordsource.h"
#include "libraries/core/xexception.h"
#include "libraries/core/xfilespec.h"
#include "support/scopedtimezone.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

void WriteBytes(const QString &path, const std::string &bytes) {
    QFileInfo(path).dir().mkpath(".");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

XDate Ymd(int y, int m, int d) {
    XDate date;
    date.SetYMD(y, m, d);
    return date;
}

std::string Text(const XDate &date) { return date.Format("YYYY-MM-DD").GetText(); }

// The settings of one run on a writer: district, school "042", year "2026", the data source and
// version "1.2.3".
void SetRunSettings(FakeRecordSource &run, const char *district, const char *dataSource) {
    run.m_district = district;
    run.m_schoolNumber = "042";
    run.m_schoolYear = "2026";
    run.SetDataSource(dataSource);
    run.SetRunValues({{"appVersion_", "1.2.3"}});
}

// A writer on a fresh import folder, with the settings of one run.
class StateFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + "/import";
        ASSERT_TRUE(writer.SetRDEFolder(root));
        SetRunSettings(writer, "D1", "TVKDSN");
    }

    QString Path(const char *name) const { return root + "/" + name; }
    std::string StateFile() const { return ReadFileBytes(Path("SchoolConfig.xml")); }

    QTemporaryDir dir;
    QString root;
    FakeRecordSource writer;
};

const char *const kSavedRun = "<SchoolConfig>\r\n"
                              "<GlobalFolder GlobalFolderValue=\"\"/>\r\n"
                              "<LastBridgeLogLevel LastBridgeLogLevelValue=\"7\"/>\r\n"
                              "<LastBridgeVersion LastBridgeVersionValue=\"1.2.3\"/>\r\n"
                              "<LastDSN LastDSNValue=\"TVKDSN\"/>\r\n"
                              "<LastDistrict LastDistrictValue=\"D1\"/>\r\n"
                              "<LastMasterFile LastMasterFileValue=\"\"/>\r\n"
                              "<LastMasterFolder LastMasterFolderValue=\"\"/>\r\n"
                              "<LastSchoolNumber LastSchoolNumberValue=\"042\"/>\r\n"
                              "<LastSchoolYear LastSchoolYearValue=\"2026\"/>\r\n"
                              "<LastSecurityFile LastSecurityFileValue=\"\"/>\r\n"
                              "<OverlapInDays OverlapValue=\"14\"/>\r\n"
                              "<UpdateDate UpdateDateValue=\"16-Dec-2026\"/>\r\n"
                              "<UpdateDateTime UpdateDateTimeValue=\"16-Dec-2026 9:05:03\"/>\r\n"
                              "<ZEP ZEPValue=\"\"/>\r\n"
                              "<LastMaskStaff LastMaskStaffValue=\"\"/>\r\n"
                              "<LastMaskStudents LastMaskStudentsValue=\"\"/>\r\n"
                              "</SchoolConfig>\r\n";

TEST_F(StateFileTest, SavedFileIsByteExactAndReadsBackIntoTheSameSettings) {
    FrozenClock clock(2026, 12, 17, 9, 5, 3);
    writer.m_updateDate = Ymd(2026, 12, 17);
    XDateTime now;
    now.SetNow();
    writer.m_updateDateTime = now;
    writer.m_overlap = "14";

    writer.SaveSchoolConfig();
    EXPECT_EQ(StateFile(), kSavedRun);
    EXPECT_EQ(writer.m_schoolConfig.GetCount(), 0);

    XFileSpec folder(writer.GetRDEFolder());
    XVector entries(5, CompareSchoolConfigEntries);
    ReadSchoolConfig(folder, entries);
    ASSERT_EQ(entries.GetCount(), 16);
    EXPECT_STREQ(entries.GetAtAs<SchoolConfigEntry>(0)->GetElement().GetText(), "GlobalFolder");
    EXPECT_STREQ(entries.GetAtAs<SchoolConfigEntry>(4)->GetValue().GetText(), "D1");
    DeleteSchoolConfigEntries(entries);

    EXPECT_EQ(Text(ReadSchoolConfigUpdateDate(folder)), "2026-12-16");
    EXPECT_STREQ(ReadSchoolConfigUpdateDateTime(folder).Format("YYYY-MM-DD HH:NN:SS").GetText(),
                 "2026-12-16 9:05:03");
    EXPECT_STREQ(ReadSchoolConfigOverlap(folder).GetText(), "14");

    // The same settings again, the district in another case: nothing changed, and nothing logged.
    SignalRecorder recorder(writer);
    writer.m_district = "d1";
    EXPECT_FALSE(writer.ConfigurationChanged());
    EXPECT_TRUE(recorder.Logged(7).empty());
}

// A setting that holds markup, quotes, a TAB or a byte beyond ASCII is stored escaped where it must
// be and reads back as it was, so the next run with the same settings finds no change.
TEST_F(StateFileTest, SavedValuesAreEscapedAndReadBackUnchanged) {
    FrozenClock clock(2026, 12, 17, 9, 5, 3);
    writer.m_district = "D&1 <north>";
    writer.m_schoolNumber = "042 \xE9t\xE9";
    writer.SetDataSource("TVK \"main\"\tDSN");
    writer.m_updateDate = Ymd(2026, 12, 17);
    XDateTime now;
    now.SetNow();
    writer.m_updateDateTime = now;
    writer.m_overlap = "14";

    writer.SaveSchoolConfig();
    EXPECT_EQ(StateFile(), "<SchoolConfig>\r\n"
                           "<GlobalFolder GlobalFolderValue=\"\"/>\r\n"
                           "<LastBridgeLogLevel LastBridgeLogLevelValue=\"7\"/>\r\n"
                           "<LastBridgeVersion LastBridgeVersionValue=\"1.2.3\"/>\r\n"
                           "<LastDSN LastDSNValue=\"TVK &quot;main&quot;&#9;DSN\"/>\r\n"
                           "<LastDistrict LastDistrictValue=\"D&amp;1 &lt;north&gt;\"/>\r\n"
                           "<LastMasterFile LastMasterFileValue=\"\"/>\r\n"
                           "<LastMasterFolder LastMasterFolderValue=\"\"/>\r\n"
                           "<LastSchoolNumber LastSchoolNumberValue=\"042 \xE9t\xE9\"/>\r\n"
                           "<LastSchoolYear LastSchoolYearValue=\"2026\"/>\r\n"
                           "<LastSecurityFile LastSecurityFileValue=\"\"/>\r\n"
                           "<OverlapInDays OverlapValue=\"14\"/>\r\n"
                           "<UpdateDate UpdateDateValue=\"16-Dec-2026\"/>\r\n"
                           "<UpdateDateTime UpdateDateTimeValue=\"16-Dec-2026 9:05:03\"/>\r\n"
                           "<ZEP ZEPValue=\"\"/>\r\n"
                           "<LastMaskStaff LastMaskStaffValue=\"\"/>\r\n"
                           "<LastMaskStudents LastMaskStudentsValue=\"\"/>\r\n"
                           "</SchoolConfig>\r\n");

    XVector entries(5, CompareSchoolConfigEntries);
    ReadSchoolConfig(XFileSpec(writer.GetRDEFolder()), entries);
    EXPECT_EQ(StoredSchoolConfigValue(entries, "LastDSN"), "TVK \"main\"\tDSN");
    EXPECT_EQ(StoredSchoolConfigValue(entries, "LastDistrict"), "D&1 <north>");
    DeleteSchoolConfigEntries(entries);
    SignalRecorder recorder(writer);
    EXPECT_FALSE(writer.ConfigurationChanged());
    EXPECT_TRUE(recorder.Logged(7).empty());
}

TEST_F(StateFileTest, StoredDatesFollowTheDateTimeWhenTheDateIsUnset) {
    struct Case {
        const char *name;
        XDate date;
        XDateTime dateTime;
        const char *updateDate;
        const char *updateDateTime;
    };
    const Case cases[] = {
        {"date from the date-time", XDate(), XDateTime(Ymd(2026, 3, 5), XTime()), "04-Mar-2026",
         "04-Mar-2026 0:00:00"},
        {"day 0 counts as unset", Ymd(1600, 1, 1), XDateTime(Ymd(2026, 3, 5), XTime()), "04-Mar-2026",
         "04-Mar-2026 0:00:00"},
        {"neither set", XDate(), XDateTime(), "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writer.m_updateDate = c.date;
        writer.m_updateDateTime = c.dateTime;
        writer.SaveSchoolConfig();
        const std::string file = StateFile();
        EXPECT_NE(file.find(std::string("<UpdateDate UpdateDateValue=\"") + c.updateDate + "\"/>\r\n"),
                  std::string::npos)
            << file;
        EXPECT_NE(
            file.find(std::string("<UpdateDateTime UpdateDateTimeValue=\"") + c.updateDateTime + "\"/>\r\n"),
            std::string::npos)
            << file;
    }
}

TEST_F(StateFileTest, MissingForeignOrShortFileCountsAsChangedWithoutALogLine) {
    std::string shortFile = kSavedRun;
    const std::string zep = "<ZEP ZEPValue=\"\"/>\r\n";
    shortFile.erase(shortFile.find(zep), zep.size());
    std::string foreign = kSavedRun;
    foreign.replace(foreign.find("<SchoolConfig>"), 14, "<OtherConfig>");

    struct Case {
        const char *name;
        bool present;
        std::string bytes;
    };
    const Case cases[] = {
        {"missing", false, ""},
        {"empty", true, ""},
        {"foreign root", true, foreign},
        {"13 entries", true, shortFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Path("SchoolConfig.xml"));
        if (c.present)
            WriteBytes(Path("SchoolConfig.xml"), c.bytes);
        SignalRecorder recorder(writer);
        EXPECT_TRUE(writer.ConfigurationChanged());
        EXPECT_TRUE(recorder.Logged(7).empty());
        // Reading never creates the file.
        EXPECT_EQ(QFile::exists(Path("SchoolConfig.xml")), c.present);
    }
    // A foreign file gives no values to the single readers either.
    WriteBytes(Path("SchoolConfig.xml"), foreign);
    EXPECT_FALSE(ReadSchoolConfigUpdateDate(writer.GetRDEFolder()).IsSet());
    EXPECT_STREQ(ReadSchoolConfigOverlap(writer.GetRDEFolder()).GetText(), "");
}

TEST_F(StateFileTest, ChangedSettingsAreLoggedInFileOrder) {
    WriteBytes(Path("SchoolConfig.xml"), kSavedRun);
    writer.SetDataSource("OtherDSN");
    writer.SetRunValues({{"appVersion_", "1.2.4"}});
    SignalRecorder recorder(writer);
    EXPECT_TRUE(writer.ConfigurationChanged());
    EXPECT_EQ(recorder.Logged(7), (std::vector<std::string>{"Version Changed. Old=1.2.3 new=1.2.4",
                                                            "DSN Changed. Old=TVKDSN new=OtherDSN"}));

    writer.SetDataSource("TVKDSN");
    writer.SetRunValues({{"appVersion_", "1.2.3"}});
    writer.m_district = "D2";
    recorder.Clear();
    EXPECT_TRUE(writer.ConfigurationChanged());
    EXPECT_EQ(recorder.Logged(7), (std::vector<std::string>{"District Changed. Old=D1 new=D2"}));
}

// The masking settings are compared like the others; a file written before they were recorded (the
// fourteen entries alone) is complete and reads as unmasked.
TEST_F(StateFileTest, MaskingSettingsAreComparedAndAnOldFileReadsAsUnmasked) {
    std::string oldFile = kSavedRun;
    for (const char *line : {"<LastMaskStaff LastMaskStaffValue=\"\"/>\r\n",
                             "<LastMaskStudents LastMaskStudentsValue=\"\"/>\r\n"})
        oldFile.erase(oldFile.find(line), std::string(line).size());
    std::string masked = kSavedRun;
    masked.replace(masked.find("LastMaskStudentsValue=\"\""), 25, "LastMaskStudentsValue=\"Alt_Num\"");

    struct Case {
        const char *name;
        std::string stored;
        const char *studentMask;
        const char *staffMask;
        bool changed;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"old file, unmasked", oldFile, "", "", false, {}},
        {"old file, students masked",
         oldFile,
         "Alt_Num",
         "",
         true,
         {"Student Mask Changed. Old= new=Alt_Num"}},
        {"old file, staff masked", oldFile, "", "Alt_Num", true, {"Staff Mask Changed. Old= new=Alt_Num"}},
        {"unmasked, both masked",
         kSavedRun,
         "Alt_Num",
         "Alt_Num",
         true,
         {"Student Mask Changed. Old= new=Alt_Num", "Staff Mask Changed. Old= new=Alt_Num"}},
        {"masked, same column in another case", masked, "alt_num", "", false, {}},
        {"masked, other column", masked, "Other", "", true, {"Student Mask Changed. Old=Alt_Num new=Other"}},
        {"masked, switched off", masked, "", "", true, {"Student Mask Changed. Old=Alt_Num new="}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path("SchoolConfig.xml"), c.stored);
        writer.m_studentMask = c.studentMask;
        writer.m_staffMask = c.staffMask;
        EXPECT_EQ(writer.ConfigurationWillChange(), c.changed);
        SignalRecorder recorder(writer);
        EXPECT_EQ(writer.ConfigurationChanged(), c.changed);
        EXPECT_EQ(recorder.Logged(7), c.lines);
    }

    // Another change and the masking together: the masking's line comes last, as its entries do.
    WriteBytes(Path("SchoolConfig.xml"), kSavedRun);
    writer.m_district = "D2";
    writer.m_studentMask = "Alt_Num";
    writer.m_staffMask = "";
    SignalRecorder recorder(writer);
    EXPECT_TRUE(writer.ConfigurationChanged());
    EXPECT_EQ(recorder.Logged(7), (std::vector<std::string>{"District Changed. Old=D1 new=D2",
                                                            "Student Mask Changed. Old= new=Alt_Num"}));

    // A run saves its masking after the fourteen entries, which keep their lines and order.
    writer.m_district = "D1";
    writer.m_staffMask = "Tea_Alt";
    writer.SaveSchoolConfig();
    const std::string saved = StateFile();
    const std::string tail = "<ZEP ZEPValue=\"\"/>\r\n"
                             "<LastMaskStaff LastMaskStaffValue=\"Tea_Alt\"/>\r\n"
                             "<LastMaskStudents LastMaskStudentsValue=\"Alt_Num\"/>\r\n"
                             "</SchoolConfig>\r\n";
    ASSERT_GE(saved.size(), tail.size());
    EXPECT_EQ(saved.substr(saved.size() - tail.size()), tail) << saved;
    std::vector<std::string> elements;
    for (size_t at = saved.find("\r\n<"); at != std::string::npos && saved[at + 3] != '/';
         at = saved.find("\r\n<", at + 2))
        elements.push_back(saved.substr(at + 3, saved.find(' ', at) - at - 3));
    EXPECT_EQ(elements, (std::vector<std::string>{
                            "GlobalFolder", "LastBridgeLogLevel", "LastBridgeVersion", "LastDSN",
                            "LastDistrict", "LastMasterFile", "LastMasterFolder", "LastSchoolNumber",
                            "LastSchoolYear", "LastSecurityFile", "OverlapInDays", "UpdateDate",
                            "UpdateDateTime", "ZEP", "LastMaskStaff", "LastMaskStudents"}));
}

// The question asked ahead of the writer's start (for the progress total) logs nothing and keeps
// nothing: the writer's own check afterwards logs its lines once.
TEST_F(StateFileTest, QuestionAheadOfTheWriterLeavesNoTrace) {
    WriteBytes(Path("SchoolConfig.xml"), kSavedRun);
    writer.SetDataSource("OtherDSN");
    SignalRecorder recorder(writer);
    EXPECT_TRUE(writer.ConfigurationWillChange());
    EXPECT_TRUE(writer.ConfigurationWillChange());
    EXPECT_TRUE(recorder.Logged(7).empty());
    EXPECT_EQ(writer.m_schoolConfig.GetCount(), 0);
    EXPECT_EQ(StateFile(), kSavedRun);
    EXPECT_TRUE(writer.ConfigurationChanged());
    EXPECT_EQ(recorder.Logged(7), (std::vector<std::string>{"DSN Changed. Old=TVKDSN new=OtherDSN"}));

    for (const char *missing : {"missing", "incomplete"}) {
        SCOPED_TRACE(missing);
        QFile::remove(Path("SchoolConfig.xml"));
        if (std::string(missing) == "incomplete")
            WriteBytes(Path("SchoolConfig.xml"),
                       "<SchoolConfig>\r\n<ZEP ZEPValue=\"\"/>\r\n</SchoolConfig>\r\n");
        EXPECT_TRUE(writer.ConfigurationWillChange());
    }
}

// A global folder whose cache holds both tables, made under the masking and each taken by its
// consumer two hours before the frozen 2026-03-20 12:00, after their rows were last marked by the run
// of kRunToken, so that, where the state file names that run's send as the latest, only a change of
// the masking drops them; withRows gives each a row.
void MakeGlobalCacheTakenLately(const QString &global, bool withRows, const std::string &studentMask = "",
                                const std::string &staffMask = "") {
    QDir(global).removeRecursively();
    QDir().mkpath(global + "/Attendance");
    sqlite::Database db;
    db.OpenWithPassphrase((global + "/Attendance/Attendance.db").toUtf8().constData(), nullptr, 6);
    db.Execute("CREATE TABLE DAILY_ATT (stdkey); CREATE TABLE PERIOD_ATT (stdkey);"
               "CREATE TABLE UPDATECONFIG (ELEMENT, UPDATED);"
               "INSERT INTO UPDATECONFIG VALUES ('DAILY_ATT', '2026-03-20 10:00:00.000');"
               "INSERT INTO UPDATECONFIG VALUES ('PERIOD_ATT', '2026-03-20 10:00:00.000');");
    for (const char *table : {"DAILY_ATT", "PERIOD_ATT"})
        db.Execute(CacheRecordSql(table, "2026-03-19 08:00:00.000+00:00", "2026-03-20 09:00:00.000+00:00",
                                  studentMask, staffMask, kRunToken)
                       .c_str());
    if (withRows)
        db.Execute("INSERT INTO DAILY_ATT VALUES ('1001'); INSERT INTO PERIOD_ATT VALUES ('1001');");
}

// A cache table of the global folder that its consumer took lately survives a change of the settings,
// but not a change of the masking: its rows would keep the keys of the other masking.
TEST_F(StateFileTest, MaskingChangeDropsTheGlobalCacheTablesHoweverLatelyTheyWereTaken) {
    const testsupport::ScopedTimeZone zone("UTC");
    FrozenClock clock(2026, 3, 20, 12, 0, 0);
    const QString global = dir.path() + "/global";
    struct Case {
        const char *name;
        const char *dataSource;
        const char *studentMask;
        bool stored13; // an incomplete file: no change lines, but the masking is still compared
        bool dropped;
    };
    const Case cases[] = {
        {"data source changed", "OtherDSN", "", false, false},
        {"masking switched on", "TVKDSN", "Alt_Num", false, true},
        {"masking switched on, incomplete file", "TVKDSN", "Alt_Num", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MakeGlobalCacheTakenLately(global, true);
        std::string stored = kSavedRun;
        stored.replace(stored.find("GlobalFolderValue=\"\""), 20,
                       "GlobalFolderValue=\"" + global.toStdString() + "/\"");
        if (c.stored13)
            stored.erase(stored.find("<ZEP "), std::string("<ZEP ZEPValue=\"\"/>\r\n").size());
        stored.insert(stored.find("</SchoolConfig>"), LastSentEntry(kRunToken));
        WriteBytes(Path("SchoolConfig.xml"), stored);

        FakeRecordSource run;
        ASSERT_TRUE(run.SetRDEFolder(root));
        SetRunSettings(run, "D1", c.dataSource);
        run.m_studentMask = c.studentMask;
        run.StartWriter();
        ASSERT_TRUE(run.m_attDatabase.IsOpen());
        for (const char *table : {"DAILY_ATT", "PERIOD_ATT"})
            EXPECT_EQ(run.SQLiteTableExists(run.m_attDatabase, table), !c.dropped) << table;
        run.m_attDatabase.Close();
    }
}

// A change replaces the state file before it deletes anything else: by one that holds only the global
// folder and the masking the state file recorded, so that a change that fails later leaves the folder
// to the next run; without a global folder it leaves none. Once the global cache's tables are dropped,
// the file records this run's masking instead. The file is incomplete, so the next run changes the
// configuration again, and the masking it records decides whether the global cache's tables are
// dropped however lately they were taken: the keys of the tables are those of that masking.
TEST_F(StateFileTest, AChangeLeavesOnlyTheGlobalFolderAndTheMaskingUntilItsRunSucceeds) {
    const testsupport::ScopedTimeZone zone("UTC");
    FrozenClock clock(2026, 3, 20, 12, 0, 0);
    const QString global = dir.path() + "/global";
    const std::string globalValue = global.toStdString() + "/";
    auto storedWith = [](const std::string &folder) {
        std::string stored = kSavedRun;
        stored.replace(stored.find("GlobalFolderValue=\"\""), 20, "GlobalFolderValue=\"" + folder + "\"");
        return stored;
    };
    // With the token of the latest send, when sent names one.
    auto kept = [&](const char *staffMask, const char *studentMask, const std::string &sent = "") {
        return "<SchoolConfig>\r\n<GlobalFolder GlobalFolderValue=\"" + globalValue +
               "\"/>\r\n<LastMaskStaff LastMaskStaffValue=\"" + staffMask +
               "\"/>\r\n<LastMaskStudents LastMaskStudentsValue=\"" + studentMask + "\"/>\r\n" +
               (sent.empty() ? "" : LastSentEntry(sent)) + "</SchoolConfig>\r\n";
    };
    const std::string keptOld = kept("", "");
    // The change's own token once no table is left in the global cache.
    const std::string keptNew = kept("Tea_Alt", "Alt_Num", "<token>");
    // The state file as the change's steps find it: when the state file has been reset, and when the
    // global folder's cache is opened for its drops. "-" for none.
    struct Seen {
        std::string atReset = "-";
        std::string atGlobalOpen = "-";
    };
    auto startRun = [&](FakeRecordSource &run, const char *studentMask, const char *staffMask, Seen &seen) {
        ASSERT_TRUE(run.SetRDEFolder(root));
        SetRunSettings(run, "D2", "TVKDSN");
        run.m_studentMask = studentMask;
        run.m_staffMask = staffMask;
        auto stateNow = [&] { return QFile::exists(Path("SchoolConfig.xml")) ? StateFile() : "none"; };
        QObject::connect(
            &run, &FakeRecordSource::writeLog, [&](int, const QString &message, const QString &) {
                if (message.startsWith("Replaced SchoolConfig, keeping") || message == "Deleted SchoolConfig")
                    seen.atReset = stateNow();
                if (message.startsWith("Attendance: Cache file: "))
                    seen.atGlobalOpen = stateNow();
            });
        run.StartWriter();
        run.m_attDatabase.Close();
    };
    struct Case {
        const char *name;
        std::string stored;
        std::string atReset;
        std::string atGlobalOpen;
        const char *left; // the state file the change leaves; nullptr: none
    };
    const Case cases[] = {
        {"a global folder", storedWith(globalValue), keptOld, keptOld, keptNew.c_str()},
        {"no global folder", kSavedRun, "none", "-", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(global).removeRecursively();
        QDir().mkpath(global);
        WriteBytes(Path("SchoolConfig.xml"), c.stored);
        WriteBytes(Path("Update 20260301090503.RDU"), "an earlier update\r\n");
        FakeRecordSource change;
        Seen seen;
        startRun(change, "Alt_Num", "Tea_Alt", seen);
        EXPECT_EQ(seen.atReset, c.atReset);
        EXPECT_EQ(seen.atGlobalOpen, c.atGlobalOpen);
        EXPECT_FALSE(QFile::exists(Path("Update 20260301090503.RDU")));
        if (c.left) {
            EXPECT_EQ(WithTokenShown(StateFile()), c.left);
        } else {
            EXPECT_FALSE(QFile::exists(Path("SchoolConfig.xml")));
        }
    }

    struct Next {
        const char *name;
        const std::string &stored;
        const char *studentMask;
        const char *staffMask;
        bool dropped;
    };
    // The latest send was the marks of the tables, which their consumer took after them.
    const std::string keptNewSent = kept("Tea_Alt", "Alt_Num", kRunToken);
    const std::string keptOldSent = kept("", "", kRunToken);
    const Next nexts[] = {
        {"after the drops, the same masking", keptNewSent, "Alt_Num", "Tea_Alt", false},
        {"after the drops, the masking switched back", keptNewSent, "", "", true},
        {"before the drops, the same masking", keptOldSent, "Alt_Num", "Tea_Alt", true},
        {"before the drops, the masking switched back", keptOldSent, "", "", false},
    };
    for (const Next &n : nexts) {
        SCOPED_TRACE(n.name);
        WriteBytes(Path("SchoolConfig.xml"), n.stored);
        // The tables hold the keys of the masking the state file records.
        const bool newMasking = &n.stored == &keptNewSent;
        MakeGlobalCacheTakenLately(global, false, newMasking ? "Alt_Num" : "", newMasking ? "Tea_Alt" : "");
        FakeRecordSource next;
        SignalRecorder recorder(next);
        ASSERT_TRUE(next.SetRDEFolder(root));
        EXPECT_EQ(ReadSchoolConfigGlobalFolder(next.GetRDEFolder()).GetText(), globalValue);
        Seen seen;
        startRun(next, n.studentMask, n.staffMask, seen);
        const std::vector<std::string> informational = recorder.Logged(7);
        EXPECT_NE(std::find(informational.begin(), informational.end(), "Bridge Configuration Changed."),
                  informational.end());
        sqlite::Database db;
        db.OpenWithPassphrase((global + "/Attendance/Attendance.db").toUtf8().constData(), nullptr, 6);
        for (const char *table : {"DAILY_ATT", "PERIOD_ATT"})
            EXPECT_EQ(next.SQLiteTableExists(db, table), !n.dropped) << table;
        // The tables' token where they were kept, else the change's own.
        EXPECT_EQ(WithTokenShown(StateFile()), kept(n.staffMask, n.studentMask, "<token>"));
    }
}

// A school's import folder whose runs are made in the test's process, beside a consumer that takes
// the global folder's daily table whole and follows the folder's update files. A run reads the codes
// of its source (student key to code, on one day), sends the rows that differ from what its cache
// marked, marks them and saves the state file, as a run of the program does.
class SchoolFolder {
public:
    using Codes = std::map<std::string, std::string>;

    explicit SchoolFolder(const QString &root) : m_root(root) {}

    // A state file of a run of district D1 that names the global folder, as a run that ended well left it.
    void NameGlobalFolder(const QString &global, const std::string &sent = "") const {
        std::string stored = kSavedRun;
        stored.replace(stored.find("GlobalFolderValue=\"\""), 20,
                       "GlobalFolderValue=\"" + global.toStdString() + "/\"");
        if (!sent.empty())
            stored.insert(stored.find("</SchoolConfig>"), LastSentEntry(sent));
        WriteBytes(m_root + "/SchoolConfig.xml", stored);
    }
    // Names another global folder in the state file as it stands; an empty one clears the setting.
    void RenameGlobalFolder(const QString &from, const QString &to) const {
        auto value = [](const QString &folder) {
            return "GlobalFolderValue=\"" + (folder.isEmpty() ? "" : folder.toStdString() + "/") + "\"";
        };
        std::string state = ReadFileBytes(m_root + "/SchoolConfig.xml");
        const std::string old = value(from);
        ASSERT_NE(state.find(old), std::string::npos) << state;
        state.replace(state.find(old), old.size(), value(to));
        WriteBytes(m_root + "/SchoolConfig.xml", state);
    }

    // A run with the settings of the district (a change when it differs from the last run's); its
    // update file waits in the folder. Returns the rows it sent.
    Codes Run(const char *district, const Codes &source) {
        FakeRecordSource run;
        EXPECT_TRUE(run.SetRDEFolder(m_root));
        SetRunSettings(run, district, "TVKDSN");
        run.StartWriter();
        run.StartAttTable("DAILY_ATT", false, false);
        for (const auto &row : source)
            EXPECT_EQ(run.UpdateAttRow("DAILY_ATT", row.first.c_str(), Ymd(2026, 3, 5), "", "",
                                       row.second.c_str(), "R1", "N", "1", "0", "", ""),
                      1);
        Codes sent;
        {
            sqlite::Query changed(run.m_attDatabase);
            changed.Prepare(
                "SELECT stdkey, newcode FROM DAILY_ATT WHERE oldcode IS NULL OR oldcode <> newcode");
            while (changed.Step())
                sent[changed.StringColumn(0)] = changed.StringColumn(1);
        }
        run.AddAttendanceMark("DAILY_ATT", "AttTimeFrameRef", true, static_cast<int>(sent.size()));
        run.CommitAttendanceChanges();
        run.SaveSchoolConfig();
        run.CloseAttendanceDatabase();
        m_unread.push_back(sent);
        return sent;
    }

    // The consumer's part: takes the global folder's daily table at the frozen clock, recording the take
    // in UTC, or reads the update files waiting in the folder and deletes them.
    void Take(const QString &global) {
        sqlite::Database db;
        db.OpenWithPassphrase((global + "/Attendance/Attendance.db").toUtf8().constData(), nullptr, 6);
        m_held.clear();
        sqlite::Query rows(db);
        rows.Prepare("SELECT stdkey, newcode FROM DAILY_ATT");
        while (rows.Step())
            m_held[rows.StringColumn(0)] = rows.StringColumn(1);
        db.Execute("CREATE TABLE IF NOT EXISTS UPDATECONFIG (ELEMENT, UPDATED)");
        db.Execute("DELETE FROM UPDATECONFIG");
        db.Execute(("INSERT INTO UPDATECONFIG VALUES ('DAILY_ATT', '" +
                    std::string(XInstant::Now().Text().Left(23).GetText()) + "Z')")
                       .c_str());
    }
    void ReadUpdateFiles() {
        for (const Codes &file : m_unread)
            for (const auto &row : file)
                m_held[row.first] = row.second;
        m_unread.clear();
    }
    const Codes &Held() const { return m_held; }

private:
    QString m_root;
    std::vector<Codes> m_unread;
    Codes m_held;
};

// A change keeps the global folder's table only when the latest send of this import folder, by any run
// into any cache, was that very table's marks, made by this folder's own change; no clock tells that.
// Each case leads the consumer to hold a code the source no longer has, from an update file that the
// table does not hold, and a change that kept the table would send nothing for it: the consumer must
// end up holding the source's code.
TEST_F(StateFileTest, AChangeKeepsAGlobalTableOnlyWhenTheFoldersLatestSendWasItsMarks) {
    const testsupport::ScopedTimeZone zone("UTC");
    const QString g1 = dir.path() + "/g1";
    const QString g2 = dir.path() + "/g2";
    const SchoolFolder::Codes te = {{"1007", "TE"}};
    struct Case {
        const char *name;
        void (*steps)(SchoolFolder &school, FrozenClock &clock, const QString &root, const QString &g1,
                      const QString &g2);
    };
    const Case cases[] = {
        {"a change into another global folder in between",
         [](SchoolFolder &school, FrozenClock &clock, const QString &, const QString &g1, const QString &g2) {
             clock.Set(2026, 3, 2, 9, 0, 0);
             school.RenameGlobalFolder(g1, g2);
             school.Run("D3", {{"1007", "A"}});
             // The code goes back; on day 20 the consumer takes g1, then reads the day-1 file.
             clock.Set(2026, 3, 20, 10, 0, 0);
             school.Take(g1);
             school.ReadUpdateFiles();
             school.RenameGlobalFolder(g2, g1);
             clock.Set(2026, 3, 20, 10, 10, 0);
         }},
        {"another school's change on the shared folder in between",
         [](SchoolFolder &school, FrozenClock &clock, const QString &root, const QString &g1,
            const QString &) {
             clock.Set(2026, 3, 2, 9, 0, 0);
             school.Run("D2", {{"1007", "A"}});
             // The consumer takes the shared folder; the other school's change keeps its tables and
             // marks a row of its own there.
             clock.Set(2026, 3, 3, 10, 0, 0);
             school.Take(g1);
             SchoolFolder other(root + "-other");
             other.NameGlobalFolder(g1);
             clock.Set(2026, 3, 3, 10, 10, 0);
             other.Run("D2", {{"1007", "TE"}, {"2001", "A"}});
             // The code goes back; days later the consumer takes again, then reads this school's file.
             clock.Set(2026, 3, 5, 10, 0, 0);
             school.Take(g1);
             school.ReadUpdateFiles();
             clock.Set(2026, 3, 5, 10, 10, 0);
         }},
        {"the setting cleared for a plain run that sends, then named again",
         [](SchoolFolder &school, FrozenClock &clock, const QString &, const QString &g1, const QString &) {
             school.RenameGlobalFolder(g1, QString());
             clock.Set(2026, 3, 2, 9, 0, 0);
             school.Run("D2", {{"1007", "A"}});
             school.RenameGlobalFolder(QString(), g1);
             clock.Set(2026, 3, 3, 10, 0, 0);
             school.Take(g1);
             school.ReadUpdateFiles();
             clock.Set(2026, 3, 3, 10, 10, 0);
         }},
        {"a plain run whose cache is removed by hand afterwards",
         [](SchoolFolder &school, FrozenClock &clock, const QString &root, const QString &g1,
            const QString &) {
             clock.Set(2026, 3, 2, 9, 0, 0);
             school.Run("D2", {{"1007", "A"}});
             ASSERT_TRUE(QFile::remove(root + "/Attendance/Attendance.db"));
             clock.Set(2026, 3, 3, 10, 0, 0);
             school.Take(g1);
             school.ReadUpdateFiles();
             clock.Set(2026, 3, 3, 10, 10, 0);
         }},
        {"a plain run with the clock put right after a change 3 minutes fast",
         [](SchoolFolder &school, FrozenClock &clock, const QString &, const QString &g1, const QString &) {
             // The change ran at 08:03 by its clock; the plain run's marks come before them.
             clock.Set(2026, 3, 1, 8, 1, 0);
             school.Run("D2", {{"1007", "A"}});
             clock.Set(2026, 3, 1, 8, 20, 0);
             school.Take(g1);
             school.ReadUpdateFiles();
             clock.Set(2026, 3, 1, 8, 30, 0);
         }},
        {"a plain run with the clock set back an hour",
         [](SchoolFolder &school, FrozenClock &clock, const QString &, const QString &g1, const QString &) {
             clock.Set(2026, 3, 1, 7, 4, 0);
             school.Run("D2", {{"1007", "A"}});
             clock.Set(2026, 3, 1, 8, 20, 0);
             school.Take(g1);
             school.ReadUpdateFiles();
             clock.Set(2026, 3, 1, 8, 30, 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root).removeRecursively();
        QDir(root + "-other").removeRecursively();
        for (const QString &global : {g1, g2}) {
            QDir(global).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(global));
        }
        SchoolFolder school(root);
        school.NameGlobalFolder(g1);
        // The first change into g1, at 08:03.
        FrozenClock clock(2026, 3, 1, 8, 3, 0);
        EXPECT_EQ(school.Run("D2", te), te);
        school.ReadUpdateFiles();
        c.steps(school, clock, root, g1, g2);
        ASSERT_EQ(school.Held().at("1007"), "A") << "the consumer holds the code the source no longer has";
        school.Run("D4", te);
        school.ReadUpdateFiles();
        EXPECT_EQ(school.Held().at("1007"), "TE");
    }
}

// A change that keeps no table of the global cache, here one into another global folder that sends
// nothing, records its own token as the latest send: no table of the first folder holds it, so a
// change back there keeps none of them.
TEST_F(StateFileTest, AChangeThatKeepsNoGlobalTableRecordsItsOwnTokenAsTheLatestSend) {
    const testsupport::ScopedTimeZone zone("UTC");
    FrozenClock clock(2026, 3, 20, 12, 0, 0);
    const QString g1 = dir.path() + "/g1";
    const QString g2 = dir.path() + "/g2";
    MakeGlobalCacheTakenLately(g1, true);
    QDir(g2).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(g2));
    SchoolFolder school(root);
    school.NameGlobalFolder(g2, kRunToken);
    EXPECT_EQ(school.Run("D2", {}), SchoolFolder::Codes());
    const std::string state = StateFile();
    EXPECT_EQ(state.find(kRunToken), std::string::npos) << state;
    EXPECT_NE(WithTokenShown(state).find(LastSentEntry("<token>")), std::string::npos) << state;
}

// What the state file says of the latest send is what the run knows at its end: a change that made the
// tables anew replaces a latest send that was not known, and a later change whose consumer took the
// tables after their marks, with nothing sent since, keeps them and sends nothing again.
TEST_F(StateFileTest, AChangeThatMadeTheTablesAnewReplacesALatestSendThatWasNotKnown) {
    const testsupport::ScopedTimeZone zone("UTC");
    const QString global = dir.path() + "/global";
    const SchoolFolder::Codes te = {{"1007", "TE"}, {"1008", "A"}};
    for (const char *stored : {"unknown", "2026-02-27 08:00:00.000"}) {
        SCOPED_TRACE(stored);
        QDir(root).removeRecursively();
        MakeGlobalCacheTakenLately(global, true);
        SchoolFolder school(root);
        school.NameGlobalFolder(global, stored);
        FrozenClock clock(2026, 3, 20, 12, 0, 0);
        EXPECT_EQ(school.Run("D2", te), te) << "the tables were made anew";
        EXPECT_EQ(StateFile().find("unknown"), std::string::npos) << StateFile();
        clock.Set(2026, 3, 20, 12, 7, 0);
        school.Take(global);
        clock.Set(2026, 3, 20, 12, 10, 0);
        EXPECT_EQ(school.Run("D3", te), SchoolFolder::Codes()) << "the tables were kept";
    }
}

TEST_F(StateFileTest, SingleReadersTakeTheLastDateAndTheFirstOverlap) {
    WriteBytes(Path("SchoolConfig.xml"), "<SchoolConfig>\r\n"
                                         "<UpdateDate UpdateDateValue=\"01-Mar-2026\"/>\r\n"
                                         "<OverlapInDays OverlapValue=\"7\"/>\r\n"
                                         "<UpdateDate UpdateDateValue=\"05-Mar-2026\"/>\r\n"
                                         "<OverlapInDays OverlapValue=\"9\"/>\r\n"
                                         "<UpdateDateTime UpdateDateTimeValue=\"not a date\"/>\r\n"
                                         "<GlobalFolder GlobalFolderValue=\"/srv/rook/\"/>\r\n"
                                         "</SchoolConfig>\r\n");
    const XFileSpec &folder = writer.GetRDEFolder();
    EXPECT_EQ(Text(ReadSchoolConfigUpdateDate(folder)), "2026-03-05");
    EXPECT_TRUE(ReadSchoolConfigUpdateDateTime(folder).IsUnset());
    EXPECT_STREQ(ReadSchoolConfigOverlap(folder).GetText(), "7");
    EXPECT_STREQ(ReadSchoolConfigGlobalFolder(folder).GetText(), "/srv/rook/");

    // Kept as stored, also a value that names no folder a path can hold, so that the state file keeps
    // the administrator's setting.
    struct Case {
        const char *stored;
        const char *read;
    };
    const Case cases[] = {{"/srv/rook", "/srv/rook"}, {"./relative/", "./relative/"}, {"", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        WriteBytes(Path("SchoolConfig.xml"),
                   std::string("<SchoolConfig>\r\n<GlobalFolder GlobalFolderValue=\"") + c.stored +
                       "\"/>\r\n</SchoolConfig>\r\n");
        EXPECT_STREQ(ReadSchoolConfigGlobalFolder(folder).GetText(), c.read);
    }
}

// A stored global folder that a path cannot hold whole is found with the value as written, so that a
// run can refuse it rather than use the folder its lossy path names: a "?" a reference became is not
// the "?" of a folder so named. SQLite's path counts in bytes of UTF-8, where "€" (Windows-1252 0x80)
// takes three.
TEST_F(StateFileTest, AGlobalFolderThatNoPathCanHoldIsFoundAsWritten) {
    const std::string references = "/srv/&#1096;&#1082;&#1086;&#1083;&#1072;";
    const std::string at = "/" + std::string(227, 'g');
    // 479 bytes in UTF-8 with 158 euro signs and "/srv/"; one more is 482.
    const std::string atBytes = "/srv/" + std::string(158, '\x80');
    std::string euroReferences = "/srv/";
    for (int i = 0; i < 158; ++i)
        euroReferences += "&#8364;";
    struct Case {
        const char *label;
        std::string stored; // bytes in the file
        std::string found;  // "" when a path holds it
    };
    const Case cases[] = {
        {"references beyond Windows-1252", references, references},
        {"an emoji by a hexadecimal reference", "/srv/&#x1F600;", "/srv/&#x1F600;"},
        {"UTF-8 bytes beyond Windows-1252", "/srv/\xD1\x88\xD0\xBA\xD0\xBE\xD0\xBB\xD0\xB0", references},
        {"UTF-8 bytes of an emoji", "/srv/a\xF0\x9F\x98\x80", "/srv/a&#128512;"},
        {"a literal ?????", "/srv/?????", ""},
        {"a reference to \"?\"", "/srv/&#63;", ""},
        {"Windows-1252 bytes", "/srv/Sch\xFCle", ""},
        {"references within Windows-1252", "/srv/&#233;&#x20AC;", ""},
        {"the longest path", at, ""},
        {"the longest path with its final /", at + "/", ""},
        {"one character more", at + "g", at + "g"},
        {"far longer", "/" + std::string(400, 'g'), "/" + std::string(400, 'g')},
        {"the most bytes in UTF-8", atBytes, ""},
        {"the most bytes with its final /", atBytes + "/", ""},
        {"one letter of three bytes more", atBytes + "\x80", atBytes + "\x80"},
        {"the most bytes by references", euroReferences, ""},
        {"one more by a reference", euroReferences + "&#8364;", euroReferences + "&#8364;"},
        {"none", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        WriteBytes(Path("SchoolConfig.xml"), "<SchoolConfig>\r\n<GlobalFolder GlobalFolderValue=\"" +
                                                 c.stored + "\"/>\r\n</SchoolConfig>\r\n");
        EXPECT_EQ(std::string(FindUnholdableGlobalFolder(writer.GetRDEFolder(), 228, 479).GetText()),
                  c.found);
    }
}

// The global folder is the folder its value leads to, through links as a share is often reached; a
// value that leads to no folder gives none, with the reason, and the reason in UTF-8 that names that
// folder whole: a name that Windows-1252 lacks letters of is named there alone.
TEST_F(StateFileTest, GlobalFolderIsTheFolderItsValueLeadsTo) {
    const QString real = dir.path() + "/global";
    QDir().mkpath(real);
    QFile::link(real, dir.path() + "/linked");
    QFile::link(dir.path() + "/linked", dir.path() + "/linked-twice");
    QFile::link(dir.path() + "/missing", dir.path() + "/dangling");
    QFile::link("global", dir.path() + "/relative-link");
    WriteBytes(dir.path() + "/plain", "x");

    // The folder of the longest path that leaves room for the cache's names, and one a character longer.
    const std::string base = QFileInfo(dir.path()).canonicalFilePath().toStdString();
    const std::string fits = base + "/" + std::string(228 - base.size() - 1, 'g');
    const std::string tooLong = fits + "h";
    QDir().mkpath(QString::fromStdString(fits));
    QDir().mkpath(QString::fromStdString(tooLong));
    QFile::link(QString::fromStdString(tooLong), dir.path() + "/too-long");
    // Few enough characters, but too many bytes of UTF-8 for SQLite's path: two names of 80 euro
    // signs each (a name holds at most 255 bytes).
    std::string euros;
    for (int i = 0; i < 80; ++i)
        euros += "\xE2\x82\xAC";
    const std::string manyBytes = base + "/" + euros + "/" + euros;
    QDir().mkpath(QString::fromStdString(manyBytes));
    QFile::link(QString::fromStdString(manyBytes), dir.path() + "/many-bytes");
    const std::string cyrillic = base + "/школа";
    QDir().mkpath(QString::fromStdString(cyrillic));
    QFile::link(QString::fromStdString(cyrillic), dir.path() + "/cyrillic");

    struct Case {
        std::string value;
        std::string folder; // "" when none
        std::string reason;
        std::string named = ""; // the reason in UTF-8, where it is not the reason's letters alone
    };
    const std::string lacks =
        " whose name has letters that Windows-1252 lacks, which no path of this program can hold.";
    const std::string global = base + "/global/";
    const std::string notFound = "The system cannot find the file specified.";
    const Case cases[] = {
        {base + "/global/", global, ""},
        {base + "/global", global, ""},
        {base + "/linked/", global, ""},
        {base + "/linked", global, ""},
        {base + "/linked-twice/", global, ""},
        {base + "/relative-link", global, ""},
        {base + "/linked/../global", global, ""},
        {fits, fits + "/", ""},
        {base + "/too-long", "", "It leads to " + tooLong + ", which no path of this program can hold."},
        {base + "/many-bytes", "",
         "It leads to " + base + "/" + std::string(80, '\x80') + "/" + std::string(80, '\x80') +
             ", which no path of this program can hold.",
         "It leads to " + manyBytes + ", which no path of this program can hold."},
        {base + "/cyrillic", "", "It leads to a folder" + lacks, "It leads to " + cyrillic + "," + lacks},
        {base + "/missing/", "", notFound},
        {base + "/dangling", "", notFound},
        {base + "/plain", "", "It is not a folder."},
        {base + "/plain/sub", "", "The system cannot find the path specified."},
        {"global/", "", "It is not an absolute path."},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        XString reason;
        std::string named;
        const XFileSpec folder = FindGlobalCacheFolder(c.value.c_str(), 228, 479, reason, &named);
        EXPECT_STREQ(folder.GetPath(), c.folder.c_str());
        EXPECT_STREQ(reason.GetText(), c.reason.c_str());
        EXPECT_EQ(named, c.named.empty() ? c.reason : c.named);
    }
}

TEST_F(StateFileTest, ConfigurationChangeDeletesOnlyWhatDependsOnTheSettingsInsideTheImportFolder) {
    // Outside the import folder: targets of links that must survive.
    const QString outside = dir.path() + "/outside";
    WriteBytes(outside + "/keep.rdu", "keep");
    WriteBytes(outside + "/dir/inner.txt", "inner");
    WriteBytes(outside + "/PAT/inner.txt", "pat");
    WriteBytes(dir.path() + "/PAT/beside.txt", "beside");

    // Inside: what goes, and what stays.
    WriteBytes(Path("Update 20261217090503.RDU"), "u1");
    WriteBytes(Path("old.rdu"), "u2");
    WriteBytes(Path("Students.rxf"), "s");
    WriteBytes(Path("SchoolConfig.xml"), kSavedRun);
    WriteBytes(Path("PAT/a.txt"), "a");
    WriteBytes(Path("DAT/sub/b.txt"), "b");
    WriteBytes(Path("AATP1/c.txt"), "c");
    WriteBytes(Path("AATD/d.txt"), "d");
    WriteBytes(Path("AATPX.txt"), "e");
    WriteBytes(Path("aatdlower/f.txt"), "f");
    WriteBytes(Path("XAATP/g.txt"), "g");
    QDir().mkpath(Path("folder.rdu"));
    WriteBytes(Path("Attendance/Attendance.db"), "db");
    WriteBytes(Path("Attendance/Attendance.db-journal"), "j");
    WriteBytes(Path("Attendance/Attendance.db-wal"), "w");
    WriteBytes(Path("Attendance/Attendance.db-shm"), "s");
    WriteBytes(Path("Attendance/other.txt"), "o");
    QFile::link(outside + "/keep.rdu", Path("link.rdu"));
    QFile::link(outside + "/dir", Path("AATPlink"));

    SignalRecorder recorder(writer);
    writer.ChangeConfiguration();

    // The state file goes first. AATP1, AATPX.txt and AATPlink each leave two lines; AATD and
    // aatdlower none.
    const std::vector<std::string> trace = {"Changed FileName to SchoolConfig",
                                            "Deleted SchoolConfig",
                                            "DeleteUpdateFiles: Assigned import folder",
                                            "Deleted rdu files",
                                            "Got Parent Folder",
                                            "Appended PAT",
                                            "Found PAT Folder",
                                            "Deleted PAT Folder",
                                            "Reset RDE Folder",
                                            "Appended DAT Folder",
                                            "Found DAT Folder",
                                            "Deleted DAT Folder",
                                            "Assigned AATP Iterator",
                                            "Iterating AATP Folder",
                                            "Deleted AATP Folder",
                                            "Iterating AATP Folder",
                                            "Deleted AATP Folder",
                                            "Iterating AATP Folder",
                                            "Deleted AATP Folder",
                                            "Assigned AATD Iterator"};
    EXPECT_EQ(recorder.Logged(8), trace);
    for (const std::string &line : recorder.With("log\t8\t"))
        EXPECT_EQ(line.back(), '\t') << line; // every line with an empty source

    for (const char *gone : {"Update 20261217090503.RDU", "old.rdu", "SchoolConfig.xml", "PAT", "DAT",
                             "AATP1", "AATD", "AATPX.txt", "aatdlower", "link.rdu", "AATPlink",
                             "Attendance/Attendance.db", "Attendance/Attendance.db-journal",
                             "Attendance/Attendance.db-wal", "Attendance/Attendance.db-shm"}) {
        SCOPED_TRACE(gone);
        EXPECT_FALSE(QFileInfo(Path(gone)).exists() || QFileInfo(Path(gone)).isSymLink());
    }
    for (const char *kept : {"Students.rxf", "XAATP/g.txt", "folder.rdu", "Attendance/other.txt"}) {
        SCOPED_TRACE(kept);
        EXPECT_TRUE(QFileInfo::exists(Path(kept)));
    }
    EXPECT_EQ(ReadFileBytes(outside + "/keep.rdu"), "keep");
    EXPECT_EQ(ReadFileBytes(outside + "/dir/inner.txt"), "inner");
    EXPECT_EQ(ReadFileBytes(dir.path() + "/PAT/beside.txt"), "beside");

    // A PAT that is a link: the link goes, its target stays whole.
    QFile::link(outside + "/PAT", Path("PAT"));
    writer.ChangeConfiguration();
    EXPECT_FALSE(QFileInfo(Path("PAT")).isSymLink());
    EXPECT_EQ(ReadFileBytes(outside + "/PAT/inner.txt"), "pat");
}

// Names with no Windows-1252 form go like any other; an update file no path can reach (its name is no
// UTF-8) fails the deletion instead of staying behind unnoticed.
TEST_F(StateFileTest, ConfigurationChangeLeavesNoUpdateFileOfAnyName) {
    const char *const omega = "\xCE\xA9"; // U+03A9 as it is on disk
    for (const QString &name :
         {QString("Update %1.RDU"), QString("PAT/%1/%1.txt"), QString("AATP%1/x.txt"), QString("AATD%1.txt")})
        WriteBytes(Path("") + name.arg(QString::fromUtf8(omega)), "x");
    writer.ChangeConfiguration();
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});

    WriteBytes(Path("Update 1.RDU"), "u");
    const std::string invalid = root.toStdString() + "/\xFF.rdu"; // a byte that is no UTF-8
    FILE *file = std::fopen(invalid.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    try {
        writer.ChangeConfiguration();
        ADD_FAILURE() << "no error";
    } catch (const XException &e) {
        const std::string text = e.what();
        EXPECT_EQ(
            text.rfind(
                "Error: Failed while trying to remove RDU Files.\n Please manually remove all .rdu files from the Import Directory, and try extracting again.\n",
                0),
            0u)
            << text;
        EXPECT_NE(text.find("\nExiting Extractor."), std::string::npos);
    }
    EXPECT_FALSE(QFile::exists(Path("Update 1.RDU")));
    std::remove(invalid.c_str());
}

TEST_F(StateFileTest, LinkedCacheFolderIsRemovedAsALink) {
    const QString outside = dir.path() + "/elsewhere";
    WriteBytes(outside + "/Attendance.db", "foreign");
    QFile::link(outside, Path("Attendance"));
    writer.ChangeConfiguration();
    EXPECT_FALSE(QFileInfo(Path("Attendance")).isSymLink());
    EXPECT_EQ(ReadFileBytes(outside + "/Attendance.db"), "foreign");
}

// A folder in the cache file's place cannot be deleted: the change finds it before anything goes and
// fails with the cache's error, the state file kept. The deletion itself, meeting it, says so and
// raises.
TEST_F(StateFileTest, CacheThatCannotBeDeletedFailsTheRun) {
    // A folder in the cache file's place, holding a sub-folder deletion leaves alone.
    QDir().mkpath(Path("Attendance/Attendance.db/.keep"));
    WriteBytes(Path("SchoolConfig.xml"), kSavedRun);
    SignalRecorder recorder(writer);
    try {
        writer.ChangeConfiguration();
        FAIL() << "no error";
    } catch (const XException &e) {
        const std::string cache = Path("Attendance/Attendance.db").toStdString();
        EXPECT_EQ(std::string(e.what()), "Attendance: The attendance cache " + cache +
                                             " could not be read, and was left as it is: " + cache +
                                             " is not a regular file");
    }
    EXPECT_EQ(StateFile(), kSavedRun);

    EXPECT_THROW(writer.DeleteAttendanceDatabase(), XException);
    EXPECT_TRUE(recorder.Has("log\t8\tAttendance: Database could not be deleted\t"));
    EXPECT_TRUE(QDir(Path("Attendance/Attendance.db/.keep")).exists());
}

TEST(AttendanceDateWindowTest, WindowsWalkTheSchoolYearWeekByWeek) {
    FrozenClock clock(2026, 3, 20);
    struct Case {
        const char *name;
        XDate cursor;
        XDate schoolStart;
        XDate schoolEnd;
        bool includeToday;
        std::vector<std::string> windows; // "start..end" each, the last one returning true
    };
    const XDate start = Ymd(2025, 9, 1);
    const XDate end = Ymd(2026, 6, 20);
    const Case cases[] = {
        {"weekly up to today",
         Ymd(2026, 3, 1),
         start,
         end,
         false,
         {"2026-03-01..2026-03-07", "2026-03-07..2026-03-13", "2026-03-13..2026-03-19",
          "2026-03-19..2026-03-20"}},
        {"include today",
         Ymd(2026, 3, 1),
         start,
         end,
         true,
         {"2026-03-01..2026-03-07", "2026-03-07..2026-03-13", "2026-03-13..2026-03-19",
          "2026-03-19..2026-03-21"}},
        {"cursor after the limit", Ymd(2026, 4, 2), start, end, false, {"2026-03-20..2026-03-20"}},
        {"cursor after the limit, include today",
         Ymd(2026, 4, 2),
         start,
         end,
         true,
         {"2026-03-20..2026-03-21"}},
        {"unset cursor starts at the school start",
         XDate(),
         Ymd(2026, 3, 10),
         end,
         false,
         {"2026-03-10..2026-03-16", "2026-03-16..2026-03-20"}},
        {"school year over",
         Ymd(2026, 6, 18),
         Ymd(2025, 9, 1),
         Ymd(2026, 3, 15),
         false,
         {"2026-03-15..2026-03-15"}},
        {"day-0 school start", Ymd(1600, 1, 1), Ymd(1600, 1, 1), end, false, {"..2026-03-20"}},
        // Without a school start, never a walk from the year 1600: one window up to the limit.
        {"unset school start and cursor", XDate(), XDate(), end, false, {"..2026-03-20"}},
        {"unset school start, day-0 cursor", Ymd(1600, 1, 1), XDate(), end, true, {"..2026-03-21"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        XDate cursor = c.cursor;
        std::vector<std::string> windows;
        bool last = false;
        while (!last && windows.size() < 100) {
            XDate from, to;
            last = AttendanceDateWindow(cursor, from, to, c.schoolStart, c.schoolEnd, c.includeToday);
            windows.push_back(Text(from) + ".." + Text(to));
            EXPECT_EQ(cursor, to);
        }
        EXPECT_EQ(windows, c.windows);
    }
}

} // namespace
