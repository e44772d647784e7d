// Runs of the whole bridge that do not end well: tvkbridge is started against the TVK sample database
// and killed with SIGKILL at chosen file operations, or meets a full disk while it writes its update
// file, a source whose rows stop reading part-way or a cache another program keeps locked, and its
// cache is damaged between runs. After each, the next ordinary run must bring every changed
// attendance row into a complete update file, and nothing unfinished may be left behind.
#include "samples/tvksampledatabase.h"

#include "support/faultinject.h"
#include "support/programlauncher.h"
#include "support/programoutcome.h"
#include "support/samplerun.h"
#include "support/updatefilerows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/sqlitefile.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testsupport::Sql;
using UpdateFile = testsupport::UpdateFileRows;
using testsupport::ReadUpdateFileRows;

const char *const kDsn = "TVKDURABLE";

using Outcome = testsupport::ProgramOutcome;

QByteArray ReadFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class DurableRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_database = m_dir.filePath("tvk.db").toStdString();
        ASSERT_TRUE(testsupport::ProgramLauncher(m_dir.path())
                        .WriteSqliteDataSource(kDsn, QString::fromStdString(m_database)));
    }

    // A fresh sample database and an empty import folder.
    void Restart() {
        QFile::remove(QString::fromStdString(m_database));
        WriteTvkSampleDatabase(m_database, TvkLayout::TopSpeed, TvkDate::Today());
        QDir(Import()).removeRecursively();
    }

    QString Import(const QString &name = "") const { return m_dir.filePath("import") + "/" + name; }
    std::string Cache() const { return Import("Attendance/Attendance.db").toStdString(); }

    QStringList RunArgs() const { return testsupport::SampleRunArguments(Import(), kDsn); }

    Outcome Start(const std::vector<std::string> &extraEnv = {}, int timeoutMs = 60000) {
        testsupport::ProgramLauncher launcher(m_dir.path());
        launcher.timeoutMs = timeoutMs;
        return testsupport::ReadOutcome(launcher, launcher.Run(RunArgs(), extraEnv));
    }

    QStringList UpdateFiles() const {
        return QDir(Import()).entryList({"Update *.RDU"}, QDir::Files, QDir::Name);
    }
    // Every other entry of the import folder that names an update file: what a run left unfinished.
    QStringList Unfinished() const {
        QStringList names = QDir(Import()).entryList({"Update *"}, QDir::Files, QDir::Name);
        for (const QString &name : UpdateFiles())
            names.removeAll(name);
        return names;
    }
    // Update files are named by the second of their run; older names let the next run follow at once.
    void AgeUpdateFiles() const {
        const QStringList names = UpdateFiles();
        int n = names.filter(QRegularExpression("^Update 2000")).size();
        for (const QString &name : names) {
            if (name.startsWith("Update 2000"))
                continue;
            ASSERT_TRUE(QDir(Import()).rename(
                name, QString("Update 200001010000%1.RDU").arg(n++, 2, 10, QChar('0'))));
        }
    }

    // The rows of the update files not present before, after checking that each is complete.
    std::set<std::string> NewRows(const QStringList &before) const {
        std::set<std::string> rows;
        for (const QString &name : UpdateFiles()) {
            if (before.contains(name))
                continue;
            const UpdateFile file = ReadUpdateFileRows(Import(name));
            EXPECT_TRUE(file.complete) << name.toStdString();
            rows.insert(file.rows.begin(), file.rows.end());
        }
        return rows;
    }

    // The source changes the code of every daily and period record, recording the change date, as
    // TVK does when attendance is corrected.
    void ChangeEveryCode() {
        const std::string today = std::to_string(TvkDayNumber(TvkDate::Today()));
        Sql(m_database,
            "UPDATE ATX SET Code = CASE Code WHEN 'E' THEN 'A' ELSE 'E' END, cng_Date = " + today);
        Sql(m_database, "UPDATE ATP SET Code = CASE Code WHEN 'A' THEN 'T' ELSE 'A' END, cng_Date = " +
                            today + " WHERE Code <> '0'");
    }

    // A first run, then the codes change: the state every interrupted run below starts from.
    void FirstRunThenChange() {
        Restart();
        const Outcome first = Start();
        ASSERT_EQ(first.code, 0) << first.out.join('\n').toStdString();
        AgeUpdateFiles();
        ChangeEveryCode();
    }

    // The rows an uninterrupted run exports after the change.
    std::set<std::string> ChangedRows() {
        FirstRunThenChange();
        const QStringList before = UpdateFiles();
        const Outcome second = Start();
        EXPECT_EQ(second.code, 0);
        return NewRows(before);
    }

    // After the next ordinary run: nothing is left unfinished, no cache row waits for its export,
    // and every changed row is in a complete update file written since the first run.
    void ExpectRecovered(const QStringList &firstRunFiles, const std::set<std::string> &changed) {
        const Outcome next = Start();
        ASSERT_EQ(next.code, 0) << next.out.join('\n').toStdString();
        EXPECT_TRUE(Unfinished().isEmpty()) << Unfinished().join(' ').toStdString();
        for (const char *table : {"DAILY_ATT", "PERIOD_ATT"})
            EXPECT_EQ(Sql(Cache(), std::string("SELECT count(*) FROM ") + table +
                                       " WHERE oldcode IS NULL OR oldcode <> newcode")
                          .at(0),
                      "0")
                << table;
        const std::set<std::string> rows = NewRows(firstRunFiles);
        for (const std::string &row : changed)
            EXPECT_TRUE(rows.count(row)) << "lost: " << row;
    }

    // The data source steps through a result as its rows are fetched, as the shipped sample's does,
    // so a forward-only result is read ahead while the run works on the rows before.
    void StepThroughResults() const {
        ASSERT_TRUE(testsupport::ProgramLauncher(m_dir.path())
                        .WriteSqliteDataSource(kDsn, QString::fromStdString(m_database)));
        QFile ini(m_dir.filePath("odbc.ini"));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("StepAPI=1\n");
    }

    // The source table's rows stop reading at the row whose keyColumn is key: its column fails to
    // evaluate (SQLite's integer overflow), so the driver's fetch of that row fails with SQLite's
    // message, after the rows before it came out. The table becomes a view over its rows; an index
    // on the key keeps the engine's order by that key from sorting, which would read every row
    // before the first came out.
    void BreakOff(const std::string &table, const std::string &keyColumn, const std::string &key,
                  const std::string &column) const {
        const std::string columns =
            Sql(m_database, "SELECT group_concat(CASE name WHEN '" + column + "' THEN 'CASE WHEN \"" +
                                keyColumn + "\" = ''" + key + "'' THEN abs(-9223372036854775808) ELSE \"" +
                                column + "\" END AS \"" + column +
                                "\"' ELSE '\"' || name || '\"' END, ', ') FROM pragma_table_info('" + table +
                                "')")
                .at(0);
        Sql(m_database, "ALTER TABLE " + table + " RENAME TO " + table + "_rows");
        Sql(m_database, "CREATE INDEX " + table + "_key ON " + table + "_rows (\"" + keyColumn + "\")");
        Sql(m_database, "CREATE VIEW " + table + " AS SELECT " + columns + " FROM " + table + "_rows");
    }
    void Mend(const std::string &table) const {
        Sql(m_database, "DROP VIEW " + table);
        Sql(m_database, "DROP INDEX " + table + "_key");
        Sql(m_database, "ALTER TABLE " + table + "_rows RENAME TO " + table);
    }

    // Every cache row with its export mark (oldcode), in one text per table.
    std::vector<std::string> Marks() const {
        std::vector<std::string> marks;
        for (const char *table : {"DAILY_ATT", "PERIOD_ATT"})
            marks.push_back(
                Sql(Cache(), std::string("SELECT group_concat(r, ' ') FROM (SELECT stdkey || '|' || "
                                         "attdate || '|' || ") +
                                 (std::string(table) == "DAILY_ATT" ? "timeframe" : "perkey") +
                                 " || '|' || header || '|' || coalesce(oldcode, '-') AS r FROM " + table +
                                 " ORDER BY 1)")
                    .at(0));
        return marks;
    }

    QTemporaryDir m_dir;
    std::string m_database;
};

