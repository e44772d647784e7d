// The SQL date literals of every database type and the attendance filter's conditions as the query
// text shows them.
#include "odbcaccessfixture.h"

#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"
#include "libraries/core/xexception.h"

#include "support/exceptiontext.h"

#include <gtest/gtest.h>

namespace {

using testsupport::Text;

XDate Ymd(int y, int m, int d) {
    XDate date;
    date.SetYMD(y, m, d);
    return date;
}

// An unset date has no common form: depending on the type it gives a pair of empty delimiters, an
// empty string or, for type 19, a negative day number.
TEST(SQLDate, EveryDatabaseTypeForASetAndAnUnsetDate) {
    struct Case {
        int type;
        const char *set; // 2 January 2013
        const char *unset;
    } cases[] = {
        {1, "#02-Jan-2013#", "##"},
        {2, "01/02/2013", ""},
        {3, "{^2013/01/02}", "{^}"},
        {4, "{^2013/01/02}", "{^}"},
        {5, "'2013-01-02'", "''"},
        {6, "'2013-01-02'", "''"},
        {7, "'2013-01-02'", "''"},
        {8, "'2013-01-02'", "''"},
        {9, "#02-Jan-2013#", "##"},
        {10, "'01/02/2013'", ""},
        {11, "TO_DATE( '20130102', 'YYYYMMDD' )", ""},
        {12, "TO_DATE( '20130102', 'YYYYMMDD' )", ""},
        {13, "TO_DATE( '20130102', 'YYYYMMDD' )", ""},
        {14, "'2013-01-02'", "''"},
        {15, "'2013-01-02'", "''"},
        {16, "'2013-01-02'", "''"},
        {17, "'2013-01-02'", "''"},
        {18, "TO_DATE(\"01/02/2013\",\"%m/%d/%Y\")", ""},
        {19, "77437", "-73411"},
        {20, "'2013-01-02'", "''"},
        {21, "'20130102'", "''"},
    };
    // The access's own type is 19, but the loop passes each type explicitly, so the rows also show
    // that a passed type wins over the access's own.
    TestAccess access(3, 19);
    access.SetDateFormat("mm/dd/yyyy"); // the engine's export date format, used by type 2
    for (const Case &c : cases) {
        EXPECT_EQ(Text(access.SQLDate(Ymd(2013, 1, 2), c.type)), c.set) << "type " << c.type;
        EXPECT_EQ(Text(access.SQLDate(XDate(), c.type)), c.unset) << "type " << c.type;
    }
}

// Passing 0 as the type makes SQLDate use the access's own database type, so the setters between
// the calls change the result. The compact setting drops both quotes and dashes for type 5, and
// turns an unset date from a quoted empty literal into no text at all. Type 19 counts days from 28
// December 1800, so 1 January 1801 is 4.
TEST(SQLDate, OwnTypeCompactMSSQLAndTopSpeedDayNumbers) {
    TestAccess access(3, 5);
    EXPECT_EQ(Text(access.SQLDate(Ymd(2013, 1, 2), 0)), "'2013-01-02'");
    access.SetMSSQLCompactDates(true);
    EXPECT_EQ(Text(access.SQLDate(Ymd(2013, 1, 2), 0)), "20130102");
    EXPECT_EQ(Text(access.SQLDate(XDate(), 0)), "");
    access.SetDatabaseType(19);
    EXPECT_EQ(Text(access.SQLDate(Ymd(1800, 12, 28), 0)), "0");
    EXPECT_EQ(Text(access.SQLDate(Ymd(1801, 1, 1), 0)), "4");
}

TEST(SQLDate, TypesOutsideTheTableFail) {
    TestAccess access(3, 0);
    // The access's own type is 0 too, so passing 0 falls back to a type that has no literal either
    // and fails like the others.
    for (int type : {0, 22, 23, -1}) {
        try {
            access.SQLDate(Ymd(2013, 1, 2), type);
            ADD_FAILURE() << "type " << type;
        } catch (const XException &error) {
            EXPECT_STREQ(error.what(), "DB Type not defined for XODBC::SQLDate yet, feel free to do so.");
        }
    }
}

// An attendance query over ATX with a first condition of its own, on Top Speed day numbers.
class AttendanceFilterTest : public ::testing::Test {
protected:
    // Each test starts with exactly one condition in place, so the condition counts checked below
    // are that one plus whatever the filter added.
    void SetUp() override {
        ODBCTable *table = access.AddTable("ATX", "a", true);
        ODBCField *snum = access.AddField(table, "Snum");
        change = access.AddField(table, "CDate");
        alternate = access.AddField(table, "ADate");
        access.AddValueCondition("", snum, "=", "1");
    }
    // The query text after the query's own condition.
    std::string Filter() {
        const std::string query = Text(access.BuildQuery());
        const std::string own = " WHERE a.Snum = 1";
        const size_t at = query.find(own);
        // If the query's own condition is not found, the whole text is returned, so the failed
        // comparison shows the full query.
        return at == std::string::npos ? query : query.substr(at + own.size());
    }

