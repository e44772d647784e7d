// The ADO connection of the access layer: connection strings of every database type, connecting to a
// real SQLite database through ODBC, the texts of failed connections, the secrets kept out of every
// report, and the start and finish of an extraction.
#include "odbcaccessfixture.h"

#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"
#include "libraries/core/xexception.h"
#include "platform/ado/cominit.h"
#include "platform/win32/win32time.h"
#include "support/odbctestdsn.h"

#include <QFile>
#include <QTemporaryDir>

#include "support/exceptiontext.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using testsupport::Raised;
using testsupport::Text;

// One row of the connection-string table. An absent user or password is kept apart from an empty
// one because the built strings differ. For type 3 an absent login leaves "User ID" and "Password"
// out, while an empty one writes "User ID=;Password=;".
struct StringCase {
    int type;
    const char *dataSource;
    std::optional<const char *> user; // nullopt: absent
    std::optional<const char *> password;
    const char *expected;
};

// The login rules vary by type, so a change to one type should be checked against its own rows.
// For type 5 an empty or absent user gives "Trusted_Connection=yes" and drops the password, and an
// empty password with a user is left out. A ";" in its data source splits server from database, so
// "SRV01; Students " gives "Data Source=SRV01;Database=Students" with the blanks trimmed. In
// braced values a closing brace is doubled: "a;b}c" becomes "{a;b}}c}". Types 0, 17 and 22 have no
// row because building their string raises an error.
const StringCase kStringCases[] = {
    {1, "/data/dbf", "u", "p",
     "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/dbf;Extended Properties=dBASE IV;"},
    {2, "/data/dbf", "u", "p", "/data/dbf"},
    {3, "DS", "u", "p",
     "Persist Security Info=False;Data Source=DS;Collating Sequence=machine;User ID=u;Password=p;"},
    {3, "DS", std::nullopt, std::nullopt,
     "Persist Security Info=False;Data Source=DS;Collating Sequence=machine;"},
    {3, "DS", "", "",
     "Persist Security Info=False;Data Source=DS;Collating Sequence=machine;User ID=;Password=;"},
    {4, "/data/fox", "u", "p", "Provider=VFPOLEDB.1;Data Source=/data/fox;Collating Sequence=MACHINE"},
    {5, "SRV01; Students ", "", "pw",
     "Provider=MSDASQL;Persist Security Info=False;Data Source=SRV01;Database=Students;Trusted_Connection=yes;"},
    {5, "SRV01", "sa", "pw",
     "Provider=MSDASQL;Persist Security Info=False;Data Source=SRV01;User ID=sa;Password=pw;"},
    {5, "SRV01;", "sa", "", "Provider=MSDASQL;Persist Security Info=False;Data Source=SRV01;User ID=sa;"},
    {5, "SRV01", std::nullopt, "pw",
     "Provider=MSDASQL;Persist Security Info=False;Data Source=SRV01;Trusted_Connection=yes;"},
    {6, "DS", "u", "p", "Data Source=DS;User Id=u;Password=p;"},
    {6, "DS", std::nullopt, std::nullopt, "Data Source=DS;User Id=;Password=;"},
    {7, "/data/tvk.db", "u", "p", "Database=/data/tvk.db"},
    {8, "DS", "u", "p", "DB2OLEDB"},
    {9, "DS", "u", "p", "Persist Security Info=False;Data Source=DS;User ID=u;Password=p"},
    {10, "DS", "u", "p", "DSN=DS;UID=u;PWD=p"},
    {10, "DS", std::nullopt, std::nullopt, "DSN=DS"},
    {11, "DS", "u", "p", "Data Source=DS;User ID=u;Password=p;Persist Security Info=True;"},
    {12, "DS", "u", std::nullopt,
     "Provider=OraOLEDB.Oracle;Data Source=DS;User ID=u;Persist Security Info=True;"},
    {13, "DS", "u", "p", "Provider=MSDAORA;Data Source=DS;User ID=u;Password=p;Persist Security Info=True;"},
    {14, "DS", "u", "p", "Provider=Sybase ASE OLE DB Provider;Data source=DS;User Id=u;Password=p;"},
    {15, "DS", "u", "p", "DSN=DS;UID=u;PWD=p;"},
    {16, "DS", "u", "p", "DSN=DS;UID=u;PWD=p"},
    {18, "DS", "u", "p", "DSN=DS;UID=u;PWD=p;ISOLATIONLEVEL=1;"},
    {18, "DS", "u", "", "DSN=DS;UID=u;ISOLATIONLEVEL=1;"},
    {19, "SCHOOLDSN", "admin", "", "DSN=SCHOOLDSN;UID=admin;PWD="},
    {19, "DS", std::nullopt, std::nullopt, "DSN=DS"},
    {20, "DS", "u", "p", "DSN=DS;Uid=u;Pwd=p;"},
    {21, "DS", std::nullopt, std::nullopt, "DSN=DS;Uid=;Pwd=;"},
    // A login value that holds ";" or a brace, or starts with a blank or a quote, is braced so that it
    // stays one value and reads back as given.
    {19, "DS", "u", "a;b}c", "DSN=DS;UID=u;PWD={a;b}}c}"},
    {5, "SRV01", "sa", "p;w",
     "Provider=MSDASQL;Persist Security Info=False;Data Source=SRV01;User ID=sa;Password={p;w};"},
    {19, "DS", "'u", "\"dq", "DSN=DS;UID={'u};PWD={\"dq}"},
    {11, "DS", " u", "\"dq", "Data Source=DS;User ID={ u};Password={\"dq};Persist Security Info=True;"},
    {10, "DS", "u=v", "q\"rst", "DSN=DS;UID=u=v;PWD=q\"rst"},
};

