// The engine's look-ups against a real SQLite TVK database over ODBC: the code-table index, the code
// tables from ZCD, the students and staff a run includes (enrollment filter, masking, substitute
// keys) and the student names.
#include "bridges/tvk/expengine.h"
#include "export/xstringpair.h"
#include "samples/tvksampledatabase.h"
#include "support/odbctestdsn.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace {

// The engine with the run settings a test needs open to it.
struct TestEngine : ExpEngine {
    using ExpEngine::m_inactiveDate;
    using ExpEngine::m_maskStaff;
    using ExpEngine::m_maskStudents;
    using ExpEngine::m_sqlLayout;
    using ExpEngine::m_staffMaskField;
    using ExpEngine::m_studentMaskField;
};

// TopSpeed day number of a date that lies n days from today.
long TpsDay(int fromToday) {
    XDate today;
    today.SetToday();
    return today.GetDayNumber() + fromToday - 73410;
}

class CodesTest : public ::testing::Test {
protected:
    CodesTest() {
        QObject::connect(&engine, &AppTaskBase::writeLog, [this](int level, QString message, QString) {
            log << QString::number(level) + " " + message;
        });
        engine.SetDataSource(XString(dsn.DsnName().c_str()));
    }
    void Connect() { engine.Connect(engine.BuildConnectionString(engine.GetDataSource(), "", "")); }
    // The pairs of a look-up as "key=value", in its (sorted) order.
    static QStringList Pairs(const XVector &lookup) {
        QStringList out;
        for (int i = 0; i < lookup.GetCount(); ++i) {
            auto *p = lookup.GetAtAs<XStringPair>(i);
            out << QString::fromLatin1(p->GetKey().GetText()) + "=" +
                       QString::fromLatin1(p->GetValue().GetText());
        }
        return out;
    }

    // Declared before the engine, whose destructor still logs.
    QStringList log;
    // unixODBC keeps what it read of an odbc.ini; a DSN name of its own per test avoids an entry
    // that names the database of an earlier test.
    OdbcTestDsn dsn{OdbcTestDsn::UniqueName("TVKCODES")};
    TestEngine engine;
};

const char *const kStudentTable =
    "CREATE TABLE STU (SN INTEGER, Inactive INTEGER, SNum TEXT, FName TEXT, MName TEXT, LName TEXT, SName TEXT, Dob INTEGER, Wd INTEGER, alt TEXT, \"sp_educ$1\" TEXT);";

} // namespace

TEST(CodeTableIndexTest, FileAndFieldPairsWithoutRegardToCase) {
    struct Case {
        const char *file, *field;
        int index;
    } cases[] = {
        {"stu", "citizen", 0},      {"STU", "Race", 7},      {"sct", "type", 10}, {"all", "county", 12},
        {"atl", "1", 13},           {"atl", "24", 36},       {"ATX", "Code", 37}, {"ptm", "schedule_typ", 45},
        {"sys", "school_type", 49}, {"uf1", "1", 51},        {"uf1", "8", 55},    {"atl", "25", -1},
        {"atl", "0", -1},           {"stu", "citizen ", -1}, {"", "", -1},        {"stg", "relation", 47},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.index, ExpEngine::CodeTableIndex(c.file, c.field)) << c.file << ":" << c.field;
}

TEST_F(CodesTest, CodeTablesFromZcdFirstDescriptionStays) {
    dsn.Exec("CREATE TABLE ZCD (file TEXT, field TEXT, code TEXT, \"desc$\" TEXT, class TEXT, state TEXT);"
             "INSERT INTO ZCD VALUES ('stu','race','1','White','',''), ('stu','race','1','Other','',''),"
             "('ATX','Code','A','Absent','E',''), ('atl','25','X','Lost','',''), "
             "('stu','race','2','Black','','');");
    Connect();
    engine.ClearCodeTables();
    engine.BuildCodeTable();
    EXPECT_EQ((QStringList{"1=White", "2=Black"}), Pairs(engine.CodeTable(7)));
    EXPECT_EQ((QStringList{"A=Absent"}), Pairs(engine.CodeTable(37)));
    EXPECT_TRUE(log.contains("8 BuildCode Table: Code for atl:25 not found."))
        << log.join("\n").toStdString();

    // The SQL layout reads its descriptions from "desc".
    dsn.Exec(
        "DROP TABLE ZCD; CREATE TABLE ZCD (file TEXT, field TEXT, code TEXT, \"desc\" TEXT, class TEXT, state TEXT); INSERT INTO ZCD VALUES ('fam','type','M','Mother','','');");
    engine.m_sqlLayout = true;
    engine.ClearCodeTables();
    engine.BuildCodeTable();
    EXPECT_EQ((QStringList{"M=Mother"}), Pairs(engine.CodeTable(43)));
    EXPECT_TRUE(Pairs(engine.CodeTable(7)).isEmpty());
}

