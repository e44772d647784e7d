// The engine's student and staff demographics tables against a real SQLite TVK database read through
// ODBC: every column of "Student Demographics" and "Staff Demographics" in both column layouts, the
// enrollment conditions by the inactive date, key masking, missing fields and tables, each file
// compared byte for byte.
#include "enginetestfixture.h"
#include "export/zepexpcustomfield.h"
#include "libraries/core/xexception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class DemographicsTest : public EngineTest {
protected:
    DemographicsTest() : EngineTest("TVKDEMO") {}

    // The last logged line that begins with the prefix; "" when none does.
    std::string LastLogged(const std::string &prefix) const {
        for (auto it = m_log.rbegin(); it != m_log.rend(); ++it)
            if (it->compare(0, prefix.size(), prefix) == 0)
                return *it;
        return std::string();
    }
    // The custom fields offered so far as "source/title/kind/extra".
    std::vector<std::string> CustomFields() const {
        const ZEPExpCustomFieldList &custom = m_engine->GetCustomFields();
        std::vector<std::string> fields;
        for (int i = 0; i < custom.GetCount(); ++i) {
            const auto *field = custom.GetAtAs<ZEPExpCustomField>(i);
            fields.push_back(std::string(field->GetSourceField().GetText()) + "/" +
                             field->GetTitle().GetText() + "/" + field->GetKind().GetText() + "/" +
                             field->GetExtra().GetText());
        }
        return fields;
    }
};

using DemographicsLayoutTest = EngineLayoutTest<DemographicsTest>;

const char kStudentHeader[] =
    "Student Demographics: StdKey,StdStateID,StdFullName,StdFirstName,StdMiddleName,StdLastName,StdAddress1,StdAddress2,StdCity,StdState,StdZip,StdPhone,StdHRRoomNum,StdGradeLevel,StdEthnicity,StdSex,StdBirthDate,StdSpEd1,StdSpEd2,StdSpEd3,StdSpEd4,StdSpEd5,StdSpEd6,StdSpEd7,StdSpEd8,StdSpEd9,StdSpEd10,StdLunchName,StdLunchCode,StdGeo,StdBusIn,StdBusOut,StdTransportCode,StdLocker,StdLockerCombo,StdParkSpot,StdLeaveDate,StdEnterDate,StdHRTeacherRef,StdSchoolType,StdScale,StdLivesWith,StdSuffix,StdNickname,StdLanguage,StdBirthPlace,StdIsESL,Citizen,Lep,Migrant,StdULAddr,StdULPhone,StdEmail,Nationality";

