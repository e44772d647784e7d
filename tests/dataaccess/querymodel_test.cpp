// Filling the query model: sequence numbers, the existence checks that refuse a table or field, the
// failures of conditions and orders, and ownership (the access object deletes everything it handed
// out when the model is cleared).
#include "dataaccess/odbccondition.h"
#include "dataaccess/odbcdataaccess.h"
#include "dataaccess/odbcfield.h"
#include "dataaccess/odbcorder.h"
#include "dataaccess/odbctable.h"
#include "export/zepexpheader.h"
#include "libraries/core/xexception.h"

#include "support/exceptiontext.h"

#include <gtest/gtest.h>

#include <QObject>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// Every allocation of this test program is counted, so a test can see whether clearing the model
// gives back exactly what declaring it took.
namespace {

using testsupport::Text;
std::atomic<long> g_liveAllocations{0};
} // namespace

void *operator new(std::size_t size) {
    void *p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    ++g_liveAllocations;
    return p;
}
void operator delete(void *p) noexcept {
    if (p) {
        --g_liveAllocations;
        std::free(p);
    }
}
void operator delete(void *p, std::size_t) noexcept { operator delete(p); }
void *operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void *p) noexcept { operator delete(p); }
void operator delete[](void *p, std::size_t) noexcept { operator delete(p); }

