// The engine's contact tables against a real SQLite TVK database read through ODBC: the guardian,
// emergency and doctor tables of STG in both column layouts, the family contacts of FAM and PEO, the
// phone tables of SCT and the self-written "Student Contact Phone" file, each compared byte for byte.
#include "enginetestfixture.h"
#include "export/xstringpair.h"
#include "export/zepexpcustomfield.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ContactsTest : public EngineTest {
protected:
    ContactsTest() : EngineTest("TVKCON") {}

    // The physical name of an STG array column in the schema's layout, double-quoted for SQL.
    std::string Stg(const char *logical) const {
        return "\"" + TvkColumnName("STG", logical, m_layout) + "\"";
    }
};

// Students: 100 and 200 included, 300 included but flagged inactive, 400 not included.
void AddStudents(OdbcTestDsn &dsn, TestEngine &engine) {
    dsn.Exec("INSERT INTO STU (Snum, Inactive) VALUES ('100', 0), ('200', 0), ('300', 1), ('400', 0);");
    engine.Include("100", "S-100");
    engine.Include("200", "S-200");
    engine.Include("300", "S-300");
}

using GuardianLayoutTest = EngineLayoutTest<ContactsTest>;

// Guardian 1 and 2 and the emergency contacts in both layouts: the array element named as the
// layout names it, relation descriptions with their defaults, phones formatted, double quotes
// blanked, a NULL name giving no line and an empty one a line.
TEST_P(GuardianLayoutTest, GuardiansAndEmergencyContactsOfBothElements) {
    Schema(GetParam());
    AddStudents(m_dsn, *m_engine);
    m_engine->Code("stg", "relation", "M", "Mother");
    m_dsn.Exec(
        "INSERT INTO STG (Snum, " + Stg("Name$1") + ", " + Stg("Add$1") + ", " + Stg("City$1") + ", " +
        Stg("State$1") + ", " + Stg("Zip$1") + ", " + Stg("Phone$1") + ", " + Stg("Relation$1") + ", " +
        Stg("Eduaction$1") + ", " + Stg("Employer$1") + ", " + Stg("Eadd$1") + ", " + Stg("Ephone$1") + ", " +
        Stg("Note$1") + ", " + Stg("Name$2") + ", " + Stg("Relation$2") + ", " + Stg("Em_Contact$1") + ", " +
        Stg("Em_Relation$1") + ", " + Stg("Em_phone$1") + ", " + Stg("Em_Workplace$1") + ", " +
        Stg("Em_Contact$2") +
        ") VALUES ('100', 'Ann \"Annie\" Smith', '1 Elm St', 'Troy', 'NY', '12180', '5185551234', 'M', 'College', 'Acme', '9 Mill Rd', '5559876', 'Call after 5', 'Bo Smith', 'X', 'Cy Day', '', '555 1234', 'Mill', NULL),"
        "('200', '', '', '', '', '', '', '', '', '', '', '', '', NULL, '', '', '', '', '', 'Di Fox'),"
        "('300', 'Inactive Guardian', '', '', '', '', '', '', '', '', '', '', '', 'x', '', 'x', '', '', '', 'x'),"
        "('400', 'Not Included', '', '', '', '', '', '', '', '', '', '', '', 'x', '', 'x', '', '', '', 'x');");
    Connect();

    m_engine->ExportStudentGuardian1();
    m_engine->ExportStudentGuardian2();
    m_engine->ExportStudentEmergency1();
    m_engine->ExportStudentEmergency2();

    EXPECT_EQ(
        File("StudentGuardian1.rxf"),
        "100\tGuardian1\tOther\tAnn  Annie  Smith\t1 Elm St\tTroy\tNY\t12180\t518 555-1234\tMother\tCollege\tAcme\t9 Mill Rd\t555-9876\tCall after 5\r\n"
        "200\tGuardian1\tOther\t\t\t\t\t\t\tGuardian\t\t\t\t\t\r\n");
    // An unknown relation code passes through; element 2 has no line for 200's NULL name.
    EXPECT_EQ(File("StudentGuardian2.rxf"), "100\tGuardian2\tOther\tBo Smith\t\t\t\t\t\tX\t\t\t\t\t\r\n");
    EXPECT_EQ(File("StudentEmerg1.rxf"),
              "100\tEmergency1\tOther\tCy Day\tEmergency\t555-1234\t\t\t\t\t\tMill\r\n"
              "200\tEmergency1\tOther\t\tEmergency\t\t\t\t\t\t\t\r\n");
    EXPECT_EQ(File("StudentEmerg2.rxf"), "200\tEmergency2\tOther\tDi Fox\tEmergency\t\t\t\t\t\t\t\r\n");
    EXPECT_EQ(
        LastHeader(),
        "Student Emergency 2: ConStdRef,ConKey,ConType,ConFullName,ConRelationship,ConPhone,ConAddress1,ConAddress2,ConCity,ConState,ConZip,ConWorkplace");

    // The custom fields the guardian columns offer, first definition of each source field kept.
    const ZEPExpCustomFieldList &custom = m_engine->GetCustomFields();
    std::vector<std::string> sources;
    for (int i = 0; i < custom.GetCount(); ++i)
        sources.push_back(custom.GetAtAs<ZEPExpCustomField>(i)->GetSourceField().GetText());
    EXPECT_EQ(sources, (std::vector<std::string>{"Phone", "Eduaction", "Employer", "EAddress", "EPhone",
                                                 "Note", "EmPhone", "Workplace"}));
}

