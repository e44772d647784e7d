// The TVK engine's attendance readers against a real SQLite TVK database read through ODBC: which
// ATX and ATP rows reach the attendance cache and in what form, and the user-owned "Attendance Codes"
// file written once, byte for byte.
#include "enginetestfixture.h"
#include "libraries/core/xdate.h"

#include <QFile>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Day 0 of the TopSpeed day count as an XDate day number.
constexpr int kTopSpeedDayZero = 73410;

// SetToday changes the object in place, so this wrapper makes the day usable inside an expression.
// Tps and Iso both start from it: Tps subtracts 73410, so day number 73411 becomes 1, and Iso
// formats the same day as text. An input row and its expected cache row can thus name one day by
// one offset, whatever day the tests run.
XDate Today() {
    XDate today;
    today.SetToday();
    return today;
}

// The TopSpeed day number of the day that lies offset days from today.
std::string Tps(int offset) { return std::to_string(Today().GetDayNumber() + offset - kTopSpeedDayZero); }

// The cache's form of the same day.
std::string Iso(int offset) { return (Today() + offset).Format("yyyy-mm-dd").GetText(); }

// Fixture for the attendance readers. A test fills source tables through m_dsn, connects, calls a
// reader of m_engine with the school year's bounds, and then uses Cache to read what was stored,
// straight from the SQLite file and not through the engine.
class AttendanceTest : public EngineTest {
protected:
    AttendanceTest() : EngineTest("TVKATT") {}

    void SetUp() override {
        // A fatal failure inside the base SetUp only leaves that function. The macro makes this
        // one stop too, so the statements below do not run on a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(EngineTest::SetUp());
        // Students 100 and 300 are active and 200 is inactive. Rows for any other number, such as
        // 999, have no student behind them.
        m_dsn.Exec("CREATE TABLE STU (Snum TEXT, Inactive INTEGER);"
                   "INSERT INTO STU VALUES ('100', 0), ('200', 1), ('300', 0);");
        // The window runs from 20 days ago to 100 days ahead. Offsets of -2 to -5 in the tests
        // fall inside it, and -50 falls before it.
        m_schoolStart = Today() - 20;
        m_schoolEnd = Today() + 100;
    }

    // The rows of a cache table, one text per row: the twelve columns joined by "|" (NULL as "-").
    std::vector<std::string> Cache(const char *table) {
        std::vector<std::string> rows;
        const std::string file = (m_import + "/Attendance/Attendance.db").toStdString();
        sqlite3 *db = nullptr;
        // Opened read-only so that a cache file that was never made counts as a failure. The
        // default open mode would create an empty one.
        EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        // Sorts by student, date, third column and header, so the expected lists do not depend on
        // the order of insertion. Dates are stored as yyyy-mm-dd, so sorting them as text also
        // sorts them by time.
        const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY 1, 2, 3, 10";
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                std::string row;
                for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                    // SQLite returns a null pointer for NULL, which is shown as "-". An empty text
                    // stays empty, so the expected rows can tell the two apart.
                    const unsigned char *text = sqlite3_column_text(statement, i);
                    row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char *>(text) : "-");
                }
                rows.push_back(row);
            }
        } else {
            // A table that does not exist fails the test here. An empty result without a failure
            // therefore means the table is there and has no rows.
            ADD_FAILURE() << sqlite3_errmsg(db);
        }
        // The statement has to go first, because sqlite3_close refuses to close a connection that
        // still has open statements. Finalizing a null statement does nothing, so the failed
        // branch may pass here too.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }

    XDate m_schoolStart;
    XDate m_schoolEnd;
};

