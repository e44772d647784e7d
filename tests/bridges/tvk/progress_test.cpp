// The progress total of a run against the TVK sample: whatever the run reads (tables, attendance,
// either attendance half skipped, a period reader that finds no rows, a first run, one after an
// earlier export the same day, or one after a change of the configuration), the steps the host sees
// after the total add up to exactly that total.
#include "bridges/tvk/expengine.h"
#include "samples/tvksampledatabase.h"
#include "support/odbctestdsn.h"
#include "support/testfolder.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace {

struct Progress {
    int total = -1;
    // The host's inc_progress lines after "start_progress", and before it ("Starting Execution...").
    int steps = 0;
    int stepsBefore = 0;
    QStringList log;
};

// One run of the sample in the import folder; the steps counted are the host's inc_progress lines.
Progress RunAndCount(ExpEngine &engine, const QMap<QString, QString> &values, int flags) {
    Progress progress;
    const auto step = QObject::connect(&engine, &AppTaskBase::writeProgressIncrement, [&](QString) {
        ++(progress.total < 0 ? progress.stepsBefore : progress.steps);
    });
    const auto start = QObject::connect(&engine, &AppTaskBase::writeProgress, [&](QString kind, int total) {
        if (kind == "start_progress")
            progress.total = total;
    });
    const auto log =
        QObject::connect(&engine, &AppTaskBase::writeLog, [&](int level, QString message, QString) {
            progress.log << QString::number(level) + " " + message;
        });
    EXPECT_TRUE(engine.StartExecution(values, flags)) << progress.log.join("\n").toStdString();
    QObject::disconnect(step);
    QObject::disconnect(start);
    QObject::disconnect(log);
    return progress;
}

} // namespace

TEST(ProgressTotal, StepsEndExactlyAtTheTotal) {
    const testsupport::UserFolders userFolders;
    const QString home = QString::fromStdString(userFolders.Path());
    OdbcTestDsn dsn("TVKPROGRESS");

    struct Case {
        const char *name;
        int flags;
        const char *filterDaily;
        const char *filterPeriod;
        // A change of the sample: an attendance table the school's database lacks, or attendance
        // rows it does not hold; or null.
        const char *change;
    };
    const Case cases[] = {
        {"tables and attendance", 3, "", "", nullptr},
        {"attendance only", 2, "", "", nullptr},
        {"daily attendance skipped", 3, "true", "", nullptr},
        {"period attendance skipped", 3, "", "true", nullptr},
        {"both halves skipped", 2, "true", "true", nullptr},
        {"tables only", 1, "", "", nullptr},
        {"no daily attendance table", 2, "", "", "DROP TABLE ATX"},
        {"no period attendance table", 2, "", "", "DROP TABLE ATP"},
        // A period reader that stores no rows gives the export no section of its own.
        {"no attendance by section", 2, "", "", "DELETE FROM ATP WHERE Cnum <> '0'"},
        {"no attendance by period", 2, "", "", "DELETE FROM ATP WHERE Cnum = '0'"},
        {"no period attendance rows", 3, "", "", "DELETE FROM ATP"},
    };
    int folder = 0;
    for (const Case &c : cases) {
        WriteTvkSampleDatabase(dsn.DatabaseFile(), TvkLayout::TopSpeed, TvkDate::Today());
        if (c.change)
            dsn.Exec(c.change);
        const QMap<QString, QString> values{{"path", home + "/import" + QString::number(++folder)},
                                            {"dsn", QString::fromStdString(dsn.DsnName())},
                                            {"user", TvkSampleUser},
                                            {"pwd", TvkSamplePassword},
                                            {"school", TvkSampleSchool},
                                            {"district", TvkSampleDistrict},
                                            {"filterdaily", c.filterDaily},
                                            {"filterperiod", c.filterPeriod},
                                            {"appShortName_", "TVK"}};
        // A first run, then one after it the same day, which reads from the last export on, then one
        // in another district, which reads the whole school year again.
        struct Run {
            const char *name;
            const char *district;
            const char *changeLine; // logged once by the writer, or null
        };
        const Run runs[] = {
            {"first run", TvkSampleDistrict, nullptr},
            {"same-day run", TvkSampleDistrict, nullptr},
            {"changed configuration", "99", "7 District Changed. Old=12 new=99"},
        };
        int firstTotal = 0;
        for (const Run &run : runs) {
            QMap<QString, QString> runValues = values;
            runValues["district"] = run.district;
            ExpEngine engine;
            const Progress progress = RunAndCount(engine, runValues, c.flags);
            EXPECT_EQ(progress.steps, progress.total) << c.name << ", " << run.name;
            EXPECT_EQ(progress.stepsBefore, 1) << c.name << ", " << run.name;
            EXPECT_GT(progress.total, 5) << c.name << ", " << run.name;
            // The layout probe and the school-year search run once per run.
            EXPECT_EQ(progress.log.count("7 Setting Database Type"), 1) << c.name << ", " << run.name;
            EXPECT_EQ(progress.log.count("7 Finding Current School Year"), 1) << c.name << ", " << run.name;
            // A changed configuration reads what a first run reads.
            const bool first = &run == &runs[0];
            const bool changed = run.changeLine != nullptr;
            if (first)
                firstTotal = progress.total;
            if (changed) {
                EXPECT_EQ(progress.log.count(run.changeLine), 1) << c.name;
                EXPECT_EQ(progress.total, firstTotal) << c.name;
            }
            EXPECT_EQ(progress.log.count("7 Bridge Configuration Changed."), first || changed ? 1 : 0)
                << c.name << ", " << run.name;
        }
    }
}
