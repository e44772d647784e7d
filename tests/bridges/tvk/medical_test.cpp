// The TVK engine's health-record tables against a real SQLite TVK database read through ODBC, in
// both column layouts: the fixed condition types, the condition and history lines the engine writes
// from each student's MED row, the hospital and the MEW immunisations, compared byte for byte.
#include "enginetestfixture.h"
#include "export/zepexpcustomfield.h"
#include "libraries/core/xexception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// TopSpeed day numbers and the dates they stand for in the "mm/dd/yyyy" format.
constexpr int kDec31 = 73052; // 12/31/2000

// Gives a day number as SQL text, counted from 12/31/2000: Day(0) is "73052" and Day(1) is
// "73053", that is 01/01/2001, so from Day(1) to Day(16) the offset is also the day of January in
// the expected lines. It is passed to Insert without Text because the values there are SQL
// expressions, and the date column is to hold a number.
std::string Day(int offset) { return std::to_string(kDec31 + offset); }

// Every test runs in both layouts: the engine reads the layout from the start.
class MedicalTest : public EngineLayoutTest<EngineTest> {
protected:
    MedicalTest() : EngineLayoutTest("TVKMED") {}

    // The base set-up must come first because the engine is used right after it; if it fails
    // fatally, the macro returns before m_engine is touched.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EngineTest::SetUp());
        m_layout = GetParam();
        // The flag is set by hand from the test's parameter, and Schema builds its tables from the
        // same parameter, so the engine and the database agree on the layout.
        m_engine->m_sqlLayout = GetParam() == TvkLayout::Sql;
    }

    // A database of every TVK table; STU rows (key, inactive flag) as given.
    void Schema(const std::vector<std::pair<const char *, int>> &students) {
        // The qualified name is needed: the one-argument Schema of this class hides the one of the
        // base, so a plain call would not compile.
        EngineTest::Schema(GetParam());
        // A student is only stored here. The tests choose separately, with Include, whom the
        // engine exports, so a key can be in STU and still give no line.
        for (const auto &student : students)
            Insert("STU", {{"Snum", Text(student.first)}, {"Inactive", std::to_string(student.second)}});
    }

    // The column names the master file will list for a table, joined by TAB.
    std::string HeaderNames(const char *title) {
        // Searches the engine's headers for the first one with this title and joins its field
        // names. A header that exists without fields gives an empty string, which the callers tell
        // apart from a title that is not there at all.
        const XVector &headers = m_engine->GetHeaders();
        for (int i = 0; i < headers.GetCount(); ++i) {
            const auto *header = headers.GetAtAs<ZEPExpHeader>(i);
            if (header->GetTitle() != title)
                continue;
            std::string names;
            // The TAB goes before each name but the first, so the result has none at its end and
            // can be compared with a plain literal.
            for (int n = 0; n < header->GetFieldCount(); ++n)
                names += (n ? "\t" : "") + std::string(header->GetFieldName(n).GetText());
            return names;
        }
        // Cannot be mistaken for the empty string of a header without fields, which the first test
        // expects for "Student Hospital".
        return "<no header>";
    }
};

