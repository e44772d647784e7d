// Runs of the whole bridge against a TVK sample database in which one table cannot be read: SQLite
// fails every read of it with "integer overflow", or, for a view over a table that is gone, with "no
// such table". A check of such a table must not take the failure for a missing table, also when the
// table was away at an earlier check of the run and when the driver lacks SQLColumns; the run fails
// with the driver's message and leaves the import folder as it was.
#include "samples/tvksampledatabase.h"

#include "support/faultinject.h"
#include "support/programlauncher.h"
#include "support/samplerun.h"
#include "support/sqlitefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

namespace {

using testsupport::Sql;

const char *const kDsn = "TVKREADERRORS";
const QStringList kOutput = {"SchoolConfig.xml", "*.rxf", "*.RDE", "Update *"};
// The state of the last export: a run that fails after its table step has put its table files in
// place (whole, as a clean run writes them; TVK.RDE with the time it was made), but not these.
const QStringList kExportState = {"SchoolConfig.xml", "Update *"};

class ReadErrorRun : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_database = m_dir.filePath("tvk.db").toStdString();
        testsupport::ProgramLauncher launcher(m_dir.path());
        ASSERT_TRUE(launcher.WriteSqliteDataSource(kDsn, QString::fromStdString(m_database)));
        // With StepAPI the driver fails in the fetch of the first row; without it, while it runs the
        // query. Either way the run must fail.
        if (GetParam()) {
            QFile ini(launcher.odbcIni);
            ASSERT_TRUE(ini.open(QIODevice::Append));
            ini.write("StepAPI=1\n");
        }
    }

    QString Import(const QString &name = "") const { return m_dir.filePath("import") + "/" + name; }

    testsupport::ProgramRun Run(const std::vector<std::string> &env = {}) const {
        return testsupport::ProgramLauncher(m_dir.path())
            .Run(testsupport::SampleRunArguments(Import(), kDsn), env);
    }

    // A fresh sample and import folder, and a first run over them.
    void FirstRun() {
        QFile::remove(QString::fromStdString(m_database));
        WriteTvkSampleDatabase(m_database, TvkLayout::TopSpeed, TvkDate::Today());
        QDir(Import()).removeRecursively();
        const testsupport::ProgramRun first = Run();
        ASSERT_TRUE(first.finished);
        ASSERT_EQ(first.code, 0) << first.out.toStdString();
    }

    // What a run leaves for Rookwarden and for the next run: the state file, the table files, the
    // master file and the update files, each with its bytes; or only the files of patterns.
    std::map<QString, QByteArray> Output(const QStringList &patterns = kOutput) const {
        std::map<QString, QByteArray> files;
        const QStringList names = QDir(Import()).entryList(patterns, QDir::Files);
        for (const QString &name : names) {
            QFile file(Import(name));
            if (file.open(QIODevice::ReadOnly))
                files[name] = file.readAll();
        }
        return files;
    }

    // The names of the files of patterns that differ from before (one missing or new counts),
    // blank-separated.
    std::string Changed(const std::map<QString, QByteArray> &before,
                        const QStringList &patterns = kOutput) const {
        std::map<QString, QByteArray> now = Output(patterns);
        std::string names;
        for (const auto &file : before)
            if (QDir::match(patterns, file.first) &&
                (!now.count(file.first) || now[file.first] != file.second))
                names += file.first.toStdString() + " ";
        for (const auto &file : now)
            if (!before.count(file.first))
                names += file.first.toStdString() + " ";
        return names;
    }

    // Every read of the table fails; its name, its columns and its catalogue entry stay.
    void Break(const std::string &table) const {
        Sql(m_database, "ALTER TABLE " + table + " RENAME TO " + table + "_r");
        Sql(m_database,
            "CREATE VIEW " + table + " AS SELECT * FROM " + table + "_r WHERE abs(-9223372036854775807-1)>0");
    }
    void Mend(const std::string &table) const {
        Sql(m_database, "DROP VIEW " + table);
        Sql(m_database, "ALTER TABLE " + table + "_r RENAME TO " + table);
    }
    // The table is put away (as table_r) and a view of its name over a table that is gone stands in
    // its place: every query of it fails with "no such table: main.<table>_gone", while the driver's
    // catalogue lists it. Mend undoes it.
    void PutInPlaceOfAGoneTable(const std::string &table) const {
        Sql(m_database, "CREATE TABLE " + table + "_gone (Snum TEXT)");
        Sql(m_database, "CREATE VIEW " + table + " AS SELECT * FROM " + table + "_gone");
        Sql(m_database, "DROP TABLE " + table + "_gone");
    }
    void BreakAsAViewOfAGoneTable(const std::string &table) const {
        Sql(m_database, "ALTER TABLE " + table + " RENAME TO " + table + "_r");
        PutInPlaceOfAGoneTable(table);
    }

    QTemporaryDir m_dir;
    std::string m_database;
};

