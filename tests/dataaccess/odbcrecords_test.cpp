// Running queries and walking their records: a real SQLite database through ODBC with static and
// forward-only cursors, the query model's query, failing queries, lost Oracle connections, closing,
// trial queries and the XBase type that never touches a database.
#include "odbcaccessfixture.h"

#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"
#include "libraries/core/xexception.h"
#include "platform/ado/adoconstants.h"
#include "platform/ado/adorecordset.h"
#include "support/odbctestdsn.h"

#include "support/exceptiontext.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testsupport::Raised;

std::string Narrow(const std::u16string &text) { return std::string(text.begin(), text.end()); }

class SQLiteRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dsn.Exec("CREATE TABLE STU (Snum INTEGER, Name TEXT);"
                 "INSERT INTO STU VALUES (3, 'Cy');"
                 "INSERT INTO STU VALUES (1, 'Al');"
                 "INSERT INTO STU VALUES (2, 'Bo');"
                 "CREATE TABLE EMPTY (Snum INTEGER);");
    }
    std::unique_ptr<TestAccess> Open(int flags) {
        auto access = std::make_unique<TestAccess>(flags, 7);
        access->Connect(dsn.ConnectionString().c_str());
        return access;
    }
    // The values of one column over every record, from the first on.
    static std::vector<std::string> Walk(TestAccess &access, DataAccessField *field) {
        std::vector<std::string> values;
        for (bool more = access.GetFirstRecord(); more; more = access.NextRecord()) {
            const ado::Variant value = access.GetFieldItem(field)->Value();
            values.push_back(value.Type() == ado::VT_BSTR ? Narrow(value.BstrValue())
                                                          : std::to_string(value.SignedValue()));
        }
        return values;
    }

    OdbcTestDsn dsn;
};

TEST_F(SQLiteRecordsTest, StaticCursorCountsExactlyAndWalksTheModelsQuery) {
    auto access = Open(1);
    ODBCTable *table = access->AddTable("STU", "s", true);
    ODBCField *snum = access->AddField(table, "Snum");
    ODBCField *name = access->AddField(table, "Name");
    access->AddOrder(snum);
    EXPECT_EQ(access->ExecuteQuery(), 0);
    EXPECT_TRUE(access->Logged("Running Query"));
    EXPECT_EQ(access->GetRecordCount(), 3);
    EXPECT_TRUE(access->Logged("GetRecordCount: Driver supports RecordCount"));
    EXPECT_TRUE(access->Logged("GetRecordCount: Found Record Count of 3"));
    EXPECT_EQ(Walk(*access, snum), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Walk(*access, name), (std::vector<std::string>{"Al", "Bo", "Cy"}));
    EXPECT_TRUE(access->GetLastRecord());
    EXPECT_EQ(Narrow(access->GetFieldItem(name)->Value().BstrValue()), "Cy");
    EXPECT_FALSE(access->NextRecord());
    EXPECT_TRUE(access->OpenQuery()); // the same model once more
    EXPECT_EQ(access->GetRecordCount(), 3);
}

TEST_F(SQLiteRecordsTest, ForwardOnlyCursorIsCountedByWalkingAndReadFromTheStartAgain) {
    auto access = Open(0x08 | 1);
    ASSERT_EQ(access->RunQuery("SELECT Snum FROM STU ORDER BY Snum"), 0);
    EXPECT_EQ(access->GetRecordCount(), 3);
    EXPECT_TRUE(access->Logged("GetRecordCount: Lets determine record count manually."));
    EXPECT_TRUE(access->Logged("GetRecordCount: Found Record Count of 3"));
    EXPECT_FALSE(access->Logged("GetRecordCount: Driver supports RecordCount"));
    ODBCTable *table = access->AddTable("STU", "STU", true);
    ODBCField *snum = access->AddField(table, "Snum");
    EXPECT_EQ(Walk(*access, snum), (std::vector<std::string>{"1", "2", "3"}));
}

