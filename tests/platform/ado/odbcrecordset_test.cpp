// Record sets over the SQLite ODBC driver: exact counts of static cursors and -1 of forward-only
// ones, moving, fields by position and by name, every column decoded into its variant at fetch
// time, long values in chunks, the errors of a failing query, and long forward-only results read while the
// connection serves other queries.
#include "platform/ado/adofactory.h"
#include "platform/ado/cominit.h"
#include "support/odbctestdsn.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace ado;

namespace {

std::u16string U(const std::string &s) { return std::u16string(s.begin(), s.end()); }

class AdoRecordset : public ::testing::Test {
protected:
    void SetUp() override {
        ComInitialize();
        dsn.Exec("CREATE TABLE t(id INTEGER, name TEXT);"
                 "INSERT INTO t VALUES(1, 'one'), (2, 'two'), (3, 'three');"
                 "CREATE TABLE empty(id INTEGER);");
        ASSERT_EQ(Factory::Current().CreateConnection(connection), S_OK);
        connection->Open(U(dsn.ConnectionString()));
        ASSERT_EQ(Factory::Current().CreateRecordset(rs), S_OK);
    }
    void TearDown() override {
        rs.reset();
        connection.reset();
        ComUninitialize();
    }

    void Open(const std::string &sql, int cursor = adOpenStatic) {
        rs->SetCursorLocation(adUseClient);
        rs->SetCursorType(cursor);
        rs->Open(U(sql), connection, cursor, adLockReadOnly, adCmdText);
    }
    Variant Value(const Variant &key) { return rs->Fields().Item(key)->Value(); }
    // A forward-only read of 3,000 rows of a new table "many" in source, with other queries and a
    // scroll back in the middle, then closes in the middle of a read.
    void ReadLongResults(const OdbcTestDsn &source);
    // The count in the first field of r. The stepping driver describes an aggregate as text once
    // another statement of the connection has been read to its end, and as an integer before.
    static long long Count(Recordset &r) {
        const Variant value = r.Fields().Item(Variant::I2(0))->Value();
        if (value.Type() == VT_BSTR) {
            const std::u16string &text = value.BstrValue();
            return std::stoll(std::string(text.begin(), text.end()));
        }
        return value.SignedValue();
    }
    static void ExpectCode(HRESULT code, const std::function<void()> &call) {
        try {
            call();
            ADD_FAILURE() << "no failure";
        } catch (const ComError &e) {
            EXPECT_EQ(e.Code(), code) << e.what();
        }
    }

    OdbcTestDsn dsn;
    std::shared_ptr<Connection> connection;
    std::shared_ptr<Recordset> rs;
};

} // namespace

TEST_F(AdoRecordset, StaticCursorCountsExactlyAndMovesAnywhere) {
    Open("SELECT id FROM t ORDER BY id");
    EXPECT_EQ(rs->State(), adStateOpen);
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_FALSE(rs->AtBOF());
    EXPECT_FALSE(rs->AtEOF());
    EXPECT_EQ(Value(Variant::I2(0)).SignedValue(), 1);
    rs->MoveLast();
    EXPECT_EQ(Value(Variant::I2(0)).SignedValue(), 3);
    rs->MoveNext();
    EXPECT_TRUE(rs->AtEOF());
    ExpectCode(adErrNoCurrentRecord, [&] { rs->MoveNext(); });
    ExpectCode(adErrNoCurrentRecord, [&] { Value(Variant::I2(0)); });
    // The status answers where the value cannot: a reader's failure report asks for it.
    const std::shared_ptr<Field> atEnd = rs->Fields().Item(Variant::I2(0));
    EXPECT_EQ(atEnd->Status(), adFieldUnavailable);
    rs->MoveFirst();
    EXPECT_EQ(atEnd->Status(), adFieldOK) << "the field object follows the current record";
    EXPECT_EQ(Value(Variant::I2(0)).SignedValue(), 1);
    EXPECT_EQ(rs->RecordCount(), 3) << "the count does not depend on the position";
    rs->Close();
    EXPECT_EQ(rs->State(), adStateClosed);
    ExpectCode(adErrObjectClosed, [&] { rs->RecordCount(); });
    ExpectCode(adErrObjectClosed, [&] { rs->Close(); });
}

