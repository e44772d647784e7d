// Typed field readers, value translation and field-text readers of the ADO access layer: the
// translators over VARIANTs built here, and the readers over values that SQLite hands over through
// ODBC (a private data source of the test).
#include "dataaccess/dataaccessfield.h"
#include "dataaccess/odbcdataaccess.h"
#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"
#include "libraries/core/xexception.h"
#include "platform/ado/adovariant.h"
#include "support/odbctestdsn.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using ado::Variant;

namespace {

// One writeLog emission, with its texts turned into std::string so that tests can compare them
// with plain literals.
struct LogLine {
    int level;
    std::string message;
    std::string source;
};

// An access object whose log lines the test keeps.
class RecordingAccess : public ODBCDataAccess {
public:
    // The connection is made after the base constructor has run, so lines logged during base
    // construction are not recorded.
    explicit RecordingAccess(int flags = 0, int type = kDbSQLite) : ODBCDataAccess(flags, type) {
        QObject::connect(this, &AppTaskBase::writeLog, [this](int level, QString message, QString source) {
            lines.push_back({level, message.toStdString(), source.toStdString()});
        });
    }
    // The base destructors still log; by then the lines are gone.
    ~RecordingAccess() override { QObject::disconnect(this, nullptr, nullptr, nullptr); }
    // Kept in order of emission. Tests clear it to start counting afresh.
    std::vector<LogLine> lines;

