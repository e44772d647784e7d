// Writes the TVK sample database through the SQLite C API: the schema comes from one table of TVK
// tables and columns (named in the TopSpeed form and renamed for the SQL layout), the rows from data
// tables whose dates are placed relative to the given today.
#include "tvksampledatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Calendar arithmetic (proleptic Gregorian, days counted from 1970-01-01).

long DaysFromCivil(int y, int m, int d) {
    // Years are counted from March here, so January and February belong to the year before and a
    // leap day falls at the very end of its year. 1970-01-01 is worked out as month 11 of year
    // 1969.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is first lowered by 399 to reach the
    // 400-year block it lies in. Year -1 gives block -1, not 0.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    // Day of the March-based year, from 0. The fraction 153/5 reproduces the 31-30-31-30-31
    // pattern of month lengths: April (index 1) starts at 31, May (index 2) at 61, January (index
    // 10) at 306.
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // Day within the 400-year block, with a leap day added for each fourth year and taken away for
    // each hundredth. The 400th needs no term, as its leap day falls at the end of the block.
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the block is 4, the year in it 369 and the day of the year 306, so 4 * 146097
    // + 135080 = 719468 and the result is 0.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, by the same March-based steps backwards. Day 0 becomes 719468,
// which is block 4 and day 135080 in it, then year 369, day 306 and month index 10, and so
// 1970-01-01.
TvkDate CivilFromDays(long z) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // The three corrections take out the leap days before dividing by 365. Without them the last
    // day of a 4-year, 100-year or 400-year cycle would be counted into the following year.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Turns the day of the March-based year back into a month index, 0 for March. Day 306 gives
    // 1532 / 153 = 10, which the lines below turn into January by subtracting 9.
    const long mp = (5 * doy + 2) / 153;
    TvkDate date;
    date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted in the year before, so they get the 1 back.
    date.year = static_cast<int>(yoe + era * 400 + (date.month <= 2));
    return date;
}

// TopSpeed's day 0, 1800-12-28, in days from 1970-01-01.
const long kTopSpeedEpoch = DaysFromCivil(1800, 12, 28);

// The date as a TopSpeed day number, the form in which the writers below store dates. The date is
// not checked: a day past the end of its month runs on into the next one.
long Day(int y, int m, int d) { return TvkDayNumber(TvkDate{y, m, d}); }
int WeekdayOf(long dayNumber) { return TvkDateFromDayNumber(dayNumber).Weekday(); }

// The first given weekday on or after a day, and the last on or before it.
long WeekdayOnOrAfter(long day, int weekday) { return day + (weekday - WeekdayOf(day) + 7) % 7; }
// Adding 7 before the remainder keeps the step back between 0 and 6. From a Sunday (0) to a Friday
// (5) it is (0 - 5 + 7) % 7 = 2 days; a day that already is the wanted weekday stays.
long WeekdayOnOrBefore(long day, int weekday) { return day - (WeekdayOf(day) - weekday + 7) % 7; }
// The n-th (1-based) given weekday of a month; n = -1 for the last one.
long NthWeekday(int year, int month, int weekday, int n) {
    // The last weekday is searched backwards from the day before the next month's first, so month
    // lengths and leap years need no table. December has to step into January of the next year.
    if (n < 0) {
        const long nextMonth = month == 12 ? Day(year + 1, 1, 1) : Day(year, month + 1, 1);
        return WeekdayOnOrBefore(nextMonth - 1, weekday);
    }
    // For the fourth Thursday of November 2024 the first of the month is a Friday, so the first
    // Thursday is the 7th and three more weeks give the 28th. Nothing checks that the month has an
    // n-th one; the callers ask for at most the fourth, which each month has.
    return WeekdayOnOrAfter(Day(year, month, 1), weekday) + 7 * (n - 1);
}

// Numbered as TvkDate::Weekday returns them, with Sunday as 0.
const int kMonday = 1, kThursday = 4, kFriday = 5;

// ---------------------------------------------------------------------------------------------
// The schema. Column names are given in the TopSpeed form; an array column is stored once with its
// element count and named per element by the layout.

enum class Naming {
    Plain,      // the name as it stands in both layouts
    Array,      // TopSpeed Name$n, SQL Name_n
    ArrayTwo,   // TopSpeed Name$n, SQL Name_0n / Name_nn (two digits)
    Description // TopSpeed desc$, SQL desc
};

// One entry can stand for several physical columns: with an array naming, elements says how many,
// numbered from 1. Plain and Description columns have 0 there, and the field is not read for them.
struct ColumnDef {
    const char *name;
    const char *type;
    Naming naming;
    int elements;
};

// The order of the entries is the column order of the created table. Inserts name their columns,
// so they do not depend on it.
struct TableDef {
    const char *name;
    std::vector<ColumnDef> columns;
};

// SQLite does not enforce the lengths. What the declared types do is set the affinity: a VARCHAR
// column keeps a code such as "01" as text, where an INTEGER column would turn it into the number
// 1.
const char *const T = "VARCHAR(60)";
const char *const L = "VARCHAR(255)"; // notes and other long texts
const char *const I = "INTEGER";      // numbers, flags, TopSpeed dates and times

// The four short builders keep the schema below readable. The type defaults to short text, so an
// entry names a type just for numbers and long texts.
ColumnDef C(const char *name, const char *type = T) { return {name, type, Naming::Plain, 0}; }
ColumnDef A(const char *name, int elements, const char *type = T) {
    return {name, type, Naming::Array, elements};
}
// For arrays whose SQL names carry two digits: Sp_Educ with 10 elements becomes Sp_Educ_01 to
// Sp_Educ_10, but Sp_Educ$1 to Sp_Educ$10 in the TopSpeed layout.
ColumnDef A2(const char *name, int elements, const char *type = T) {
    return {name, type, Naming::ArrayTwo, elements};
}
// The name is kept without its "$", which PhysicalNames adds for the TopSpeed layout. Callers
// still ask for it as "desc$" in both layouts.
ColumnDef Desc() { return {"desc", T, Naming::Description, 0}; }

// Built on the first call and kept until the program ends, so the references that FindTable hands
// out stay valid. Names are looked up by exact text, case included: a column respelled here must
// be respelled in the Insert calls too, or they throw.
const std::vector<TableDef> &Schema() {
    static const std::vector<TableDef> tables = {
        {"Sys", {C("DIST_NUM"), C("DIST_NAME"), C("Sch_Num"), C("School"), C("School_Type")}},
        {"STU",
         {C("SN", I),
          C("Inactive", I),
          C("Snum"),
          C("Asnum"),
          C("SName"),
          C("FName"),
          C("MName"),
          C("LName"),
          C("Addr1"),
          C("Addr2"),
          C("City"),
          C("State"),
          C("Zip"),
          C("Ac"),
          C("Phone"),
          C("Home"),
          C("Grade"),
          C("Race"),
          C("Sex"),
          C("Dob", I),
          A2("Sp_Educ", 10),
          C("Lunch"),
          C("Geo"),
          C("Bus"),
          C("Bus2"),
          C("Tcode"),
          C("Locker"),
          C("Locker_Comb"),
          C("Park"),
          C("Wd", I),
          C("Ent", I),
          C("Tnum"),
          C("Sch_Type"),
          C("Scale"),
          C("Lives_With"),
          C("Suffix"),
          C("Nickname"),
          C("Language"),
          C("Bplace"),
          C("Esl", I),
          C("Citizen"),
          C("Lep"),
          C("Migrant"),
          C("Unlisted_Addr", I),
          C("Unlisted_Phone", I),
          C("Email"),
          C("Nationality"),
          C("Alt_Num")}},
        {"TEA", {C("Tnum"),        C("Title"),        C("Tname"),        C("Fname"),      C("Mname"),
                 C("Lname"),       A("Addr1", 2),     A("Addr2", 2),     A("City", 2),    A("State", 2),
                 A("Zip", 2),      A("Phone_Num", 2), C("Home"),         C("Room_No"),    C("Race"),
                 C("Dob", I),      C("Degree"),       C("Tenure"),       C("Type"),       C("Hdate", I),
                 C("Sex"),         C("Pfile"),        C("Emergency"),    C("Emer_Phone"), C("Classification"),
                 C("Home_School"), C("Formal_Name"),  C("Teacher_Type"), C("Alt_Num")}},
        {"STG", {C("Snum"),          A2("Name", 2),         A2("Add", 2),         A2("City", 2),
                 A2("State", 2),     A2("Zip", 2),          A2("Phone", 2),       A2("Relation", 2),
                 A2("Eduaction", 2), A2("Employer", 2),     A2("Eadd", 2),        A2("Ephone", 2),
                 A2("Note", 2, L),   A2("Em_Contact", 2),   A2("Em_Relation", 2), A2("Em_phone", 2),
                 A2("Em_Addr1", 2),  A2("Em_Addr2", 2),     A2("Em_City", 2),     A2("Em_State", 2),
                 A2("Em_Zip", 2),    A2("Em_Workplace", 2), A2("Doctor", 2),      A2("D_phone", 2)}},
        {"FAM", {C("Snum"), C("Pnum"), C("Type"), C("Priority", I), C("Relation")}},
        {"PEO",
         {C("Pnum"),
          C("Name"),
          C("Fname"),
          C("Lname"),
          C("Mname"),
          C("Salutation"),
          C("Addr1"),
          C("Addr2"),
          C("City"),
          C("State"),
          C("Zip"),
          C("County"),
          C("Phone"),
          C("Extension"),
          C("Emp_Phone"),
          C("Emp_Extension"),
          C("Unlisted_Addr", I),
          C("Unlisted_Phone", I),
          C("Education"),
          C("Employer"),
          C("Emp_Address"),
          C("Note", L),
          C("Occupation"),
          C("Gender"),
          C("Dob", I)}},
        {"SCT", {C("Num"), C("Who"), C("Type"), C("Contact"), C("Priority", I)}},
        {"MED", {C("Snum"),        C("Sch_Ins", I),   C("Height", I),
                 C("Inches", I),   C("Weight", I),    C("Hist", L),
                 C("Allergy", L),  C("Med", L),       C("Trans"),
                 C("VIS"),         C("HEAR"),         C("OBT"),
                 C("FLOURIDE", I), C("LICE"),         C("LICE_T", I),
                 C("HOMEV", I),    C("GROWTH"),       C("REFERRAL"),
                 C("SCO"),         C("IMM_EX"),       C("GLASSES", I),
                 C("HAID", I),     C("IMPAIR"),       C("HANDICAP", I),
                 C("ALERT", I),    C("IMMCERT"),      C("IMM_NOTES", L),
                 C("Imm_Date", I), A("MMR", 2, I),    C("HIB", I),
                 C("TB_DATE", I),  C("TB_RESULT", I), C("TB_TYPE"),
                 A("PHY", 2, I),   A("HEPA", 3, I),   A("HEPB", 3, I),
                 C("DTBOOST", I),  C("VARICELLA", I), C("VARICELLA_BOOST", I),
                 C("EYE", I),      C("HOSPITAL"),     C("HPHONE")}},
        {"MEW", {C("Snum"), C("Date", I), C("Code")}},
        {"ZCD", {C("file"), C("field"), C("code"), Desc(), C("class"), C("state")}},
        {"PTM",
         {C("Year", I), C("Term"), A("GDesc", 1), C("Sdate", I), C("Edate", I), A("Order", 1, I),
          C("Schedule_Typ")}},
        {"CAL", {C("Date", I), C("Code"), C("Occasion"), C("InSchool", I)}},
        {"CRV", {C("Cnum"), C("Sname"), C("Lname"), C("Type")}},
        {"CRM",
         {C("Cnum"), C("Tnum"), C("Bp"), C("Tp"), A("Term", 8), A("Daymet", 8), C("Room"), C("Credit"),
          C("Att")}},
        {"CRS", {C("Snum"), C("Cnum"), C("Term"), C("Per")}},
        {"GRD", {C("Year", I), C("Snum"), C("Gper"), C("Cnum"), C("qpt_Num"), A("Code", 2)}},
        {"GRC", {C("Code"), C("Note")}},
        {"DII", {C("Code"), Desc(), C("Demerit", I), C("State")}},
        {"DIH",
         {C("inum"), C("Snum"), C("icode"), C("Date", I), C("Time", I), C("Tnum"), C("Demerit", I),
          C("Dcode"), C("Ddesc"), C("Admnum"), C("Location")}},
        {"ATX", {C("Snum"), C("Date", I), C("Code"), C("Atype"), C("cre_Date", I), C("cng_Date", I)}},
        {"ATP",
         {C("Snum"), C("Date", I), C("Cnum"), C("Period"), C("Code"), C("Atype"), C("cre_Date", I),
          C("cng_Date", I)}},
    };
    return tables;
}