TEST_P(ReadErrorRun, ATableThatCannotBeReadFailsTheRunAndChangesNothing) {
    struct Case {
        const char *table;
        const char *where; // the step of the run that checks it
    } cases[] = {
        {"ATX", "the daily attendance, checked before the writer starts"},
        {"ATP", "the period attendance"},
        {"ZCD", "the code tables, loaded first"},
        {"DII", "a table of the table export, after the tables before it were written"},
        {"STU", "the layout probe and the look-ups"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.table) + ": " + c.where);
        FirstRun();
        if (HasFatalFailure())
            return;
        const std::map<QString, QByteArray> before = Output();
        ASSERT_TRUE(before.count("SchoolConfig.xml"));
        ASSERT_TRUE(before.count("Students.rxf"));

        Break(c.table);
        const testsupport::ProgramRun failed = Run();
        ASSERT_TRUE(failed.finished);
        const QByteArray said = failed.out + failed.err;
        EXPECT_EQ(failed.code, 1) << said.toStdString();
        EXPECT_TRUE(said.contains("integer overflow")) << said.toStdString();
        EXPECT_FALSE(said.contains(QByteArray(c.table) + " does not exist")) << said.toStdString();
        EXPECT_FALSE(said.contains("Table does not exist : " + QByteArray(c.table))) << said.toStdString();
        QFile status(Import("Data ExtractorStatus.tmp"));
        ASSERT_TRUE(status.open(QIODevice::ReadOnly));
        EXPECT_TRUE(status.readAll().contains("\tFailed\t"));
        EXPECT_EQ(Changed(before), "") << "the failed run changed the import folder";

        Mend(c.table);
        const testsupport::ProgramRun next = Run();
        ASSERT_TRUE(next.finished);
        EXPECT_EQ(next.code, 0) << next.out.toStdString();
    }
}

// ATP is away when the run starts, so the progress total's check finds it missing; while the run
// writes its table files ATP comes back, but cannot be read. The period attendance's check of ATP must
// judge its failure by the catalogue as it is then, not as the first check read it.
TEST_P(ReadErrorRun, ATableThatComesBackBrokenDuringTheRunFailsIt) {
    FirstRun();
    if (HasFatalFailure())
        return;
    const std::map<QString, QByteArray> before = Output();
    // The test writes to the database while the stopped run holds it open.
    Sql(m_database, "PRAGMA journal_mode=WAL");
    Sql(m_database, "ALTER TABLE ATP RENAME TO ATP_r");

    const testsupport::ProgramLauncher launcher(m_dir.path());
    std::unique_ptr<QProcess> run =
        launcher.Start(testsupport::SampleRunArguments(Import(), kDsn),
                       faultinject::stopAt("open", Import("Students.rxf.tmp").toStdString(), 1, true));
    ASSERT_TRUE(run->waitForStarted());
    const bool stopped = testsupport::WaitUntilStopped(run->processId());
    if (stopped)
        PutInPlaceOfAGoneTable("ATP");
    ::kill(pid_t(run->processId()), SIGCONT);
    const testsupport::ProgramRun failed = launcher.Finish(*run);
    ASSERT_TRUE(stopped) << "the run did not reach its table files";
    ASSERT_TRUE(failed.finished);
    const QByteArray said = failed.out + failed.err;
    EXPECT_EQ(failed.code, 1) << said.toStdString();
    EXPECT_TRUE(said.contains("no such table: main.ATP_gone")) << said.toStdString();
    EXPECT_FALSE(said.contains("ATP does not exist")) << said.toStdString();
    EXPECT_EQ(Changed(before, kExportState), "") << "the failed run changed the state of the last export";
    EXPECT_EQ(Changed(before, {"*.rxf"}), "") << "the table files are not as a clean run writes them";

    Mend("ATP");
    const testsupport::ProgramRun next = Run();
    ASSERT_TRUE(next.finished);
    EXPECT_EQ(next.code, 0) << next.out.toStdString();
}