TEST_F(AdoRecordset, ForwardOnlyCursorReportsMinusOneAndRunsAgainForMoveFirst) {
    Open("SELECT id FROM t ORDER BY id", adOpenForwardOnly);
    EXPECT_EQ(rs->RecordCount(), -1);
    int seen = 0;
    for (; !rs->AtEOF(); rs->MoveNext())
        EXPECT_EQ(Value(Variant::I2(0)).SignedValue(), ++seen);
    EXPECT_EQ(seen, 3);
    rs->MoveFirst();
    EXPECT_FALSE(rs->AtEOF());
    EXPECT_EQ(Value(Variant::I2(0)).SignedValue(), 1);
    rs->MoveLast();
    EXPECT_EQ(Value(Variant::I2(0)).SignedValue(), 3);
    rs->MoveNext();
    EXPECT_TRUE(rs->AtEOF());
}

TEST_F(AdoRecordset, EmptyResultIsBofAndEof) {
    for (const int cursor : {adOpenStatic, adOpenForwardOnly}) {
        Open("SELECT id FROM empty", cursor);
        EXPECT_TRUE(rs->AtBOF());
        EXPECT_TRUE(rs->AtEOF());
        EXPECT_EQ(rs->RecordCount(), cursor == adOpenStatic ? 0 : -1);
        EXPECT_EQ(rs->Fields().Count(), 1);
        ExpectCode(adErrNoCurrentRecord, [&] { rs->MoveFirst(); });
        const std::shared_ptr<Field> field = rs->Fields().Item(Variant::I2(0));
        EXPECT_EQ(field->Status(), adFieldUnavailable);
        rs->Close();
        EXPECT_EQ(field->Status(), adFieldUnavailable) << "closed";
    }
}

TEST_F(AdoRecordset, FieldsByPositionAndByName) {
    Open("SELECT name, id AS Number FROM t WHERE id = 2");
    FieldCollection &fields = rs->Fields();
    ASSERT_EQ(fields.Count(), 2);
    EXPECT_EQ(fields.Item(Variant::I2(1))->Name(), u"Number");
    EXPECT_EQ(fields.Item(Variant::Bstr(u"NUMBER"))->Value().SignedValue(), 2) << "names ignore case";
    EXPECT_EQ(fields.Item(Variant::Bstr(u"name"))->Value().BstrValue(), u"two");
    ExpectCode(adErrItemNotFound, [&] { fields.Item(Variant::Bstr(u"missing")); });
    ExpectCode(adErrItemNotFound, [&] { fields.Item(Variant::I2(2)); });
    ExpectCode(adErrItemNotFound, [&] { fields.Item(Variant::I2(-1)); });
    ExpectCode(adErrInvalidArgument, [&] { fields.Item(Variant::R8(0)); });

    // A field object answers for the record that is current when it is asked, until the close.
    rs->Close();
    Open("SELECT id FROM t ORDER BY id", adOpenStatic);
    const std::shared_ptr<Field> id = rs->Fields().Item(Variant::I2(0));
    rs->MoveNext();
    EXPECT_EQ(id->Value().SignedValue(), 2);
    rs->Close();
    ExpectCode(adErrObjectClosed, [&] { id->Value(); });
    ExpectCode(adErrObjectClosed, [&] { rs->Fields().Item(Variant::I2(0)); });
    EXPECT_EQ(rs->Fields().Count(), 0);

    // Opened again on another query, the record set hands out the new result's fields, by position
    // and by name alike; a field of the closed result stays closed.
    Open("SELECT name, id FROM t ORDER BY id DESC", adOpenStatic);
    EXPECT_EQ(rs->Fields().Item(Variant::I2(0))->Name(), u"name");
    EXPECT_EQ(rs->Fields().Item(Variant::I2(1))->Value().SignedValue(), 3);
    EXPECT_EQ(rs->Fields().Item(Variant::Bstr(u"NAME"))->Value().BstrValue(), u"three");
    rs->MoveNext();
    EXPECT_EQ(rs->Fields().Item(Variant::I2(0))->Value().BstrValue(), u"two");
    ExpectCode(adErrObjectClosed, [&] { id->Value(); });
}

