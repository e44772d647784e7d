// The TVK sample database: every table and column the bridge reads exists in both layouts under the
// layout's names, the layout probe tells the two apart, the school year contains today on any day,
// and dates and times are TopSpeed numbers.
#include "samples/tvksampledatabase.h"
#include "support/filetestfolder.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Read-only view of one written database. Prepares asks whether names exist, while Column, Number
// and ColumnNames run a query and turn its result into values a test can compare. The object owns
// the connection, so a test that writes to the same path again first lets the object go out of
// scope.
class SqliteFile {
public:
    explicit SqliteFile(const std::string &path) {
        // Without the create flag a missing file is an error; SQLite would otherwise make an empty
        // database and the tests would report missing tables instead of a missing file.
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
    }
    // sqlite3_close refuses while a statement is still open, so the methods above and below
    // finalize their own statements before they return.
    ~SqliteFile() { sqlite3_close(m_db); }

    bool Prepares(const std::string &sql) const {
        sqlite3_stmt *statement = nullptr;
        // Preparing compiles the SQL against the schema without running it, so an unknown table or
        // column already fails here and no rows are needed.
        const int rc = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr);
        // After a failed prepare the statement is null, and finalizing null does nothing, so both
        // outcomes share this line.
        sqlite3_finalize(statement);
        return rc == SQLITE_OK;
    }
    // The first column of every row, as text.
    std::vector<std::string> Column(const std::string &sql) const {
        sqlite3_stmt *statement = nullptr;
        // A failed prepare leaves no statement behind, so throwing here leaks nothing. The message
        // carries the SQL because the checks build it from pieces.
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in: " + sql);
        std::vector<std::string> values;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char *text = sqlite3_column_text(statement, 0);
            // SQLite returns a null pointer for NULL, from which a std::string cannot be built.
            // The marker also keeps NULL apart from an empty text.
            values.push_back(text ? reinterpret_cast<const char *>(text) : "<NULL>");
        }
        sqlite3_finalize(statement);
        return values;
    }
    // Takes the first column of the first row. A query without rows throws from at(0), and a NULL,
    // such as MAX over an empty table, arrives as "<NULL>" and throws from stol, so neither is
    // mistaken for 0.
    long Number(const std::string &sql) const { return std::stol(Column(sql).at(0)); }
    std::set<std::string> ColumnNames(const std::string &table) const {
        std::set<std::string> names;
        for (const std::string &name : Column("SELECT name FROM pragma_table_info('" + table + "')")) {
            std::string lower;
            for (char c : name)
                lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            names.insert(lower);
        }
        return names;
    }

private:
    sqlite3 *m_db = nullptr;
};

