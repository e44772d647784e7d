// Runs of the whole bridge over a TVK sample whose tables fail when they are read: a table made a
// view whose rows cannot be evaluated (SQLite's integer overflow), whole or in one column of one row.
// A read that fails is never taken for an answer: the run fails with the driver's message and leaves
// the folder's state as it was, and the next run over the mended source succeeds.
#include "samples/tvksampledatabase.h"

#include "support/programlauncher.h"
#include "support/samplerun.h"
#include "support/sqlitefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::Sql;

const char *const kDsn = "TVKVALUEREAD";
// An expression SQLite cannot evaluate: reading a row that needs it fails with "integer overflow".
const char *const kOverflow = "abs(-9223372036854775807-1)";

QByteArray ReadFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ValueReadErrors : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_database = m_dir.filePath("tvk.db").toStdString();
        testsupport::ProgramLauncher launcher(m_dir.path());
        ASSERT_TRUE(launcher.WriteSqliteDataSource(kDsn, QString::fromStdString(m_database)));
        // Forward-only results are stepped as they are fetched, so the attendance windows are read
        // ahead on a thread of their own, as with the shipped sample's data source.
        QFile ini(m_dir.filePath("odbc.ini"));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("StepAPI=1\n");
    }

    QString Import(const QString &name = "") const { return m_dir.filePath("import") + "/" + name; }

    // A first run over a fresh sample; the source as it was is kept for Mend.
    void FirstRun() {
        QFile::remove(QString::fromStdString(m_database));
        QDir(Import()).removeRecursively();
        WriteTvkSampleDatabase(m_database, TvkLayout::TopSpeed, TvkDate::Today());
        const testsupport::ProgramRun first = Run();
        ASSERT_EQ(first.code, 0) << first.out.toStdString();
        QFile::remove(Kept());
        ASSERT_TRUE(QFile::copy(QString::fromStdString(m_database), Kept()));
    }
    QString Kept() const { return m_dir.filePath("kept.db"); }
    void Mend() {
        QFile::remove(QString::fromStdString(m_database));
        ASSERT_TRUE(QFile::copy(Kept(), QString::fromStdString(m_database)));
    }

    testsupport::ProgramRun Run() const {
        testsupport::ProgramLauncher launcher(m_dir.path());
        launcher.timeoutMs = 60000;
        const testsupport::ProgramRun run = launcher.Run(testsupport::SampleRunArguments(Import(), kDsn));
        EXPECT_TRUE(run.finished);
        return run;
    }

    // The table fails to read: every row, or (with a column) the column of the rows that match.
    void Break(const std::string &table, const std::string &column = "", const std::string &rows = "") const {
        Sql(m_database, "ALTER TABLE " + table + " RENAME TO " + table + "_rows");
        if (column.empty()) {
            Sql(m_database,
                "CREATE VIEW " + table + " AS SELECT * FROM " + table + "_rows WHERE " + kOverflow + " > 0");
            return;
        }
        // The condition goes into a text literal of the query that builds the column list.
        std::string quoted;
        for (char ch : rows)
            quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
        const std::string columns =
            Sql(m_database, "SELECT group_concat(CASE name WHEN '" + column + "' THEN 'CASE WHEN " + quoted +
                                " THEN " + kOverflow + " ELSE \"" + column + "\" END AS \"" + column +
                                "\"' ELSE '\"' || name || '\"' END, ', ') FROM pragma_table_info('" + table +
                                "_rows')")
                .at(0);
        Sql(m_database, "CREATE VIEW " + table + " AS SELECT " + columns + " FROM " + table + "_rows");
    }

    // What a failed run must leave as it was: the state file, the cache, the update files and the
    // table files the year decides.
    struct Folder {
        QByteArray state, cache, terms, calendar;
        QStringList updates;
        bool operator==(const Folder &o) const {
            return state == o.state && cache == o.cache && terms == o.terms && calendar == o.calendar &&
                   updates == o.updates;
        }
    };
    Folder Snapshot() const {
        return {ReadFile(Import("SchoolConfig.xml")), ReadFile(Import("Attendance/Attendance.db")),
                ReadFile(Import("Terms.rxf")), ReadFile(Import("Calendar.rxf")),
                QDir(Import()).entryList({"Update *"}, QDir::Files, QDir::Name)};
    }

    // The run failed with the driver's message, and said so in its status file.
    void ExpectFailed(const testsupport::ProgramRun &run, const char *failure) const {
        EXPECT_EQ(run.code, 1);
        const QString out = QString::fromLatin1(run.out);
        EXPECT_TRUE(out.contains("integer overflow")) << out.toStdString();
        EXPECT_TRUE(out.contains(failure)) << out.toStdString();
        EXPECT_FALSE(out.contains("Year Changed")) << out.toStdString();
        EXPECT_FALSE(out.contains("Bridge Configuration Changed")) << out.toStdString();
        EXPECT_TRUE(QString::fromLatin1(ReadFile(Import("Data ExtractorStatus.tmp"))).contains("\tFailed\t"));
    }

    QTemporaryDir m_dir;
    std::string m_database;
};

