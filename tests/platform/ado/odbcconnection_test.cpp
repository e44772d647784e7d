// Connections over the SQLite ODBC driver through a private odbc.ini: the OLE DB keyword
// translation, connecting by DSN and by "Database=<file>", the Errors collection of a failed Open,
// the unknown-provider failure, the open/closed rules and the replaceable factory.
#include "platform/ado/adofactory.h"
#include "platform/ado/cominit.h"
#include "platform/ado/odbcconnection.h"
#include "platform/ado/odbcrecordset.h"
#include "support/odbctestdsn.h"

#include <gtest/gtest.h>

using namespace ado;

namespace {

std::u16string U(const std::string &s) { return std::u16string(s.begin(), s.end()); }

class AdoConnection : public ::testing::Test {
protected:
    void SetUp() override {
        ComInitialize();
        dsn.Exec("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES(1),(2),(3);");
        ASSERT_EQ(Factory::Current().CreateConnection(connection), S_OK);
    }
    void TearDown() override { ComUninitialize(); }

    int CountRows(const std::string &sql) {
        std::shared_ptr<Recordset> rs;
        EXPECT_EQ(Factory::Current().CreateRecordset(rs), S_OK);
        rs->Open(U(sql), connection, adOpenStatic, adLockReadOnly, adCmdText);
        return rs->RecordCount();
    }

    OdbcTestDsn dsn;
    std::shared_ptr<Connection> connection;
};

} // namespace

