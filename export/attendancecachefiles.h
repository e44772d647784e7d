// The names of the attendance cache below a folder (the import folder, or the global folder of a
// configuration change) and the look at them that comes before every open of the cache. SQLite
// follows a symbolic link, writes through a file's second name and waits at a FIFO, at the cache file
// and at the files it keeps beside it, so the cache is opened only where its folder and its files are
// the folder's own.
#pragma once

#include "libraries/core/xstring.h"

#include <string>

class XFileSpec;

// The cache's sub-folder and its file.
extern const char *const kAttendanceCacheFolder; // "Attendance"
extern const char *const kAttendanceCacheFile;   // "Attendance.db"
// The endings of the cache's names: the file itself, then the files SQLite keeps beside it while a
// transaction is open or in WAL mode. A cache that is discarded must take them along, or SQLite would
// replay a stale journal into the new file.
extern const char *const kAttendanceCacheSuffixes[4]; // "", "-journal", "-wal", "-shm"
// The names at the end of the cache file's path that are the cache's own: its folder and the file.
extern const int kAttendanceCacheOwnNames; // 2

// The cache file below the folder base: base/Attendance/Attendance.db.
XFileSpec AttendanceCacheFileBelow(const XFileSpec &base);
// The folder that holds the cache file: base/Attendance/.
XFileSpec AttendanceCacheFolderOf(const XFileSpec &file);

// Why the cache file may not be opened, from a look at its names with lstat, which neither follows a
// link nor opens anything: the folder of the file must be missing or a folder (not a link to one), and
// each of the file's four names missing or a regular file of this name alone (not a link to one, nor
// a file with a second name elsewhere). The text names the first name that is not, with what stands
// there; "" when there is none. With linksRemovable a link or a second name at any of the names is
// passed over (and with a link at the folder, the names below it are not looked at): for a removal of
// the cache, which removes a link or a name itself and never what it leads to.
XString FindAttendanceCacheObstacle(const XFileSpec &file, bool linksRemovable = false);
// What a look that reads the cache's own records finds at the cache's names, from their status alone
// (lstat, as FindAttendanceCacheObstacle looks): kNoCache where nothing there can hold a cache's rows
// (nothing at the folder's name or at the file's; a file, FIFO or device in the folder's place; a FIFO,
// device or folder in the file's; a link at the folder's name that leads nowhere or to a file, below
// which no file can be), kCache where the folder and the file are the folder's own and
// FindAttendanceCacheObstacle passes the names, so that the file may be opened, and kObstacle where
// something there keeps the file from being read safely, or a name cannot be looked at. For kObstacle,
// obstacle names the first such name with what stands there, and remedy what would take it away
// ("remove the link"); a link at the folder's name below which the file cannot be looked at (a loop,
// a folder that may not be searched) is that name's obstacle.
enum class AttendanceCacheNames { kNoCache, kCache, kObstacle };
AttendanceCacheNames LookAtAttendanceCacheNames(const XFileSpec &file, XString &obstacle, XString &remedy);
// True when the cache file is a regular file that has no other name: a cache of the folder's own, the
// one file a removal of the cache locks first.
bool HoldsOwnAttendanceCacheFile(const XFileSpec &file);

// Why the cache file cannot be written, from an open of it for writing that makes it (empty) when it
// is missing; nothing is written into it. SQLite does not tell this: it opens a file it may not write
// for reading instead, and then finds a file it may not make missing. "" when the file can be written.
// For a file whose names FindAttendanceCacheObstacle passed.
XString FindUnwritableAttendanceCacheFile(const XFileSpec &file);
// Why a damaged cache file could not be set aside: that renames it (and its journals) in its folder
// and makes a new cache file there. A probe file of this process's own is made, renamed and removed
// beside the cache file; the system's reason when one of the first two fails, "" when both succeed.
XString FindSetAsideObstacle(const XFileSpec &file);

// The path by which SQLite opens what spec names, in UTF-16 as the names are on disk: the final path of
// the folder above its last ownNames names (the links on the way to it resolved, as SQLite resolves
// them), then those names as written. SQLite's SQLITE_OPEN_NOFOLLOW refuses a link anywhere on the path
// it is given, so for the cache file, whose last two names (the cache folder and the file) are its own,
// it refuses one only there, while the folders above them may be reached through links of the user's.
// Where that folder, or its end, is not there, the final path of the longest leading part of it that is
// there is followed by the rest as written, as SQLite names a file in a folder still to be made, and the
// result is why the folder has no final path ("<folder> cannot be looked at: <the system's reason>"),
// its error in the last error; "" otherwise.
XString FindSqliteOpenPath(const XFileSpec &spec, int ownNames, std::u16string &path);