// Every column of the student table in both layouts: names composed or kept, the area code before
// the phone, codes turned into descriptions ("0" as ""), the special-education elements of the
// layout, zeros blanked, flags as Y/N, TopSpeed dates, double quotes blanked; a student missing from
// the inclusion look-up gives no line.
TEST_P(DemographicsLayoutTest, StudentDemographicsColumns) {
    Schema(GetParam());
    m_engine->Include("100");
    m_engine->Include("200");
    m_engine->Code("stu", "race", "W", "White");
    m_engine->Code("stu", "sp_educ", "SP", "Speech");
    m_engine->Code("stu", "lunch", "F", "Free");
    m_engine->Code("stu", "tcode", "B", "Bus");
    m_engine->Code("stu", "language", "EN", "English");
    m_engine->Code("stu", "citizen", "US", "0");
    Insert("STU", {{"Inactive", "0"},
                   {"Wd", "0"},
                   {"Snum", "'100'"},
                   {"Asnum", "'A100'"},
                   {"SName", "''"},
                   {"FName", "'Ann'"},
                   {"MName", "'Lee'"},
                   {"LName", "'Smith'"},
                   {"Addr1", "'1 Elm St'"},
                   {"Addr2", "'Apt \"B\" 2'"},
                   {"City", "'Troy'"},
                   {"State", "'NY'"},
                   {"Zip", "'12180'"},
                   {"Ac", "'518'"},
                   {"Phone", "'5551234'"},
                   {"Home", "'12'"},
                   {"Grade", "'09'"},
                   {"Race", "'W'"},
                   {"Sex", "'F'"},
                   {"Dob", "73052"},
                   {"Sp_Educ$1", "'SP'"},
                   {"Sp_Educ$10", "'XY'"},
                   {"Lunch", "'F'"},
                   {"Geo", "'G1'"},
                   {"Bus", "'0'"},
                   {"Bus2", "'7'"},
                   {"Tcode", "'B'"},
                   {"Locker", "'L1'"},
                   {"Locker_Comb", "'1-2-3'"},
                   {"Park", "'P9'"},
                   {"Ent", "73000"},
                   {"Tnum", "'0'"},
                   {"Sch_Type", "'R'"},
                   {"Scale", "'S1'"},
                   {"Lives_With", "'M'"},
                   {"Suffix", "'Jr'"},
                   {"Nickname", "'Annie'"},
                   {"Language", "'EN'"},
                   {"Bplace", "'Troy'"},
                   {"Esl", "1"},
                   {"Citizen", "'US'"},
                   {"Lep", "'N'"},
                   {"Migrant", "''"},
                   {"Unlisted_Addr", "0"},
                   {"Unlisted_Phone", "1"},
                   {"Email", "'0'"},
                   {"Nationality", "'USA'"}});
    Insert("STU", {{"Inactive", "0"},
                   {"Wd", "0"},
                   {"Snum", "'200'"},
                   {"SName", "'Bo Day'"},
                   {"FName", "'Bo'"},
                   {"LName", "'Day'"},
                   {"Phone", "'555-9876'"},
                   {"Bus", "'3'"},
                   {"Tnum", "'201'"},
                   {"Email", "'bo@example.org'"}});
    Insert("STU", {{"Inactive", "0"}, {"Wd", "0"}, {"Snum", "'300'"}, {"FName", "'Not'"}});
    Connect();

    m_engine->ExportStudentDemographics();

    EXPECT_EQ(LastHeader(), kStudentHeader);
    // The element number leaves the column name in both forms (Sp_Educ$1, Sp_Educ_01), which then
    // leads to the special-education code table.
    const std::string spEd1 = "Speech";
    EXPECT_EQ(
        File("Students.rxf"),
        "100\tA100\tSmith, Ann Lee\tAnn\tLee\tSmith\t1 Elm St\tApt  B  2\tTroy\tNY\t12180\t518 555-1234\t12\t09\tWhite\tF\t12/31/2000\t" +
            spEd1 +
            "\t\t\t\t\t\t\t\t\tXY\tFree\tF\tG1\t\t7\tBus\tL1\t1-2-3\tP9\t\t11/09/2000\t\tR\tS1\tM\tJr\tAnnie\tEnglish\tTroy\tY\t\tN\t\tN\tY\t\tUSA\r\n"
            // 200: StdPhone, then nothing up to StdBusIn, StdHRTeacherRef and StdEmail.
            "200\t\tBo Day\tBo\t\tDay\t\t\t\t\t\t555-9876\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t3\t\t\t\t\t\t\t\t201\t\t\t\t\t\t\t\t\t\t\t\t\t\tbo@example.org\t\r\n");
    EXPECT_EQ(CustomFields(), (std::vector<std::string>{
                                  "Phone/Phone/#customcomfield/PHONE",
                                  "SpEd1/Spec.Ed 1/#customschoolfield/NOFORMAT",
                                  "SpEd2/Spec.Ed 2/#customschoolfield/NOFORMAT",
                                  "SpEd3/Spec.Ed 3/#customschoolfield/NOFORMAT",
                                  "SpEd4/Spec.Ed 4/#customschoolfield/NOFORMAT",
                                  "SpEd5/Spec.Ed 5/#customschoolfield/NOFORMAT",
                                  "SpEd6/Spec.Ed 6/#customschoolfield/NOFORMAT",
                                  "SpEd7/Spec.Ed 7/#customschoolfield/NOFORMAT",
                                  "SpEd8/Spec.Ed 8/#customschoolfield/NOFORMAT",
                                  "SpEd9/Spec.Ed 9/#customschoolfield/NOFORMAT",
                                  "SpEd10/Spec.Ed 10/#customschoolfield/NOFORMAT",
                                  "Geo/Geo/#customschoolfield/NOFORMAT",
                                  "TransportCode/Bus Type/#customschoolfield/NOFORMAT",
                                  "SchoolType/School Type/#customschoolfield/NOFORMAT",
                                  "Scale/Scale/#customschoolfield/NOFORMAT",
                                  "LivesWith/Lives With/#customconfield/NOFORMAT",
                                  "BirthPlace/Birth Place/#custombasicfield/NOFORMAT",
                                  "Citizen/Citizen/#custombasicfield/NOFORMAT",
                                  "Lep/Lep/#customschoolfield/NOFORMAT",
                                  "Migrant/Migrant/#custombasicfield/NOFORMAT",
                                  "ULAddr/Unlist Addr/#customcomfield/NOFORMAT",
                                  "ULPhone/Unlist Phone/#customcomfield/NOFORMAT",
                                  "Email/Email/#customcomfield/EMAIL",
                                  "Nationality/Nationality/#custombasicfield/NOFORMAT",
                              }));
}

