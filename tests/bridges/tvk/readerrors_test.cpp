// Runs of the whole bridge against a TVK sample database in which one table cannot be read: SQLite
// fails every read of it with "integer overflow". A check of such a table must not take the failure
// for a missing table; the run fails with the driver's message and leaves the import folder as it was.
#include "samples/tvksampledatabase.h"

#include "support/programlauncher.h"
#include "support/samplerun.h"
#include "support/sqlitefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using testsupport::Sql;

const char *const kDsn = "TVKREADERRORS";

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

    testsupport::ProgramRun Run() const {
        return testsupport::ProgramLauncher(m_dir.path())
            .Run(testsupport::SampleRunArguments(Import(), kDsn));
    }

    // What a run leaves for Rookwarden and for the next run: the state file, the table files, the
    // master file and the update files, each with its bytes.
    std::map<QString, QByteArray> Output() const {
        std::map<QString, QByteArray> files;
        const QStringList names =
            QDir(Import()).entryList({"SchoolConfig.xml", "*.rxf", "*.RDE", "Update *"}, QDir::Files);
        for (const QString &name : names) {
            QFile file(Import(name));
            if (file.open(QIODevice::ReadOnly))
                files[name] = file.readAll();
        }
        return files;
    }

    // The names of the files that differ from before (one missing or new counts), blank-separated.
    std::string Changed(const std::map<QString, QByteArray> &before) const {
        std::map<QString, QByteArray> now = Output();
        std::string names;
        for (const auto &file : before)
            if (!now.count(file.first) || now[file.first] != file.second)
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
        QFile::remove(QString::fromStdString(m_database));
        WriteTvkSampleDatabase(m_database, TvkLayout::TopSpeed, TvkDate::Today());
        QDir(Import()).removeRecursively();
        const testsupport::ProgramRun first = Run();
        ASSERT_TRUE(first.finished);
        ASSERT_EQ(first.code, 0) << first.out.toStdString();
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

INSTANTIATE_TEST_SUITE_P(Driver, ReadErrorRun, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "Stepping" : "Buffering";
                         });

} // namespace