// The daily rows of the tests: stdkey, date, code, type, created, changed (TopSpeed numbers).
void AddDailyRows(OdbcTestDsn &dsn) {
    // Each row stands for one case. The second was created 60 days ago but changed 2 days ago, so
    // a filter on the creation date alone would lose it. The third has every date outside the
    // window. The last two test the student and not the dates: 200 is inactive and 999 is not in
    // STU.
    dsn.Exec(
        "CREATE TABLE ATX (Snum TEXT, \"Date\" INTEGER, Code TEXT, Atype TEXT, cre_Date INTEGER, cng_Date INTEGER);"
        "INSERT INTO ATX VALUES ('100', " +
        Tps(-5) + ", 'A', 'E', " + Tps(-5) +
        ", 0)," // created this week
        "('100', " +
        Tps(-4) + ", 'TE', 'U', " + Tps(-60) + ", " + Tps(-2) +
        ")," // changed lately
        "('100', " +
        Tps(-50) + ", 'A', 'E', " + Tps(-50) +
        ", 0)," // outside the window
        "('200', " +
        Tps(-3) + ", 'A', 'E', " + Tps(-3) +
        ", 0)," // an inactive student
        "('300', " +
        Tps(-3) + ", 'T', '', " + Tps(-3) +
        ", 0),"
        "('999', " +
        Tps(-3) + ", 'A', 'E', " + Tps(-3) + ", 0);"); // no such student
}

// Three of the six source rows survive. Day numbers come back as ISO dates, and the types "U" and
// empty both give N in the excused column. The code lands in newcode while oldcode stays NULL,
// hence the "-" before the last field.
TEST_F(AttendanceTest, DailyAttendanceOfActiveStudentsChangedInTheSchoolYear) {
    AddDailyRows(m_dsn);
    Connect();
    m_engine->ReadDailyAttendance(m_schoolStart, m_schoolEnd);
    // stdkey|attdate|timeframe|reason|excused|absent|tardy|truant|discipline|header|oldcode|newcode;
    // an "E" type is excused.
    const std::vector<std::string> expected = {
        "100|" + Iso(-5) + "|||Y||||||-|A",
        "100|" + Iso(-4) + "|||N||||||-|TE",
        "300|" + Iso(-3) + "|||N||||||-|T",
    };
    EXPECT_EQ(Cache("DAILY_ATT"), expected);
}

TEST_F(AttendanceTest, InactiveStudentsAreReadWhenAnInactiveDateIsGiven) {
    AddDailyRows(m_dsn);
    Connect();
    // The only difference from the test before, and it has to be set before reading. It lets in
    // the row of student 200, while 999 still has no student and the old row of 100 is still out
    // of the window.
    m_engine->m_inactiveDate = Today() - 365;
    m_engine->ReadDailyAttendance(m_schoolStart, m_schoolEnd);
    std::vector<std::string> keys;
    for (const std::string &row : Cache("DAILY_ATT"))
        keys.push_back(row.substr(0, 3));
    EXPECT_EQ(keys, (std::vector<std::string>{"100", "100", "200", "300"}));
}

TEST_F(AttendanceTest, MaskedStudentsAreCachedUnderTheirSubstituteKey) {
    AddDailyRows(m_dsn);
    Connect();
    // Gives student 100 a substitute key. Student 300 gets none on purpose, so its otherwise valid
    // row has to disappear once masking is on.
    m_engine->Include("100", "Ann_Smith_05Mar2001");
    m_engine->m_maskStudents = true;
    m_engine->ReadDailyAttendance(m_schoolStart, m_schoolEnd);
    std::vector<std::string> keys;
    // Cuts at the first separator and not after three characters, since a substitute key is longer
    // than a student number.
    for (const std::string &row : Cache("DAILY_ATT"))
        keys.push_back(row.substr(0, row.find('|')));
    // The rows of a student without a substitute never reach the cache.
    EXPECT_EQ(keys, (std::vector<std::string>{"Ann_Smith_05Mar2001", "Ann_Smith_05Mar2001"}));
}

