// The TVK engine's timetable tables against a real SQLite TVK database read through ODBC: terms,
// sections, courses, the students' and the sections' schedules and the calendar, each file compared
// byte for byte, the array columns in both layouts, the missing-table paths and the distinct-rows
// setting that two of them switch on and off.
#include "enginetestfixture.h"
#include "libraries/core/xexception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ScheduleTest : public EngineTest {
protected:
    ScheduleTest() : EngineTest("TVKSCHED") {}
};

using ScheduleLayoutTest = EngineLayoutTest<ScheduleTest>;

// Terms of the school year only (every year without one), the term name and order from element 1
// of their arrays; sections ordered by number with the course number before the first ".", the
// staff key masked (a key no staff row holds written empty), the eight terms and the eight meeting
// days from their array elements.
TEST_P(ScheduleLayoutTest, TermsAndSectionsReadTheArrayColumnsOfTheLayout) {
    Schema(GetParam());
    Insert("PTM", {{"Year", "2026"},
                   {"Term", Text("T1")},
                   {"GDesc$1", Text("Fall \"A\"")},
                   {"Sdate", "73052"},
                   {"Edate", "73100"},
                   {"Order$1", "1"}});
    Insert("PTM", {{"Year", "2025"},
                   {"Term", Text("T0")},
                   {"GDesc$1", Text("Old")},
                   {"Sdate", "72000"},
                   {"Edate", "0"},
                   {"Order$1", "9"}});
    Insert("PTM", {{"Year", "2026"},
                   {"Term", Text("T2")},
                   {"GDesc$1", "NULL"},
                   {"Sdate", "73101"},
                   {"Edate", "73200"},
                   {"Order$1", "2"}});
    Row section = {{"Cnum", Text("ENG101.2")}, {"Tnum", Text("T7")},    {"Bp", Text("1")}, {"Tp", Text("2")},
                   {"Room", Text("R12")},      {"Credit", Text("0.5")}, {"Att", Text("Y")}};
    for (int n = 1; n <= 8; ++n) {
        section.push_back({"Term$" + std::to_string(n), Text("t" + std::to_string(n))});
        section.push_back({"Daymet$" + std::to_string(n), Text("d" + std::to_string(n))});
    }
    Insert("CRM", section);
    Insert("CRM", {{"Cnum", Text("MATH5")}, {"Tnum", Text("T8")}});
    Insert("CRM", {{"Cnum", Text("A.B.C")}});
    m_engine->m_maskStaff = true;
    m_engine->IncludeStaff("T7", "X7");
    Connect();

    m_engine->m_schoolYear = "2026";
    m_engine->ExportTerms();
    EXPECT_EQ(LastHeader(), "Terms: TermKey,TermName,TermStartDate,TermEndDate,TermOrder");
    EXPECT_EQ(File("Terms.rxf"), "T1\tFall  A\t12/31/2000\t02/17/2001\t1\r\n"
                                 "T2\t\t02/18/2001\t05/28/2001\t2\r\n");
    m_engine->m_schoolYear = "";
    m_engine->ExportTerms();
    EXPECT_EQ(File("Terms.rxf"), "T1\tFall  A\t12/31/2000\t02/17/2001\t1\r\n"
                                 "T0\tOld\t02/13/1998\t\t9\r\n"
                                 "T2\t\t02/18/2001\t05/28/2001\t2\r\n");

    m_engine->ExportSections();
    EXPECT_EQ(
        LastHeader(),
        "Sections: SecKey,SecCrsRef,SecStaffRef,Bp,Tp,Term1,Term2,Term3,Term4,Term5,Term6,Term7,Term8,Daymet,Daymet,Daymet,Daymet,Daymet,Daymet,Daymet,Daymet,SecRoom,SecCredits,SecAttVal");
    EXPECT_EQ(
        File("Sections.rxf"),
        "A.B.C\tA\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r\n"
        "ENG101.2\tENG101\tX7\t1\t2\tt1\tt2\tt3\tt4\tt5\tt6\tt7\tt8\td1\td2\td3\td4\td5\td6\td7\td8\tR12\t0.5\tY\r\n"
        "MATH5\tMATH5\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r\n");
}