// Goes through three states of one database with the same engine: neither MED nor MEW, then a MED
// with two columns, then a MEW that lacks its student column. The order matters, since each state
// is made by adding to the one before it.
TEST_P(MedicalTest, ConditionTypesAreFixedAndMissingSourceTablesLeaveEmptyOrNoFiles) {
    // STU is created by hand because Schema would create MED and MEW too, and their absence is
    // what the first half checks.
    m_dsn.Exec("CREATE TABLE STU (Snum TEXT, Inactive INTEGER);");
    Connect();
    m_engine->ExportMedicalConditionTypes();
    m_engine->ExportStudentMedicalConditions();
    m_engine->ExportStudentMedicalHistory();
    m_engine->ExportStudentHospital();
    m_engine->ExportStudentImmunizations();

    // The types come from the engine itself, so they are written although the database holds
    // nothing but an empty STU. An empty note still leaves its TAB before the line end.
    EXPECT_EQ(File("MedCondTypes.rxf"), "SchIns\tSchool Insurance\tNormal\t\r\n"
                                        "ALRG\tAllergy\tAlert\t\r\n"
                                        "VIS\tVision\tNormal\t\r\n"
                                        "FLO\tFlouride\tNormal\tStudent has received Flouride Treatment\r\n");
    EXPECT_EQ(HeaderNames("Medical Condition Types"),
              "MedConditTypeKey\tMedConditTypeName\tMedConditSeverity\tMedConditNote");

    // The engine-written tables have their file and header before they look for MED.
    EXPECT_EQ(File("StuMedCond.rxf"), "");
    // An empty string means that the file exists without lines; "<missing>", expected further down
    // for the hospital and the immunisations, means that no file was made.
    EXPECT_EQ(File("StudentMedHist.rxf"), "");
    EXPECT_EQ(
        HeaderNames("Student Medical History"),
        "MedHistStdRef\tMedHistKey\tMedHistDate\tMedHistTime\tMedHistTypeRef\tMedHistTypeCategory\tMedHistNote");
    EXPECT_EQ(File("Hospital.rxf"), "<missing>");
    EXPECT_EQ(File("StudentMedImmun.rxf"), "<missing>");
    // The header is registered before MED is looked for, but its fields are not yet added: hence
    // an empty list of names and not "<no header>".
    EXPECT_EQ(HeaderNames("Student Hospital"), "");
    for (const char *line : {"7 Create Student Medical Conditions: Table MED does not exist.",
                             "7 Create Student Medical History: Table MED does not exist.",
                             "7 Create Student Hospital: Table MED does not exist.",
                             "7 Create Student Immunizations: Table MEW does not exist."})
        EXPECT_TRUE(Logged(line)) << line;

    // MED with only some of its columns: the missing ones give no line.
    m_dsn.Exec("CREATE TABLE MED (Snum TEXT, Weight INTEGER);"
               "INSERT INTO STU VALUES ('100', 0); INSERT INTO MED VALUES ('100', 61);");
    // MED has appeared since this engine reported it as missing. The calls below must find it, so
    // the earlier answer may not be kept for the rest of the run.
    m_engine->Include("100");
    m_engine->ExportStudentMedicalConditions();
    m_engine->ExportStudentMedicalHistory();
    // Weight is the one condition column here. With no ALERT column to read, the severity is
    // Normal.
    EXPECT_EQ(File("StuMedCond.rxf"), "100\tWeight \tNormal \t61 lbs\r\n");
    EXPECT_EQ(File("StudentMedHist.rxf"), "");

    // Without MEW.Snum the join cannot be made, which ends the run.
    m_dsn.Exec("CREATE TABLE MEW (\"Date\" INTEGER, Code TEXT);");
    // The exception is caught by hand, not with EXPECT_THROW, so that its text can be compared as
    // well. A call that returns normally reaches ADD_FAILURE and fails the test.
    try {
        m_engine->ExportStudentImmunizations();
        ADD_FAILURE() << "no exception";
    } catch (const XException &e) {
        EXPECT_STREQ(e.what(), "Second field with Snumis NULL in XODBC::AddCondition.");
    }
}