TEST_F(DurableRun, AKilledRunLosesNoChangedRow) {
    const std::set<std::string> changed = ChangedRows();
    ASSERT_GT(changed.size(), 5u);
    bool daily = false, period = false;
    for (const std::string &row : changed) {
        daily = daily || row.rfind("// Cached Daily", 0) == 0;
        period = period || row.rfind("// Cached Period", 0) == 0;
    }
    ASSERT_TRUE(daily && period);

    enum KilledAt { kBeforeTheCall, kAfterTheCall };
    enum UpdateFileName { kTemporaryName, kFinalName };
    struct Case {
        const char *point;
        const char *call;
        const char *pattern;
        KilledAt killed;
        UpdateFileName name; // of the killed run's update file
    };
    const Case cases[] = {
        {"while the cache takes the changed rows", "write", "*/Attendance/Attendance.db-journal",
         kAfterTheCall, kTemporaryName},
        {"while the update file is written", "write", "*/Update *.RDU.tmp", kAfterTheCall, kTemporaryName},
        {"written, before the update file is synced", "fsync", "*/Update *.RDU.tmp", kBeforeTheCall,
         kTemporaryName},
        {"synced, before the rename", "rename", "*/Update *.RDU.tmp", kBeforeTheCall, kTemporaryName},
        {"after the rename, before the marks are committed", "rename", "*/Update *.RDU.tmp", kAfterTheCall,
         kFinalName},
        {"while the marks are committed", "fsync", "*/Attendance/Attendance.db-journal", kBeforeTheCall,
         kFinalName},
        {"marks committed, before the state file", "write", "*/SchoolConfig.xml*", kBeforeTheCall,
         kFinalName},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.point);
        FirstRunThenChange();
        const QStringList firstRunFiles = UpdateFiles();
        const Outcome killed = Start(faultinject::killAt(c.call, c.pattern, 1, c.killed == kAfterTheCall));
        ASSERT_TRUE(killed.killed) << "the kill point was not reached; exit code " << killed.code;

        // Before the rename the run leaves no update file of its own; after it, a complete one.
        const QStringList written = UpdateFiles();
        EXPECT_EQ(written.size(), firstRunFiles.size() + (c.name == kFinalName ? 1 : 0));
        for (const QString &name : written)
            EXPECT_TRUE(ReadUpdateFileRows(Import(name)).complete) << name.toStdString();

        ExpectRecovered(firstRunFiles, changed);
    }
}

