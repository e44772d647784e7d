// Every name that a run makes or removes below its import folder, and below the global folder of the
// attendance cache, in one table; the longest folder path that leaves room for them all follows from
// it. A folder is refused up front by that figure, so that no name of the program's own fails part way
// through a run, nor stays behind because a later run cannot name it to remove it. The program's paths
// are Windows-1252 text, one byte a character, except the path by which SQLite opens the cache: UTF-8,
// where a letter such as "€" takes three bytes, so that limit is counted in bytes of its own.
#pragma once

#include "app/apptaskbase.h"
#include "libraries/core/xstring.h"

// How the program reaches a name, which sets the longest path that may hold it.
enum class NameReach {
    kHeld,   // a file spec holds it (a folder listing finds it, a removal names it): XFileSpec's limit
    kOpened, // XFile opens it as well: the limit of the open's conversion buffer
    kSqlite, // SQLite opens it by its path in UTF-8: SQLite's limit, in bytes (the journal's path)
    kNative, // only the platform's own calls take it (a rename, the lock): no limit of the program's
};

// How a name is written.
enum class NameForm {
    kAsIs,
    kCacheFiles, // with each ending of the cache's files (kAttendanceCacheSuffixes)
    kSetAside,   // a cache file's name set aside when damaged: ".YYYYMMDDHHNNSS.corrupt" after it
    kTemporary,  // "<name>.tmp" while a run writes it
    kPrivate,    // "<name>.tmp-<process>-<8 hex>" while a command writes it
};

// Where a name's text comes from: the row's text, or a name of the run's (RunFileNames) followed by it.
enum class NameSource { kText, kStatusFile, kFinishedFile, kShortName, kLogFile };

struct ImportFolderName {
    NameSource source;
    const char *text;
    NameForm form;
    NameReach reach;
    // Made below the global folder of the cache too.
    bool inGlobalFolder;
};

extern const ImportFolderName kImportFolderNames[];
extern const int kImportFolderNameCount;

// The longest name the row stands for, as it is written, for a run with these names; "" for a row
// whose name the run does not have (a log file of no name).
XString LongestImportFolderName(const ImportFolderName &row, const RunFileNames &names);
// The longest path a name of that reach may make: in characters of Windows-1252, for kSqlite in bytes
// of UTF-8.
int LongestPathOf(NameReach reach);
// The longest folder path in characters (without its final "/") below which every name of the table
// fits in the paths of the program, for a run with these names.
int LongestImportFolderPath(const RunFileNames &names);
// The longest folder path in bytes of UTF-8 (without its final "/") below which every name that SQLite
// opens fits in SQLite's path.
int LongestImportFolderBytes();
// The same two for the names the cache makes below the global folder.
int LongestGlobalFolderPath();
int LongestGlobalFolderBytes();
// The longest log file name (RunFileNames::logFile) that the table's names of the log leave room for
// below a folder path of folderLength characters: in a path, and in one name of the file system. The
// log's is the one name of a run whose length a user's value sets (the school value).
int LongestLogFileName(int folderLength);
