// The TVK engine's grade and discipline tables against a real SQLite TVK database read through ODBC:
// grade codes, the grades of the school year with their comment codes, the discipline incident and
// outcome types and the incidents, each file compared byte for byte, the layout-named columns in
// both layouts and the missing-table paths.
#include "enginetestfixture.h"
#include "export/zepexpcustomfield.h"
#include "libraries/core/xexception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class GradesTest : public EngineTest {
protected:
    GradesTest() : EngineTest("TVKGRADES") {}
};

using GradesLayoutTest = EngineLayoutTest<GradesTest>;

// Grade codes keyed "gs_" + code; grades of the school year (every year without one) of included
// students that carry a value or a comment, ordered by student, keys masked, ".0000" dropped, the
// comment codes from Code$1/Code$2 or Code_1/Code_2 keyed as the grade codes are; the incident types
// with their description from desc$ or desc.
TEST_P(GradesLayoutTest, GradesAndIncidentTypesReadTheColumnsOfTheLayout) {
    Schema(GetParam());
    m_dsn.Exec("INSERT INTO GRC (Code, Note) VALUES ('01', 'Works well'), ('02', 'Late \"work\"');");
    const struct {
        const char *year, *student, *period, *section, *value, *comment1, *comment2;
    } grades[] = {
        {"2026", "300", "Q1", "ENG", "90", "01", ""},           // not included
        {"2026", "200", "Q1", "MATH5", "", "", "02"},           // only the second comment
        {"2026", "250", "Q1", "MATH5", "", "", "NULL"},         // nothing to write
        {"2025", "150", "Q4", "OLD", "70.5000", "", ""},        // another year
        {"2026", "100", "Q1", "ENG101.2", "85.0000", "01", ""}, //
    };
    for (const auto &g : grades)
        Insert("GRD", {{"Year", g.year},
                       {"Snum", Text(g.student)},
                       {"Gper", Text(g.period)},
                       {"Cnum", Text(g.section)},
                       {"qpt_Num", Text(g.value)},
                       {"Code$1", Text(g.comment1)},
                       {"Code$2", std::string(g.comment2) == "NULL" ? "NULL" : Text(g.comment2)}});
    Insert("DII",
           {{"Code", Text("FIGHT")}, {"desc$", Text("Fighting")}, {"Demerit", "5"}, {"State", Text("S01")}});
    Insert("DII",
           {{"Code", Text("CELL")}, {"desc$", Text("Cell \"Phone\"")}, {"Demerit", "1"}, {"State", "NULL"}});
    for (const char *student : {"100", "150", "200", "250"})
        m_engine->Include(student, (std::string("S-") + student).c_str());
    m_engine->m_maskStudents = true;
    Connect();

    m_engine->ExportGradeScores();
    EXPECT_EQ(LastHeader(), "Grade Scores: GrdScoreKey,GrdScoreCode,GrdScoreDesc");
    EXPECT_EQ(File("GradeScores.rxf"), "gs_01\t01\tWorks well\r\n"
                                       "gs_02\t02\tLate  work\r\n");

    m_engine->m_schoolYear = "2026";
    m_engine->ExportGrades();
    EXPECT_EQ(LastHeader(), "Grades: GrdStdRef,GrdBinRef,GrdSecRef,GrdKind,GrdValue,GrdComment1,GrdComment2");
    EXPECT_EQ(File("StudentGrades.rxf"), "S-100\tQ1\tENG101.2\tPercent\t85\tgs_01\t\r\n"
                                         "S-200\tQ1\tMATH5\tPercent\t\t\tgs_02\r\n");
    m_engine->m_schoolYear = "";
    m_engine->ExportGrades();
    EXPECT_EQ(File("StudentGrades.rxf"), "S-100\tQ1\tENG101.2\tPercent\t85\tgs_01\t\r\n"
                                         "S-150\tQ4\tOLD\tPercent\t70.5000\t\t\r\n"
                                         "S-200\tQ1\tMATH5\tPercent\t\t\tgs_02\r\n");
    // The two comment columns offer themselves to the importer as custom grade fields.
    const ZEPExpCustomFieldList &custom = m_engine->GetCustomFields();
    std::vector<std::string> fields;
    for (int i = 0; i < custom.GetCount(); ++i) {
        const auto *field = custom.GetAtAs<ZEPExpCustomField>(i);
        fields.push_back(std::string(field->GetSourceField().GetText()) + "|" + field->GetTitle().GetText() +
                         "|" + field->GetKind().GetText() + "|" + field->GetExtra().GetText());
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"Comment1|Cmnt|#customgradefield|NOFORMAT",
                                                "Comment2|Cmnt|#customgradefield|NOFORMAT"}));

    m_engine->ExportDisciplineIncidentTypes();
    EXPECT_EQ(LastHeader(),
              "Discipline Incident Types: CndInTypeKey,CndInTypeName,CndInTypeDemerits,CndInTypeStateID");
    EXPECT_EQ(File("ConductInType.rxf"), "FIGHT\tFighting\t5\tS01\r\n"
                                         "CELL\tCell  Phone\t1\t\r\n");
}