TEST_F(DurableRun, AFullDiskFailsTheRunAndLeavesNoPartialUpdateFile) {
    const std::set<std::string> changed = ChangedRows();
    ASSERT_FALSE(changed.empty());
    const qint64 size = QFileInfo(Import(UpdateFiles().last())).size();
    ASSERT_GT(size, 1500);

    // The disk fills at the first byte, inside the file header, and among the rows.
    for (const qint64 bytes : {qint64(0), qint64(700), size - 300}) {
        SCOPED_TRACE(bytes);
        FirstRunThenChange();
        const QStringList firstRunFiles = UpdateFiles();
        const Outcome full = Start(faultinject::fullDisk("*/Update *.RDU.tmp", bytes));
        EXPECT_EQ(full.code, 1);
        // The failed write names the file and the system's reason.
        EXPECT_TRUE(
            full.logs
                .filter(QRegularExpression(
                    "Error writing to file: [^\\]]*/Update \\d{14}\\.RDU\\.tmp: There is not enough space on the disk\\."))
                .size() > 0)
            << full.logs.join('\n').toStdString();
        EXPECT_TRUE(QString::fromLatin1(ReadFile(Import("Data ExtractorStatus.tmp"))).contains("\tFailed\t"));
        EXPECT_EQ(UpdateFiles(), firstRunFiles);
        EXPECT_TRUE(Unfinished().isEmpty()) << Unfinished().join(' ').toStdString();

        ExpectRecovered(firstRunFiles, changed);
    }
}