const char kStaffHeader[] =
    "Staff Demographics: StaffKey,StaffSalutation,StaffFullName,StaffFirstName,StaffMidName,StaffLastName,StaffAddress1,StaffAddress2,StaffMailAddress1,StaffMailAddress2,StaffCity,StaffState,StaffZip,StaffPhone,StaffMailCity,StaffMailState,StaffMailZip,StaffPhone2,Home,Room_No,StaffEthnicity,StaffBirthDate,StaffDegree,StaffTenure,StaffPosition,Hdate,StaffSex,Picture,StaffEmergency,StaffEmPhone,StaffClassification,StaffHomeSchool,StaffFormalName,StaffDepartment";

// Every column of the staff table in both layouts: element 1 of the arrays the home address and
// phone, element 2 the mailing address and the second phone; the first phone as stored, the second
// and the emergency phone formatted. Every row is written, none filtered by the look-ups.
TEST_P(DemographicsLayoutTest, StaffDemographicsColumns) {
    Schema(GetParam());
    Insert("TEA", {{"Tnum", "'202'"},
                   {"Title", "'Mr'"},
                   {"Tname", "'Cy Fox'"},
                   {"Fname", "'Cy'"},
                   {"Mname", "'J'"},
                   {"Lname", "'Fox'"},
                   {"Addr1$1", "'1 Main St'"},
                   {"Addr2$1", "'Unit 4'"},
                   {"Addr1$2", "'PO Box 9'"},
                   {"Addr2$2", "''"},
                   {"City$1", "'Troy'"},
                   {"State$1", "'NY'"},
                   {"Zip$1", "'12180'"},
                   {"Phone_Num$1", "'(518) 555-0101'"},
                   {"City$2", "'Albany'"},
                   {"State$2", "'VT'"},
                   {"Zip$2", "'12207'"},
                   {"Phone_Num$2", "'5185550202'"},
                   {"Home", "'7'"},
                   {"Room_No", "'101'"},
                   {"Race", "'B'"},
                   {"Dob", "73052"},
                   {"Degree", "'MA'"},
                   {"Tenure", "'Y'"},
                   {"Type", "'Teacher'"},
                   {"Hdate", "73000"},
                   {"Sex", "'M'"},
                   {"Pfile", "'cy.jpg'"},
                   {"Emergency", "'Di Fox'"},
                   {"Emer_Phone", "'5559999'"},
                   {"Classification", "'FT'"},
                   {"Home_School", "'1'"},
                   {"Formal_Name", "'Mr. \"Cy\" Fox'"},
                   {"Teacher_Type", "'Math'"}});
    Insert("TEA", {{"Tnum", "'201'"}, {"Tname", "'Al Ray'"}});
    Connect();

    m_engine->ExportStaffDemographics();

    EXPECT_EQ(LastHeader(), kStaffHeader);
    EXPECT_EQ(
        File("Staff.rxf"),
        "201\t\tAl Ray\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r\n"
        "202\tMr\tCy Fox\tCy\tJ\tFox\t1 Main St\tUnit 4\tPO Box 9\t\tTroy\tNY\t12180\t(518) 555-0101\tAlbany\tVT\t12207\t518 555-0202\t7\t101\tB\t12/31/2000\tMA\tY\tTeacher\t11/09/2000\tM\tcy.jpg\tDi Fox\t555-9999\tFT\tY\tMr.  Cy  Fox\tMath\r\n");
    EXPECT_EQ(CustomFields(), (std::vector<std::string>{
                                  "Phone/Phone/#customcomfield/PHONE",
                                  "Phone2/Phone 2/#customcomfield/PHONE",
                                  "Degree/Degree/#customschoolfield/NOFORMAT",
                                  "Tenure/Tenure/#customschoolfield/NOFORMAT",
                                  "Emergency/Emergency/#customcomfield/NOFORMAT",
                                  "EmPhone/Em. Phone/#customcomfield/PHONE",
                                  "Classification/Classification/#customschoolfield/NOFORMAT",
                                  "HomeSchool/Home School/#customschoolfield/NOFORMAT",
                                  "FormalName/Formal Name/#customcomfield/NOFORMAT",
                              }));
}