// The queries of the attendance windows are read forward-only and not counted beforehand, and a
// record whose change date is unset (0) is read in the window of its creation only; outside the
// windows the engine's static cursor counts exactly again.
TEST_F(SQLiteRecordsTest, AttendanceWindowsAreReadForwardOnlyAndOnlyWithTheirOwnRecords) {
    dsn.Exec("CREATE TABLE ATX (Snum INTEGER, cre INTEGER, cng INTEGER);"
             "INSERT INTO ATX VALUES (1, 10, 0);"  // created in the window, never changed
             "INSERT INTO ATX VALUES (2, 30, 0);"  // created after it: not this window's
             "INSERT INTO ATX VALUES (3, 5, 12);"  // created before, changed inside it
             "INSERT INTO ATX VALUES (4, 15, 16);" // created and changed inside it
             "INSERT INTO ATX VALUES (5, 2, 3);"); // created and changed before it
    auto access = std::make_unique<TestAccess>(3, 19);
    access->Connect(dsn.ConnectionString().c_str());
    ODBCTable *table = access->AddTable("ATX", "a", true);
    ODBCField *snum = access->AddField(table, "Snum");
    access->SetAltChangeDateField(access->AddField(table, "cng"));
    access->SetChangeDateField(access->AddField(table, "cre"));
    access->AddOrder(snum);
    XDate from, to;
    from.SetDayNumber(10 + 73410); // TopSpeed day 10
    to.SetDayNumber(20 + 73410);
    access->FilterAttendance(from, to);
    ASSERT_TRUE(access->OpenTable());
    EXPECT_EQ(access->GetRecordset()->CursorType(), ado::adOpenForwardOnly);
    EXPECT_TRUE(access->Logged("GetRecordCount: An attendance window is read forward-only and not counted."));
    EXPECT_FALSE(access->Logged("GetRecordCount: Lets determine record count manually."));
    EXPECT_EQ(Walk(*access, snum), (std::vector<std::string>{"1", "3", "4"}));

    access->ClearAttendanceFilter();
    access->ClearQuery();
    ASSERT_EQ(access->RunQuery("SELECT Snum FROM ATX"), 0);
    EXPECT_EQ(access->GetRecordset()->CursorType(), ado::adOpenStatic);
    EXPECT_EQ(access->GetRecordCount(), 5);
}

TEST_F(SQLiteRecordsTest, EmptyResults) {
    for (int flags : {1, 0x08 | 1}) {
        auto access = Open(flags);
        ASSERT_EQ(access->RunQuery("SELECT Snum FROM EMPTY"), 0);
        EXPECT_EQ(access->GetRecordCount(), 0) << flags;
        EXPECT_FALSE(access->GetFirstRecord()) << flags;
        EXPECT_FALSE(access->NextRecord()) << flags;
    }
}

TEST_F(SQLiteRecordsTest, FieldsAreFoundByPositionOrByName) {
    for (int flags : {1, 0x04 | 1}) {
        auto access = Open(flags);
        ODBCTable *table = access->AddTable("STU", "s", true);
        // Added first, so its position is column 0, which holds Snum.
        ODBCField *name = access->AddField(table, "Name");
        ASSERT_EQ(access->RunQuery("SELECT Snum, Name FROM STU WHERE Snum = 1"), 0);
        ASSERT_TRUE(access->GetFirstRecord());
        const ado::Variant value = access->GetFieldItem(name)->Value();
        if (flags & 0x04)
            EXPECT_EQ(Narrow(value.BstrValue()), "Al");
        else
            EXPECT_EQ(value.SignedValue(), 1);
    }
}

TEST_F(SQLiteRecordsTest, FailingQueryRaisesWithTheCOMErrorText) {
    auto access = Open(1);
    const std::string error = Raised([&] { access->RunQuery("SELECT * FROM NOSUCHTABLE"); });
    EXPECT_EQ(error.rfind("While executing query: ", 0), 0u) << error;
    EXPECT_NE(error.find("COM Error Code = "), std::string::npos) << error;
    EXPECT_NE(error.find("NOSUCHTABLE"), std::string::npos) << error;
    bool logged = false;
    for (const LogLine &line : access->log)
        if (line.level == 9 &&
            line.message.rfind("RunQuery: While executing: SELECT * FROM NOSUCHTABLE, ", 0) == 0)
            logged = true;
    EXPECT_TRUE(logged);
    // The record set that failed to open stays; it has no records.
    EXPECT_NE(access->GetRecordset(), nullptr);
    EXPECT_FALSE(access->GetFirstRecord());
    EXPECT_EQ(access->GetRecordCount(), 0);
}

