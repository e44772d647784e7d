// Existence checks and schema logging of the ADO access layer: the question each database type asks
// (through a stand-in record set that records the SQL and answers with set rows), how the answer is
// read and logged, and the checks, the schema log and the column log against SQLite through ODBC.
#include "checkoutcome.h"
#include "dataaccess/odbcdataaccess.h"
#include "dataaccess/odbctable.h"
#include "dataaccess/sourcereaderror.h"
#include "lackingcatalogue.h"
#include "libraries/core/xexception.h"
#include "platform/ado/adoconnection.h"
#include "platform/ado/adoconstants.h"
#include "platform/ado/adofactory.h"
#include "platform/ado/adofield.h"
#include "platform/ado/adofieldcollection.h"
#include "platform/ado/adorecordset.h"
#include "platform/ado/adovariant.h"
#include "platform/ado/comerror.h"
#include "support/odbctestdsn.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The whole text of the line, compared character for character by the tests of LogSchema. It is
// expected at level 7, so both Messages(7) and Messages(9) include it.
const char *const kNoSchemaQuery = "Logging Schema: no schema query for this database type.";

// One writeLog signal as the tests see it: the level and the text. The signal's third argument is
// dropped, so no test here can depend on it.
struct LogLine {
    int level;
    std::string message;
};

// A real access object whose log can be read back. The checks, the schema log and the catalogue
// logic under test all run in the base class; this class adds the capture of the log lines and
// searches over them.
class RecordingAccess : public ODBCDataAccess {
public:
    // The arguments stand in the opposite order to the base constructor's: type first here, flags
    // first there. Both are plain ints, so a swapped call compiles without a word and makes an
    // object of another database type.
    explicit RecordingAccess(int type, int flags = 0) : ODBCDataAccess(flags, type) {
        // No receiver object is passed, so Qt calls the lambda directly in the emitting thread: a
        // line is in `lines` as soon as the call that logged it returns, and the tests can look at
        // once. The lambda holds `this`, which is why the destructor must cut the connection
        // before `lines` is destroyed.
        QObject::connect(this, &AppTaskBase::writeLog, [this](int level, QString message, QString) {
            lines.push_back({level, message.toStdString()});
        });
    }
    // The base destructors still log; by then the lines are gone.
    ~RecordingAccess() override { QObject::disconnect(this, nullptr, nullptr, nullptr); }

    // Both the level and the whole text must match. A part of a line or a missing trailing blank
    // does not count; CountContaining is the search for parts of a line.
    bool Logged(int level, const std::string &message) const {
        for (const LogLine &line : lines)
            if (line.level == level && line.message == message)
                return true;
        return false;
    }
    // Counts lines at whatever level, not occurrences: the comparison adds 1 or 0 per line, so a
    // line that holds the part twice still counts once. Tests that expect exactly 1 or 2 rely on
    // this.
    int CountContaining(const std::string &part) const {
        int n = 0;
        for (const LogLine &line : lines)
            n += line.message.find(part) != std::string::npos;
        return n;
    }
    // The messages of the lines at or below a level, in order.
    std::vector<std::string> Messages(int maxLevel) const {
        std::vector<std::string> result;
        for (const LogLine &line : lines)
            if (line.level <= maxLevel)
                result.push_back(line.message);
        return result;
    }

    // Open to the tests, which clear it between two checks of the same object. Without the clear,
    // a later comparison of the whole log would also meet the lines of the earlier check.
    std::vector<LogLine> lines;
};

// ---- a stand-in database: record sets that record their SQL and answer with set rows ----

struct Answer {
    // Open throws after noting the SQL and before the record set counts as open, so a failing
    // query appears in `opened` but leaves `openNow` as it was.
    bool fails = false;
    // Handed out as it stands by FakeRecordset::FailedAfterRunning. It does not make Open throw by
    // itself; a test sets `fails` along with it to get an error that came after the statement had
    // run.
    bool failsAfterRunning = false; // with fails: the text ran, and fetching its first row failed
    bool moveFails = false;         // moving past the first record fails
    bool valueFails = false;        // the driver cannot hand the values over
    // The default of one record holding 1 passes both ways of judging a result: there is a record
    // to count, and its first value is above 0. A plain Answer() therefore means that the name
    // exists.
    std::vector<int> rows{1};       // the value of column 0 of each record
    std::vector<int> columnTypes{ado::adInteger}; // one column per entry
    // When this is set it decides the number of columns in place of `columnTypes`. With the names
    // Snum and LName and the default single type, column 0 is an adInteger and column 1, which has
    // no type entry, is an adVarWChar.
    std::vector<std::u16string> columnNames;      // when set, the result's columns by name
    std::u16string failure = u"no such thing";    // the description of a failing open
};

class FakeRecordset;

// The driver's catalogue of the stand-in database: record sets of text rows (catalogue, schema, table
// name and, for columns, column name, as ODBC's catalogue functions give them).
class CatalogueRows : public ado::Recordset {
public:
    // A field holds no value of its own. It looks up the row at the record set's present position
    // at each read, so a field fetched before MoveNext shows the next row afterwards. It keeps a
    // reference and must not outlive its record set.
    class TextField : public ado::Field {
    public:
        TextField(const CatalogueRows &rows, int column) : m_rows(rows), m_column(column) {}
        ado::Variant Value() const override {
            // The failure comes on reading a value, after OpenSchema has returned rows as usual.
            // This is how a test tells a catalogue that cannot be called from one whose rows
            // cannot be read.
            if (m_rows.failValues)
                throw ado::ComError(ado::DB_E_ERRORSOCCURRED, u"ADODB.Field", u"unreadable catalogue");
            // The record set must stand on a row here: neither the position nor the column is
            // checked, so the reader has to ask AtEOF first and keep to columns 0 to 3.
            return ado::Variant::Bstr(m_rows.rows[m_rows.position][m_column]);
        }
        std::u16string Name() const override { return u"c"; }
        int Type() const override { return ado::adVarWChar; }
        int Attributes() const override { return 0; }
        int ActualSize() const override { return 0; }
        ado::Variant GetChunk(int) override { throw ado::ComError(ado::adErrFeatureNotAvailable); }
        int Status() const override { return ado::adFieldOK; }

    private:
        const CatalogueRows &m_rows;
        int m_column;
    };
    class TextFields : public ado::FieldCollection {
    public:
        explicit TextFields(const CatalogueRows &rows) : m_rows(rows) {}
        // Both kinds of catalogue row have four values. Index 2 is the table name in either kind;
        // index 3 is the word TABLE in a table row and the column name in a column row.
        int Count() const override { return 4; }
        std::shared_ptr<ado::Field> Item(const ado::Variant &key) override {
            return std::make_shared<TextField>(m_rows, static_cast<int>(key.SignedValue()));
        }

    private:
        const CatalogueRows &m_rows;
    };

    int CursorLocation() const override { return ado::adUseClient; }
    void SetCursorLocation(int) override {}
    int CursorType() const override { return ado::adOpenStatic; }
    void SetCursorType(int) override {}
    int LockType() const override { return ado::adLockReadOnly; }
    void SetLockType(int) override {}
    void Open(const std::u16string &, const std::shared_ptr<ado::Connection> &, int, int, int) override {}
    int State() const override { return open ? ado::adStateOpen : ado::adStateClosed; }
    bool FailedAfterRunning() const override { return false; }
    void Close() override { open = false; }
    // The real number of rows, unlike FakeRecordset, which answers -1 and so leaves the counting
    // to its user.
    int RecordCount() const override { return static_cast<int>(rows.size()); }
    bool AtBOF() const override { return rows.empty(); }
    bool AtEOF() const override { return position >= rows.size(); }
    void MoveFirst() override { position = 0; }
    void MoveNext() override { ++position; }
    // The test for an empty set is needed because `size() - 1` on an unsigned zero wraps round to
    // a huge position. At 0 an empty set still reports its end, since 0 >= 0.
    void MoveLast() override { position = rows.empty() ? 0 : rows.size() - 1; }
    ado::FieldCollection &Fields() override { return fields; }

    std::vector<std::vector<std::u16string>> rows;
    size_t position = 0;
    bool open = true;
    bool failValues = false;
    TextFields fields{*this};
};

