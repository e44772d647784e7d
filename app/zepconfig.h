// The framework's application object: the command-line spine (parse, normalise and decode values,
// check requirements, dispatch one command, finish it), the run command around the worker, and the
// wiring of the worker's signals.
#pragma once

#include "appbase.h"
#include "folderlock.h"

#include <QByteArray>

class AppTaskBase;

class ZEPConfig : public AppBase {
    Q_OBJECT
public:
    using EngineFactory = AppTaskBase *(*)();

    // A folder option as the command line gives it and as the run uses it.
    struct FolderArgument {
        QByteArray given; // the value's bytes as received; null without the option
        // The folder the kernel opens by them, absolute (resolvedFolderPath); when they name no folder,
        // the given bytes made absolute, as they are shown.
        QByteArray bytes;
        QString text;        // bytes decoded; names the folder only when bytes are UTF-8
        QString unreachable; // null, or why the given bytes name no folder: the ".." the kernel refuses

        bool namesFolder() const { return unreachable.isNull(); }
    };

    ZEPConfig();
    ~ZEPConfig() override;

    // The process-wide maker of the worker. The program registers the export engine here before it
    // builds the application object; without a factory the worker is a plain AppTaskBase.
    static void setEngineFactory(EngineFactory factory);

    int processCommandLine(int argc, char **argv);

    void cleanupApp() override;
    ParamRecord *addParam(QString group, QString paramkey, QString paramname, QString type, QString help,
                          QString defaultValue) override;
    void addStandardParams() override;
    int runExtract(int flags) override;
    int resultExtract(int n) override;
    int loadList(QString paramkey) override;

    LogManager *setupLogManager(QString shortName, QString a, QString b);
    AppTaskBase *createEngine();
    AppTaskBase *worker() const { return m_worker; }

    // The keys whose values are secrets: every password-typed key and the key derived from it.
    QStringList secretKeys() const;
    // The arguments as they may be logged: the value of every secret key becomes "****", in
    // "--key=value" and in "--key value" (also when the parser will reject that value for beginning
    // with "-"); so does each such value where it appears again, as a whole argument or after "=".
    // When secrets is given, it receives the hidden texts, plain and decoded.
    QStringList maskedArguments(const QStringList &arguments, QStringList *secrets = nullptr) const;

protected:
    // A refused "run" (not a request for its usage) ends with a "Failed" status in its folder, which
    // is looked for in the whole command line: the parser stops at the first argument it refuses.
    void commandLineRefused(const QString &reason) override;
    // The status of a "run" refused before its handler, in path when that folder exists: the earlier
    // result is replaced, under the folder's lock, unless another run holds the folder. The folder is
    // never made for it; without makeLockFile, a missing lock file is made for the refusal's hold
    // alone and removed again (FolderLock::acquireLeavingNoFile): the run is refused for the folder
    // itself, and leaves nothing there but its status.
    void refuseRun(const QString &path, const QString &message, bool makeLockFile = true);
    // What a refused run leaves in path: "Failed" with message as the status, and no finished marker.
    void writeRunRefusal(const QString &path, const QString &message);
    // Whether the bytes of the resolved path argument (the current folder's in front of a relative one)
    // are UTF-8, so that the path's text names the folder they name; true without a path argument.
    bool pathIsUtf8() const;
    // Why a run refuses path as its import folder by its name, as the text the run is refused with: a
    // path that is not UTF-8, or one the worker cannot hold whole (CheckRDEFolder), counted with the
    // names of the run's files that these values give; null when it does not. The one check of a
    // folder's name that a run and the other commands ask.
    QString importFolderRefusal(const QString &path) const;
    // For a command other than "run": why it writes no status files in folder, as its "Informational"
    // line tells it; null when it may. A folder that a run refuses (importFolderRefusal), or a path
    // that names no folder, gets none.
    QString statusFolderRefusal(const QString &folder) const;
    // Before anything of a run touches its folder: false, after an "error" line keyed "file" whose
    // text names the folder and why, when the folder's path is not UTF-8 or the worker cannot hold it
    // whole (CheckRDEFolder); the run is then refused as on the command line (refuseRun), but leaves no
    // lock file where none stood, and a path that is not UTF-8 gets no status files, since no text of the
    // program names its folder.
    bool checkImportFolderName(const QString &path);
    // Makes the run's import folder through the worker, which keeps it; false after the worker's
    // "error" line keyed "file" when the folder cannot be made.
    bool makeImportFolder(const QString &path);
    // Takes the lock of the run's import folder, trying one another run holds for a short while and one
    // only other commands hold for up to 30 s; false, after an "error" line, when another run holds it,
    // other commands held it all that time, or its lock file cannot be opened or locked (the latter two
    // refusals also leave their "Failed" status, as a refusal on the command line does). Only a file
    // system that has no locks lets the run go on unlocked, with the warning kept for the log file
    // (prepareExtract writes it there once the file is open).
    bool lockImportFolder(const QString &path);
    // For a command other than "run": holds folder's lock shared, without waiting, so that the status
    // files and markers can be cleared or written; false, after a log line, when a run holds the
    // folder, which then keeps them. createFolder makes a missing folder first, as the writing would.
    bool holdStatusFolder(const QString &folder, bool createFolder);
    // A command other than "run" holds the folder shared (holdStatusFolder) while its end-of-command
    // files go into place; a run holds it already.
    bool holdStatusChange(const QString &folder) override;
    void releaseStatusChange() override;
    // The bytes of the path argument as the command line gave them, double quotes read as "/" as in its
    // text. They differ from the UTF-8 of the parsed value only where the argument is not UTF-8: there
    // the value holds U+FFFD, whose UTF-8 names another file or none, while these bytes still name the
    // one given. Where the value no longer decodes from these bytes (it was set
    // since, not from this argument), the value's own UTF-8 is returned.
    QByteArray pathBytes() override;
    // The usage text on standard error.
    void printUsage(const QString &programName);
    // Before "run" reaches its handler: log file, status files, log header.
    void prepareExtract(LogManager *log, const QString &path);
    // The log file's prefix of a run: the short name and the school value, in letters a file name
    // keeps everywhere.
    QString logPrefix() const;
    // Runs the command's handler (or its validate-mode twin) under one exception guard and finishes the
    // command; returns the exit code.
    int dispatchCommand(const QString &command, const QString &path, int flags, bool validate, int n);

    AppTaskBase *m_worker = nullptr;
    // A run's: held from before it touches its folder until the application object ends with the
    // process. Any other command's: held shared only while it clears or writes its status files.
    FolderLock m_folderLock;
    // Set for a command other than "run", which shares its status folder with other commands and runs.
    bool m_sharesStatusFolder = false;
    // The warning of a run that goes on without the lock, until the log file can take it.
    QString m_lockWarning;
    // The import folder ("path") and the log folder ("logpath"), each resolved once from the bytes of
    // its argument: every part of a run that opens one of them opens it by this text.
    FolderArgument m_pathFolder;
    FolderArgument m_logFolder;
};