// One access object serves all rows, with its type switched and its log emptied before each build,
// so the first log line always belongs to the row being checked.
TEST(ODBCConnectionString, EveryDatabaseType) {
    TestAccess access;
    for (const StringCase &c : kStringCases) {
        access.SetDatabaseType(c.type);
        access.log.clear();
        // value_or(nullptr) turns an absent login value into a null pointer, while an empty string
        // is passed on as it is.
        const XString built = access.BuildConnectionString(c.dataSource, c.user.value_or(nullptr),
                                                           c.password.value_or(nullptr));
        EXPECT_EQ(Text(built), c.expected) << "type " << c.type;
        // Ends the test here if nothing was logged, because the next checks index the first log
        // line.
        ASSERT_FALSE(access.log.empty());
        // Only the first line is compared, since types 2 and 4 log a second one.
        EXPECT_EQ(access.log[0].message,
                  std::string("Build Connection String for: ") + ODBCDataAccess::DatabaseTypeNameOf(c.type));
        EXPECT_EQ(access.log[0].level, 8);
    }
}

// Both types log two lines at level 8. The log is cleared between them so that the second
// comparison sees the lines of type 4 alone.
TEST(ODBCConnectionString, ExtraLogLinesOfTypesTwoAndFour) {
    TestAccess access(3, 2);
    access.BuildConnectionString("x", nullptr, nullptr);
    EXPECT_EQ(access.Messages(8), (std::vector<std::string>{"Build Connection String for: dBase IV (XBase)",
                                                            "dBase IV (XBase)"}));
    access.log.clear();
    access.SetDatabaseType(4);
    access.BuildConnectionString("x", nullptr, nullptr);
    EXPECT_EQ(access.Messages(8), (std::vector<std::string>{"Build Connection String for: FoxPro (DBF)",
                                                            "Build Connection String: Fox Pro DBF Driver"}));
}

// The error text must be raised and also logged at level 8, after the usual "Build Connection
// String for: " line. Type 17 has a name but no string. Types 0 and 22 have an empty name, so
// their first line ends after the colon and blank.
TEST(ODBCConnectionString, TypesWithoutAStringFail) {
    struct Case {
        int type;
        const char *name;
        const char *error;
    } cases[] = {
        {0, "", "Can't build connection string for unknown database type."},
        {17, "Mimer", "Database type not yet defined for BuildConnectionString, please define."},
        {22, "", "Database type not yet defined for BuildConnectionString, please define."},
    };
    for (const Case &c : cases) {
        TestAccess access(3, c.type);
        EXPECT_EQ(Raised([&] { access.BuildConnectionString("DS", "u", "p"); }), c.error);
        EXPECT_EQ(access.Messages(8),
                  (std::vector<std::string>{std::string("Build Connection String for: ") + c.name, c.error}));
    }
}

