// The table of the names below the import folder and the longest folder path that follows from it.
#include "export/importfoldernames.h"

#include "libraries/core/xfile.h"
#include "libraries/core/xfilespec.h"

#include <gtest/gtest.h>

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

} // namespace