// An unknown table throws instead of giving a null result, so a misspelt name in a writer stops
// the run before any SQL is built from it.
const TableDef &FindTable(const std::string &name) {
    for (const TableDef &table : Schema())
        if (name == table.name)
            return table;
    throw std::invalid_argument("TVK sample schema has no table " + name);
}

// Element 3 of Sp_Educ gives "Sp_Educ$3" or "Sp_Educ_03", and element 2 of TEA's Addr1 gives
// "Addr1$2" or "Addr1_2". The TopSpeed form does not pad, so the two array namings differ in the
// SQL layout alone.
std::string ElementName(const ColumnDef &column, int element, TvkLayout layout) {
    // Room for the mark, the longest int with its sign, and the NUL.
    char number[16];
    if (layout == TvkLayout::TopSpeed)
        std::snprintf(number, sizeof number, "$%d", element);
    else if (column.naming == Naming::ArrayTwo)
        std::snprintf(number, sizeof number, "_%02d", element);
    else
        std::snprintf(number, sizeof number, "_%d", element);
    return std::string(column.name) + number;
}

// Every physical column name of a column definition, in element order.
std::vector<std::string> PhysicalNames(const ColumnDef &column, TvkLayout layout) {
    // The one place that decides how many columns a definition has; CreateSchema goes through it,
    // and TvkColumnName uses the same rules to find a single name.
    switch (column.naming) {
    case Naming::Plain:
        return {column.name};
    case Naming::Description:
        return {std::string(column.name) + (layout == TvkLayout::TopSpeed ? "$" : "")};
    // Both array namings come here. An array of one element still gets its number: PTM's GDesc is
    // stored as GDesc$1 or GDesc_1, not as GDesc.
    default: {
        std::vector<std::string> names;
        for (int n = 1; n <= column.elements; ++n)
            names.push_back(ElementName(column, n, layout));
        return names;
    }
    }
}

// The quotes are needed because the SQL layout has a column called desc, which is an SQL keyword.
// A quote inside the name is not doubled, so this is for names from the schema table, not for free
// text.
std::string Quoted(const std::string &name) { return "\"" + name + "\""; }

// ---------------------------------------------------------------------------------------------
// Values and rows.

struct Value {
    // Null and an empty text are different values here and stay different in the database. A
    // default-made Value is Null.
    enum Kind { Null, Int, Text } kind = Null;
    long long number = 0;
    std::string text;

    Value() = default;
    // A null pointer becomes SQL NULL and "" an empty text, which is how the data tables below
    // tell the two apart. The constructors convert implicitly so that an Insert list can mix
    // literals, strings and numbers.
    Value(const char *t) : kind(t ? Text : Null), text(t ? t : "") {}
    Value(const std::string &t) : kind(Text), text(t) {}
    // A literal 0 picks this constructor, as an exact match beats the conversion to a null
    // pointer; {"HIB", 0} therefore stores the number 0 and not NULL. The long and long long forms
    // beside it keep day numbers from being ambiguous between the integer widths.
    Value(int n) : kind(Int), number(n) {}
    Value(long n) : kind(Int), number(n) {}
    Value(long long n) : kind(Int), number(n) {}
};

// The name is a TopSpeed one such as "Sp_Educ$10" whichever layout is written; Insert translates
// it. The struct keeps the pointer alone, which is enough for a field that lives as long as one
// Insert call.
struct Field {
    const char *column; // logical (TopSpeed) name
    Value value;
};

// Owns the connection and the statements prepared on it, hence no copying. Transactions are the
// caller's business: closing without a COMMIT makes SQLite roll the open transaction back, so a
// writer that throws leaves none of its rows behind.
class Database {
public:
    Database(const std::string &file, TvkLayout layout) : m_layout(layout) {
        // An old file is removed first because CreateSchema uses plain CREATE TABLE, which fails
        // on a table that exists. The result is ignored, as there is usually nothing to remove.
        std::remove(file.c_str());
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            // The message belongs to the connection, so it is copied before the close below.
            // SQLite leaves the handle null just when it could not allocate one.
            const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            // A failed open still hands out a handle that must be closed, and the destructor does
            // not run for an object whose constructor throws.
            sqlite3_close(m_db);
            throw std::runtime_error("Cannot create " + file + ": " + message);
        }
    }
    ~Database() {
        // Statements go before the connection: sqlite3_close refuses to close while one is still
        // open, and the file would stay open with it.
        for (const auto &entry : m_statements)
            sqlite3_finalize(entry.second);
        sqlite3_close(m_db);
    }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    void Exec(const std::string &sql) {
        char *error = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            // SQLite allocated the error text, so it is copied into a string and then freed before
            // the throw. The connection's own message stands in when no text was given.
            const std::string message = error ? error : sqlite3_errmsg(m_db);
            sqlite3_free(error);
            throw std::runtime_error("SQLite: " + message + " in: " + sql);
        }
    }

    // The tables get no keys, unique indexes or NOT NULL rules. The sample depends on that: it
    // stores a schedule row and a code row twice and leaves many columns NULL. The caller supplies
    // the transaction around it.
    void CreateSchema() {
        for (const TableDef &table : Schema()) {
            std::string sql = "CREATE TABLE " + Quoted(table.name) + " (";
            // Empty for the first column and a comma from then on. It lives outside both loops
            // because the elements of an array column need commas between them as well.
            const char *separator = "";
            for (const ColumnDef &column : table.columns)
                for (const std::string &name : PhysicalNames(column, m_layout)) {
                    sql += separator + Quoted(name) + " " + column.type;
                    separator = ", ";
                }
            Exec(sql + ")");
        }
    }

    // Builds the column list and the "?" marks in the order of the fields, so the n-th field is
    // bound to the n-th mark. Columns of the table that are not listed end up NULL. A wrong table
    // or column name throws from TvkColumnName before the database is touched.
    void Insert(const char *table, std::initializer_list<Field> fields) {
        std::string columns, marks;
        for (const Field &field : fields) {
            columns += (columns.empty() ? "" : ", ") + Quoted(TvkColumnName(table, field.column, m_layout));
            marks += marks.empty() ? "?" : ", ?";
        }
        const std::string sql = "INSERT INTO " + Quoted(table) + " (" + columns + ") VALUES (" + marks + ")";
        // Rows with the same list of columns produce the same text and so share one statement; a
        // loop over a data table compiles its insert once.
        sqlite3_stmt *statement = Prepared(sql);
        // SQLite numbers parameters from 1.
        int index = 1;
        for (const Field &field : fields) {
            const Value &v = field.value;
            // A Null value matches neither branch and binds nothing. Text is bound with
            // SQLITE_TRANSIENT, so SQLite takes its own copy and does not depend on the field list
            // staying alive.
            if (v.kind == Value::Int)
                sqlite3_bind_int64(statement, index, v.number);
            else if (v.kind == Value::Text)
                sqlite3_bind_text(statement, index, v.text.c_str(), -1, SQLITE_TRANSIENT);
            ++index; // unbound parameters are NULL
        }
        Step(statement, sql);
    }

    // The statement of an insert of the given columns, prepared once: the scaled attendance inserts
    // millions of rows through it.
    sqlite3_stmt *PrepareInsert(const char *table, std::initializer_list<const char *> logicalColumns) {
        std::string columns, marks;
        for (const char *column : logicalColumns) {
            columns += (columns.empty() ? "" : ", ") + Quoted(TvkColumnName(table, column, m_layout));
            marks += marks.empty() ? "?" : ", ?";
        }
        // The statement stays the property of this object: the caller binds and passes it to Step,
        // but must not finalize it. Parameter numbers follow the order of logicalColumns, starting
        // at 1.
        return Prepared("INSERT INTO " + Quoted(table) + " (" + columns + ") VALUES (" + marks + ")");
    }

    // Runs one insert and leaves the statement ready for the next row. The SQL text is used for
    // the error message alone.
    void Step(sqlite3_stmt *statement, const std::string &sql) {
        // The result is kept in rc because the statement is reset before it is checked. The reset
        // has to come on failure too, as SQLite refuses new bindings on a statement that was
        // stepped and not reset.
        const int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        // Without this a Null field, which binds nothing, would store the value that the row
        // before had in the same column.
        sqlite3_clear_bindings(statement);
        if (rc != SQLITE_DONE)
            throw std::runtime_error("SQLite: " + std::string(sqlite3_errmsg(m_db)) + " in: " + sql);
    }

private:
    // Looks the SQL up by its full text and compiles it on first use. The search is linear, which
    // suits the small number of different inserts here; the generated attendance, with its many
    // rows, holds on to its statements instead of asking again.
    sqlite3_stmt *Prepared(const std::string &sql) {
        for (const auto &entry : m_statements)
            if (entry.first == sql)
                return entry.second;
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error("SQLite: " + std::string(sqlite3_errmsg(m_db)) + " in: " + sql);
        // Stored only after a successful prepare, so the destructor finalizes just statements that
        // exist.
        m_statements.emplace_back(sql, statement);
        return statement;
    }

    sqlite3 *m_db = nullptr;
    TvkLayout m_layout;
    std::vector<std::pair<std::string, sqlite3_stmt *>> m_statements;
};

// ---------------------------------------------------------------------------------------------
// The school year and its calendar.

struct Term {
    const char *key;
    const char *name;
    const char *scheduleType;
    // TopSpeed day numbers, both ends included. In the terms that BuildYear makes, first is a
    // Monday and last a Friday.
    long first;
    long last;
};

// One weekday of the school year. Weekends have no entry at all, while holidays have one with
// inSchool false. The occasion is a string of its own and is never left empty on a school day by
// BuildYear.
struct CalendarDay {
    long day;
    const char *code;
    std::string occasion;
    bool inSchool;
};

struct Year {
    TvkSchoolYear span;
    // The order counts: SectionOn reads element 1 as the first semester, and WriteTermsAndCalendar
    // numbers the terms as they stand here.
    std::vector<Term> terms;
    std::vector<CalendarDay> calendar;
    std::vector<long> schoolDaysToToday; // school days up to today, latest first
};

// Holidays and other days off of the school year that ends in June of `label`.
struct DayOff {
    long day;
    const char *code;
    const char *occasion;
    // True for a day that differs from the regular one but still has school, such as the early
    // release before Thanksgiving; it then counts as a school day for attendance.
    bool inSchool;
};

// The list is neither sorted nor free of weekend dates. BuildYear copes with both, as it searches
// the list by day and passes over Saturdays and Sundays before it looks.
std::vector<DayOff> DaysOff(int label) {
    // The label is the year in which the school year ends, so autumn dates belong to the calendar
    // year before it: label 2025 takes Labor Day from September 2024.
    const int fall = label - 1;
    const long thanksgiving = NthWeekday(fall, 11, kThursday, 4);
    // The break is the week that starts on the last Monday of March and so can end in April: in
    // 2025 it runs from March 31 to April 4.
    const long springBreak = NthWeekday(label, 3, kMonday, -1);
    std::vector<DayOff> days = {
        {NthWeekday(fall, 9, kMonday, 1), "HOL", "Labor Day", false},
        {NthWeekday(fall, 10, kFriday, 2), "PD", "Professional Development", false},
        {thanksgiving - 1, "ER", "Early Release", true},
        {thanksgiving, "HOL", "Thanksgiving", false},
        {thanksgiving + 1, "HOL", "Thanksgiving", false},
        {NthWeekday(label, 1, kMonday, 3), "HOL", "Martin Luther King Jr. Day", false},
        {NthWeekday(label, 2, kMonday, 3), "HOL", "Presidents' Day", false},
        {NthWeekday(label, 5, kMonday, -1), "HOL", "Memorial Day", false},
    };
    // Both ends are included, which makes eleven days from December 22 to January 1.
    for (long d = Day(fall, 12, 22); d <= Day(label, 1, 1); ++d)
        days.push_back({d, "HOL", "Winter Break", false});
    for (long d = springBreak; d < springBreak + 5; ++d)
        days.push_back({d, "HOL", "Spring Break", false});
    return days;
}

