// A declared query run for real: SQLite through its ODBC driver, with the engine's flags (existence
// checks on), quoted field names, a join, literals quoted from outside text, and an order. The rows
// come back in the order asked for, each value read by its field's place in the SELECT list.
#include "odbcaccessfixture.h"
#include "support/odbctestdsn.h"

#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"

#include "support/exceptiontext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::Text;

const int kSQLite = 7;

class QuerySQLite : public ::testing::Test {
protected:
    void SetUp() override {
        dsn.Exec("CREATE TABLE STU (Snum INTEGER, Ln TEXT, Fn TEXT);"
                 "CREATE TABLE SCT (Num INTEGER, Who TEXT, Type TEXT, Contact TEXT);"
                 "INSERT INTO STU VALUES (3, 'O''Brien', 'Ann'), (1, 'Smith', 'Bo'), (2, 'O''Brien', 'Cy');"
                 "INSERT INTO SCT VALUES (3, 'STU', 'Home', '555-0103'), (2, 'STU', 'Cell', '555-0102'),"
                 "  (2, 'TEA', 'Home', '555-9999'), (1, 'STU', 'Home', '555-0101');");
        db.SetQuoteFieldNames(true);
        db.Connect(dsn.ConnectionString().c_str());
    }

    OdbcTestDsn dsn;
    TestAccess db{3, kSQLite};
};

TEST_F(QuerySQLite, DeclaredJoinRunsAndReadsByPosition) {
    ODBCTable *students = db.AddTable("STU", "students", true);
    ODBCTable *phone = db.AddTable("SCT", "phone", true);
    ASSERT_NE(students, nullptr);
    ASSERT_NE(phone, nullptr);
    // Optional pieces the database lacks are left out, and the query still runs.
    EXPECT_EQ(db.AddTable("MEW", "m", false), nullptr);
    EXPECT_EQ(db.CheckAndAddField(students, "Nickname", false), nullptr);

    DataAccessField *snum = db.AddCheckedField(students, "Snum", true);
    DataAccessField *first = db.AddCheckedField(students, "Fn", true);
    DataAccessField *type = db.AddCheckedField(phone, "Type", true);
    DataAccessField *contact = db.AddCheckedField(phone, "Contact", true);
    ODBCField *num = db.AddField(phone, "Num");
    ODBCField *who = db.AddField(phone, "Who");
    ODBCField *last = db.AddField(students, "Ln");
    ASSERT_TRUE(snum && first && type && contact);

    db.AddCondition("", snum, "=", num, 0);
    // Outside text reaches SQL only as a quoted literal; the quote inside the name is data.
    db.AddValueCondition("AND", who, "=", ODBCDataAccess::QuoteLiteral("STU"), 0);
    db.AddValueCondition("AND", last, "=", ODBCDataAccess::QuoteLiteral("O'Brien"), 0);
    db.AddOrder(snum, true);

    EXPECT_EQ(
        Text(db.BuildQuery()),
        "SELECT students.\"Snum\", students.\"Fn\", phone.\"Type\", phone.\"Contact\", phone.\"Num\", phone.\"Who\", students.\"Ln\" FROM STU students, SCT phone  WHERE students.\"Snum\" = phone.\"Num\" AND phone.\"Who\" = 'STU' AND students.\"Ln\" = 'O''Brien' ORDER BY students.\"Snum\" DESC");
    ASSERT_EQ(db.ExecuteQuery(), 0);

    std::vector<std::string> rows;
    for (bool more = db.GetFirstRecord(); more; more = db.NextRecord())
        rows.push_back(Text(db.GetStringValue(snum)) + "|" + Text(db.GetStringValue(first)) + "|" +
                       Text(db.GetStringValue(type)) + "|" + Text(db.GetStringValue(contact)));
    EXPECT_EQ(rows, (std::vector<std::string>{"3|Ann|Home|555-0103", "2|Cy|Cell|555-0102"}));

    // Closing the query empties the model.
    db.CloseQuery();
    EXPECT_EQ(db.GetTables().GetCount(), 0);
    EXPECT_EQ(db.GetFields().GetCount(), 0);
}

TEST_F(QuerySQLite, HostileLiteralStaysData) {
    ODBCTable *students = db.AddTable("STU", "s", true);
    DataAccessField *snum = db.AddCheckedField(students, "Snum", true);
    ODBCField *last = db.AddField(students, "Ln");
    // Unquoted, this text would end the literal and select every row.
    db.AddValueCondition("", last, "=", ODBCDataAccess::QuoteLiteral("x' OR '1'='1"), 0);
    ASSERT_EQ(db.ExecuteQuery(), 0);
    EXPECT_FALSE(db.GetFirstRecord());
    db.CloseQuery();

    students = db.AddTable("STU", "s", true);
    snum = db.AddCheckedField(students, "Snum", true);
    db.AddExpressionField("case", db.AddField(students, "Ln"), "when 'Smith' then 1 else 0 end", "order1");
    db.AddOrder(db.GetFields().GetAtAs<ODBCField>(2), false);
    db.AddOrder(snum, false);
    ASSERT_EQ(db.ExecuteQuery(), 0);
    std::vector<std::string> keys;
    for (bool more = db.GetFirstRecord(); more; more = db.NextRecord())
        keys.push_back(Text(db.GetStringValue(snum)));
    EXPECT_EQ(keys, (std::vector<std::string>{"2", "3", "1"}));
}

} // namespace