// ValueRef answers what Value answers, from the record set's own cell (the scratch variant stays
// untouched), and fails where Value fails.
TEST_F(AdoRecordset, ValueRefReadsTheCurrentValueInPlace) {
    dsn.Exec("CREATE TABLE r(n INTEGER, s TEXT, big INTEGER);"
             "INSERT INTO r VALUES(1, 'first', 1), (NULL, NULL, 99999999999);");
    Open("SELECT n, s, big FROM r ORDER BY rowid");
    const std::shared_ptr<Field> n = rs->Fields().Item(Variant::I2(0));
    const std::shared_ptr<Field> text = rs->Fields().Item(Variant::I2(1));
    const std::shared_ptr<Field> big = rs->Fields().Item(Variant::I2(2));
    Variant scratch;
    EXPECT_EQ(n->ValueRef(scratch).SignedValue(), 1);
    EXPECT_EQ(text->ValueRef(scratch).BstrValue(), u"first");
    EXPECT_EQ(&text->ValueRef(scratch), &text->ValueRef(scratch)) << "the same cell each time";
    EXPECT_EQ(scratch.Type(), VT_EMPTY);
    rs->MoveNext();
    EXPECT_EQ(n->ValueRef(scratch).Type(), VT_NULL);
    EXPECT_EQ(text->ValueRef(scratch).Type(), VT_NULL);
    ExpectCode(DB_E_ERRORSOCCURRED, [&] { big->ValueRef(scratch); });
    rs->MoveNext();
    ExpectCode(adErrNoCurrentRecord, [&] { n->ValueRef(scratch); });
    rs->Close();
    ExpectCode(adErrObjectClosed, [&] { n->ValueRef(scratch); });
}

// A field that keeps no value of its own answers ValueRef with a copy of Value in the scratch.
TEST(AdoField, ValueRefOfAFieldWithoutCellsCopiesIntoTheScratch) {
    class Computed : public Field {
    public:
        Variant Value() const override { return Variant::Bstr(u"computed"); }
        std::u16string Name() const override { return u"c"; }
        int Type() const override { return adVarWChar; }
        int Attributes() const override { return 0; }
        int ActualSize() const override { return 16; }
        Variant GetChunk(int) override { return Variant(); }
        int Status() const override { return adFieldOK; }
    };
    const Computed field;
    Variant scratch;
    const Variant &value = field.ValueRef(scratch);
    EXPECT_EQ(&value, &scratch);
    EXPECT_EQ(value.BstrValue(), u"computed");
}