    TestAccess access{1, 19};
    ODBCField *change = nullptr;
    ODBCField *alternate = nullptr;
    const XDate from = Ymd(2013, 1, 2); // 77437
    const XDate to = Ymd(2013, 1, 31);  // 77466
};

// AND binds tighter than OR in the second group. With ADate 0 and CDate 77500, the first group
// holds through CDate; in the second, 0 >= 77437 fails and 77500 <= 77466 fails, so the record
// stays out. Testing only ADate <= 77466 would have let it in.
TEST_F(AttendanceFilterTest, BothFieldsMakeOneGroupPerBound) {
    access.SetChangeDateField(change);
    access.SetAltChangeDateField(alternate);
    access.FilterAttendance(from, to);
    // The alternate (change) date counts for the upper bound only inside the window, so an unset
    // one (0) does not bring in every record created after the window.
    EXPECT_EQ(
        Filter(),
        " AND ( a.ADate >= 77437 OR a.CDate >= 77437) AND ( a.ADate <= 77466 AND a.ADate >= 77437 OR a.CDate <= 77466)");
    // Two conditions for the lower bound and three for the upper one, as ADate is tested twice
    // there.
    EXPECT_EQ(access.m_attFilterCount, 5);
    // Without a lower bound there is no window to hold it to.
    access.FilterAttendance(XDate(), to);
    EXPECT_EQ(Filter(), " AND ( a.ADate <= 77466 OR a.CDate <= 77466)");
    EXPECT_EQ(access.m_attFilterCount, 2);
}

TEST_F(AttendanceFilterTest, OneFieldBoundsItDirectly) {
    access.SetChangeDateField(change);
    access.FilterAttendance(from, to);
    EXPECT_EQ(Filter(), " AND a.CDate >= 77437 AND a.CDate <= 77466");
    // Clearing drops the change date field, so the next call bounds ADate alone. With the count at
    // 0 that call removes nothing, and its condition joins the two already there.
    access.ClearAttendanceFilter();
    access.SetAltChangeDateField(alternate);
    access.m_attFilterCount = 0; // a new attendance table: the earlier conditions stay
    access.FilterAttendance(from, XDate());
    EXPECT_EQ(Filter(), " AND a.CDate >= 77437 AND a.CDate <= 77466 AND a.ADate >= 77437");
}

TEST_F(AttendanceFilterTest, ACallReplacesTheConditionsOfTheCallBefore) {
    access.SetChangeDateField(change);
    access.SetAltChangeDateField(alternate);
    access.FilterAttendance(from, to);
    // The later date is now the lower bound and there is no upper one: two conditions replace the
    // earlier five, which makes three with the query's own.
    access.FilterAttendance(to, XDate());
    EXPECT_EQ(Filter(), " AND ( a.ADate >= 77466 OR a.CDate >= 77466)");
    EXPECT_EQ(access.m_conditions.GetCount(), 3);
    // Unset dates, and day 0 of the calendar, bound nothing, but still remove the earlier bounds.
    XDate dayZero;
    dayZero.SetDayNumber(0);
    access.FilterAttendance(dayZero, XDate());
    EXPECT_EQ(Filter(), "");
    EXPECT_EQ(access.m_attFilterCount, 0);
    EXPECT_EQ(access.m_conditions.GetCount(), 1);
}

// The missing field is reported to the log and as a progress line as well as by the exception, and
// no condition is added.
TEST_F(AttendanceFilterTest, WithoutAChangeDateFieldTheFilterFails) {
    try {
        access.FilterAttendance(from, to);
        FAIL() << "no failure";
    } catch (const XException &error) {
        EXPECT_STREQ(error.what(), "FilterAttendance: There is no change date set! So cannot filter.");
    }
    // Calling back() on an empty log would be undefined, so the test stops here if nothing was
    // logged.
    ASSERT_FALSE(access.log.empty());
    EXPECT_EQ(access.log.back().level, 5);
    EXPECT_EQ(access.host.back(),
              "inc_progress\tFilterAttendance: There is no change date set! So cannot filter.");
    EXPECT_EQ(access.m_conditions.GetCount(), 1);
}

TEST_F(AttendanceFilterTest, ClearingForgetsTheFieldsAndKeepsTheConditions) {
    access.SetChangeDateField(change);
    access.SetAltChangeDateField(alternate);
    access.FilterAttendance(from, to);
    access.ClearAttendanceFilter();
    EXPECT_EQ(access.GetChangeDateField(), nullptr);
    EXPECT_EQ(access.GetAltChangeDateField(), nullptr);
    EXPECT_EQ(access.m_attFilterCount, 0);
    // The query's own condition plus the five of the filter. As the count is back at 0, a later
    // filter call no longer takes those five for its own.
    EXPECT_EQ(access.m_conditions.GetCount(), 6);
}

// The filter writes its bounds as literals of the access's database type, so the same two dates
// come out quoted here instead of as day numbers.
TEST_F(AttendanceFilterTest, QuotedDialectLiterals) {
    access.SetDatabaseType(5);
    access.SetChangeDateField(change);
    access.FilterAttendance(from, to);
    EXPECT_EQ(Filter(), " AND a.CDate >= '2013-01-02' AND a.CDate <= '2013-01-31'");
}

} // namespace