// A school year the source did not give is no changed school year: the cache, the pending update
// files and the state stay, and last year's terms are not exported.
TEST_F(ValueReadErrors, ASchoolYearThatCannotBeReadFailsTheRunAndChangesNothing) {
    struct Case {
        const char *where;
        const char *table, *column, *rows;
        const char *before; // SQL run first: the source's own change before the failure
    };
    const Case cases[] = {
        {"one calendar day, when no term is of this year", "CAL", "Date",
         "rowid = (SELECT max(rowid) FROM CAL_rows)", "UPDATE PTM SET Year = Year - 20"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        FirstRun();
        const Folder before = Snapshot();
        ASSERT_FALSE(before.state.isEmpty());
        if (*c.before)
            Sql(m_database, c.before);
        Break(c.table, c.column, c.rows);

        ExpectFailed(Run(), "Could not read the school year from the data source");
        EXPECT_TRUE(Snapshot() == before);

        Mend();
        const testsupport::ProgramRun next = Run();
        EXPECT_EQ(next.code, 0) << next.out.toStdString();
        EXPECT_FALSE(Snapshot().state.isEmpty());
        EXPECT_FALSE(QString::fromLatin1(next.out).contains("Year Changed"));
    }
}

// One column that fails in one row: the value converters with a fallback (a code description, a
// relation) and the columns of the attendance windows never turn it into a value.
TEST_F(ValueReadErrors, AColumnThatCannotBeReadFailsTheRunAndChangesNothing) {
    struct Case {
        const char *where;
        const char *table, *column, *rows;
    };
    const Case cases[] = {
        {"a calendar day's code", "CAL", "Code", "rowid = (SELECT max(rowid) FROM CAL_rows)"},
        {"a guardian's relation", "STG", "Relation$1", "rowid = (SELECT max(rowid) FROM STG_rows)"},
        {"a daily code, read ahead", "ATX", "Code", "Snum = (SELECT max(Snum) FROM ATX_rows)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        FirstRun();
        // The source changes every attendance code, so the run has rows to export.
        const std::string today = std::to_string(TvkDayNumber(TvkDate::Today()));
        Sql(m_database,
            "UPDATE ATX SET Code = CASE Code WHEN 'E' THEN 'A' ELSE 'E' END, cng_Date = " + today);
        Sql(m_database, "UPDATE ATP SET Code = CASE Code WHEN 'A' THEN 'T' ELSE 'A' END, cng_Date = " +
                            today + " WHERE Code <> '0'");
        QFile::remove(Kept());
        ASSERT_TRUE(QFile::copy(QString::fromStdString(m_database), Kept()));
        const Folder before = Snapshot();
        Break(c.table, c.column, c.rows);

        const testsupport::ProgramRun broken = Run();
        ExpectFailed(broken, "");
        const Folder after = Snapshot();
        EXPECT_EQ(after.state, before.state);
        EXPECT_EQ(after.updates, before.updates);

        Mend();
        const testsupport::ProgramRun next = Run();
        EXPECT_EQ(next.code, 0) << next.out.toStdString();
        EXPECT_GT(QDir(Import()).entryList({"Update *.RDU"}, QDir::Files).size(), before.updates.size());
    }
}

} // namespace