namespace {

// Database type 23 passes every existence check without a query, type 2 fails every one: together
// they reach both answers of the checks without a database.
const int kAlwaysExists = 23;
const int kNeverExists = 2;

class QueryAccess : public ODBCDataAccess {
public:
    QueryAccess(int flags, int databaseType) : ODBCDataAccess(flags, databaseType) {
        m_logged = QObject::connect(
            this, &AppTaskBase::writeLog, [this](int level, QString message, QString source) {
                log.push_back(std::to_string(level) + "|" + message.toLatin1().toStdString() + "|" +
                              source.toLatin1().toStdString());
            });
    }
    // The base destructors still log; their lines must not reach the destroyed list.
    ~QueryAccess() override { QObject::disconnect(m_logged); }
    bool Logged(const std::string &line) const {
        for (const std::string &entry : log)
            if (entry == line)
                return true;
        return false;
    }
    std::vector<std::string> log;

private:
    QMetaObject::Connection m_logged;
};

template <class F> std::string ErrorOf(F f) {
    try {
        f();
    } catch (const XException &e) {
        return e.what();
    }
    return "(no exception)";
}

TEST(QueryModel, TablesFieldsAndTheirSequence) {
    QueryAccess db(0, 19);
    ODBCTable *stu = db.AddTable("stu", "s", true, "STU");
    ASSERT_NE(stu, nullptr);
    EXPECT_EQ(Text(stu->GetName()), "STU");
    EXPECT_EQ(Text(stu->GetLogicalName()), "stu");
    EXPECT_EQ(Text(stu->GetAlias()), "s");
    ODBCTable *tea = db.AddTable("TEA", "", false);
    EXPECT_EQ(Text(tea->GetLogicalName()), "TEA");
    EXPECT_EQ(Text(tea->GetAlias()), "TEA");

    ODBCField *snum = db.AddField(stu, "Snum");
    DataAccessField *tnum = db.AddQueryField(tea, "Tnum", true);
    ODBCField *checked = db.CheckAndAddField(stu, "Ln", true);
    ODBCField *expression = db.AddExpressionField("case", checked, "end", "o1");
    EXPECT_EQ(snum->GetSequence(), 0);
    EXPECT_EQ(static_cast<ODBCField *>(tnum)->GetSequence(), 1);
    EXPECT_EQ(checked->GetSequence(), 2);
    EXPECT_EQ(expression->GetSequence(), 3);
    EXPECT_EQ(&expression->GetTable(), stu);
    EXPECT_EQ(Text(expression->GetName()), "Ln");
    EXPECT_EQ(Text(expression->GetPrefix()), "case");
    EXPECT_EQ(Text(expression->GetSuffix()), "end");
    EXPECT_EQ(db.GetFields().GetCount(), 4);
    EXPECT_EQ(db.GetTables().GetCount(), 2);

    // A new model counts from 0 again: the n-th field is read from column n of the result.
    db.ClearQuery();
    EXPECT_EQ(db.GetFields().GetCount(), 0);
    EXPECT_EQ(db.GetTables().GetCount(), 0);
    ODBCTable *again = db.AddTable("STU", "s", true);
    EXPECT_EQ(db.AddField(again, "Snum")->GetSequence(), 0);
}

TEST(QueryModel, ExistenceChecksRefuseMissingTables) {
    QueryAccess db(kODBCFlagCheckExistence, kNeverExists);
    EXPECT_EQ(db.AddTable("MEW", "m", false), nullptr);
    EXPECT_TRUE(db.Logged("8|Table does not exist : MEW|"));
    EXPECT_EQ(db.GetTables().GetCount(), 0);

    EXPECT_EQ(ErrorOf([&] { db.AddTable("STU", "s", true, "dbo.STU"); }), "Table does not exist : STU");
    EXPECT_TRUE(db.Logged("2|Table does not exist : STU|"));
    EXPECT_EQ(db.GetTables().GetCount(), 0);

    QueryAccess present(kODBCFlagCheckExistence, kAlwaysExists);
    EXPECT_NE(present.AddTable("STU", "s", true), nullptr);

    // Without the flag nothing is checked, even where no check could pass.
    QueryAccess unchecked(0, kNeverExists);
    EXPECT_NE(unchecked.AddTable("STU", "s", true), nullptr);
}

TEST(QueryModel, ExistenceChecksRefuseMissingFields) {
    QueryAccess db(kODBCFlagCheckExistence, kAlwaysExists);
    ODBCTable *stu = db.AddTable("stu", "s", true, "STU");
    ASSERT_NE(db.CheckAndAddField(stu, "Snum", true), nullptr);

    db.SetDatabaseType(kNeverExists);
    db.log.clear();
    EXPECT_EQ(db.CheckAndAddField(stu, "Wd", false), nullptr);
    EXPECT_EQ(db.AddCheckedField(stu, "Wd", false), nullptr);
    EXPECT_TRUE(db.Logged("8|Field does not exist : Wd in table STU|"));
    EXPECT_EQ(ErrorOf([&] { db.CheckAndAddField(stu, "Asnum", true); }),
              "Required Field does not exist : Asnum in table STU");
    EXPECT_TRUE(db.Logged("2|Field does not exist : Asnum in table STU|"));
    EXPECT_TRUE(db.Logged("2|Required Field does not exist : Asnum in table STU|"));
    // Refused fields take no place in the SELECT list.
    EXPECT_EQ(db.GetFields().GetCount(), 1);
    EXPECT_EQ(db.AddField(stu, "Ln")->GetSequence(), 1);

    EXPECT_EQ(db.CheckAndAddField(nullptr, "Snum", false), nullptr);
    EXPECT_TRUE(db.Logged("8|Table was NULL when searching for: Snum|"));
    EXPECT_EQ(ErrorOf([&] { db.CheckAndAddField(nullptr, "Snum", true); }),
              "Table was NULL when searching for: Snum");
    EXPECT_EQ(ErrorOf([&] { db.AddField(nullptr, "Snum"); }), "Table was NULL when searching for: Snum");
    EXPECT_EQ(db.GetFields().GetCount(), 2);
}

TEST(QueryModel, ExportFieldsJoinTheSelectListAndTheHeader) {
    QueryAccess db(kODBCFlagCheckExistence, kAlwaysExists);
    db.StartTable("Student Demographics", "Students.rxf");
    ODBCTable *stu = db.AddTable("STU", "students", true);
    ODBCField *key = db.AddExportField(stu, "Snum", ColumnConverter(), "StdKey", true);
    ODBCField *phone = db.AddCustomExportField(stu, "Phone", ColumnConverter(), "StdPhone", false,
                                               "#customcomfield", "Phone", "Phone", "PHONE");
    ASSERT_NE(key, nullptr);
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(key->GetSequence(), 0);
    EXPECT_EQ(phone->GetSequence(), 1);

    // A missing optional column leaves no field, no header name and no gap in the sequence.
    db.SetDatabaseType(kNeverExists);
    EXPECT_EQ(db.AddExportField(stu, "Geo", ColumnConverter(), "StdGeo", false), nullptr);
    db.SetDatabaseType(kAlwaysExists);
    EXPECT_EQ(db.AddExportField(stu, "Grade", ColumnConverter(), "StdGradeLevel", false)->GetSequence(), 2);

    ZEPExpHeader *header = db.GetCurrentHeader();
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->GetFieldCount(), 3);
    EXPECT_EQ(Text(header->GetFieldName(0)), "StdKey");
    EXPECT_EQ(Text(header->GetFieldName(1)), "StdPhone");
    EXPECT_EQ(Text(header->GetFieldName(2)), "StdGradeLevel");
    EXPECT_EQ(Text(db.BuildQuery()),
              "SELECT students.Snum, students.Phone, students.Grade FROM STU students ");
}