INSTANTIATE_TEST_SUITE_P(Layouts, GuardianLayoutTest, ::testing::Values(TvkLayout::TopSpeed, TvkLayout::Sql),
                         [](const ::testing::TestParamInfo<TvkLayout> &info) {
                             return info.param == TvkLayout::Sql ? "Sql" : "TopSpeed";
                         });

// Doctors: a line only with a name or a phone; the fixed texts; both tables titled "Student Doctor 1";
// masked keys and an inactive date in effect.
TEST_F(ContactsTest, DoctorsNeedANameOrAPhone) {
    Schema(TvkLayout::Sql);
    AddStudents(m_dsn, *m_engine);
    m_dsn.Exec(
        "INSERT INTO STG (Snum, Doctor_01, D_phone_01, Doctor_02, D_phone_02) VALUES ('100', 'Dr Who', '5551234', '', ''),"
        "('200', '', '5185550000', 'Dr No', NULL),"
        "('300', 'Dr Flag', '', '', ''),"
        "('400', 'Dr Out', '', '', '');");
    Connect();

    m_engine->ExportStudentDoctor1();
    EXPECT_EQ(LastHeader(),
              "Student Doctor 1: ConStdRef,ConKey,ConRelationship,ConType,ConDontContact,ConDoctor,ConPhone");
    m_engine->ExportStudentDoctor2();
    EXPECT_EQ(LastHeader(),
              "Student Doctor 1: ConStdRef,ConKey,ConRelationship,ConType,ConDontContact,ConDoctor,ConPhone");
    EXPECT_EQ(File("StudentDoctor1.rxf"), "100\tDoctor1\tDoctor\tHealth\tY\tDr Who\t555-1234\r\n"
                                          "200\tDoctor1\tDoctor\tHealth\tY\t\t518 555-0000\r\n");
    EXPECT_EQ(File("StudentDoctor2.rxf"), "200\tDoctor2\tDoctor\tHealth\tY\tDr No\t\r\n");

    // Masked keys; an inactive date lets the flagged student 300 through.
    m_engine->m_maskStudents = true;
    m_engine->m_inactiveDate.SetYMD(2012, 1, 1);
    m_engine->ExportStudentDoctor1();
    EXPECT_EQ(File("StudentDoctor1.rxf"), "S-100\tDoctor1\tDoctor\tHealth\tY\tDr Who\t555-1234\r\n"
                                          "S-200\tDoctor1\tDoctor\tHealth\tY\t\t518 555-0000\r\n"
                                          "S-300\tDoctor1\tDoctor\tHealth\tY\tDr Flag\t\r\n");
}