// Works from the outside in: the span around today, then the terms that divide it, then one
// calendar entry per weekday, and from those the list of school days gone by that the attendance
// and discipline writers count back in.
Year BuildYear(const TvkDate &today) {
    Year year;
    year.span = TvkSampleSchoolYear(today);
    const long first = year.span.firstDay, last = year.span.lastDay;
    const long length = last - first;
    // A term ends on the Friday on or before its share of the year. A year from 2024-08-26 to
    // 2025-06-06 is 284 days long; a quarter is 71 days, which is Tuesday, November 5, so Q1 ends
    // on Friday, November 1. In the same way S1 ends on January 10 and Q3 on March 21.
    const long q1 = WeekdayOnOrBefore(first + length / 4, kFriday);
    const long s1 = WeekdayOnOrBefore(first + length / 2, kFriday);
    const long q3 = WeekdayOnOrBefore(first + 3 * length / 4, kFriday);
    // A following term starts three days after the Friday, on the Monday, so no weekday falls
    // between two terms. S1 has to stay at index 1 for SectionOn.
    year.terms = {
        {"Y", "Full Year", "Y", first, last},    {"S1", "Semester 1", "S", first, s1},
        {"S2", "Semester 2", "S", s1 + 3, last}, {"Q1", "Quarter 1", "Q", first, q1},
        {"Q2", "Quarter 2", "Q", q1 + 3, s1},    {"Q3", "Quarter 3", "Q", s1 + 3, q3},
        {"Q4", "Quarter 4", "Q", q3 + 3, last},
    };

    const std::vector<DayOff> off = DaysOff(year.span.label);
    const long todayNumber = TvkDayNumber(today);
    // Counts regular school days alone. Holidays and early-release days do not use up a turn, so
    // the day after a break carries on with the letter that is due.
    int rotation = 0;
    for (long d = first; d <= last; ++d) {
        const int weekday = WeekdayOf(d);
        if (weekday == 0 || weekday == 6)
            continue;
        // The first entry for the day wins if the list should hold two.
        auto special = std::find_if(off.begin(), off.end(), [d](const DayOff &o) { return o.day == d; });
        CalendarDay day{d, "REG", "", true};
        if (special != off.end())
            day = {d, special->code, special->occasion, special->inSchool};
        // An occasion that is already set, such as "Early Release", is kept; the A and B days fill
        // just the school days without one.
        if (day.inSchool && day.occasion.empty())
            day.occasion = rotation++ % 2 == 0 ? "A Day" : "B Day";
        year.calendar.push_back(day);
        // Inserting at the front puts the latest day first, so an index is the number of school
        // days back. When today is a weekend or a holiday, index 0 is the last school day before
        // it.
        if (day.inSchool && d <= todayNumber)
            year.schoolDaysToToday.insert(year.schoolDaysToToday.begin(), d);
    }
    return year;
}

// ---------------------------------------------------------------------------------------------
// The sample's people.

struct Student {
    // The struct owns none of its texts. They are literals for the sample's own students, while
    // the two keys of a copied student point into Roster::texts.
    const char *snum;
    const char *first;
    const char *middle;
    const char *last;
    const char *fullName; // STU SName as stored ("" for most: the bridge composes it)
    // Drives more than the Grade column: the birth year, the locker and school type from grade 6
    // up, and the sections that fit the student.
    int grade;
    const char *sex;
    const char *race;
    const char *lunch;
    int inactive;
    // Used as an index into the withdrawal dates in WriteStudents, so a new value here needs a new
    // date there.
    int withdrawn;      // 0 never, 1 tomorrow, 2 today, 3 two months ago
    const char *spEd1;  // first special-education code
    const char *spEd10; // last element of the array
    const char *language;
    const char *email; // "0" stands for none in TVK
    const char *homeroomTeacher;
    const char *altNum; // substitute key for masking ("" when none)
};

// Positions matter as much as the values. WriteStudents derives addresses, phones and special
// cases from the index, the index decides between art and PE, and BuildRoster relies on the keys
// running from 1001 without a gap. Insert new students at the end, and keep the count even (see
// BuildRoster).
const Student kStudents[] = {
    {"1001", "Ann", "Lee", "Smith", "Smith, Ann", 5, "F", "1", "F", 0, 0, "LD", "", "EN",
     "ann.smith@example.org", "201", "S-7701"},
    {"1002", "Ann", "", "O'Neil", "", 5, "F", "1", "P", 0, 0, "", "", "EN", "", "201", ""},
    {"1003", "Mateo", "Luis", "Garcia", "", 5, "M", "3", "R", 0, 0, "SP", "", "ES", "", "201", "S-7703"},
    {"1004", "Olivia", "Grace", "Johnson", "", 5, "F", "2", "P", 0, 1, "", "", "EN", "", "201", "S-7704"},
    {"1005", "Ethan", "James", "Brown", "", 5, "M", "1", "P", 0, 2, "", "", "EN", "", "201", "S-7705"},
    {"1006", "Sophia", "Marie", "Nguyen", "", 5, "F", "4", "F", 1, 0, "", "", "VI", "", "201", "S-7706"},
    {"1007", "Liam", "", "Patel", "", 5, "M", "4", "P", 0, 0, "", "", "EN", "0", "202", "S-7707"},
    {"1008", "Ava", "Rose", "Martinez", "", 5, "F", "3", "F", 1, 3, "", "", "ES", "", "202", "S-7708"},
    {"1009", "Noah", "Ray", "Williams", "", 5, "M", "9", "P", 0, 0, "OT", "", "EN", "", "202", "S-7709"},
    {"1010", "Mia", "Jane", "Davis", "", 5, "F", "0", "P", 0, 0, "", "GT", "EN", "", "0", "S-7710"},
    {"1011", "Lucas", "Min", "Kim", "", 7, "M", "4", "P", 0, 0, "", "", "EN", "lucas.kim@example.org", "203",
     "S-7711"},
    {"1012", "Isabella", "", "Garcia", "", 7, "F", "3", "R", 0, 0, "", "", "ES", "", "203", "S-7712"},
    {"1013", "Benjamin", "Alan", "Clark", "", 7, "M", "1", "P", 0, 0, "LD", "GT", "EN", "", "203", "S-7713"},
    {"1014", "Charlotte", "Anne", "Lewis", "", 7, "F", "2", "F", 0, 0, "", "", "EN", "", "203", "S-7714"},
    {"1015", "Henry", "", "Walker", "", 7, "M", "1", "P", 0, 0, "", "", "EN", "", "204", "S-7715"},
    {"1016", "Amelia", "Rose", "Hall", "", 7, "F", "5", "P", 0, 0, "", "", "EN", "", "204", "S-7716"},
    {"1017", "Jack", "Owen", "Young", "", 7, "M", "1", "P", 0, 0, "", "", "EN", "", "204", "S-7717"},
    {"1018", "Harper", "Lynn", "Allen", "", 7, "F", "7", "F", 1, 0, "", "", "EN", "", "204", "S-7718"},
    {"1019", "Elijah", "", "King", "", 7, "M", "2", "R", 0, 0, "", "", "EN", "", "204", "S-7719"},
    {"1020", "Evelyn", "Mae", "Wright", "", 7, "F", "6", "P", 0, 0, "", "", "EN", "", "203", "S-7720"},
};

// Callers pick a street with "% 5", so the remainder has to change along with the number of
// streets.
const char *const kStreets[] = {"Maple Ave", "Oak St", "Cedar Ln", "Birch Rd", "Willow Dr"};

// Guardians, emergency contacts and doctors of one student (one STG row). A null pointer is a NULL
// column, "" an empty one.
struct Guardians {
    // The student's key, by which BuildRoster finds the row to copy for a generated student.
    const char *snum;
    const char *name1;
    const char *relation1;
    const char *phone1;
    const char *name2;
    const char *relation2;
    const char *emergency1;
    const char *emergencyRelation1;
    const char *emergency2;
    const char *doctor1;
    const char *doctorPhone1;
    const char *doctor2;
    const char *doctorPhone2;
};

// Student 1008 has no row, so positions here fall one behind those in kStudents from 1009 on.
// WriteGuardians takes the address from this position: the first seven guardians live at their
// student's address, and the later ones do not.
const Guardians kGuardians[] = {
    {"1001", "Laura Smith", "M", "5554441001", "David Smith", "F", "Joan Parker", "GM", "Tim Parker",
     "Dr. Ellen Ward", "555-300-1000", nullptr, nullptr},
    {"1002", "Kevin O'Neil", "F", "5554441002", nullptr, nullptr, "Maura O'Neil", "A", nullptr,
     "Dr. Sam Reyes", "5553002000", "", "5553002001"},
    {"1003", "Rosa Garcia", "M", "555-444-1003", "Luis Garcia", "F", "Maria Lopez", "GM", "Ana Lopez",
     "Dr. Ellen Ward", "555-300-1000", nullptr, nullptr},
    {"1004", "Grace Johnson", "", "5554441004", "", nullptr, "Paul Johnson", "", nullptr, nullptr, nullptr,
     nullptr, nullptr},
    {"1005", "Carl Brown", "F", "5554441005", nullptr, nullptr, "Nina Brown", "A", nullptr, "Dr. Sam Reyes",
     "5553002000", nullptr, nullptr},
    {"1006", "Thi Nguyen", "M", "5554441006", nullptr, nullptr, "Bao Nguyen", "U", nullptr, "Dr. Ellen Ward",
     "5553001000", nullptr, nullptr},
    {"1007", "Raj Patel", "F", "5554441007", "Priya Patel", "M", "Anil Patel", "U", nullptr, "", "", nullptr,
     nullptr},
    {"1009", "Tanya Williams", "X", "5554441009", nullptr, nullptr, "Ron Williams", "GF", nullptr,
     "Dr. Ellen Ward", "5553001000", nullptr, nullptr},
    {"1010", "Michael Davis", "F", "5554441010", "Karen Davis", "M", "Lisa Chen", "N", nullptr, nullptr,
     nullptr, nullptr, nullptr},
    {"1011", "Jin Kim", "F", "5554441011", "Soo Kim", "M", "Hana Kim", "A", nullptr, "Dr. Sam Reyes",
     "5553002000", nullptr, nullptr},
    {"1012", "Rosa Garcia", "M", "555-444-1003", "Luis Garcia", "F", "Maria Lopez", "GM", "Ana Lopez",
     "Dr. Ellen Ward", "555-300-1000", nullptr, nullptr},
    {"1013", "Megan Clark", "M", "5554441013", nullptr, nullptr, "Ed Clark", "GF", nullptr, "Dr. Sam Reyes",
     "5553002000", nullptr, nullptr},
    {"1014", "Paul Lewis", "F", "5554441014", "Dana Lewis", "M", "Ivy Lewis", "A", nullptr, nullptr, nullptr,
     nullptr, nullptr},
    {"1015", "Sara Walker", "M", "5554441015", nullptr, nullptr, "Bill Walker", "U", nullptr,
     "Dr. Ellen Ward", "5553001000", nullptr, nullptr},
    {"1016", "Omar Hall", "F", "5554441016", "Leah Hall", "M", "Rita Hall", "GM", nullptr, nullptr, nullptr,
     nullptr, nullptr},
    {"1017", "Beth Young", "M", "5554441017", nullptr, nullptr, "Carl Young", "GF", nullptr, "Dr. Sam Reyes",
     "5553002000", nullptr, nullptr},
    {"1018", "Tom Allen", "F", "5554441018", nullptr, nullptr, "Kate Allen", "A", nullptr, nullptr, nullptr,
     nullptr, nullptr},
    {"1019", "Gwen King", "M", "5554441019", nullptr, nullptr, "Ray King", "U", nullptr, "Dr. Ellen Ward",
     "5553001000", nullptr, nullptr},
    {"1020", "Alan Wright", "F", "5554441020", "Jo Wright", "M", "Sue Wright", "A", nullptr, nullptr, nullptr,
     nullptr, nullptr},
};

// Contact persons (PEO) and their links to students (FAM).
struct Person {
    // The key that kFamily and the "PEO" rows of kContactValues refer to. Nothing checks these
    // references.
    const char *pnum;
    const char *first;
    const char *last;
    const char *gender;
    const char *phone;     // "/" separates several numbers
    const char *extension; // of the first home number
    const char *workPhone;
    const char *workExtension;
    const char *employer;
    const char *note;
};

