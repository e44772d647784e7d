// The statements of the attendance cache: their texts are those the caches already on disk were
// written with (and that the logs show), and each statement's parameters and results are the columns
// it says, so a value always lands in, and is read from, its own column.
#include "export/attendancecacheschema.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

using Schema = AttendanceCacheSchema;

// Compares whole statement texts, so a changed space or column order fails. Whether each parameter
// gets the right value is left to the row test below, which runs statements against a real
// database.
TEST(AttendanceCacheSchemaTest, StatementTextsAreThoseOfTheCacheOnDisk) {
    const Schema &daily = Schema::Daily();
    const Schema &period = Schema::Period();
    // Each case holds its own XString, so GetText() in the loop below stays valid after the
    // temporary statements that supplied the text are gone.
    struct Case {
        const char *name;
        XString sql;
        const char *expected;
    };
    // The two tables differ in name and in one key column, timeframe or perkey. SelectChanged
    // writes the header into the text and doubles its quote, so Att'Ref becomes 'Att''Ref', while
    // MarkExported leaves it as ?1. In both, a true flag after the header choice adds OR header =
    // ''. The test for oldcode IS NULL is needed because newcode <> oldcode yields NULL, not true,
    // for a row whose oldcode was never set.
    const Case cases[] = {
        {"create daily", daily.CreateTable(),
         "CREATE TABLE DAILY_ATT (stdkey VARCHAR(100), attdate DATETIME, timeframe VARCHAR(100), reason VARCHAR(100), excused VARCHAR(100), absent VARCHAR(100), tardy VARCHAR(100), truant VARCHAR(100), "
         "discipline VARCHAR(100), header VARCHAR(10), oldcode VARCHAR(100), newcode VARCHAR(100), PRIMARY KEY (stdkey, attdate, timeframe, header))"},
        {"create period", period.CreateTable(),
         "CREATE TABLE PERIOD_ATT (stdkey VARCHAR(100), attdate DATETIME, perkey VARCHAR(100), reason VARCHAR(100), excused VARCHAR(100), absent VARCHAR(100), tardy VARCHAR(100), truant VARCHAR(100), "
         "discipline VARCHAR(100), header VARCHAR(10), oldcode VARCHAR(100), newcode VARCHAR(100), PRIMARY KEY (stdkey, attdate, perkey, header))"},
        {"drop", period.DropTable(), "DROP TABLE PERIOD_ATT"},
        {"update new code", daily.UpdateRow(Schema::kNewcode).sql,
         "UPDATE DAILY_ATT SET newcode=?1, excused=?2, absent=?3, tardy=?4, truant=?5, discipline=?6 WHERE stdkey=?7 AND attdate=?8 AND timeframe=?9 AND header=?10"},
        {"update old code", period.UpdateRow(Schema::kOldcode).sql,
         "UPDATE PERIOD_ATT SET oldcode=?1, excused=?2, absent=?3, tardy=?4, truant=?5, discipline=?6 WHERE stdkey=?7 AND attdate=?8 AND perkey=?9 AND header=?10"},
        {"insert", period.InsertRow().sql,
         "INSERT INTO PERIOD_ATT (stdkey, attdate, reason, excused, absent, tardy, truant, discipline, perkey, header, newcode) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"},
        {"upsert", daily.UpsertRow().sql,
         "INSERT INTO DAILY_ATT (stdkey, attdate, reason, excused, absent, tardy, truant, discipline, timeframe, header, newcode) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) ON CONFLICT (stdkey, attdate, timeframe, header) DO UPDATE SET newcode=excluded.newcode, excused=excluded.excused, absent=excluded.absent, tardy=excluded.tardy, truant=excluded.truant, discipline=excluded.discipline"},
        {"blank new codes", daily.BlankNewCode(), "UPDATE DAILY_ATT SET newcode='' WHERE attdate >= ?1"},
        {"select one header", period.SelectChanged("AttSecRef", false).sql,
         "SELECT stdkey, attdate, reason, excused, absent, tardy, truant, discipline, perkey, oldcode, newcode FROM PERIOD_ATT WHERE newcode IS NOT NULL AND (newcode <> oldcode OR oldcode IS NULL) AND header = 'AttSecRef'"},
        {"select with empty headers", daily.SelectChanged("Att'Ref", true).sql,
         "SELECT stdkey, attdate, reason, excused, absent, tardy, truant, discipline, timeframe, oldcode, newcode FROM DAILY_ATT WHERE newcode IS NOT NULL AND (newcode <> oldcode OR oldcode IS NULL) AND (header = 'Att''Ref' OR header = '')"},
        {"mark one header", period.MarkExported(false, false),
         "UPDATE PERIOD_ATT SET oldcode=newcode WHERE newcode IS NOT NULL AND (newcode <> oldcode OR oldcode IS NULL) AND (header = ?1)"},
        {"mark with empty headers, keeping students", daily.MarkExported(true, true),
         "UPDATE DAILY_ATT SET oldcode=newcode WHERE newcode IS NOT NULL AND (newcode <> oldcode OR oldcode IS NULL) AND (header = ?1 OR header = '') AND stdkey NOT IN (SELECT stdkey FROM temp.unmarked_students)"},
        {"unmarked students", Schema::CreateUnmarkedStudents(),
         "CREATE TEMP TABLE IF NOT EXISTS unmarked_students (stdkey PRIMARY KEY)"},
        {"unmarked student", Schema::InsertUnmarkedStudent(),
         "INSERT OR IGNORE INTO temp.unmarked_students (stdkey) VALUES (?1)"},
        {"no unmarked students", Schema::DropUnmarkedStudents(), "DROP TABLE temp.unmarked_students"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(c.sql.GetText(), c.expected) << c.name;

    // Pointers are compared, so Find must return the very objects that Daily() and Period() refer
    // to, not equal copies.
    EXPECT_EQ(Schema::Find("DAILY_ATT"), &daily);
    EXPECT_EQ(Schema::Find("PERIOD_ATT"), &period);
    // The name must match in case too, and a table that is not one of the two gives null.
    EXPECT_EQ(Schema::Find("daily_att"), nullptr);
    EXPECT_EQ(Schema::Find("UPDATECONFIG"), nullptr);
    EXPECT_TRUE(daily.IsDaily());
    EXPECT_FALSE(period.IsDaily());
}

// Every column gets a value of its own; a parameter or result out of place shows as a value in the
// wrong column.
class AttendanceCacheSchemaRowTest : public ::testing::TestWithParam<const Schema *> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db.OpenWithPassphrase((dir.path() + "/cache.db").toUtf8().constData(), nullptr, 6);
        db.Execute(Cache().CreateTable().GetText());
        // Each text is named after its column, such as "v-stdkey". The attdate text is not a
        // number, so SQLite's numeric affinity for DATETIME stores it unchanged.
        for (int c = 0; c < Schema::kColumnCount; ++c) {
            texts[c] = XString("v-") + Cache().ColumnName(static_cast<Schema::Column>(c));
            // The values are pointers into texts, so a test that later changes texts[c] changes
            // what the next Run binds without filling values again.
            values[c] = &texts[c];
        }
    }
    const Schema &Cache() const { return *GetParam(); }

    // Runs the statement with the values by column.
    int Run(const Schema::Statement &statement) {
        sqlite::Query query(db, statement.sql.GetText());
        // The statement's own column list picks the values, so a list out of step with the SQL
        // puts a text in the wrong column, where Row() shows it.
        Schema::Bind(query, statement.columns, values);
        query.Step();
        // An update whose key matches no row still succeeds, and only the count of 0 tells it
        // apart.
        return db.Changes();
    }
    // Every column of the one row, NULL shown as "NULL".
    std::string Row() {
        sqlite::Query query(db);
        query.Prepare((XString("SELECT * FROM ") + Cache().Table()).GetText());
        std::string row;
        while (query.Step()) {
            for (int c = 0; c < Schema::kColumnCount; ++c) {
                // Columns are read by name, so the order of the output is that of the Column enum
                // and does not depend on SELECT *.
                const char *text = query.StringColumn(Cache().ColumnName(static_cast<Schema::Column>(c)));
                row += std::string(text ? text : "NULL") + "|";
            }
            // The line end after each row makes an unexpected second row show up in the
            // comparison.
            row += "\n";
        }
        return row;
    }
    std::string TimeFrame() const { return Cache().IsDaily() ? "timeframe" : "perkey"; }

    // Members are destroyed in reverse order, so db goes before the folder that holds its file is
    // removed.
    QTemporaryDir dir;
    sqlite::Database db;
    XString texts[Schema::kColumnCount];
    Schema::RowValues values{};
};