// On the sample database of each layout every column is found, each included student gives one line
// and every staff member one.
TEST_P(DemographicsLayoutTest, SampleDatabaseFindsEveryColumn) {
    m_layout = GetParam();
    m_engine->m_sqlLayout = GetParam() == TvkLayout::Sql;
    WriteTvkSampleDatabase(m_dsn.DatabaseFile(), GetParam(), TvkDate::Today());
    Connect();
    m_engine->BuildIncludedStudentsLUT();
    m_engine->BuildIncludedStaffLUT();
    auto lines = [](const std::string &text) { return std::count(text.begin(), text.end(), '\n'); };

    m_engine->ExportStudentDemographics();
    EXPECT_EQ(LastHeader(), kStudentHeader);
    EXPECT_GT(m_engine->IncludedStudents().GetCount(), 0);
    EXPECT_EQ(lines(File("Students.rxf")), m_engine->IncludedStudents().GetCount());

    m_engine->ExportStaffDemographics();
    EXPECT_EQ(LastHeader(), kStaffHeader);
    EXPECT_EQ(lines(File("Staff.rxf")), 5);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DemographicsLayoutTest,
                         ::testing::Values(TvkLayout::TopSpeed, TvkLayout::Sql),
                         [](const ::testing::TestParamInfo<TvkLayout> &info) {
                             return info.param == TvkLayout::Sql ? "Sql" : "TopSpeed";
                         });

// The enrollment rule: without an inactive date, not flagged inactive and withdrawn after today or
// never; with one, withdrawn on or after it whatever Inactive holds, or never withdrawn and not
// flagged. STU has only a few of its columns here, so the lines hold StdKey, StdStateID and
// StdLeaveDate.
TEST_F(DemographicsTest, StudentsAreSelectedByTheInactiveDate) {
    const long today = TvkDayNumber(TvkDate::Today());
    const long march1 = TvkDayNumber(TvkDate{2023, 3, 1});
    m_dsn.Exec("CREATE TABLE STU (Snum TEXT, Asnum TEXT, Inactive INTEGER, Wd INTEGER);"
               "INSERT INTO STU VALUES ('01', 'never withdrawn', 0, 0),"
               "('02', 'leaves tomorrow', 0, " +
               std::to_string(today + 1) +
               "),"
               "('03', 'left today', 0, " +
               std::to_string(today) +
               "),"
               "('04', 'flagged', 1, 0),"
               "('05', 'flagged, left 1 March', 1, " +
               std::to_string(march1) +
               "),"
               "('06', 'left 28 February', 0, " +
               std::to_string(march1 - 1) + ");");
    for (const char *key : {"01", "02", "03", "04", "05", "06"})
        m_engine->Include(key);
    Connect();
    auto date = [](long day) {
        const TvkDate d = TvkDateFromDayNumber(day);
        char text[16];
        std::snprintf(text, sizeof text, "%02d/%02d/%04d", d.month, d.day, d.year);
        return std::string(text);
    };

    m_engine->ExportStudentDemographics();
    EXPECT_EQ(LastHeader(), "Student Demographics: StdKey,StdStateID,StdLeaveDate");
    EXPECT_EQ(File("Students.rxf"), "01\tnever withdrawn\t\r\n"
                                    "02\tleaves tomorrow\t" +
                                        date(today + 1) + "\r\n");

    m_engine->m_inactiveDate.SetYMD(2023, 3, 1);
    m_engine->ExportStudentDemographics();
    EXPECT_EQ(File("Students.rxf"), "01\tnever withdrawn\t\r\n"
                                    "02\tleaves tomorrow\t" +
                                        date(today + 1) +
                                        "\r\n"
                                        "03\tleft today\t" +
                                        date(today) +
                                        "\r\n"
                                        "05\tflagged, left 1 March\t03/01/2023\r\n");
    // One parenthesised group, so that no neighbouring AND binds into it.
    const std::string conditions = LastLogged("9 BuildQuery: Conditions Finished:\n");
    const std::string where = " WHERE ( students.\"Wd\" >= " + std::to_string(march1) +
                              " OR ( students.\"Wd\" = 0 AND students.\"Inactive\" = 0))";
    ASSERT_GE(conditions.size(), where.size());
    EXPECT_EQ(conditions.substr(conditions.size() - where.size()), where) << conditions;
}