TEST_F(AdoRecordset, EveryColumnIsDecodedIntoItsVariant) {
    dsn.Exec(
        "CREATE TABLE v(i INTEGER, b BIGINT, s SMALLINT, ti TINYINT, ui INTEGER UNSIGNED, d DOUBLE, tx TEXT, vc VARCHAR(10), dt DATE, tm TIME, ts TIMESTAMP, bl BLOB, bo BOOLEAN, big INTEGER);"
        "INSERT INTO v VALUES(-7, 5000000000, 3, 7, 4000000000, 2.25, 'h\xC3\xA9llo \xE2\x82\xAC', '', '2024-02-29', '13:45:10', '1899-12-29 06:00:00', x'00ff10', 1, 99999999999);"
        "INSERT INTO v(i) VALUES(NULL);");
    // The static cursor fetched every column of every row at Open; the statement is gone, yet every
    // field still reads, in any order and more than once.
    Open("SELECT * FROM v");
    struct Case {
        const char *name;
        int adoType;
        VarType vt;
        std::function<void(const Variant &)> check;
    };
    const Case cases[] = {
        {"i", adInteger, VT_I4, [](const Variant &v) { EXPECT_EQ(v.SignedValue(), -7); }},
        {"b", adBigInt, VT_I8, [](const Variant &v) { EXPECT_EQ(v.SignedValue(), 5000000000LL); }},
        {"s", adSmallInt, VT_I2, [](const Variant &v) { EXPECT_EQ(v.SignedValue(), 3); }},
        {"ti", adTinyInt, VT_I1, [](const Variant &v) { EXPECT_EQ(v.SignedValue(), 7); }},
        {"ui", adUnsignedInt, VT_UI4, [](const Variant &v) { EXPECT_EQ(v.UnsignedValue(), 4000000000u); }},
        {"d", adDouble, VT_R8, [](const Variant &v) { EXPECT_DOUBLE_EQ(v.R8Value(), 2.25); }},
        {"tx", adLongVarChar, VT_BSTR,
         [](const Variant &v) { EXPECT_EQ(v.BstrValue(), u"h\u00e9llo \u20ac"); }},
        {"vc", adVarChar, VT_BSTR, [](const Variant &v) { EXPECT_EQ(v.BstrValue(), u""); }},
        {"dt", adDBDate, VT_DATE, [](const Variant &v) { EXPECT_DOUBLE_EQ(v.DateValue(), 45351.0); }},
        {"tm", adDBTime, VT_DATE,
         [](const Variant &v) { EXPECT_DOUBLE_EQ(v.DateValue(), (13 * 3600 + 45 * 60 + 10) / 86400.0); }},
        {"ts", adDBTimeStamp, VT_DATE, [](const Variant &v) { EXPECT_DOUBLE_EQ(v.DateValue(), -1.25); }},
        {"bl", adBinary, VT_ARRAY | VT_UI1,
         [](const Variant &v) {
             EXPECT_EQ(v.ArrayData(), (std::vector<std::uint8_t>{0x00, 0xff, 0x10}));
         }},
        {"bo", adBoolean, VT_BOOL, [](const Variant &v) { EXPECT_TRUE(v.BoolValue()); }},
    };
    for (int pass = 0; pass < 2; ++pass)
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const std::shared_ptr<Field> field = rs->Fields().Item(Variant::Bstr(U(c.name)));
            EXPECT_EQ(field->Type(), c.adoType);
            EXPECT_EQ(field->Status(), adFieldOK);
            const Variant v = field->Value();
            ASSERT_EQ(v.Type(), c.vt);
            c.check(v);
        }
    EXPECT_EQ(rs->Fields().Item(Variant::Bstr(u"tx"))->Attributes() & adFldLong, adFldLong);
    EXPECT_EQ(rs->Fields().Item(Variant::Bstr(u"vc"))->Attributes() & adFldLong, 0);
    EXPECT_EQ(rs->Fields().Item(Variant::Bstr(u"bl"))->ActualSize(), 3);

    // A value outside its variant's range is flagged rather than cut.
    const std::shared_ptr<Field> big = rs->Fields().Item(Variant::Bstr(u"big"));
    EXPECT_EQ(big->Status(), adFieldDataOverflow);
    ExpectCode(DB_E_ERRORSOCCURRED, [&] { big->Value(); });

    // SQL NULL is VT_NULL for every type; an empty text is not.
    rs->MoveNext();
    for (int i = 0; i < rs->Fields().Count(); ++i) {
        const std::shared_ptr<Field> field = rs->Fields().Item(Variant::I2(static_cast<std::int16_t>(i)));
        EXPECT_EQ(field->Value().Type(), VT_NULL) << i;
        EXPECT_EQ(field->Status(), adFieldOK);
        EXPECT_EQ(field->ActualSize(), 0);
    }
}