TEST(AdoConnectionString, OleDbKeywordsBecomeOdbcOnes) {
    struct Case {
        std::u16string in, out;
    };
    const Case cases[] = {
        {u"DSN=SCHOOLDSN;UID=admin;PWD=", u"DSN=SCHOOLDSN;UID=admin;PWD="},
        {u"Provider=MSDASQL;Persist Security Info=False;Data "
         u"Source=SRV01;Database=Students;Trusted_Connection=yes;",
         u"DSN=SRV01;Database=Students;Trusted_Connection=yes"},
        {u"Data Source=ora;User ID=scott;Password=tiger;Persist Security Info=True;",
         u"DSN=ora;UID=scott;PWD=tiger"},
        {u"data source = x ; user id=u;PASSWORD=p", u"DSN= x ;UID=u;PWD=p"},
        {u"Data Source=my;User Id=u", u"DSN=my;UID=u"},
        {u"Provider=msdasql.1;DSN=a", u"DSN=a"},
        {u"Database=/tmp/x.db", u"DSN=DEFAULT;Database=/tmp/x.db"},
        {u"database = /tmp/x.db;", u"DSN=DEFAULT;database= /tmp/x.db"},
        // Only "Database=" alone falls back to the DEFAULT data source.
        {u"Database=/tmp/x.db;UID=u", u"Database=/tmp/x.db;UID=u"},
        {u"UID=u;PWD=p", u"UID=u;PWD=p"},
        // A braced or quoted value stands for its text, which ODBC gets braced only when it must.
        {u"Driver={SQLite3};Database=/tmp/x.db", u"Driver=SQLite3;Database=/tmp/x.db"},
        {u"DSN=a;PWD={se;cr}}et}", u"DSN=a;PWD={se;cr}}et}"},
        {u"DSN=a;Password=\"se;cret\"", u"DSN=a;PWD={se;cret}"},
        {u"DSN=a;Password='it''s'", u"DSN=a;PWD=it's"},
        {u"DSN=a;PWD={\"dq};UID={'sq}", u"DSN=a;PWD=\"dq;UID='sq"},
        {u"Data Source=a;User ID={ u};Password={\"dq};Persist Security Info=True;", u"DSN=a;UID= u;PWD=\"dq"},
        {u"DSN=a;PWD={{x}}};UID={a}}b}", u"DSN=a;PWD={{x}}};UID=a}b"},
        {u"DSN=a;PWD=\"' x \"", u"DSN=a;PWD=' x "},
        {u"", u""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TranslateConnectionString(c.in), c.out) << std::string(c.in.begin(), c.in.end());
}

TEST(AdoConnectionString, AnyOtherProviderIsNotFound) {
    for (const std::u16string s :
         {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x;Extended Properties=dBASE IV;",
          u"Provider=OraOLEDB.Oracle;Data Source=x", u"DB2OLEDB;Provider=DB2OLEDB",
          // A bare provider name, as database type 8 has it.
          u"DB2OLEDB", u" DB2OLEDB ;", u"DB2OLEDB;Other"}) {
        try {
            TranslateConnectionString(s);
            ADD_FAILURE() << "no failure";
        } catch (const ComError &e) {
            EXPECT_EQ(e.Code(), 0x800A0E7Au);
            EXPECT_EQ(*e.Description(), u"Provider cannot be found. It may not be properly installed.");
        }
    }
}

TEST_F(AdoConnection, OpensByDsnAndByDatabaseFile) {
    EXPECT_EQ(connection->State(), adStateClosed);
    EXPECT_EQ(connection->ConnectionTimeout(), 15);
    EXPECT_EQ(connection->CommandTimeout(), 30);
    connection->SetMode(adModeRead);
    connection->SetConnectionTimeout(15);
    connection->SetCommandTimeout(30);
    connection->Open(U(dsn.ConnectionString()), u"", u"", 0);
    EXPECT_EQ(connection->State(), adStateOpen);
    EXPECT_EQ(CountRows("SELECT a FROM t"), 3);
    connection->Close();
    EXPECT_EQ(connection->State(), adStateClosed);

    // "Database=<file>" alone reaches the DEFAULT data source, whose driver takes the file named here.
    const std::string other = dsn.Folder() + "/other.db";
    OdbcTestDsn::ExecOn(other, "CREATE TABLE t(a INTEGER); INSERT INTO t VALUES(7);");
    connection->Open(U("Database=" + other));
    EXPECT_EQ(CountRows("SELECT a FROM t"), 1);
    connection->Close();

    // The MSDASQL form of the SQL Server string reaches ODBC with its keywords translated.
    connection->Open(U("Provider=MSDASQL;Persist Security Info=False;Data Source=" + dsn.DsnName() +
                       ";User ID=u;Password=p;"));
    EXPECT_EQ(CountRows("SELECT a FROM t"), 3);
}

// A user id or password given to Open goes into the ODBC string as one attribute: a value holding
// ";" or starting with "{" is braced, "}" doubled, so it cannot end its pair and add keys of its own.
TEST(AdoConnectionString, LoginValuesStayOneAttribute) {
    const struct {
        std::u16string value, attribute;
    } cases[] = {
        {u"", u""},
        {u"plain", u"plain"},
        {u"in}side", u"in}side"},
        {u"u;Database=/x.db", u"{u;Database=/x.db}"},
        {u"{u}", u"{{u}}}"},
        {u"a;b}c", u"{a;b}}c}"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OdbcAttributeValue(c.value), c.attribute);
}

TEST_F(AdoConnection, BadDataSourceFillsErrors) {
    try {
        connection->Open(u"DSN=NoSuchDsn;UID=a;PWD=b");
        FAIL() << "opened";
    } catch (const ComError &e) {
        EXPECT_EQ(e.Code(), E_FAIL);
        EXPECT_EQ(*e.Source(), u"Microsoft OLE DB Provider for ODBC Drivers");
        ASSERT_GE(connection->Errors().Count(), 1);
        const Error &first = connection->Errors().Item(0);
        EXPECT_EQ(*e.Description(), first.Description());
        EXPECT_EQ(first.SQLState(), "IM002");
        EXPECT_EQ(static_cast<std::uint32_t>(first.Number()), 0x80004005u) << "no native error: E_FAIL";
        const std::string text(first.Description().begin(), first.Description().end());
        EXPECT_NE(text.find("Data source name not found"), std::string::npos) << text;
    }
    EXPECT_EQ(connection->State(), adStateClosed);
    EXPECT_THROW(connection->Errors().Item(connection->Errors().Count()), ComError);

    // The next successful Open starts with an empty collection.
    connection->Open(U(dsn.ConnectionString()));
    EXPECT_EQ(connection->Errors().Count(), 0);
}

TEST_F(AdoConnection, UnknownProviderFailsBeforeOdbc) {
    // The odbc.ini of the test has a [DEFAULT] data source: none of these may reach it.
    for (const std::u16string text :
         {u"Provider=VFPOLEDB.1;Data Source=/x;Collating Sequence=MACHINE", u"DB2OLEDB"}) {
        try {
            connection->Open(text);
            FAIL() << "opened";
        } catch (const ComError &e) {
            EXPECT_EQ(e.Code(), 0x800A0E7Au);
            EXPECT_EQ(*e.Description(), u"Provider cannot be found. It may not be properly installed.");
            EXPECT_EQ(*e.Source(), u"ADODB.Connection");
        }
        EXPECT_EQ(connection->State(), adStateClosed);
    }
    for (const std::u16string text : {u"", u"UID=u;PWD=p"}) {
        EXPECT_THROW(connection->Open(text), ComError);
        EXPECT_EQ(connection->State(), adStateClosed);
        ASSERT_GE(connection->Errors().Count(), 1);
        EXPECT_EQ(connection->Errors().Item(0).SQLState(), "IM002") << "no data source named, none taken";
    }
}

TEST_F(AdoConnection, OpenAndClosedRules) {
    auto expectCode = [](HRESULT code, const std::function<void()> &call) {
        try {
            call();
            ADD_FAILURE() << "no failure";
        } catch (const ComError &e) {
            EXPECT_EQ(e.Code(), code);
        }
    };
    expectCode(adErrObjectClosed, [&] { connection->Close(); });
    connection->Open(U(dsn.ConnectionString()));
    expectCode(adErrObjectOpen, [&] { connection->Open(U(dsn.ConnectionString())); });
    expectCode(adErrObjectOpen, [&] { connection->SetMode(adModeShareExclusive); });

    // Closing the connection closes the record sets open on it, both kinds.
    std::shared_ptr<Recordset> forward, stat;
    Factory::Current().CreateRecordset(forward);
    Factory::Current().CreateRecordset(stat);
    forward->Open(u"SELECT a FROM t", connection, adOpenForwardOnly, adLockReadOnly, adCmdText);
    stat->Open(u"SELECT a FROM t", connection, adOpenStatic, adLockReadOnly, adCmdText);
    connection->Close();
    EXPECT_EQ(forward->State(), adStateClosed);
    EXPECT_EQ(stat->State(), adStateClosed);
    expectCode(adErrObjectClosed, [&] { forward->MoveNext(); });
    expectCode(adErrInvalidConnection, [&] { forward->Open(u"SELECT a FROM t", connection); });

    // A closed connection serves a later Open, and so do its record sets.
    connection->Open(U(dsn.ConnectionString()));
    forward->Open(u"SELECT a FROM t", connection, adOpenForwardOnly, adLockReadOnly, adCmdText);
    EXPECT_EQ(forward->State(), adStateOpen);
    forward.reset(); // a record set may go before its connection
    connection.reset();
}

namespace {

// A factory whose objects cannot be created, and one whose connections fail on Open.
class RefusingFactory : public Factory {
public:
    HRESULT CreateConnection(std::shared_ptr<Connection> &out) override {
        out.reset();
        return E_NOINTERFACE;
    }
    HRESULT CreateRecordset(std::shared_ptr<Recordset> &out) override {
        out.reset();
        return E_OUTOFMEMORY;
    }
};

class TimeOutConnection : public OdbcConnection {
public:
    void Open(const std::u16string &, const std::u16string &, const std::u16string &, int) override {
        Errors().Clear();
        Errors().Append(Error(-1, u"Login timeout expired", "HYT00"));
        throw ComError(E_FAIL, std::u16string(u"Microsoft OLE DB Provider for ODBC Drivers"),
                       std::u16string(u"Login timeout expired"));
    }
};

class TimeOutFactory : public Factory {
public:
    HRESULT CreateConnection(std::shared_ptr<Connection> &out) override {
        out = std::make_shared<TimeOutConnection>();
        return S_OK;
    }
};

} // namespace

TEST_F(AdoConnection, FactoryCanBeReplacedAndNeedsComInitialised) {
    std::shared_ptr<Connection> c;
    std::shared_ptr<Recordset> r;
    {
        RefusingFactory refusing;
        ScopedFactory scope(refusing);
        EXPECT_EQ(Factory::Current().CreateConnection(c), E_NOINTERFACE);
        EXPECT_EQ(Factory::Current().CreateRecordset(r), E_OUTOFMEMORY);
        {
            TimeOutFactory timeOut;
            ScopedFactory inner(timeOut);
            ASSERT_EQ(Factory::Current().CreateConnection(c), S_OK);
            EXPECT_THROW(c->Open(U(dsn.ConnectionString())), ComError);
            EXPECT_EQ(c->Errors().Count(), 1);
        }
        EXPECT_EQ(Factory::Current().CreateConnection(c), E_NOINTERFACE) << "the outer factory is back";
    }
    EXPECT_EQ(Factory::Current().CreateConnection(c), S_OK) << "the built-in factory is back";
    EXPECT_NE(dynamic_cast<OdbcConnection *>(c.get()), nullptr);

    ComUninitialize();
    EXPECT_EQ(Factory::Current().CreateConnection(c), CO_E_NOTINITIALIZED);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(Factory::Current().CreateRecordset(r), CO_E_NOTINITIALIZED);
    ComInitialize();
}