// Without STG or without its name column a table is skipped with its own line, writes no file and
// keeps no header columns, so the master file does not list it.
TEST_F(ContactsTest, MissingGuardianTableOrNameColumnSkipsTheTable) {
    m_dsn.Exec("CREATE TABLE STU (Snum TEXT, Inactive INTEGER);");
    Connect();
    struct Case {
        void (ExpEngine::*run)();
        const char *file;
        const char *line;
    };
    const Case noTable[] = {
        {&ExpEngine::ExportStudentDoctor1, "StudentDoctor1.rxf",
         "7 Create Student Doctor1: Table STG does not exist."},
        {&ExpEngine::ExportStudentDoctor2, "StudentDoctor2.rxf",
         "7 Create Student Doctor2: Table STG does not exist."},
        {&ExpEngine::ExportStudentGuardian1, "StudentGuardian1.rxf",
         "7 Create Student Guardian1: Table STG does not exist."},
        {&ExpEngine::ExportStudentGuardian2, "StudentGuardian2.rxf",
         "7 Create Student Guardian: Table STG does not exist."},
        {&ExpEngine::ExportStudentEmergency1, "StudentEmerg1.rxf",
         "7 Create Student Emergency: Table STG does not exist."},
        {&ExpEngine::ExportStudentEmergency2, "StudentEmerg2.rxf",
         "7 Create Student Emergency2: Table STG does not exist."},
    };
    for (const Case &c : noTable) {
        ((*m_engine).*c.run)();
        EXPECT_TRUE(Logged(c.line)) << c.line;
        EXPECT_EQ(File(c.file), "<missing>") << c.file;
        EXPECT_EQ(LastHeader().find(':'), LastHeader().size() - 1) << LastHeader();
    }

    // STG in the TopSpeed layout, but without the element-1 name and emergency-contact columns.
    m_dsn.Exec("CREATE TABLE STG (Snum TEXT, \"Name$2\" TEXT, \"Em_Contact$2\" TEXT);"
               "INSERT INTO STG VALUES ('1', 'n', 'e');");
    const Case noName[] = {
        {&ExpEngine::ExportStudentGuardian1, "StudentGuardian1.rxf",
         "7 Create Student Guardian1: Name field does not exist, skipping."},
        {&ExpEngine::ExportStudentEmergency1, "StudentEmerg1.rxf",
         "7 Create Student Emergency1: Name field does not exist, skipping."},
    };
    for (const Case &c : noName) {
        ((*m_engine).*c.run)();
        EXPECT_TRUE(Logged(c.line)) << c.line;
        EXPECT_EQ(File(c.file), "<missing>") << c.file;
        EXPECT_EQ(LastHeader().find(':'), LastHeader().size() - 1) << LastHeader();
    }
    // Element 2 has its name column; the columns STG lacks are left out of header and lines.
    m_engine->Include("1");
    m_dsn.Exec("INSERT INTO STU VALUES ('1', 0);");
    m_engine->ExportStudentGuardian2();
    EXPECT_EQ(LastHeader(), "Student Guardian 2: ConStdRef,ConKey,ConType,ConFullName");
    EXPECT_EQ(File("StudentGuardian2.rxf"), "1\tGuardian2\tOther\tn\r\n");
}

// "Student Contacts": one line per included student and contact, ordered by contact within the
// student; type and relation through the code tables, Y/N flags, notes on one line, TopSpeed dates.
TEST_F(ContactsTest, StudentContactsJoinFamilyAndPeople) {
    Schema(TvkLayout::TopSpeed);
    AddStudents(m_dsn, *m_engine);
    m_engine->Code("fam", "type", "P", "Parent");
    m_engine->Code("stg", "relation", "F", "Father");
    m_dsn.Exec(
        "INSERT INTO FAM VALUES ('100', '52', 'P', 1, 'F'), ('100', '51', 'Q', 2, ''), "
        "('300', '51', 'P', 1, 'F'), ('400', '51', 'P', 1, 'F');"
        "INSERT INTO PEO (Pnum, Name, Fname, Lname, Mname, Salutation, Addr1, Addr2, City, State, Zip, County, Unlisted_Addr, Unlisted_Phone, Education, Employer, Emp_Address, Note, Occupation, Gender, Dob) VALUES ('52', 'Smith, Tom', 'Tom', 'Smith', 'J', 'Mr.', '1 Elm', 'Apt 2', 'Troy', 'NY', '12180', 'Rens', 1, 0, 'BA', 'Acme', '9 Mill', 'line one\r\nline two', 'Clerk', 'M', 73052),"
        "('51', 'Day, Sue', 'Sue', 'Day', '', '', '', '', '', '', '', '', NULL, NULL, '', '', '', '', '', 'F', 0);");
    Connect();
    m_engine->ExportStudentContacts();
    EXPECT_EQ(
        File("StudentCon.rxf"),
        "100\t51\tQ\t2\t\tDay, Sue\tSue\tDay\t\t\t\t\t\t\t\t\t\t\t\t\t\tF\t\t\t\r\n"
        "100\t52\tParent\t1\tFather\tSmith, Tom\tTom\tSmith\tJ\t1 Elm\tApt 2\tTroy\tNY\t12180\tY\tN\tBA\tAcme\t9 Mill\tline one  line two\tClerk\tM\tRens\t12/31/2000\tMr.\r\n");
    EXPECT_EQ(
        LastHeader(),
        "Student Contacts: ConStdRef,ConKey,ConType,ConCallOrder,ConRelationship,ConFullName,ConFirstName,ConLastName,ConMidName,ConAddress1,ConAddress2,ConCity,ConState,ConZip,ConULAddr,ConULPhone,ConEducation,ConEmployer,ConEmpAddr,ConNotes,ConOccupation,ConSex,ConCounty,ConDOB,ConSalutation");
}

