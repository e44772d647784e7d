// The files of the import folder are replaced whole: tvkbridge is started against the TVK sample
// database with the fault library filling the disk, failing a sync or killing the run while it writes
// a table file, the master file or SchoolConfig.xml. Each such run must fail (or die) leaving the
// earlier file as it was, or none, never one cut short, and the next ordinary run must leave no
// temporary file behind and read the folder's state as it was.
#include "samples/tvksampledatabase.h"

#include "support/faultinject.h"
#include "support/programlauncher.h"
#include "support/samplerun.h"
#include "support/sqlitefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using testsupport::Sql;

const char *const kDsn = "TVKWHOLE";
// What an earlier run left in a file whose replacement is under test: a file the failed run must
// not touch.
const char *const kEarlier = "earlier\r\n";
const char *const kMissing = "<missing>";

// The file a case replaces, and what the earlier run left in it.
enum class Earlier {
    kMarked,    // a table or master file: the earlier run's copy is replaced by kEarlier
    kAsWritten, // SchoolConfig.xml: its content is the folder's state, so it stays as written
    kAbsent,    // AttCodes.rxf, written only when absent
};

struct Outcome {
    int code = -1;
    bool killed = false;
    QStringList errors;   // the messages of the console's Error and Critical log lines
    QStringList messages; // the messages of every console log line
    QString all;          // everything the host read, for a failure's report
};

class WholeFilesRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_database = m_dir.filePath("tvk.db").toStdString();
        ASSERT_TRUE(testsupport::WriteSampleSource(m_dir.path(), kDsn, m_database));
    }

    QString Import(const QString &name = "") const { return m_dir.filePath("import") + "/" + name; }

    // An empty import folder, then a first run: the earlier state every case starts from.
    void FirstRun() {
        QDir(Import()).removeRecursively();
        const Outcome first = Start();
        ASSERT_EQ(first.code, 0) << first.all.toStdString();
    }

    Outcome Start(const std::vector<std::string> &extraEnv = {}, const QStringList &extraArgs = {}) {
        const QStringList args = testsupport::SampleRunArguments(Import(), kDsn) + extraArgs;
        testsupport::ProgramLauncher launcher(m_dir.path());
        launcher.timeoutMs = 60000;
        const testsupport::ProgramRun process = launcher.Run(args, extraEnv);
        Outcome run;
        EXPECT_TRUE(process.finished) << "the run did not finish";
        if (!process.finished)
            return run;
        run.killed = process.crashed;
        run.code = process.code;
        run.all = QString::fromLatin1(process.out + process.err);
        for (const QString &line : run.all.split('\n')) {
            if (!line.startsWith("log\t"))
                continue;
            const QString level = line.section('\t', 1, 1).trimmed();
            const QString message = line.section('\t', 4);
            run.messages << message;
            if (level == "Error" || level == "Critical")
                run.errors << message;
        }
        return run;
    }

    std::string File(const QString &name) const {
        QFile file(Import(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : kMissing;
    }
    void Replace(const QString &name, const std::string &bytes) const {
        QFile file(Import(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), qint64(bytes.size()));
    }

    // Sets up the earlier file of a case; returns the bytes a failed run must leave in it.
    std::string PrepareEarlier(const QString &name, Earlier earlier) const {
        if (earlier == Earlier::kMarked)
            Replace(name, kEarlier);
        else if (earlier == Earlier::kAbsent)
            QFile::remove(Import(name));
        return File(name);
    }

    // Temporary files of the import folder: what a run left unfinished. The status files the host
    // reads keep their own ".tmp" names and are no leftovers.
    QStringList Leftovers() const {
        QStringList names =
            QDir(Import()).entryList({"*.tmp", "*.tmp-*"}, QDir::Files | QDir::System, QDir::Name);
        for (const char *status : {"Data ExtractorStatus.tmp", "finished_bridge.tmp", "BridgeStatus.tmp"})
            names.removeAll(status);
        return names;
    }
    // Every table file of the import folder with its bytes.
    std::map<QString, std::string> Tables() const {
        std::map<QString, std::string> tables;
        for (const QString &name : QDir(Import()).entryList({"*.rxf"}, QDir::Files))
            tables[name] = File(name);
        return tables;
    }
    QStringList UpdateFiles() const {
        return QDir(Import()).entryList({"Update *.RDU"}, QDir::Files, QDir::Name);
    }
    // The update files with their bytes, each as its name, a line end and its bytes.
    std::string UpdateFileBytes() const {
        std::string all;
        for (const QString &name : UpdateFiles())
            all += name.toStdString() + "\n" + File(name);
        return all;
    }

    // The next ordinary run: it succeeds, removes what the run before left unfinished, and finds the
    // configuration as it was.
    Outcome ExpectCleanNextRun() {
        const Outcome next = Start();
        EXPECT_EQ(next.code, 0) << next.all.toStdString();
        EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(' ').toStdString();
        EXPECT_TRUE(next.messages.contains("Bridge Configuration Did Not Change.")) << next.all.toStdString();
        return next;
    }

    QTemporaryDir m_dir;
    std::string m_database;
};

TEST_F(WholeFilesRun, AFullDiskLeavesTheEarlierFileWholeAndFailsTheRun) {
    struct Case {
        const char *file;
        Earlier earlier;
        long long bytes; // the disk is full after this many bytes of the file
    };
    const Case cases[] = {
        {"Students.rxf", Earlier::kMarked, 0},
        {"Students.rxf", Earlier::kMarked, 700},
        {"TVK.RDE", Earlier::kMarked, 0},
        {"TVK.RDE", Earlier::kMarked, 1500},
        {"SchoolConfig.xml", Earlier::kAsWritten, 0},
        {"SchoolConfig.xml", Earlier::kAsWritten, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " after " + std::to_string(c.bytes) + " bytes");
        FirstRun();
        const std::string whole = File(c.file);
        ASSERT_GT(whole.size(), size_t(c.bytes));
        const std::string earlier = PrepareEarlier(c.file, c.earlier);
        const QStringList updates = UpdateFiles();

        const Outcome full = Start(faultinject::fullDisk("*/import/" + std::string(c.file) + "*", c.bytes));
        EXPECT_EQ(full.code, 1) << full.all.toStdString();
        // The failed write names the file and the system's reason.
        const QRegularExpression failedWrite("Error writing to file: [^\\]]*/" +
                                             QRegularExpression::escape(c.file) +
                                             "\\.tmp: There is not enough space on the disk\\.");
        EXPECT_FALSE(full.errors.filter(failedWrite).isEmpty()) << full.all.toStdString();
        EXPECT_EQ(File(c.file), earlier);
        EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(' ').toStdString();
        // The table step fails before the attendance is exported; the state file fails after it.
        if (c.earlier == Earlier::kMarked) {
            EXPECT_EQ(UpdateFiles(), updates);
        }

        ExpectCleanNextRun();
        if (c.earlier == Earlier::kMarked && std::string(c.file) != "TVK.RDE") {
            EXPECT_EQ(File(c.file), whole);
        }
        EXPECT_NE(File(c.file), kEarlier);
    }
}

// Every byte of a file reaches the disk, and then its sync fails: a whole file's as a disk whose space
// is taken at write-back reports it, the update file's with an I/O error. The run fails with the words
// every writer has for a failed sync, naming the file under its temporary name with the reason, and
// leaves the earlier file as it was (for the update file: the earlier update files and the state).
TEST_F(WholeFilesRun, AFailedSyncFailsTheRunAndLeavesTheEarlierFile) {
    const char *const kDiskFull = "There is not enough space on the disk.";
    const char *const kIoError = "The request could not be performed because of an I/O device error.";
    struct Case {
        const char *file; // the update file's name has "*" for its time stamp
        Earlier earlier;
        const char *reason;
    };
    const Case cases[] = {
        {"Students.rxf", Earlier::kMarked, kDiskFull},
        {"Staff.rxf", Earlier::kMarked, kDiskFull},
        {"SchoolConfig.xml", Earlier::kAsWritten, kDiskFull},
        {"Update *.RDU", Earlier::kAsWritten, kIoError},
    };
    for (const Case &c : cases) {
        const std::string name = c.file;
        SCOPED_TRACE(name);
        const bool updateFile = name.find('*') != std::string::npos;
        FirstRun();
        std::string whole;
        std::string before;
        std::vector<std::string> fault;
        if (updateFile) {
            before = UpdateFileBytes() + File("SchoolConfig.xml");
            fault = faultinject::failAt("fsync", "*/import/" + name + ".tmp");
        } else {
            const long long size = QFileInfo(Import(c.file)).size();
            whole = File(c.file);
            before = PrepareEarlier(c.file, c.earlier);
            fault = faultinject::fullDisk("*/import/" + name + "*", size, true);
        }

        const Outcome failed = Start(fault);
        EXPECT_EQ(failed.code, 1) << failed.all.toStdString();
        const QString temporary =
            QRegularExpression::escape(Import(c.file) + ".tmp").replace("\\*", "[0-9]{14}");
        const QRegularExpression told("^Could not sync the file " + temporary + ": " +
                                      QRegularExpression::escape(c.reason) + "$");
        EXPECT_FALSE(failed.errors.filter(told).isEmpty()) << failed.all.toStdString();
        EXPECT_EQ(updateFile ? UpdateFileBytes() + File("SchoolConfig.xml") : File(c.file), before);
        EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(' ').toStdString();

        ExpectCleanNextRun();
        if (c.earlier == Earlier::kMarked) {
            EXPECT_EQ(File(c.file), whole);
        }
    }
}

TEST_F(WholeFilesRun, AKilledWriteLeavesNoCutOffFileAndTheNextRunIsClean) {
    enum KilledAt { kBeforeTheCall, kAfterTheCall };
    struct Case {
        const char *point;
        const char *file;
        Earlier earlier;
        const char *call;
        KilledAt killed;
        const char *removed; // the log line of the next run that removes the leftover
    };
    const Case cases[] = {
        {"while a table file is written", "Students.rxf", Earlier::kMarked, "write", kAfterTheCall,
         "Removing the unfinished table file of an earlier run: "},
        {"before a table file is synced", "Staff.rxf", Earlier::kMarked, "fsync", kBeforeTheCall,
         "Removing the unfinished table file of an earlier run: "},
        {"while the user-owned codes file is written", "AttCodes.rxf", Earlier::kAbsent, "write",
         kAfterTheCall, "Removing the unfinished table file of an earlier run: "},
        {"before the master file is renamed", "TVK.RDE", Earlier::kMarked, "rename", kBeforeTheCall,
         "Removing the unfinished master file of an earlier run: "},
        {"while the state file is written", "SchoolConfig.xml", Earlier::kAsWritten, "write", kAfterTheCall,
         "Removing the unfinished state file of an earlier run: "},
        {"before the state file is renamed", "SchoolConfig.xml", Earlier::kAsWritten, "rename",
         kBeforeTheCall, "Removing the unfinished state file of an earlier run: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.point);
        FirstRun();
        const std::string whole = File(c.file);
        const std::map<QString, std::string> tables = Tables();
        const std::string earlier = PrepareEarlier(c.file, c.earlier);

        const std::string temporary = "*/import/" + std::string(c.file) + ".tmp";
        const Outcome killed = Start(faultinject::killAt(c.call, temporary, 1, c.killed == kAfterTheCall));
        ASSERT_TRUE(killed.killed) << "the kill point was not reached; exit code " << killed.code;
        EXPECT_EQ(File(c.file), earlier);
        // The files written before the kill wait under their temporary names; every file under a
        // final name is whole.
        EXPECT_TRUE(Leftovers().contains(QString(c.file) + ".tmp")) << Leftovers().join(' ').toStdString();
        for (const auto &[name, bytes] : tables)
            if (name != c.file) {
                EXPECT_EQ(File(name), bytes) << name.toStdString();
            }

        const Outcome next = ExpectCleanNextRun();
        EXPECT_FALSE(next.messages.filter(c.removed).isEmpty()) << next.all.toStdString();
        if (c.earlier != Earlier::kAsWritten && std::string(c.file) != "TVK.RDE") {
            EXPECT_EQ(File(c.file), whole);
        }
        EXPECT_NE(File(c.file), kEarlier);
        EXPECT_NE(File(c.file), kMissing);
    }
}

// A folder that cannot be synced after the update file's rename leaves the file in place, whole, but
// perhaps not on the disk: the run says what failed and, as for marks that could not be saved,
// fails with the rows unmarked, so the next run exports them again.
TEST_F(WholeFilesRun, AFailedFolderSyncAfterTheUpdateFileIsRenamedLeavesItsRowsToTheNextRun) {
    FirstRun();
    const std::string state = File("SchoolConfig.xml");
    const QStringList before = UpdateFiles();
    const std::string today = std::to_string(TvkDayNumber(TvkDate::Today()));
    Sql(m_database, "UPDATE ATX SET Code = CASE Code WHEN 'E' THEN 'A' ELSE 'E' END, cng_Date = " + today);
    const std::string cache = Import("Attendance/Attendance.db").toStdString();
    const std::string unmarked = "SELECT count(*) FROM DAILY_ATT WHERE oldcode IS NULL OR oldcode <> newcode";

    // Only the import folder itself matches: its sync fails, every file in it is written as ever.
    // The attendance alone is run, so the update file's rename is the first that asks for the sync.
    const Outcome failed = Start(faultinject::fullDisk("*/import/", 0, true), {"--att"});
    EXPECT_EQ(failed.code, 1) << failed.all.toStdString();
    EXPECT_FALSE(failed.errors.filter("Could not sync the import folder").isEmpty())
        << failed.all.toStdString();
    EXPECT_TRUE(failed.errors.filter("Could not rename the update file").isEmpty())
        << failed.all.toStdString();
    const QStringList renamed = UpdateFiles();
    ASSERT_EQ(renamed.size(), before.size() + 1);
    const std::string kept = File(renamed.last());
    EXPECT_NE(kept.find("//  Timing "), std::string::npos);
    EXPECT_EQ(File("SchoolConfig.xml"), state);
    EXPECT_NE(Sql(cache, unmarked).at(0), "0");
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(' ').toStdString();

    ExpectCleanNextRun();
    EXPECT_EQ(Sql(cache, unmarked).at(0), "0");
    const QStringList after = UpdateFiles();
    ASSERT_EQ(after.size(), renamed.size() + 1);
    // The rows of the file whose name the disk may not have kept come again in the next one.
    const std::string next = File(after.last());
    for (const char *section : {"// Cached Daily"}) {
        const size_t at = kept.find(section);
        ASSERT_NE(at, std::string::npos);
        const std::string rows = kept.substr(at, kept.find("*\r\n", at) - at);
        EXPECT_NE(next.find(rows), std::string::npos) << rows;
    }
}

} // namespace

// A link to a file outside the folder, or a FIFO, planted at each name a run writes or reads: nothing is
// ever written through the link or waited for at the FIFO. A temporary name is cleared, a final name
// replaced; the log that cannot be opened is told with its Log File Error line, a running status that
// cannot be read with its warning, and a state file that is no regular file fails the run, naming it,
// with nothing of the export changed.
TEST_F(WholeFilesRun, ALinkOrAFifoAtANameOfTheRunIsNeitherFollowedNorWaitedFor) {
    enum class Ends { kClean, kLogFileError, kStatusWarning, kFails };
    struct Case {
        const char *name; // "{log}" stands for the run's log file
        Ends link;
        Ends fifo;
        QStringList extraArgs;
    };
    const QString logs = m_dir.filePath("logs");
    const Case cases[] = {
        {"Students.rxf.tmp", Ends::kClean, Ends::kClean, {}},
        {"TVK.RDE.tmp", Ends::kClean, Ends::kClean, {}},
        {"SchoolConfig.xml.tmp", Ends::kClean, Ends::kClean, {}},
        {"Students.rxf", Ends::kClean, Ends::kClean, {}},
        {"TVK.RDE", Ends::kClean, Ends::kClean, {}},
        {"SchoolConfig.xml", Ends::kClean, Ends::kFails, {}},
        {"BridgeStatus.tmp", Ends::kClean, Ends::kStatusWarning, {}},
        {"Data ExtractorStatus.tmp", Ends::kClean, Ends::kClean, {}},
        {"finished_bridge.tmp", Ends::kClean, Ends::kClean, {}},
        {"finished.tmp", Ends::kClean, Ends::kClean, {}},
        // The names the status files were once written under where no unnamed file could be made.
        {"Data ExtractorStatus.tmp.new", Ends::kClean, Ends::kClean, {}},
        {"BridgeStatus.tmp.new", Ends::kClean, Ends::kClean, {}},
        {"{log}", Ends::kLogFileError, Ends::kLogFileError, {}},
        // The log's copy, when the log lies in a folder of its own.
        {"{log}", Ends::kClean, Ends::kClean, {"--logpath=" + logs}},
    };
    const QString outside = m_dir.filePath("outside");
    for (const Case &c : cases) {
        for (const bool fifo : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fifo ? ", a FIFO" : ", a link") +
                         (c.extraArgs.isEmpty() ? "" : ", the log in a folder of its own"));
            FirstRun();
            QDir(logs).removeRecursively();
            const QString logName = QDir(Import()).entryList({"TVK-*.log"}, QDir::Files).value(0);
            ASSERT_FALSE(logName.isEmpty());
            const QString name = QString(c.name).replace("{log}", logName);
            const QString at = Import(name);
            QFile::remove(at);
            {
                QFile target(outside);
                ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
                target.write("outside\r\n");
            }
            if (fifo) {
                ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0666), 0);
            } else
                ASSERT_TRUE(QFile::link(outside, at));
            const std::map<QString, std::string> tables = Tables();
            const QStringList updates = UpdateFiles();

            const Outcome run = Start({}, c.extraArgs);
            const Ends ends = fifo ? c.fifo : c.link;
            EXPECT_EQ(run.code, ends == Ends::kFails ? 1 : 0) << run.all.toStdString();
            EXPECT_EQ(run.all.contains("error\tLog File Error\t"), ends == Ends::kLogFileError)
                << run.all.toStdString();
            EXPECT_EQ(run.all.contains("warning\tStatus File Error\tCould not read the status file: " + at),
                      ends == Ends::kStatusWarning)
                << run.all.toStdString();
            QFile target(outside);
            ASSERT_TRUE(target.open(QIODevice::ReadOnly));
            EXPECT_EQ(target.readAll(), QByteArray("outside\r\n"));
            EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(' ').toStdString();
            if (ends == Ends::kFails) {
                EXPECT_FALSE(run.errors.filter(at).isEmpty()) << run.all.toStdString();
                EXPECT_EQ(Tables(), tables);
                EXPECT_EQ(UpdateFiles(), updates);
                QFile::remove(at);
                continue;
            }
            // Every final name the run wrote holds a regular file of its own.
            for (const QString &written :
                 {QString("Students.rxf"), QString("TVK.RDE"), QString("SchoolConfig.xml"),
                  QString("BridgeStatus.tmp"), QString("Data ExtractorStatus.tmp"),
                  QString("finished_bridge.tmp")}) {
                struct stat st;
                EXPECT_EQ(::lstat(QFile::encodeName(Import(written)).constData(), &st), 0)
                    << written.toStdString();
                EXPECT_TRUE(S_ISREG(st.st_mode)) << written.toStdString();
            }
            QFile::remove(at);
        }
    }
}

