// Failed field reads told apart: a field the record lacks finds no value, which the converters with a
// fallback may turn into their text; a read with no record under it is a failure of the read and
// never such an answer.
#include "dataaccess/odbcdataaccess.h"
#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"
#include "libraries/core/xexception.h"
#include "support/odbctestdsn.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(FailedFieldRead, AMissingFieldIsNoValueAndAnyOtherFailureIsAReadError) {
    OdbcTestDsn dsn(OdbcTestDsn::UniqueName("TVKVALUEFAIL"));
    dsn.Exec("CREATE TABLE v (id INTEGER, txt TEXT);"
             "INSERT INTO v VALUES (1, 'a');");
    ODBCDataAccess access(0, kDbSQLite);
    access.Connect(dsn.ConnectionString().c_str());
    ODBCTable table("v", "v");
    ODBCField text(table, "txt", 1);
    ODBCField pastTheEnd(table, "txt", 9);

    struct Case {
        const char *what;
        std::function<void()> read;
        bool noValue;
    };
    const Case cases[] = {
        {"a field past the query's columns", [&] { access.GetStringValue(&pastTheEnd); }, true},
        {"a read after the last record",
         [&] {
             access.NextRecord();
             access.GetStringValue(&text);
         },
         false},
    };
    ASSERT_EQ(access.RunQuery("SELECT id, txt FROM v"), 0);
    ASSERT_TRUE(access.GetFirstRecord());
    EXPECT_STREQ(access.GetStringValue(&text).GetText(), "a");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.read();
            ADD_FAILURE() << "no exception";
        } catch (const XException &e) {
            EXPECT_EQ(ODBCDataAccess::IsNoValueFailure(e), c.noValue) << e.what() << " code " << e.GetCode();
        }
    }
    // Failures that are no field read at all (the query, a record move) carry no field status.
    EXPECT_FALSE(ODBCDataAccess::IsNoValueFailure(XException("While executing query: x", 0)));
    access.CloseQuery();
    access.Disconnect();
}

} // namespace