// Students 050, 100 and 200 each show a different set of items, while 300, 400 and 999 show the
// reasons for a student to give no line. After the exact comparison, the written file is checked
// against the condition types and then written again with an inactive date.
TEST_P(MedicalTest, ConditionLinesOfEachItem) {
    Schema({{"050", 0}, {"100", 0}, {"200", 0}, {"300", 1}, {"400", 0}});
    for (const char *key : {"050", "100", "200", "300"})
        m_engine->Include(key);
    // Inches alone: no height, so no apostrophe.
    Insert("MED", {{"Snum", Text("050")}, {"Height", "0"}, {"Inches", "52"}});
    // ALERT makes History and Allergy alerts; Trans and VIS of "0" and a weight of 0 give nothing.
    Insert("MED", {{"Snum", Text("100")},
                   {"Sch_Ins", "1"},
                   {"Height", "5"},
                   {"Inches", "0"},
                   {"Weight", "0"},
                   {"Hist", Text("Asthma")},
                   {"Allergy", Text("Peanuts")},
                   {"Med", "'Inhaler' || char(13, 10) || 'as needed'"},
                   {"Trans", Text("0")},
                   {"VIS", Text("0")},
                   {"FLOURIDE", "1"},
                   {"ALERT", "1"}});
    // Fills most of the item columns, leaving out Sch_Ins, Med and FLOURIDE, which student 100
    // covers. With ALERT at 0, the History and Allergy lines that are alerts for student 100 come
    // out as Normal here.
    Insert("MED", {{"Snum", Text("200")},
                   {"Height", "4"},
                   {"Inches", "6"},
                   {"Weight", "82"},
                   {"Hist", Text("Seasonal")},
                   {"Allergy", Text("Pollen")},
                   {"Trans", Text("Bus lift")},
                   {"VIS", Text("20/40")},
                   {"HEAR", Text("Passed")},
                   {"OBT", Text("Records")},
                   {"LICE", Text("Clear")},
                   {"LICE_T", "1"},
                   {"HOMEV", "1"},
                   {"GROWTH", Text("Normal range")},
                   {"REFERRAL", Text("Dental")},
                   {"SCO", Text("Negative")},
                   {"IMM_EX", Text("Exempt")},
                   {"GLASSES", "1"},
                   {"HAID", "1"},
                   {"IMPAIR", Text("Mild")},
                   {"HANDICAP", "1"},
                   {"ALERT", "0"}});
    // Flagged inactive, not included, and without a student: no lines.
    for (const char *key : {"300", "400", "999"})
        Insert("MED", {{"Snum", Text(key)}, {"Sch_Ins", "1"}});
    Connect();
    m_engine->ExportStudentMedicalConditions();

    // The blanks after some types and severities are part of the expected bytes. The line break in
    // Med, two characters, becomes two blanks, as in "Inhaler  as needed". Med stays Normal
    // although ALERT is set for student 100, since the flag acts on History and ALRG. A flag
    // column such as GLASSES gives a fixed note, a text column such as IMPAIR its own text.
    EXPECT_EQ(File("StuMedCond.rxf"), "050\tHeight \tNormal \t52\"\r\n"
                                      "100\tSchIns\tNormal \tHas School Insurance \r\n"
                                      "100\tHeight \tNormal \t5\"\r\n"
                                      "100\tHistory \tAlert \tAsthma\r\n"
                                      "100\tALRG\tAlert \tPeanuts\r\n"
                                      "100\tMed \tNormal \tInhaler  as needed\r\n"
                                      "100\tFLO\tNormal\t\r\n"
                                      "200\tHeight \tNormal \t4' 6\"\r\n"
                                      "200\tWeight \tNormal \t82 lbs\r\n"
                                      "200\tHistory \tNormal \tSeasonal\r\n"
                                      "200\tALRG\tNormal \tPollen\r\n"
                                      "200\tTrans \tNormal \tBus lift\r\n"
                                      "200\tVIS\tNormal \t20/40\r\n"
                                      "200\tHEAR \tNormal \tPassed\r\n"
                                      "200\tOBT \tNormal \tRecords\r\n"
                                      "200\tLICE \tNormal \tClear\r\n"
                                      "200\tLICE_T\tNormal\tLICE_T\r\n"
                                      "200\tHOMEV\tNormal\tHomeV\r\n"
                                      "200\tGROWTH\tNormal\tNormal range\r\n"
                                      "200\tREFERRAL\tNormal\tDental\r\n"
                                      "200\tSCO\tNormal\tNegative\r\n"
                                      "200\tIMM_EX\tNormal\tExempt\r\n"
                                      "200\tGLASSES\tNormal\tWears Glasses\r\n"
                                      "200\tHAID\tNormal\tWears Hearing Aid\r\n"
                                      "200\tIMPAIR\tNormal\tMild\r\n"
                                      "200\tHANDICAP\tNormal\tHas Handicap\r\n");

    // A type reference that names a condition type is that type's key exactly.
    m_engine->ExportMedicalConditionTypes();
    // Holds the text before the first TAB of each type line: SchIns, ALRG, VIS and FLO. Splitting
    // at the line feed leaves a carriage return at the end of the line, which does not reach the
    // key.
    std::set<std::string> typeKeys;
    std::istringstream types(File("MedCondTypes.rxf"));
    for (std::string line; std::getline(types, line);)
        typeKeys.insert(line.substr(0, line.find('\t')));
    std::istringstream conditions(File("StuMedCond.rxf"));
    int typed = 0;
    for (std::string line; std::getline(conditions, line);) {
        // Cuts out the second column and a copy without trailing blanks: "100\tHeight \tNormal"
        // gives "Height " and "Height". For a type of blanks alone, find_last_not_of returns npos,
        // and adding 1 wraps it to 0, so the copy is empty.
        std::string type = line.substr(line.find('\t') + 1);
        type = type.substr(0, type.find('\t'));
        std::string trimmed = type.substr(0, type.find_last_not_of(' ') + 1);
        // The look-up uses the trimmed copy on purpose. A type written as "VIS " would not be
        // found as it stands and would pass unnoticed; trimmed, it is found, and the comparison
        // below then fails on the blank.
        if (typeKeys.count(trimmed)) {
            ++typed;
            EXPECT_EQ(type, trimmed) << line;
        }
    }
    // SchIns, ALRG and FLO of student 100 and ALRG and VIS of student 200. The count keeps the
    // loop from passing because it matched nothing.
    EXPECT_EQ(typed, 5);

    // With an inactive date the Inactive flag is not tested.
    m_engine->m_inactiveDate.SetToday();
    // Student 300 is included and has a MED row with Sch_Ins set, so the Inactive flag alone kept
    // the line out of the first export.
    m_engine->ExportStudentMedicalConditions();
    EXPECT_NE(File("StuMedCond.rxf").find("300\tSchIns\t"), std::string::npos);
}