TEST_F(ContactsTest, ContactTablesWithoutFamilyOrPeopleAreSkipped) {
    m_dsn.Exec("CREATE TABLE STU (Snum TEXT, Inactive INTEGER); CREATE TABLE FAM (Snum TEXT, Pnum TEXT);");
    Connect();
    m_engine->ExportStudentContacts();
    m_engine->ExportStudentContactPhone();
    m_engine->ExportContactPhones();
    m_engine->ExportStaffPhones();
    EXPECT_TRUE(Logged("7 Create Student Contacts: Table PEO does not exist."));
    EXPECT_TRUE(Logged("7 Create Student Contact Phone: Table PEO does not exist."));
    EXPECT_TRUE(Logged("7 Contact Phones: Skipping, missing required table(s)."));
    EXPECT_TRUE(Logged("7 Staff Phones: Skipping, missing required table(s)."));
    EXPECT_EQ(File("StudentCon.rxf"), "<missing>");
    EXPECT_EQ(File("ContactPhone.rxf"), "<missing>");
    // "Student Contact Phone" has created its file and declared its header before it looked.
    EXPECT_EQ(File("StudentConPhone.rxf"), "");

    m_dsn.Exec("DROP TABLE FAM;");
    m_engine->ExportStudentContacts();
    EXPECT_TRUE(Logged("7 Create Student Contacts: Table FAM does not exist."));
}

// The three phone tables: each takes only its own owner kind's SCT rows; kind, value type and value
// from Type, Contact and Priority; students and contacts filtered by inclusion, staff not.
TEST_F(ContactsTest, PhonesOfStudentsStaffAndContacts) {
    Schema(TvkLayout::Sql);
    AddStudents(m_dsn, *m_engine);
    m_dsn.Exec("INSERT INTO TEA (Tnum) VALUES ('100'), ('T9');"
               "INSERT INTO FAM (Snum, Pnum) VALUES ('200', '51'), ('100', '52'), ('400', '51');"
               "INSERT INTO PEO (Pnum) VALUES ('51'), ('52');"
               "INSERT INTO SCT VALUES ('100', 'STU', 'HOME', '555/444-1001', 1),"
               "('200', 'STU', 'cell', '555/321/0003', 1),"
               "('300', 'STU', 'HOME', '5551234', 1),"
               "('400', 'STU', 'HOME', '5551234', 1),"
               "('100', 'TEA', 'WORK', '5550001003', 1),"
               "('T9', 'TEA', 'FAX', '5552014499', NULL),"
               "('51', 'PEO', 'Cell', '5557772021', 1),"
               "('52', 'PEO', '', '', NULL);");
    Connect();
    m_engine->ExportStudentPhones();
    m_engine->ExportStaffPhones();
    m_engine->ExportContactPhones();
    // Student 100's TEA row never reaches the student table, though its key matches.
    EXPECT_EQ(File("StudentPhones.rxf"), "100\tContact HOME 1\tHOME\t555/444-1001\r\n"
                                         "200\tContact cell 1\tPHONE\t555 321-0003\r\n");
    EXPECT_EQ(File("StaffPhones.rxf"), "100\tContact WORK 1\tPHONE\t555 000-1003\r\n"
                                       "T9\tContact FAX\tFAX\t5552014499\r\n");
    EXPECT_EQ(File("ContactPhone.rxf"), "100\t52\tFamily\t\t\t\r\n"
                                        "200\t51\tFamily\tContact Cell 1\tPHONE\t555 777-2021\r\n");
    EXPECT_EQ(LastHeader(), "Contact Phones: ConStdRef,ConKey,ConType,ConComKind,ConComValType,ConComValue");
}