// Both readers take their rows from ATP and add to the same cache table, and the header column
// tells them apart. The section reader stores the rows with a real Cnum under that value, so
// period 3 of ENG101.2 does not appear. The period reader takes the rows whose Cnum is "0" and
// stores them under the period. Of the five rows the one for period 6 is dropped for its code and
// the last one for its inactive student.
TEST_F(AttendanceTest, PeriodAttendanceBySectionAndByPeriod) {
    m_dsn.Exec(
        "CREATE TABLE ATP (Snum TEXT, \"Date\" INTEGER, Cnum TEXT, Period TEXT, Code TEXT, Atype TEXT, cre_Date INTEGER, cng_Date INTEGER);"
        "INSERT INTO ATP VALUES ('100', " +
        Tps(-2) + ", 'ENG101.2', '3', 'A', 'E', " + Tps(-2) +
        ", 0),"
        "('100', " +
        Tps(-2) + ", 'MTH200.1', '4', '0', '', " + Tps(-2) +
        ", 0),"
        "('100', " +
        Tps(-2) + ", '0', '5', 'T', '', " + Tps(-2) +
        ", 0),"
        "('100', " +
        Tps(-2) + ", '0', '6', '0', '', " + Tps(-2) +
        ", 0),"
        "('200', " +
        Tps(-2) + ", '0', '1', 'A', 'E', " + Tps(-2) + ", 0);");
    Connect();
    m_engine->ReadSectionAttendance(m_schoolStart, m_schoolEnd);
    m_engine->ReadPeriodAttendance(m_schoolStart, m_schoolEnd);
    // stdkey|attdate|perkey|reason|excused|absent|tardy|truant|discipline|header|oldcode|newcode. A
    // section row keeps the code "0"; a period row with code "0" records nothing.
    const std::vector<std::string> expected = {
        "100|" + Iso(-2) + "|5||N|||||AttPerRef|-|T",
        "100|" + Iso(-2) + "|ENG101.2||Y|||||AttSecRef|-|A",
        "100|" + Iso(-2) + "|MTH200.1||N|||||AttSecRef|-|0",
    };
    EXPECT_EQ(Cache("PERIOD_ATT"), expected);
}

// A missing source table is not an error: each reader logs it and returns. Two of them depend on
// ATP, hence the count of 2. The cache tables must still exist, because Cache reports a failure
// for a table it cannot query.
TEST_F(AttendanceTest, MissingAttendanceTablesStoreNothing) {
    Connect();
    m_engine->ReadDailyAttendance(m_schoolStart, m_schoolEnd);
    m_engine->ReadSectionAttendance(m_schoolStart, m_schoolEnd);
    m_engine->ReadPeriodAttendance(m_schoolStart, m_schoolEnd);
    EXPECT_TRUE(Logged("7 Daily Attendance: ATX does not exist."));
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "7 Period Attendance: ATP does not exist."), 2);
    EXPECT_TRUE(Cache("DAILY_ATT").empty());
    EXPECT_TRUE(Cache("PERIOD_ATT").empty());
}

TEST_F(AttendanceTest, PeriodReaderWithoutSectionNumberFailsTheRun) {
    // Here ATP exists but has no Cnum column. Unlike a missing table this is not skipped: the
    // period reader throws, even though the table has no rows and the reader files its results by
    // period.
    m_dsn.Exec(
        "CREATE TABLE ATP (Snum TEXT, \"Date\" INTEGER, Period TEXT, Code TEXT, Atype TEXT, cre_Date INTEGER, cng_Date INTEGER);");
    Connect();
    EXPECT_THROW(m_engine->ReadPeriodAttendance(m_schoolStart, m_schoolEnd), XException);
}

// The fixed head of the codes file, compared byte for byte. Every line ends in CR LF, including
// the empty last one, and the tabs and trailing blanks inside the text count as well.
const char *const kAttendanceCodesBlock =
    "////////////////////////////////////////////////////////////////////////////////////////////////\r\n"
    "// Attendance Codes\r\n"
    "//\r\n"
    "// Instructions:\r\n"
    "//\r\n"
    "// To include user-defined values for these fields in the export:\r\n"
    "//\t1. a)  Find the Code/Key representing the field you wish to change from the list below.  \r\n"
    "//\t   b)  Or enter a new Code/Key representing the field you wish to define.  \r\n"
    "//\t       This Code must be found within the database or no entries will be associated with it.  \r\n"
    "//\t2. Change the values associated with that key to appropriate values.\r\n"
    "//\t        See the User Guide Chapter 4: Customizing the Export for more information.\r\n"
    "//\r\n"
    "//  IMPORTANT: Once this file has been generated it will no longer be updated by the values in\r\n"
    "//             the Database.  If you need to update the list of Codes, or their values based on \r\n"
    "//             the values in the Database you will need to rename or delete this file.\r\n"
    "//             Be aware that if you do not re-enter any values that were changed previously.\r\n"
    "//             you may lose that information.\r\n"
    "//\r\n"
    "\r\n";