TEST_F(AdoRecordset, LongTextReadsInChunksAndWhole) {
    std::string longText;
    for (int i = 0; i < 3000; ++i)
        longText += static_cast<char>('a' + i % 26);
    dsn.Exec("CREATE TABLE lt(x TEXT); INSERT INTO lt VALUES('" + longText + "');");
    Open("SELECT x FROM lt");
    const std::shared_ptr<Field> x = rs->Fields().Item(Variant::I2(0));
    EXPECT_EQ(x->Value().BstrValue(), U(longText)) << "values longer than one driver buffer arrive whole";
    EXPECT_EQ(x->ActualSize(), 3000);
    EXPECT_EQ(x->GetChunk(x->ActualSize()).BstrValue(), U(longText));
    EXPECT_EQ(x->GetChunk(10).Type(), VT_NULL) << "nothing left";
    rs->Close();

    Open("SELECT x FROM lt");
    const std::shared_ptr<Field> y = rs->Fields().Item(Variant::I2(0));
    EXPECT_EQ(y->GetChunk(4).BstrValue(), u"abcd");
    EXPECT_EQ(y->GetChunk(2).BstrValue(), u"ef");
    rs->Close();

    Open("SELECT 1");
    ExpectCode(adErrFeatureNotAvailable, [&] { rs->Fields().Item(Variant::I2(0))->GetChunk(1); });
}

TEST_F(AdoRecordset, FailingQueryFillsTheConnectionErrors) {
    for (const int cursor : {adOpenStatic, adOpenForwardOnly}) {
        try {
            Open("SELECT x FROM nowhere", cursor);
            FAIL() << "opened";
        } catch (const ComError &e) {
            EXPECT_TRUE(Failed(e.Code()));
            EXPECT_EQ(*e.Source(), u"Microsoft OLE DB Provider for ODBC Drivers");
            ASSERT_GE(connection->Errors().Count(), 1);
            const Error &first = connection->Errors().Item(0);
            EXPECT_EQ(first.Number(), first.NativeError() != 0 ? first.NativeError() : std::int32_t(E_FAIL));
            const std::u16string &text = first.Description();
            EXPECT_EQ(*e.Description(), text);
            EXPECT_NE(std::string(text.begin(), text.end()).find("no such table: nowhere"), std::string::npos)
                << std::string(text.begin(), text.end());
        }
        EXPECT_EQ(rs->State(), adStateClosed);
    }
    // A later query clears the collection.
    Open("SELECT id FROM t");
    EXPECT_EQ(connection->Errors().Count(), 0);
    ExpectCode(adErrObjectOpen, [&] { Open("SELECT id FROM t"); });
    ExpectCode(adErrObjectOpen, [&] { rs->SetCursorType(adOpenForwardOnly); });
}

TEST_F(AdoRecordset, SqliteReadsAnUnknownDoubleQuotedNameAsText) {
    // Why a column test must qualify the name: unqualified, a missing "col" is a string literal.
    Open("SELECT \"nocol\" FROM t");
    EXPECT_EQ(Value(Variant::I2(0)).BstrValue(), u"nocol");
    rs->Close();
    ExpectCode(E_FAIL, [&] { Open("SELECT t.\"nocol\" FROM t"); });
}