// The phone texts come in several shapes: plain digits, dashes, dots, two numbers split by "/", a
// trailing "/", five digits, and none at all. They are stored exactly as written. The position
// also counts, as WriteContacts marks the entries at index 3 and 6 as unlisted.
const Person kPersons[] = {
    {"5001", "Laura", "Smith", "F", "5554441001", "", "5552225000", "114", "Millbrook Bank", ""},
    {"5002", "David", "Smith", "M", "5554441001/5558881002", "3", "", "", "Riverton Tool & Die",
     "Call the \"cell\" number first\r\nafter 5 pm"},
    {"5003", "Rosa", "Garcia", "F", "555-444-1003", "", "555-222-7003", "", "Millbrook Hospital",
     "Speaks Spanish"},
    {"5004", "Kevin", "O'Neil", "M", "", "", "5552226000", "", "O'Neil Plumbing", ""},
    {"5005", "Grace", "Johnson", "F", "5554441004/", "", "", "", "", ""},
    {"5006", "Thi", "Nguyen", "F", "5554441006", "", "", "", "Nguyen Market", ""},
    {"5007", "Raj", "Patel", "M", "12345", "", "", "", "Patel Pharmacy", "Phone number needs checking"},
    {"5009", "Tanya", "Williams", "F", "5554441009", "", "555.222.9009", "", "City of Millbrook", ""},
    {"5010", "Michael", "Davis", "M", "", "", "", "", "", "No phone on file"},
    {"5011", "Jin", "Kim", "M", "5554441011", "", "5552221011", "22", "Kim Dental", ""},
    {"5013", "Megan", "Clark", "F", "5554441013", "", "", "", "", ""},
    {"5014", "Paul", "Lewis", "M", "5554441014", "", "", "", "Lewis Farms", ""},
    {"5015", "Sara", "Walker", "F", "5554441015", "", "", "", "", ""},
    {"5016", "Omar", "Hall", "M", "5554441016", "", "5552221016", "", "Hall & Sons", ""},
    {"5017", "Beth", "Young", "F", "5554441017", "", "", "", "", ""},
    {"5018", "Tom", "Allen", "M", "5554441018", "", "", "", "", ""},
    {"5019", "Gwen", "King", "F", "5554441019", "", "", "", "", ""},
    {"5020", "Alan", "Wright", "M", "5554441020", "", "", "", "Wright Roofing", ""},
    {"5021", "Maria", "Lopez", "F", "5554442021", "", "", "", "", "Grandmother of Mateo and Isabella"},
};

struct FamilyLink {
    const char *snum;
    const char *pnum;
    const char *type;
    int priority;
    const char *relation;
};

// Students 1005 and 1008 have no link, and persons 5003 and 5021 are each linked to two students,
// 1003 and 1012.
const FamilyLink kFamily[] = {
    {"1001", "5001", "P", 1, "M"},  {"1001", "5002", "P", 2, "F"},  {"1002", "5004", "P", 1, "F"},
    {"1003", "5003", "P", 1, "M"},  {"1003", "5021", "E", 2, "GM"}, {"1004", "5005", "G", 1, ""},
    {"1006", "5006", "P", 1, "M"},  {"1007", "5007", "P", 1, "F"},  {"1009", "5009", "P", 1, "X"},
    {"1010", "5010", "P", 1, "F"},  {"1011", "5011", "P", 1, "F"},  {"1012", "5003", "P", 1, "M"},
    {"1012", "5021", "E", 2, "GM"}, {"1013", "5013", "P", 1, "M"},  {"1014", "5014", "P", 1, "F"},
    {"1015", "5015", "P", 1, "M"},  {"1016", "5016", "O", 1, "F"},  {"1017", "5017", "P", 1, "M"},
    {"1018", "5018", "P", 1, "F"},  {"1019", "5019", "P", 1, "M"},  {"1020", "5020", "P", 1, "F"},
};

// SCT rows: phones and other contact values of students, staff and contact persons.
struct ContactValue {
    // A key in the table that who names, so the same number can mean different people: "1003"
    // appears once for a student and once for "TEA", where kStaff has no such member.
    const char *num;
    const char *who;
    const char *type;
    const char *contact;
    // 0 stands for no priority and is stored as NULL, not as the number.
    int priority;
};

// Types are stored as spelled, so "CELL", "cell" and "Cell" all occur, as do an empty contact and
// an empty type.
const ContactValue kContactValues[] = {
    {"1001", "STU", "HOME", "555/444-1001", 1},
    {"1001", "STU", "EMAIL", "ann.smith@example.org", 2},
    {"1003", "STU", "CELL", "555-321-0003", 1},
    {"1006", "STU", "HOME", "5554441006", 1},
    {"1011", "STU", "cell", "5553211011", 1},
    {"1013", "STU", "FAX", "5553211013", 2},
    {"1003", "TEA", "WORK", "5550001003", 1},
    {"201", "TEA", "WORK", "5552014400", 1},
    {"201", "TEA", "EMAIL", "hcarter@millbrook.example.org", 2},
    {"202", "TEA", "CELL", "555/201/4402", 1},
    {"203", "TEA", "HOME", "5552014403", 1},
    {"205", "TEA", "FAX", "5552014499", 1},
    {"5001", "PEO", "CELL", "555-777-5001", 1},
    {"5001", "PEO", "EMAIL", "laura.smith@example.org", 2},
    {"5002", "PEO", "HOME", "", 1},
    {"5003", "PEO", "WORK", "555/222/7003", 1},
    {"5021", "PEO", "Cell", "5557772021", 1},
    {"5011", "PEO", "", "", 0},
};

struct Staff {
    const char *tnum;
    const char *title;
    const char *tname;
    const char *first;
    const char *middle;
    const char *last;
    const char *sex;
    const char *race;
    const char *position;
    const char *department;
    const char *room;
    const char *homeCity;
    const char *mailCity;
    const char *homeSchool;
    // Gives both the hire date, counted back from the first school day in years of 365 days, and
    // the tenure flag, which is "Y" from 5 years up.
    int yearsHired;
    const char *altNum;
};

// The index makes the staff members' addresses, phones and birth dates. The last entry, 205, is
// the principal: index 4 is classified as Administrator and the incidents name 205 as their
// administrator.
const Staff kStaff[] = {
    {"201", "Mrs.", "Mrs. Carter", "Helen", "J", "Carter", "F", "1", "Teacher", "Language Arts", "104",
     "Millbrook", "Riverton", "Y", 12, "E-301"},
    {"202", "Mr.", "", "Marcus", "A", "Okafor", "M", "2", "Teacher", "Mathematics", "106", "Millbrook",
     "Millbrook", "Y", 6, "E-302"},
    {"203", "Dr.", "Dr. Raman", "Priya", "", "Raman", "F", "4", "Teacher", "Science", "212", "Riverton",
     "Riverton", "N", 9, ""},
    {"204", "Mr.", "Mr. Whitfield", "Daniel", "T", "Whitfield", "M", "1", "Teacher", "Arts", "Gym",
     "Millbrook", "Millbrook", "1", 3, "E-304"},
    {"205", "Ms.", "Ms. Lopez", "Sandra", "", "Lopez", "F", "3", "Principal", "Administration", "Office",
     "Millbrook", "Millbrook", "Y", 15, "E-305"},
};

// ZCD: the TVK code tables.
struct Code {
    const char *file;
    const char *field;
    const char *code;
    const char *description;
    const char *codeClass;
    const char *state;
};

// Written row by row in this order with nothing merged, so the repeated "A", the second
// description of race "1" and the mixed-case "Stu" and "LUNCH" reach ZCD as they are. Moving rows
// can change which of two duplicates a reader meets first.
const Code kCodes[] = {
    // Daily attendance codes (also the "Attendance Codes" file); "A" twice as some databases hold it.
    {"atx", "code", "A", "Absent", "U", "01"},
    {"atx", "code", "A", "Absent", "U", "01"},
    {"atx", "code", "E", "Excused Absence", "E", "02"},
    {"atx", "code", "T", "Tardy", "U", "03"},
    {"atx", "code", "TE", "Tardy Excused", "E", "03"},
    {"atx", "code", "TU", "Tardy Unexcused", "U", "03"},
    {"atx", "code", "S", "Suspended", "U", "04"},
    {"atx", "code", "te", "Tardy (old code)", "E", ""},
    {"stu", "race", "1", "White", "", "W"},
    {"stu", "race", "1", "Caucasian", "", "W"}, // a later duplicate; the first description stays
    {"stu", "race", "2", "Black or African American", "", "B"},
    {"stu", "race", "3", "Hispanic or Latino", "", "H"},
    {"stu", "race", "4", "Asian", "", "A"},
    {"stu", "race", "5", "American Indian or Alaska Native", "", "I"},
    {"stu", "race", "6", "Native Hawaiian or Pacific Islander", "", "P"},
    {"stu", "race", "7", "Two or More Races", "", "M"},
    {"stu", "lunch", "F", "Free", "", ""},
    {"stu", "lunch", "P", "Paid", "", ""},
    {"Stu", "LUNCH", "R", "Reduced", "", ""},
    {"stu", "sp_educ", "LD", "Learning Disability", "", "10"},
    {"stu", "sp_educ", "SP", "Speech/Language", "", "11"},
    {"stu", "sp_educ", "OT", "Occupational Therapy", "", "12"},
    {"stu", "sp_educ", "GT", "Gifted and Talented", "", "20"},
    {"stu", "language", "EN", "English", "", ""},
    {"stu", "language", "ES", "Spanish", "", ""},
    {"stu", "language", "VI", "Vietnamese", "", ""},
    {"stu", "citizen", "US", "United States", "", ""},
    {"stu", "citizen", "MX", "Mexico", "", ""},
    {"stu", "nationality", "US", "American", "", ""},
    {"stu", "nationality", "MX", "Mexican", "", ""},
    {"stu", "lep", "Y", "Limited English Proficient", "", ""},
    {"stu", "lep", "N", "Not LEP", "", ""},
    {"stu", "migrant", "Y", "Migrant", "", ""},
    {"stu", "migrant", "N", "0", "", ""}, // described as "0": the export writes nothing
    {"stu", "liveswith", "B", "Both Parents", "", ""},
    {"stu", "liveswith", "M", "Mother", "", ""},
    {"stu", "tcode", "1", "Bus", "", ""},
    {"stu", "tcode", "2", "Car Rider", "", ""},
    {"stu", "tcode", "3", "Walker", "", ""},
    {"sct", "type", "HOME", "Home Phone", "", ""},
    {"sct", "type", "CELL", "Cell Phone", "", ""},
    {"sct", "type", "WORK", "Work Phone", "", ""},
    {"sct", "type", "EMAIL", "E-mail", "", ""},
    {"fam", "type", "P", "Parent", "", ""},
    {"fam", "type", "G", "Guardian", "", ""},
    {"fam", "type", "E", "Emergency Contact", "", ""},
    {"stg", "relation", "M", "Mother", "", ""},
    {"stg", "relation", "F", "Father", "", ""},
    {"stg", "relation", "GM", "Grandmother", "", ""},
    {"stg", "relation", "GF", "Grandfather", "", ""},
    {"stg", "relation", "A", "Aunt", "", ""},
    {"stg", "relation", "U", "Uncle", "", ""},
    {"stg", "relation", "N", "Neighbor", "", ""},
    {"stg", "education", "HS", "High School", "", ""},
    {"stg", "education", "BA", "Bachelor's Degree", "", ""},
    {"dih", "dcode", "DET", "Detention", "", ""},
    {"dih", "dcode", "OSS", "Out-of-School Suspension", "", ""},
    {"dii", "state", "S01", "Fighting", "", ""},
    {"crv", "type", "CORE", "Core Course", "", ""},
    {"crv", "type", "ELEC", "Elective", "", ""},
    {"ptm", "schedule_typ", "S", "Semester", "", ""},
    {"ptm", "schedule_typ", "Q", "Quarter", "", ""},
    {"sys", "school_type", "E", "Elementary", "", ""},
    {"sys", "school_type", "M", "Middle School", "", ""},
    {"all", "county", "017", "Butler County", "", ""},
    {"atl", "1", "P", "Present", "", ""},
    {"atl", "24", "X", "Not Enrolled", "", ""},
    {"atl", "25", "Z", "Unused letter", "", ""}, // no code table: dropped when the codes load
    {"cal", "code", "REG", "Regular Day", "", ""},
    {"cal", "code", "HOL", "Holiday", "", ""},
};

struct Course {
    const char *cnum;
    const char *shortName;
    const char *longName;
    const char *type;
};

// These are course keys without a section: the section "ENG5.1" belongs to course "ENG5", and
// "MTH7.1.A" to "MTH7". MTH5 has an empty short name.
const Course kCourses[] = {
    {"ENG5", "English 5", "English Language Arts, Grade 5", "CORE"},
    {"MTH5", "", "Mathematics, Grade 5", "CORE"},
    {"SCI5", "Science 5", "Science, Grade 5", "CORE"},
    {"ENG7", "English 7", "English Language Arts, Grade 7", "CORE"},
    {"MTH7", "Math 7", "Mathematics, Grade 7", "CORE"},
    {"ART", "Art", "Visual Art", "ELEC"},
    {"PE", "PE", "Physical Education", "ELEC"},
};

struct Section {
    const char *cnum;
    const char *tnum;
    const char *period;
    const char *term1;
    // Empty for a section of one semester. The code tests this field, and not the credit, to tell
    // a year-long section.
    const char *term2;
    const char *room;
    const char *credit;
    // 0 marks an elective open to both grades; the student's position then decides who takes it.
    int forGrade; // the students of this grade take the section
};