// Each student's numbers start again at 1 and count the lines written, not the columns looked at:
// student 100 has MMR element 2 and HEPA element 3, which become keys 1 and 2.
TEST_P(MedicalTest, HistoryEntriesNumberedPerStudent) {
    Schema({{"100", 0}, {"200", 0}, {"250", 0}, {"300", 0}, {"400", 0}});
    for (const char *key : {"100", "200", "250", "300"})
        m_engine->Include(key);
    // Only the array elements MMR 2 and HEPA 3.
    Insert("MED", {{"Snum", Text("100")}, {"MMR$1", "0"}, {"MMR$2", Day(0)}, {"HEPA$3", Day(1)}});
    // The certificate and its notes, whose line break must not split the record; a positive TB test
    // without a type.
    Insert("MED", {{"Snum", Text("200")},
                   {"IMMCERT", Text("Complete")},
                   {"IMM_NOTES", "'All' || char(13, 10) || 'doses'"},
                   {"Imm_Date", Day(2)},
                   {"TB_DATE", Day(0)},
                   {"TB_RESULT", "1"},
                   {"TB_TYPE", Text("")},
                   {"EYE", Day(1)}});
    // Every entry once, in the order of the list.
    Insert("MED", {{"Snum", Text("250")},
                   {"Imm_Date", Day(0)},
                   {"MMR$1", Day(1)},
                   {"MMR$2", Day(2)},
                   {"HIB", Day(3)},
                   {"TB_DATE", Day(4)},
                   {"TB_RESULT", "1"},
                   {"TB_TYPE", Text("Mantoux")},
                   {"PHY$1", Day(5)},
                   {"PHY$2", Day(6)},
                   {"HEPA$1", Day(7)},
                   {"HEPA$2", Day(8)},
                   {"HEPA$3", Day(9)},
                   {"HEPB$1", Day(10)},
                   {"HEPB$2", Day(11)},
                   {"HEPB$3", Day(12)},
                   {"DTBOOST", Day(13)},
                   {"VARICELLA", Day(14)},
                   {"VARICELLA_BOOST", Day(15)},
                   {"EYE", Day(16)}});
    // A negative TB test gives no line.
    Insert("MED", {{"Snum", Text("300")},
                   {"TB_DATE", Day(0)},
                   {"TB_RESULT", "0"},
                   {"TB_TYPE", Text("Mantoux")},
                   {"PHY$1", Day(1)}});
    // Has a valid date but is not included, so no line of student 400 is expected.
    Insert("MED", {{"Snum", Text("400")}, {"MMR$1", Day(0)}});
    Connect();
    m_engine->ExportStudentMedicalHistory();

    // The entries follow the engine's list and not their dates: student 200 has 01/02/2001 before
    // 12/31/2000. The empty column after the date is the time. For the certificate, IMMCERT gives
    // the type and IMM_NOTES the note; student 250 has neither, yet the date alone gives a line
    // with both empty. TB_TYPE gives the note of a TB line, with a fixed text in its place when it
    // is empty.
    EXPECT_EQ(File("StudentMedHist.rxf"), "100\t1\t12/31/2000\t\tIMMMMR\tIMMUN\tMMR Immunization\r\n"
                                          "100\t2\t01/01/2001\t\tIMMHEPA\tIMMUN\tHepatitis A Vaccination\r\n"
                                          "200\t1\t01/02/2001\t\tComplete\tIMMUN\tAll  doses\r\n"
                                          "200\t2\t12/31/2000\t\tIMMTB\tIMMUN\tTuburculosus immunization.\r\n"
                                          "200\t3\t01/01/2001\t\tEYE\tEXAM\tEye Exam\r\n"
                                          "250\t1\t12/31/2000\t\t\tIMMUN\t\r\n"
                                          "250\t2\t01/01/2001\t\tIMMMMR\tIMMUN\tMMR Immunization\r\n"
                                          "250\t3\t01/02/2001\t\tIMMMMR\tIMMUN\tMMR Immunization\r\n"
                                          "250\t4\t01/03/2001\t\tIMMHIB\tIMMUN\tHIB Immunization\r\n"
                                          "250\t5\t01/04/2001\t\tIMMTB\tIMMUN\tMantoux\r\n"
                                          "250\t6\t01/05/2001\t\tPHY\tEXAM\tPhysical Exam\r\n"
                                          "250\t7\t01/06/2001\t\tPHY\tEXAM\tPhysical Exam\r\n"
                                          "250\t8\t01/07/2001\t\tIMMHEPA\tIMMUN\tHepatitis A Vaccination\r\n"
                                          "250\t9\t01/08/2001\t\tIMMHEPA\tIMMUN\tHepatitis A Vaccination\r\n"
                                          "250\t10\t01/09/2001\t\tIMMHEPA\tIMMUN\tHepatitis A Vaccination\r\n"
                                          "250\t11\t01/10/2001\t\tIMMHEPB\tIMMUN\tHepatitis B Vaccination\r\n"
                                          "250\t12\t01/11/2001\t\tIMMHEPB\tIMMUN\tHepatitis B Vaccination\r\n"
                                          "250\t13\t01/12/2001\t\tIMMHEPB\tIMMUN\tHepatitis B Vaccination\r\n"
                                          "250\t14\t01/13/2001\t\tIMMDIP\tIMMUN\tDT Booster\r\n"
                                          "250\t15\t01/14/2001\t\tIMMVAR\tIMMUN\tVaricella\r\n"
                                          "250\t16\t01/15/2001\t\tIMMVARB\tIMMUN\tVaricella Booster\r\n"
                                          "250\t17\t01/16/2001\t\tEYE\tEXAM\tEye Exam\r\n"
                                          "300\t1\t01/01/2001\t\tPHY\tEXAM\tPhysical Exam\r\n");
}