// Brings a name to the form ColumnNames returns. The text is taken by value, so the caller's
// string stays as it is.
std::string Lower(std::string text) {
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The columns the bridge names, per table, in the TopSpeed form; "X$1-n" is an array of n elements.
struct Expected {
    const char *table;
    // Separated by blanks and split with a string stream, so a name cannot contain a blank. A "$"
    // at the very end, as in "desc$", is part of the name and does not start an array.
    const char *columns;
};

// The list is written out by hand, apart from the schema it checks. Names such as "Eduaction" are
// compared letter by letter except for case, so a spelling changed only here no longer matches.
// "$1-1" is an array of one element, which still gets its number: GDesc$1 or GDesc_1.
const Expected kBridgeColumns[] = {
    {"Sys", "DIST_NUM DIST_NAME Sch_Num School"},
    {"STU",
     "SN Inactive Snum Asnum SName FName MName LName Addr1 Addr2 City State Zip Ac Phone Home Grade Race Sex Dob Sp_Educ$1-10 Lunch Geo Bus Bus2 Tcode Locker Locker_Comb Park Wd Ent Tnum Sch_Type Scale Lives_With Suffix Nickname Language Bplace Esl Citizen Lep Migrant Unlisted_Addr Unlisted_Phone Email Nationality"},
    {"TEA",
     "Tnum Title Tname Fname Mname Lname Addr1$1-2 Addr2$1-2 City$1-2 State$1-2 Zip$1-2 Phone_Num$1-2 Home Room_No Race Dob Degree Tenure Type Hdate Sex Pfile Emergency Emer_Phone Classification Home_School Formal_Name Teacher_Type"},
    {"STG",
     "Snum Name$1-2 Add$1-2 City$1-2 State$1-2 Zip$1-2 Phone$1-2 Relation$1-2 Eduaction$1-2 Employer$1-2 Eadd$1-2 Ephone$1-2 Note$1-2 Em_Contact$1-2 Em_Relation$1-2 Em_phone$1-2 Em_Addr1$1-2 Em_Addr2$1-2 Em_City$1-2 Em_State$1-2 Em_Zip$1-2 Em_Workplace$1-2 Doctor$1-2 D_phone$1-2"},
    {"FAM", "Snum Pnum Type Priority Relation"},
    {"PEO",
     "Pnum Name Fname Lname Mname Addr1 Addr2 City State Zip Unlisted_Addr Unlisted_Phone Education Employer Emp_Address Note Occupation Gender County Dob Salutation Phone Extension Emp_Phone Emp_Extension"},
    {"SCT", "Num Who Priority Type Contact"},
    {"MED",
     "Snum Sch_Ins Height Inches Weight Hist Allergy Med Trans VIS HEAR OBT FLOURIDE LICE LICE_T HOMEV GROWTH REFERRAL SCO IMM_EX GLASSES HAID IMPAIR HANDICAP ALERT IMMCERT IMM_NOTES Imm_Date MMR$1-2 HIB TB_DATE TB_RESULT TB_TYPE PHY$1-2 HEPA$1-3 HEPB$1-3 DTBOOST VARICELLA VARICELLA_BOOST EYE HOSPITAL HPHONE"},
    {"MEW", "Snum Date Code"},
    {"ZCD", "file field code desc$ class state"},
    {"PTM", "Year Term GDesc$1-1 Sdate Edate Order$1-1"},
    {"CAL", "Date Code Occasion InSchool"},
    {"CRV", "Cnum Sname Lname"},
    {"CRM", "Cnum Tnum Bp Tp Term$1-8 Daymet$1-8 Room Credit Att"},
    {"CRS", "Snum Cnum Term Per"},
    {"GRD", "Year Snum Gper Cnum qpt_Num Code$1-2"},
    {"GRC", "Code Note"},
    {"DII", "Code desc$ Demerit State"},
    {"DIH", "inum Snum icode Date Time Tnum Demerit Dcode Ddesc Admnum Location"},
    {"ATX", "Snum Date Code Atype cng_Date cre_Date"},
    {"ATP", "Snum Date Cnum Period Code Atype cng_Date cre_Date"},
};

// The names of one listed column in a layout. The SQL form writes the element numbers of the
// guardian arrays and of the special-education array with two digits, all others bare.
std::vector<std::string> Names(const std::string &table, const std::string &column, TvkLayout layout) {
    // Three shapes are told apart: "Snum" stays as it is, "desc$" loses its dollar in the SQL
    // form, and "Name$1-2" of STG becomes Name$1 and Name$2, or Name_01 and Name_02.
    const size_t dollar = column.find('$');
    if (dollar == std::string::npos)
        return {column};
    const std::string base = column.substr(0, dollar);
    // Has to come before the numbers are read, since stoi throws on the empty text behind a final
    // dollar.
    if (dollar + 1 == column.size())
        return {layout == TvkLayout::TopSpeed ? column : base};
    const size_t dash = column.find('-', dollar);
    // stoi stops at the dash, so "1-10" gives 1 here and the part behind the dash gives 10.
    // Without a dash, as in "Sp_Educ$1", the first element is also the last.
    const int first = std::stoi(column.substr(dollar + 1));
    const int last = dash == std::string::npos ? first : std::stoi(column.substr(dash + 1));
    // The base is compared with its case, so it has to be spelled as in kBridgeColumns. In TEA,
    // Addr1$2 becomes Addr1_2, while in STG Name$2 becomes Name_02.
    const bool twoDigits = table == "STG" || base == "Sp_Educ";
    std::vector<std::string> names;
    for (int n = first; n <= last; ++n) {
        char suffix[8];
        if (layout == TvkLayout::TopSpeed)
            std::snprintf(suffix, sizeof suffix, "$%d", n);
        else
            std::snprintf(suffix, sizeof suffix, twoDigits ? "_%02d" : "_%d", n);
        names.push_back(base + suffix);
    }
    return names;
}

// Gives the tests sample files under the paths of P. Tests that hold both layouts open at once
// pass names of their own; the others share the default name.
class SampleDatabaseTest : public FileTestFolder {
protected:
    // Returns the path, so that a call can stand directly as the argument of SqliteFile.
    std::string Write(TvkLayout layout, const TvkDate &today, const std::string &name = "TVKSample.db") {
        const std::string file = P(name);
        WriteTvkSampleDatabase(file, layout, today);
        return file;
    }
};

// A fixed Friday within a school year, so that the tests using it give the same result on whatever
// day they run.
const TvkDate kSomeDay{2026, 12, 18};

TEST_F(SampleDatabaseTest, EveryTableAndColumnTheBridgeReadsExistsInBothLayouts) {
    for (TvkLayout layout : {TvkLayout::TopSpeed, TvkLayout::Sql}) {
        SCOPED_TRACE(layout == TvkLayout::TopSpeed ? "TopSpeed" : "Sql");
        SqliteFile db(Write(layout, kSomeDay, layout == TvkLayout::TopSpeed ? "tps.db" : "sql.db"));
        for (const Expected &expected : kBridgeColumns) {
            const std::set<std::string> present = db.ColumnNames(expected.table);
            // An assertion rather than an expectation: without the table, each of its columns
            // would be reported missing and the row count below would throw.
            ASSERT_FALSE(present.empty()) << "missing table " << expected.table;
            EXPECT_GT(db.Number(std::string("SELECT COUNT(*) FROM \"") + expected.table + "\""), 0)
                << expected.table << " has no rows";
            std::istringstream columns(expected.columns);
            for (std::string column; columns >> column;)
                for (const std::string &name : Names(expected.table, column, layout)) {
                    EXPECT_TRUE(present.count(Lower(name))) << expected.table << "." << name;
                    // Checks TvkColumnName against the independent rule in Names. Cutting at the
                    // dash leaves the first element: "Sp_Educ$1-10" becomes "Sp_Educ$1", for which
                    // both have to give Sp_Educ_01 in the SQL form. A name without a dash passes
                    // whole.
                    EXPECT_EQ(
                        Lower(TvkColumnName(expected.table, column.substr(0, column.find('-')), layout)),
                        Lower(Names(expected.table, column.substr(0, column.find('-')), layout).front()));
                }
        }
    }
}

TEST_F(SampleDatabaseTest, ArrayAndDescriptionNamesFollowTheLayout) {
    struct Case {
        const char *table;
        const char *logical;
        const char *topSpeed;
        const char *sql;
    };
    // Covers each naming rule: two digits in STG and for Sp_Educ, where 10 needs no padding, bare
    // numbers elsewhere, the dropped dollar of "desc$", and a plain name that is the same in both
    // layouts.
    const Case cases[] = {
        {"STG", "Name$1", "Name$1", "Name_01"},
        {"STG", "D_phone$2", "D_phone$2", "D_phone_02"},
        {"STU", "Sp_Educ$1", "Sp_Educ$1", "Sp_Educ_01"},
        {"STU", "Sp_Educ$10", "Sp_Educ$10", "Sp_Educ_10"},
        {"TEA", "Addr1$2", "Addr1$2", "Addr1_2"},
        {"GRD", "Code$2", "Code$2", "Code_2"},
        {"MED", "HEPB$3", "HEPB$3", "HEPB_3"},
        {"CRM", "Daymet$8", "Daymet$8", "Daymet_8"},
        {"PTM", "Order$1", "Order$1", "Order_1"},
        {"ZCD", "desc$", "desc$", "desc"},
        {"DII", "desc$", "desc$", "desc"},
        {"STU", "Snum", "Snum", "Snum"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TvkColumnName(c.table, c.logical, TvkLayout::TopSpeed), c.topSpeed);
        EXPECT_EQ(TvkColumnName(c.table, c.logical, TvkLayout::Sql), c.sql);
    }
    // In turn: an element past the end of the array, an array without an element, an unknown
    // column, an element number written with two digits, and an element of a column that is no
    // array.
    for (const char *wrong : {"Name$3", "Name", "Nope", "Name$01", "Snum$1"})
        EXPECT_THROW(TvkColumnName("STG", wrong, TvkLayout::Sql), std::invalid_argument) << wrong;
    // Snum is a column of several tables, so only the unknown table can be the reason for this
    // exception.
    EXPECT_THROW(TvkColumnName("XYZ", "Snum", TvkLayout::Sql), std::invalid_argument);
}

TEST_F(SampleDatabaseTest, LayoutProbeColumnsTellTheLayoutsApart) {
    SqliteFile topSpeed(Write(TvkLayout::TopSpeed, kSomeDay, "tps.db"));
    SqliteFile sql(Write(TvkLayout::Sql, kSomeDay, "sql.db"));
    // The probe asks the lower-case names, qualified by the table.
    EXPECT_TRUE(topSpeed.Prepares("SELECT stu.\"sp_educ$1\" FROM stu"));
    // The table prefix matters. SQLite by default reads an unknown name in double quotes as a
    // string literal, so without "stu." this query would prepare in both layouts and tell nothing.
    EXPECT_FALSE(topSpeed.Prepares("SELECT stu.\"sp_educ_01\" FROM stu"));
    EXPECT_TRUE(sql.Prepares("SELECT stu.\"sp_educ_01\" FROM stu"));
    EXPECT_FALSE(sql.Prepares("SELECT stu.\"sp_educ$1\" FROM stu"));
    EXPECT_TRUE(topSpeed.Prepares("SELECT z.\"desc$\" FROM ZCD z"));
    EXPECT_FALSE(topSpeed.Prepares("SELECT z.\"desc\" FROM ZCD z"));
    EXPECT_TRUE(sql.Prepares("SELECT z.\"desc\" FROM ZCD z"));
    EXPECT_FALSE(sql.Prepares("SELECT z.\"desc$\" FROM ZCD z"));
    // Same rows in both: only the names differ.
    EXPECT_EQ(topSpeed.Column("SELECT \"Sp_Educ$1\" || '|' || \"Sp_Educ$10\" FROM STU ORDER BY Snum"),
              sql.Column("SELECT \"Sp_Educ_01\" || '|' || \"Sp_Educ_10\" FROM STU ORDER BY Snum"));
}

TEST(TvkSampleDates, TopSpeedDayNumbersAndTimes) {
    struct Case {
        TvkDate date;
        long day;
    };
    // Day 0 is 28 December 1800, so 1 January 1801 is day 4. The case in 2000 lies beyond 1900,
    // which is no leap year: 200 years of 365 days plus 49 leap days, plus 3 for 31 December 1800,
    // give 73052.
    const Case cases[] = {{{1800, 12, 28}, 0},     {{1800, 12, 29}, 1},   {{1801, 1, 1}, 4},
                          {{2000, 12, 31}, 73052}, {{2013, 1, 2}, 77437}, {{2028, 2, 29}, 82973}};
    for (const Case &c : cases) {
        EXPECT_EQ(TvkDayNumber(c.date), c.day);
        EXPECT_TRUE(TvkDateFromDayNumber(c.day) == c.date) << c.day;
    }
    // Converts there and back from 1992 to 2047. The step of 37 shares no factor with 7, so the
    // samples fall on all weekdays.
    for (long day = 70000; day < 90000; day += 37)
        EXPECT_EQ(TvkDayNumber(TvkDateFromDayNumber(day)), day);
    // 18 December 2026 is a Friday, so Monday counts as 1.
    EXPECT_EQ(TvkDate({2026, 12, 18}).Weekday(), 5);
    EXPECT_TRUE(TvkDate({2028, 2, 28}).Plus(2) == TvkDate({2028, 3, 1}));
    // Hundredths of a second since midnight plus one: 10 * 3600 * 100 + 1 = 3600001. Midnight
    // itself is therefore 1, not 0.
    EXPECT_EQ(TvkTimeValue(10, 0), 3600001);
    EXPECT_EQ(TvkTimeValue(0, 0), 1);
    // The label is the year in which the school year ends, and it changes between 30 June and 1
    // July.
    EXPECT_EQ(TvkSchoolYearLabel({2026, 6, 30}), 2026);
    EXPECT_EQ(TvkSchoolYearLabel({2026, 7, 1}), 2027);
}

// On any day of the year the terms of the label contain today, the calendar spans them and ends in
// the label's year, and the attendance of the last weeks lies on school days up to today.
TEST_F(SampleDatabaseTest, SchoolYearContainsTodayOnAnyDay) {
    // Holds both sides of the label change, days in the summer, a Sunday (27 December 2026) and a
    // leap day.
    const TvkDate days[] = {{2027, 1, 4},  {2027, 6, 14},  {2027, 6, 30},  {2027, 7, 1}, {2027, 8, 10},
                            {2027, 8, 30}, {2026, 12, 18}, {2026, 12, 27}, {2028, 2, 29}};
    for (const TvkDate &today : days) {
        const std::string label = std::to_string(TvkSchoolYearLabel(today));
        SCOPED_TRACE(std::to_string(today.year) + "-" + std::to_string(today.month) + "-" +
                     std::to_string(today.day));
        SqliteFile db(Write(TvkLayout::TopSpeed, today));
        const long t = TvkDayNumber(today);
        const TvkSchoolYear year = TvkSampleSchoolYear(today);
        EXPECT_EQ(std::to_string(year.label), label);
        // At least three weeks of school year lie before today and two weeks after it. For 1 July
        // 2027 the year must have begun by 10 June, although its label is already 2028.
        EXPECT_LE(year.firstDay + 21, t);
        EXPECT_GE(year.lastDay, t + 14);

        // The terms stored in PTM have to agree with what TvkSampleSchoolYear computes, so that
        // tests can rely on either.
        EXPECT_EQ(db.Number("SELECT MIN(Sdate) FROM PTM WHERE Year = " + label), year.firstDay);
        EXPECT_EQ(db.Number("SELECT MAX(Edate) FROM PTM WHERE Year = " + label), year.lastDay);
        const long firstCalendarDay = db.Number("SELECT MIN(Date) FROM CAL");
        const long lastCalendarDay = db.Number("SELECT MAX(Date) FROM CAL");
        EXPECT_LE(firstCalendarDay, t);
        EXPECT_GE(lastCalendarDay, t);
        EXPECT_EQ(std::to_string(TvkDateFromDayNumber(lastCalendarDay).year), label);

        // BETWEEN includes both ends, so today's own records count as recent.
        const std::string recent =
            " WHERE Date BETWEEN " + std::to_string(t - 28) + " AND " + std::to_string(t);
        EXPECT_GE(db.Number("SELECT COUNT(*) FROM ATX" + recent), 5);
        EXPECT_GE(db.Number("SELECT COUNT(*) FROM ATP" + recent + " AND Cnum <> '0'"), 2);
        EXPECT_GE(db.Number("SELECT COUNT(*) FROM ATP" + recent + " AND Cnum = '0'"), 2);
        // Counts the records that break the rule, so 0 is the passing result: a date after today,
        // or one without a CAL row marked as in school.
        for (const char *table : {"ATX", "ATP", "DIH"})
            EXPECT_EQ(
                db.Number(std::string("SELECT COUNT(*) FROM ") + table + " a WHERE a.Date > " +
                          std::to_string(t) +
                          " OR NOT EXISTS (SELECT 1 FROM CAL c WHERE c.Date = a.Date AND c.InSchool = 1)"),
                0)
                << table;
        // Withdrawal dates around today: one student leaves tomorrow, one today.
        EXPECT_EQ(db.Number("SELECT COUNT(*) FROM STU WHERE Wd = " + std::to_string(t + 1)), 1);
        EXPECT_EQ(db.Number("SELECT COUNT(*) FROM STU WHERE Wd = " + std::to_string(t)), 1);
    }
}

TEST_F(SampleDatabaseTest, DatesAndTimesAreTopSpeedNumbers) {
    SqliteFile db(Write(TvkLayout::Sql, kSomeDay));
    // The bounds are about 36000 and 109000, so a date stored in another form, such as 20261218,
    // falls outside.
    const long from = TvkDayNumber({1900, 1, 1}), to = TvkDayNumber({2100, 1, 1});
    // The names are in the SQL form, as in MMR_1, because the database above is written in that
    // layout. The part before the dot also serves as the table name.
    const char *const dateColumns[] = {
        "STU.Dob",      "STU.Wd",    "STU.Ent",      "TEA.Dob",     "TEA.Hdate", "PEO.Dob",
        "MED.Imm_Date", "MED.MMR_1", "MED.HEPB_3",   "MED.TB_DATE", "MED.EYE",   "MEW.Date",
        "PTM.Sdate",    "PTM.Edate", "CAL.Date",     "DIH.Date",    "ATX.Date",  "ATX.cre_Date",
        "ATX.cng_Date", "ATP.Date",  "ATP.cre_Date", "ATP.cng_Date"};
    for (const std::string column : dateColumns) {
        const std::string table = column.substr(0, column.find('.'));
        const std::string where = " FROM " + table + " WHERE " + column + " IS NOT NULL";
        // SQLite keeps a type per value, so a text can sit in a numeric column; typeof finds it. A
        // 0 is accepted as a blank date, and NULL is already excluded by the condition above.
        EXPECT_EQ(db.Number("SELECT COUNT(*)" + where + " AND (typeof(" + column + ") <> 'integer' OR (" +
                            column + " <> 0 AND " + column + " NOT BETWEEN " + std::to_string(from) +
                            " AND " + std::to_string(to) + "))"),
                  0)
            << column;
        // Without at least one real date the check above would pass on a column that holds nothing
        // but blanks.
        EXPECT_GT(db.Number("SELECT COUNT(*)" + where + " AND " + column + " <> 0"), 0) << column;
    }
    // A day has 24 * 3600 * 100 = 8640000 hundredths, and counting starts at 1, so these are the
    // first and last valid times.
    EXPECT_EQ(
        db.Number(
            "SELECT COUNT(*) FROM DIH WHERE typeof(Time) <> 'integer' OR Time NOT BETWEEN 1 AND 8640000"),
        0);
    // A student's age fits the grade: a fifth grader is ten or eleven at the end of the year.
    const long endOfYear = TvkSampleSchoolYear(kSomeDay).lastDay;
    // SQLite divides integers without a remainder, so 3650 to 4379 days count as ten or eleven
    // years. Leap days are ignored, which shifts a birthday by a few days at most.
    EXPECT_EQ(db.Number("SELECT COUNT(*) FROM STU WHERE Grade = '5' AND (" + std::to_string(endOfYear) +
                        " - Dob) / 365 NOT IN (10, 11)"),
              0);
}

TEST_F(SampleDatabaseTest, SchemaAloneHasEveryTableAndNoRows) {
    WriteTvkSchema(P("empty.db"), TvkLayout::Sql);
    SqliteFile db(P("empty.db"));
    for (const Expected &expected : kBridgeColumns) {
        EXPECT_FALSE(db.ColumnNames(expected.table).empty()) << expected.table;
        EXPECT_EQ(db.Number(std::string("SELECT COUNT(*) FROM \"") + expected.table + "\""), 0);
    }
    // Writing again replaces the file rather than adding to it.
    WriteTvkSampleDatabase(P("empty.db"), TvkLayout::Sql, kSomeDay);
    // The second write meets a file that already has rows; if it added to them, the counts below
    // would double or the write would fail.
    WriteTvkSampleDatabase(P("empty.db"), TvkLayout::Sql, kSomeDay);
    // Opened anew, because the earlier connection dates from before the file was replaced.
    SqliteFile again(P("empty.db"));
    EXPECT_EQ(again.Number("SELECT COUNT(*) FROM STU"), 20);
    EXPECT_EQ(again.Number("SELECT COUNT(*) FROM TEA"), 5);
    EXPECT_EQ(again.Number("SELECT COUNT(DISTINCT Sch_Num) FROM Sys WHERE DIST_NUM = '12'"), 2);
}

// The program writes the file for today and prints nothing; a wrong argument gets the usage line.
// A scaled sample keeps the twenty students as they are and adds active copies; its generated
// attendance belongs to active students on school days up to today, every record with a code and
// one record per key, so that a run exports each one.
TEST_F(SampleDatabaseTest, ScaledSampleGeneratesConsistentAttendance) {
    const TvkDate today{2026, 12, 18};
    WriteTvkSampleDatabase(P("plain.db"), TvkLayout::TopSpeed, today);
    WriteTvkSampleDatabase(P("default.db"), TvkLayout::TopSpeed, today, TvkSampleScale());
    // The default scale must not change a single byte of the sample, so the whole contents are
    // compared rather than counts.
    EXPECT_EQ(Content("plain.db"), Content("default.db"));

    struct Case {
        TvkSampleAttendance attendance;
        int students;
    };
    // 45 is no multiple of the twenty base students, so the last round of copies is a partial one.
    const Case cases[] = {{TvkSampleAttendance::Realistic, 45}, {TvkSampleAttendance::Stress, 45}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attendance == TvkSampleAttendance::Stress ? "stress" : "realistic");
        TvkSampleScale scale;
        scale.students = c.students;
        scale.attendance = c.attendance;
        WriteTvkSampleDatabase(P("scaled.db"), TvkLayout::TopSpeed, today, scale);
        SqliteFile db(P("scaled.db"));
        EXPECT_EQ(db.Number("SELECT COUNT(*) FROM STU"), c.students);
        EXPECT_EQ(db.Number("SELECT COUNT(DISTINCT Snum) FROM STU"), c.students);
        // The added copies run up to Snum 1045 for 45 students; that last one has to exist once
        // and be active.
        EXPECT_EQ(db.Number("SELECT COUNT(*) FROM STU WHERE Snum = '1045' AND Inactive = 0"), 1);
        // Active students times school days up to today is the number of possible daily records,
        // against which the totals at the end are measured.
        const long active = db.Number("SELECT COUNT(*) FROM STU WHERE Inactive = 0");
        const long days = db.Number("SELECT COUNT(*) FROM CAL WHERE InSchool = 1 AND Date <= " +
                                    std::to_string(TvkDayNumber(today)));
        for (const char *table : {"ATX", "ATP"}) {
            SCOPED_TRACE(table);
            const std::string from = std::string(" FROM ") + table + " a";
            // Only active students, school days up to today, a code on every record.
            EXPECT_EQ(
                db.Number("SELECT COUNT(*)" + from +
                          " WHERE NOT EXISTS (SELECT 1 FROM STU s WHERE s.Snum = a.Snum AND s.Inactive = 0)"),
                0);
            EXPECT_EQ(
                db.Number(
                    "SELECT COUNT(*)" + from +
                    " WHERE NOT EXISTS (SELECT 1 FROM CAL c WHERE c.Date = a.Date AND c.InSchool = 1) OR a.Date > " +
                    std::to_string(TvkDayNumber(today))),
                0);
            EXPECT_EQ(db.Number("SELECT COUNT(*)" + from + " WHERE Code IS NULL OR Code IN ('', '0')"), 0);
            // A record is created on the day it is for. Its change date is either 0, for no
            // change, or lies between that day and today.
            EXPECT_EQ(db.Number("SELECT COUNT(*)" + from + " WHERE cre_Date <> Date OR cng_Date > " +
                                std::to_string(TvkDayNumber(today)) +
                                " OR (cng_Date <> 0 AND cng_Date < Date)"),
                      0);
        }
        EXPECT_EQ(
            db.Number("SELECT COUNT(*) FROM (SELECT Snum, Date FROM ATX GROUP BY 1, 2 HAVING COUNT(*) > 1)"),
            0);
        EXPECT_EQ(
            db.Number(
                "SELECT COUNT(*) FROM (SELECT Snum, Date, Cnum, Period FROM ATP GROUP BY 1, 2, 3, 4 HAVING COUNT(*) > 1)"),
            0);
        // A period record names the section the student is scheduled for, or "0" without one.
        EXPECT_EQ(
            db.Number(
                "SELECT COUNT(*) FROM ATP a WHERE Cnum <> '0' AND NOT EXISTS (SELECT 1 FROM CRS s WHERE s.Snum = a.Snum AND s.Cnum = a.Cnum AND s.Per = a.Period)"),
            0);
        const long daily = db.Number("SELECT COUNT(*) FROM ATX");
        if (c.attendance == TvkSampleAttendance::Stress) {
            // Stress fills every possible place: one daily record and seven period records per
            // active student and school day. 40 students over 80 days would give 3200 and 22400.
            EXPECT_EQ(daily, active * days);
            EXPECT_EQ(db.Number("SELECT COUNT(*) FROM ATP"), active * days * 7);
        } else {
            // Between 5 and 10 percent of the possible records; for 3200 that is more than 160 and
            // fewer than 320. The multiplication comes first because 5 / 100 alone is 0 in
            // integers.
            EXPECT_GT(daily, active * days * 5 / 100);
            EXPECT_LT(daily, active * days * 10 / 100);
        }
    }
}