// SCI5.1 and SCI5.2 share period 3 and teacher but run in different semesters, and so do ART and
// PE.1 in period 4. Grade 7 has nothing in period 3.
const Section kSections[] = {
    {"ENG5.1", "201", "1", "S1", "S2", "104", "1.0", 5},
    {"MTH5.1", "202", "2", "S1", "S2", "106", "1.0", 5},
    {"SCI5.1", "203", "3", "S1", "", "212", "0.5", 5},
    {"SCI5.2", "203", "3", "S2", "", "212", "0.5", 5},
    {"ENG7.1", "201", "1", "S1", "S2", "104", "1.0", 7},
    {"MTH7.1.A", "202", "2", "S1", "S2", "106", "1.0", 7},
    {"ART", "204", "4", "S1", "", "Art Room", "0.5", 0},
    {"PE.1", "204", "4", "S2", "", "Gym", "0.5", 0},
};

// The term as a schedule row names it: "Y" for ENG5.1, which runs in both semesters, and "S2" for
// SCI5.2.
const char *SectionTerm(const Section &section) { return *section.term2 ? "Y" : section.term1; }

// ---------------------------------------------------------------------------------------------
// The students of a scaled sample: the twenty above, then copies of them under new keys (1021 on),
// active and enrolled, each with the schedule and the guardians of the student it copies.

struct Roster {
    // Generated students hold pointers into texts, so the three vectors belong together. Moving a
    // Roster keeps the pointers good, as the vectors hand over their buffers; a copy would still
    // point into the original's texts.
    std::vector<Student> students;
    std::vector<Guardians> guardians;
    std::vector<std::string> texts; // the keys the copies point into (reserved, so never moved)
};

// A count below the sample's size gives just its first students; above it, the sample is repeated
// in order with new keys.
Roster BuildRoster(int count) {
    Roster roster;
    const int sampleCount = static_cast<int>(sizeof kStudents / sizeof kStudents[0]);
    // Two texts per copied student. The reserve is what makes the c_str() pointers below last: if
    // the vector grew, its strings would move, and short strings carry their characters along. The
    // max keeps a small count from turning into a huge unsigned size.
    roster.texts.reserve(static_cast<size_t>(std::max(0, count - sampleCount)) * 2);
    for (int i = 0; i < count; ++i) {
        if (i < sampleCount) {
            roster.students.push_back(kStudents[i]);
            continue;
        }
        // With twenty in the sample, index 20 copies student 1001 and gets the keys "1021" and
        // "S-7721". As twenty is even, a copy's index is odd or even like its model's, which gives
        // it the same elective.
        Student copy = kStudents[i % sampleCount];
        roster.texts.push_back(std::to_string(1001 + i));
        copy.snum = roster.texts.back().c_str();
        roster.texts.push_back("S-" + std::to_string(7701 + i));
        copy.altNum = roster.texts.back().c_str();
        // A model may be inactive or withdrawn, as 1006 and 1008 are; the copies are made active
        // so that attendance can be generated for them.
        copy.inactive = 0;
        copy.withdrawn = 0;
        roster.students.push_back(copy);
    }
    // The key minus 1001 is the student's index, so this keeps the guardians of the students that
    // are in the roster. A count of 5 keeps those of 1001 to 1005.
    for (const Guardians &g : kGuardians)
        if (std::atoi(g.snum) - 1001 < count)
            roster.guardians.push_back(g);
    for (int i = sampleCount; i < count; ++i) {
        // Held as a string so that the comparison below goes by text and not by pointer.
        const std::string model = kStudents[i % sampleCount].snum;
        // A model without guardians yields none for its copies either: 1028, made from 1008, has
        // no STG row.
        for (const Guardians &g : kGuardians) {
            if (model != g.snum)
                continue;
            Guardians copy = g;
            // Points at the copy's own key in texts, not at the model's.
            copy.snum = roster.students[static_cast<size_t>(i)].snum;
            roster.guardians.push_back(copy);
        }
    }
    return roster;
}

// ---------------------------------------------------------------------------------------------
// Writers of the tables.

std::string Text(long n) { return std::to_string(n); }
// Pads to at least two digits, 7 to "07"; a longer number is written in full.
std::string TwoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// The letters E and M in School_Type are the ones that kCodes describes and that WriteStudents
// puts into Sch_Type.
void WriteSchools(Database &db) {
    db.Insert("Sys", {{"DIST_NUM", TvkSampleDistrict},
                      {"DIST_NAME", "Millbrook City Schools"},
                      {"Sch_Num", TvkSampleSchool},
                      {"School", "Millbrook Elementary School"},
                      {"School_Type", "E"}});
    db.Insert("Sys", {{"DIST_NUM", TvkSampleDistrict},
                      {"DIST_NAME", "Millbrook City Schools"},
                      {"Sch_Num", TvkSampleSecondSchool},
                      {"School", "Millbrook Middle School"},
                      {"School_Type", "M"}});
}

void WriteCodes(Database &db) {
    for (const Code &c : kCodes)
        db.Insert("ZCD", {{"file", c.file},
                          {"field", c.field},
                          {"code", c.code},
                          {"desc$", c.description},
                          {"class", c.codeClass},
                          {"state", c.state}});
}

// What the Student entry does not hold is computed from the position in the roster, without random
// numbers, so the same today and the same count give the same rows.
void WriteStudents(Database &db, const Roster &roster, const Year &year, long today) {
    int index = 0;
    for (const Student &s : roster.students) {
        const int i = index++;
        // A fifth-grader in the school year 2025 is born in 2014; index 3 gives month 1 + 15 % 12
        // = 4 and day 1 + 21 % 28 = 22, hence April 22. The day stays at 28 or below, so it exists
        // in February too.
        const long dob = Day(year.span.label - s.grade - 6, 1 + (i * 5) % 12, 1 + (i * 7) % 28);
        // Indexed by Student::withdrawn. The 0 is stored as a number and means no withdrawal date;
        // the others move with today, so one student leaves tomorrow and another today whenever
        // the sample is written.
        const long withdrawal[] = {0, today + 1, today, today - 60};
        // Grade 6 and up counts as middle school: these students get a locker and its combination,
        // home room 212 and school type M.
        const bool middle = s.grade >= 6;
        const std::string locker = middle ? "L" + Text(300 + i) : "";
        // Some positions carry special cases: index 2 has its area code inside Phone and an empty
        // Ac, index 3 is unlisted, index 12 has quotes in the nickname and index 16 a suffix.
        // Elements 3 to 9 of Sp_Educ are not listed and stay NULL. Entry dates go back in steps of
        // 364 days, exactly 52 weeks, so they fall on Mondays like the first school day.
        db.Insert("STU", {{"SN", i + 1},
                          {"Inactive", s.inactive},
                          {"Snum", s.snum},
                          {"Asnum", "OH" + Text(7000400 + i * 37)},
                          {"SName", s.fullName},
                          {"FName", s.first},
                          {"MName", s.middle},
                          {"LName", s.last},
                          {"Addr1", Text(100 + 7 * i) + " " + kStreets[i % 5]},
                          {"Addr2", i % 4 == 1 ? "Apt " + Text(i) : ""},
                          {"City", i % 3 == 2 ? "Riverton" : "Millbrook"},
                          {"State", "OH"},
                          {"Zip", i % 3 == 2 ? "45013" : "45011"},
                          {"Ac", i == 2 ? "" : "555"},
                          {"Phone", i == 2 ? "555-444-1003" : "4441" + TwoDigits(i + 1) + "0"},
                          {"Home", middle ? "212" : "104"},
                          {"Grade", Text(s.grade)},
                          {"Race", s.race},
                          {"Sex", s.sex},
                          {"Dob", dob},
                          {"Sp_Educ$1", s.spEd1},
                          {"Sp_Educ$2", i == 0 ? "SP" : ""},
                          {"Sp_Educ$10", s.spEd10},
                          {"Lunch", s.lunch},
                          {"Geo", i % 2 ? "N" : "S"},
                          {"Bus", i % 3 == 2 ? "0" : Text(10 + i % 3)},
                          {"Bus2", i % 3 == 2 ? "0" : Text(20 + i % 3)},
                          {"Tcode", i % 3 == 2 ? "3" : "1"},
                          {"Locker", locker},
                          {"Locker_Comb",
                           middle ? TwoDigits(i) + "-" + TwoDigits(40 - i) + "-" + TwoDigits(i + 7) : ""},
                          {"Park", ""},
                          {"Wd", withdrawal[s.withdrawn]},
                          {"Ent", year.span.firstDay - 364L * (i % 4)},
                          {"Tnum", s.homeroomTeacher},
                          {"Sch_Type", middle ? "M" : "E"},
                          {"Scale", "STD"},
                          {"Lives_With", i % 5 == 3 ? "M" : "B"},
                          {"Suffix", i == 16 ? "Jr." : ""},
                          {"Nickname", i == 12 ? "\"Ben\"" : ""},
                          {"Language", s.language},
                          {"Bplace", i % 2 ? "Cincinnati, OH" : "Dayton, OH"},
                          {"Esl", *s.language == 'E' && s.language[1] == 'N' ? 0 : 1},
                          {"Citizen", i == 2 ? "MX" : "US"},
                          {"Lep", *s.language == 'E' && s.language[1] == 'N' ? "N" : "Y"},
                          {"Migrant", "N"},
                          {"Unlisted_Addr", i == 3 ? 1 : 0},
                          {"Unlisted_Phone", i == 3 ? 1 : 0},
                          {"Email", s.email},
                          {"Nationality", i == 2 ? "MX" : "US"},
                          {"Alt_Num", s.altNum}});
    }
}

void WriteStaff(Database &db, const Year &year) {
    int index = 0;
    for (const Staff &t : kStaff) {
        const int i = index++;
        const std::string phone = "555201" + Text(4400 + i);
        // Element 1 of an address column is the home address and element 2 the mailing address,
        // which differs in street for index 0. Zip codes follow from the first letter of the city,
        // R for Riverton. The birth month is 3 + i, so the formula holds for at most ten staff
        // members; with label 2025, index 4 is born on 1979-07-14.
        db.Insert("TEA", {{"Tnum", t.tnum},
                          {"Title", t.title},
                          {"Tname", t.tname},
                          {"Fname", t.first},
                          {"Mname", t.middle},
                          {"Lname", t.last},
                          {"Addr1$1", Text(20 + 11 * i) + " " + kStreets[(i + 2) % 5]},
                          {"Addr1$2", i == 0 ? "PO Box 77" : Text(20 + 11 * i) + " " + kStreets[(i + 2) % 5]},
                          {"Addr2$1", ""},
                          {"Addr2$2", i == 0 ? "Attn: H. Carter" : ""},
                          {"City$1", t.homeCity},
                          {"City$2", t.mailCity},
                          {"State$1", "OH"},
                          {"State$2", "OH"},
                          {"Zip$1", *t.homeCity == 'R' ? "45013" : "45011"},
                          {"Zip$2", *t.mailCity == 'R' ? "45013" : "45011"},
                          {"Phone_Num$1", "(555) 201-" + Text(4400 + i)},
                          {"Phone_Num$2", i % 2 ? "" : "555209" + Text(1000 + i)},
                          {"Home", t.room},
                          {"Room_No", t.room},
                          {"Race", t.race},
                          {"Dob", Day(year.span.label - 30 - 4 * i, 3 + i, 10 + i)},
                          {"Degree", i == 2  ? "PhD"
                                     : i % 2 ? "BA"
                                             : "MA"},
                          {"Tenure", t.yearsHired >= 5 ? "Y" : "N"},
                          {"Type", t.position},
                          {"Hdate", year.span.firstDay - 365L * t.yearsHired},
                          {"Sex", t.sex},
                          {"Pfile", std::string(t.last) + ".jpg"},
                          {"Emergency", std::string("Pat ") + t.last},
                          {"Emer_Phone", "555219" + Text(2000 + i)},
                          {"Classification", i == 4 ? "Administrator" : "Certified"},
                          {"Home_School", t.homeSchool},
                          {"Formal_Name", std::string(t.title) + " " + t.first + " " + t.last},
                          {"Teacher_Type", t.department},
                          {"Alt_Num", t.altNum}});
    }
}