// A connection that is never opened (the stand-in record sets need none) with the catalogue of the
// stand-in database: the tables of `tables` with their columns, or a failure of the catalogue call (of
// every call, or of the functions the driver lacks).
class CatalogueConnection : public ado::Connection {
public:
    int Mode() const override { return 0; }
    void SetMode(int) override {}
    int ConnectionTimeout() const override { return 0; }
    void SetConnectionTimeout(int) override {}
    int CommandTimeout() const override { return 0; }
    void SetCommandTimeout(int) override {}
    void Open(const std::u16string &, const std::u16string &, const std::u16string &, int) override {}
    int State() const override { return ado::adStateClosed; }
    void Close() override {}
    ado::ErrorCollection &Errors() override { return errors; }
    // Serves the two catalogue questions from `tables`. The call is noted before a failure can be
    // raised, so `asked` also shows the calls that were refused; several tests use that to prove
    // that a function the driver lacks is not asked for again.
    std::shared_ptr<ado::Recordset> OpenSchema(int schema,
                                               const std::vector<std::u16string> &restrictions) override {
        // Restrictions come in the order catalogue, schema, table, column, so the table name is
        // the third. A list with fewer than three entries leaves the name empty.
        const std::u16string table = restrictions.size() > 2 ? restrictions[2] : std::u16string();
        // The name is narrowed one character at a time, which keeps its text only for ASCII names.
        // The tests use no others.
        asked.push_back((schema == ado::adSchemaTables ? "tables" : "columns of ") +
                        std::string(table.begin(), table.end()));
        // Comes before the look at `lacking`, so while `failure` is set it decides every call. The
        // object is thrown as a copy and stays set until a test clears or replaces it.
        if (failure)
            throw *failure;
        // Fails only the functions in the set, with the error code that means a feature is not
        // available. The tests expect this code to be treated as a gap in the driver, whereas an
        // E_FAIL from the same call has to raise a read error.
        if (lacking.count(schema))
            throw ado::MakeAdoError(ado::adErrFeatureNotAvailable, u"ADODB.Connection");
        auto rows = std::make_shared<CatalogueRows>();
        rows->failValues = failValues;
        for (const auto &entry : tables) {
            // The list of tables takes no notice of the restrictions: each table is returned, and
            // finding the wanted name, whatever its case, is left to the caller.
            if (schema == ado::adSchemaTables) {
                rows->rows.push_back({u"", u"main", entry.first, u"TABLE"});
                continue;
            }
            // The table restriction is a pattern: "_" stands for any character.
            bool matches = entry.first.size() == table.size();
            // Compares with regard to case, and only names of equal length can match. The pattern
            // A_X matches ATX, while stu does not match STU. That is why the tests expect a second
            // question in lower case where the column catalogue has to stand in for the list of
            // tables.
            for (size_t i = 0; matches && i < table.size(); ++i)
                matches = table[i] == u'_' || table[i] == entry.first[i];
            // A table without columns adds no rows, so in an answer about columns it looks the
            // same as a table that does not exist.
            if (matches)
                for (const std::u16string &column : entry.second)
                    rows->rows.push_back({u"", u"main", entry.first, column});
        }
        return rows;
    }

    // Each entry is a table name with its column names, in the spelling the catalogue gives back.
    // Tests replace the whole list to play a database that changes between two checks.
    std::vector<std::pair<std::u16string, std::vector<std::u16string>>> tables;
    // Null means that the calls work. It is a pointer so that one member can say both whether
    // calls fail and with which error.
    std::shared_ptr<ado::ComError> failure;
    std::set<int> lacking; // adSchemaTables, adSchemaColumns
    bool failValues = false;
    std::vector<std::string> asked; // "tables" or "columns of T", in order
    ado::ErrorCollection errors;
};

// While a ScopedFactory has it installed, this is the source of record sets and connections for
// the access layer, so no driver is touched. It also holds what the tests steer (`answer`,
// `refuseRecordsets`, `catalogue`) and what they check afterwards (`opened`, `openNow`). Record
// sets keep a reference to it, so it must outlive them.
class FakeDatabase : public ado::Factory {
public:
    ado::HRESULT CreateRecordset(std::shared_ptr<ado::Recordset> &out) override;
    // Hands out the same connection each time. A test can therefore fill the catalogue and read
    // `asked` without knowing when, or how often, the access object fetched a connection.
    ado::HRESULT CreateConnection(std::shared_ptr<ado::Connection> &out) override {
        out = catalogue;
        return ado::S_OK;
    }

    std::shared_ptr<CatalogueConnection> catalogue = std::make_shared<CatalogueConnection>();

    // Called once for each Open, with the SQL text. Many tests put in a lambda that captures a
    // loop variable by reference; such a lambda must be replaced before another query runs once
    // that variable is gone.
    std::function<Answer(const std::string &sql)> answer = [](const std::string &) { return Answer(); };
    bool refuseRecordsets = false;
    // A text is added before its answer is worked out, so queries that fail are listed too. For a
    // check with a trial, the last entry is the query that decided and the earlier ones are the
    // trials.
    std::vector<std::string> opened; // every SQL text opened, trials included
    // Goes up on a successful Open and down on Close or on the destruction of a set that is still
    // open. A value of 0 after a check shows that no record set was left behind.
    int openNow = 0;                 // record sets open at this moment
};

class FakeField : public ado::Field {
public:
    FakeField(const FakeRecordset &set, int column) : m_set(set), m_column(column) {}
    ado::Variant Value() const override;
    std::u16string Name() const override;
    int Type() const override;
    int Attributes() const override { return 0; }
    int ActualSize() const override { return 4; }
    ado::Variant GetChunk(int) override { throw ado::ComError(ado::adErrFeatureNotAvailable); }
    int Status() const override { return ado::adFieldOK; }

private:
    const FakeRecordset &m_set;
    int m_column;
};

class FakeFields : public ado::FieldCollection {
public:
    explicit FakeFields(const FakeRecordset &set) : m_set(set) {}
    int Count() const override;
    std::shared_ptr<ado::Field> Item(const ado::Variant &key) override {
        // The key must be a 16-bit integer: a column asked for by name, or by a wider integer
        // type, is refused as not found, just like an index out of range. Code that changes how it
        // addresses columns will fail here first.
        const int index = static_cast<int>(key.SignedValue());
        if (key.Type() != ado::VT_I2 || index < 0 || index >= Count())
            throw ado::ComError(ado::adErrItemNotFound);
        return std::make_shared<FakeField>(m_set, index);
    }

private:
    const FakeRecordset &m_set;
};

// Plays a forward-only server cursor over the rows of one Answer. It does not know its record
// count, so a caller that needs the count must walk the rows, and that walk is what `moveFails`
// can break off. Its fields and field collection refer back to it for the position and the values.
class FakeRecordset : public ado::Recordset {
public:
    explicit FakeRecordset(FakeDatabase &db) : m_db(db), m_fields(*this) {}
    // A set that is dropped without Close still leaves the count. Tests of `openNow` therefore
    // prove that the set was released, not that Close itself was called.
    ~FakeRecordset() override {
        if (m_open)
            --m_db.openNow;
    }
    int CursorLocation() const override { return ado::adUseServer; }
    void SetCursorLocation(int) override {}
    int CursorType() const override { return ado::adOpenForwardOnly; }
    void SetCursorType(int) override {}
    int LockType() const override { return ado::adLockReadOnly; }
    void SetLockType(int) override {}
    void Open(const std::u16string &source, const std::shared_ptr<ado::Connection> &, int, int,
              int) override {
        std::string sql;
        // Narrows each UTF-16 unit to a char so that tests can compare with plain literals. This
        // holds for ASCII statements, which is what the tests use.
        for (char16_t c : source)
            sql += static_cast<char>(c);
        m_db.opened.push_back(sql);
        // The answer is copied into the set. Changing `db.answer` later affects the queries opened
        // from then on and leaves a set that is already open with its old rows.
        answer = m_db.answer(sql);
        // Thrown before `m_open` is set, so State stays closed and no Close is due. The code
        // DB_E_ERRORSINCOMMAND is 80040e14 in hexadecimal, the number the tests look for in the
        // log.
        if (answer.fails)
            throw ado::ComError(ado::DB_E_ERRORSINCOMMAND, u"fake", answer.failure);
        m_open = true;
        ++m_db.openNow;
        position = 0;
    }
    int State() const override { return m_open ? ado::adStateOpen : ado::adStateClosed; }
    bool FailedAfterRunning() const override { return answer.failsAfterRunning; }
    void Close() override {
        // A second Close raises, as ADO does on a closed object. It also keeps `openNow` from
        // being lowered twice for one set and so hiding another that was left open.
        if (!m_open)
            throw ado::ComError(ado::adErrObjectClosed);
        m_open = false;
        --m_db.openNow;
    }
    // The ADO answer for a cursor that cannot tell its count. It forces the layer to count by
    // hand, which the log lines expected for MySQL show step by step.
    int RecordCount() const override { return -1; }
    // Without rows both this and AtEOF are true, the usual ADO sign of an empty result. With rows
    // this stays false, wherever the position is.
    bool AtBOF() const override { return answer.rows.empty(); }
    bool AtEOF() const override { return position >= static_cast<int>(answer.rows.size()); }
    void MoveFirst() override {
        if (answer.rows.empty())
            throw ado::ComError(ado::adErrNoCurrentRecord);
        position = 0;
    }
    void MoveNext() override {
        // Moving on from the end is the caller's mistake and is reported as such, before a planned
        // break is considered. With `moveFails` set, even the first move of a one-row set fails;
        // with no rows the answer is still adErrNoCurrentRecord.
        if (AtEOF())
            throw ado::ComError(ado::adErrNoCurrentRecord);
        if (answer.moveFails)
            throw ado::ComError(ado::E_FAIL, u"fake", u"the connection broke");
        ++position;
    }
    void MoveLast() override {
        if (answer.rows.empty())
            throw ado::ComError(ado::adErrNoCurrentRecord);
        position = static_cast<int>(answer.rows.size()) - 1;
    }
    ado::FieldCollection &Fields() override { return m_fields; }

    Answer answer;
    int position = 0;

private:
    FakeDatabase &m_db;
    FakeFields m_fields;
    bool m_open = false;
};

// Defined down here because make_shared needs the complete FakeRecordset, which in turn needs
// FakeDatabase. A refusal is told by the HRESULT alone and leaves `out` untouched, so the caller
// has to test the result before using the pointer.
ado::HRESULT FakeDatabase::CreateRecordset(std::shared_ptr<ado::Recordset> &out) {
    if (refuseRecordsets)
        return ado::E_OUTOFMEMORY;
    out = std::make_shared<FakeRecordset>(*this);
    return ado::S_OK;
}

