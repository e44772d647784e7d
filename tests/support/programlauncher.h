// Starts a built program as a process the way a host does: in a folder of the test, with HOME and the
// ODBC data sources in that folder and the XDG folder variables removed, and hands back its exit,
// its two streams and whether it ended by a signal. Needs Qt Core (QProcess).
#pragma once

#include "testfolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The build folder: TVK_BINARY_DIR (CTest sets it), else the nearest folder above the running test
// program that holds CMakeCache.txt.
inline QString BuildFolder() {
    const QString fromEnvironment = qEnvironmentVariable("TVK_BINARY_DIR");
    if (!fromEnvironment.isEmpty())
        return QDir(fromEnvironment).absolutePath();
    QDir dir = QFileInfo(QFileInfo("/proc/self/exe").symLinkTarget()).absoluteDir();
    while (!dir.exists("CMakeCache.txt") && dir.cdUp()) {
    }
    return dir.absolutePath();
}

// A program of the build by its path below the build folder ("tvkbridge", "samples/tvksample").
inline QString BuiltProgram(const QString &relative) { return BuildFolder() + "/" + relative; }

// The lines of a text; a line break at its end makes no empty last line.
inline QStringList SplitLines(const QString &text) {
    QStringList lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// What a started program did.
struct ProgramRun {
    bool finished = false; // within the time limit
    bool crashed = false;  // ended by a signal
    int code = -1;         // its exit code; -1 when it did not finish or ended by a signal
    QByteArray out;
    QByteArray err;
};

class ProgramLauncher {
public:
    // Runs in folder, with HOME in folder/home (made when missing) and ODBCINI at folder/odbc.ini.
    explicit ProgramLauncher(const QString &folder)
        : folder(folder), home(folder + "/home"), odbcIni(folder + "/odbc.ini") {}

    // Starts the program with args and the further environment entries ("NAME=value") of extraEnv,
    // and waits for its end.
    ProgramRun Run(const QStringList &args, const std::vector<std::string> &extraEnv = {}) const {
        std::unique_ptr<QProcess> process = Start(args, extraEnv);
        return Finish(*process);
    }

    // Starts the program as Run does and returns without waiting; Finish waits for its end. For a
    // test that does something while the program runs.
    std::unique_ptr<QProcess> Start(const QStringList &args,
                                    const std::vector<std::string> &extraEnv = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : kXdgFolderVariables)
            env.remove(name);
        // The system's driver list stays; the data sources are the test's own.
        env.remove("ODBCSYSINI");
        env.insert("HOME", home);
        if (!configHome.isEmpty())
            env.insert("XDG_CONFIG_HOME", configHome);
        env.insert("ODBCINI", odbcIni);
        std::vector<std::string> entries = environment;
        entries.insert(entries.end(), extraEnv.begin(), extraEnv.end());
        for (const std::string &entry : entries) {
            const std::string::size_type eq = entry.find('=');
            env.insert(QString::fromStdString(entry.substr(0, eq)),
                       QString::fromStdString(entry.substr(eq + 1)));
        }
        QDir().mkpath(home);
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(folder);
        process->start(program, args);
        return process;
    }

    // Waits for the end of a program Start started, within the time limit.
    ProgramRun Finish(QProcess &process) const {
        ProgramRun run;
        run.finished = process.waitForFinished(timeoutMs);
        if (!run.finished)
            return run;
        run.crashed = process.exitStatus() == QProcess::CrashExit;
        run.code = run.crashed ? -1 : process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }

    // Writes the odbc.ini of the runs: one data source on a SQLite file through the SQLite ODBC driver.
    // noCreate (NoCreat=1): the driver reports a missing file instead of creating an empty database
    // there.
    bool WriteSqliteDataSource(const QString &dsn, const QString &database, bool noCreate = true) const {
        QFile ini(odbcIni);
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        QString text = QString("[%1]\nDriver=SQLite3\nDatabase=%2\n").arg(dsn, database);
        if (noCreate)
            text += "NoCreat=1\n";
        return ini.write(text.toUtf8()) > 0;
    }

    QString program = BuiltProgram("tvkbridge");
    QString folder;
    QString home;
    // XDG_CONFIG_HOME; empty: unset, so the configuration lies in home/.config.
    QString configHome;
    QString odbcIni;
    // Environment entries ("NAME=value") of every run.
    std::vector<std::string> environment;
    int timeoutMs = 60000;
};

// True once a started process has stopped itself (state "T" in /proc), as the fault library's stopAt
// makes it, within about ten seconds; false when it ended or did not stop.
inline bool WaitUntilStopped(qint64 pid) {
    for (int i = 0; i < 1000; ++i) {
        QFile stat(QString("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        if (close < 0)
            return false;
        if (text.mid(close + 2, 1) == "T")
            return true;
        QThread::msleep(10);
    }
    return false;
}

} // namespace testsupport