// A result whose rows stop reading part-way is not a shorter result: the run fails with the driver's
// message, exports and marks nothing and keeps its state file, wherever the failing fetch ran.
TEST_F(DurableRun, AReadThatBreaksOffFailsTheRunAndTheNextRunExportsEveryRow) {
    const std::set<std::string> changed = ChangedRows();
    ASSERT_GT(changed.size(), 5u);
    struct Case {
        const char *where;
        const char *table, *keyColumn, *key, *column;
        const char *failure; // what the failing run's log says besides SQLite's message
    };
    const Case cases[] = {
        // The last daily window holds 1001 before 1009, so 1009 is fetched by the read-ahead thread.
        {"a daily attendance record after the first of its window, read ahead", "ATX", "Snum", "1009", "Code",
         "Write Attendance Table: The records of Student Daily Attendance ("},
        // Tables are read whole when their query opens, on the run's own thread.
        {"a student record, read with its query", "STU", "Snum", "1005", "SName", "While executing query: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        FirstRunThenChange();
        StepThroughResults();
        const QStringList firstRunFiles = UpdateFiles();
        const QByteArray state = ReadFile(Import("SchoolConfig.xml"));
        ASSERT_FALSE(state.isEmpty());
        const std::vector<std::string> marks = Marks();
        BreakOff(c.table, c.keyColumn, c.key, c.column);

        const Outcome broken = Start();
        EXPECT_EQ(broken.code, 1);
        const QString failure = broken.logs.filter(c.failure).join('\n');
        EXPECT_TRUE(failure.contains("integer overflow")) << broken.logs.join('\n').toStdString();
        EXPECT_TRUE(QString::fromLatin1(ReadFile(Import("Data ExtractorStatus.tmp"))).contains("\tFailed\t"));
        EXPECT_EQ(UpdateFiles(), firstRunFiles);
        EXPECT_TRUE(Unfinished().isEmpty()) << Unfinished().join(' ').toStdString();
        EXPECT_EQ(ReadFile(Import("SchoolConfig.xml")), state);
        EXPECT_EQ(Marks(), marks);

        Mend(c.table);
        ExpectRecovered(firstRunFiles, changed);
    }

    // A record the cache refuses fails the run in the same way, while the window is still read ahead.
    FirstRunThenChange();
    StepThroughResults();
    const QStringList firstRunFiles = UpdateFiles();
    const std::vector<std::string> marks = Marks();
    Sql(Cache(), "CREATE TRIGGER refuse BEFORE INSERT ON DAILY_ATT WHEN NEW.stdkey = '1009' "
                 "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    const Outcome refused = Start();
    EXPECT_EQ(refused.code, 1);
    EXPECT_FALSE(refused.logs.filter("Attendance: A record of student 1009 on ").isEmpty())
        << refused.logs.join('\n').toStdString();
    EXPECT_EQ(UpdateFiles(), firstRunFiles);
    Sql(Cache(), "DROP TRIGGER refuse");
    EXPECT_EQ(Marks(), marks);
    ExpectRecovered(firstRunFiles, changed);

    // On a first run nothing was exported before: the next run exports what an unbroken first run does.
    Restart();
    ASSERT_EQ(Start().code, 0);
    const std::set<std::string> firstRows = NewRows({});
    ASSERT_FALSE(firstRows.empty());
    Restart();
    StepThroughResults();
    BreakOff("ATX", "Snum", "1009", "Code");
    EXPECT_EQ(Start().code, 1);
    EXPECT_TRUE(UpdateFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(Import("SchoolConfig.xml")));
    Mend("ATX");
    ASSERT_EQ(Start().code, 0);
    EXPECT_EQ(NewRows({}), firstRows);
}

// Another program that keeps a read transaction open on the cache holds the run off for one busy
// timeout at most (30 s), after which the run fails with the cache's error and changes nothing.
TEST_F(DurableRun, ACacheAnotherProgramKeepsLockedFailsTheRunWithinOneBusyTimeout) {
    const std::set<std::string> changed = ChangedRows();
    ASSERT_FALSE(changed.empty());
    FirstRunThenChange();
    const QStringList firstRunFiles = UpdateFiles();
    const QByteArray state = ReadFile(Import("SchoolConfig.xml"));
    const std::vector<std::string> marks = Marks();

    sqlite3 *reader = nullptr;
    ASSERT_EQ(sqlite3_open(Cache().c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM DAILY_ATT;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    QElapsedTimer clock;
    clock.start();
    const Outcome locked = Start({}, 180000);
    const qint64 waited = clock.elapsed();
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);

    EXPECT_EQ(locked.code, 1);
    EXPECT_LT(waited, 60000) << "the run waited for the cache more than one busy timeout";
    const QStringList failure = locked.logs.filter("is locked by another program");
    ASSERT_FALSE(failure.isEmpty()) << locked.logs.join('\n').toStdString();
    EXPECT_TRUE(failure[0].contains(QString::fromStdString(Cache()))) << failure[0].toStdString();
    EXPECT_TRUE(failure[0].contains("database is locked")) << failure[0].toStdString();
    EXPECT_EQ(UpdateFiles(), firstRunFiles);
    EXPECT_TRUE(Unfinished().isEmpty()) << Unfinished().join(' ').toStdString();
    EXPECT_EQ(ReadFile(Import("SchoolConfig.xml")), state);
    EXPECT_EQ(Marks(), marks);

    ExpectRecovered(firstRunFiles, changed);
}

TEST_F(DurableRun, ADamagedCacheIsSetAsideAndRebuiltFromTheWholeYear) {
    struct Case {
        const char *damage;
        void (*apply)(const QString &cache);
    };
    const Case cases[] = {
        {"a text file",
         [](const QString &cache) {
             QFile file(cache);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write("These are not the rows you are looking for.\n");
         }},
        {"a truncated database",
         [](const QString &cache) {
             QFile file(cache);
             ASSERT_GT(file.size(), 4096 * 2);
             ASSERT_TRUE(file.resize(4096 + 100));
         }},
        {"a database with a damaged page",
         [](const QString &cache) {
             QFile file(cache);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // The page size is bytes 16-17 of the header; the last page holds table rows.
             file.seek(16);
             const QByteArray sizeBytes = file.read(2);
             const qint64 page = (qint64(uchar(sizeBytes[0])) << 8) | uchar(sizeBytes[1]);
             ASSERT_GE(page, 512);
             const qint64 pages = file.size() / page;
             ASSERT_GE(pages, 2);
             file.seek((pages - 1) * page);
             file.write(QByteArray(int(page / 2), '\xA5'));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.damage);
        Restart();
        const Outcome first = Start();
        ASSERT_EQ(first.code, 0);
        const std::set<std::string> firstRows = ReadUpdateFileRows(Import(UpdateFiles().value(0))).rows;
        AgeUpdateFiles();
        c.apply(QString::fromStdString(Cache()));

        const Outcome healed = Start();
        ASSERT_EQ(healed.code, 0) << healed.out.join('\n').toStdString();
        const QStringList warnings = healed.out.filter(QRegularExpression("^warning\tattendance\t"));
        ASSERT_EQ(warnings.size(), 1) << healed.out.join('\n').toStdString();
        EXPECT_TRUE(warnings[0].contains(QString::fromStdString(Cache()))) << warnings[0].toStdString();
        EXPECT_EQ(
            healed.logs
                .filter(QRegularExpression("^Attendance: The cache file is damaged \\(.+\\): " +
                                           QRegularExpression::escape(QString::fromStdString(Cache())) + "$"))
                .size(),
            1)
            << healed.logs.join('\n').toStdString();

        // The damaged file is kept aside, and the new cache was filled from the whole school year: the
        // new update file holds every row of the first run again.
        const QStringList aside =
            QDir(Import("Attendance")).entryList({"Attendance.db.[0-9]*.corrupt"}, QDir::Files, QDir::Name);
        EXPECT_EQ(aside.size(), 1) << QDir(Import("Attendance")).entryList().join(' ').toStdString();
        const QStringList updates = UpdateFiles();
        ASSERT_EQ(updates.size(), 2);
        const UpdateFile again = ReadUpdateFileRows(Import(updates.last()));
        EXPECT_TRUE(again.complete);
        EXPECT_EQ(again.rows, firstRows);
        EXPECT_FALSE(firstRows.empty());

        // The run after it is an ordinary one.
        AgeUpdateFiles();
        const Outcome after = Start();
        ASSERT_EQ(after.code, 0);
        EXPECT_TRUE(after.out.filter(QRegularExpression("^warning\t")).isEmpty());
        EXPECT_TRUE(ReadUpdateFileRows(Import(UpdateFiles().last())).rows.empty());
    }
}

} // namespace