// Runs over the roster's guardians, so copied students get rows of their own. The position in that
// list, not the student's, makes the address and the phone numbers.
void WriteGuardians(Database &db, const Roster &roster) {
    int index = 0;
    for (const Guardians &g : roster.guardians) {
        const int i = index++;
        // A null name2 makes the second guardian's name, address and phone NULL. An empty name2,
        // as for 1004, still gets an address but no phone. Both branches of these choices need one
        // type, which is why Value() stands for NULL beside a string. Without a second emergency
        // contact, Em_phone$2 is an empty text and not NULL.
        db.Insert("STG", {{"Snum", g.snum},
                          {"Name$1", g.name1},
                          {"Add$1", Text(100 + 7 * i) + " " + kStreets[i % 5]},
                          {"City$1", "Millbrook"},
                          {"State$1", "OH"},
                          {"Zip$1", "45011"},
                          {"Phone$1", g.phone1},
                          {"Relation$1", g.relation1},
                          {"Eduaction$1", i % 2 ? "HS" : "BA"},
                          {"Employer$1", i % 3 ? "Millbrook Bank" : "Riverton Mills"},
                          {"Eadd$1", i % 3 ? "1 Main St, Millbrook" : "40 Mill Rd, Riverton"},
                          {"Ephone$1", "555222" + Text(5000 + i)},
                          {"Note$1", i == 0 ? "Picks up on \"early release\" days" : ""},
                          {"Name$2", g.name2},
                          {"Add$2", g.name2 ? Value(Text(100 + 7 * i) + " " + kStreets[i % 5]) : Value()},
                          {"City$2", g.name2 ? "Millbrook" : nullptr},
                          {"State$2", g.name2 ? "OH" : nullptr},
                          {"Zip$2", g.name2 ? "45011" : nullptr},
                          {"Phone$2", g.name2 && *g.name2 ? Value("555888" + Text(1000 + i)) : Value()},
                          {"Relation$2", g.relation2},
                          {"Em_Contact$1", g.emergency1},
                          {"Em_Relation$1", g.emergencyRelation1},
                          {"Em_phone$1", "555666" + Text(1000 + i)},
                          {"Em_Addr1$1", Text(300 + i) + " Elm St"},
                          {"Em_Addr2$1", ""},
                          {"Em_City$1", "Riverton"},
                          {"Em_State$1", "OH"},
                          {"Em_Zip$1", "45013"},
                          {"Em_Workplace$1", i % 2 ? "Riverton Library" : ""},
                          {"Em_Contact$2", g.emergency2},
                          {"Em_Relation$2", g.emergency2 ? "A" : nullptr},
                          {"Em_phone$2", g.emergency2 ? "555666" + Text(2000 + i) : std::string()},
                          {"Doctor$1", g.doctor1},
                          {"D_phone$1", g.doctorPhone1},
                          {"Doctor$2", g.doctor2},
                          {"D_phone$2", g.doctorPhone2}});
    }
}

// Takes no roster: the contact persons, their links and the contact values are the fixed sets
// above, whatever the number of students. Copied students therefore have guardians in STG but no
// links in FAM.
void WriteContacts(Database &db, const Year &year) {
    int index = 0;
    for (const Person &p : kPersons) {
        const int i = index++;
        // The birth day is 3 + i, which stays within the month for the nineteen persons here.
        // Occupation and work address are filled in just for persons with an employer.
        db.Insert("PEO", {{"Pnum", p.pnum},
                          {"Name", std::string(p.last) + ", " + p.first},
                          {"Fname", p.first},
                          {"Lname", p.last},
                          {"Mname", ""},
                          {"Salutation", *p.gender == 'F' ? "Ms." : "Mr."},
                          {"Addr1", Text(100 + 7 * i) + " " + kStreets[i % 5]},
                          {"Addr2", ""},
                          {"City", "Millbrook"},
                          {"State", "OH"},
                          {"Zip", "45011"},
                          {"County", "Butler"},
                          {"Phone", p.phone},
                          {"Extension", p.extension},
                          {"Emp_Phone", p.workPhone},
                          {"Emp_Extension", p.workExtension},
                          {"Unlisted_Addr", i == 3 ? 1 : 0},
                          {"Unlisted_Phone", i == 6 ? 1 : 0},
                          {"Education", i % 2 ? "High School" : "College"},
                          {"Employer", p.employer},
                          {"Emp_Address", *p.employer ? "1 Main St, Millbrook" : ""},
                          {"Note", p.note},
                          {"Occupation", *p.employer ? "Staff" : ""},
                          {"Gender", p.gender},
                          {"Dob", Day(year.span.label - 38 - i % 9, 1 + i % 12, 3 + i)}});
    }
    for (const FamilyLink &f : kFamily)
        db.Insert("FAM", {{"Snum", f.snum},
                          {"Pnum", f.pnum},
                          {"Type", f.type},
                          {"Priority", f.priority},
                          {"Relation", f.relation}});
    for (const ContactValue &c : kContactValues)
        db.Insert("SCT", {{"Num", c.num},
                          {"Who", c.who},
                          {"Type", c.type},
                          {"Contact", c.contact},
                          {"Priority", c.priority ? Value(c.priority) : Value()}});
}

// The six rows cover the columns in different ways: a column may hold a value, a 0, an empty text,
// or be left out and so be NULL. Dates are set off from the first school day and move with the
// year.
void WriteMedical(Database &db, const Year &year) {
    const long before = year.span.firstDay; // immunisations and exams lie before the school year
    // The fullest row. Vaccine dates without a dose are stored as 0 here, while the rows below
    // mostly leave such columns out and so have NULL.
    db.Insert("MED", {{"Snum", "1001"},
                      {"Sch_Ins", 1},
                      {"Height", 4},
                      {"Inches", 0},
                      {"Weight", 0},
                      {"Hist", "Asthma"},
                      {"Allergy", "Peanuts"},
                      {"Med", "Albuterol inhaler as needed"},
                      {"Trans", "0"},
                      {"VIS", "0"},
                      {"HEAR", "Passed screening"},
                      {"OBT", ""},
                      {"FLOURIDE", 1},
                      {"LICE", ""},
                      {"LICE_T", 0},
                      {"HOMEV", 0},
                      {"GLASSES", 1},
                      {"HAID", 0},
                      {"HANDICAP", 0},
                      {"ALERT", 1},
                      {"IMMCERT", "Complete"},
                      {"IMM_NOTES", "All required doses on file"},
                      {"Imm_Date", before - 400},
                      {"MMR$1", before - 3000},
                      {"MMR$2", before - 1500},
                      {"HIB", 0},
                      {"TB_DATE", before - 200},
                      {"TB_RESULT", 1},
                      {"TB_TYPE", ""},
                      {"PHY$1", before - 30},
                      {"PHY$2", 0},
                      {"HEPA$1", before - 2900},
                      {"HEPA$2", 0},
                      {"HEPA$3", 0},
                      {"HEPB$1", before - 3400},
                      {"HEPB$2", before - 3300},
                      {"HEPB$3", before - 3200},
                      {"DTBOOST", before - 900},
                      {"VARICELLA", before - 2800},
                      {"VARICELLA_BOOST", 0},
                      {"EYE", before - 60},
                      {"HOSPITAL", "Millbrook General Hospital"},
                      {"HPHONE", "5559001000"}});
    // MMR$1 is 0 while MMR$2 has a date, and HEPA$3 is given without the two elements before it,
    // so a reader cannot take the elements as filled from the front.
    db.Insert("MED", {{"Snum", "1002"},
                      {"Sch_Ins", 0},
                      {"Height", 4},
                      {"Inches", 6},
                      {"Weight", 82},
                      {"Hist", "Seasonal allergies"},
                      {"Allergy", "Pollen"},
                      {"Med", ""},
                      {"Trans", "Needs bus lift"},
                      {"VIS", "20/40 left eye"},
                      {"ALERT", 0},
                      {"MMR$1", 0},
                      {"MMR$2", before - 1200},
                      {"HEPA$3", before - 700},
                      {"TB_DATE", before - 100},
                      {"TB_RESULT", 0},
                      {"TB_TYPE", "Mantoux"},
                      {"HOSPITAL", ""},
                      {"HPHONE", ""}});
    // Height is 0 and Inches 52, where the row before splits the measure into 4 and 6.
    db.Insert("MED", {{"Snum", "1003"},
                      {"Sch_Ins", 1},
                      {"Height", 0},
                      {"Inches", 52},
                      {"Weight", 75},
                      {"OBT", "Obtained records from prior school"},
                      {"LICE", "Checked, clear"},
                      {"LICE_T", 1},
                      {"HOMEV", 1},
                      {"GROWTH", "Normal range"},
                      {"REFERRAL", "Dental"},
                      {"SCO", "Negative"},
                      {"IMM_EX", "Religious exemption for HIB"},
                      {"GLASSES", 0},
                      {"HAID", 1},
                      {"IMPAIR", "Mild hearing loss"},
                      {"HANDICAP", 1},
                      {"ALERT", 0},
                      {"TB_DATE", before - 50},
                      {"TB_RESULT", 1},
                      {"TB_TYPE", "Chest X-ray"},
                      {"HOSPITAL", ""},
                      {"HPHONE", "5559002000"}});
    // 1006 is one of the inactive students, so medical data also exists for a student who is not
    // active.
    db.Insert("MED", {{"Snum", "1006"},
                      {"Sch_Ins", 1},
                      {"Hist", "Diabetes"},
                      {"ALERT", 1},
                      {"MMR$1", before - 2000},
                      {"HOSPITAL", "Riverton Medical Center"},
                      {"HPHONE", "5559003000"}});
    db.Insert("MED", {{"Snum", "1013"},
                      {"Weight", 110},
                      {"Allergy", "Bee stings"},
                      {"ALERT", 1},
                      {"Med", "EpiPen in office"},
                      {"PHY$1", before - 400},
                      {"PHY$2", before - 20},
                      {"EYE", before - 20},
                      {"HOSPITAL", "Millbrook General Hospital"},
                      {"HPHONE", ""}});
    // Nearly empty: the key, two zero flags and two empty texts, with the rest NULL.
    db.Insert("MED", {{"Snum", "1016"}, {"Sch_Ins", 0}, {"ALERT", 0}, {"HOSPITAL", ""}, {"HPHONE", ""}});

    struct Immunization {
        const char *snum;
        // Counted back from the first school day, not from today.
        long daysBefore;
        const char *code;
    };
    // Independent of the MED rows: 1014 has an entry here and none there.
    const Immunization immunizations[] = {
        {"1001", 2500, "DTAP"}, {"1001", 2400, "IPV"}, {"1002", 2300, "MMR"}, {"1002", 1800, "VAR"},
        {"1002", 1700, "HEPB"}, {"1006", 1600, "MMR"}, {"1013", 90, "TDAP"},  {"1014", 80, "MCV4"},
    };
    for (const Immunization &m : immunizations)
        db.Insert("MEW", {{"Snum", m.snum}, {"Date", before - m.daysBefore}, {"Code", m.code}});
}

void WriteTermsAndCalendar(Database &db, const Year &year) {
    // Incremented before use, so the seven terms are numbered from 1 to 7.
    int order = 0;
    for (const Term &t : year.terms)
        db.Insert("PTM", {{"Year", year.span.label},
                          {"Term", t.key},
                          {"GDesc$1", t.name},
                          {"Sdate", t.first},
                          {"Edate", t.last},
                          {"Order$1", ++order},
                          {"Schedule_Typ", t.scheduleType}});
    // The year before, so that the school-year condition has rows to leave out.
    const int previous = year.span.label - 1;
    // The usual start and end of a school year, without the widening around today that
    // TvkSampleSchoolYear does. For 2024 that is Monday, 2023-08-28, to Friday, 2024-06-07, with
    // the first semester ending on 2024-01-12.
    const long first = WeekdayOnOrAfter(Day(previous - 1, 8, 24), kMonday);
    const long last = WeekdayOnOrBefore(Day(previous, 6, 12), kFriday);
    const long middle = WeekdayOnOrBefore(first + (last - first) / 2, kFriday);
    const Term before[] = {{"Y", "Full Year", "Y", first, last},
                           {"S1", "Semester 1", "S", first, middle},
                           {"S2", "Semester 2", "S", middle + 3, last}};
    // The order is counted per school year, so it starts again at 1.
    order = 0;
    for (const Term &t : before)
        db.Insert("PTM", {{"Year", previous},
                          {"Term", t.key},
                          {"GDesc$1", t.name},
                          {"Sdate", t.first},
                          {"Edate", t.last},
                          {"Order$1", ++order},
                          {"Schedule_Typ", t.scheduleType}});

    // Calendar rows are written for the current school year alone; the year before has its terms
    // but no days.
    for (const CalendarDay &d : year.calendar)
        db.Insert(
            "CAL",
            {{"Date", d.day}, {"Code", d.code}, {"Occasion", d.occasion}, {"InSchool", d.inSchool ? 1 : 0}});
}

