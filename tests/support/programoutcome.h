// A finished run of a started program as the host reads it: its exit code, the host lines of each
// stream, and the console log lines apart from them, by their message.
#pragma once

#include "programlauncher.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace testsupport {

struct ProgramOutcome {
    int code = -1;        // -1 when the program did not finish or ended by a signal
    bool killed = false;  // ended by a signal
    QStringList out;      // host lines of standard output, console log lines left out
    QStringList err;      // lines of standard error
    QStringList logs;     // the messages of the console log lines
    QStringList levelled; // the console log lines as their level's name, a TAB and their message
};

// The outcome of the process; one that did not finish fails the calling test and reads as code -1.
inline ProgramOutcome ReadOutcome(const ProgramLauncher &launcher, const ProgramRun &process) {
    ProgramOutcome run;
    EXPECT_TRUE(process.finished) << launcher.program.toStdString() << " did not finish";
    if (!process.finished)
        return run;
    run.killed = process.crashed;
    run.code = process.code;
    for (const QString &line : SplitLines(QString::fromLatin1(process.out))) {
        if (line.startsWith("log\t")) {
            run.logs << line.section('\t', 4);
            run.levelled << line.section('\t', 1, 1) + "\t" + line.section('\t', 4);
        } else
            run.out << line;
    }
    run.err = SplitLines(QString::fromLatin1(process.err));
    return run;
}

} // namespace testsupport