INSTANTIATE_TEST_SUITE_P(Layouts, GradesLayoutTest, ::testing::Values(TvkLayout::TopSpeed, TvkLayout::Sql),
                         [](const ::testing::TestParamInfo<TvkLayout> &info) {
                             return info.param == TvkLayout::Sql ? "Sql" : "TopSpeed";
                         });

// Incidents: the key is the student key (here masked: the substitute, empty for a student who is
// not included) and the incident number (the student key alone without one), the target student
// only when included, staff keys masked (a key no staff row holds written empty), dates and times
// from TopSpeed values, room "0" empty. Outcome types: one line per distinct code and description, and the
// distinct-rows setting off again afterwards.
TEST_F(GradesTest, DisciplineIncidentsAndOutcomeTypes) {
    Schema(TvkLayout::TopSpeed);
    m_dsn.Exec(
        "INSERT INTO DIH (inum, Snum, icode, Date, Time, Tnum, Demerit, Dcode, Ddesc, Admnum, Location) VALUES ('7', '300', 'FIGHT', 73052, 3600001, 'T1', 5, 'SUS', 'Suspension', 'T2', '0'),"
        "('3', '100', 'DISR', 73053, 0, 'T9', 2, 'DET', 'Detention', 'T1', 'R12'),"
        "('', '200', 'CELL', 0, 4500001, NULL, NULL, 'DET', 'Detention', NULL, NULL),"
        "('9', '400', 'TARDY', 0, 0, '', 0, 'DET', 'Detention (long)', '', '');");
    for (const char *student : {"100", "200", "400"})
        m_engine->Include(student, (std::string("S-") + student).c_str());
    m_engine->m_maskStudents = true;
    m_engine->m_maskStaff = true;
    m_engine->IncludeStaff("T1", "X1");
    Connect();

    m_engine->ExportDiscipline();
    EXPECT_EQ(
        LastHeader(),
        "Discipline: CndOutKey,CndOutTargetStdRef,CndInTypeRef,CndInDate,CndInTime,CndInRefererStaffRef,CndOutDemerits,CndOutTypeRef,CndInRefereeStaffRef,CndInRoomRef");
    EXPECT_EQ(File("ConductIncident.rxf"), "S-100_3\tS-100\tDISR\t01/01/2001\t\t\t2\tDET\tX1\tR12\r\n"
                                           "S-200\tS-200\tCELL\t\t12:30:00 PM\t\t\tDET\t\t\r\n"
                                           "_7\t\tFIGHT\t12/31/2000\t10:00:00 AM\tX1\t5\tSUS\t\t\r\n"
                                           "S-400_9\tS-400\tTARDY\t\t\t\t0\tDET\t\t\r\n");

    m_engine->ExportDisciplineOutcomeTypes();
    EXPECT_FALSE(m_engine->GetDistinct());
    EXPECT_EQ(LastHeader(), "Discipline Outcome Types: CndOutTypeKey,CndOutTypeName");
    EXPECT_EQ(File("ConductOutType.rxf"), "SUS\tSuspension\r\n"
                                          "DET\tDetention\r\n"
                                          "DET\tDetention (long)\r\n");
}

// A missing table: its own line, no file, no header columns, distinct rows off again; a missing
// Year of GRD or inum of DIH ends the run.
TEST_F(GradesTest, MissingTablesSkipMissingRequiredFieldsFail) {
    m_dsn.Exec("CREATE TABLE STU (Snum TEXT, Inactive INTEGER);");
    Connect();
    struct Case {
        void (ExpEngine::*run)();
        const char *file;
        const char *title;
        const char *line;
    };
    const Case cases[] = {
        {&ExpEngine::ExportGradeScores, "GradeScores.rxf", "Grade Scores",
         "7 Grade Scores: GRC does not exist."},
        {&ExpEngine::ExportGrades, "StudentGrades.rxf", "Grades", "7 Grades: GRD does not exist."},
        {&ExpEngine::ExportDisciplineIncidentTypes, "ConductInType.rxf", "Discipline Incident Types",
         "7 Discipline Incident Types: DII does not exist."},
        {&ExpEngine::ExportDisciplineOutcomeTypes, "ConductOutType.rxf", "Discipline Outcome Types",
         "7 Discipline: Table DIH does not exist."},
        {&ExpEngine::ExportDiscipline, "ConductIncident.rxf", "Discipline",
         "7 Discipline: Table DIH does not exist."},
    };
    for (const Case &c : cases) {
        m_log.clear();
        (m_engine.get()->*c.run)();
        EXPECT_TRUE(Logged(c.line)) << c.title;
        EXPECT_EQ(File(c.file), "<missing>") << c.title;
        EXPECT_EQ(LastHeader(), std::string(c.title) + ":");
        EXPECT_FALSE(m_engine->GetDistinct()) << c.title;
    }

    m_dsn.Exec("CREATE TABLE GRD (Snum TEXT, qpt_Num TEXT);"
               "CREATE TABLE DIH (Snum TEXT, Dcode TEXT, Ddesc TEXT);");
    EXPECT_THROW(m_engine->ExportGrades(), XException);
    m_engine->EndTable();
    EXPECT_THROW(m_engine->ExportDiscipline(), XException);
    m_engine->EndTable();
}

} // namespace