ado::Variant FakeField::Value() const {
    // The position is tested first, so reading past the end gives adErrNoCurrentRecord even when
    // `valueFails` is set. After that the value depends on the row alone: each column of a record
    // returns the same number.
    if (m_set.AtEOF())
        throw ado::ComError(ado::adErrNoCurrentRecord);
    if (m_set.answer.valueFails)
        throw ado::ComError(ado::DB_E_ERRORSOCCURRED, u"ADODB.Field", u"value not available");
    return ado::Variant::I4(m_set.answer.rows[m_set.position]);
}
std::u16string FakeField::Name() const {
    if (!m_set.answer.columnNames.empty())
        return m_set.answer.columnNames[m_column];
    // Unnamed columns are called c0, c1 and so on by adding the index to the character 0. Beyond
    // index 9 the character is no longer a digit, but the names still differ from each other.
    return u"c" + std::u16string(1, char16_t(u'0' + m_column));
}
int FakeField::Type() const {
    const std::vector<int> &types = m_set.answer.columnTypes;
    return m_column < static_cast<int>(types.size()) ? types[m_column] : ado::adVarWChar;
}
int FakeFields::Count() const {
    const Answer &answer = m_set.answer;
    return static_cast<int>(answer.columnNames.empty() ? answer.columnTypes.size()
                                                       : answer.columnNames.size());
}

// An access object of one database type working on the stand-in database.
class FakeChecks : public ::testing::Test {
protected:
    // Google Test builds a new fixture for each test, so answers, the catalogue and the recorded
    // SQL do not carry over from one test to the next. Within a test the tables of cases have to
    // clear them.
    FakeDatabase db;
};

// ---- the question of each database type ----

TEST_F(FakeChecks, TheQuestionOfEachDatabaseType) {
    // One database type with its quoting switches, and the exact SQL expected from a table check
    // and from a field check. The text is compared whole, so even the double blank before AND and
    // the blank at the end of the Informix query belong to it.
    struct Case {
        int type;
        bool quoteTables;
        bool quoteFields;
        const char *table;
        const char *field;
        const char *tableSql; // the query of the check itself (after any trial)
        const char *fieldSql;
    } cases[] = {
        {1, false, false, "STU", "NAME", "SELECT * FROM STU", "SELECT NAME FROM STU"},
        {3, false, false, "STU", "NAME", "SELECT * FROM STU", "SELECT NAME FROM STU"},
        {22, false, false, "STU", "NAME", "SELECT * FROM STU", "SELECT NAME FROM STU"},
        {4, false, false, "STU", "NAME", "SELECT COUNT(*) FROM STU", "SELECT NAME FROM STU WHERE 1=0"},
        {14, false, false, "STU", "NAME", "SELECT COUNT(*) FROM STU", "SELECT NAME FROM STU"},
        {5, false, false, "O'STU", "NAME",
         "SELECT name FROM sysobjects WHERE (xtype = 'U' OR xtype = 'V') AND UPPER(name) = UPPER('O''STU')",
         "SELECT syscolumns.name FROM syscolumns JOIN sysobjects ON syscolumns.id=sysobjects.id WHERE UPPER(sysobjects.name) = UPPER('O''STU') AND UPPER(syscolumns.name) = UPPER('NAME')"},
        {6, false, false, "STU", "NAME",
         "SELECT TABLE_NAME FROM information_schema.TABLES T WHERE (table_name = 'STU')",
         "SELECT column_name FROM information_schema.COLUMNS C WHERE (table_name = 'STU' AND column_name = 'NAME')"},
        {7, false, false, "STU", "it's",
         "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name = 'STU' COLLATE NOCASE",
         "SELECT name FROM pragma_table_info('STU') WHERE name = 'it''s' COLLATE NOCASE"},
        {9, false, false, "STU", "NAME",
         "SELECT Name FROM MSysObjects WHERE Type=1 AND Flags=0 AND Name='STU'",
         "Select NAME From STU Where 1=0"},
        {9, true, false, "STU", "NAME",
         "SELECT Name FROM MSysObjects WHERE Type=1 AND Flags=0 AND Name='STU'",
         "Select NAME From \"STU\" Where 1=0"},
        {9, false, true, "STU", "NAME",
         "SELECT Name FROM MSysObjects WHERE Type=1 AND Flags=0 AND Name='STU'",
         "Select STU.\"NAME\" From STU Where 1=0"},
        {9, true, true, "STU", "NAME", "SELECT Name FROM MSysObjects WHERE Type=1 AND Flags=0 AND Name='STU'",
         "Select \"STU\".\"NAME\" From \"STU\" Where 1=0"},
        // A bare table name becomes a string literal, as a double-quoted one does.
        {10, false, false, "STU", "NAME",
         "SELECT tablename FROM pg_tables WHERE tableowner = current_user AND tablename = 'STU'",
         "SELECT attname AS testfield FROM pg_class, pg_attribute WHERE relname = 'STU' AND pg_class.oid = attrelid  AND attnum > 0 AND attname='NAME'"},
        {10, false, false, "O'STU", "NAME",
         "SELECT tablename FROM pg_tables WHERE tableowner = current_user AND tablename = 'O''STU'",
         "SELECT attname AS testfield FROM pg_class, pg_attribute WHERE relname = 'O''STU' AND pg_class.oid = attrelid  AND attnum > 0 AND attname='NAME'"},
        {10, false, false, "\"stu\"", "name",
         "SELECT tablename FROM pg_tables WHERE tableowner = current_user AND tablename = 'stu'",
         "SELECT attname AS testfield FROM pg_class, pg_attribute WHERE relname = 'stu' AND pg_class.oid = attrelid  AND attnum > 0 AND attname='name'"},
        {11, false, false, "STU", "NAME",
         "SELECT DISTINCT table_name FROM all_tab_columns WHERE UPPER(table_name) = UPPER('STU')",
         "SELECT column_name FROM all_tab_columns WHERE UPPER(table_name) = UPPER('STU') AND UPPER(column_name) = UPPER('NAME')"},
        {13, false, false, "STU", "NAME",
         "SELECT DISTINCT table_name FROM all_tab_columns WHERE UPPER(table_name) = UPPER('STU')",
         "SELECT column_name FROM all_tab_columns WHERE UPPER(table_name) = UPPER('STU') AND UPPER(column_name) = UPPER('NAME')"},
        {15, false, false, "STU", "NAME",
         "SELECT name FROM sysobjects WHERE (type = 'U' OR type = 'V') AND UPPER(name) = UPPER('STU')",
         "SELECT syscolumns.name FROM syscolumns JOIN sysobjects ON syscolumns.id=sysobjects.id WHERE UPPER(sysobjects.name) = UPPER('STU') AND UPPER(syscolumns.name) = UPPER('NAME')"},
        {16, false, false, "STU", "NAME",
         "SELECT DISTINCT tbl FROM sysprogress.\"SYSTABLES\" WHERE UPPER(tbl) = UPPER('STU')",
         "SELECT \"_Field-Name\" FROM pub.\"_field\" WHERE \"_Field-Name\" = 'NAME' AND \"_file-recid\" = (SELECT ROWID FROM pub.\"_file\" WHERE \"_file-name\" = 'STU')"},
        {18, false, false, "STU", "NAME", "SELECT COUNT(*) FROM systables WHERE tabname = 'STU'",
         "select tabid from systables where tabname='STU' and colname = 'NAME' "},
        {19, false, false, "STU", "NAME", "Select COUNT(*) From STU", "Select NAME From STU Where 1=0"},
        {19, false, true, "STU", "NAME", "Select COUNT(*) From STU",
         "Select STU.\"NAME\" From STU Where 1=0"},
        {19, false, true, "STU", "de\"sc$", "Select COUNT(*) From STU",
         "Select STU.\"de\"\"sc$\" From STU Where 1=0"},
        {20, false, false, "STU", "NAME", "Select COUNT(*) From STU", "SELECT \"STU\".\"NAME\" FROM \"STU\""},
        {21, false, false, "STU", "NAME", "Select COUNT(*) From STU", "Select NAME From STU Where 1=0"},
    };
    ado::ScopedFactory fake(db);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.fieldSql);
        RecordingAccess access(c.type);
        access.SetQuoteTableNames(c.quoteTables);
        access.SetQuoteFieldNames(c.quoteFields);
        // Cleared so that the last entry belongs to this check alone. The last one is compared,
        // not the first, because a check may open a trial before it.
        db.opened.clear();
        EXPECT_TRUE(access.DoTableExists(c.table));
        // ASSERT ends the test when nothing was opened; calling back() on an empty vector would be
        // undefined behaviour.
        ASSERT_FALSE(db.opened.empty());
        EXPECT_EQ(db.opened.back(), c.tableSql);
        // The same prefix is logged twice for a table check, first with the bare name and then
        // with the full SQL. The field check below is tested for its SQL line.
        EXPECT_TRUE(access.Logged(9, std::string("Table Exists query:") + c.table));
        EXPECT_TRUE(access.Logged(9, std::string("Table Exists query:") + c.tableSql));
        db.opened.clear();
        EXPECT_TRUE(access.DoFieldExists(c.table, c.field));
        ASSERT_FALSE(db.opened.empty());
        EXPECT_EQ(db.opened.back(), c.fieldSql);
        EXPECT_TRUE(access.Logged(9, std::string("Field Exists query:") + c.fieldSql));
        EXPECT_EQ(db.openNow, 0) << "a check closes its record set";
    }
}