// A fetch that fails part-way ends the walk as the end of the records would; only RaiseReadFailure
// tells the two apart, with the driver's message, once. Where the fetch fails (the first record at
// the query, a later one read ahead, every record of a static cursor at the query) decides only
// whether RunQuery raises or the walk breaks off.
TEST(ODBCRecords, AFetchThatFailsPartWayIsToldFromTheEndOfTheRecords) {
    // The driver steps through the result as rows are fetched, so a forward-only result fails at
    // the row that fails, after the rows before it came out.
    OdbcTestDsn dsn(OdbcTestDsn::UniqueName("TVKSTEPFAIL"), "StepAPI=1\n");
    dsn.Exec("CREATE TABLE N (k INTEGER PRIMARY KEY);"
             "WITH RECURSIVE c(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM c WHERE k < 600) "
             "INSERT INTO N SELECT k FROM c;");
    auto failingAt = [](int row) {
        return "SELECT CASE WHEN k = " + std::to_string(row) +
               " THEN abs(-9223372036854775808) ELSE k END FROM N ORDER BY k";
    };
    auto walk = [](TestAccess &access) {
        int count = 0;
        for (bool more = access.GetFirstRecord(); more; more = access.NextRecord())
            ++count;
        return count;
    };

    TestAccess forward(0x08 | 1, 7);
    forward.Connect(dsn.ConnectionString().c_str());
    for (const int row : {2, 300, 599}) {
        SCOPED_TRACE(row);
        ASSERT_EQ(forward.RunQuery(failingAt(row).c_str()), 0);
        EXPECT_EQ(walk(forward), row - 1);
        const std::string error = Raised([&] { forward.RaiseReadFailure(); });
        EXPECT_EQ(error.rfind("While reading records: ", 0), 0u) << error;
        EXPECT_NE(error.find("integer overflow"), std::string::npos) << error;
        EXPECT_EQ(Raised([&] { forward.RaiseReadFailure(); }), "") << "told once";
    }
    // Records that end, and a move past their end, are no failure.
    ASSERT_EQ(forward.RunQuery("SELECT k FROM N ORDER BY k"), 0);
    EXPECT_EQ(walk(forward), 600);
    EXPECT_FALSE(forward.NextRecord());
    EXPECT_EQ(Raised([&] { forward.RaiseReadFailure(); }), "");
    // A failure not yet told is forgotten with its query.
    ASSERT_EQ(forward.RunQuery(failingAt(10).c_str()), 0);
    EXPECT_EQ(walk(forward), 9);
    forward.CloseQuery();
    EXPECT_EQ(Raised([&] { forward.RaiseReadFailure(); }), "");

    // The first record is fetched with the query, and a static cursor fetches every record there:
    // both fail the query itself, as before.
    TestAccess whole(1, 7);
    whole.Connect(dsn.ConnectionString().c_str());
    for (TestAccess *access : {&forward, &whole}) {
        const std::string error =
            Raised([&] { access->RunQuery(failingAt(access == &forward ? 1 : 300).c_str()); });
        EXPECT_EQ(error.rfind("While executing query: ", 0), 0u) << error;
        EXPECT_NE(error.find("integer overflow"), std::string::npos) << error;
    }
}

TEST_F(SQLiteRecordsTest, CloseQueryEmptiesTheModelAndReleasesTheRecordSet) {
    auto access = Open(1);
    ODBCTable *table = access->AddTable("STU", "s", true);
    access->AddField(table, "Snum");
    ASSERT_EQ(access->ExecuteQuery(), 0);
    access->CloseQuery();
    EXPECT_EQ(access->GetRecordset(), nullptr);
    EXPECT_EQ(access->GetTables().GetCount(), 0);
    EXPECT_EQ(access->GetFields().GetCount(), 0);
    EXPECT_EQ(access->GetRecordCount(), 0);
    EXPECT_FALSE(access->GetFirstRecord());
    // Without an open query the model is still emptied.
    access->AddTable("STU", "s", true);
    access->CloseQuery();
    EXPECT_EQ(access->GetTables().GetCount(), 0);
}

TEST_F(SQLiteRecordsTest, TrialQueryKeepsTheCurrentResult) {
    auto access = Open(1);
    ASSERT_EQ(access->RunQuery("SELECT Snum FROM STU"), 0);
    ado::Recordset *own = access->GetRecordset();
    EXPECT_TRUE(access->TrialQuery("SELECT Name FROM STU"));
    EXPECT_FALSE(access->TrialQuery("SELECT Name FROM NOSUCHTABLE"));
    EXPECT_EQ(access->GetRecordset(), own);
    EXPECT_EQ(access->GetRecordCount(), 3);
}

// ---------------------------------------------------------------------------------------------------
// With ADO objects of the test's own

TEST(ODBCRecords, CursorAndLockFollowTheFlags) {
    FakeFactory factory;
    ado::ScopedFactory installed(factory);
    struct Case {
        int flags;
        int cursor;
        int lock;
    } cases[] = {{3, ado::adOpenStatic, ado::adLockReadOnly},
                 {0x08 | 3, ado::adOpenForwardOnly, ado::adLockReadOnly},
                 {0x10 | 3, ado::adOpenStatic, ado::adLockPessimistic}};
    for (const Case &c : cases) {
        TestAccess access(c.flags, 19);
        ASSERT_EQ(access.RunQuery("SELECT 1"), 0);
        const FakeRecordset &recordset = *factory.recordsets.back();
        EXPECT_EQ(recordset.sql, u"SELECT 1");
        EXPECT_EQ(recordset.cursorLocation, ado::adUseClient);
        EXPECT_EQ(recordset.cursorType, ado::adOpenStatic);
        EXPECT_EQ(recordset.openCursor, c.cursor) << c.flags;
        EXPECT_EQ(recordset.openLock, c.lock) << c.flags;
        EXPECT_EQ(recordset.openOptions, ado::adCmdText);
    }
}