void AddCodes(OdbcTestDsn &dsn, const char *descriptionColumn) {
    // The description column is a parameter because the two source layouts name it differently. It
    // is quoted since DESC is an SQL keyword. The rows for 'stu' and for the field 'reason' must
    // not reach the file, which checks that both File and Field are used to select. "TE" and "te"
    // must stay two separate codes.
    dsn.Exec(std::string("CREATE TABLE ZCD (File TEXT, Field TEXT, Code TEXT, \"") + descriptionColumn +
             "\" TEXT, Class TEXT);"
             "INSERT INTO ZCD VALUES ('atx', 'code', 'A', 'Absent', 'U'),"
             "('atx', 'code', 'A', 'Absent', 'U')," // the same code twice: one line
             "('atx', 'code', 'E', 'Excused \"sick\"', 'E'),"
             "('atx', 'code', 'TE', 'Tardy excused', 'E'),"
             "('atx', 'code', 'te', 'lower case', ''),"
             "('stu', 'race', '1', 'White', ''),"
             "('atx', 'reason', 'X', 'Not a code', '');");
}

// Follows the file through one export that writes it and two that must not touch it. In the
// written lines class "E" gives Y in the third column, while "U" and an empty class give N.
TEST_F(AttendanceTest, AttendanceCodesFileIsWrittenOnceAndThenBelongsToTheUser) {
    AddCodes(m_dsn, "desc$");
    Connect();
    m_engine->ExportAttendanceCodes();
    // SQLite's DISTINCT select keeps the table's order; each distinct row is one line.
    EXPECT_EQ(File("AttCodes.rxf"), std::string(kAttendanceCodesBlock) +
                                        "A\tAbsent\tN\t1\t0\r\n"
                                        "E\tExcused  sick\tY\t1\t0\r\n" // quotes become blanks, then trimmed
                                        "TE\tTardy excused\tY\t0\t1\r\n"
                                        "te\tlower case\tN\t1\t0\r\n");

    // The user edits the file; later runs leave it alone.
    QFile edited(m_import + "/AttCodes.rxf");
    // Replaces the content with a line that does not match the database, "Away" where ZCD has
    // "Absent", so that any rewrite by a later export would show.
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
    edited.write("A\tAway\tN\t1\t0\r\n");
    // Closing flushes the text to disk before the engine looks at the file.
    edited.close();
    // Drops the messages of the first export, so the count of 2 below belongs to the two later
    // calls alone.
    m_log.clear();
    m_engine->ExportAttendanceCodes();
    m_engine->ExportAttendanceCodes();
    EXPECT_EQ(File("AttCodes.rxf"), "A\tAway\tN\t1\t0\r\n");
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(),
                         "8 Did not write user-owned table AttCodes.rxf, it already exists."),
              2);
    // The DISTINCT select belongs to this table only.
    EXPECT_FALSE(m_engine->GetDistinct());
}

// Two cases on one connection. Without ZCD the export only logs and leaves no file behind. That
// matters for the second half, because an existing file, even an empty one, would be taken as the
// user's and block the export.
TEST_F(AttendanceTest, AttendanceCodesOfTheSqlLayoutAndWithoutZCD) {
    Connect();
    m_engine->ExportAttendanceCodes();
    EXPECT_TRUE(Logged("7 Attendance Codes Table: ZCD does not exist."));
    EXPECT_EQ(File("AttCodes.rxf"), "<missing>");

    // The table is created after connecting, and the next export still finds it.
    AddCodes(m_dsn, "desc");
    // Makes the engine read the description from "desc" in place of "desc$", so it has to match
    // the column created just above.
    m_engine->m_sqlLayout = true;
    m_engine->ExportAttendanceCodes();
    std::string file = File("AttCodes.rxf");
    // The empty line that closes the head is enough to show it was written. The full text is
    // compared in the test before.
    EXPECT_NE(file.find("\r\n\r\n"), std::string::npos);
    EXPECT_NE(file.find("TE\tTardy excused\tY\t0\t1\r\n"), std::string::npos) << file;
}

} // namespace