TEST_F(FakeChecks, TemplatesReplaceTheQuestionAndOnlyNeedToRun) {
    ado::ScopedFactory fake(db);
    // The flag overrides the type: SQL Server would otherwise be asked about sysobjects. The
    // answers hold no rows at all, and both checks must still pass, since a template query proves
    // the name by running.
    RecordingAccess access(kDbMSSQL, kODBCFlagTemplateChecks);
    db.answer = [](const std::string &) {
        Answer none;
        none.rows.clear();
        return none;
    };
    EXPECT_TRUE(access.DoTableExists("STU"));
    EXPECT_TRUE(access.DoFieldExists("STU", "NAME"));
    EXPECT_EQ(db.opened, (std::vector<std::string>{"SELECT * FROM STU", "SELECT NAME FROM STU"}));
    // The table template takes one name, but the field template takes the column first and the
    // table second: STU and NAME turn "SELECT %s FROM %s LIMIT 0" into "SELECT NAME FROM STU LIMIT
    // 0". The reverse order would ask for a column STU of a table NAME.
    access.SetTableExistsTemplate("SELECT 1 FROM %s WHERE 0 = 1");
    access.SetFieldExistsTemplate("SELECT %s FROM %s LIMIT 0");
    db.opened.clear();
    EXPECT_TRUE(access.DoTableExists("STU"));
    EXPECT_TRUE(access.DoFieldExists("STU", "NAME"));
    EXPECT_EQ(db.opened,
              (std::vector<std::string>{"SELECT 1 FROM STU WHERE 0 = 1", "SELECT NAME FROM STU LIMIT 0"}));
}

TEST_F(FakeChecks, TrialQueriesThatDoNotOpenFallBackToACount) {
    ado::ScopedFactory fake(db);
    db.answer = [](const std::string &sql) {
        Answer a;
        a.fails = sql.find("MSysObjects") != std::string::npos || sql.find("systables") != std::string::npos;
        // A count of 0 tells the two types apart. For Access it is enough that the fallback count
        // runs, so the table exists; for Informix the value must be above 0, so the same answer
        // means missing.
        a.rows = {0};
        return a;
    };
    RecordingAccess access(kDbAccess);
    access.SetQuoteTableNames(true);
    EXPECT_TRUE(access.DoTableExists("STU"));
    // The fallback count has to keep the quoting that was asked for, hence the quoted STU.
    EXPECT_EQ(db.opened.back(), "Select COUNT(*) From \"STU\"");

    // Informix: the count decides by its value, and a count of 0 answers false.
    RecordingAccess informix(kDbInformix);
    EXPECT_FALSE(informix.DoTableExists("STU"));
    EXPECT_EQ(db.opened.back(), "Select COUNT(*) From STU");
    EXPECT_FALSE(informix.DoFieldExists("STU", "NAME"));
    // The full log of one Informix field check: the trial against systables fails, COUNT(NAME) is
    // asked instead and runs, its record is read, and the value 0 makes the answer false. The same
    // check ran once before, so the lines are cleared ahead of the repeat.
    const std::vector<std::string> expected = {
        "TrialQuery Failed.  Trying Count",
        "TrialQuery Failed: select tabid from systables where tabname='STU' and colname = 'NAME' ",
        "Field Exists query:Select COUNT(NAME) From STU",
        "Query Succeeded.",
        "Check Result.",
        "Record Found.",
        "Record Value =0",
    };
    informix.lines.clear();
    EXPECT_FALSE(informix.DoFieldExists("STU", "NAME"));
    EXPECT_EQ(informix.Messages(9), expected);
    // The trials still fail, but the fallback count now returns 3. That is above 0, so both the
    // column and the table are found.
    db.answer = [](const std::string &sql) {
        Answer a;
        a.fails = sql.find("systables") != std::string::npos;
        a.rows = {3};
        return a;
    };
    EXPECT_TRUE(informix.DoFieldExists("STU", "NAME"));
    EXPECT_TRUE(informix.DoTableExists("STU"));
}

TEST_F(FakeChecks, ResultTestsAndTheirLogLines) {
    ado::ScopedFactory fake(db);
    // MySQL stands for the types judged by the number of records that come back, whatever their
    // values are.
    RecordingAccess access(kDbMySQL);
    db.answer = [](const std::string &) {
        Answer none;
        none.rows.clear();
        return none;
    };
    EXPECT_FALSE(access.DoFieldExists("STU", "GHOST"));
    // The driver's count of -1 cannot be used, so the layer walks the records: none are there, the
    // count is 0 and the answer is false. The order of the lines is part of the test.
    const std::vector<std::string> missing = {
        "Field Exists query:SELECT column_name FROM information_schema.COLUMNS C WHERE (table_name = 'STU' AND column_name = 'GHOST')",
        "Query Succeeded.",
        "Check Result Count.",
        "GetRecordCount: Finishing Getting Record Count.",
        "GetRecordCount: Validating RecordCount.",
        "GetRecordCount: Lets determine record count manually.",
        "GetRecordCount: Found Record Count of 0",
        "Query RecordCount = 0",
    };
    EXPECT_EQ(access.Messages(9), missing);
    EXPECT_FALSE(access.DoTableExists("NOPE"));

    db.answer = [](const std::string &) { return Answer(); };
    access.lines.clear();
    EXPECT_TRUE(access.DoFieldExists("STU", "NAME"));
    // The closing line of a check that found its column. The list for a missing column above ends
    // with the record count instead.
    EXPECT_EQ(access.Messages(9).back(), "Field Valid.");
    EXPECT_TRUE(access.DoTableExists("STU"));

    // Value test: the first column of the first record must be above 0.
    RecordingAccess datacom(kDbCADatacom);
    struct ValueCase {
        std::vector<int> rows;
        bool exists;
    } values[] = {{{}, false}, {{0}, false}, {{-2}, false}, {{3}, true}};
    for (const ValueCase &v : values) {
        db.answer = [&v](const std::string &) {
            Answer a;
            a.rows = v.rows;
            return a;
        };
        EXPECT_EQ(datacom.DoTableExists("STU"), v.exists);
    }
    EXPECT_EQ(db.openNow, 0);
}

TEST_F(FakeChecks, FailuresAnswerFalseWithTheirLogLines) {
    ado::ScopedFactory fake(db);
    db.answer = [](const std::string &) {
        Answer a;
        a.fails = true;
        return a;
    };
    // A query that does not open: the COM error text is logged by FormatComError and once more.
    RecordingAccess access(kDbTopSpeed);
    EXPECT_FALSE(access.DoTableExists("NOPE"));
    EXPECT_EQ(access.CountContaining("COM Error Code = 80040e14"), 2);
    access.lines.clear();
    EXPECT_FALSE(access.DoFieldExists("STU", "GHOST"));
    EXPECT_EQ(access.CountContaining("COM Error Code = 80040e14"), 2);
    EXPECT_FALSE(access.Logged(8, "Query Succeeded."));

    // Types without a question of their own.
    db.answer = [](const std::string &) { return Answer(); };
    for (int type : {0, 8, 17}) {
        RecordingAccess unsupported(type);
        db.opened.clear();
        EXPECT_FALSE(unsupported.DoTableExists("STU"));
        EXPECT_TRUE(unsupported.Logged(8, "Unknown Error occured in DoTableExists"));
        EXPECT_TRUE(db.opened.empty());
    }
    // Type 24 joins this list but not the one above: its field check opens nothing, while its
    // table check does open a text, as the next block shows.
    for (int type : {0, 8, 17, 24}) {
        RecordingAccess unsupported(type);
        db.opened.clear();
        EXPECT_FALSE(unsupported.DoFieldExists("STU", "NAME"));
        EXPECT_TRUE(unsupported.Logged(8, "Unknown Error in DoFieldExists"));
        EXPECT_TRUE(db.opened.empty());
    }
    // Above 23 the table question is empty, and whatever it does the answer is false.
    RecordingAccess beyond(24);
    EXPECT_FALSE(beyond.DoTableExists("STU"));
    EXPECT_EQ(db.opened, (std::vector<std::string>{""}));

    // No record set can be made.
    db.refuseRecordsets = true;
    RecordingAccess refused(kDbMSSQL);
    EXPECT_FALSE(refused.DoTableExists("STU"));
    EXPECT_TRUE(refused.Logged(8, "Unknown Error occured in DoTableExists"));
    EXPECT_FALSE(refused.DoFieldExists("STU", "NAME"));
    EXPECT_TRUE(refused.Logged(8, "Unknown Error in DoFieldExists"));
}