TEST(QueryModel, ConditionsAndOrdersNeedTheirFields) {
    QueryAccess db(0, 19);
    ODBCTable *stu = db.AddTable("STU", "s", true);
    ODBCField *snum = db.AddField(stu, "Snum");

    const std::string primaryNull = "Primary field NULL in XODBC::AddCondition.";
    EXPECT_EQ(ErrorOf([&] { db.AddCondition("", nullptr, "=", snum, 0); }), primaryNull);
    EXPECT_EQ(ErrorOf([&] { db.AddValueCondition("AND", nullptr, "<=", "0", 0); }), primaryNull);
    EXPECT_TRUE(db.Logged("2|" + primaryNull + "|ODBCDataAccess::AddCondition"));
    EXPECT_EQ(ErrorOf([&] { db.AddCondition("", snum, "=", nullptr, 0); }),
              "Second field with Snumis NULL in XODBC::AddCondition.");
    EXPECT_TRUE(
        db.Logged("2|Second field with Snumis NULL in XODBC::AddCondition.|ODBCDataAccess::AddCondition"));
    EXPECT_EQ(db.GetConditions().GetCount(), 0);

    EXPECT_EQ(db.AddOrder(nullptr, true), nullptr);
    EXPECT_TRUE(db.Logged("4|Field NULL in ODBC::AddOrder.|"));
    EXPECT_EQ(db.AddExpressionField("case", nullptr, "end", "o1"), nullptr);
    EXPECT_EQ(db.GetFields().GetCount(), 1);
    EXPECT_EQ(Text(db.BuildQuery()), "SELECT s.Snum FROM STU s ");

    ODBCCondition *join = db.AddCondition("AND", snum, "=", snum, 2);
    EXPECT_EQ(join->GetSecondField(), snum);
    EXPECT_EQ(join->GetLevel(), 2);
    ODBCCondition *value = db.AddValueCondition("OR", snum, ">=", "'O''Brien'", 0);
    EXPECT_EQ(value->GetSecondField(), nullptr);
    EXPECT_EQ(Text(value->GetValue()), "'O''Brien'");
    ODBCOrder *order = db.AddOrder(snum, true);
    EXPECT_TRUE(order->IsDescending());
    EXPECT_EQ(db.GetConditions().GetCount(), 2);
}

TEST(QueryModel, ClearingFreesEverythingAndKeepsTheOptions) {
    QueryAccess db(0, 19);
    db.SetDistinct(true);
    db.SetQuoteFieldNames(true);
    auto declare = [&db] {
        ODBCTable *s = db.AddTable("STU", "s", true);
        ODBCTable *p = db.AddTable("SCT", "p", true, "SCT2");
        ODBCField *snum = db.AddField(s, "Snum");
        ODBCField *num = db.AddField(p, "Num");
        db.AddExpressionField("case", num, "end", "o1");
        db.AddCondition("", snum, "=", num, 0);
        db.AddValueCondition("AND", num, "=", "'x'", 1);
        db.AddOrder(snum, false);
        db.AddGroupBy(snum);
        db.AddJoinText("J");
        db.SetExtraText("E");
        db.SetMaxField(num);
    };

    const long before = g_liveAllocations;
    declare();
    // Ten objects: two tables, three fields, two conditions, an order, a group-by entry, a join text.
    EXPECT_GE(g_liveAllocations - before, 10);
    db.ClearQuery();
    EXPECT_EQ(g_liveAllocations - before, 0) << "the model was not freed whole";

    // The same declared again after a clearing: nothing of the first model is left in the text.
    db.ClearQuery();
    ODBCTable *s = db.AddTable("STU", "s", true);
    db.AddField(s, "Snum");
    EXPECT_EQ(Text(db.BuildQuery()), "SELECT DISTINCT s.\"Snum\" FROM STU s ");

    // Clearing the lists alone leaves the counter, as the model's owner asks for.
    declare();
    db.ClearQueryLists();
    EXPECT_EQ(db.GetFields().GetCount(), 0);
    EXPECT_EQ(db.GetConditions().GetCount(), 0);
    db.AddField(db.AddTable("STU", "s", true), "Snum");
    EXPECT_EQ(db.GetFields().GetAtAs<ODBCField>(0)->GetSequence(), 4);
}

TEST(QueryModel, ClearingForgetsTheAttendanceFilterFields) {
    QueryAccess db(0, 19);
    ODBCField *changed = db.AddField(db.AddTable("ATX", "a", true), "Changed");
    db.SetChangeDateField(changed);
    db.SetAltChangeDateField(changed);
    db.ClearQuery();
    EXPECT_EQ(db.GetChangeDateField(), nullptr);
    EXPECT_EQ(db.GetAltChangeDateField(), nullptr);
}

} // namespace