// A number outside the known types, such as -1 or 23, gives an empty string and not a null
// pointer; EXPECT_STREQ tells the two apart. The member function answers for the type the object
// is set to.
TEST(ODBCConnectionString, TypeNames) {
    EXPECT_STREQ(ODBCDataAccess::DatabaseTypeNameOf(13), "Oracle Microsoft OLE (MSDAORA)");
    EXPECT_STREQ(ODBCDataAccess::DatabaseTypeNameOf(19), "Top Speed");
    EXPECT_STREQ(ODBCDataAccess::DatabaseTypeNameOf(21), "CA-Datacom");
    EXPECT_STREQ(ODBCDataAccess::DatabaseTypeNameOf(0), "");
    EXPECT_STREQ(ODBCDataAccess::DatabaseTypeNameOf(23), "");
    EXPECT_STREQ(ODBCDataAccess::DatabaseTypeNameOf(-1), "");
    TestAccess access(3, 10);
    EXPECT_EQ(Text(access.DatabaseTypeName()), "Postgres");
}

// Runs against a real driver and a real database file. The data source is declared before the
// access object, so it is destroyed after it and outlives any connection still open.
TEST(ODBCConnection, RealSQLiteDatabaseThroughODBC) {
    OdbcTestDsn dsn;
    dsn.Exec("CREATE TABLE STU (Snum INTEGER);");
    TestAccess access(3, 7);
    const XString connection = access.BuildConnectionString(dsn.DatabaseFile().c_str(), "", "");
    EXPECT_FALSE(access.IsConnected());
    access.Connect(connection);
    EXPECT_TRUE(access.IsConnected());
    // Type 7 names the database file directly, so this first connection uses no DSN.
    EXPECT_EQ(Text(access.GetConnectionString()), "Database=" + dsn.DatabaseFile());
    EXPECT_TRUE(access.Logged("Open in Read Only Access Mode."));
    EXPECT_TRUE(access.Logged("Connected to data source."));

    // Connecting again closes the open connection first, here with the DSN of the same database.
    access.SetDatabaseType(19);
    access.Connect(access.BuildConnectionString(dsn.DsnName().c_str(), "", ""));
    EXPECT_TRUE(access.IsConnected());
    // The empty user and password are still written as "UID=;PWD=" for type 19. Null pointers
    // would leave both keys out.
    EXPECT_EQ(Text(access.GetConnectionString()), "DSN=TVKTEST;UID=;PWD=");
    // Reconnect takes no string, so it depends on what the object holds from the last Connect.
    access.Reconnect();
    EXPECT_TRUE(access.IsConnected());
    // A password holding ";" stays one value on its way to the driver.
    access.Connect(access.BuildConnectionString(dsn.DsnName().c_str(), "u", "p;w"));
    EXPECT_TRUE(access.IsConnected());
    access.Disconnect();
    EXPECT_FALSE(access.IsConnected());
    access.Disconnect(); // a closed connection stays closed
    EXPECT_FALSE(access.IsConnected());
}

// Uses the fake connection to see what Connect sets on the ADO object. The factory must be
// installed before the access object is constructed, because the constructor already creates the
// connection.
TEST(ODBCConnection, ModeTimeoutsAndReopen) {
    FakeFactory factory;
    ado::ScopedFactory installed(factory);
    {
        // The inner scope destroys this access object before the factory is given a new connection
        // for the second half.
        TestAccess access(3, 19);
        access.Connect("DSN=A");
        EXPECT_EQ(factory.connection->mode, ado::adModeRead);
        // The fake starts with both timeouts at 0, so 15 and 30 can only come from the access
        // object.
        EXPECT_EQ(factory.connection->connectionTimeout, 15);
        EXPECT_EQ(factory.connection->commandTimeout, 30);
        access.Connect("DSN=B");
        // The one close comes from the second Connect, which closes the open "DSN=A" before it
        // opens "DSN=B".
        EXPECT_EQ(factory.connection->closes, 1);
        EXPECT_EQ(factory.connection->opened, (std::vector<std::u16string>{u"DSN=A", u"DSN=B"}));
    }
    // A fresh fake keeps the mode left by the first half from reaching the exclusive check.
    factory.connection = std::make_shared<FakeConnection>();
    // 0x20 is the flag that selects exclusive mode. Joined with 3 it gives 0x23, while 3 alone
    // opened for reading above.
    TestAccess exclusive(0x20 | 3, 19);
    exclusive.Connect("DSN=A");
    EXPECT_EQ(factory.connection->mode, ado::adModeShareExclusive);
    EXPECT_TRUE(exclusive.Logged("Open in Exclusive Access Mode."));
}