// What a check answers when its question fails: false only when the source says the name is
// missing; every failed read raises, with the driver's text.
TEST_F(FakeChecks, AFailedReadIsNeverTakenForAMissingTableOrColumn) {
    // One failed or odd answer and what a check must make of it. The outcome, the error text and
    // the exact catalogue calls are compared together, so a right answer reached by a needless
    // catalogue read also fails the test.
    struct Case {
        const char *what;
        int type;
        const char *table;
        const char *field; // null: a table check
        Answer answer;
        const char *catalogueTable; // null: the catalogue lists nothing
        std::vector<std::u16string> catalogueColumns;
        CheckOutcome outcome;
        const char *message;            // part of the error's text
        std::vector<std::string> asked; // the catalogue calls
    };
    // A statement that did not run can mean a missing name or a source that cannot be read. This
    // is the doubtful failure that the driver's catalogue has to settle.
    Answer runsNot;
    runsNot.fails = true;
    // A statement that ran has already proved that its names exist, so its failure is a read error
    // at once and the catalogue must not be asked.
    Answer fetchFails = runsNot;
    fetchFails.failsAfterRunning = true;
    Answer noRow;
    noRow.rows.clear();
    // Two records, because the count has to be made by walking them: the first MoveNext breaks
    // off. A half-finished count must raise and not be taken for a number of rows.
    Answer moveFails;
    moveFails.rows = {1, 2};
    moveFails.moveFails = true;
    // Matters only to types whose answer depends on the value, so the cases pair it with Datacom
    // and Informix. The query itself runs and has a record.
    Answer valueFails;
    valueFails.valueFails = true;
    // The TopSpeed cases use trials, whose failure the driver's catalogue must explain. For
    // STU.Inactive the list of tables gives the spelling Stu, and the columns are then asked for
    // under that name; when the table is not listed, the column question is skipped. The MySQL
    // cases already ask the database's own catalogue, so a failure there is a read error and no
    // driver catalogue call is expected.
    const Case cases[] = {
        {"a trial for a table the catalogue does not list",
         kDbTopSpeed,
         "NOPE",
         nullptr,
         runsNot,
         nullptr,
         {},
         kMissing,
         "",
         {"tables"}},
        {"a trial for a table the catalogue lists, in another case",
         kDbTopSpeed,
         "ATX",
         nullptr,
         runsNot,
         "atx",
         {},
         kReadError,
         "no such thing",
         {"tables"}},
        {"a trial for a listed column",
         kDbTopSpeed,
         "STU",
         "Inactive",
         runsNot,
         "Stu",
         {u"SNUM", u"inactive"},
         kReadError,
         "column Inactive of table STU",
         {"tables", "columns of Stu"}},
        {"a trial for a column its listed table lacks",
         kDbTopSpeed,
         "STU",
         "Ghost",
         runsNot,
         "STU",
         {u"Snum"},
         kMissing,
         "",
         {"tables", "columns of STU"}},
        {"a trial for a column of a missing table",
         kDbTopSpeed,
         "NOPE",
         "Snum",
         runsNot,
         "STU",
         {u"Snum"},
         kMissing,
         "",
         {"tables"}},
        {"a caller's quotes are not part of the name",
         kDbTopSpeed,
         "\"atx\"",
         nullptr,
         runsNot,
         "ATX",
         {},
         kReadError,
         "no such thing",
         {"tables"}},
        {"a trial that ran and failed in its first fetch",
         kDbTopSpeed,
         "ATX",
         nullptr,
         fetchFails,
         nullptr,
         {},
         kReadError,
         "While checking the table ATX",
         {}},
        {"a field trial that ran and failed in its first fetch",
         kDbTopSpeed,
         "STU",
         "Snum",
         fetchFails,
         nullptr,
         {},
         kReadError,
         "While checking the column Snum of table STU",
         {}},
        {"a catalogue question that fails",
         kDbMySQL,
         "ATX",
         nullptr,
         runsNot,
         nullptr,
         {},
         kReadError,
         "no such thing",
         {}},
        {"a catalogue field question that fails",
         kDbMySQL,
         "STU",
         "Snum",
         runsNot,
         nullptr,
         {},
         kReadError,
         "no such thing",
         {}},
        {"a catalogue question without a row",
         kDbMySQL,
         "NOPE",
         nullptr,
         noRow,
         "NOPE",
         {},
         kMissing,
         "",
         {}},
        {"a catalogue answer whose walk breaks off",
         kDbMySQL,
         "ATX",
         nullptr,
         moveFails,
         nullptr,
         {},
         kReadError,
         "the connection broke",
         {}},
        {"a catalogue field answer whose walk breaks off",
         kDbMySQL,
         "STU",
         "Snum",
         moveFails,
         nullptr,
         {},
         kReadError,
         "the connection broke",
         {}},
        {"a value that cannot be read",
         kDbCADatacom,
         "ATX",
         nullptr,
         valueFails,
         nullptr,
         {},
         kReadError,
         "value not available",
         {}},
        {"a field value that cannot be read",
         kDbInformix,
         "STU",
         "Snum",
         valueFails,
         nullptr,
         {},
         kReadError,
         "value not available",
         {}},
        {"a question that runs", kDbTopSpeed, "STU", "Snum", Answer(), nullptr, {}, kExists, "", {}},
    };
    ado::ScopedFactory fake(db);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db.answer = [&c](const std::string &) { return c.answer; };
        db.catalogue->tables.clear();
        if (c.catalogueTable) {
            const std::string name = c.catalogueTable;
            db.catalogue->tables.push_back({std::u16string(name.begin(), name.end()), c.catalogueColumns});
        }
        db.catalogue->asked.clear();
        RecordingAccess access(c.type);
        access.SetQuoteFieldNames(true);
        std::string message;
        EXPECT_EQ(AskCheck(access, c.table, c.field, message), c.outcome);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(db.catalogue->asked, c.asked);
        EXPECT_EQ(db.openNow, 0) << "a check closes its record set";
        // The catalogue calls work throughout this test, so the warning about a driver without
        // them must not appear, not even after a read error.
        EXPECT_EQ(access.CountContaining("no catalogue functions"), 0);
    }
}

// The catalogue that judges a failed check is read after that failure, for every failed check: what
// an earlier read listed, or did not list, decides nothing later, whichever way the name changed in
// between. A check that passes reads no catalogue.
TEST_F(FakeChecks, EachFailedCheckReadsTheCatalogueAfresh) {
    using Catalogue = std::vector<std::pair<std::u16string, std::vector<std::u16string>>>;
    // One moment in the life of a changing database: what the catalogue lists, whether the trial
    // fails, and the outcome and catalogue calls that must follow.
    struct Step {
        const char *what;
        Catalogue catalogue; // as the database holds it at the check
        const char *table;
        const char *field; // null: a table check
        bool fails;        // the check's trial question fails
        CheckOutcome outcome;
        std::vector<std::string> asked;
    };
    const Catalogue start = {{u"STU", {u"Snum"}}, {u"TEA", {u"Tnum"}}};
    const Catalogue withAtp = {{u"STU", {u"Snum"}}, {u"TEA", {u"Tnum"}}, {u"ATP", {u"Snum"}}};
    const Catalogue withGhost = {{u"STU", {u"Snum", u"Ghost"}}, {u"TEA", {u"Tnum"}}};
    const Catalogue withoutTea = {{u"STU", {u"Snum"}}};
    // The order carries the meaning. ATP is missing, then listed, then missing again, and the
    // answer must follow each change. TEA is listed for one step and gone in the next, where the
    // check must stop after the list of tables. The last two steps pass their trials and must ask
    // the catalogue nothing.
    const Step steps[] = {
        {"a table away at the first check", start, "ATP", nullptr, true, kMissing, {"tables"}},
        {"the table back, but failing", withAtp, "ATP", nullptr, true, kReadError, {"tables"}},
        {"the table away again", start, "ATP", nullptr, true, kMissing, {"tables"}},
        {"a column its table lacks", start, "STU", "Ghost", true, kMissing, {"tables", "columns of STU"}},
        {"the column there, but failing",
         withGhost,
         "STU",
         "Ghost",
         true,
         kReadError,
         {"tables", "columns of STU"}},
        {"a listed column", start, "TEA", "Tnum", true, kReadError, {"tables", "columns of TEA"}},
        {"its table gone since", withoutTea, "TEA", "Tnum", true, kMissing, {"tables"}},
        {"a check that passes", withAtp, "ATP", nullptr, false, kExists, {}},
        {"a field check that passes", withGhost, "STU", "Ghost", false, kExists, {}},
    };
    ado::ScopedFactory fake(db);
    // One access object serves all the steps. A fresh one per step would hide a catalogue list
    // that was kept from an earlier check.
    RecordingAccess access(kDbTopSpeed);
    int failed = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        db.answer = [&step](const std::string &) {
            Answer a;
            a.fails = step.fails;
            return a;
        };
        db.catalogue->tables = step.catalogue;
        db.catalogue->asked.clear();
        std::string message;
        EXPECT_EQ(AskCheck(access, step.table, step.field, message), step.outcome) << message;
        if (step.outcome == kReadError) {
            EXPECT_NE(message.find("is in the driver's catalogue, but its check failed"), std::string::npos)
                << message;
        }
        EXPECT_EQ(db.catalogue->asked, step.asked);
        // Adds 1 for a step whose trial fails. Seven of the nine steps do, so seven lines about
        // reading the list of tables are expected below, also where the columns were read as well.
        failed += step.fails;
    }
    // Today's log lines of a missing name stay; the catalogue adds one line of its own per failed check.
    EXPECT_EQ(access.CountContaining("Reading the driver's catalogue of tables"), failed);

    // A catalogue call that fails, and a catalogue row that cannot be read, are failed reads.
    db.answer = [](const std::string &) {
        Answer a;
        a.fails = true;
        return a;
    };
    // The two ways in which the catalogue itself can break: the call raises, or it returns a row
    // whose values cannot be read. Neither may be taken for a list that lacks the name.
    struct Failure {
        const char *what;
        std::shared_ptr<ado::ComError> failure;
        bool failValues;
        const char *message;
    } failures[] = {
        {"the call", std::make_shared<ado::ComError>(ado::E_FAIL, u"Provider", u"catalogue down"), false,
         "catalogue down"},
        {"a row", nullptr, true, "unreadable catalogue"},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.what);
        db.catalogue->failure = f.failure;
        db.catalogue->failValues = f.failValues;
        RecordingAccess fresh(kDbTopSpeed);
        // A try block instead of EXPECT_THROW, because the text is checked in two parts: what was
        // being read, and the driver's own words. Reaching ADD_FAILURE means that the check gave
        // an answer when it should have raised.
        try {
            fresh.DoTableExists("MEW");
            ADD_FAILURE() << "answered";
        } catch (const SourceReadError &error) {
            EXPECT_NE(
                std::string(error.what()).find("While reading the driver's catalogue for the table MEW"),
                std::string::npos)
                << error.what();
            EXPECT_NE(std::string(error.what()).find(f.message), std::string::npos) << error.what();
        }
    }
}

