// The program's one log. It receives every log message (the writeLog signals of the application
// object and of the worker reach its slot log), prints levels 0 to 7 as "log" lines on standard
// output, and, once a run has opened the dated log file, writes levels 0 to 9 into that file. One
// mask chooses which of the two channels is active.
#pragma once

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>

class QFile;
class QTextStream;

class LogManager : public QObject {
    Q_OBJECT
public:
    // Channel bits of the mask.
    static constexpr int kConsoleChannel = 1;
    static constexpr int kFileChannel = 2;
    // The masks in use.
    static constexpr int kMaskBoth = -1;
    static constexpr int kMaskFileOnly = -2;
    static constexpr int kMaskConsoleOnly = -3;
    static constexpr int kMaskNone = 0;
    // Log files kept per prefix by the pruning of setupLogFile.
    static constexpr int kKeptLogFiles = 7;

    // The process-wide log, created on the first call with the application name, prefix and folder
    // (then setLogFolder(folder)). On later calls a non-empty application name or prefix replaces the
    // stored one; a folder is ignored (setLogFolder sets it). Every call then writes a header block
    // (writeHeader) with title, version and build date.
    static LogManager *instance(const QString &appName, const QString &prefix, const QString &folder,
                                const QString &title, const QString &version, const QString &buildDate);
    // instance() with all six texts empty.
    static LogManager *defaultInstance();
    // instance() with the application name only.
    static LogManager *namedInstance(const QString &appName);

    // A log of its own, outside the process-wide one (tests use it). Mask -1, no log file.
    explicit LogManager(const QString &appName = QString(), const QString &prefix = QString(),
                        const QString &folder = QString());
    ~LogManager() override;

    // Channel 1 writes a console line for levels 0 to 7; channel 2 writes a file line for levels
    // 0 to 9 while the log file exists on disk. The levels are compared unsigned, so -1 reaches
    // neither. The mask is not consulted: the log header uses this to put its lines into the file
    // whatever the mask.
    void dispatch(int level, int channel, const QString &message, const QString &source);

    void setStyle(int mask);
    int style() const { return m_mask; }

    // An empty folder is ignored; otherwise the folder becomes the log folder, is created with its
    // missing parents, and setupLogFile runs.
    void setLogFolder(const QString &folder);
    // An empty prefix returns true and changes nothing; otherwise the prefix is stored and the result
    // of setupLogFile is returned.
    //
    // The run preparation owns the fallback and its host lines: when this fails it sends the first
    // "Log File Error" line, moves to the documents folder (setLogFolder, then setLogName again), and
    // when that second setLogName fails as well it sends a second "Log File Error" line. The log
    // itself only reports the failure as a level-3 line and this result.
    bool setLogName(const QString &prefix);
    // The name of today's log file of prefix: prefix + "-" + today's "yyyy-MM-dd" + ".log".
    static QString fileNameFor(const QString &prefix);
    // Opens (appending) or creates the log file prefix + "-" + today's "yyyy-MM-dd" + ".log" in the
    // log folder, prunes older log files of the prefix, and logs the outcome. True when open. A link,
    // a FIFO or anything else that is not a regular file under the name is not opened (false).
    bool setupLogFile();

    // Text followed by CR LF, or CR LF alone, into the log file (nothing when no file is open). A
    // failed write does not end the log: every later line is tried again, and the first failure of
    // each log file is told once through fileWriteFailed.
    void writeFileText(const QString &text);
    void writeEmptyLine();
    // The header block, when the log file exists on disk; then, when the title is not empty, the
    // console line title + " started." whatever the mask.
    void writeHeader(const QString &title, const QString &version, const QString &buildDate);

    // The current log file: its full path and its file name; empty before one was set up.
    QString logFilePath() const;
    QString logFileName() const;
    // True while the current log file is open for writing.
    bool isLogFileOpen() const;

    // Copies the current log file into folder under its own name, put in place whole over an older
    // copy (XFileReplacement), so the copy is whole or absent; a failed write, sync or rename is a
    // failure. When the source and the destination are the same file nothing is copied (true). The
    // folder is not created, and the folder sync is left to the status files written after it; false
    // on any failure or when no log file exists, with the reason in error when it is given.
    bool copyLogFileTo(const QString &folder, QString *error = nullptr);

    QString appName() const { return m_appName; }
    QString prefix() const { return m_prefix; }
    QString logFolder() const { return m_folder; }
    QString levelName(int level) const;

public slots:
    // For the channels 1 and then 2, each present in the mask, dispatch.
    void log(int logLevel, QString message, QString method);

signals:
    // A write into the log file failed (message names the file and the reason); sent once per log file.
    void fileWriteFailed(QString message);

private:
    // Opens file, which has no name (it is opened by descriptor), on path.
    static bool openLogFile(QFile &file, const QString &path);
    void pruneLogFiles(const QString &path);
    void writeConsoleLine(int level, const QString &message, const QString &source);
    void writeFileLine(int level, const QString &message, const QString &source);
    void closeLogFile();

    int m_mask = kMaskBoth;
    QString m_appName;
    QString m_prefix;
    // Empty until a folder is set.
    QString m_folder;
    QFile *m_file = nullptr;
    // The current log file's path (the file object is opened by descriptor and has no name).
    QString m_filePath;
    QTextStream *m_fileStream = nullptr;
    // The current log file's failed write has been told.
    bool m_writeFailureTold = false;
    QMap<int, QString> m_levelNames;
};

// The local date and time to the second, read through the one clock that tests can set. The log and
// the status files take "now" from here.
QDateTime localNow();

// The operating-system name shown in the log header.
QString osVersionName();
