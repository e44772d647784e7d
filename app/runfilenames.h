// The names that the framework gives a run's own files in the import folder: the end-of-command
// status files, the master file's stem and the log, whose name holds the school value. The framework's
// check of a run's folder and the worker's own check both take them from the run's values (ForRun),
// so that the two count the same names with the worker's.
#pragma once

#include "appidentity.h"
#include "statusfiles.h"

#include <QMap>
#include <QString>

struct RunFileNames {
    // The program's own names; no log file.
    QString statusFile = QString(AppIdentity::kType) + kStatusFileSuffix;
    QString finishedFile = AppIdentity::kFinishedFile;
    QString shortName = AppIdentity::kShortName;
    QString logFile;

    // The names of a run with these values: the identity values the application object puts among
    // them ("appType_", "appFinishedFile_", "appShortName_"; one that is missing keeps the program's
    // own) and the log of the school value.
    static RunFileNames ForRun(const QMap<QString, QString> &values);
    // The log file's prefix of a run with these values: the short name, "-" and the school value, each
    // character that a log file's name does not keep turned into "_".
    static QString LogPrefix(const QMap<QString, QString> &values);
};