// The attendance cache is opened by SQLite, not by the file class: a FIFO in its place must fail the
// run with the cache's error, not keep it waiting at its first read.
TEST_F(WholeFilesRun, AFifoInPlaceOfTheAttendanceCacheFailsTheRunWithoutWaiting) {
    FirstRun();
    const QString cache = Import("Attendance/Attendance.db");
    ASSERT_TRUE(QFile::remove(cache));
    ASSERT_EQ(::mkfifo(QFile::encodeName(cache).constData(), 0666), 0);
    const std::map<QString, std::string> tables = Tables();
    const QStringList updates = UpdateFiles();
    QFile state(Import("SchoolConfig.xml"));
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    const QByteArray stateBefore = state.readAll();
    state.close();

    const Outcome run = Start();
    EXPECT_EQ(run.code, 1) << run.all.toStdString();
    EXPECT_FALSE(run.errors.filter("The attendance cache " + cache + " could not be read").isEmpty())
        << run.all.toStdString();
    EXPECT_EQ(Tables(), tables);
    EXPECT_EQ(UpdateFiles(), updates);
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    EXPECT_EQ(state.readAll(), stateBefore);
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(cache).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the cache's place is left as it was";
}

namespace {

// Every entry below folder as lstat finds it, links and special files never followed or opened: a
// file by a digest of its bytes, a link by its target. With runFiles false, what every run rewrites is
// left out: the log, the status files and the run's lock.
std::map<std::string, std::string> EntriesBelow(const QString &folder, bool runFiles = true) {
    std::map<std::string, std::string> entries;
    const QStringList everyEntry = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : everyEntry) {
        const QString path = folder + "/" + name;
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        if (!runFiles && (name.endsWith(".log") || name.endsWith(".tmp") || name == "BridgeRun.lock"))
            continue;
        const std::string key = name.toStdString();
        if (S_ISLNK(st.st_mode)) {
            entries[key] = "link to " + QFile::symLinkTarget(path).toStdString();
        } else if (S_ISDIR(st.st_mode)) {
            entries[key] = "folder";
            for (const auto &[inner, what] : EntriesBelow(path))
                entries[key + "/" + inner] = what;
        } else if (S_ISREG(st.st_mode)) {
            QFile file(path);
            entries[key] = file.open(QIODevice::ReadOnly)
                               ? "file " + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5)
                                               .toHex()
                                               .toStdString()
                               : kMissing;
        } else {
            entries[key] = "special";
        }
    }
    return entries;
}

} // namespace

