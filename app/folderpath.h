// A folder named on the command line, read as the kernel reads it. Every part of a run (the export, the
// lock, the status files, the log and its copy) opens the folder by the one text made here, so that no
// two of them can end up in different folders, and no part of the path is made for its own sake.
#pragma once

#include <QByteArray>

// The absolute path that path names, in bytes as the file system has them: relative to current, a
// ".." after an existing entry leads to the parent of what that entry resolves to (a symbolic link's
// target, as the kernel walks it), and the rest is read as text ("." and empty names dropped, ".."
// taking off the name before it), so nothing that is missing must exist for the path to be read. The
// names before the last ".." that follows an existing entry are written as resolved; the others stay
// as given. A relative path when current is empty comes back as it is.
QByteArray resolvedFolderPath(const QByteArray &path, const QByteArray &current);