// A driver that lacks SQLColumns keeps SQLTables: a table it lists that cannot be read fails the run,
// and a column its table lacks (the sample's TEA has no SName) is still found missing, so a sound
// source runs as with a full driver. When the query of TEA's columns that decides it fails, the run
// fails with that query's own failure, not with the check's "no such column", which alone never
// fails a run. A driver without either function keeps the old answer: the table is taken as missing,
// and one warning says that this may hide a read error.
TEST_P(ReadErrorRun, ADriverWithoutSqlColumnsStillFailsOnATableThatCannotBeRead) {
    const char *const noCatalogue = "The ODBC driver has no catalogue functions";
    const char *const teaColumns = "SELECT * FROM TEA WHERE 1=0";
    struct Case {
        const char *what;
        const char *lacking;
        bool broken;            // MED is a view over a table that is gone
        const char *unreadable; // a query whose first fetch fails
        int code;
        const char *told; // the error line of a failed run holds this
    } cases[] = {
        {"without SQLColumns, MED broken", "columns", true, nullptr, 1, "no such table: main.MED_gone"},
        {"without SQLColumns, a sound source", "columns", false, nullptr, 0, nullptr},
        {"without SQLColumns, the columns of TEA unreadable", "columns", false, teaColumns, 1,
         "While checking the column SName of table TEA, reading the table's columns failed: "},
        {"without either, MED broken", "tables,columns", true, nullptr, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FirstRun();
        if (HasFatalFailure())
            return;
        const std::map<QString, QByteArray> before = Output();
        if (c.broken)
            BreakAsAViewOfAGoneTable("MED");
        std::vector<std::string> env = faultinject::lackCatalogue(c.lacking);
        if (c.unreadable)
            for (const std::string &entry :
                 faultinject::failRead("fetch", c.unreadable, 1, faultinject::ReadThread::Any, true))
                env.push_back(entry);

        const testsupport::ProgramRun run = Run(env);
        ASSERT_TRUE(run.finished);
        const QByteArray said = run.out + run.err;
        EXPECT_EQ(run.code, c.code) << said.toStdString();
        if (c.code == 1) {
            QByteArray errorLine;
            for (const QByteArray &line : said.split('\n'))
                if (line.startsWith("log\tError") && line.contains(c.told))
                    errorLine = line;
            EXPECT_FALSE(errorLine.isEmpty()) << said.toStdString();
            if (c.unreadable) {
                EXPECT_TRUE(errorLine.contains("[tvkfault] injected read fault")) << errorLine.toStdString();
                EXPECT_FALSE(errorLine.contains("no such column")) << errorLine.toStdString();
            }
            EXPECT_FALSE(said.contains("Table MED does not exist")) << said.toStdString();
            EXPECT_EQ(Changed(before), "") << "the failed run changed the import folder";
        } else if (!c.broken) {
            EXPECT_EQ(Changed(before, {"*.rxf"}), "")
                << "the table files differ from a run with a full driver";
        }
        EXPECT_EQ(said.count(noCatalogue), std::string(c.lacking) == "columns" ? 0 : 1) << said.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Driver, ReadErrorRun, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "Stepping" : "Buffering";
                         });

} // namespace