TEST_F(FakeChecks, ADriverWithoutCatalogueFunctionsKeepsTodaysAnswerAndWarnsOnce) {
    ado::ScopedFactory fake(db);
    db.answer = [](const std::string &) {
        Answer a;
        a.fails = true;
        return a;
    };
    // ATX is listed on purpose. With a working catalogue its failed check would be a read error,
    // so the answer false below comes from the lack of the functions and not from a missing name.
    db.catalogue->tables = {{u"ATX", {u"Snum"}}};
    // The error code is what counts: "feature not available" makes the layer go on without the
    // catalogue, while the E_FAIL of the test before had to stop the check.
    db.catalogue->failure = std::make_shared<ado::ComError>(
        ado::MakeAdoError(ado::adErrFeatureNotAvailable, u"ADODB.Connection"));
    RecordingAccess access(kDbTopSpeed);
    EXPECT_FALSE(access.DoTableExists("ATX"));
    EXPECT_FALSE(access.DoTableExists("ATP"));
    EXPECT_FALSE(access.DoFieldExists("ATX", "Snum"));
    // Three failed checks on one object give one warning, so the object has to remember what it
    // learned from the first of them.
    EXPECT_EQ(access.CountContaining("no catalogue functions"), 1);
    EXPECT_TRUE(access.Logged(
        4,
        "The ODBC driver has no catalogue functions: a table or column whose check fails is taken as missing, although the failure may be a read error."));
    // The first check asks for the tables, is refused, tries the columns of ATX in their place and
    // is refused again. The two checks after it ask nothing more, which leaves two calls in all.
    EXPECT_EQ(db.catalogue->asked, (std::vector<std::string>{"tables", "columns of ATX"}))
        << "the driver is asked once for each function";
}

// A driver that lacks one catalogue function keeps the other. Without SQLColumns the table list still
// judges every failed table check and every column of a table it does not list; the column of a
// listed table is missing only when a query of its table, without rows, runs and has no such column;
// when that query fails, the check fails with the query's own failure. Without SQLTables every
// failed check keeps today's answer, with the one warning.
TEST_F(FakeChecks, ADriverWithoutOneCatalogueFunctionKeepsTheOther) {
    const char *const noSqlColumns =
        "The ODBC driver has no SQLColumns: a column whose check fails is looked for among the columns of a query of its table.";
    const char *const noCatalogue = "no catalogue functions";
    // The result of a query without rows still names its columns. The check needs just these
    // names, so the answer has column names and no records.
    Answer columns;
    columns.rows.clear();
    columns.columnNames = {u"Snum", u"LName"};
    // Has a failure text of its own, different from the default, so that the test can tell which
    // of two failed queries an error message quotes.
    Answer unreadable;
    unreadable.fails = true;
    unreadable.failure = u"database table is locked";
    // One check on a driver with a gap. `asked` depends on the steps before it, since an access
    // object that was refused a function does not ask for it again.
    struct Step {
        const char *what;
        const char *table;
        const char *field; // null: a table check
        Answer probe;      // the answer of a query of the table's columns
        CheckOutcome outcome;
        const char *message; // part of the error's text
        std::vector<std::string> asked;
        // Null means that the check must end with its trial. Otherwise this is the exact second
        // query, whose WHERE 1=0 fetches the column names without reading a row.
        const char *probed; // the query of the table's columns, when one is asked
    };
    struct Driver {
        const char *what;
        std::set<int> lacking;
        std::vector<Step> steps;
        int warnings; // of a driver without catalogue functions
    };
    // Steps within a driver build on each other. Without SQLColumns, the first step meets the
    // refusal, and later ones go from the list of tables straight to a query of the table. Without
    // SQLTables, the first step asks for the tables once, and from then on the columns of the
    // name, as given and in lower case, show whether the table is there. Without either, the
    // second step asks nothing.
    const Driver drivers[] = {
        {"without SQLColumns",
         {ado::adSchemaColumns},
         {
             {"a column its table lacks",
              "STU",
              "Ghost",
              columns,
              kMissing,
              "",
              {"tables", "columns of STU"},
              "SELECT * FROM STU WHERE 1=0"},
             {"a listed table that fails",
              "MED",
              nullptr,
              columns,
              kReadError,
              "The table MED is in the driver's catalogue, but its check failed: ",
              {"tables"},
              nullptr},
             {"a table not listed", "NOPE", nullptr, columns, kMissing, "", {"tables"}, nullptr},
             {"a column of a table not listed", "NOPE", "Snum", columns, kMissing, "", {"tables"}, nullptr},
             {"a column its table has, in another case",
              "STU",
              "lname",
              columns,
              kReadError,
              "The column lname of table STU is among the columns of its table, but its check failed: ",
              {"tables"},
              "SELECT * FROM STU WHERE 1=0"},
             {"a column of a table that cannot be read",
              "MED",
              "Snum",
              unreadable,
              kReadError,
              "While checking the column Snum of table MED, reading the table's columns failed: ",
              {"tables"},
              "SELECT * FROM MED WHERE 1=0"},
         },
         0},
        {"without SQLTables",
         {ado::adSchemaTables},
         {
             {"a table its column catalogue lists",
              "MED",
              nullptr,
              columns,
              kReadError,
              "The table MED is in the driver's catalogue, but its check failed: ",
              {"tables", "columns of MED", "columns of med"},
              nullptr},
             {"a table with no column in the catalogue",
              "NOPE",
              nullptr,
              columns,
              kMissing,
              "",
              {"columns of NOPE", "columns of nope"},
              nullptr},
             {"a listed column",
              "STU",
              "LName",
              columns,
              kReadError,
              "The column LName of table STU is in the driver's catalogue, but its check failed: ",
              {"columns of STU", "columns of stu"},
              nullptr},
             {"a column its table lacks",
              "STU",
              "Ghost",
              columns,
              kMissing,
              "",
              {"columns of STU", "columns of stu"},
              nullptr},
         },
         0},
        {"without either",
         {ado::adSchemaTables, ado::adSchemaColumns},
         {
             {"a failing table",
              "MED",
              nullptr,
              columns,
              kMissing,
              "",
              {"tables", "columns of MED"},
              nullptr},
             {"a failing column", "STU", "LName", columns, kMissing, "", {}, nullptr},
         },
         1},
    };
    ado::ScopedFactory fake(db);
    db.catalogue->tables = {{u"STU", {u"Snum", u"LName"}}, {u"MED", {u"Snum"}}};
    for (const Driver &driver : drivers) {
        SCOPED_TRACE(driver.what);
        db.catalogue->lacking = driver.lacking;
        // One object per driver and not per step: what it learns about the missing function has to
        // last through the driver's steps, and the warnings are counted over all of them.
        RecordingAccess access(kDbTopSpeed);
        for (const Step &step : driver.steps) {
            SCOPED_TRACE(step.what);
            // Every check's trial fails; the query of a table's columns answers as the step says.
            db.answer = [&step](const std::string &sql) {
                // Matches the start of the text, with regard to case. The trials must not begin
                // this way, or they would get the probe's answer instead of failing.
                if (sql.rfind("SELECT * FROM ", 0) == 0)
                    return step.probe;
                Answer a;
                a.fails = true;
                return a;
            };
            db.catalogue->asked.clear();
            db.opened.clear();
            std::string message;
            EXPECT_EQ(AskCheck(access, step.table, step.field, message), step.outcome) << message;
            EXPECT_NE(message.find(step.message), std::string::npos) << message;
            EXPECT_EQ(db.catalogue->asked, step.asked);
            // The trial, and the query of the table's columns when the step has one.
            ASSERT_EQ(db.opened.size(), step.probed ? 2u : 1u);
            // The probe has to be the second query, after the trial that failed. The size was
            // asserted just above, so the index is valid.
            if (step.probed) {
                EXPECT_EQ(db.opened[1], step.probed);
            }
            // A query of the columns that fails is told by its own failure: the check's ("no such
            // thing") is what led to it, not why the run fails.
            if (step.probed && step.probe.fails) {
                EXPECT_NE(message.find("Description = database table is locked"), std::string::npos)
                    << message;
                EXPECT_EQ(message.find("no such thing"), std::string::npos) << message;
            }
            EXPECT_EQ(db.openNow, 0) << "the check and its query close their record sets";
        }
        EXPECT_EQ(access.CountContaining(noCatalogue), driver.warnings);
        // The SQLColumns line belongs to a driver that still lists its tables.
        EXPECT_EQ(access.CountContaining(noSqlColumns),
                  driver.lacking == std::set<int>{ado::adSchemaColumns} ? 1 : 0);
    }
}

TEST_F(FakeChecks, TypesThatAnswerWithoutAQuestion) {
    ado::ScopedFactory fake(db);
    // This type sends no SQL. Its table check logs the name and a fixed line, its field check logs
    // nothing at all, and both answer false.
    RecordingAccess xbase(kDbDBaseXBase);
    EXPECT_FALSE(xbase.DoTableExists("STU"));
    EXPECT_EQ(xbase.Messages(9),
              (std::vector<std::string>{"Table Exists query:STU", "Need to define USE_XBASE!!"}));
    xbase.lines.clear();
    EXPECT_FALSE(xbase.DoFieldExists("STU", "NAME"));
    EXPECT_TRUE(xbase.lines.empty());

    // Type 23 says yes to each name it is asked about and opens no query. Its schema log consists
    // of the heading alone, without the line about a missing schema query.
    RecordingAccess any(23);
    EXPECT_TRUE(any.DoTableExists("NOPE"));
    EXPECT_TRUE(any.DoFieldExists("NOPE", "GHOST"));
    EXPECT_TRUE(db.opened.empty());

    any.lines.clear();
    EXPECT_TRUE(any.LogSchema());
    EXPECT_EQ(any.Messages(9), (std::vector<std::string>{"Logging Schema..."}));
}