TEST_F(CodesTest, MissingZcdLeavesEveryCodeTableEmpty) {
    Connect();
    engine.BuildCodeTable();
    EXPECT_TRUE(log.contains("7 BuildCode Table: ZCD does not exist."));
    for (int i = 0; i < ExpEngine::kCodeTableCount; ++i)
        EXPECT_EQ(0, engine.CodeTable(i).GetCount());
}

// Without an inactive date: not flagged inactive, and withdrawn after today or never (day 0). With
// one: withdrawn on or after it (whatever the flag holds), or never withdrawn and not flagged.
TEST_F(CodesTest, StudentInclusionByEnrollment) {
    dsn.Exec(kStudentTable);
    struct Case {
        std::string row;
        bool withoutDate; // included without an inactive date
        bool withDate;    // included with the inactive date 10 days ago
    };
    const Case cases[] = {
        {"(1, 0, 'S1', 'Ann', '', 'Lee', '', 0, 0, '', '')", true, true},   // never withdrawn
        {"(2, 1, 'S2', 'Bob', '', 'Day', '', 0, 0, '', '')", false, false}, // flagged inactive
        {"(3, 0, 'S3', 'Cy', '', 'Fox', '', 0, " + std::to_string(TpsDay(0)) + ", '', '')", false, true},
        {"(4, 0, 'S4', 'Di', '', 'Gale', '', 0, " + std::to_string(TpsDay(5)) + ", '', '')", true, true},
        {"(5, 0, 'S5', '', '', '', '', 0, 0, '', '')", false, false},        // no name at all
        {"(6, 0, 'S6', '', '', '', 'Eve Hill', 0, 0, '', '')", true, true},  // only the full name
        {"(7, 0, 'S1', 'Dup', '', 'Licate', '', 0, 0, '', '')", true, true}, // second row of S1
        {"(8, 0, 'S7', 'Gus', '', 'Ho', '', 0, " + std::to_string(TpsDay(-11)) + ", '', '')", false, false},
        {"(9, 1, 'S8', 'Hal', '', 'Iv', '', 0, " + std::to_string(TpsDay(-10)) + ", '', '')", false, true},
        {"(10, 1, 'S9', 'Ida', '', 'Jo', '', 0, " + std::to_string(TpsDay(-11)) + ", '', '')", false, false},
    };
    for (const Case &c : cases)
        dsn.Exec("INSERT INTO STU VALUES " + c.row + ";");
    Connect();
    for (bool withDate : {false, true}) {
        engine.m_inactiveDate.Clear();
        if (withDate) {
            engine.m_inactiveDate.SetToday();
            engine.m_inactiveDate = engine.m_inactiveDate - 10;
        }
        QStringList expected;
        for (const Case &c : cases) {
            const QString key = QString::fromStdString(c.row).section('\'', 1, 1) + "=";
            if ((withDate ? c.withDate : c.withoutDate) && !expected.contains(key))
                expected << key;
        }
        expected.sort();
        engine.BuildIncludedStudentsLUT();
        EXPECT_EQ(expected, Pairs(engine.IncludedStudents())) << withDate;
        EXPECT_EQ(log.contains("8 BuildIncludedStudentsLUT: Filtering on Enrollment Field"), !withDate);
        log.clear();
    }
    EXPECT_EQ((QStringList{"S1=", "S3=", "S4=", "S6=", "S8="}), Pairs(engine.IncludedStudents()));
}

// Without Inactive, an inactive date keeps every student never withdrawn: the flag is tested only
// where STU has it.
TEST_F(CodesTest, InactiveDateWithoutInactiveColumnKeepsTheNeverWithdrawn) {
    dsn.Exec("CREATE TABLE STU (SNum TEXT, FName TEXT, LName TEXT, Wd INTEGER);"
             "INSERT INTO STU VALUES ('A', 'Al', 'X', 0), ('B', 'Bo', 'Y', " +
             std::to_string(TpsDay(-1)) + "), ('C', 'Cy', 'Z', " + std::to_string(TpsDay(-3)) + ");");
    Connect();
    engine.m_inactiveDate.SetToday();
    engine.m_inactiveDate = engine.m_inactiveDate - 2;
    engine.BuildIncludedStudentsLUT();
    EXPECT_EQ((QStringList{"A=", "B="}), Pairs(engine.IncludedStudents()));
}