// Students 100, 200 and 300 differ in which of name and phone are filled, while 400 and 500 have a
// hospital but are left out as students.
TEST_P(MedicalTest, HospitalLinesOnlyWithANameOrPhone) {
    Schema({{"100", 0}, {"200", 0}, {"300", 0}, {"400", 0}, {"500", 1}});
    for (const char *key : {"100", "200", "300", "500"})
        m_engine->Include(key);
    Insert("MED",
           {{"Snum", Text("100")}, {"HOSPITAL", Text("Mercy \"General\"")}, {"HPHONE", Text("5559002000")}});
    // Empty strings count as no value: with both name and phone empty there is no line.
    Insert("MED", {{"Snum", Text("200")}, {"HOSPITAL", Text("")}, {"HPHONE", Text("")}});
    // The phone alone is enough for a line, whose name column then stays empty.
    Insert("MED", {{"Snum", Text("300")}, {"HOSPITAL", Text("")}, {"HPHONE", Text("555-1234")}});
    // Not included, and the next row belongs to an inactive student, so neither name may appear in
    // the file.
    Insert("MED", {{"Snum", Text("400")}, {"HOSPITAL", Text("St. Luke")}});
    Insert("MED", {{"Snum", Text("500")}, {"HOSPITAL", Text("St. Luke")}});
    Connect();
    m_engine->ExportStudentHospital();

    // The ten digits 5559002000 are written as "555 900-2000", while "555-1234" is kept as it is.
    // The quote before General becomes a blank beside the one already there, and the quote at the
    // end of the name leaves nothing.
    EXPECT_EQ(File("Hospital.rxf"), "100\tHospital\tHealth\tY\tMercy  General\tPreferred\t555 900-2000\r\n"
                                    "300\tHospital\tHealth\tY\t\tPreferred\t555-1234\r\n");
    // With MED present the fields are filled in. Their order is that of the columns in the lines
    // above, so Y stands under ConDontContact and Preferred under ConRelationship.
    EXPECT_EQ(HeaderNames("Student Hospital"),
              "ConStdRef\tConKey\tConType\tConDontContact\tConFullName\tConRelationship\tConPhone");
    // The phone is offered as a user-definable communication field.
    ASSERT_EQ(m_engine->GetCustomFields().GetCount(), 1);
    // Element 0 is read after the fatal check that the list holds exactly one field.
    const auto *phone = m_engine->GetCustomFields().GetAtAs<ZEPExpCustomField>(0);
    EXPECT_STREQ(phone->GetKind().GetText(), "#customcomfield");
    EXPECT_STREQ(phone->GetSourceField().GetText(), "Phone");
    EXPECT_STREQ(phone->GetTitle().GetText(), "Phone");
    EXPECT_STREQ(phone->GetExtra().GetText(), "PHONE");
}