TEST_F(SampleDatabaseTest, ProgramWritesTheFileSilently) {
    const char *binaryDir = std::getenv("TVK_BINARY_DIR");
    const std::string program = std::string(binaryDir ? binaryDir : "") + "/samples/tvksample";
    // The test needs the built program, so without the variable or an executable at that path it
    // is skipped rather than failed.
    if (!binaryDir || ::access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << "tvksample not built";
    // The paths stand in single quotes so that the shell keeps blanks in them, and both output
    // streams go to files to be checked for silence.
    const std::string run =
        "'" + program + "' '" + P("out.db") + "' --layout=sql >'" + P("stdout") + "' 2>'" + P("stderr") + "'";
    // Everything below reads what the program left behind, so a failed run ends the test here.
    ASSERT_EQ(std::system(run.c_str()), 0);
    EXPECT_EQ(Content("stdout") + Content("stderr"), "");
    SqliteFile db(P("out.db"));
    EXPECT_TRUE(db.Prepares("SELECT stu.\"sp_educ_01\" FROM stu"));
    // The school year reaches at least two weeks past today (a day less should midnight pass meanwhile).
    EXPECT_GE(db.Number("SELECT MAX(Edate) FROM PTM"), TvkDayNumber(TvkDate::Today()) + 13);

    const std::string wrong = "'" + program + "' '" + P("x.db") + "' --layout=dbase 2>'" + P("stderr") + "'";
    EXPECT_NE(std::system(wrong.c_str()), 0);
    EXPECT_EQ(
        Content("stderr"),
        "usage: tvksample <out.db> [--layout=sql|topspeed] [--students=N] [--attendance=realistic|stress]\n");
    // The layout is rejected before the output is opened, so a wrong call leaves no file behind.
    EXPECT_FALSE(OnDisk("x.db"));
}

} // namespace
