// A folder named on the command line, read as the kernel reads it. Every part of a run (the export, the
// lock, the status files, the log and its copy) opens the folder by the one text made here, so that no
// two of them can end up in different folders, and no part of the path is made for its own sake.
#pragma once

#include <QByteArray>

// What a folder path names. A ".." after an entry that the kernel cannot walk back from (a plain file,
// a link loop, a folder the process may not search) names no folder: opening anything below it fails,
// so no text of the path may stand in for it.
struct ResolvedFolderPath {
    QByteArray path;       // the absolute path, in bytes as the file system has them; empty for none
    QByteArray unfollowed; // when it names none: the path up to the ".." that the kernel refuses
    int error = 0;         // when it names none: the kernel's errno for that ".."

    bool namesFolder() const { return error == 0; }
};

// The folder that path names, relative to current: a ".." after an existing entry leads to the parent
// of what that entry resolves to (a symbolic link's target, as the kernel walks it), a ".." after a
// missing name takes that name off as text (nothing it names is there, and nothing that is missing
// must exist for the path to be read), and "." and empty names are dropped. The names before the last
// ".." that follows an existing entry are written as resolved; the others stay as given. A relative
// path when current is empty comes back as it is.
ResolvedFolderPath resolvedFolderPath(const QByteArray &path, const QByteArray &current);