TEST_F(FakeChecks, PostgresCountModeServesOneCheck) {
    ado::ScopedFactory fake(db);
    RecordingAccess access(kDbPostgres);
    // Set once, but two checks follow: the first counts the rows of the table, the second is back
    // at pg_tables. A caller who wants the count again has to set the mode again before each
    // check.
    access.SetPostgresCountMode(true);
    EXPECT_TRUE(access.DoTableExists("STU"));
    EXPECT_TRUE(access.DoTableExists("STU"));
    EXPECT_EQ(db.opened,
              (std::vector<std::string>{
                  "SELECT COUNT(*) FROM STU",
                  "SELECT tablename FROM pg_tables WHERE tableowner = current_user AND tablename = 'STU'",
              }));
}

TEST_F(FakeChecks, TheObjectsOwnQueryIsLeftInPlace) {
    ado::ScopedFactory fake(db);
    RecordingAccess access(kDbMySQL);
    ASSERT_EQ(access.RunQuery("SELECT own"), 0);
    ado::Recordset *own = access.GetRecordset();
    ASSERT_NE(own, nullptr);
    // Three records make the check walk its result. If it worked on the object's own record set,
    // that one would be moved or closed.
    db.answer = [](const std::string &) {
        Answer a;
        a.rows = {1, 2, 3};
        return a;
    };
    EXPECT_TRUE(access.DoFieldExists("STU", "NAME"));
    EXPECT_TRUE(access.DoTableExists("STU"));
    // Compares the pointer as well as the state: a check that closed the query and opened it again
    // would leave another object. One open set at the end is the object's own; those of the two
    // checks are closed.
    EXPECT_EQ(access.GetRecordset(), own);
    EXPECT_EQ(own->State(), ado::adStateOpen);
    EXPECT_EQ(db.openNow, 1);
}

TEST_F(FakeChecks, SchemaLogNamesEveryColumnType) {
    // An ADO type code with the name the log gives it. Codes 1 and 137, placed at the end, have no
    // name and must give the fallback text.
    struct TypeCase {
        int type;
        const char *name;
    } types[] = {
        {0, "Empty"},
        {2, "SmallInt"},
        {3, "Integer"},
        {4, "Single"},
        {5, "Double"},
        {6, "Currency"},
        {7, "Date"},
        {8, "BSTR"},
        {9, "Dispatch"},
        {10, "Error"},
        {11, "Boolean"},
        {12, "Variant"},
        {13, "Unknown"},
        {14, "Decimal"},
        {16, "TinyInt"},
        {17, "UnsignedTinyInt"},
        {18, "UnsignedSmallInt"},
        {19, "UnsignedInt"},
        {20, "Big Int"},
        {21, "UnsignedBigInt"},
        {64, "File Time"},
        {72, "GUID"},
        {128, "Binary"},
        {129, "Char"},
        {130, "WChar"},
        {131, "Numeric"},
        {132, "User Defined"},
        {133, "DBDate"},
        {134, "DBTime"},
        {135, "DBTimeStamp"},
        {136, "Chapter"},
        {138, "Prop Variant"},
        {139, "Var Numeric"},
        {200, "VarChar"},
        {201, "LongVarChar"},
        {202, "VarWChar"},
        {203, "LongVarWChar"},
        {204, "VarBinary"},
        {205, "LongVarBinary"},
        {8192, "Array"},
        {1, "UNKNOWN!"},
        {137, "UNKNOWN!"},
    };
    ado::ScopedFactory fake(db);
    // Makes one result with a column for each entry, in the order of the table, so that column i
    // has the type of entry i.
    db.answer = [&types](const std::string &) {
        Answer a;
        a.columnTypes.clear();
        for (const TypeCase &t : types)
            a.columnTypes.push_back(t.type);
        return a;
    };
    RecordingAccess access(kDbMSSQL);
    ASSERT_EQ(access.RunQuery("SELECT everything"), 0);
    // DataTypeName takes the number of a column, not a type code. Column 1, for example, has type
    // 2 and must answer SmallInt.
    for (size_t i = 0; i < std::size(types); ++i)
        EXPECT_STREQ(access.DataTypeName(static_cast<int>(i)).GetText(), types[i].name) << types[i].type;
    // The table has 42 entries, so index 42 is one past the last column and must raise instead of
    // naming a type.
    EXPECT_THROW(access.DataTypeName(static_cast<int>(std::size(types))), XException);
}

TEST_F(FakeChecks, SchemaQueryOfEachDatabaseType) {
    struct Case {
        int type;
        const char *sql;
    } cases[] = {
        {5,
         "SELECT sysobjects.name as table_name, syscolumns.name as column_name FROM syscolumns JOIN sysobjects ON syscolumns.id=sysobjects.id"},
        {15,
         "SELECT sysobjects.name as table_name, syscolumns.name as column_name FROM syscolumns JOIN sysobjects ON syscolumns.id=sysobjects.id"},
        {6, "SELECT table_name as table_name, column_name as column_name FROM information_schema.COLUMNS C"},
        {7, "SELECT name as table_name, sql as column_name FROM sqlite_master "},
        {10,
         "SELECT relname as table_name, attname as column_name FROM pg_class, pg_attribute WHERE pg_class.oid = attrelid  AND attnum > 0"},
        {12, "SELECT table_name as table_name, column_name as column_name FROM all_tab_columns "},
        // No schema query: nothing runs, so no driver error reaches the log.
        {1, ""},
        {9, ""},
        {16, ""},
        {19, ""},
        {21, ""},
    };
    ado::ScopedFactory fake(db);
    db.answer = [](const std::string &) {
        Answer a;
        a.rows.clear();
        return a;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        RecordingAccess access(c.type);
        db.opened.clear();
        EXPECT_TRUE(access.LogSchema());
        // LogSchema must let go of its record set, also when the query gave no rows, so that later
        // calls do not take it for a query of the caller.
        EXPECT_EQ(access.GetRecordset(), nullptr);
        if (*c.sql) {
            EXPECT_EQ(db.opened, (std::vector<std::string>{c.sql}));
            EXPECT_TRUE(access.Logged(7, c.sql));
        } else {
            EXPECT_TRUE(db.opened.empty());
            // The complete log down to level 9: the heading and the explanation. An extra line
            // would show that something was sent to the driver after all.
            EXPECT_EQ(access.Messages(9), (std::vector<std::string>{"Logging Schema...", kNoSchemaQuery}));
        }
    }
    // A schema query that fails leaves the operation; the caller swallows it.
    db.answer = [](const std::string &) {
        Answer a;
        a.fails = true;
        return a;
    };
    RecordingAccess failing(kDbMSSQL);
    EXPECT_THROW(failing.LogSchema(), XException);
    // The record set has to be gone after the exception too, so the release must not depend on
    // reaching the normal end of the operation.
    EXPECT_EQ(failing.GetRecordset(), nullptr);
}

// Ids that have no row of their own (and 22 and 23, which the checks alone know) answer every other
// question as an unknown type: no name, no connection string, no date literal, no schema query.
TEST_F(FakeChecks, IdsWithoutARowOfTheirOwnAreUnknownTypes) {
    ado::ScopedFactory fake(db);
    db.answer = [](const std::string &) {
        Answer a;
        a.rows.clear();
        return a;
    };
    for (int type : {22, 23, 24, 99, -1}) {
        SCOPED_TRACE(type);
        RecordingAccess access(type);
        EXPECT_STREQ(access.DatabaseTypeName().GetText(), "");
        // Written out as a try block because the text of the error is part of the test;
        // EXPECT_THROW would check the type alone.
        try {
            access.BuildConnectionString("DS", "u", "p");
            ADD_FAILURE() << "a connection string was built";
        } catch (const XException &error) {
            EXPECT_STREQ(error.what(),
                         "Database type not yet defined for BuildConnectionString, please define.");
        }
        XDate date;
        date.SetYMD(2013, 1, 2);
        EXPECT_THROW(access.SQLDate(date, 0), XException);
        // Type 23 has no such explanation to look for: its schema log stops after the heading, as
        // TypesThatAnswerWithoutAQuestion shows.
        if (type == 23)
            continue;
        db.opened.clear();
        EXPECT_TRUE(access.LogSchema());
        EXPECT_TRUE(db.opened.empty());
        EXPECT_TRUE(access.Logged(7, kNoSchemaQuery));
    }
}

// ---- SQLite through ODBC ----

class SqliteChecks : public ::testing::Test {
protected:
    // Runs before each test. STU has a row and a column, desc$, that some types can only ask for
    // in quotes; EMPTY separates a table without rows from one that is missing; STUVIEW checks
    // that a view counts as a table. The statements are plain CREATEs, so the database must not
    // hold these names yet.
    void SetUp() override {
        dsn.Exec("CREATE TABLE STU (NAME TEXT, \"desc$\" INTEGER); INSERT INTO STU VALUES ('Ann', 1);"
                 "CREATE TABLE EMPTY (NAME TEXT);"
                 "CREATE VIEW STUVIEW AS SELECT NAME FROM STU;");
    }
    XString ConnectionString() const { return dsn.ConnectionString().c_str(); }
    OdbcTestDsn dsn;
};

