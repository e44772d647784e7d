// The SELECT text the access layer builds from a declared query model, per database type: FROM list
// and aliases, the MSSQL lock hint, conditions with their nesting and conjunctions, literals, orders,
// computed columns, the options nothing in the program changes, and the ANSI join form.
#include "dataaccess/odbccondition.h"
#include "dataaccess/odbcdataaccess.h"
#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"
#include "libraries/core/xexception.h"

#include "support/exceptiontext.h"

#include <gtest/gtest.h>

#include <QObject>

#include <functional>
#include <string>
#include <vector>

namespace {

using testsupport::Text;

struct LogLine {
    int level;
    std::string message;
    std::string source;
};

// An access object without existence checks whose log lines are kept.
class QueryAccess : public ODBCDataAccess {
public:
    explicit QueryAccess(int databaseType, bool quoteFields = true) : ODBCDataAccess(0, databaseType) {
        SetQuoteFieldNames(quoteFields);
        m_logged = QObject::connect(
            this, &AppTaskBase::writeLog, [this](int level, QString message, QString source) {
                log.push_back({level, message.toLatin1().toStdString(), source.toLatin1().toStdString()});
            });
    }
    // The base destructors still log; their lines must not reach the destroyed list.
    ~QueryAccess() override { QObject::disconnect(m_logged); }
    bool Logged(int level, const std::string &message, const std::string &source = std::string()) const {
        for (const LogLine &line : log)
            if (line.level == level && line.message == message && line.source == source)
                return true;
        return false;
    }
    std::vector<LogLine> log;

private:
    QMetaObject::Connection m_logged;
};

// The model of the system's own example: students joined to their phone rows.
void StudentPhones(QueryAccess &db) {
    ODBCTable *students = db.AddTable("STU", "students", true);
    ODBCTable *phone = db.AddTable("SCT", "phone", true);
    ODBCField *snum = db.AddField(students, "Snum");
    db.AddField(phone, "Type");
    db.AddField(phone, "Contact");
    ODBCField *num = db.AddField(phone, "Num");
    ODBCField *who = db.AddField(phone, "Who");
    db.AddCondition("", snum, "=", num, 0);
    db.AddValueCondition("AND", who, "=", "'STU'", 0);
    db.AddOrder(snum, false);
}

// Four value conditions a-d on one table, conjunctions "", "AND", "OR", "AND", at the given levels.
std::function<void(QueryAccess &)> Nested(std::vector<int> levels) {
    return [levels](QueryAccess &db) {
        ODBCTable *t = db.AddTable("T", "t", true);
        const char *names[] = {"a", "b", "c", "d"};
        const char *conjunctions[] = {"", "AND", "OR", "AND"};
        for (int i = 0; i < 4; ++i)
            db.AddValueCondition(conjunctions[i], db.AddField(t, names[i]), "=", XString(i + 1), levels[i]);
    };
}

struct Case {
    const char *what;
    int databaseType;
    bool quoteFields;
    std::function<void(QueryAccess &)> declare;
    std::string expected;
};

const char kExampleSelect[] =
    "SELECT students.\"Snum\", phone.\"Type\", phone.\"Contact\", phone.\"Num\", phone.\"Who\"";

TEST(QueryText, SelectTextOfDeclaredModels) {
    const std::string example = kExampleSelect;
    const std::string exampleWhere =
        " WHERE students.\"Snum\" = phone.\"Num\" AND phone.\"Who\" = 'STU' ORDER BY students.\"Snum\"";
    const std::vector<Case> cases = {
        {"example, Top Speed", 19, true, StudentPhones,
         example + " FROM STU students, SCT phone " + exampleWhere},
        {"example, SQLite", 7, true, StudentPhones,
         example + " FROM STU students, SCT phone " + exampleWhere},
        {"example, Postgres", 10, true, StudentPhones,
         example + " FROM STU students, SCT phone " + exampleWhere},
        {"example, Access (text as usual)", 9, true, StudentPhones,
         example + " FROM STU students, SCT phone " + exampleWhere},
        {"example, MSSQL: lock hint per table", 5, true, StudentPhones,
         example + " FROM STU students WITH (NOLOCK) , SCT phone WITH (NOLOCK)  " + exampleWhere},
        {"one table, nothing else: a trailing blank", 19, false,
         [](QueryAccess &db) {
             ODBCTable *t = db.AddTable("TEA", "t", true);
             db.AddField(t, "Tnum");
             db.AddField(t, "Lname");
         },
         "SELECT t.Tnum, t.Lname FROM TEA t "},
        {"alias equal to the name: written once in FROM", 19, true,
         [](QueryAccess &db) { db.AddField(db.AddTable("STU", "STU", true), "Snum"); },
         "SELECT STU.\"Snum\" FROM STU "},
        {"empty alias takes the name", 19, true,
         [](QueryAccess &db) { db.AddField(db.AddTable("STU", "", true), "Snum"); },
         "SELECT STU.\"Snum\" FROM STU "},
        {"FROM name written, empty alias takes it", 19, true,
         [](QueryAccess &db) { db.AddField(db.AddTable("stu", "", true, "STU2"), "Snum"); },
         "SELECT STU2.\"Snum\" FROM STU2 "},
        {"FROM name with an alias", 19, true,
         [](QueryAccess &db) { db.AddField(db.AddTable("stu", "students", true, "dbo.STU"), "Snum"); },
         "SELECT students.\"Snum\" FROM dbo.STU students "},
        {"levels 0 1 0 0", 19, false, Nested({0, 1, 0, 0}),
         "SELECT t.a, t.b, t.c, t.d FROM T t  WHERE t.a = 1 AND (t.b = 2 OR t.c = 3) AND t.d = 4"},
        {"levels 0 1 1 0", 19, false, Nested({0, 1, 1, 0}),
         "SELECT t.a, t.b, t.c, t.d FROM T t  WHERE t.a = 1 AND (t.b = 2 OR t.c = 3 AND t.d = 4)"},
        {"levels 0 1 1 1: closed after the last", 19, false, Nested({0, 1, 1, 1}),
         "SELECT t.a, t.b, t.c, t.d FROM T t  WHERE t.a = 1 AND (t.b = 2 OR t.c = 3 AND t.d = 4)"},
        {"levels 0 2 0 0: one parenthesis per step", 19, false, Nested({0, 2, 0, 0}),
         "SELECT t.a, t.b, t.c, t.d FROM T t  WHERE t.a = 1 AND (t.b = 2 OR t.c = 3) AND t.d = 4"},
        {"first conjunction \"AND (\" keeps its group open", 19, true,
         [](QueryAccess &db) {
             ODBCField *wd = db.AddField(db.AddTable("STU", "s", true), "Wd");
             db.AddValueCondition("AND (", wd, ">", "x", 0);
             db.AddValueCondition("OR", wd, "=", "y)", 0);
         },
         "SELECT s.\"Wd\" FROM STU s  WHERE ( s.\"Wd\" > x OR s.\"Wd\" = y)"},
        {"first conjunction \"(\"", 19, true,
         [](QueryAccess &db) {
             ODBCField *wd = db.AddField(db.AddTable("STU", "s", true), "Wd");
             db.AddValueCondition("(", wd, "=", "0", 0);
             db.AddValueCondition("OR", wd, ">", "5)", 0);
         },
         "SELECT s.\"Wd\" FROM STU s  WHERE ( s.\"Wd\" = 0 OR s.\"Wd\" > 5)"},
        {"first conjunction \"AND\" is not written", 19, true,
         [](QueryAccess &db) {
             db.AddValueCondition("AND", db.AddField(db.AddTable("STU", "s", true), "Wd"), "=", "0", 0);
         },
         "SELECT s.\"Wd\" FROM STU s  WHERE s.\"Wd\" = 0"},
        {"computed column, ordered by its alias", 19, true,
         [](QueryAccess &db) {
             ODBCTable *t = db.AddTable("TEA", "t", true);
             db.AddField(t, "Tnum");
             ODBCField *name = db.AddField(t, "Tname");
             ODBCField *order1 = db.AddExpressionField("case", name, "when '' then 1 else 0 end", "order1");
             db.AddOrder(order1, false);
             db.AddOrder(name, true);
             db.SetDistinct(true);
         },
         "SELECT DISTINCT t.\"Tnum\", t.\"Tname\", case t.\"Tname\" when '' then 1 else 0 end as order1 FROM TEA t  ORDER BY order1, t.\"Tname\" DESC"},
        {"prefix without suffix closes with \")\"", 19, true,
         [](QueryAccess &db) {
             db.AddExpressionField("UPPER(", db.AddField(db.AddTable("STU", "s", true), "Ln"), "", "up");
         },
         "SELECT s.\"Ln\", UPPER( s.\"Ln\") as up FROM STU s "},
        {"double quotes inside quoted names are doubled", 19, true,
         [](QueryAccess &db) {
             db.SetQuoteTableNames(true);
             ODBCTable *t = db.AddTable("A\"B", "t", true);
             ODBCField *f = db.AddField(t, "x\"y");
             db.AddValueCondition("", f, "=", "'it''s'", 0);
             db.AddOrder(f, false);
         },
         "SELECT t.\"x\"\"y\" FROM \"A\"\"B\" t  WHERE t.\"x\"\"y\" = 'it''s' ORDER BY t.\"x\"\"y\""},
        {"quoted table names, alias equal to the name", 19, false,
         [](QueryAccess &db) {
             db.SetQuoteTableNames(true);
             db.AddField(db.AddTable("STU", "STU", true), "Snum");
         },
         "SELECT STU.Snum FROM \"STU\" "},
        {"fields unqualified in the SELECT list only", 19, true,
         [](QueryAccess &db) {
             db.SetQualifyFields(false);
             ODBCField *f = db.AddField(db.AddTable("STU", "s", true), "Snum");
             db.AddValueCondition("", f, ">", "0", 0);
             db.AddOrder(f, false);
         },
         "SELECT \"Snum\" FROM STU s  WHERE s.\"Snum\" > 0 ORDER BY s.\"Snum\""},
        {"select verb, row limit, extra text, join texts", 19, false,
         [](QueryAccess &db) {
             db.SetSelectVerb("SELECT TOP 5 ");
             db.SetRowLimit(10);
             db.SetExtraText("/*x*/");
             db.AddJoinText("LEFT JOIN P p ON p.k = s.k");
             db.AddField(db.AddTable("STU", "s", true), "Snum");
         },
         "SELECT TOP 5 s.Snum FROM STU s LEFT JOIN P p ON p.k = s.k  /*x*/ LIMIT 10"},
        {"join texts switch off the MSSQL lock hint", 5, false,
         [](QueryAccess &db) {
             db.AddJoinText("J");
             db.AddField(db.AddTable("STU", "s", true), "Snum");
         },
         "SELECT s.Snum FROM STU s J  "},
        {"verb without a blank gets one", 19, false,
         [](QueryAccess &db) {
             db.SetSelectVerb("SELECT");
             db.AddField(db.AddTable("STU", "s", true), "Snum");
         },
         "SELECT s.Snum FROM STU s "},
        {"MAX field groups by the others", 19, true,
         [](QueryAccess &db) {
             ODBCTable *t = db.AddTable("ATX", "a", true);
             db.AddField(t, "Snum");
             db.SetMaxField(db.AddField(t, "Date"));
             db.AddField(t, "Code");
         },
         "SELECT a.\"Snum\", MAX(a.\"Date\"), a.\"Code\" FROM ATX a  GROUP BY a.\"Snum\", a.\"Code\""},
        {"explicit GROUP BY wins over the MAX field", 19, true,
         [](QueryAccess &db) {
             ODBCTable *t = db.AddTable("ATX", "a", true);
             ODBCField *snum = db.AddField(t, "Snum");
             db.SetMaxField(db.AddField(t, "Date"));
             db.AddGroupBy(snum);
         },
         "SELECT a.\"Snum\", MAX(a.\"Date\") FROM ATX a  GROUP BY a.\"Snum\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QueryAccess db(c.databaseType, c.quoteFields);
        c.declare(db);
        EXPECT_EQ(Text(db.BuildQuery()), c.expected);
    }
}

TEST(QueryText, QuotingDoublesTheQuoteCharacter) {
    struct QuoteCase {
        const char *text;
        const char *name;
        const char *literal;
    };
    const QuoteCase cases[] = {
        {"", "\"\"", "''"},
        {"Snum", "\"Snum\"", "'Snum'"},
        {"O'Brien", "\"O'Brien\"", "'O''Brien'"},
        {"a\"b", "\"a\"\"b\"", "'a\"b'"},
        {"x' OR '1'='1", "\"x' OR '1'='1\"", "'x'' OR ''1''=''1'"},
        {"\"\"''", "\"\"\"\"\"''\"", "'\"\"'''''"},
    };
    for (const QuoteCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text(ODBCDataAccess::QuoteName(c.text)), c.name);
        EXPECT_EQ(Text(ODBCDataAccess::QuoteLiteral(c.text)), c.literal);
    }
}

TEST(QueryText, BuildingAgainGivesTheSameTextButDropsTheMaxField) {
    QueryAccess db(19);
    StudentPhones(db);
    const std::string first = Text(db.BuildQuery());
    EXPECT_EQ(Text(db.BuildQuery()), first);

    QueryAccess grouped(19);
    ODBCTable *t = grouped.AddTable("ATX", "a", true);
    grouped.AddField(t, "Snum");
    grouped.SetMaxField(grouped.AddField(t, "Date"));
    EXPECT_EQ(Text(grouped.BuildQuery()),
              "SELECT a.\"Snum\", MAX(a.\"Date\") FROM ATX a  GROUP BY a.\"Snum\"");
    EXPECT_EQ(Text(grouped.BuildQuery()), "SELECT a.\"Snum\", a.\"Date\" FROM ATX a ");
}

TEST(QueryText, BuilderLogsItsStagesAndWarnsForAccess) {
    QueryAccess db(9);
    StudentPhones(db);
    const std::string text = Text(db.BuildQuery());
    EXPECT_TRUE(
        db.Logged(4, "Joins may not work for this DB Type: Access", "ODBCDataAccess::BuildAnsiJoinQuery"));
    EXPECT_TRUE(db.Logged(9, "BuildQuery: Fields Finished:\n" + std::string(kExampleSelect)));
    EXPECT_TRUE(db.Logged(9, "BuildQuery: Join Count: 0:\n" + std::string(kExampleSelect) +
                                 " FROM STU students, SCT phone"));
    EXPECT_TRUE(db.Logged(9, "BuildQuery Finished:" + text));

    QueryAccess other(19);
    StudentPhones(other);
    other.BuildQuery();
    for (const LogLine &line : other.log)
        EXPECT_NE(line.level, 4) << line.message;
}

TEST(QueryText, XBaseNamesTheTableFileAndRefusesJoins) {
    QueryAccess db(2);
    db.SetDataSource("/data/school/");
    db.AddField(db.AddTable("STU", "s", true), "Snum");
    EXPECT_EQ(Text(db.BuildQuery()), "/data/school/STU.dbf");
    EXPECT_EQ(Text(db.BuildAnsiJoinQuery()), "/data/school/STU.dbf");

    db.AddTable("SCT", "p", true);
    try {
        db.BuildQuery();
        FAIL() << "two tables accepted";
    } catch (const XException &e) {
        EXPECT_STREQ(e.what(), "Cannot use more than 1 table in XBase query");
    }
    EXPECT_TRUE(db.Logged(8, "Cannot use more than 1 table in XBase query"));
}

TEST(QueryText, AnsiJoinForm) {
    struct AnsiCase {
        const char *what;
        int databaseType;
        std::function<void(QueryAccess &)> declare;
        const char *expected;
    };
    // Students, their phones and their families, with a value condition between the joins.
    auto threeTables = [](QueryAccess &db) {
        ODBCTable *s = db.AddTable("STU", "s", true);
        ODBCTable *p = db.AddTable("SCT", "p", true);
        ODBCTable *f = db.AddTable("FAM", "f", true);
        ODBCField *snum = db.AddField(s, "Snum");
        ODBCField *who = db.AddField(p, "Who");
        ODBCField *num = db.AddField(p, "Num");
        ODBCField *familySnum = db.AddField(f, "Snum");
        db.AddCondition("", snum, "=", num, 0);
        db.AddValueCondition("AND", who, "=", "'STU'", 0);
        db.AddCondition("AND", snum, "=", familySnum, 0);
    };
    const std::vector<AnsiCase> cases = {
        {"joins in condition order, value conditions in WHERE", 19, threeTables,
         "SELECT s.\"Snum\", p.\"Who\", p.\"Num\", f.\"Snum\" FROM STU s INNER JOIN SCT p ON s.\"Snum\" =p.\"Num\"  INNER JOIN FAM f ON s.\"Snum\" =f.\"Snum\"   WHERE p.\"Who\" = 'STU'"},
        {"MSSQL lock hint on each joined table", 5, threeTables,
         "SELECT s.\"Snum\", p.\"Who\", p.\"Num\", f.\"Snum\" FROM STU s INNER JOIN SCT p (NOLOCK)  ON s.\"Snum\" =p.\"Num\"  INNER JOIN FAM f (NOLOCK)  ON s.\"Snum\" =f.\"Snum\"   WHERE p.\"Who\" = 'STU'"},
        {"second condition on the same two tables adds AND", 19,
         [](QueryAccess &db) {
             ODBCTable *s = db.AddTable("STU", "s", true);
             ODBCTable *p = db.AddTable("SCT", "p", true);
             ODBCField *snum = db.AddField(s, "Snum");
             ODBCField *num = db.AddField(p, "Num");
             ODBCField *school = db.AddField(s, "Sch");
             ODBCField *phoneSchool = db.AddField(p, "Sch");
             db.AddCondition("", snum, "=", num, 0);
             db.AddCondition("AND", school, "=", phoneSchool, 0);
         },
         "SELECT s.\"Snum\", p.\"Num\", s.\"Sch\", p.\"Sch\" FROM STU s INNER JOIN SCT p ON s.\"Snum\" =p.\"Num\"  AND s.\"Sch\" =p.\"Sch\"  "},
        {"a group of join conditions is closed", 19,
         [](QueryAccess &db) {
             ODBCTable *s = db.AddTable("STU", "s", true);
             ODBCTable *p = db.AddTable("SCT", "p", true);
             ODBCField *snum = db.AddField(s, "Snum");
             ODBCField *num = db.AddField(p, "Num");
             ODBCField *alt = db.AddField(s, "Alt");
             ODBCField *num2 = db.AddField(p, "Num2");
             db.AddCondition("", snum, "=", num, 1);
             db.AddCondition("OR", alt, "=", num2, 1);
         },
         "SELECT s.\"Snum\", p.\"Num\", s.\"Alt\", p.\"Num2\" FROM STU s INNER JOIN SCT p ON (s.\"Snum\" =p.\"Num\"  OR s.\"Alt\" =p.\"Num2\" ) "},
        {"one table: FROM as usual, all conditions in WHERE", 19,
         [](QueryAccess &db) {
             ODBCTable *s = db.AddTable("STU", "s", true);
             ODBCField *a = db.AddField(s, "A");
             ODBCField *b = db.AddField(s, "B");
             db.AddCondition("", a, "<>", b, 0);
             db.AddValueCondition("AND", a, ">", "0", 0);
         },
         "SELECT s.\"A\", s.\"B\" FROM STU s  WHERE s.\"A\" <> s.\"B\" AND s.\"A\" > 0"},
    };
    for (const AnsiCase &c : cases) {
        SCOPED_TRACE(c.what);
        QueryAccess db(c.databaseType);
        c.declare(db);
        EXPECT_EQ(Text(db.BuildAnsiJoinQuery()), c.expected);
    }
}

} // namespace