TEST_P(AttendanceCacheSchemaRowTest, ValuesLandInTheirOwnColumns) {
    const std::string tf = TimeFrame();
    // The insert does not name oldcode, which is why the row below shows NULL there.
    EXPECT_EQ(Run(Cache().InsertRow()), 1);
    EXPECT_EQ(Row(),
              "v-stdkey|v-attdate|v-" + tf +
                  "|v-reason|v-excused|v-absent|v-tardy|v-truant|v-discipline|v-header|NULL|v-newcode|\n");

    // A later read: the code and the flags follow, the reason stays; the key finds the row.
    for (Schema::Column c : {Schema::kReason, Schema::kExcused, Schema::kAbsent, Schema::kTardy,
                             Schema::kTruant, Schema::kDiscipline, Schema::kNewcode, Schema::kOldcode})
        texts[c] = texts[c] + "2";
    // The two updates set the same flags but different code columns. Neither sets reason, so the
    // row keeps "v-reason" although texts now holds "v-reason2".
    EXPECT_EQ(Run(Cache().UpdateRow(Schema::kNewcode)), 1);
    EXPECT_EQ(Run(Cache().UpdateRow(Schema::kOldcode)), 1);
    EXPECT_EQ(
        Row(),
        "v-stdkey|v-attdate|v-" + tf +
            "|v-reason|v-excused2|v-absent2|v-tardy2|v-truant2|v-discipline2|v-header|v-oldcode2|v-newcode2|\n");
    // The header is part of the key in the WHERE clause, so another value finds no row and the
    // stored one stays as it was.
    texts[Schema::kHeader] = "other";
    EXPECT_EQ(Run(Cache().UpdateRow(Schema::kNewcode)), 0);

    // The export reads each column at the position its statement gives it.
    texts[Schema::kReason] = "v-reason";
    // The row counts as changed because "v-newcode2" differs from "v-oldcode2". The texts must
    // match the stored row again, hence the reason put back above; the header may stay "other"
    // because it is not among the results.
    const Schema::Statement select = Cache().SelectChanged("v-header", false);
    sqlite::Query query(db, select.sql.GetText());
    ASSERT_TRUE(query.Step());
    // Eleven is the table's twelve columns without header. The check comes before the loop, since
    // a shorter list would pass it with columns unread.
    ASSERT_EQ(select.columns.size(), 11u);
    for (size_t n = 0; n < select.columns.size(); ++n)
        EXPECT_STREQ(query.StringColumn(static_cast<int>(n)), texts[select.columns[n]].GetText()) << n;
}

INSTANTIATE_TEST_SUITE_P(Tables, AttendanceCacheSchemaRowTest,
                         ::testing::Values(&Schema::Daily(), &Schema::Period()),
                         [](const ::testing::TestParamInfo<const Schema *> &info) {
                             // The name becomes the end of the test's full name, so it must be
                             // unique and hold only letters, digits or underscores.
                             return std::string(info.param->IsDaily() ? "Daily" : "Period");
                         });

} // namespace