// Every table of this file and of the grades and discipline on the sample database: each one's
// fields are found in the layout and each writes lines.
TEST_P(ScheduleLayoutTest, SampleDatabaseFillsEveryTable) {
    m_layout = GetParam();
    m_engine->m_sqlLayout = GetParam() == TvkLayout::Sql;
    const TvkDate today = TvkDate::Today();
    WriteTvkSampleDatabase(m_dsn.DatabaseFile(), GetParam(), today);
    Connect();
    m_engine->m_schoolYear = std::to_string(TvkSampleSchoolYear(today).label).c_str();
    for (const char *student : {"1001", "1002", "1003", "1004", "1005"})
        m_engine->Include(student);
    struct Case {
        void (ExpEngine::*run)();
        const char *file;
    };
    const Case cases[] = {
        {&ExpEngine::ExportTerms, "Terms.rxf"},
        {&ExpEngine::ExportGradeScores, "GradeScores.rxf"},
        {&ExpEngine::ExportGrades, "StudentGrades.rxf"},
        {&ExpEngine::ExportDisciplineIncidentTypes, "ConductInType.rxf"},
        {&ExpEngine::ExportSections, "Sections.rxf"},
        {&ExpEngine::ExportCourses, "Courses.rxf"},
        {&ExpEngine::ExportStudentSchedules, "StudentSched.rxf"},
        {&ExpEngine::ExportSectionSchedules, "SectionSchedule.rxf"},
        {&ExpEngine::ExportCalendar, "Calendar.rxf"},
        {&ExpEngine::ExportDisciplineOutcomeTypes, "ConductOutType.rxf"},
        {&ExpEngine::ExportDiscipline, "ConductIncident.rxf"},
    };
    for (const Case &c : cases) {
        (m_engine.get()->*c.run)();
        const std::string text = File(c.file);
        EXPECT_NE(text, "<missing>") << c.file;
        EXPECT_FALSE(text.empty()) << c.file;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ScheduleLayoutTest, ::testing::Values(TvkLayout::TopSpeed, TvkLayout::Sql),
                         [](const ::testing::TestParamInfo<TvkLayout> &info) {
                             return info.param == TvkLayout::Sql ? "Sql" : "TopSpeed";
                         });

// A course's name is its short name, else its long name; the long name has no column.
TEST_F(ScheduleTest, CoursesFallBackToTheLongName) {
    Schema(TvkLayout::Sql);
    Insert("CRV",
           {{"Cnum", Text("ENG101")}, {"Sname", Text("English")}, {"Lname", Text("English Literature")}});
    Insert("CRV", {{"Cnum", Text("ART1")}, {"Sname", Text("")}, {"Lname", Text("Art History")}});
    Insert("CRV", {{"Cnum", Text("X9")}, {"Sname", "NULL"}, {"Lname", "NULL"}});
    Connect();

    m_engine->ExportCourses();
    EXPECT_EQ(LastHeader(), "Courses: CrsKey,CrsName");
    EXPECT_EQ(File("Courses.rxf"), "ENG101\tEnglish\r\n"
                                   "ART1\tArt History\r\n"
                                   "X9\t\r\n");
}

// Schedules of included, enrolled students only (an inactive date lets the flagged one through),
// duplicate CRS rows once, keys masked, ordered by student; the distinct-rows setting is off again
// afterwards. Section schedules: duplicates once, ordered by section.
TEST_F(ScheduleTest, StudentAndSectionSchedulesAreDistinct) {
    Schema(TvkLayout::TopSpeed);
    m_dsn.Exec("INSERT INTO STU (Snum, Inactive) VALUES ('400', 0), ('100', 0), ('200', 1), ('300', 0);");
    m_dsn.Exec(
        "INSERT INTO CRS (Snum, Cnum, Term, Per) VALUES ('400', 'MATH5', 'T2', '3'), ('100', 'ENG101.2', 'T1', '1'), ('100', 'ENG101.2', 'T1', '2'), "
        "('200', 'ART1.1', 'T1', '4'), ('300', 'ENG101.2', 'T1', '1'), ('100', 'ENG101.2', 'T1', '2');");
    m_engine->Include("100", "S-100");
    m_engine->Include("200", "S-200");
    m_engine->Include("400", "S-400");
    m_engine->m_maskStudents = true;
    Connect();

    m_engine->ExportStudentSchedules();
    EXPECT_FALSE(m_engine->GetDistinct());
    EXPECT_EQ(LastHeader(), "Student Schedules: StdKey,StdSecRef,StdSecStartTerm");
    EXPECT_EQ(File("StudentSched.rxf"), "S-100\tENG101.2\tT1\r\n"
                                        "S-400\tMATH5\tT2\r\n");

    m_engine->m_inactiveDate.SetYMD(2012, 1, 1);
    m_engine->ExportStudentSchedules();
    EXPECT_EQ(File("StudentSched.rxf"), "S-100\tENG101.2\tT1\r\n"
                                        "S-200\tART1.1\tT1\r\n"
                                        "S-400\tMATH5\tT2\r\n");

    m_engine->ExportSectionSchedules();
    EXPECT_FALSE(m_engine->GetDistinct());
    EXPECT_EQ(LastHeader(), "Section Schedules: SecKey,SecCrsRef,SecTermRef,SecPerRef");
    const std::string sections = File("SectionSchedule.rxf");
    // The order is by section only, so the two periods of ENG101.2 may come either way.
    EXPECT_TRUE(sections == "ART1.1\tART1\tT1\t4\r\nENG101.2\tENG101\tT1\t1\r\nENG101.2\tENG101\tT1\t2\r\n"
                            "MATH5\tMATH5\tT2\t3\r\n" ||
                sections == "ART1.1\tART1\tT1\t4\r\nENG101.2\tENG101\tT1\t2\r\nENG101.2\tENG101\tT1\t1\r\n"
                            "MATH5\tMATH5\tT2\t3\r\n")
        << sections;
}

// The calendar: an always empty key, the code, the date; a day out of school has no day reference
// but keeps its occasion as the description.
TEST_F(ScheduleTest, CalendarDaysOutOfSchoolHaveNoDayReference) {
    Schema(TvkLayout::TopSpeed);
    m_dsn.Exec(
        "INSERT INTO CAL (Date, Code, Occasion, InSchool) VALUES (73052, 'H', 'New Year', 0), (73053, 'S', 'Day \"1\"', 1), (0, 'X', NULL, NULL);");
    Connect();

    m_engine->ExportCalendar();
    EXPECT_EQ(LastHeader(), "Calendar: CalKey,CalName,CalDate,CalDateDayRef,CalDateDesc,CalDateAttValue");
    EXPECT_EQ(File("Calendar.rxf"), "\tH\t12/31/2000\t\tNew Year\t0\r\n"
                                    "\tS\t01/01/2001\tDay  1\tDay  1\t1\r\n"
                                    "\tX\t\t\t\t\r\n");
}

// A missing optional table: its own line, no file, no header columns, distinct rows off again.
TEST_F(ScheduleTest, MissingTablesSkipTheirExport) {
    m_dsn.Exec("CREATE TABLE STU (Snum TEXT, Inactive INTEGER);");
    Connect();
    struct Case {
        void (ExpEngine::*run)();
        const char *file;
        const char *title;
    };
    const Case cases[] = {
        {&ExpEngine::ExportTerms, "Terms.rxf", "Terms"},
        {&ExpEngine::ExportSections, "Sections.rxf", "Sections"},
        {&ExpEngine::ExportCourses, "Courses.rxf", "Courses"},
        {&ExpEngine::ExportStudentSchedules, "StudentSched.rxf", "Student Schedules"},
        {&ExpEngine::ExportSectionSchedules, "SectionSchedule.rxf", "Section Schedules"},
        {&ExpEngine::ExportCalendar, "Calendar.rxf", "Calendar"},
    };
    for (const Case &c : cases) {
        (m_engine.get()->*c.run)();
        EXPECT_TRUE(Logged(std::string("7 ") + c.title + ": Skipping, missing required table(s)."))
            << c.title;
        EXPECT_EQ(File(c.file), "<missing>") << c.title;
        EXPECT_EQ(LastHeader(), std::string(c.title) + ":");
        EXPECT_FALSE(m_engine->GetDistinct()) << c.title;
    }
}

// STU is required by the student schedules, and so are the fields marked required; an optional
// field named by the order drops its columns and leaves the query unordered.
TEST_F(ScheduleTest, RequiredTablesAndFieldsEndTheRunOptionalOrderFieldDoesNot) {
    m_dsn.Exec("CREATE TABLE CRS (Snum TEXT, Cnum TEXT, Term TEXT);"
               "CREATE TABLE PTM (Year INTEGER, Term TEXT, Sdate INTEGER);"
               "CREATE TABLE CRM (Tnum TEXT, Room TEXT);"
               "INSERT INTO CRM VALUES ('T2', 'R2'), ('T1', 'R1');");
    Connect();

    EXPECT_THROW(m_engine->ExportStudentSchedules(), XException);
    EXPECT_FALSE(m_engine->GetDistinct());
    m_engine->EndTable();
    EXPECT_THROW(m_engine->ExportTerms(), XException);
    m_engine->EndTable();
    EXPECT_THROW(m_engine->ExportSectionSchedules(), XException); // no Per
    EXPECT_FALSE(m_engine->GetDistinct());
    m_engine->EndTable();

    m_engine->ExportSections();
    EXPECT_TRUE(Logged("4 Field NULL in ODBC::AddOrder."));
    EXPECT_EQ(LastHeader(), "Sections: SecStaffRef,SecRoom");
    EXPECT_EQ(File("Sections.rxf"), "T2\tR2\r\nT1\tR1\r\n");
}

} // namespace