// Writes the courses, then their sections, then who takes which section. The rule for the last
// part is repeated in SectionOn; if the two differ, generated attendance names sections that the
// student's schedule does not have.
void WriteCourses(Database &db, const Roster &roster) {
    for (const Course &c : kCourses)
        db.Insert("CRV", {{"Cnum", c.cnum}, {"Sname", c.shortName}, {"Lname", c.longName}, {"Type", c.type}});
    for (const Section &s : kSections) {
        const bool yearLong = *s.term2 != '\0';
        // The unused ones of the eight Term and Daymet elements are stored as empty texts, not
        // NULL. The meeting days of element 2 are filled just when the section has a second term.
        db.Insert("CRM", {{"Cnum", s.cnum},      {"Tnum", s.tnum},
                          {"Bp", s.period},      {"Tp", s.period},
                          {"Term$1", s.term1},   {"Term$2", s.term2},
                          {"Term$3", ""},        {"Term$4", ""},
                          {"Term$5", ""},        {"Term$6", ""},
                          {"Term$7", ""},        {"Term$8", ""},
                          {"Daymet$1", "MTWRF"}, {"Daymet$2", yearLong ? "MTWRF" : ""},
                          {"Daymet$3", ""},      {"Daymet$4", ""},
                          {"Daymet$5", ""},      {"Daymet$6", ""},
                          {"Daymet$7", ""},      {"Daymet$8", ""},
                          {"Room", s.room},      {"Credit", s.credit},
                          {"Att", "Y"}});
    }
    // Schedules: every student takes the sections of the grade, and art or PE.
    int index = 0;
    for (const Student &st : roster.students) {
        const int i = index++;
        for (const Section &s : kSections) {
            const bool elective = s.forGrade == 0;
            if (!elective && s.forGrade != st.grade)
                continue;
            // Skips ART for an odd index and PE for an even one: 1001, at index 0, takes art and
            // 1002 takes PE. Each student thus has exactly one elective.
            if (elective && (std::string(s.cnum) == "ART") != (i % 2 == 0))
                continue;
            db.Insert("CRS",
                      {{"Snum", st.snum}, {"Cnum", s.cnum}, {"Term", SectionTerm(s)}, {"Per", s.period}});
        }
    }
    // A schedule row stored twice.
    db.Insert("CRS", {{"Snum", "1001"}, {"Cnum", "ENG5.1"}, {"Term", "Y"}, {"Per", "1"}});
}

// Grades carry comment codes, and GRC holds their texts. The keys are written as "01", not 1, and
// have to match as text.
void WriteGrades(Database &db, const Year &year) {
    db.Insert("GRC", {{"Code", "01"}, {"Note", "Works well with others"}});
    db.Insert("GRC", {{"Code", "02"}, {"Note", "Needs to complete homework"}});
    db.Insert("GRC", {{"Code", "03"}, {"Note", "Outstanding effort"}});
    db.Insert("GRC", {{"Code", "04"}, {"Note", "Participates in class"}});

    struct Grade {
        // 0 is the current school year and 1 the one before. Two students now in grade 7 have a
        // fifth-grade mark from the year before.
        int yearsBack;
        const char *snum;
        const char *period;
        const char *cnum;
        // Text with four decimals, as stored. An empty text is a row without a grade; 1004 has one
        // that still carries a comment.
        const char *value;
        const char *comment1;
        const char *comment2;
    };
    const Grade grades[] = {
        {0, "1001", "Q1", "ENG5.1", "93.0000", "03", "01"},
        {0, "1001", "Q1", "MTH5.1", "88.5000", "", ""},
        {0, "1002", "Q1", "ENG5.1", "", "", ""},
        {0, "1002", "Q1", "MTH5.1", "79.0000", "02", ""},
        {0, "1003", "Q1", "ENG5.1", "84.0000", "04", ""},
        {0, "1003", "Q1", "MTH5.1", "91.2500", "", ""},
        {0, "1004", "Q1", "ENG5.1", "", "", "01"},
        {0, "1006", "Q1", "ENG5.1", "72.0000", "02", ""},
        {0, "1007", "Q1", "MTH5.1", "68.0000", "02", "04"},
        {0, "1009", "Q1", "SCI5.1", "95.0000", "03", ""},
        {0, "1010", "Q1", "SCI5.1", "89.0000", "", ""},
        {0, "1011", "Q1", "ENG7.1", "90.0000", "01", ""},
        {0, "1011", "Q1", "MTH7.1.A", "97.0000", "03", ""},
        {0, "1012", "Q1", "ENG7.1", "86.0000", "", ""},
        {0, "1013", "Q1", "MTH7.1.A", "74.5000", "02", ""},
        {0, "1016", "Q1", "ENG7.1", "81.0000", "", "04"},
        {0, "1018", "Q1", "ENG7.1", "77.0000", "", ""},
        {0, "1020", "Q1", "MTH7.1.A", "99.0000", "03", "01"},
        {1, "1011", "Q4", "ENG5.1", "87.0000", "01", ""},
        {1, "1013", "Q4", "MTH5.1", "80.0000", "", ""},
    };
    for (const Grade &g : grades)
        db.Insert("GRD", {{"Year", year.span.label - g.yearsBack},
                          {"Snum", g.snum},
                          {"Gper", g.period},
                          {"Cnum", g.cnum},
                          {"qpt_Num", g.value},
                          {"Code$1", g.comment1},
                          {"Code$2", g.comment2}});
}

// The k-th school day before today (0: the latest school day up to today); 0 when the year has not
// that many yet.
long RecentSchoolDay(const Year &year, size_t k) {
    // 0 can serve as "none" because it is the day number of 1800-12-28, far from any sample year.
    // Callers treat it differently: WriteAttendance drops the row, WriteDiscipline stores the 0 as
    // the date.
    return k < year.schoolDaysToToday.size() ? year.schoolDaysToToday[k] : 0;
}

void WriteDiscipline(Database &db, const Year &year) {
    db.Insert("DII", {{"Code", "FIGHT"}, {"desc$", "Fighting"}, {"Demerit", 5}, {"State", "S01"}});
    db.Insert("DII", {{"Code", "DISR"}, {"desc$", "Classroom Disruption"}, {"Demerit", 2}, {"State", "S03"}});
    db.Insert("DII", {{"Code", "TARDY"}, {"desc$", "Excessive Tardies"}, {"Demerit", 1}, {"State", ""}});
    db.Insert("DII", {{"Code", "CELL"}, {"desc$", "Cell Phone Use"}, {"Demerit", 1}, {"State", ""}});

    struct Incident {
        const char *inum;
        const char *snum;
        const char *icode;
        // School days and not calendar days, so an incident does not fall on a weekend or a
        // holiday.
        size_t schoolDaysBack;
        int hour, minute;
        const char *referrer;
        int demerits;
        const char *dcode;
        const char *ddesc;
        const char *location;
    };
    // One incident has an empty number, two have "0" as location and one belongs to an inactive
    // student, 1018. The text of the action is stored per incident and can differ from others with
    // the same code, as "After-school Detention" does for DET.
    const Incident incidents[] = {
        {"1", "1003", "DISR", 9, 10, 15, "201", 2, "DET", "Detention", "104"},
        {"2", "1013", "FIGHT", 6, 12, 30, "203", 5, "OSS", "Out-of-School Suspension", "Cafeteria"},
        {"3", "1013", "CELL", 2, 9, 5, "201", 1, "DET", "Detention", "0"},
        {"", "1019", "TARDY", 1, 8, 10, "204", 1, "WARN", "Warning", "Front Office"},
        {"5", "1018", "DISR", 12, 13, 45, "202", 2, "WARN", "Warning", "106"},
        {"6", "1007", "DISR", 4, 14, 0, "202", 2, "DET", "After-school Detention", "0"},
    };
    // The time is stored in TopSpeed's form: 10:15 becomes 36900 * 100 + 1 = 3690001.
    for (const Incident &d : incidents)
        db.Insert("DIH", {{"inum", d.inum},
                          {"Snum", d.snum},
                          {"icode", d.icode},
                          {"Date", RecentSchoolDay(year, d.schoolDaysBack)},
                          {"Time", TvkTimeValue(d.hour, d.minute)},
                          {"Tnum", d.referrer},
                          {"Demerit", d.demerits},
                          {"Dcode", d.dcode},
                          {"Ddesc", d.ddesc},
                          {"Admnum", "205"},
                          {"Location", d.location}});
}

// The hand-written attendance of the plain sample: ATX rows for whole days and ATP rows for single
// periods. The two lists are independent, so a period absence need not have a daily one beside it.
void WriteAttendance(Database &db, const Year &year) {
    struct Absence {
        const char *snum;
        size_t schoolDaysBack;
        const char *cnum; // period attendance only: the section, "0" for attendance by period
        const char *period;
        const char *code;
        const char *type;
        bool changedLater;
    };
    // The section and the period are left empty here, as the ATX insert does not use them.
    const Absence daily[] = {
        {"1001", 0, "", "", "T", "U", false},  {"1003", 1, "", "", "A", "U", false},
        {"1003", 2, "", "", "E", "E", false},  {"1006", 2, "", "", "A", "U", false},
        {"1007", 3, "", "", "TE", "E", false}, {"1009", 4, "", "", "E", "E", true},
        {"1012", 5, "", "", "S", "U", false},  {"1014", 6, "", "", "TU", "U", false},
        {"1016", 8, "", "", "E", "E", false},  {"1019", 10, "", "", "A", "U", false},
        {"1020", 12, "", "", "T", "U", false}, {"1002", 14, "", "", "E", "E", false},
    };
    const Absence periods[] = {
        {"1001", 0, "ENG5.1", "1", "T", "U", false},
        {"1003", 1, "MTH5.1", "2", "A", "U", false},
        {"1011", 2, "ENG7.1", "1", "A", "E", false},
        {"1015", 3, "MTH7.1.A", "2", "T", "U", true},
        {"1019", 5, "ART", "4", "0", "", false},
        {"1013", 1, "0", "3", "A", "U", false},
        {"1017", 4, "0", "5", "0", "", false},
        {"1006", 1, "0", "3", "A", "U", false},
        // On the last school day too, so that a window of the last day or two holds both forms of
        // period attendance whichever weekday it is.
        {"1004", 0, "0", "2", "T", "U", false},
    };
    // The latest school day and not the calendar's today, so a record marked as changed gets a
    // date on which there was school.
    const long today = RecentSchoolDay(year, 0);
    for (const Absence &a : daily) {
        const long day = RecentSchoolDay(year, a.schoolDaysBack);
        // The year has not had that many school days yet, so there is no date to put the record
        // on.
        if (day == 0)
            continue;
        db.Insert("ATX", {{"Snum", a.snum},
                          {"Date", day},
                          {"Code", a.code},
                          {"Atype", a.type},
                          {"cre_Date", day},
                          {"cng_Date", a.changedLater ? today : 0}});
    }
    for (const Absence &a : periods) {
        const long day = RecentSchoolDay(year, a.schoolDaysBack);
        if (day == 0)
            continue;
        db.Insert("ATP", {{"Snum", a.snum},
                          {"Date", day},
                          {"Cnum", a.cnum},
                          {"Period", a.period},
                          {"Code", a.code},
                          {"Atype", a.type},
                          {"cre_Date", day},
                          {"cng_Date", a.changedLater ? today : 0}});
    }
    // Two absences early in the school year, before the recent weeks.
    const size_t count = year.schoolDaysToToday.size();
    // The list runs backwards, so its last element is the first school day and count - 3 is the
    // third. The recent rows reach at most 14 school days back; with more than 25 days in the list
    // these two cannot meet them.
    if (count > 25) {
        const long third = year.schoolDaysToToday[count - 3], fifth = year.schoolDaysToToday[count - 5];
        db.Insert("ATX", {{"Snum", "1011"},
                          {"Date", third},
                          {"Code", "A"},
                          {"Atype", "U"},
                          {"cre_Date", third},
                          {"cng_Date", 0}});
        db.Insert("ATX", {{"Snum", "1013"},
                          {"Date", fifth},
                          {"Code", "E"},
                          {"Atype", "E"},
                          {"cre_Date", fifth},
                          {"cng_Date", fifth + 1}});
    }
}

// Generated attendance of a scaled sample. Every row belongs to an active student on a school day
// up to today and has a code, so that a run stores and exports every one of them.
struct GeneratedCode {
    const char *code;
    const char *type;
    bool tardy; // a tardy is recorded for the first period only
    // The share of this code among the generated records. The weights in the table add up to 100,
    // which CodeFor counts on.
    int weight; // out of 100
};

const GeneratedCode kGeneratedCodes[] = {
    {"A", "U", false, 35}, {"E", "E", false, 25}, {"T", "U", true, 20},
    {"TE", "E", true, 8},  {"TU", "U", true, 7},  {"S", "U", false, 5},
};

// Must have at least kStressPeriods entries, as the writer indexes it up to the number of periods.
const char *const kPeriodNames[] = {"1", "2", "3", "4", "5", "6", "7"};
const int kRealisticPeriods = 4; // the periods of the sample's timetable
const int kStressPeriods = 7;    // every period of a full school day
// Out of a thousand pairs of student and school day, about this many get a record in the realistic
// mode, which is 7.5 percent.
const unsigned kRealisticPerMille = 75;