// Unlike the history entries, these keys do not start again with each student: the five lines of
// students 100 and 200 carry 1 to 5.
TEST_P(MedicalTest, ImmunizationKeysRunAcrossTheFile) {
    Schema({{"100", 0}, {"200", 0}, {"300", 0}});
    m_engine->Include("100");
    m_engine->Include("200");
    // The rows of the students are mixed on purpose, so that the file's grouping by student cannot
    // come from the order of insertion.
    Insert("MEW", {{"Snum", Text("100")}, {"Date", Day(0)}, {"Code", Text("MMR")}});
    Insert("MEW", {{"Snum", Text("300")}, {"Date", Day(0)}, {"Code", Text("X")}}); // not included
    Insert("MEW", {{"Snum", Text("100")}, {"Date", Day(1)}, {"Code", Text("DTP")}});
    Insert("MEW", {{"Snum", Text("200")}, {"Date", Day(2)}, {"Code", Text("HEPB")}});
    // A date of 0 still gives a line here, with an empty date column, whereas a 0 in a date column
    // of MED gives no history entry.
    Insert("MEW", {{"Snum", Text("200")}, {"Date", "0"}, {"Code", Text("FLU")}});
    Insert("MEW", {{"Snum", Text("200")}, {"Date", Day(3)}, {"Code", Text("Code \"q\"")}});
    Connect();
    m_engine->ExportStudentImmunizations();

    // The query orders by student only, so a student's rows come in the database's order; the key
    // numbers the lines of the file whatever that order is.
    const std::string file = File("StudentMedImmun.rxf");
    std::vector<std::string> keys, lines;
    // Takes one record per turn, up to its line end, and goes on two characters later, past the
    // carriage return and line feed.
    for (size_t start = 0, end; (end = file.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = file.substr(start, end - start);
        // Separates the key from the rest: "100\t1\t12/31/2000\tMMR\tIMMUN" gives the key "1" and
        // the line "100\t12/31/2000\tMMR\tIMMUN". The TAB at second stays with the remainder and
        // joins the two parts.
        const size_t first = line.find('\t'), second = line.find('\t', first + 1);
        keys.push_back(line.substr(first + 1, second - first - 1));
        lines.push_back(line.substr(0, first) + line.substr(second));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"1", "2", "3", "4", "5"})) << file;
    // The two lines of student 100 and the rest are sorted apart. Sorting all of them together
    // would hide a file in which the students themselves are out of order.
    std::sort(lines.begin(), lines.begin() + 2);
    std::sort(lines.begin() + 2, lines.end());
    // In byte order 01/01/2001 comes before 12/31/2000, and the line without a date comes first
    // for student 200 because a TAB sorts before a digit.
    EXPECT_EQ(lines, (std::vector<std::string>{"100\t01/01/2001\tDTP\tIMMUN", "100\t12/31/2000\tMMR\tIMMUN",
                                               "200\t\tFLU\tIMMUN", "200\t01/02/2001\tHEPB\tIMMUN",
                                               "200\t01/03/2001\tCode  q\tIMMUN"}))
        << file;
    EXPECT_EQ(HeaderNames("Student Immunizations"),
              "MedHistStdRef\tMedHistKey\tMedHistDate\tMedHistTypeRef\tMedHistTypeCategory");
}