void AdoRecordset::ReadLongResults(const OdbcTestDsn &source) {
    source.Exec("CREATE TABLE many(id INTEGER, name TEXT);"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                "INSERT INTO many SELECT i, 'name ' || i FROM n;");
    Open("SELECT id, name FROM many ORDER BY id", adOpenForwardOnly);
    std::shared_ptr<Recordset> other;
    ASSERT_EQ(Factory::Current().CreateRecordset(other), S_OK);
    int seen = 0;
    bool scrolledBack = false;
    for (; !rs->AtEOF(); rs->MoveNext()) {
        ++seen;
        ASSERT_EQ(Value(Variant::I2(0)).SignedValue(), seen);
        ASSERT_EQ(Value(Variant::I2(1)).BstrValue(), U("name " + std::to_string(seen)));
        if (seen % 250 == 0) {
            // Another query on the same connection in the middle of the read.
            other->Open(U("SELECT COUNT(*) FROM many WHERE id <= " + std::to_string(seen)), connection,
                        adOpenForwardOnly, adLockReadOnly, adCmdText);
            EXPECT_EQ(Count(*other), seen);
            other->Close();
        }
        if (seen == 1700 && !scrolledBack) {
            scrolledBack = true;
            // Scrolling back runs the query again; the read goes on from the first record.
            rs->MoveFirst();
            EXPECT_EQ(Value(Variant::I2(0)).SignedValue(), 1);
            rs->MoveNext();
            EXPECT_EQ(Value(Variant::I2(0)).SignedValue(), 2);
            seen = 2;
        }
    }
    EXPECT_EQ(seen, 3000);
    rs->Close();

    // Closed in the middle of a read, by the record set or by its connection, and opened again.
    for (const bool byConnection : {false, true}) {
        Open("SELECT id FROM many ORDER BY id", adOpenForwardOnly);
        for (int i = 0; i < 600; ++i)
            rs->MoveNext();
        EXPECT_EQ(Value(Variant::I2(0)).SignedValue(), 601);
        if (byConnection) {
            connection->Close();
            EXPECT_EQ(rs->State(), adStateClosed);
            connection->Open(U(source.ConnectionString()));
        } else {
            rs->Close();
        }
    }
    Open("SELECT id FROM many ORDER BY id DESC", adOpenForwardOnly);
    rs->MoveLast();
    EXPECT_EQ(Value(Variant::I2(0)).SignedValue(), 1);
    rs->MoveNext();
    EXPECT_TRUE(rs->AtEOF());
    rs->Close();

    // Two forward-only reads of one connection taken in turn, in runs of one record and of more than
    // a read-ahead batch: each record set that moves on makes the other stop reading ahead, and each
    // goes on where it stopped. The second one is scrolled back once, and closed before its end.
    Open("SELECT id FROM many ORDER BY id", adOpenForwardOnly);
    other->Open(U("SELECT id FROM many ORDER BY id DESC"), connection, adOpenForwardOnly, adLockReadOnly,
                adCmdText);
    auto id = [](Recordset &set) { return set.Fields().Item(Variant::I2(0))->Value().SignedValue(); };
    int ascending = 1, descending = 3000;
    for (int turn = 0; !rs->AtEOF(); ++turn) {
        const int run = turn % 2 ? 300 : 1;
        for (int i = 0; i < run && !rs->AtEOF(); ++i, rs->MoveNext())
            ASSERT_EQ(id(*rs), ascending++);
        if (other->State() != adStateOpen)
            continue;
        for (int i = 0; i < run; ++i, other->MoveNext())
            ASSERT_EQ(id(*other), descending--);
        if (turn == 7) {
            other->MoveFirst();
            descending = 3000;
        } else if (turn == 15) {
            other->Close();
        }
    }
    EXPECT_EQ(ascending, 3001);
    EXPECT_EQ(other->State(), adStateClosed);
}

// Read both ways the SQLite driver reads a forward-only result: whole at the query, and (StepAPI)
// stepping the statement as the rows are fetched.
TEST_F(AdoRecordset, ForwardOnlyReadsLongResultsWholeWhileTheConnectionServesOtherQueries) {
    for (const bool stepping : {false, true}) {
        SCOPED_TRACE(stepping ? "stepping" : "whole");
        std::unique_ptr<OdbcTestDsn> steppingDsn;
        const OdbcTestDsn *source = &dsn;
        if (stepping) {
            steppingDsn = std::make_unique<OdbcTestDsn>("TVKSTEP", "StepAPI=1\n");
            source = steppingDsn.get();
            connection->Close();
            connection->Open(U(source->ConnectionString()));
        }
        ReadLongResults(*source);
    }
}