// For type 2, Connect and Disconnect raise nothing. Each logs one line at level 7, and no string
// reaches the connection's Open.
TEST(ODBCConnection, XBaseTypeNeverConnects) {
    FakeFactory factory;
    ado::ScopedFactory installed(factory);
    TestAccess access(3, 2);
    access.Connect("/data/dbf");
    access.Disconnect();
    EXPECT_TRUE(factory.connection->opened.empty());
    EXPECT_EQ(access.Messages(7),
              (std::vector<std::string>{"Connect - Could not connect need to define USE_XBASE",
                                        "Disconnect: Xbase not defined!"}));
}

// Real failures, first from the ODBC driver manager and then from providers that cannot be found.
// The text lists the provider errors first and ends with the COM error, whose code is in
// hexadecimal.
TEST(ODBCConnection, FailingConnectionsGiveTheProviderAndCOMErrorText) {
    OdbcTestDsn dsn;
    TestAccess access(3, 19);
    const std::string missing = Raised([&] { access.Connect("DSN=NOSUCHDSN"); });
    // rfind with position 0 can match only at the start, so this is a "starts with" check. The
    // same form is used further down.
    EXPECT_EQ(missing.rfind("Error number: ", 0), 0u) << missing;
    EXPECT_NE(missing.find("\r\nCOM Error Code = 80004005, Code Meaning = Unspecified error\r\nSource = "),
              std::string::npos)
        << missing;
    EXPECT_TRUE(access.Logged(missing)); // logged at level 8 as it is raised
    EXPECT_FALSE(access.IsConnected());
    EXPECT_EQ(Text(access.GetConnectionString()), "DSN=NOSUCHDSN"); // replaced also by a failed Connect

    // An OLE DB provider other than the ODBC one is missing on this platform; so is DB2's, whose string
    // is the bare provider name, although the test's odbc.ini has a [DEFAULT] data source.
    for (int type : {1, 8}) {
        // Adds the type to any failure message, since both types share the checks below.
        SCOPED_TRACE(type);
        access.SetDatabaseType(type);
        const std::string provider =
            Raised([&] { access.Connect(access.BuildConnectionString("/data", "u", "p")); });
        EXPECT_NE(provider.find("COM Error Code = 800a0e7a, Code Meaning = "), std::string::npos) << provider;
        EXPECT_NE(provider.find("Description = Provider cannot be found. It may not be properly installed."),
                  std::string::npos)
            << provider;
        EXPECT_FALSE(access.IsConnected());
    }
}

// Fixes the exact layout of the error text. The provider errors come first, one per line and in
// the order of the Errors collection, followed by the COM error. Numbers are written in
// hexadecimal without a prefix, so 42 appears as "2a".
TEST(ODBCConnection, ComErrorTextListsEveryProviderError) {
    FakeFactory factory;
    ado::ScopedFactory installed(factory);
    TestAccess access;
    // The cast is needed because 0x80004005 does not fit a positive 32-bit signed number.
    factory.connection->openErrors = {ado::Error(static_cast<std::int32_t>(0x80004005u), u"first failure"),
                                      ado::Error(42, u"second failure")};
    // The error has a source but no description, and the missing part is written as "(null)".
    factory.connection->openFailure = std::make_shared<ado::ComError>(ado::E_FAIL, u"Provider X");
    const std::string text = Raised([&] { access.Connect("DSN=A"); });
    EXPECT_EQ(text, "Error number: 80004005\tfirst failure\r\n"
                    "Error number: 2a\tsecond failure\r\n"
                    "COM Error Code = 80004005, Code Meaning = Unspecified error\r\n"
                    "Source = Provider X, Description = (null)");

    // Without provider errors only the COM error line remains; a failed Close raises it too.
    factory.connection->openErrors.clear();
    // Without a failure to throw, the fake's Open succeeds, which leaves an open connection for
    // the Disconnect below.
    factory.connection->openFailure.reset();
    access.Connect("DSN=A");
    factory.connection->errors.Clear();
    // Here the source is missing instead of the description, so "(null)" moves to the Source part.
    // The fake throws before it marks itself closed.
    factory.connection->closeFailure =
        std::make_shared<ado::ComError>(ado::adErrObjectClosed, std::nullopt, u"Closed.");
    const std::string closing = Raised([&] { access.Disconnect(); });
    EXPECT_EQ(closing.rfind("COM Error Code = 800a0e78, Code Meaning = ", 0), 0u) << closing;
    EXPECT_NE(closing.find("\r\nSource = (null), Description = Closed."), std::string::npos) << closing;
}