// The substitute key belongs in the output alone: the rows in STU, MED and MEW are still stored
// under "100" and must be found by it.
TEST_P(MedicalTest, MaskedStudentsCarryTheirSubstituteKey) {
    Schema({{"100", 0}});
    m_engine->Include("100", "S-100");
    m_engine->m_maskStudents = true;
    // One row feeds three exports: GLASSES the conditions, EYE the history and HOSPITAL the
    // hospital. HPHONE is not given, so the hospital line ends with an empty phone column.
    Insert("MED", {{"Snum", Text("100")}, {"GLASSES", "1"}, {"EYE", Day(0)}, {"HOSPITAL", Text("Mercy")}});
    Insert("MEW", {{"Snum", Text("100")}, {"Date", Day(0)}, {"Code", Text("MMR")}});
    Connect();
    m_engine->ExportStudentMedicalConditions();
    m_engine->ExportStudentMedicalHistory();
    m_engine->ExportStudentHospital();
    m_engine->ExportStudentImmunizations();

    EXPECT_EQ(File("StuMedCond.rxf"), "S-100\tGLASSES\tNormal\tWears Glasses\r\n");
    EXPECT_EQ(File("StudentMedHist.rxf"), "S-100\t1\t12/31/2000\t\tEYE\tEXAM\tEye Exam\r\n");
    EXPECT_EQ(File("Hospital.rxf"), "S-100\tHospital\tHealth\tY\tMercy\tPreferred\t\r\n");
    EXPECT_EQ(File("StudentMedImmun.rxf"), "S-100\t1\t12/31/2000\tMMR\tIMMUN\r\n");
}

// Runs each test of the class once per layout. The function supplies the last part of the test's
// name, which GoogleTest requires to be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Layouts, MedicalTest, ::testing::Values(TvkLayout::TopSpeed, TvkLayout::Sql),
                         [](const ::testing::TestParamInfo<TvkLayout> &info) {
                             return info.param == TvkLayout::Sql ? "Sql" : "TopSpeed";
                         });

} // namespace
