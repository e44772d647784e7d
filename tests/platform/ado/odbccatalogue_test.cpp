// The driver's catalogue through the connection (SQLTables and SQLColumns as ADO's OpenSchema) over
// the SQLite ODBC driver, the failure of a driver without catalogue functions, and how a failed Open
// tells a text that did not run from a result that could not be read.
#include "platform/ado/adoconstants.h"
#include "platform/ado/adofactory.h"
#include "platform/ado/cominit.h"
#include "platform/ado/odbcdiagnostics.h"
#include "support/odbctestdsn.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace ado;

namespace {

std::u16string U(const std::string &s) { return std::u16string(s.begin(), s.end()); }
std::string N(const std::u16string &s) { return std::string(s.begin(), s.end()); }

// A view whose rows cannot be read: SQLite raises "integer overflow" for each row it computes.
const char *const kOverflowView =
    "CREATE TABLE raw (code TEXT); INSERT INTO raw VALUES ('A'), ('B');"
    "CREATE VIEW broken AS SELECT * FROM raw WHERE abs(-9223372036854775807-1) > 0;";

class AdoCatalogue : public ::testing::TestWithParam<const char *> {
protected:
    AdoCatalogue() : dsn("TVKTEST", GetParam()) {}
    void SetUp() override {
        ComInitialize();
        dsn.Exec("CREATE TABLE STU (Snum TEXT, LName TEXT); CREATE TABLE ATX (Snum TEXT, Code TEXT);"
                 "CREATE VIEW STUVIEW AS SELECT Snum FROM STU;");
        dsn.Exec(kOverflowView);
        ASSERT_EQ(Factory::Current().CreateConnection(connection), S_OK);
        connection->Open(U(dsn.ConnectionString()));
    }
    void TearDown() override {
        connection.reset();
        ComUninitialize();
    }

    // The texts of one column of every row of a catalogue record set.
    static std::set<std::string> Column(Recordset &rows, int index) {
        std::set<std::string> values;
        for (; !rows.AtEOF(); rows.MoveNext())
            values.insert(
                N(rows.Fields().Item(Variant::I2(static_cast<std::int16_t>(index)))->Value().BstrValue()));
        return values;
    }