// Makes a connection fail with the password in its string, then searches the error, the log and
// the host lines for it. The second password holds ";" and "}", so it travels in braces as
// "{se;cr{et}}}".
TEST(ODBCConnection, PasswordsReachNoLogLineHostLineOrErrorText) {
    OdbcTestDsn dsn;
    const char *passwords[] = {"S3cr3tWord", "se;cr{et}"};
    for (const char *password : passwords) {
        TestAccess access(3, 19);
        const XString connection = access.BuildConnectionString("NOSUCHDSN", "admin", password);
        const std::string error = Raised([&] { access.Connect(connection); });
        EXPECT_FALSE(error.empty());
        // Fragments are searched as well as the whole password, because masking that stopped at
        // the ";" inside the braces would leave "cr{et" readable while the full value no longer
        // matched.
        for (const std::string &piece :
             {std::string(password), std::string("S3cr3t"), std::string("cr{et")}) {
            EXPECT_EQ(error.find(piece), std::string::npos) << error;
            EXPECT_FALSE(access.LogContains(piece)) << piece;
            for (const std::string &line : access.host)
                EXPECT_EQ(line.find(piece), std::string::npos) << line;
        }
    }
    // The string itself carries the password; masked, it keeps its length and nothing of the value.
    XString masked("DSN=DS;UID=admin;PWD=S3cr3tWord;X=1");
    // MaskPassword changes the string in place. The ten characters of the value become ten
    // asterisks, and the masking stops at the ";" so that "X=1" stays readable.
    DataAccessBase::MaskPassword(masked);
    EXPECT_EQ(Text(masked), "DSN=DS;UID=admin;PWD=**********;X=1");
}

// A constructor that fails must give back the COM initialisation it took, as no destructor of the
// finished object will run. The count is compared before the failure, after it, and around an
// object that is built successfully.
TEST(ODBCConnection, ConstructionFailsWhenTheConnectionObjectCannotBeCreated) {
    FakeFactory factory;
    factory.connectionResult = 0x80040154u; // class not registered
    ado::ScopedFactory installed(factory);
    const int before = ado::ComInitCount();
    try {
        TestAccess access;
        FAIL() << "constructed";
    } catch (const XException &error) {
        EXPECT_STREQ(error.what(), "Failed to initialize connection.");
        // The exception carries the factory's HRESULT as its code. The cast lets it be compared
        // with the unsigned constant.
        EXPECT_EQ(static_cast<unsigned>(error.GetCode()), 0x80040154u);
    }
    EXPECT_EQ(ado::ComInitCount(), before);
    {
        factory.connectionResult = ado::S_OK;
        TestAccess access;
        // A living access object holds exactly one COM initialisation, which its destruction
        // returns.
        EXPECT_EQ(ado::ComInitCount(), before + 1);
    }
    EXPECT_EQ(ado::ComInitCount(), before);
}