TEST(ODBCRecords, LostOracleConnectionsAreAnsweredByCode) {
    FakeFactory factory;
    ado::ScopedFactory installed(factory);
    struct Case {
        const char16_t *message;
        int code;
    } cases[] = {{u"ORA-03113: end-of-file on communication channel", 1629},
                 {u"ORA-03135: connection lost contact", 1629},
                 {u"ORA-12170: TNS:Connect timeout occurred", 12170}};
    for (const Case &c : cases) {
        factory.prepareRecordset = [&](FakeRecordset &recordset) {
            recordset.openFailure = std::make_shared<ado::ComError>(ado::E_FAIL, u"Oracle");
            recordset.openErrors = {ado::Error(3113, c.message)};
        };
        TestAccess access(3, 11);
        EXPECT_EQ(access.ExecuteQuery(), c.code);
        EXPECT_FALSE(access.OpenQuery());
    }
    // Any other failure raises.
    factory.prepareRecordset = [&](FakeRecordset &recordset) {
        recordset.openFailure = std::make_shared<ado::ComError>(ado::DB_E_ERRORSINCOMMAND, u"Src", u"syntax");
    };
    TestAccess access(3, 11);
    EXPECT_EQ(
        Raised([&] { access.ExecuteQuery(); }).rfind("While executing query: COM Error Code = 80040e14", 0),
        0u);
}

TEST(ODBCRecords, UnsupportedRecordCountIsCountedByWalking) {
    FakeFactory factory;
    ado::ScopedFactory installed(factory);
    factory.prepareRecordset = [](FakeRecordset &recordset) {
        recordset.rows = 3;
        recordset.recordCountFailure = true;
    };
    TestAccess access(3, 19);
    ASSERT_EQ(access.RunQuery("SELECT x"), 0);
    EXPECT_EQ(access.GetRecordCount(), 3);
    EXPECT_FALSE(access.Logged("GetRecordCount: Finishing Getting Record Count."));
    EXPECT_TRUE(access.LogContains("GetRecordCount: COM Error Code = 80004005"));
    EXPECT_TRUE(access.Logged("GetRecordCount: Lets determine record count manually."));
    // Counting leaves the record set after its last record.
    EXPECT_TRUE(factory.recordsets.back()->AtEOF());
    EXPECT_TRUE(access.GetFirstRecord());
}

TEST(ODBCRecords, CloseQueryClosesAnOpenRecordSet) {
    FakeFactory factory;
    ado::ScopedFactory installed(factory);
    TestAccess access(3, 19);
    ASSERT_EQ(access.RunQuery("SELECT x"), 0);
    access.CloseQuery();
    EXPECT_EQ(factory.recordsets.back()->closes, 1);
}

TEST(ODBCRecords, XBaseTypeAnswersNothing) {
    FakeFactory factory;
    ado::ScopedFactory installed(factory);
    TestAccess access(3, 2);
    EXPECT_EQ(access.RunQuery("SELECT x"), 0);
    EXPECT_TRUE(access.OpenQuery());
    EXPECT_TRUE(factory.recordsets.empty());
    EXPECT_EQ(access.GetRecordCount(), 0);
    EXPECT_FALSE(access.GetFirstRecord());
    EXPECT_FALSE(access.NextRecord());
    EXPECT_FALSE(access.GetLastRecord());
    EXPECT_EQ(access.GetFieldItem(nullptr), nullptr);
    access.CloseQuery();
}

TEST(ODBCRecords, FirstRecordFailureIsLoggedWithItsDescription) {
    FakeFactory factory;
    ado::ScopedFactory installed(factory);
    factory.prepareRecordset = [](FakeRecordset &recordset) { recordset.rows = 1; };
    TestAccess access(3, 19);
    ASSERT_EQ(access.RunQuery("SELECT x"), 0);
    factory.recordsets.back()->rows = 0; // the record vanished: MoveFirst fails
    factory.recordsets.back()->position = -1;
    EXPECT_FALSE(access.GetFirstRecord());
    EXPECT_TRUE(access.Logged("GetFirstRecord Error: No current record."));
}

} // namespace