// Without Inactive the WHERE clause is only the parenthesised pair of Wd conditions and the query
// still opens; the missing columns leave the header and the lines.
TEST_F(DemographicsTest, StudentsWithoutInactiveFieldUseOnlyTheWithdrawalPair) {
    m_dsn.Exec("CREATE TABLE STU (Snum TEXT, Asnum TEXT, Wd INTEGER);"
               "INSERT INTO STU VALUES ('01', 'a', 0), ('02', 'b', 5);");
    m_engine->Include("01");
    m_engine->Include("02");
    Connect();

    m_engine->ExportStudentDemographics();
    EXPECT_EQ(File("Students.rxf"), "01\ta\t\r\n");
    const long today = TvkDayNumber(TvkDate::Today());
    const std::string conditions = LastLogged("9 BuildQuery: Conditions Finished:\n");
    const std::string where =
        " FROM STU students  WHERE ( students.\"Wd\" > " + std::to_string(today) + " OR students.\"Wd\" = 0)";
    ASSERT_GE(conditions.size(), where.size());
    EXPECT_EQ(conditions.substr(conditions.size() - where.size()), where) << conditions;
}

// Masked keys: StdKey holds the substitute while the look-up and the order still use the real key;
// two rows of one key give two lines; zeros blank the bus, homeroom teacher and e-mail columns.
TEST_F(DemographicsTest, MaskedStudentKeysDuplicatesAndZeros) {
    m_dsn.Exec(
        "CREATE TABLE STU (Inactive INTEGER, Wd INTEGER, Snum TEXT, Asnum TEXT, Bus TEXT, Tnum TEXT, Email TEXT);"
        "INSERT INTO STU VALUES (0, 0, '200', 'x', '12', '201', 'a@b.org'),"
        "(0, 0, '100', 'y', '0', '0', '0'), (0, 0, '200', 'z', '', '', ''),"
        "(0, 0, '300', 'not included', '', '', '');");
    m_engine->Include("100", "S-900");
    m_engine->Include("200", "S-100");
    m_engine->m_maskStudents = true;
    Connect();

    m_engine->ExportStudentDemographics();
    EXPECT_EQ(LastHeader(),
              "Student Demographics: StdKey,StdStateID,StdBusIn,StdLeaveDate,StdHRTeacherRef,StdEmail");
    const std::string file = File("Students.rxf");
    // The two lines of 200 may come in either order; both carry the substitute key.
    EXPECT_TRUE(file == "S-900\ty\t\t\t\t\r\nS-100\tx\t12\t\t201\ta@b.org\r\nS-100\tz\t\t\t\t\r\n" ||
                file == "S-900\ty\t\t\t\t\r\nS-100\tz\t\t\t\t\r\nS-100\tx\t12\t\t201\ta@b.org\r\n")
        << file;
}