TEST_F(CodesTest, StudentsWithoutInactiveColumnAreFilteredOnWithdrawalOnly) {
    dsn.Exec("CREATE TABLE STU (SNum TEXT, FName TEXT, LName TEXT, Wd INTEGER);"
             "INSERT INTO STU VALUES ('A', 'Al', 'X', 0), ('B', 'Bo', 'Y', " +
             std::to_string(TpsDay(-1)) + ");");
    Connect();
    engine.BuildIncludedStudentsLUT();
    EXPECT_EQ((QStringList{"A="}), Pairs(engine.IncludedStudents()));
    EXPECT_FALSE(log.contains("8 BuildIncludedStudentsLUT: Filtering on Enrollment Field"));
}

TEST_F(CodesTest, MaskedStudentKeysFromTheMaskColumnElseNameAndBirthDate) {
    dsn.Exec(kStudentTable);
    const std::string dob = std::to_string(TvkDayNumber(TvkDate{2001, 3, 5}));
    dsn.Exec("INSERT INTO STU VALUES (1, 0, 'S1', 'Ann', '', 'O''Neil', '', " + dob +
             ", 0, '', ''),"
             "(2, 0, 'S2', 'Bo', 'Jo', 'Ray', '', 0, 0, 'ALT2', ''),"
             "(3, 0, 'S3', '', '', '', 'Kim (Jr)', " +
             dob + ", 0, '', '');");
    Connect();
    engine.m_maskStudents = true;
    engine.m_studentMaskField = "alt";
    engine.BuildIncludedStudentsLUT();
    EXPECT_EQ((QStringList{"S1=Ann_ONeil_05Mar2001", "S2=ALT2", "S3=Kim _Jr__05Mar2001"}),
              Pairs(engine.IncludedStudents()));
    EXPECT_TRUE(log.contains("8 BuildIncludedStudentsLUT: Trying to use alt as StdKey."));

    // A mask name that is no column of STU (or no plain column name) gives name-and-birth-date keys.
    for (const char *name : {"nosuchcol", "alt) FROM STU; --"}) {
        log.clear();
        engine.m_studentMaskField = name;
        engine.BuildIncludedStudentsLUT();
        EXPECT_EQ("S2=Bo_Jo_Ray", Pairs(engine.IncludedStudents()).value(1).toStdString()) << name;
        EXPECT_FALSE(log.filter("Trying to use").size()) << name;
    }
}

TEST_F(CodesTest, StaffInclusionReadsEveryRowAndMasksOnlyWhenAsked) {
    dsn.Exec(
        "CREATE TABLE TEA (Tnum TEXT, FName TEXT, MName TEXT, LName TEXT, SName TEXT, Dob INTEGER, code TEXT); INSERT INTO TEA VALUES ('T2', 'Mia', '', 'Stone', '', 0, 'C2'),"
        "('T1', '', '', '', '', 0, '');");
    Connect();
    engine.BuildIncludedStaffLUT();
    EXPECT_EQ((QStringList{"T1=", "T2="}), Pairs(engine.IncludedStaff()));
    engine.m_maskStaff = true;
    engine.m_staffMaskField = "code";
    engine.BuildIncludedStaffLUT();
    EXPECT_EQ((QStringList{"T1=", "T2=C2"}), Pairs(engine.IncludedStaff()));
    EXPECT_TRUE(log.contains("8 BuildIncludedStaffLUT: Limiting Output to 2 Staff"));
}

TEST_F(CodesTest, StudentNamesFromFullNameElseLastAndFirst) {
    dsn.Exec("CREATE TABLE STU (SN INTEGER, Inactive INTEGER, SNum TEXT, LName TEXT, FName TEXT, SName TEXT);"
             "INSERT INTO STU VALUES (1, 0, 'A', 'Lee', 'Ann', 'Ann Lee'), (2, 0, 'B', 'Day', 'Bob', ''),"
             "(3, 0, 'C', '', 'Cy', ''), (4, 0, 'D', 'Fox', '', ''), (5, 1, 'E', 'Gone', 'Ed', '');");
    Connect();
    engine.BuildStudentNameList();
    EXPECT_EQ((QStringList{"A=Ann Lee", "B=Day, Bob", "C=Cy", "D=Fox"}), Pairs(engine.StudentNames()));
}