// A fixed mix of a student's index and a day, so that the same today gives the same rows.
unsigned Mix(unsigned long long a, unsigned long long b) {
    // Unsigned arithmetic wraps by definition, so the result is the same on each machine. No state
    // is kept between calls: a student's record for a day does not depend on how many other
    // students were written before.
    unsigned long long x = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E5Full);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return static_cast<unsigned>(x & 0xffffffffu);
}

// Walks down the weights until the number falls inside one. A draw ending in 62 passes A (62 - 35
// = 27) and E (27 - 25 = 2) and lands in T, as 2 is below 20.
const GeneratedCode &CodeFor(unsigned draw) {
    int pick = static_cast<int>(draw % 100);
    for (const GeneratedCode &c : kGeneratedCodes) {
        if (pick < c.weight)
            return c;
        pick -= c.weight;
    }
    // Reached just if the weights add up to less than 100.
    return kGeneratedCodes[0];
}

// The section a student attends in a period on a day, or null when the period has none (the row is
// then one of attendance by period, section "0").
const Section *SectionOn(const Year &year, int studentIndex, int grade, const char *period, long day) {
    // Element 1 of the terms is S1, by the order in which BuildYear lists them.
    const Term &s1 = year.terms[1];
    // The two semesters leave no weekday between them, so a school day that is not in the first
    // one is in the second.
    const bool firstSemester = day <= s1.last;
    for (const Section &s : kSections) {
        if (std::string(s.period) != period)
            continue;
        const bool elective = s.forGrade == 0;
        if (!elective && s.forGrade != grade)
            continue;
        // The same choice as in WriteCourses, with the same index into the roster.
        if (elective && (std::string(s.cnum) == "ART") != (studentIndex % 2 == 0))
            continue;
        const bool yearLong = *s.term2 != '\0';
        // A year-long section fits on both sides; a one-semester section must match the half of
        // the year. Period 3 of grade 5 is SCI5.1 until the first semester ends and SCI5.2 after
        // it. Period 4 of a student with art has no section in the second semester, and the result
        // is null.
        if (yearLong || (std::string(s.term1) == "S1") == firstSemester)
            return &s;
    }
    return nullptr;
}

// Goes through each active student and each school day up to today and writes one ATX row per
// record, then ATP rows with the same code and dates. In the stress mode no day is left out, which
// makes one daily and seven period rows, eight in total, per student and day.
void WriteGeneratedAttendance(Database &db, const Roster &roster, const Year &year, long today,
                              TvkSampleAttendance kind) {
    // The order of the names fixes the parameter numbers used below: Snum is 1 and cng_Date is 6
    // here, and 8 in the ATP statement. Names and bindings have to change together.
    sqlite3_stmt *daily = db.PrepareInsert("ATX", {"Snum", "Date", "Code", "Atype", "cre_Date", "cng_Date"});
    sqlite3_stmt *period =
        db.PrepareInsert("ATP", {"Snum", "Date", "Cnum", "Period", "Code", "Atype", "cre_Date", "cng_Date"});
    const bool stress = kind == TvkSampleAttendance::Stress;
    const int periods = stress ? kStressPeriods : kRealisticPeriods;
    for (size_t i = 0; i < roster.students.size(); ++i) {
        const Student &st = roster.students[i];
        if (st.inactive)
            continue;
        for (long day : year.schoolDaysToToday) {
            // One number decides everything about the record, each time from another part of its
            // bits: the remainder by 1000 whether there is one, the bits from 10 up the code, from
            // 20 up whether it was changed, and from 24 up how many days later.
            const unsigned draw = Mix(i, static_cast<unsigned long long>(day));
            // The remainder runs from 0 to 999, so 0 to 74 pass. The stress mode does not ask.
            if (!stress && draw % 1000 >= kRealisticPerMille)
                continue;
            const GeneratedCode &code = CodeFor(draw >> 10);
            // One in eight records is corrected a few days later.
            const long changed = (draw >> 20) % 8 == 0 ? std::min(today, day + 1 + (draw >> 24) % 3) : 0;
            // SQLITE_STATIC spares a copy per row and requires the text to stay in place until the
            // step is done. It does: the key is a literal or lies in the roster, and the codes are
            // literals. Step clears the bindings, so each row has to bind its six values again.
            sqlite3_bind_text(daily, 1, st.snum, -1, SQLITE_STATIC);
            sqlite3_bind_int64(daily, 2, day);
            sqlite3_bind_text(daily, 3, code.code, -1, SQLITE_STATIC);
            sqlite3_bind_text(daily, 4, code.type, -1, SQLITE_STATIC);
            sqlite3_bind_int64(daily, 5, day);
            sqlite3_bind_int64(daily, 6, changed);
            db.Step(daily, "INSERT INTO ATX");
            // In the realistic mode a tardy gives a single ATP row, for period 1, and the other
            // codes give four. The stress mode writes its seven periods for a tardy too.
            const int last = !stress && code.tardy ? 1 : periods;
            for (int p = 0; p < last; ++p) {
                // Asked per period and day, as the section can change with the semester. A period
                // without one is stored as section "0", like attendance by period in the plain
                // sample.
                const Section *section = SectionOn(year, static_cast<int>(i), st.grade, kPeriodNames[p], day);
                sqlite3_bind_text(period, 1, st.snum, -1, SQLITE_STATIC);
                sqlite3_bind_int64(period, 2, day);
                sqlite3_bind_text(period, 3, section ? section->cnum : "0", -1, SQLITE_STATIC);
                sqlite3_bind_text(period, 4, kPeriodNames[p], -1, SQLITE_STATIC);
                sqlite3_bind_text(period, 5, code.code, -1, SQLITE_STATIC);
                sqlite3_bind_text(period, 6, code.type, -1, SQLITE_STATIC);
                sqlite3_bind_int64(period, 7, day);
                sqlite3_bind_int64(period, 8, changed);
                // The text is a label for the error message; the statement was compiled from the
                // full insert.
                db.Step(period, "INSERT INTO ATP");
            }
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------

TvkDate TvkDate::Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The C library counts years from 1900 and months from 0. The date is the local one, in the
    // time zone of the process.
    return TvkDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// Goes through the day number, so months, years and leap days take care of themselves; a negative
// count goes back.
TvkDate TvkDate::Plus(long days) const { return TvkDateFromDayNumber(TvkDayNumber(*this) + days); }

int TvkDate::Weekday() const {
    const long z = DaysFromCivil(year, month, day); // 1970-01-01 was a Thursday
    // From -4 up the sum is not negative and the plain remainder works: day 0 gives 4, a Thursday.
    // Below that the remainder is 0 or negative, and adding 6 brings it back to 0 to 6: day -5,
    // 1969-12-27, gives 0 + 6 = 6, a Saturday.
    return static_cast<int>(z >= -4 ? (z + 4) % 7 : (z + 5) % 7 + 6);
}

// 1800-12-28 gives 0 and 1801-01-01 gives 4; earlier dates give negative numbers. The date is not
// checked.
long TvkDayNumber(const TvkDate &date) {
    return DaysFromCivil(date.year, date.month, date.day) - kTopSpeedEpoch;
}

TvkDate TvkDateFromDayNumber(long dayNumber) { return CivilFromDays(dayNumber + kTopSpeedEpoch); }

// Hundredths of a second since midnight plus 1, so midnight is 1 and 0 is not the value of a time.
// 9:05:00 gives 32700 * 100 + 1 = 3270001. The arguments are not checked against the range of a
// clock.
long TvkTimeValue(int hour, int minute, int second) {
    return (hour * 3600L + minute * 60L + second) * 100 + 1;
}

// A school year is named after the calendar year it ends in and changes on July 1: 2025-06-30
// belongs to 2025 and 2025-07-01 to 2026.
int TvkSchoolYearLabel(const TvkDate &today) { return today.month <= 6 ? today.year : today.year + 1; }

TvkSchoolYear TvkSampleSchoolYear(const TvkDate &today) {
    TvkSchoolYear year;
    year.label = TvkSchoolYearLabel(today);
    const long todayNumber = TvkDayNumber(today);
    // For label 2025 the usual year runs from Monday, 2024-08-26, to Friday, 2025-06-06. The lines
    // below can lengthen it but not shorten it.
    const long usualFirst = WeekdayOnOrAfter(Day(year.label - 1, 8, 24), kMonday);
    const long usualLast = WeekdayOnOrBefore(Day(year.label, 6, 12), kFriday);
    // Three weeks of school before today and two after it, also in the summer.
    year.firstDay = std::min(usualFirst, WeekdayOnOrBefore(todayNumber - 21, kMonday));
    // On 2025-07-15 the label is 2026 and the year starts early, on Monday, June 23. On 2025-06-20
    // the usual end has passed, so the year is stretched to Friday, July 4. The first day thus
    // stays a Monday and the last a Friday, which the term limits in BuildYear build on.
    year.lastDay = std::max(usualLast, WeekdayOnOrAfter(todayNumber + 14, kFriday));
    return year;
}

// Turns a TopSpeed name into the layout's own: "Sp_Educ$1" becomes "Sp_Educ_01" in the SQL layout
// and stays as it is in the other. The form of the name has to fit the column's kind, so a mistake
// in a writer shows up as an exception and not as a wrong column.
std::string TvkColumnName(const std::string &table, const std::string &logicalColumn, TvkLayout layout) {
    const TableDef &def = FindTable(table);
    const size_t dollar = logicalColumn.find('$');
    // Without a "$" the position is npos, and the whole name is the base.
    const std::string base = logicalColumn.substr(0, dollar);
    for (const ColumnDef &column : def.columns) {
        if (base != column.name)
            continue;
        // A plain column is matched just without a "$": "Dob" is found and "Dob$1" is not.
        if (dollar == std::string::npos && column.naming == Naming::Plain)
            return column.name;
        // The "$" has to be the last character, as in "desc$"; "desc" alone and "desc$1" are
        // refused.
        if (dollar != std::string::npos && column.naming == Naming::Description &&
            dollar + 1 == logicalColumn.size())
            return PhysicalNames(column, layout).front();
        if (dollar != std::string::npos &&
            (column.naming == Naming::Array || column.naming == Naming::ArrayTwo)) {
            const std::string number = logicalColumn.substr(dollar + 1);
            const int element = number.empty() ? 0 : std::atoi(number.c_str());
            // Writing the number out again and comparing rejects forms that atoi would let
            // through, such as "01" or "1x". The range check refuses "Sp_Educ$11", as that array
            // has ten elements.
            if (element >= 1 && element <= column.elements && std::to_string(element) == number)
                return ElementName(column, element, layout);
        }
    }
    // Also reached for an array named without its element: TEA's "Addr1" has no column of its own.
    throw std::invalid_argument("TVK sample schema has no column " + table + "." + logicalColumn);
}

// Creates the tables without rows. The transaction makes it all or nothing: if one table fails,
// the exception closes the connection and the ones before it are rolled back.
void WriteTvkSchema(const std::string &sqliteFile, TvkLayout layout) {
    Database db(sqliteFile, layout);
    db.Exec("BEGIN");
    db.CreateSchema();
    db.Exec("COMMIT");
}

void WriteTvkSampleDatabase(const std::string &sqliteFile, TvkLayout layout, const TvkDate &today) {
    WriteTvkSampleDatabase(sqliteFile, layout, today, TvkSampleScale());
}

void WriteTvkSampleDatabase(const std::string &sqliteFile, TvkLayout layout, const TvkDate &today,
                            const TvkSampleScale &scale) {
    // Checked before the database is opened, as opening deletes the file: a bad count leaves an
    // existing file alone.
    if (scale.students < 1)
        throw std::invalid_argument("TVK sample needs at least one student");
    const Year year = BuildYear(today);
    const long todayNumber = TvkDayNumber(today);
    // Has to outlive the writers, since the generated attendance binds its texts without copying
    // them.
    const Roster roster = BuildRoster(scale.students);
    Database db(sqliteFile, layout);
    // A generated file is written in one go and can be written again: no syncing on the way.
    db.Exec("PRAGMA synchronous=OFF");
    db.Exec("BEGIN");
    db.CreateSchema();
    // The tables have no foreign keys, so SQLite would accept the writers in another order. They
    // do need the tables from CreateSchema.
    WriteSchools(db);
    WriteCodes(db);
    WriteStudents(db, roster, year, todayNumber);
    WriteStaff(db, year);
    WriteGuardians(db, roster);
    WriteContacts(db, year);
    WriteMedical(db, year);
    WriteTermsAndCalendar(db, year);
    WriteCourses(db, roster);
    WriteGrades(db, year);
    WriteDiscipline(db, year);
    // The hand-written records belong to the plain sample. The other two kinds replace them
    // completely and cover the whole roster, copied students included.
    if (scale.attendance == TvkSampleAttendance::Sample)
        WriteAttendance(db, year);
    else
        WriteGeneratedAttendance(db, roster, year, todayNumber, scale.attendance);
    db.Exec("COMMIT");
}
