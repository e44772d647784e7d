// The table of the names below the import folder. A new file of the program's own in the import
// folder, or a new way of writing one, is a row here; the up-front check of the folder follows.
#include "importfoldernames.h"

#include "app/appidentity.h"
#include "app/folderlock.h"
#include "attendancecachefiles.h"
#include "libraries/core/xfile.h"
#include "libraries/core/xfilereplacement.h"
#include "libraries/core/xfilespec.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "platform/win32/win32text.h"
#include "schoolconfigentry.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace {

// The set-aside ending of a damaged cache file, with the time stamp at its full width.
const char *const kSetAsideEnding = ".YYYYMMDDHHNNSS.corrupt";

XString Narrow(const QString &text) { return XString(text.toLatin1().constData()); }

} // namespace

const ImportFolderName kImportFolderNames[] = {
    // The attendance cache and the files SQLite keeps beside it, named by file specs, and opened by
    // SQLite, which refuses the cache whose journal's path would not fit its own.
    {NameSource::kText, "Attendance/Attendance.db", NameForm::kCacheFiles, NameReach::kHeld, true},
    {NameSource::kText, "Attendance/Attendance.db", NameForm::kCacheFiles, NameReach::kSqlite, true},
    // A damaged cache is renamed aside by the platform's rename alone, and no run names it again.
    {NameSource::kText, "Attendance/Attendance.db", NameForm::kSetAside, NameReach::kNative, true},
    // The update file, written through XFile under its temporary name.
    {NameSource::kText, "Update YYYYMMDDHHNNSS.RDU", NameForm::kTemporary, NameReach::kOpened, false},
    // The bridge's table files, the longest of which is StudentGuardian1.rxf, the same way.
    {NameSource::kText, "StudentGuardian1.rxf", NameForm::kTemporary, NameReach::kOpened, false},
    // The master file, the program's short name with ".RDE".
    {NameSource::kShortName, ".RDE", NameForm::kTemporary, NameReach::kOpened, false},
    // The state file: read through XFile, replaced under its temporary name, whose leftover a run
    // finds by a listing.
    {NameSource::kText, "SchoolConfig.xml", NameForm::kAsIs, NameReach::kOpened, false},
    {NameSource::kText, "SchoolConfig.xml", NameForm::kTemporary, NameReach::kHeld, false},
    // The status files and the log's copy are written under private names; a run lists and removes
    // what a command that died left of them.
    {NameSource::kStatusFile, "", NameForm::kPrivate, NameReach::kHeld, false},
    {NameSource::kFinishedFile, "", NameForm::kPrivate, NameReach::kHeld, false},
    {NameSource::kText, "BridgeStatus.tmp", NameForm::kPrivate, NameReach::kHeld, false},
    {NameSource::kText, AppIdentity::kFinishedFile, NameForm::kPrivate, NameReach::kHeld, false},
    {NameSource::kLogFile, "", NameForm::kPrivate, NameReach::kHeld, false},
    // The lock of the folder, taken by the platform's open alone.
    {NameSource::kText, FolderLock::kFileName, NameForm::kAsIs, NameReach::kNative, false},
};
const int kImportFolderNameCount = int(sizeof(kImportFolderNames) / sizeof(kImportFolderNames[0]));

XString LongestImportFolderName(const ImportFolderName &row, const RunFileNames &names) {
    XString name;
    switch (row.source) {
    case NameSource::kText:
        break;
    case NameSource::kStatusFile:
        name = Narrow(names.statusFile);
        break;
    case NameSource::kFinishedFile:
        name = Narrow(names.finishedFile);
        break;
    case NameSource::kShortName:
        name = Narrow(names.shortName);
        break;
    case NameSource::kLogFile:
        if (names.logFile.isEmpty())
            return XString();
        name = Narrow(names.logFile);
        break;
    }
    name += row.text;
    switch (row.form) {
    case NameForm::kAsIs:
        break;
    case NameForm::kCacheFiles:
    case NameForm::kSetAside: {
        const char *longest = "";
        for (const char *suffix : kAttendanceCacheSuffixes)
            if (std::strlen(suffix) > std::strlen(longest))
                longest = suffix;
        name += longest;
        if (row.form == NameForm::kSetAside)
            name += kSetAsideEnding;
        break;
    }
    case NameForm::kTemporary:
        name += XFileReplacement::kTemporarySuffix;
        break;
    case NameForm::kPrivate:
        name = XFileReplacement::LongestPrivateTemporaryName(name);
        break;
    }
    return name;
}

int LongestPathOf(NameReach reach) {
    switch (reach) {
    case NameReach::kHeld:
        return XFileSpec::kMaxPathLength;
    case NameReach::kOpened:
        // The open's buffer holds the terminator too.
        return XFile::kMaxOpenPath - 1;
    case NameReach::kSqlite:
        return sqlite::Database::LongestPath();
    case NameReach::kNative:
        break;
    }
    return INT_MAX;
}

namespace {

// A name's length in the unit of its reach's limit.
int LengthOf(const XString &name, NameReach reach) {
    if (reach != NameReach::kSqlite)
        return name.GetLength();
    return int(win32::AnsiToUtf8(std::string(name.GetText(), size_t(name.GetLength()))).size());
}

// The longest folder path below which every name of the rows of those reaches fits, in the unit of
// their limits; bytes counts the reach of SQLite alone, else the others of the program's paths.
int LongestFolderPath(const RunFileNames &names, bool globalFolder, bool bytes) {
    int longest = INT_MAX;
    for (const ImportFolderName &row : kImportFolderNames) {
        if ((globalFolder && !row.inGlobalFolder) || row.reach == NameReach::kNative ||
            bytes != (row.reach == NameReach::kSqlite))
            continue;
        const XString name = LongestImportFolderName(row, names);
        if (name.IsEmpty())
            continue;
        // The folder, its "/" and the name.
        longest = std::min(longest, LongestPathOf(row.reach) - 1 - LengthOf(name, row.reach));
    }
    return bytes ? longest : std::min(longest, int(XFileSpec::kMaxPathLength));
}

} // namespace

int LongestImportFolderPath(const RunFileNames &names) { return LongestFolderPath(names, false, false); }

int LongestImportFolderBytes() { return LongestFolderPath(RunFileNames(), false, true); }

int LongestGlobalFolderPath() { return LongestFolderPath(RunFileNames(), true, false); }

int LongestGlobalFolderBytes() { return LongestFolderPath(RunFileNames(), true, true); }

int LongestLogFileName(int folderLength) {
    // What a row writes around the log's name is the same whatever the name.
    RunFileNames probe;
    probe.logFile = "L";
    int longest = NAME_MAX;
    for (const ImportFolderName &row : kImportFolderNames) {
        if (row.source != NameSource::kLogFile || row.reach == NameReach::kNative)
            continue;
        const int around = LongestImportFolderName(row, probe).GetLength() - probe.logFile.size();
        // The folder, its "/" and the name, which the file system takes as one name too.
        const int room = std::min(LongestPathOf(row.reach) - 1 - folderLength, int(NAME_MAX));
        longest = std::min(longest, room - around);
    }
    return longest;
}