// ORA-03113 and ORA-03135 both map to 1629, while ORA-12170 keeps its own number. The match is
// case-sensitive and may be anywhere in the text. Anything else, including an empty text, gives 1.
TEST(ODBCConnection, OracleErrorClassification) {
    struct Case {
        const char *text;
        int code;
    } cases[] = {
        {"ORA-03113: end-of-file on communication channel", 1629},
        {"x ORA-03135 y", 1629},
        {"ORA-12170: TNS:Connect timeout occurred", 12170},
        {"ORA-03135 and ORA-12170", 1629},
        {"ora-03113", 1},
        {"", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ODBCDataAccess::ClassifyOracleError(c.text), c.code) << c.text;
}

// A field of which only the status matters. The other members return empty or zero values to
// satisfy the interface.
class StatusField : public ado::Field {
public:
    explicit StatusField(int value) : status(value) {}
    ado::Variant Value() const override { return ado::Variant(); }
    std::u16string Name() const override { return u"F"; }
    int Type() const override { return 0; }
    int Attributes() const override { return 0; }
    int ActualSize() const override { return 0; }
    ado::Variant GetChunk(int) override { return ado::Variant(); }
    int Status() const override { return status; }
    int status;
};

// The field status is appended to the description of the COM error, so one text tells both what
// failed and for which reason.
TEST(ODBCConnection, FieldStatusExceptions) {
    FakeFactory factory;
    ado::ScopedFactory installed(factory);
    TestAccess access;
    const ado::ComError error(ado::DB_E_ERRORSOCCURRED, u"Src", u"Desc");
    StatusField missing(16);
    const XException e = access.MakeFieldStatusException(error, missing);
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("COM Error Code = 80040e21", 0), 0u) << text;
    // Only the start and the end of the text are compared, which leaves the wording of the code's
    // meaning in between open.
    const std::string tail =
        "Source = Src, Description = Desc Field Status: adFieldDoesNotExist - The field specified does not exist.";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // The exception's code is the field status, 16, and not the HRESULT of the COM error.
    EXPECT_EQ(e.GetCode(), 16);
    // 99 is not a known status. It gets a general text instead of an empty one or a failure.
    StatusField odd(99);
    EXPECT_NE(std::string(access.MakeFieldStatusException(error, odd).what())
                  .find("Field Status: Undefined field status."),
              std::string::npos);
    EXPECT_STREQ(ODBCDataAccess::FieldStatusText(0), "adFieldOK - OK.");
    EXPECT_EQ(std::string(ODBCDataAccess::FieldStatusText(6)).rfind("adFieldDataOverflow - ", 0), 0u);
    EXPECT_EQ(
        std::string(ODBCDataAccess::FieldStatusText(1048576)).rfind("adFieldPendingUnknownDelete - ", 0), 0u);
}

// The text is day/month/year, a bar, the time and a closing blank. Day, month, minute and second
// are padded to two digits but the hour is not, so 9:05:03 stays as it is.
TEST(ODBCConnection, TimestampTextHasNoLeadingZeroInTheHour) {
    win32::SYSTEMTIME now{};
    now.wYear = 2026;
    now.wMonth = 3;
    now.wDay = 7;
    now.wHour = 9;
    now.wMinute = 5;
    now.wSecond = 3;
    ASSERT_TRUE(win32::SetTestClock(now));
    EXPECT_EQ(Text(ODBCDataAccess::TimestampText()), "07/03/2026|9:05:03 ");
    // Removes the fixed time so that later tests in the same process do not run on it.
    win32::ClearTestClock();
}

// ---------------------------------------------------------------------------------------------------
// Start and finish of an extraction

class ExtractionTest : public ::testing::Test {
protected:
    // Each test gets its own directory as the run's "path", which is where SchoolConfig.xml is
    // looked for afterwards, and its own database with one table.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        values["path"] = dir.path();
        values["appVersion_"] = "1.2.3";
        dsn.Exec("CREATE TABLE STU (Snum INTEGER);");
        access.SetDataSource(dsn.DatabaseFile().c_str());
    }
    // Builds the type 7 string for the test's database. The tests call it inside the run's steps,
    // so its log lines belong to the run.
    XString ConnectionString() { return access.BuildConnectionString(dsn.DatabaseFile().c_str(), "", ""); }
    // The log messages from the first one equal to `first` on.
    std::vector<std::string> From(const std::string &first) const {
        std::vector<std::string> all = access.Messages();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == first)
                return std::vector<std::string>(all.begin() + static_cast<long>(i), all.end());
        // An empty list for a line that was never logged makes the caller's comparison fail with a
        // readable difference.
        return {};
    }

    // Members are destroyed in reverse order, so the access object goes before the database and
    // the directory it works in.
    QTemporaryDir dir;
    OdbcTestDsn dsn;
    TestAccess access{3, 7};
    QMap<QString, QString> values;
};