TEST_F(SqliteChecks, PresentTablesAndColumnsPassAndMissingOnesFail) {
    // Every type whose question SQLite can answer; a double-quoted column must not pass for a missing
    // column, which SQLite would otherwise read as a string.
    struct Case {
        // With quoting on, the column is written with its table, as in Select STU."GHOST" From STU
        // Where 1=0. The prefix makes it a column reference, which SQLite rejects when the column
        // is missing; a bare "GHOST" could be read as a string and would then pass.
        int type;
        bool quoteFields;
    } cases[] = {{1, false}, {3, false},  {4, false},  {7, false},  {14, false}, {19, false},
                 {19, true}, {20, false}, {21, false}, {22, false}, {9, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.quoteFields ? " quoted" : ""));
        RecordingAccess access(c.type);
        access.SetQuoteFieldNames(c.quoteFields);
        // With false as the last argument each call opens a connection and closes it again, so
        // every line here stands on its own and tests the whole way from the connection string to
        // the answer.
        EXPECT_TRUE(access.TableExists(ConnectionString(), "STU", false));
        EXPECT_FALSE(access.TableExists(ConnectionString(), "NOPE", false));
        EXPECT_TRUE(access.FieldExists(ConnectionString(), "STU", "NAME", false));
        EXPECT_FALSE(access.FieldExists(ConnectionString(), "STU", "GHOST", false));
        EXPECT_FALSE(access.FieldExists(ConnectionString(), "NOPE", "NAME", false));
        // A column of an empty table exists as much as one of a full table.
        EXPECT_TRUE(access.FieldExists(ConnectionString(), "EMPTY", "NAME", false));
        // The name desc$ is tried only where the type quotes its columns; no result is laid down
        // for the unquoted form.
        if (c.quoteFields) {
            EXPECT_TRUE(access.FieldExists(ConnectionString(), "STU", "desc$", false));
        }
    }
}

TEST_F(SqliteChecks, TheSqliteCatalogueAnswersForViewsAndIgnoresCase) {
    RecordingAccess access(kDbSQLite);
    // The Do checks work on an open connection and do not make one, unlike TableExists and
    // FieldExists, which take the connection string.
    access.Connect(ConnectionString());
    EXPECT_TRUE(access.DoTableExists("STUVIEW"));
    EXPECT_TRUE(access.DoTableExists("stu"));
    EXPECT_TRUE(access.DoTableExists("EMPTY")) << "a table without rows still exists";
    // The apostrophe is doubled in the query, so the whole text is looked up as one odd table name
    // and not found. The next line shows that STU is still there afterwards.
    EXPECT_FALSE(access.DoTableExists("STU'; DROP TABLE STU; --"));
    EXPECT_TRUE(access.DoTableExists("STU"));
    EXPECT_TRUE(access.DoFieldExists("stu", "name"));
    EXPECT_TRUE(access.DoFieldExists("STUVIEW", "NAME"));
    EXPECT_TRUE(access.DoFieldExists("STU", "desc$"));
    EXPECT_TRUE(access.DoFieldExists("EMPTY", "NAME"));
    EXPECT_FALSE(access.DoFieldExists("EMPTY", "GHOST"));
    // Here too the apostrophe is part of the name: the column NAME' does not exist, although NAME
    // does.
    EXPECT_FALSE(access.DoFieldExists("STU", "NAME'"));
}

TEST_F(SqliteChecks, ChecksLeaveTheConnectionAsTheyFoundItOrAsAsked) {
    RecordingAccess access(kDbSQLite);
    EXPECT_TRUE(access.TableExists(ConnectionString(), "STU", false));
    EXPECT_FALSE(access.IsConnected());
    // The last argument asks for the connection to be kept after the check. It is kept here, which
    // also sets up the next case, where a connection is already open.
    EXPECT_TRUE(access.FieldExists(ConnectionString(), "STU", "NAME", true));
    EXPECT_TRUE(access.IsConnected());
    // An open connection stays open, whatever the caller asks.
    EXPECT_TRUE(access.TableExists("DSN=ignored", "STU", false));
    EXPECT_TRUE(access.IsConnected());
    // Needed for the cases below: with a connection open the connection string is not used, so a
    // bad source name would go unnoticed.
    access.Disconnect();

    // A connection that cannot be made is the caller's failure, not a missing table.
    EXPECT_THROW(access.TableExists("DSN=NoSuchSource", "STU", false), XException);
    EXPECT_THROW(access.FieldExists("DSN=NoSuchSource", "STU", "NAME", false), XException);
}

// The SQLite driver made to lack SQLColumns, or both catalogue functions, with a table MED that is a
// view over a table that is gone: every query of it fails. The table list still tells that MED is
// there, so its checks fail as reads; a column its table really lacks is found missing by a query of
// the table's columns. Without either function, the old answer (missing) stands, with its warning.
TEST_F(SqliteChecks, ADriverWithoutSqlColumnsStillJudgesByItsTableList) {
    // SQLite keeps a view whose table has been dropped and still lists it, but each query of it
    // fails with "no such table: main.gone". This gives a real name that is there and cannot be
    // read.
    dsn.Exec("CREATE TABLE gone (Snum TEXT); CREATE VIEW MED AS SELECT * FROM gone; DROP TABLE gone;");
    // A check with its two outcomes. The MED cases are where they differ: with the list of tables
    // the failure is a read error, and without either function it falls back to missing.
    struct Case {
        const char *table;
        const char *field; // null: a table check
        CheckOutcome withTables;
        CheckOutcome withNeither;
    } cases[] = {
        {"STU", "GHOST", kMissing, kMissing},  {"MED", nullptr, kReadError, kMissing},
        {"MED", "Snum", kReadError, kMissing}, {"NOPE", nullptr, kMissing, kMissing},
        {"NOPE", "NAME", kMissing, kMissing},  {"STU", "NAME", kExists, kExists},
    };
    for (const bool neither : {false, true}) {
        SCOPED_TRACE(neither ? "without either" : "without SQLColumns");
        LackingCatalogueFactory driver(neither ? std::set<int>{ado::adSchemaTables, ado::adSchemaColumns}
                                               : std::set<int>{ado::adSchemaColumns});
        // Declared after the factory it installs and before the access object, so on leaving the
        // block the access object goes first and the factory last.
        ado::ScopedFactory installed(driver);
        RecordingAccess access(kDbTopSpeed);
        access.SetQuoteFieldNames(true);
        access.Connect(ConnectionString());
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.table) + "." + (c.field ? c.field : ""));
            std::string message;
            EXPECT_EQ(AskCheck(access, c.table, c.field, message), neither ? c.withNeither : c.withTables);
            // AskCheck fills the message on a read error alone. Each such error in this table
            // comes from MED, so it has to carry SQLite's own words about the dropped table.
            if (!message.empty()) {
                EXPECT_NE(message.find("no such table: main.gone"), std::string::npos) << message;
            }
        }
        EXPECT_EQ(access.CountContaining("no catalogue functions"), neither ? 1 : 0);
        // Each missing function is asked for once.
        EXPECT_EQ(std::count(driver.asked.begin(), driver.asked.end(), ado::adSchemaColumns), 1);
        // Five of the six cases fail their trial, and each failure reads the list of tables anew;
        // STU.NAME passes and reads nothing. When both functions are lacking, the first refusal is
        // remembered and one call is all there is.
        EXPECT_EQ(std::count(driver.asked.begin(), driver.asked.end(), ado::adSchemaTables), neither ? 1 : 5);
    }
}

TEST_F(SqliteChecks, SchemaLog) {
    // Leaves STU as the one entry of sqlite_master, so the expected log has a single row after the
    // two lines for the column types.
    dsn.Exec("DROP VIEW STUVIEW; DROP TABLE EMPTY;");
    RecordingAccess access(kDbSQLite);
    access.Connect(ConnectionString());
    // Connecting may log lines of its own, and the comparison below covers the whole list.
    access.lines.clear();
    EXPECT_TRUE(access.LogSchema());
    const std::vector<std::string> expected = {
        "Logging Schema...",
        "SELECT name as table_name, sql as column_name FROM sqlite_master ",
        "table_name - LongVarChar",
        "column_name - LongVarChar",
        "STU::CREATE TABLE STU (NAME TEXT, \"desc$\" INTEGER)",
    };
    EXPECT_EQ(access.Messages(7), expected);
    EXPECT_EQ(access.GetRecordset(), nullptr);
    // With the record set released the object reports no columns, so nothing of the schema query
    // is left for a later caller to read.
    EXPECT_EQ(access.GetFieldCount(), 0);

    // The type a TVK database is read as has no schema query: the log says so and nothing fails at
    // the driver (an empty query would log "Invalid string or buffer length").
    RecordingAccess topSpeed(kDbTopSpeed);
    topSpeed.Connect(ConnectionString());
    topSpeed.lines.clear();
    EXPECT_TRUE(topSpeed.LogSchema());
    EXPECT_EQ(topSpeed.Messages(9), (std::vector<std::string>{"Logging Schema...", kNoSchemaQuery}));
    // Finding no schema query for the type is not an error and must leave the connection open and
    // usable.
    EXPECT_TRUE(topSpeed.IsConnected());
    EXPECT_EQ(topSpeed.GetRecordset(), nullptr);
}

TEST_F(SqliteChecks, ColumnsOfATableAreLoggedThroughASecondAccessObject) {
    RecordingAccess access(kDbSQLite);
    access.Connect(ConnectionString());
    ODBCTable stu("STU", "s");
    ODBCTable nope("NOPE", "n");
    // Cleared after connecting, so that the list below holds only what the three calls log: the
    // heading and columns of STU, the heading alone for the table that does not exist, and nothing
    // for the null pointer.
    access.lines.clear();
    access.LogTableContents(&stu);
    access.LogTableContents(&nope);
    access.LogTableContents(nullptr);
    EXPECT_EQ(access.Messages(9),
              (std::vector<std::string>{"STU contents:", "NAME", "desc$", "NOPE contents:"}));
    // Messages(9) accepts lower levels as well, so the exact level of these lines is tested
    // separately.
    for (const LogLine &line : access.lines)
        EXPECT_EQ(line.level, 8);
    // The columns are read over another access object, and when that one is done this object's
    // connection must still be open.
    EXPECT_TRUE(access.IsConnected());
}

} // namespace