    // Counts lines whose message equals the given text exactly; level and source play no part.
    int CountLines(const std::string &message) const {
        int n = 0;
        for (const LogLine &line : lines)
            n += line.message == message;
        return n;
    }
};

// Builds magnitude / 10^scale, negated on request: Dec(1250, 2, true) is -12.50. hi32 sits above
// the 64 low bits, so Dec(0, 0, false, 1) is 2^64, a value that lo64 alone cannot hold.
ado::Decimal Dec(std::uint64_t magnitude, std::uint8_t scale, bool negative, std::uint32_t hi32 = 0) {
    ado::Decimal d;
    d.lo64 = magnitude;
    d.scale = scale;
    d.sign = negative ? ado::DECIMAL_NEG : 0;
    d.hi32 = hi32;
    return d;
}

// ---- value translation over VARIANTs built in the test ----

struct TranslationCase {
    // Names the row in the failure trace, since the assertions are shared by the whole table.
    const char *what;
    Variant value;
    const char *text;
    int asInt;
    double asDouble;
    bool asBool;
};

// Sends one VARIANT per row through the string, int, double, float and bool translators. The
// columns are independent expectations: one value may have a text but no number (a date), or a
// number but no text (a currency).
TEST(FieldTranslation, EveryTranslatorOverEveryVariantType) {
    const double oleDate = ado::OleDate(2026, 3, 7, 9, 5, 3);
    const TranslationCase cases[] = {
        {"empty", Variant(), "", 0, 0, false},
        {"null", Variant::Null(), "", 0, 0, false},
        {"I1 negative", Variant::I1(-5), "-5", -5, -5, true},
        {"I2", Variant::I2(1234), "1234", 1234, 1234, true},
        {"I4 zero", Variant::I4(0), "0", 0, 0, false},
        {"I4 negative", Variant::I4(-70000), "-70000", -70000, -70000, true},
        {"INT", Variant::Int(42), "42", 42, 42, true},
        {"UI1", Variant::UI1(200), "200", 200, 200, true},
        {"UI2", Variant::UI2(65535), "65535", 65535, 65535, true},
        {"UI4 above int", Variant::UI4(4000000000u), "4000000000",
         static_cast<int>(4000000000u - 4294967296ll), 4000000000.0, true},
        {"I8 low bits", Variant::I8(0x100000005ll), "4294967301", 5, 4294967301.0, true},
        {"UI8", Variant::UI8(18446744073709551615ull), "18446744073709551615", -1, 18446744073709551615.0,
         true},
        {"R8 whole", Variant::R8(2.0), "2", 2, 2.0, true},
        {"R8 half", Variant::R8(2.5), "2.5", 2, 2.5, true},
        {"R8 zero", Variant::R8(0.0), "0", 0, 0, false},
        {"R8 rounded to four decimals", Variant::R8(1.23456), "1.2346", 1, 1.23456, true},
        {"R8 negative", Variant::R8(-0.25), "-0.25", 0, -0.25, true},
        {"R8 truncated toward zero", Variant::R8(-3.99), "-3.99", -3, -3.99, true},
        {"R4", Variant::R4(0.5f), "0.5", 0, 0.5, true},
        {"decimal -12.50", Variant::Dec(Dec(1250, 2, true)), "-12.5", -12, -12.5, true},
        {"decimal 7", Variant::Dec(Dec(7, 0, false)), "7", 7, 7, true},
        {"decimal beyond 64 bits", Variant::Dec(Dec(0, 0, false, 1)), "18446744073709551616", INT_MIN,
         18446744073709551616.0, true},
        {"currency", Variant::Currency(35000), "", 0, 3.5, false},
        // The pattern language writes an hour that a colon follows without its leading zero.
        {"date", Variant::Date(oleDate), "2026/03/07 9:05:03", 0, 0, false},
        {"text digits", Variant::Bstr(u"42"), "42", 42, 42, true},
        {"text negative", Variant::Bstr(u"-42"), "-42", 0, 0, true},
        {"text with a letter", Variant::Bstr(u"4x"), "4x", 0, 0, true},
        {"text with a leading blank", Variant::Bstr(u" 42"), " 42", 0, 0, true},
        {"text decimal", Variant::Bstr(u"3.5"), "3.5", 0, 3.5, true},
        {"text empty", Variant::Bstr(u""), "", 0, 0, false},
        {"text zero", Variant::Bstr(u"0"), "0", 0, 0, false},
        {"text False", Variant::Bstr(u"False"), "False", 0, 0, true},
        {"text No", Variant::Bstr(u"No"), "No", 0, 0, true},
        {"text outside ASCII", Variant::Bstr(u"Zo\u00eb \u20ac"), "Zo\xeb \x80", 0, 0, true},
        {"bool true", Variant::Bool(true), "True", 1, 1, true},
        {"bool false", Variant::Bool(false), "False", 0, 0, false},
        {"byte array", Variant::Bytes({1, 2}), "", 0, 0, false},
    };
    // No connection is opened: the translators work from the VARIANT and the database type alone.
    RecordingAccess access;
    for (const TranslationCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Doubles come out with at most four decimals and without trailing zeros: 1.23456 gives
        // "1.2346" and 2.0 gives "2". Currency and byte arrays give an empty text, as empty and
        // null do.
        EXPECT_STREQ(access.TranslateString(c.value).GetText(), c.text);
        // Wide integers keep their low 32 bits: 0x100000005 gives 5, and 4000000000 gives
        // 4000000000 - 4294967296 = -294967296. Doubles lose their fraction toward zero, so -3.99
        // gives -3. Text counts only when made of digits: "-42", " 42" and "3.5" all give 0.
        EXPECT_EQ(access.TranslateInt(c.value), c.asInt);
        // The double keeps the precision that the text form rounds away, 1.23456 against "1.2346".
        // Text may hold a decimal point here, so "3.5" gives 3.5, yet "-42" still gives 0.
        EXPECT_DOUBLE_EQ(access.TranslateDouble(c.value), c.asDouble);
        // Currency is the one type where float and double part: 35000 ten-thousandths read as 3.5
        // through TranslateDouble but as 0 through TranslateFloat.
        EXPECT_FLOAT_EQ(access.TranslateFloat(c.value),
                        c.value.Type() == ado::VT_CY ? 0.0f : static_cast<float>(c.asDouble));
        // Text is true unless it is empty or "0", so the words "False" and "No" count as true.
        // Currency is false even though its double is 3.5.
        EXPECT_EQ(access.TranslateBool(c.value), c.asBool);
    }
    // None of the rows, including types without a translation, may leave a log line.
    EXPECT_TRUE(access.lines.empty());
}

// Pins where the two integer translators part. Within the int range they agree; a double or
// decimal beyond it gives INT_MIN from TranslateInt, while TranslateLong goes through 64 bits
// first. For NaN the long result is 0, which is also the low half of the smallest 64-bit integer.
TEST(FieldTranslation, IntAndLongDifferOnlyBeyondTheIntRange) {
    RecordingAccess access;
    struct Case {
        Variant value;
        int asInt;
        int asLong;
    } cases[] = {
        {Variant::R8(-7.9), -7, -7},
        {Variant::R8(2147483647.0), 2147483647, 2147483647},
        // 2^32 + 5: the direct conversion cannot hold it, the 64-bit one keeps the low half.
        {Variant::R8(4294967301.0), INT_MIN, 5},
        {Variant::Dec(Dec(4294967301ull, 0, false)), INT_MIN, 5},
        {Variant::I8(-1), -1, -1},
        {Variant::R8(NAN), INT_MIN, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(access.TranslateInt(c.value), c.asInt);
        EXPECT_EQ(access.TranslateLong(c.value), c.asLong);
    }
}

// Under the Oracle type, a decimal that is negative and has scale 0 leaves the usual decimal rule
// and takes a conversion that logs a line. The test counts those lines to tell which path a
// translator took, because the resulting values are the same on both.
TEST(FieldTranslation, OracleNegativeWholeDecimalsGoThroughTheAutomationConversion) {
    RecordingAccess oracle(0, kDbOracleODBC);
    const Variant minusSeven = Variant::Dec(Dec(7, 0, true));
    EXPECT_STREQ(oracle.TranslateString(minusSeven).GetText(), "-7");
    // Must stop the test when it fails, because the next lines index the first entry.
    ASSERT_EQ(oracle.lines.size(), 1u);
    EXPECT_EQ(oracle.lines[0].level, 4);
    EXPECT_EQ(oracle.lines[0].message, "Possibly wrong type trying as Int");
    // The source names TranslateInt although TranslateString was called, so it does not tell which
    // translator logged the line.
    EXPECT_EQ(oracle.lines[0].source, "ODBCDataAccess::TranslateInt");
    EXPECT_EQ(oracle.TranslateInt(minusSeven), -7);
    EXPECT_EQ(oracle.TranslateLong(minusSeven), -7);
    EXPECT_DOUBLE_EQ(oracle.TranslateDouble(minusSeven), -7.0);
    EXPECT_FLOAT_EQ(oracle.TranslateFloat(minusSeven), -7.0f);
    // One line each from the string, int, long, double and float translations above.
    EXPECT_EQ(oracle.CountLines("Possibly wrong type trying as Int"), 5);
    // TranslateBool does not convert.
    EXPECT_TRUE(oracle.TranslateBool(minusSeven));
    EXPECT_EQ(oracle.CountLines("Possibly wrong type trying as Int"), 5);

    // A fraction, or another database type, keeps the decimal rule.
    oracle.lines.clear();
    // 1250 with scale 2 is negative but not whole, so it stays on the decimal rule and logs
    // nothing.
    EXPECT_STREQ(oracle.TranslateString(Variant::Dec(Dec(1250, 2, true))).GetText(), "-12.5");
    RecordingAccess sqlite(0, kDbSQLite);
    EXPECT_STREQ(sqlite.TranslateString(minusSeven).GetText(), "-7");
    EXPECT_TRUE(oracle.lines.empty());
    EXPECT_TRUE(sqlite.lines.empty());

    // A value the conversion cannot hold is a COM failure, reported as an XException.
    const Variant huge = Variant::Dec(Dec(100000000000ull, 0, true));
    EXPECT_THROW(oracle.TranslateInt(huge), XException);
    // The limit is that of the target type: -100000000000 does not fit an int but fits a double,
    // so the same VARIANT that throws above converts here.
    EXPECT_DOUBLE_EQ(oracle.TranslateDouble(huge), -1e11);
}

// ---- readers over values SQLite hands over through ODBC ----

class FieldReaders : public ::testing::Test {
protected:
    // Runs before each test on a new fixture object. Record 1 has a value in every column; record
    // 2 holds the edge cases: an empty text, NULLs, a false flag and the date 1900-01-01. Tests
    // move from one to the other with NextRecord.
    void SetUp() override {
        dsn.Exec(
            "CREATE TABLE v (id INTEGER, txt VARCHAR(40), num INTEGER, real DOUBLE, amount DECIMAL(10,2), "
            "day DATE, stamp TIMESTAMP, flag BIT, pic BLOB);"
            "INSERT INTO v VALUES (1, '  12\t3 ', 42, 2.5, 12.50, '2026-03-07', '2026-03-07 09:05:03', 1, X'00FF10');"
            "INSERT INTO v VALUES (2, '', NULL, NULL, NULL, '1900-01-01', NULL, 0, NULL);");
    }

    // Opens "SELECT <columns> FROM v ORDER BY id" and stands on the first record; the fields are
    // numbered by their position in the list.
    void Open(RecordingAccess &access, const std::vector<std::string> &columns) {
        // Appends to fields without clearing it. A test that opens a second query has to call
        // fields.clear() first, otherwise Field(0) would still be the first field of the earlier
        // list.
        std::string sql = "SELECT ";
        for (size_t i = 0; i < columns.size(); ++i) {
            sql += (i ? ", " : "") + columns[i];
            // The index doubles as the column's position in the SELECT list, so the same field
            // works for access by position and by name.
            fields.push_back(std::make_unique<ODBCField>(table, columns[i].c_str(), static_cast<int>(i)));
        }
        sql += " FROM v ORDER BY id";
        access.Connect(dsn.ConnectionString().c_str());
        // An ASSERT in a helper leaves only the helper; the calling test goes on, with the failure
        // recorded.
        ASSERT_EQ(access.RunQuery(sql.c_str()), 0);
        ASSERT_TRUE(access.GetFirstRecord());
    }
    // The index counts from the last fields.clear(). The pointer is owned by fields and is invalid
    // once that list is cleared.
    ODBCField *Field(int i) { return fields[i].get(); }

    OdbcTestDsn dsn;
    // Declared before fields and therefore destroyed after them, so the table the fields were
    // built with outlives them.
    ODBCTable table{"v", "v"};
    std::vector<std::unique_ptr<ODBCField>> fields;
};

// Reads record 1 through the typed readers, then record 2 for NULL, empty and 1900 values. Field
// numbers follow the list passed to Open: 0 txt, 1 num, 2 real, 3 amount, 4 day, 5 stamp, 6 flag.
TEST_F(FieldReaders, TypedValuesOfARecord) {
    RecordingAccess access;
    Open(access, {"txt", "num", "real", "amount", "day", "stamp", "flag"});
    EXPECT_STREQ(access.GetStringValue(Field(0)).GetText(), "  12\t3 ");
    EXPECT_EQ(access.GetIntValue(Field(1)), 42);
    EXPECT_EQ(access.GetLongValue(Field(1)), 42);
    EXPECT_STREQ(access.GetStringValue(Field(2)).GetText(), "2.5");
    EXPECT_DOUBLE_EQ(access.GetDoubleValue(Field(2)), 2.5);
    EXPECT_FLOAT_EQ(access.GetFloatValue(Field(2)), 2.5f);
    // 2.5 is cut to 2, the same rule that TranslateInt follows for a double.
    EXPECT_EQ(access.GetIntValue(Field(2)), 2);
    // The stored 12.50 loses its trailing zero on the way to text.
    EXPECT_STREQ(access.GetStringValue(Field(3)).GetText(), "12.5");
    EXPECT_DOUBLE_EQ(access.GetDoubleValue(Field(3)), 12.5);
    EXPECT_TRUE(access.GetBoolValue(Field(1)));
    EXPECT_TRUE(access.GetBoolValue(Field(6)));

    // A date keeps only its day; a time only its time of day.
    EXPECT_STREQ(access.GetDateValue(Field(5)).Format("YYYY-MM-DD").GetText(), "2026-03-07");
    // The hour comes out as 9 despite the HH pattern, because a colon follows it.
    EXPECT_STREQ(access.GetTimeValue(Field(5)).Format("HH:NN:SS").GetText(), "9:05:03");
    EXPECT_STREQ(access.GetDateTimeValue(Field(5)).Format("YYYY-MM-DD HH:NN:SS").GetText(),
                 "2026-03-07 9:05:03");
    EXPECT_STREQ(access.GetDateValue(Field(4)).Format("YYYY-MM-DD").GetText(), "2026-03-07");
    EXPECT_STREQ(access.GetStringValue(Field(5)).GetText(), "2026/03/07 9:05:03");
    // Text is never parsed as a date.
    EXPECT_FALSE(access.GetDateValue(Field(0)).IsSet());
    // A number is not taken as a date serial either: 42 gives an unset time.
    EXPECT_FALSE(access.GetTimeValue(Field(1)).IsSet());
    EXPECT_FALSE(access.IsNull(Field(1)));

    ASSERT_TRUE(access.NextRecord());
    EXPECT_TRUE(access.IsNull(Field(1)));
    EXPECT_FALSE(access.IsNull(Field(0))) << "an empty text is a value";
    // NULL reads as the type's blank value, 0 or an empty text, so IsNull is needed to tell it
    // from a stored 0 or an empty text.
    EXPECT_EQ(access.GetIntValue(Field(1)), 0);
    EXPECT_STREQ(access.GetStringValue(Field(1)).GetText(), "");
    EXPECT_FALSE(access.GetDateTimeValue(Field(5)).GetDate().IsSet());
    EXPECT_FALSE(access.GetBoolValue(Field(6)));
    // Record 2 holds 1900-01-01. This reader treats that day as no date, and it then formats as an
    // empty text; GetDateValue below still returns it as a set date.
    EXPECT_FALSE(access.GetDateValueNo1900(Field(4)).IsSet());
    EXPECT_STREQ(access.GetDateValueNo1900(Field(4)).Format("MM/DD/YYYY").GetText(), "");
    EXPECT_TRUE(access.GetDateValue(Field(4)).IsSet());
    EXPECT_STREQ(access.GetBoolDigit(Field(6)).GetText(), "0");
}

// The flag decides which half of a field is used to find its column. Each half of the test gives a
// field whose other half is wrong, so the expected value appears only if the right one is used.
TEST_F(FieldReaders, FieldsAreFoundByPositionOrByName) {
    // By position the name does not matter: the field added third reads column 2.
    RecordingAccess byPosition;
    Open(byPosition, {"id", "num", "txt"});
    ODBCField renamed(table, "nothing", 2);
    // Column 2 is txt, "  12\t3 ", which the text reader cleans to "123".
    EXPECT_STREQ(byPosition.GetFieldText(&renamed).GetText(), "123");

    // Open appends, so the fields of the first query go before the second one.
    fields.clear();
    RecordingAccess byName(kODBCFlagFieldsByName);
    Open(byName, {"id", "num", "txt"});
    // Position 0 is id, which would read 1; the name num leads to 42.
    ODBCField misplaced(table, "num", 0);
    EXPECT_EQ(byName.GetIntValue(&misplaced), 42);
}

TEST_F(FieldReaders, AFieldTheRecordLacksRaisesTheFieldStatusText) {
    RecordingAccess access;
    Open(access, {"id"});
    ODBCField pastTheEnd(table, "num", 5);
    try {
        access.GetStringValue(&pastTheEnd);
        // Reached only if the read returns. Without it a reader that stopped throwing would pass
        // unnoticed.
        FAIL() << "no exception";
    } catch (const XException &e) {
        EXPECT_NE(std::string(e.what()).find("COM Error Code = 800a0cc1"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(
                      " Field Status: adFieldDoesNotExist - The field specified does not exist."),
                  std::string::npos)
            << e.what();
        // The code goes with the field status in the text: 16 for a missing field, 8 in the test
        // for a missing current record.
        EXPECT_EQ(e.GetCode(), 16);
    }
    // The date and null checks must fail in the same way, not answer with an unset date or "null".
    EXPECT_THROW(access.GetDateValue(&pastTheEnd), XException);
    EXPECT_THROW(access.IsNull(&pastTheEnd), XException);

    RecordingAccess byName(kODBCFlagFieldsByName);
    fields.clear();
    Open(byName, {"id"});
    // Position 0 does exist in this result, so the exception shows that the lookup went by name.
    ODBCField missing(table, "missing", 0);
    EXPECT_THROW(byName.GetIntValue(&missing), XException);
}

// With no current record (past the last one, or on an empty result) every reader raises the field
// status text like any failed read; none of them ends the process.
TEST_F(FieldReaders, AReadWithNoCurrentRecordRaisesTheFieldStatus) {
    struct Where {
        const char *what;
        const char *sql;
        int flags;
    };
    // Two ways to have no current record, walking off the end and an empty result, varied by
    // cursor kind and by field lookup.
    const Where places[] = {
        {"after the last record, static", "SELECT id, day FROM v", 0},
        {"after the last record, forward-only", "SELECT id, day FROM v", kODBCFlagForwardOnly},
        {"empty result", "SELECT id, day FROM v WHERE id < 0", 0},
        {"empty result, by name", "SELECT id, day FROM v WHERE id < 0", kODBCFlagFieldsByName},
    };
    // Name and position both match the SELECT lists above, so the same two fields serve the
    // by-name case too.
    ODBCField id(table, "id", 0);
    ODBCField day(table, "day", 1);
    for (const Where &w : places) {
        SCOPED_TRACE(w.what);
        // A new object per place, so the log count at the end of the loop starts from zero.
        RecordingAccess access(w.flags);
        access.Connect(dsn.ConnectionString().c_str());
        ASSERT_EQ(access.RunQuery(w.sql), 0);
        // Walks past the last record. On an empty result GetFirstRecord is already false and the
        // body never runs.
        for (bool more = access.GetFirstRecord(); more; more = access.NextRecord()) {
        }
        // Wrapped as callables so that each read throws inside its own try block and the next one
        // still runs. GetByteArrayValue is left out because it does not throw; it is checked after
        // the loop.
        const std::function<void()> reads[] = {
            [&] { access.GetStringValue(&id); },
            [&] { access.GetIntValue(&id); },
            [&] { access.GetLongValue(&id); },
            [&] { access.GetFloatValue(&id); },
            [&] { access.GetDoubleValue(&id); },
            [&] { access.GetBoolValue(&id); },
            [&] { access.IsNull(&id); },
            [&] { access.GetDateValue(&day); },
            [&] { access.GetTimeValue(&day); },
            [&] { access.GetDateTimeValue(&day); },
            [&] { access.GetFieldText(&id); },
            [&] { access.GetFieldLine(&id); },
            [&] { access.GetDateValueNo1900(&day); },
        };
        for (size_t i = 0; i < std::size(reads); ++i) {
            try {
                reads[i]();
                // Records the failure without leaving the test, so the remaining readers are still
                // tried.
                ADD_FAILURE() << "read " << i << " raised nothing";
            } catch (const XException &e) {
                const std::string text = e.what();
                EXPECT_NE(text.find("COM Error Code = 800a0bcd"), std::string::npos) << i << ": " << text;
                EXPECT_NE(text.find(" Field Status: adFieldUnavailable - "), std::string::npos)
                    << i << ": " << text;
                EXPECT_EQ(e.GetCode(), 8) << i;
            }
        }
        // A byte read logs its failure and answers an empty buffer, as for any failed read.
        EXPECT_EQ(access.GetByteArrayValue(&id).GetLength(), 0);
        // The log line names the field, and exactly one appears for the one failed read.
        EXPECT_EQ(access.CountLines("Could not read ByteArray Field value from id"), 1);
    }
}

// Two different routes to the blank results: no field on an open record, and a real field on an
// XBase access object. The loop runs both through the same checks, and r.field tells them apart
// where the answers differ.
TEST_F(FieldReaders, NoFieldAndXBaseGiveTheNoFieldResults) {
    RecordingAccess sqlite;
    Open(sqlite, {"txt", "num"});
    // Never connected: the XBase type alone must give these results.
    RecordingAccess xbase(0, kDbDBaseXBase);
    struct Reader {
        ODBCDataAccess &access;
        DataAccessField *field;
        bool isNull;
    } readers[] = {{sqlite, nullptr, true}, {xbase, Field(1), false}};
    for (const Reader &r : readers) {
        EXPECT_STREQ(r.access.GetStringValue(r.field).GetText(), "");
        EXPECT_EQ(r.access.GetByteArrayValue(r.field).GetLength(), 0);
        // Even an empty buffer carries the block size 50.
        EXPECT_EQ(r.access.GetByteArrayValue(r.field).GetBlock(), 50);
        EXPECT_FALSE(r.access.GetDateValue(r.field).IsSet());
        EXPECT_FALSE(r.access.GetTimeValue(r.field).IsSet());
        EXPECT_TRUE(r.access.GetDateTimeValue(r.field).IsUnset());
        EXPECT_EQ(r.access.GetIntValue(r.field), 0);
        EXPECT_EQ(r.access.GetLongValue(r.field), 0);
        EXPECT_EQ(r.access.GetFloatValue(r.field), 0.0f);
        EXPECT_EQ(r.access.GetDoubleValue(r.field), 0.0);
        EXPECT_FALSE(r.access.GetBoolValue(r.field));
        // A missing field counts as null, whereas a field under XBase does not.
        EXPECT_EQ(r.access.IsNull(r.field), r.isNull);
        EXPECT_STREQ(r.access.GetFieldText(r.field).GetText(), "");
        EXPECT_STREQ(r.access.GetFieldLine(r.field).GetText(), "");
        // Column questions do not depend on the field: the SQLite object still has its two columns
        // open, and the XBase one reports none.
        EXPECT_EQ(r.access.GetFieldCount(), r.field ? 0 : 2);
        EXPECT_STREQ(r.access.GetFieldName(0).GetText(), r.field ? "" : "txt");
        EXPECT_STREQ(r.access.DataTypeName(0).GetText(), r.field ? "" : "VarChar");
    }
    // Without a field there is no digit at all, not "0".
    EXPECT_STREQ(sqlite.GetBoolDigit(nullptr).GetText(), "");
    // With a field given, the digit follows GetBoolValue, which is false here.
    EXPECT_STREQ(xbase.GetBoolDigit(Field(1)).GetText(), "0");
}

TEST_F(FieldReaders, ByteArrays) {
    RecordingAccess access;
    Open(access, {"pic", "txt", "num"});
    XData bytes = access.GetByteArrayValue(Field(0));
    // The value begins with a zero byte, so a length of 3 shows that the bytes are counted, not
    // read up to a terminator. The ASSERT guards the indexing below.
    ASSERT_EQ(bytes.GetLength(), 3);
    EXPECT_EQ(bytes.GetData()[0], 0x00);
    EXPECT_EQ(bytes.GetData()[1], 0xFF);
    EXPECT_EQ(bytes.GetData()[2], 0x10);
    EXPECT_EQ(bytes.GetBlock(), 50);
    XData text = access.GetByteArrayValue(Field(1));
    // Text arrives as its raw bytes: both blanks in front, the tab and the trailing blank, 7 in
    // all, with none of the cleaning of the text readers.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(text.GetData()), text.GetLength()), "  12\t3 ");
    EXPECT_EQ(access.GetByteArrayValue(Field(2)).GetLength(), 0) << "a number holds no bytes";
    ASSERT_TRUE(access.NextRecord());
    // The picture of record 2 is NULL, which gives an empty buffer too.
    EXPECT_EQ(access.GetByteArrayValue(Field(0)).GetLength(), 0);

    // A failed read is logged and gives an empty buffer instead of an exception.
    ODBCField pastTheEnd(table, "ghost", 9);
    // Drops earlier lines so that the count below belongs to this read.
    access.lines.clear();
    EXPECT_EQ(access.GetByteArrayValue(&pastTheEnd).GetLength(), 0);
    ASSERT_EQ(access.CountLines("Could not read ByteArray Field value from ghost"), 1);
}

// ---- field-text readers ----

class TextReaders : public FieldReaders {
protected:
    // One record per value, read through each text reader.
    void Load(const std::vector<std::string> &values) {
        // Creates the table each time, so it can be called once per test.
        dsn.Exec("CREATE TABLE t (id INTEGER, val VARCHAR(40));");
        // The index becomes the id, so ORDER BY id returns the values in the order of the list.
        for (size_t i = 0; i < values.size(); ++i) {
            // Doubles single quotes for the SQL literal: it's becomes it''s.
            std::string quoted;
            for (char c : values[i])
                quoted += c == '\'' ? std::string("''") : std::string(1, c);
            dsn.Exec("INSERT INTO t VALUES (" + std::to_string(i) + ", '" + quoted + "');");
        }
    }
};

TEST_F(TextReaders, CleanedTexts) {
    // One stored value and what each of the five readers makes of it. Tabs and outer blanks go in
    // all five, so "  12\t3 " gives "123".
    struct Case {
        const char *value;
        const char *text;
        // Empties a text that is exactly "0" after cleaning: " 0 " gives "", while "00" stays.
        const char *noZero;
        // Empties exactly "N/A"; the comparison heeds case, so "n/a" stays.
        const char *noNA;
        // Carriage return and line feed each become a blank, so "a\r\nb" gives "a  b" with two
        // blanks. The other text readers keep the line break.
        const char *line;
        const char *lineNoZero;
    } cases[] = {
        {"  12\t3 ", "123", "123", "123", "123", "123"},
        {"a\r\nb", "a\r\nb", "a\r\nb", "a\r\nb", "a  b", "a  b"},
        {" 0 ", "0", "", "0", "0", ""},
        {"00", "00", "00", "00", "00", "00"},
        {"N/A", "N/A", "N/A", "", "N/A", "N/A"},
        {"n/a", "n/a", "n/a", "n/a", "n/a", "n/a"},
        {"\t \t", "", "", "", "", ""},
        {" x\ty ", "xy", "xy", "xy", "xy", "xy"},
    };
    std::vector<std::string> values;
    for (const Case &c : cases)
        values.push_back(c.value);
    Load(values);
    RecordingAccess access;
    access.Connect(dsn.ConnectionString().c_str());
    ASSERT_EQ(access.RunQuery("SELECT val FROM t ORDER BY id"), 0);
    ODBCTable t("t", "t");
    ODBCField val(t, "val", 0);
    ASSERT_TRUE(access.GetFirstRecord());
    // Cases and records advance in step, so a row added to the table is loaded and checked without
    // further changes.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_STREQ(access.GetFieldText(&val).GetText(), c.text);
        EXPECT_STREQ(access.GetFieldTextNoZero(&val).GetText(), c.noZero);
        EXPECT_STREQ(access.GetFieldTextNoNA(&val).GetText(), c.noNA);
        EXPECT_STREQ(access.GetFieldLine(&val).GetText(), c.line);
        EXPECT_STREQ(access.GetFieldLineNoZero(&val).GetText(), c.lineNoZero);
        // The result is not needed: after the last case there is no further record, and the loop
        // ends by the case list.
        access.NextRecord();
    }
}

// An override of GetFieldText reaches the callers of the virtual reader, but not the readers that
// build on this class's own steps.
class ShoutingAccess : public RecordingAccess {
public:
    // The qualified call reaches the base reader; an unqualified one would call this override
    // again without end.
    XString GetFieldText(DataAccessField *field) override {
        XString text = ODBCDataAccess::GetFieldText(field);
        text.MakeUpper();
        return text;
    }
};

// Guards the line, no-zero and no-N/A readers against being rewritten to call the virtual
// GetFieldText, which would let a derived class change their results.
TEST_F(TextReaders, DerivedGetFieldTextIsNotTakenOnByTheOtherReaders) {
    Load({"abc"});
    ShoutingAccess access;
    access.Connect(dsn.ConnectionString().c_str());
    ASSERT_EQ(access.RunQuery("SELECT val FROM t"), 0);
    ASSERT_TRUE(access.GetFirstRecord());
    ODBCTable t("t", "t");
    ODBCField val(t, "val", 0);
    // Calling through the base type shows that the override is reached by virtual dispatch.
    ODBCDataAccess &base = access;
    EXPECT_STREQ(base.GetFieldText(&val).GetText(), "ABC");
    // Would read "ABC" if the line reader went through the virtual GetFieldText.
    EXPECT_STREQ(base.GetFieldLine(&val).GetText(), "abc");
    EXPECT_STREQ(base.GetFieldLineNoZero(&val).GetText(), "abc");
    EXPECT_STREQ(base.GetFieldTextNoZero(&val).GetText(), "abc");
    EXPECT_STREQ(base.GetFieldTextNoNA(&val).GetText(), "abc");
}

} // namespace