// Covers a whole successful run. The steps execute before Run returns, so the local flag they set
// can be read straight afterwards. The log order shows that the connection is closed before the
// configuration is saved and the run data cleared.
TEST_F(ExtractionTest, StartConnectsAndFinishDisconnectsSavesAndReports) {
    bool connectedInRun = false;
    ASSERT_TRUE(access.Run(values, [&] {
        access.StartExtraction(ConnectionString(), false);
        connectedInRun = access.IsConnected();
        access.FinishExtraction();
    }));
    EXPECT_TRUE(connectedInRun);
    EXPECT_FALSE(access.IsConnected());
    EXPECT_TRUE(QFile::exists(dir.path() + "/SchoolConfig.xml"));
    EXPECT_TRUE(access.Logged("Starting RDE Writer"));
    EXPECT_EQ(From("Finished Extraction"),
              (std::vector<std::string>{"Finished Extraction", "Finishing Import", "Disconnecting",
                                        "Saving Bridge Config", "Clearing Run Data", "Export complete.",
                                        "End Extract Log", "Extract Log Ended"}));
    // Guards the step back of three from the end, which is undefined on a shorter list.
    ASSERT_GE(access.host.size(), 3u);
    EXPECT_EQ(
        std::vector<std::string>(access.host.end() - 3, access.host.end()),
        (std::vector<std::string>{"inc_progress\tExport complete.", "end_progress", "bridge_complete"}));
    // The writer starts before the connection opens.
    const std::vector<std::string> all = access.Messages();
    const auto writer = std::find(all.begin(), all.end(), "Starting RDE Writer");
    const auto connected = std::find(all.begin(), all.end(), "Connected to data source.");
    // A missing writer line would give all.end(), which is not less than any position, so the
    // check would fail.
    EXPECT_LT(writer, connected);
}

// Passing true as the second argument of StartExtraction makes FinishExtraction skip the
// disconnect. The configuration is saved all the same.
TEST_F(ExtractionTest, KeptConnectionStaysOpen) {
    ASSERT_TRUE(access.Run(values, [&] {
        access.StartExtraction(ConnectionString(), true);
        access.FinishExtraction();
    }));
    EXPECT_TRUE(access.IsConnected());
    EXPECT_FALSE(access.Logged("Disconnecting"));
    EXPECT_TRUE(QFile::exists(dir.path() + "/SchoolConfig.xml"));
}

// The schema log is switched on by a run value. The checks cover only that the run connects and
// reaches its end, not what the schema lines say.
TEST_F(ExtractionTest, SchemaLogIsAskedForByTheRunAndNeverFailsIt) {
    values["logSchema"] = "true";
    ASSERT_TRUE(access.Run(values, [&] {
        access.StartExtraction(ConnectionString(), false);
        access.FinishExtraction();
    }));
    EXPECT_TRUE(access.Logged("Connected to data source."));
    EXPECT_TRUE(access.Logged("Extract Log Ended"));
}

// StartExtraction raises an error, so FinishExtraction is not reached. The guard around the steps
// turns the error into a false result, and the host gets no "bridge_complete".
TEST_F(ExtractionTest, FailedConnectionFailsTheRunWithoutFinishing) {
    EXPECT_FALSE(access.Run(values, [&] {
        access.StartExtraction("DSN=NOSUCHDSN", false);
        access.FinishExtraction();
    }));
    EXPECT_FALSE(access.Logged("Finished Extraction"));
    EXPECT_TRUE(std::find(access.host.begin(), access.host.end(), "bridge_complete") == access.host.end());
    EXPECT_FALSE(QFile::exists(dir.path() + "/SchoolConfig.xml"));
}

// A field read with no current record is a failed read like any other: the run ends as failed through
// its guard, with the field status in the log, and the process goes on.
TEST_F(ExtractionTest, AReadPastTheLastRecordFailsTheRunAndNotTheProcess) {
    // One row is enough: the first move finds it and the next one runs past the end.
    dsn.Exec("CREATE TABLE one (id INTEGER); INSERT INTO one VALUES (1);");
    EXPECT_FALSE(access.Run(values, [&] {
        access.StartExtraction(ConnectionString(), false);
        ODBCTable *table = access.AddTable("one", "o", false);
        DataAccessField *id = access.AddQueryField(table, "id");
        // An ASSERT inside the lambda leaves only the lambda. The run would then count as
        // successful, and the EXPECT_FALSE around it would report that too.
        ASSERT_EQ(access.ExecuteQuery(), 0);
        ASSERT_TRUE(access.GetFirstRecord());
        // A false result means the cursor now stands after the only row, with no current record.
        ASSERT_FALSE(access.NextRecord());
        // This read raises the error that ends the steps, so FinishExtraction below is skipped and
        // "Finished Extraction" must not be in the log.
        access.GetIntValue(id);
        access.FinishExtraction();
    }));
    EXPECT_TRUE(access.LogContains(" Field Status: adFieldUnavailable - "));
    EXPECT_FALSE(access.Logged("Finished Extraction"));
}

} // namespace
