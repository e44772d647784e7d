// The attendance cache's names and the look at them before an open: what stands at each is read from
// the entry's own status, so that a link is never taken for what it points at and a FIFO is never
// opened, by this look or by SQLite after it.
#include "attendancecachefiles.h"

#include "libraries/core/xexception.h"
#include "libraries/core/xfilespec.h"

#include "platform/win32/win32error.h"
#include "platform/win32/win32file.h"
#include "platform/win32/win32text.h"

#include <cstdio>
#include <random>

#include <unistd.h>

const char *const kAttendanceCacheFolder = "Attendance";
const char *const kAttendanceCacheFile = "Attendance.db";
const char *const kAttendanceCacheSuffixes[4] = {"", "-journal", "-wal", "-shm"};
const int kAttendanceCacheOwnNames = 2;

namespace {

const char *const kLinkText = " is a symbolic link, which the attendance cache does not follow";
const char *const kSecondNameText =
    " has another name (a hard link), which the attendance cache does not write through";
const char *const kNotAFolderText = " is not a folder";
const char *const kNotARegularFileText = " is not a regular file";
const char *const kUnseenText = " cannot be looked at: ";
const char *const kUnseenRemedy = "let the run's user search the folders on the way to it";
const char *const kLinkRemedy = "remove the link";

// The system's text of the last error.
XString LastErrorText() { return win32::FormatErrorMessage(win32::GetLastError()).c_str(); }

// A path without the "/" that ends a folder spec's.
std::u16string WithoutFinalSlash(std::u16string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

XString NarrowWithoutFinalSlash(const XFileSpec &spec) {
    XString path(spec.GetPath());
    while (path.GetLength() > 1 && path.GetText()[path.GetLength() - 1] == '/')
        path.Truncate(path.GetLength() - 1);
    return path;
}

// What stands at one name, as a reason an open may not go on; "" when the open may. A file with a
// second name counts as a link: what SQLite writes into it (a cache's rows, the frames of a write-ahead
// log) would go into a file that a name elsewhere shares, and stay there when the folder's name goes.
// remedy gets what would take the obstacle away.
XString ObstacleAt(const XString &path, const std::u16string &systemPath, win32::EntryType wanted,
                   bool linksRemovable, bool &isLink, XString &remedy) {
    win32::DWORD names = 0;
    const win32::EntryType type = win32::GetEntryType(systemPath.c_str(), &names);
    const bool secondName = type == win32::EntryType::kFile && names > 1;
    isLink = type == win32::EntryType::kLink;
    if (type == win32::EntryType::kMissing || ((isLink || secondName) && linksRemovable))
        return XString();
    if (isLink) {
        remedy = kLinkRemedy;
        return path + kLinkText;
    }
    if (secondName) {
        remedy = "remove the file's other name";
        return path + kSecondNameText;
    }
    if (type == wanted)
        return XString();
    if (type == win32::EntryType::kUnknown) {
        const XString reason = win32::FormatErrorMessage(win32::GetLastError()).c_str();
        remedy = kUnseenRemedy;
        return path + kUnseenText + reason;
    }
    remedy = "remove what stands there";
    return path + (wanted == win32::EntryType::kFolder ? kNotAFolderText : kNotARegularFileText);
}

// FindAttendanceCacheObstacle; remedy gets what would take the obstacle away.
XString FindObstacle(const XFileSpec &file, bool linksRemovable, XString &remedy) {
    const XFileSpec folder = AttendanceCacheFolderOf(file);
    bool isLink = false;
    XString obstacle = ObstacleAt(NarrowWithoutFinalSlash(folder), WithoutFinalSlash(folder.SystemPath()),
                                  win32::EntryType::kFolder, linksRemovable, isLink, remedy);
    // Below a linked folder lie another folder's files, which a removal of the link leaves alone.
    if (!obstacle.IsEmpty() || isLink)
        return obstacle;
    const XString path(file.GetPath());
    const std::u16string systemPath = file.SystemPath();
    for (const char *suffix : kAttendanceCacheSuffixes) {
        obstacle = ObstacleAt(path + suffix, systemPath + win32::AnsiToUtf16(suffix), win32::EntryType::kFile,
                              linksRemovable, isLink, remedy);
        if (!obstacle.IsEmpty())
            return obstacle;
    }
    return XString();
}

} // namespace

XFileSpec AttendanceCacheFileBelow(const XFileSpec &base) {
    XFileSpec file(base);
    file.MakeFolder();
    file.AppendFolder(kAttendanceCacheFolder);
    file.SetName(kAttendanceCacheFile);
    return file;
}

XFileSpec AttendanceCacheFolderOf(const XFileSpec &file) { return file.GetParent(); }

bool HoldsOwnAttendanceCacheFile(const XFileSpec &file) {
    win32::DWORD names = 0;
    return win32::GetEntryType(file.SystemPath().c_str(), &names) == win32::EntryType::kFile && names == 1;
}

XString FindAttendanceCacheObstacle(const XFileSpec &file, bool linksRemovable) {
    XString remedy;
    return FindObstacle(file, linksRemovable, remedy);
}

AttendanceCacheNames LookAtAttendanceCacheNames(const XFileSpec &file, XString &obstacle, XString &remedy) {
    obstacle = XString();
    remedy = XString();
    // No rows lie below a name that is no folder, nor at one that is no file: SQLite reads a cache's
    // journals only beside its file. A name that cannot be looked at is told as this first look found
    // it; FindObstacle then has the status of the names again, for what only it tells (a link, a
    // second name).
    const XFileSpec folder = AttendanceCacheFolderOf(file);
    const struct {
        XString path;
        std::u16string systemPath;
        win32::EntryType noCache;
    } names[] = {
        {NarrowWithoutFinalSlash(folder), WithoutFinalSlash(folder.SystemPath()), win32::EntryType::kFile},
        {XString(file.GetPath()), file.SystemPath(), win32::EntryType::kFolder},
    };
    bool folderIsLink = false;
    for (const auto &name : names) {
        const win32::EntryType type = win32::GetEntryType(name.systemPath.c_str());
        if (type == win32::EntryType::kMissing || type == win32::EntryType::kSpecial || type == name.noCache)
            return AttendanceCacheNames::kNoCache;
        // Behind a link at the folder's name (a loop, or a folder that may not be searched) it is the
        // link that stands in the way: the cache would not follow it even where it could be looked at.
        if (type == win32::EntryType::kUnknown && folderIsLink) {
            obstacle = names[0].path + kLinkText;
            remedy = kLinkRemedy;
            return AttendanceCacheNames::kObstacle;
        }
        if (type == win32::EntryType::kUnknown) {
            obstacle = name.path + kUnseenText + LastErrorText();
            remedy = kUnseenRemedy;
            return AttendanceCacheNames::kObstacle;
        }
        folderIsLink = type == win32::EntryType::kLink;
    }
    obstacle = FindObstacle(file, false, remedy);
    return obstacle.IsEmpty() ? AttendanceCacheNames::kCache : AttendanceCacheNames::kObstacle;
}

XString FindSqliteOpenPath(const XFileSpec &spec, int ownNames, std::u16string &path) {
    const std::u16string full = WithoutFinalSlash(spec.SystemPath());
    // The names kept as written end the path; the folder above them is what gets resolved.
    std::u16string::size_type headEnd = full.size();
    for (int n = 0; n < ownNames && headEnd != std::u16string::npos && headEnd > 0; ++n)
        headEnd = full.rfind(u'/', headEnd - 1);
    path = full;
    if (headEnd == std::u16string::npos || headEnd == 0)
        return XString();
    const std::u16string names = full.substr(headEnd);
    // SQLite makes its full path of a database the same way: the links of the part that is there
    // resolved, the rest as written.
    std::u16string head = full.substr(0, headEnd);
    std::u16string tail;
    XString reason;
    win32::DWORD error = 0;
    while (head.size() > 1) {
        std::u16string resolved;
        if (win32::GetFinalPathNameW(head.c_str(), resolved)) {
            path = (resolved == u"/" ? std::u16string() : resolved) + tail + names;
            break;
        }
        if (reason.IsEmpty()) {
            error = win32::GetLastError();
            std::string folder = NarrowWithoutFinalSlash(spec).GetText();
            for (int n = 0; n < ownNames && folder.rfind('/') != std::string::npos; ++n)
                folder.resize(folder.rfind('/'));
            reason = XString(folder.c_str()) + kUnseenText + win32::FormatErrorMessage(error).c_str();
        }
        const std::u16string::size_type slash = head.find_last_of(u'/');
        if (slash == std::u16string::npos)
            break;
        tail = head.substr(slash) + tail;
        head.resize(slash == 0 ? 1 : slash);
    }
    win32::SetLastError(error);
    return reason;
}

XString FindUnwritableAttendanceCacheFile(const XFileSpec &file) {
    const std::u16string path = file.SystemPath();
    const bool missing = win32::GetEntryType(path.c_str()) == win32::EntryType::kMissing;
    // A FIFO put in the file's place since the look at its names is refused, not waited at.
    const win32::HANDLE handle =
        win32::CreateFileW(path.c_str(), win32::GENERIC_READ | win32::GENERIC_WRITE,
                           win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE | win32::FILE_SHARE_DELETE,
                           missing ? win32::CREATE_NEW : win32::OPEN_EXISTING,
                           win32::FILE_ATTRIBUTE_NORMAL | win32::FILE_FLAG_REGULAR_ONLY);
    if (handle == win32::INVALID_HANDLE_VALUE)
        return XString(missing ? "Could not make the file: " : "Could not open the file for writing: ") +
               LastErrorText();
    win32::CloseHandle(handle);
    return XString();
}

XString FindSetAsideObstacle(const XFileSpec &file) {
    // A name of this process alone: two schools' runs may look at one district's folder at once.
    char tail[48];
    std::snprintf(tail, sizeof tail, ".probe-%ld-%08x", static_cast<long>(::getpid()),
                  static_cast<unsigned>(std::random_device()()));
    const std::u16string probe = file.SystemPath() + win32::AnsiToUtf16(tail);
    const std::u16string moved = probe + u"-moved";
    const win32::HANDLE handle =
        win32::CreateFileW(probe.c_str(), win32::GENERIC_WRITE, 0, win32::CREATE_NEW,
                           win32::FILE_ATTRIBUTE_NORMAL | win32::FILE_FLAG_REGULAR_ONLY);
    if (handle == win32::INVALID_HANDLE_VALUE)
        return LastErrorText();
    win32::CloseHandle(handle);
    // Renamed the way the damaged file is set aside.
    if (!win32::MoveFileExW(probe.c_str(), moved.c_str(), win32::MOVEFILE_REPLACE_EXISTING)) {
        const XString reason = LastErrorText();
        win32::DeleteFileW(probe.c_str());
        return reason;
    }
    // The probe's removal is no part of setting the cache aside; a probe left behind is no name SQLite
    // or the cache's readers open.
    win32::DeleteFileW(moved.c_str());
    return XString();
}