// "Student Contact Phone": one line per number of a "/"-separated list, the extension on the first
// home and first work number, numbers that fail the layout check still written, masked keys.
TEST_F(ContactsTest, StudentContactPhoneWritesOneLinePerNumber) {
    Schema(TvkLayout::TopSpeed);
    AddStudents(m_dsn, *m_engine);
    m_dsn.Exec(
        "INSERT INTO FAM (Snum, Pnum) VALUES ('100', '52'), ('100', '51'), ('200', '53'), ('200', '54'),"
        "('300', '51'), ('400', '51');"
        "INSERT INTO PEO (Pnum, Phone, Extension, Emp_Phone, Emp_Extension) VALUES ('51', '5551234/5559876', '12', '5185550001/', '7'),"
        "('52', '', '9', '', ''),"
        "('53', NULL, NULL, '12345', ''),"
        "('54', '555-1234\r\n555-9999', '', '', '');");
    Connect();
    m_engine->m_maskStudents = true;
    m_engine->ExportStudentContactPhone();
    EXPECT_EQ(File("StudentConPhone.rxf"), "S-100\t51\tFamily\tPhone 1\tPHONE\t555-1234 x12\r\n"
                                           "S-100\t51\tFamily\tPhone 2\tPHONE\t555-9876\r\n"
                                           "S-100\t51\tFamily\tWrk Phone 1\tPHONE\t518 555-0001 x7\r\n"
                                           "S-200\t53\tFamily\tWrk Phone 1\tPHONE\t12345\r\n"
                                           "S-200\t54\tFamily\tPhone 1\tPHONE\t555-1234  555-9999\r\n");
    EXPECT_TRUE(Logged("7 Phone Number: 12345 not valid format."));
    EXPECT_EQ(LastHeader(),
              "Student Contact Phone: ConStdRef,ConKey,ConType,ConComKind,ConComValType,ConComValue");
}

// The eleven contact tables over the whole sample database: every file is written, lines appear in
// each, and the two layouts give the same bytes.
TEST_F(ContactsTest, SampleDatabaseGivesTheSameFilesInBothLayouts) {
    const char *const files[] = {"StudentDoctor1.rxf",   "StudentDoctor2.rxf", "StudentGuardian1.rxf",
                                 "StudentGuardian2.rxf", "StudentEmerg1.rxf",  "StudentEmerg2.rxf",
                                 "StudentConPhone.rxf",  "StudentCon.rxf",     "StudentPhones.rxf",
                                 "StaffPhones.rxf",      "ContactPhone.rxf"};
    std::vector<std::string> contents[2];
    for (TvkLayout layout : {TvkLayout::TopSpeed, TvkLayout::Sql}) {
        WriteTvkSampleDatabase(m_dsn.DatabaseFile(), layout, TvkDate::Today());
        m_engine->m_sqlLayout = layout == TvkLayout::Sql;
        Connect();
        m_engine->ClearCodeTables();
        m_engine->BuildCodeTable();
        m_engine->BuildIncludedStudentsLUT();
        m_engine->BuildIncludedStaffLUT();
        m_engine->ExportStudentDoctor1();
        m_engine->ExportStudentDoctor2();
        m_engine->ExportStudentGuardian1();
        m_engine->ExportStudentGuardian2();
        m_engine->ExportStudentEmergency1();
        m_engine->ExportStudentEmergency2();
        m_engine->ExportStudentContactPhone();
        m_engine->ExportStudentContacts();
        m_engine->ExportStudentPhones();
        m_engine->ExportStaffPhones();
        m_engine->ExportContactPhones();
        m_engine->Disconnect();
        for (const char *file : files) {
            contents[layout == TvkLayout::Sql].push_back(File(file));
            EXPECT_NE(contents[layout == TvkLayout::Sql].back().find("\r\n"), std::string::npos) << file;
        }
    }
    for (size_t i = 0; i < contents[0].size(); ++i)
        EXPECT_EQ(contents[0][i], contents[1][i]) << files[i];
}

} // namespace