    OdbcTestDsn dsn;
    std::shared_ptr<Connection> connection;
};

TEST_P(AdoCatalogue, TablesAndViewsAndTheColumnsOfATable) {
    std::shared_ptr<Recordset> tables = connection->OpenSchema(adSchemaTables, {});
    ASSERT_TRUE(tables);
    EXPECT_EQ(tables->State(), adStateOpen);
    EXPECT_GE(tables->RecordCount(), 5) << "every row is fetched when the catalogue opens";
    EXPECT_EQ(N(tables->Fields().Item(Variant::I2(2))->Name()), "TABLE_NAME");
    const std::set<std::string> names = Column(*tables, 2);
    for (const char *name : {"STU", "ATX", "STUVIEW", "raw", "broken"})
        EXPECT_EQ(names.count(name), 1u) << name;

    std::shared_ptr<Recordset> columns = connection->OpenSchema(adSchemaColumns, {u"", u"", u"ATX"});
    EXPECT_EQ(N(columns->Fields().Item(Variant::I2(3))->Name()), "COLUMN_NAME");
    EXPECT_EQ(Column(*columns, 3), (std::set<std::string>{"Snum", "Code"}));
    // A view that fails on every read still lists its columns: the catalogue does not read rows.
    columns = connection->OpenSchema(adSchemaColumns, {u"", u"", u"broken"});
    EXPECT_EQ(Column(*columns, 3), (std::set<std::string>{"code"}));
    columns = connection->OpenSchema(adSchemaColumns, {u"", u"", u"NOPE"});
    EXPECT_TRUE(columns->AtEOF());

    // The connection's own queries go on beside its catalogue.
    std::shared_ptr<Recordset> rs;
    ASSERT_EQ(Factory::Current().CreateRecordset(rs), S_OK);
    rs->Open(u"SELECT Snum FROM STU", connection, adOpenForwardOnly, adLockReadOnly, adCmdText);
    EXPECT_EQ(connection->OpenSchema(adSchemaTables, {u"", u"", u"STU"})->State(), adStateOpen);
}

TEST_P(AdoCatalogue, AClosedConnectionOrAnUnknownSchemaIsRefused) {
    struct Case {
        bool close;
        int schema;
        HRESULT code;
    } cases[] = {
        {false, 99, adErrFeatureNotAvailable},
        {true, adSchemaTables, adErrObjectClosed},
        {true, adSchemaColumns, adErrObjectClosed},
    };
    for (const Case &c : cases) {
        if (c.close && connection->State() == adStateOpen)
            connection->Close();
        try {
            connection->OpenSchema(c.schema, {});
            ADD_FAILURE() << "opened " << c.schema;
        } catch (const ComError &e) {
            EXPECT_EQ(e.Code(), c.code) << c.schema;
        }
    }
}

// A text that does not run, and one whose rows fail when they are read: the record set tells them
// apart, whichever step of the driver the failure surfaces in.
TEST_P(AdoCatalogue, AFailedOpenTellsATextThatDidNotRunFromAResultThatFailed) {
    struct Case {
        const char *sql;
        bool afterRunning;
        const char *message;
    } cases[] = {
        {"SELECT x FROM nowhere", false, "no such table: nowhere"},
        {"SELECT ghost FROM STU", false, "no such column: ghost"},
    };
    const bool stepping = std::string(GetParam()).find("StepAPI=1") != std::string::npos;
    for (const int cursor : {adOpenStatic, adOpenForwardOnly}) {
        for (const Case &c : cases) {
            std::shared_ptr<Recordset> rs;
            ASSERT_EQ(Factory::Current().CreateRecordset(rs), S_OK);
            try {
                rs->Open(U(c.sql), connection, cursor, adLockReadOnly, adCmdText);
                ADD_FAILURE() << "opened " << c.sql;
            } catch (const ComError &e) {
                EXPECT_EQ(rs->FailedAfterRunning(), c.afterRunning) << c.sql;
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
        }
        // The broken view: the driver that steps row by row fails in the fetch of the first row, the
        // other one while it runs the text, having computed the whole result there.
        std::shared_ptr<Recordset> rs;
        ASSERT_EQ(Factory::Current().CreateRecordset(rs), S_OK);
        try {
            rs->Open(u"SELECT * FROM broken", connection, cursor, adLockReadOnly, adCmdText);
            ADD_FAILURE() << "the broken view opened";
        } catch (const ComError &e) {
            EXPECT_NE(std::string(e.what()).find("integer overflow"), std::string::npos) << e.what();
            EXPECT_EQ(rs->FailedAfterRunning(), stepping);
        }
        // A later Open that works clears the mark.
        rs->Open(u"SELECT Snum FROM STU", connection, cursor, adLockReadOnly, adCmdText);
        EXPECT_FALSE(rs->FailedAfterRunning());
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, AdoCatalogue, ::testing::Values("", "StepAPI=1\n"));

TEST(AdoCatalogueError, ADriverWithoutCatalogueFunctionsIsToldApartFromAFailure) {
    struct Case {
        const char *state;
        HRESULT code;
    } cases[] = {
        {"IM001", adErrFeatureNotAvailable}, // the driver manager: the driver lacks the function
        {"HYC00", adErrFeatureNotAvailable}, // the driver: optional feature not implemented
        {"HY000", E_FAIL},
        {"42S02", DB_E_NOTABLE},
        {"08S01", E_FAIL},
    };
    for (const Case &c : cases) {
        ErrorCollection errors;
        errors.Append(
            Error(static_cast<std::int32_t>(E_FAIL), u"driver text", c.state, 0, kOdbcProviderSource));
        EXPECT_EQ(CatalogueError(errors).Code(), c.code) << c.state;
    }
    EXPECT_EQ(CatalogueError(ErrorCollection()).Code(), E_FAIL);
}

} // namespace