// SQLite follows a link, writes through a file's second name and waits at a FIFO, at the cache file
// and at the files it keeps beside it. Planted at one of those names or at the cache folder, an
// ordinary run fails with the cache's error, naming what it found, and changes nothing: not the
// folder's state (the table files it writes before the attendance come out the same), not what lies
// outside. A configuration change only removes a link at the cache folder (wherever it leads) or a link
// or a second name at the cache file itself (a name is removed, never followed, and no cache is there
// to lock); anything else fails it before anything goes. It goes on in the global folder's cache,
// which is looked at before that too; an ordinary run does not use that cache.
TEST_F(WholeFilesRun, TheCacheIsOpenedOnlyWhereItsFolderAndItsFilesAreTheFoldersOwn) {
    enum class Plant {
        kLinkToFolder,
        kLinkToDatabase,
        kLinkToNothing,
        kLinkToFile,
        kSecondNameOfDatabase, // a hard link to the database outside
        kSecondNameOfFile,     // a hard link to the file outside
        kFifo,
        kFolder
    };
    enum class Ends { kFails, kGoesOn };
    struct Case {
        const char *at; // below the import folder, or below the global folder
        Plant plant;
        bool global;
        Ends run;    // an ordinary run after a first one
        Ends change; // a configuration change
        const char *what;
    };
    const char *const link = " is a symbolic link, which the attendance cache does not follow";
    const char *const notAFile = " is not a regular file";
    const char *const secondName =
        " has another name (a hard link), which the attendance cache does not write through";
    const Case cases[] = {
        {"Attendance", Plant::kLinkToFolder, false, Ends::kFails, Ends::kGoesOn, link},
        {"Attendance", Plant::kLinkToFile, false, Ends::kFails, Ends::kGoesOn, link},
        {"Attendance", Plant::kLinkToNothing, false, Ends::kFails, Ends::kGoesOn, link},
        {"Attendance", Plant::kFifo, false, Ends::kFails, Ends::kFails, " is not a folder"},
        {"Attendance/Attendance.db", Plant::kLinkToDatabase, false, Ends::kFails, Ends::kGoesOn, link},
        {"Attendance/Attendance.db", Plant::kLinkToNothing, false, Ends::kFails, Ends::kGoesOn, link},
        {"Attendance/Attendance.db", Plant::kFifo, false, Ends::kFails, Ends::kFails, notAFile},
        {"Attendance/Attendance.db", Plant::kFolder, false, Ends::kFails, Ends::kFails, notAFile},
        {"Attendance/Attendance.db-journal", Plant::kFifo, false, Ends::kFails, Ends::kFails, notAFile},
        {"Attendance/Attendance.db-wal", Plant::kFifo, false, Ends::kFails, Ends::kFails, notAFile},
        {"Attendance/Attendance.db-shm", Plant::kFifo, false, Ends::kFails, Ends::kFails, notAFile},
        {"Attendance/Attendance.db-journal", Plant::kLinkToFile, false, Ends::kFails, Ends::kFails, link},
        {"Attendance/Attendance.db-wal", Plant::kLinkToFile, false, Ends::kFails, Ends::kFails, link},
        {"Attendance/Attendance.db-shm", Plant::kLinkToFile, false, Ends::kFails, Ends::kFails, link},
        {"Attendance/Attendance.db-journal", Plant::kFolder, false, Ends::kFails, Ends::kFails, notAFile},
        {"Attendance/Attendance.db", Plant::kSecondNameOfDatabase, false, Ends::kFails, Ends::kGoesOn,
         secondName},
        {"Attendance/Attendance.db-journal", Plant::kSecondNameOfFile, false, Ends::kFails, Ends::kFails,
         secondName},
        {"Attendance/Attendance.db-wal", Plant::kSecondNameOfFile, false, Ends::kFails, Ends::kFails,
         secondName},
        {"Attendance/Attendance.db-shm", Plant::kSecondNameOfFile, false, Ends::kFails, Ends::kFails,
         secondName},
        {"Attendance/Attendance.db", Plant::kLinkToDatabase, true, Ends::kGoesOn, Ends::kFails, link},
        {"Attendance/Attendance.db", Plant::kSecondNameOfDatabase, true, Ends::kGoesOn, Ends::kFails,
         secondName},
        {"Attendance/Attendance.db-journal", Plant::kFifo, true, Ends::kGoesOn, Ends::kFails, notAFile},
    };
    const QString outside = m_dir.filePath("outside");
    const QString global = m_dir.filePath("global");
    const QString unrelated = outside + "/unrelated.db";
    for (const Case &c : cases) {
        for (const bool change : {false, true}) {
            const QString base = c.global ? global : Import().chopped(1);
            const QString at = base + "/" + c.at;
            SCOPED_TRACE(at.toStdString() + (change ? ", a configuration change" : ", an ordinary run"));
            FirstRun();
            QDir(global).removeRecursively();
            if (c.global) {
                ASSERT_TRUE(QDir().mkpath(global + "/Attendance"));
                std::string state = File("SchoolConfig.xml");
                const std::string empty = "<GlobalFolder GlobalFolderValue=\"\"/>";
                ASSERT_NE(state.find(empty), std::string::npos);
                state.replace(state.find(empty), empty.size(),
                              "<GlobalFolder GlobalFolderValue=\"" + global.toStdString() + "/\"/>");
                Replace("SchoolConfig.xml", state);
            }
            // Outside: an unrelated database, and a folder holding one under the cache's name.
            QDir(outside).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(outside + "/folder"));
            Sql(unrelated.toStdString(), "CREATE TABLE notes (text)");
            Sql(unrelated.toStdString(), "INSERT INTO notes VALUES ('kept')");
            ASSERT_TRUE(QFile::copy(unrelated, outside + "/folder/Attendance.db"));
            {
                QFile file(outside + "/file");
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("outside\r\n");
            }
            if (QFileInfo(at).isDir() && !QFileInfo(at).isSymLink()) {
                ASSERT_TRUE(QDir(at).removeRecursively());
            }
            QFile::remove(at);
            const QByteArray name = QFile::encodeName(at);
            switch (c.plant) {
            case Plant::kLinkToFolder:
                ASSERT_TRUE(QFile::link(outside + "/folder", at));
                break;
            case Plant::kLinkToDatabase:
                ASSERT_TRUE(QFile::link(unrelated, at));
                break;
            case Plant::kLinkToNothing:
                ASSERT_TRUE(QFile::link(outside + "/missing.db", at));
                break;
            case Plant::kLinkToFile:
                ASSERT_TRUE(QFile::link(outside + "/file", at));
                break;
            case Plant::kSecondNameOfDatabase:
                ASSERT_EQ(::link(QFile::encodeName(unrelated).constData(), name.constData()), 0);
                break;
            case Plant::kSecondNameOfFile:
                ASSERT_EQ(::link(QFile::encodeName(outside + "/file").constData(), name.constData()), 0);
                break;
            case Plant::kFifo:
                ASSERT_EQ(::mkfifo(name.constData(), 0666), 0);
                break;
            case Plant::kFolder:
                ASSERT_TRUE(QDir().mkpath(at));
                break;
            }
            std::map<std::string, std::string> folder = EntriesBelow(Import().chopped(1), false);
            const std::map<std::string, std::string> outsideBefore = EntriesBelow(outside);
            const std::map<std::string, std::string> globalBefore = EntriesBelow(global);
            struct stat planted;
            ASSERT_EQ(::lstat(name.constData(), &planted), 0);

            const Outcome run = Start({}, change ? QStringList{"--district=77"} : QStringList{});
            // A run that waited at a FIFO was stopped at the launcher's time limit, and Start said so.
            if (run.code == -1 && !run.killed)
                continue;
            EXPECT_EQ(EntriesBelow(outside), outsideBefore);
            EXPECT_EQ(Sql(unrelated.toStdString(), "SELECT group_concat(name) FROM sqlite_master").at(0),
                      "notes");
            if ((change ? c.change : c.run) == Ends::kGoesOn) {
                EXPECT_EQ(run.code, 0) << run.all.toStdString();
                if (c.global) {
                    EXPECT_EQ(EntriesBelow(global), globalBefore);
                } else {
                    // The change removed the link; the run made a cache of the folder's own.
                    struct stat cache;
                    ASSERT_EQ(
                        ::lstat(QFile::encodeName(Import("Attendance/Attendance.db")).constData(), &cache),
                        0);
                    EXPECT_TRUE(S_ISREG(cache.st_mode));
                }
                continue;
            }
            EXPECT_EQ(run.code, 1) << run.all.toStdString();
            const QString message =
                "Attendance: The attendance cache " + base +
                "/Attendance/Attendance.db could not be read, and was left as it is: " + at + c.what;
            EXPECT_TRUE(run.errors.contains(message)) << message.toStdString() << "\n"
                                                      << run.all.toStdString();
            std::map<std::string, std::string> folderAfter = EntriesBelow(Import().chopped(1), false);
            // The master file, which an ordinary run puts in place before the attendance, carries the
            // run's time; the table files come out the same.
            if (!change) {
                ASSERT_EQ(folder.count("TVK.RDE"), 1u);
                folderAfter.erase("TVK.RDE");
                folder.erase("TVK.RDE");
            }
            EXPECT_EQ(folderAfter, folder);
            EXPECT_EQ(EntriesBelow(global), globalBefore);
            struct stat after;
            ASSERT_EQ(::lstat(name.constData(), &after), 0);
            EXPECT_EQ(after.st_mode & S_IFMT, planted.st_mode & S_IFMT)
                << "the planted name is left as it was";
        }
    }
}