// StdHRTeacherRef is a staff reference: with staff keys masked it holds the substitute that Staff.rxf
// gives the teacher, and nothing for a teacher without one (no TEA row) or for "0"; without masking
// the stored key, "0" empty.
TEST_F(DemographicsTest, HomeroomTeacherRefUsesTheStaffSubstitute) {
    m_dsn.Exec("CREATE TABLE STU (Inactive INTEGER, Wd INTEGER, Snum TEXT, Asnum TEXT, Tnum TEXT);"
               "INSERT INTO STU VALUES (0, 0, '100', 'a', '201'), (0, 0, '200', 'b', '0'),"
               "(0, 0, '300', 'c', 'T999'), (0, 0, '400', 'd', '');");
    for (const char *key : {"100", "200", "300", "400"})
        m_engine->Include(key);
    m_engine->IncludeStaff("201", "E-301");
    Connect();
    struct Case {
        bool mask;
        const char *file;
    };
    const Case cases[] = {
        {false, "100\ta\t\t201\r\n200\tb\t\t\r\n300\tc\t\tT999\r\n400\td\t\t\r\n"},
        {true, "100\ta\t\tE-301\r\n200\tb\t\t\r\n300\tc\t\t\r\n400\td\t\t\r\n"},
    };
    for (const Case &c : cases) {
        m_engine->m_maskStaff = c.mask;
        m_engine->ExportStudentDemographics();
        EXPECT_EQ(File("Students.rxf"), c.file) << c.mask;
    }
}

// Masked staff keys: StaffKey holds the substitute (empty for a key without one), the lines stay in
// the order of the real Tnum.
// A TopSpeed reading of an SQL-form TEA finds none of the element columns and drops them.
TEST_F(DemographicsTest, MaskedStaffKeysAndMissingElementColumns) {
    Schema(TvkLayout::Sql);
    m_engine->m_sqlLayout = false;
    Insert("TEA", {{"Tnum", "'202'"}, {"Tname", "'Cy Fox'"}, {"City$1", "'Troy'"}});
    Insert("TEA", {{"Tnum", "'201'"}, {"Tname", "'Al Ray'"}, {"Phone_Num$2", "'5551234'"}});
    Insert("TEA", {{"Tnum", "'203'"}, {"Tname", "'Not In Look-up'"}});
    m_engine->IncludeStaff("201", "Z-1");
    m_engine->IncludeStaff("202", "A-2");
    m_engine->m_maskStaff = true;
    Connect();

    m_engine->ExportStaffDemographics();
    EXPECT_EQ(
        LastHeader(),
        "Staff Demographics: StaffKey,StaffSalutation,StaffFullName,StaffFirstName,StaffMidName,StaffLastName,Home,Room_No,StaffEthnicity,StaffBirthDate,StaffDegree,StaffTenure,StaffPosition,Hdate,StaffSex,Picture,StaffEmergency,StaffEmPhone,StaffClassification,StaffHomeSchool,StaffFormalName,StaffDepartment");
    EXPECT_EQ(File("Staff.rxf"), "Z-1\t\tAl Ray\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r\n"
                                 "A-2\t\tCy Fox\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r\n"
                                 "\t\tNot In Look-up\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r\n");
}

// A missing source table, a missing required field, and a missing Wd (which the conditions need)
// each end the run.
TEST_F(DemographicsTest, MissingTablesAndRequiredFieldsEndTheRun) {
    struct Case {
        const char *schema;
        void (ExpEngine::*run)();
        const char *logged;
    };
    const Case cases[] = {
        {"CREATE TABLE TEA (Tnum TEXT);", &ExpEngine::ExportStudentDemographics,
         "Table does not exist : STU"},
        {"CREATE TABLE STU (Snum TEXT, Wd INTEGER);", &ExpEngine::ExportStudentDemographics,
         "Required Field does not exist : Asnum in table STU"},
        {"CREATE TABLE STU (Snum TEXT, Asnum TEXT);", &ExpEngine::ExportStudentDemographics,
         "Primary field NULL in XODBC::AddCondition."},
        {"CREATE TABLE STU (Snum TEXT);", &ExpEngine::ExportStaffDemographics, "Table does not exist : TEA"},
        {"CREATE TABLE TEA (Tname TEXT);", &ExpEngine::ExportStaffDemographics,
         "Required Field does not exist : Tnum in table TEA"},
    };
    for (const Case &c : cases) {
        OdbcTestDsn dsn(UniqueDsnName());
        dsn.Exec(c.schema);
        m_engine->Connect(dsn.ConnectionString().c_str());
        m_log.clear();
        EXPECT_THROW((m_engine.get()->*c.run)(), XException) << c.schema;
        m_engine->EndTable();
        m_engine->Disconnect();
        const bool found = std::any_of(m_log.begin(), m_log.end(), [&](const std::string &line) {
            return line.find(c.logged) != std::string::npos;
        });
        EXPECT_TRUE(found) << c.schema;
    }
}

} // namespace
