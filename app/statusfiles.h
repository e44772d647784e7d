// The status files a host reads after each command, and the user folders they fall back to.
#pragma once

#include <QString>

#include "libraries/core/xfilereplacement.h"

// The state word of a successful command in the status file.
inline constexpr const char *kStatusSucceeded = "Succeeded";
// Appended to the application type, it names the end-of-command status file.
inline constexpr const char *kStatusFileSuffix = "Status.tmp";

// The key of the host line that tells of a status file that could not be put in place, and its text.
inline constexpr const char *kStatusFileErrorKey = "Status File Error";
QString statusFileErrorText(const QString &folder, const QString &name);

// The current local time as a status file shows it: "yyyy/MM/dd hh:mm:ss".
QString statusTimeText();

// The user's documents folder, created when missing (the fallback of the log file).
QString documentsFolder();
// Where the status-file functions write when they are given no folder.
QString defaultStatusFolder();

// Each function takes the default status folder when folder is empty, creates the folder with its
// missing parents (a failure shows in the result of the file operation), and addresses the file by
// name inside it. Paths stay Unicode throughout.
bool removeStatusFile(const QString &folder, const QString &name);
// Replaces the file with one holding text, CR, LF, written under a temporary name of this process
// alone, synced, closed and renamed into place, the folder synced last (XFileReplacement); true when
// every step succeeded. On a failure before the rename the file is left as it was.
bool writeStatusFile(const QString &folder, const QString &name, const QString &text);
// writeStatusFile in two halves, so that a command that shares the folder keeps others out only while
// its files go into place: prepareStatusFile writes and syncs the file ahead, under no name where the
// file system allows it; placeStatusFile puts it in place and, with syncFolder, syncs the folder
// (without, the next placed file's sync covers it). Each is true when every step succeeded; a pending
// file that is never placed leaves nothing behind.
bool prepareStatusFile(const QString &folder, const QString &name, const QString &text,
                       XFileReplacement::Pending &pending);
bool placeStatusFile(XFileReplacement::Pending &pending, bool syncFolder);
// True when the file exists, can be read, and its text contains "Succeeded" in any case of letters.
// unreadable, when given, tells whether the file is there but could not be opened or read, is no
// regular file (its open never waits), or is longer than any status file (64 KB: it is not read).
bool statusFileSucceeded(const QString &folder, const QString &name, bool *unreadable = nullptr);
