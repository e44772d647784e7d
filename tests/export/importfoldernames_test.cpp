// The table of the names below the import folder and the longest folder path that follows from it.
#include "export/importfoldernames.h"

#include "libraries/core/xfile.h"
#include "libraries/core/xfilespec.h"
#include "libraries/sqlitewrapper/cpp/database.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>

namespace {

// The figures a run is refused by: the status file's private temporary name at the highest process
// number ("Data ExtractorStatus.tmp.tmp-4194303-xxxxxxxx", 45 characters) leaves 215 for the folder;
// a log whose school value has more than five characters takes one more off for each.
TEST(ImportFolderNames, TheLongestFolderPathFollowsFromTheLongestName) {
    struct Case {
        const char *label;
        RunFileNames names;
        int longest;
    };
    const Case cases[] = {
        {"the program's defaults", RunFileNames(), 215},
        {"the bridge's names and a log of school 101",
         {"Data ExtractorStatus.tmp", "finished_bridge.tmp", "TVK", "TVK-101-2026-12-19.log"},
         215},
        {"a log of a school of five characters", {"", "", "", "TVK-12345-2026-12-19.log"}, 215},
        {"a log of a school of six characters", {"", "", "", "TVK-123456-2026-12-19.log"}, 214},
        {"a longer status file", {"Longer Data ExtractorStatus.tmp", "", "", ""}, 208},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(LongestImportFolderPath(c.names), c.longest);
    }
    // Below the global folder only the cache's names count: "Attendance/Attendance.db-journal".
    EXPECT_EQ(LongestGlobalFolderPath(), 228);
}

// Every row's longest name fits below a folder of the longest path, in the path of its reach, and the
// longest of them fills it; a folder one character longer leaves that one no room.
TEST(ImportFolderNames, EveryNameFitsBelowTheLongestFolderAndTheLongestFillsIt) {
    const RunFileNames names{"Data ExtractorStatus.tmp", "finished_bridge.tmp", "TVK",
                             "TVK-101-2026-12-19.log"};
    const int longest = LongestImportFolderPath(names);
    const std::string folder = "/" + std::string(size_t(longest - 1), 'f') + "/";
    int filled = 0;
    for (int i = 0; i < kImportFolderNameCount; ++i) {
        const ImportFolderName &row = kImportFolderNames[i];
        const std::string name = LongestImportFolderName(row, names).GetText();
        SCOPED_TRACE(name);
        ASSERT_FALSE(name.empty());
        const int room = LongestPathOf(row.reach) - int(folder.size());
        EXPECT_LE(int(name.size()), room);
        filled += int(name.size()) == room;
        if (row.reach == NameReach::kNative)
            continue;
        // The same name in a file spec: its room is the path's.
        XFileSpec spec(folder.c_str());
        EXPECT_NO_THROW(spec.SetName(name.c_str()));
    }
    EXPECT_EQ(filled, 1);

    struct Reach {
        NameReach reach;
        int path;
    };
    const Reach reaches[] = {{NameReach::kHeld, XFileSpec::kMaxPathLength},
                             {NameReach::kOpened, XFile::kMaxOpenPath - 1}};
    for (const Reach &r : reaches)
        EXPECT_EQ(LongestPathOf(r.reach), r.path);
}

// The names the table writes out, so that a reader sees what each row counts.
TEST(ImportFolderNames, TheRowsNameTheFilesAsTheyAreWritten) {
    const RunFileNames names{"Data ExtractorStatus.tmp", "finished_bridge.tmp", "TVK",
                             "TVK-101-2026-12-19.log"};
    struct Case {
        NameSource source;
        const char *text;
        NameForm form;
        const char *name;
    };
    const Case cases[] = {
        {NameSource::kText, "Attendance/Attendance.db", NameForm::kCacheFiles,
         "Attendance/Attendance.db-journal"},
        {NameSource::kText, "Attendance/Attendance.db", NameForm::kSetAside,
         "Attendance/Attendance.db-journal.YYYYMMDDHHNNSS.corrupt"},
        {NameSource::kText, "Update YYYYMMDDHHNNSS.RDU", NameForm::kTemporary,
         "Update YYYYMMDDHHNNSS.RDU.tmp"},
        {NameSource::kShortName, ".RDE", NameForm::kTemporary, "TVK.RDE.tmp"},
        {NameSource::kStatusFile, "", NameForm::kPrivate, "Data ExtractorStatus.tmp.tmp-4194303-ffffffff"},
        {NameSource::kLogFile, "", NameForm::kPrivate, "TVK-101-2026-12-19.log.tmp-4194303-ffffffff"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ImportFolderName row{c.source, c.text, c.form, NameReach::kHeld, false};
        EXPECT_EQ(std::string(LongestImportFolderName(row, names).GetText()), c.name);
    }
    // A run without a log file has no log name to count.
    const ImportFolderName log{NameSource::kLogFile, "", NameForm::kPrivate, NameReach::kHeld, false};
    EXPECT_EQ(std::string(LongestImportFolderName(log, RunFileNames()).GetText()), "");
}

// SQLite opens the cache by its path in UTF-8 and refuses one whose journal's path would pass its
// limit. The table's figure in bytes is that limit's: a cache below a folder of 215 characters that take
// 479 bytes (132 of them "€", three bytes each) opens and writes its journal; one byte more, and SQLite
// cannot open it, although the folder's characters fit the program's paths.
TEST(ImportFolderNames, TheLongestFolderInBytesIsTheOneBelowWhichSqliteOpensTheCache) {
    EXPECT_EQ(LongestImportFolderBytes(), 479);
    EXPECT_EQ(LongestGlobalFolderBytes(), 479);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder below the temporary one of characters characters, euros of them "€" at its end, in
    // parts short enough for one name of the file system.
    auto folderOf = [&dir](int characters, int euros) {
        QString tail;
        for (int left = euros; left > 0; left -= 80)
            tail += "/" + QString(std::min(80, left), QChar(0x20AC));
        QString path = QDir(dir.path()).absolutePath();
        while (path.size() + tail.size() < characters) {
            const int part = std::min(100, characters - tail.size() - path.size());
            path += "/" + QString(std::max(part - 1, 1), QLatin1Char('p'));
        }
        return path + tail;
    };
    struct Case {
        int characters;
        int euros;
        int bytes;
        bool opens;
    };
    const Case cases[] = {{215, 0, 215, true}, {215, 132, 479, true}, {215, 133, 481, false}};
    for (const Case &c : cases) {
        const QString folder = folderOf(c.characters, c.euros);
        SCOPED_TRACE(folder.toStdString());
        ASSERT_EQ(folder.size(), c.characters);
        ASSERT_EQ(folder.toUtf8().size(), c.bytes);
        ASSERT_TRUE(QDir().mkpath(folder + "/Attendance"));
        sqlite::Database cache;
        bool opened = true;
        try {
            cache.Open((folder + "/Attendance/Attendance.db").toUtf8().constData(), sqlite::Key{0, {}},
                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            cache.Execute("CREATE TABLE t (x); BEGIN; INSERT INTO t VALUES (1); COMMIT;");
        } catch (const sqlite::SqlError &e) {
            opened = false;
            EXPECT_NE(std::string(e.what()).find("unable to open database file"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(c.bytes <= LongestImportFolderBytes(), c.opens);
    }
}

// The log's name holds the school value, the one name a user's value makes long: its room below a
// folder is what its copy's private name leaves in a path and in one name of the file system (255
// bytes), never less than nothing for a folder the table takes.
TEST(ImportFolderNames, TheLogsRoomFollowsFromTheFolderAndTheFileSystemsNameLimit) {
    struct Case {
        int folder;
        int longest;
    };
    // "<log>.tmp-4194303-ffffffff": 21 characters after the log's name.
    const Case cases[] = {{215, 24}, {40, 199}, {11, 228}, {4, 234}, {1, 234}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(LongestLogFileName(c.folder), c.longest);
    }
    // Below the longest folder, the log of a school value of five characters fits, of six does not.
    const int longest = LongestImportFolderPath(RunFileNames());
    EXPECT_EQ(LongestLogFileName(longest), int(std::string("TVK-12345-2026-12-19.log").size()));
}

// The names of a run come from its values, as the framework and the worker have them alike: the
// identity values, else the program's own, and the log of the school value in the letters a log's name
// keeps.
TEST(ImportFolderNames, TheRunsNamesComeFromItsValues) {
    QMap<QString, QString> values;
    values["appType_"] = "Data Extractor";
    values["appFinishedFile_"] = "finished_bridge.tmp";
    values["appShortName_"] = "TVK";
    values["school"] = "North/East 1";
    const RunFileNames names = RunFileNames::ForRun(values);
    EXPECT_EQ(names.statusFile, "Data ExtractorStatus.tmp");
    EXPECT_EQ(names.finishedFile, "finished_bridge.tmp");
    EXPECT_EQ(names.shortName, "TVK");
    EXPECT_TRUE(names.logFile.startsWith("TVK-North_East_1-")) << names.logFile.toStdString();
    EXPECT_TRUE(names.logFile.endsWith(".log")) << names.logFile.toStdString();
    EXPECT_EQ(names.logFile.size(), int(std::string("TVK-North_East_1-2026-12-19.log").size()));

    const RunFileNames defaults = RunFileNames::ForRun({});
    const RunFileNames program;
    EXPECT_EQ(defaults.statusFile, program.statusFile);
    EXPECT_EQ(defaults.finishedFile, program.finishedFile);
    EXPECT_EQ(defaults.shortName, program.shortName);
    EXPECT_TRUE(defaults.logFile.startsWith("TVK--")) << defaults.logFile.toStdString();
}

} // namespace
