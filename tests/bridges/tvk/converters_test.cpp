// The TVK engine's value converters and row filters, each against records of a real SQLite table read
// through ODBC: TopSpeed dates and times, the full-name rule, key masking, code descriptions, phone
// layouts and checks, the attendance flags and the filters that drop rows.
#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"
#include "enginetestfixture.h"
#include "export/columnspec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// One record set of a table made for the test. Columns are TEXT unless their name ends in ":int".
struct TableRows {
    std::string table;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

std::string SqlLiteral(const std::string &text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

class ConverterTest : public EngineTest {
protected:
    ConverterTest() : EngineTest("TVKCONV") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EngineTest::SetUp());
        Connect();
    }
    void TearDown() override {
        m_engine->CloseQuery();
        EngineTest::TearDown();
    }

    // Creates the table with its rows and opens a query over all its columns; the fields by column
    // name (without ":int").
    std::map<std::string, ODBCField *> Open(const TableRows &data) {
        std::string create = "DROP TABLE IF EXISTS " + data.table + "; CREATE TABLE " + data.table + " (";
        std::vector<std::string> names;
        std::vector<bool> integer;
        for (size_t i = 0; i < data.columns.size(); ++i) {
            std::string name = data.columns[i];
            const bool isInt = name.size() > 4 && name.compare(name.size() - 4, 4, ":int") == 0;
            if (isInt)
                name.resize(name.size() - 4);
            names.push_back(name);
            integer.push_back(isInt);
            create += (i ? ", \"" : "\"") + name + "\" " + (isInt ? "INTEGER" : "TEXT");
        }
        create += ");";
        for (const auto &row : data.rows) {
            create += "INSERT INTO " + data.table + " VALUES (";
            for (size_t i = 0; i < row.size(); ++i)
                create += (i ? ", " : "") + (integer[i] ? row[i] : SqlLiteral(row[i]));
            create += ");";
        }
        m_dsn.Exec(create);

        m_engine->CloseQuery();
        ODBCTable *table = m_engine->AddTable(data.table.c_str(), "t", true);
        std::map<std::string, ODBCField *> fields;
        for (const std::string &name : names)
            fields[name] = m_engine->CheckAndAddField(table, name.c_str(), true);
        EXPECT_TRUE(m_engine->OpenQuery());
        return fields;
    }

    // Walks the records in order, calling check with the record's index.
    void ForEachRecord(size_t expected, const std::function<void(size_t)> &check) {
        size_t n = 0;
        for (bool has = m_engine->GetFirstRecord(); has; has = m_engine->NextRecord())
            check(n++);
        EXPECT_EQ(n, expected);
    }

    // Makes the field the current column of a write (a spec without converter: the test calls them).
    void SetColumn(ODBCField *field) {
        m_column =
            std::make_unique<ColumnSpec>(field, field ? field->GetName() : XString(), ColumnConverter(), 0);
        m_engine->SetCurrentColumn(m_column.get());
    }

    std::unique_ptr<ColumnSpec> m_column;
};

TEST_F(ConverterTest, TextReadersTurnDoubleQuotesIntoBlanks) {
    auto f = Open({"T", {"v"}, {{"He said \"hi\""}, {"  a\"b\t "}, {"x\r\ny"}, {""}}});
    struct Case {
        const char *fieldText;
        const char *colText;
    };
    const Case cases[] = {
        {"He said  hi ", "He said  hi"}, // the column converter trims after the reader
        {"a b", "a b"},
        {"x\r\ny", "x  y"}, // line breaks survive the field reader, not the column converter
        {"", ""},
    };
    ForEachRecord(4, [&](size_t i) {
        SetColumn(f["v"]);
        EXPECT_STREQ(m_engine->GetFieldText(f["v"]).GetText(), cases[i].fieldText) << i;
        EXPECT_STREQ(m_engine->ColText().GetText(), cases[i].colText) << i;
    });
    m_engine->SetCurrentColumn(nullptr);
    EXPECT_STREQ(m_engine->ColText().GetText(), "");
}

TEST_F(ConverterTest, TopSpeedDatesAndTimes) {
    // Day 0 is 1800-12-28 and means no date; times count hundredths of a second, 0 means no time.
    auto f =
        Open({"T", {"d:int", "t:int"}, {{"0", "0"}, {"73052", "3600001"}, {"1", "4500000"}, {"4", "100"}}});
    struct Case {
        const char *date;
        const char *time;
    };
    const Case cases[] = {
        {"", ""},
        {"12/31/2000", "10:00:00 AM"},
        {"12/29/1800", "12:30:00 PM"},
        {"01/01/1801", "12:00:01 AM"},
    };
    ForEachRecord(4, [&](size_t i) {
        SetColumn(f["d"]);
        EXPECT_STREQ(m_engine->ColDate().GetText(), cases[i].date) << i;
        SetColumn(f["t"]);
        EXPECT_STREQ(m_engine->ColTime().GetText(), cases[i].time) << i;
    });
    EXPECT_FALSE(m_engine->DateFromDayNumber(nullptr).IsSet());
    EXPECT_FALSE(m_engine->TimeFromTpsTime(nullptr).IsSet());
    m_engine->SetCurrentColumn(nullptr);
    EXPECT_STREQ(m_engine->ColDate().GetText(), "");
    EXPECT_STREQ(m_engine->ColTime().GetText(), "");
}

// A time is a time of day only from one hundredth up to just below one day (8,640,000 hundredths);
// a date only up to 31 December 9999 and not before the first day of the date type. Everything
// outside is unset, never "24:00:00 AM", "12:00:-1 AM" or a five-digit year.
TEST_F(ConverterTest, TimesOutsideOneDayAndDatesPastTheLastYearAreUnset) {
    const long lastDay = TvkDayNumber(TvkDate{9999, 12, 31});
    struct Case {
        std::string time; // TopSpeed hundredths
        const char *timeText;
        std::string date; // TopSpeed day number
        const char *dateText;
    };
    const Case cases[] = {
        {"-1", "", std::to_string(lastDay), "12/31/9999"},
        {"-8640000", "", std::to_string(lastDay + 1), ""},
        {"0", "", "2147483647", ""},
        {"1", "12:00:00 AM", "-73410", "01/01/1600"},
        {"8639999", "11:59:59 PM", "-73411", ""},
        {"8640000", "", "-2147483648", ""},
        {"9000000", "", "0", ""},
        {"2147483647", "", "1", "12/29/1800"},
    };
    std::vector<std::vector<std::string>> rows;
    for (const Case &c : cases)
        rows.push_back({c.time, c.date});
    auto f = Open({"T", {"t:int", "d:int"}, rows});
    ForEachRecord(std::size(cases), [&](size_t i) {
        SetColumn(f["t"]);
        EXPECT_STREQ(m_engine->ColTime().GetText(), cases[i].timeText) << cases[i].time;
        SetColumn(f["d"]);
        EXPECT_STREQ(m_engine->ColDate().GetText(), cases[i].dateText) << cases[i].date;
    });
}

TEST_F(ConverterTest, FullNameRule) {
    auto f = Open({"STU",
                   {"SName", "FName", "MName", "LName"},
                   {{"Smith, Ann", "Ann", "Lee", "Smith"},
                    {"", "Ann", "Lee", "Smith"},
                    {"", " Ann ", "", "Smith "},
                    {"", "", "", "Smith"},
                    {"", "Ann", "Lee", ""},
                    {"Ann Smith", "", "", ""}}});
    const char *expected[] = {"Smith, Ann", "Smith, Ann Lee", "Smith, Ann", "Smith", "Ann Lee", ""};
    m_engine->m_fieldSlots[ExpEngine::kSlotSName] = f["SName"];
    m_engine->m_fieldSlots[ExpEngine::kSlotFName] = f["FName"];
    m_engine->m_fieldSlots[ExpEngine::kSlotMName] = f["MName"];
    m_engine->m_fieldSlots[ExpEngine::kSlotLName] = f["LName"];
    m_engine->SetNameFormat("");
    ForEachRecord(6, [&](size_t i) {
        EXPECT_STREQ(m_engine->FormatFullName().GetText(), expected[i]) << i;
        // Only a composed name tells the import how names are laid out.
        EXPECT_STREQ(m_engine->m_nameFormat.GetText(), i == 0 ? "" : "L, F M") << i;
    });
}

// Under masking a key or reference without a substitute is written empty, so no stored key reaches
// a file; the teacher list's StaffKeyValue still falls back to the stored key. Without masking every
// key stays as stored, and "0" stays a homeroom teacher's "none".
TEST_F(ConverterTest, StudentAndStaffKeysAndMasking) {
    auto f = Open({"STU", {"Snum", "Tnum"}, {{"100", "T1"}, {"200", "T9"}, {"", ""}, {"300", "0"}}});
    m_engine->Include(m_engine->m_includedStudents, "100", "Ann_Smith_05Mar2001");
    m_engine->Include(m_engine->m_includedStaff, "T1", "Staff_A");
    m_engine->m_fieldSlots[ExpEngine::kSlotStudentKey] = f["Snum"];
    struct Case {
        bool mask;
        const char *student;
        const char *target;
        bool included;
        const char *staffValue;
        const char *staff;
        const char *staffNoZero;
    };
    // Per record: masking off, then on.
    const Case cases[4][2] = {
        {{false, "100", "100", true, "T1", "T1", "T1"},
         {true, "Ann_Smith_05Mar2001", "Ann_Smith_05Mar2001", true, "Staff_A", "Staff_A", "Staff_A"}},
        {{false, "200", "", false, "T9", "T9", "T9"}, {true, "", "", false, "T9", "", ""}},
        {{false, "", "", false, "", "", ""}, {true, "", "", false, "", "", ""}},
        {{false, "300", "", false, "0", "0", ""}, {true, "", "", false, "0", "", ""}},
    };
    ForEachRecord(4, [&](size_t i) {
        for (const Case &c : cases[i]) {
            m_engine->m_maskStudents = c.mask;
            m_engine->m_maskStaff = c.mask;
            EXPECT_STREQ(m_engine->StudentKeyField().GetText(), c.student) << i << c.mask;
            EXPECT_STREQ(m_engine->TargetStudentKeyField().GetText(), c.target) << i << c.mask;
            EXPECT_EQ(m_engine->IsIncludedStudent(), c.included) << i << c.mask;
            EXPECT_STREQ(m_engine->StaffKeyValue(f["Tnum"]).GetText(), c.staffValue) << i << c.mask;
            SetColumn(f["Tnum"]);
            EXPECT_STREQ(m_engine->StaffKeyField().GetText(), c.staff) << i << c.mask;
            EXPECT_STREQ(m_engine->StaffRefNoZeroField().GetText(), c.staffNoZero) << i << c.mask;
        }
    });
    // Without a slot there is no student, so nothing is included.
    m_engine->m_fieldSlots[ExpEngine::kSlotStudentKey] = nullptr;
    EXPECT_STREQ(m_engine->StudentKeyField().GetText(), "");
    EXPECT_FALSE(m_engine->IsIncludedStudent());
}

TEST_F(ConverterTest, MedicalHistoryNumbersRestartAfterReset) {
    EXPECT_STREQ(m_engine->NextMedHistKey().GetText(), "1");
    EXPECT_STREQ(m_engine->NextMedHistKey().GetText(), "2");
    EXPECT_STREQ(m_engine->NextMedHistKey().GetText(), "3");
    m_engine->m_medHistKey = 0;
    EXPECT_STREQ(m_engine->NextMedHistKey().GetText(), "1");
}

TEST_F(ConverterTest, SlotTextConverters) {
    auto f = Open({"CRV",
                   {"Ac", "Phone", "Sname", "Lname", "Cnum", "InSchool", "Occasion"},
                   {{"555", "1234567", "ENG", "English", "ENG101.2", "1", "Holiday"},
                    {"", "555 1234", "", "English", "ENG101", "0", "Holiday"},
                    {"", "", "", "", "A.B.C", "", "Field trip"}}});
    m_engine->m_fieldSlots[ExpEngine::kSlotAreaCode] = f["Ac"];
    m_engine->m_fieldSlots[ExpEngine::kSlotPhone] = f["Phone"];
    m_engine->m_fieldSlots[ExpEngine::kSlotCourseShortName] = f["Sname"];
    m_engine->m_fieldSlots[ExpEngine::kSlotCourseLongName] = f["Lname"];
    m_engine->m_fieldSlots[ExpEngine::kSlotSectionNumber] = f["Cnum"];
    m_engine->m_fieldSlots[ExpEngine::kSlotInSchool] = f["InSchool"];
    struct Case {
        const char *phone;
        const char *course;
        const char *sectionCourse;
        const char *calendarDay;
    };
    const Case cases[] = {
        {"555 123-4567", "ENG", "ENG101", "Holiday"},
        {"555-1234", "English", "ENG101", ""},
        {"", "", "A", "Field trip"},
    };
    ForEachRecord(3, [&](size_t i) {
        EXPECT_STREQ(m_engine->PhoneWithAreaCodeField().GetText(), cases[i].phone) << i;
        EXPECT_STREQ(m_engine->CourseNameField().GetText(), cases[i].course) << i;
        EXPECT_STREQ(m_engine->SectionCourseRefField().GetText(), cases[i].sectionCourse) << i;
        SetColumn(f["Occasion"]);
        EXPECT_STREQ(m_engine->CalendarDayRefField().GetText(), cases[i].calendarDay) << i;
    });
}

TEST_F(ConverterTest, ContactValueConverters) {
    auto f = Open({"SCT",
                   {"Type", "Contact", "Priority"},
                   {{"cell", "555/123/4567", "1"},
                    {"FAX", "555/1234", ""},
                    {"Work", "(555) 123-4567", "2"},
                    {"HOME", "", "1"},
                    {"", "", ""},
                    {"EMAIL", "a/b@c", ""},
                    {"", "x", ""}}});
    m_engine->m_fieldSlots[ExpEngine::kSlotContactType] = f["Type"];
    m_engine->m_fieldSlots[ExpEngine::kSlotContactValue] = f["Contact"];
    m_engine->m_fieldSlots[ExpEngine::kSlotContactPriority] = f["Priority"];
    struct Case {
        const char *valueType;
        const char *value;
        const char *kind;
    };
    const Case cases[] = {
        {"PHONE", "555 123-4567", "Contact cell 1"},
        {"FAX", "555/1234", "Contact FAX"},
        {"PHONE", "555 123-4567", "Contact Work 2"},
        {"HOME", "", "Contact HOME 1"},
        {"", "", ""},
        {"EMAIL", "a/b@c", "Contact EMAIL"},
        {"", "x", "Contact"},
    };
    ForEachRecord(7, [&](size_t i) {
        EXPECT_STREQ(m_engine->PhoneValueTypeField().GetText(), cases[i].valueType) << i;
        EXPECT_STREQ(m_engine->PhoneValueField().GetText(), cases[i].value) << i;
        EXPECT_STREQ(m_engine->ComKindField().GetText(), cases[i].kind) << i;
    });
}

// The discipline key is built from the student key as the student tables write it: the stored
// number without masking, the substitute (empty when there is none) with it.
TEST_F(ConverterTest, GradeAndDisciplineKeys) {
    auto f = Open({"GRD",
                   {"Snum", "qpt_Num", "Code", "inum"},
                   {{"100", "85.0000", "A", "7"}, {"200", "85.5000", "", ""}, {"300", "", "B+", "12"}}});
    m_engine->m_fieldSlots[ExpEngine::kSlotStudentKey] = f["Snum"];
    m_engine->Include(m_engine->m_includedStudents, "100", "masked");
    m_engine->Include(m_engine->m_includedStudents, "200", "masked2");
    struct Case {
        const char *value;
        const char *scoreKey;
        const char *disciplineKey;
        const char *maskedDisciplineKey;
    };
    const Case cases[] = {
        {"85", "gs_A", "100_7", "masked_7"},
        {"85.5000", "", "200", "masked2"},
        {"", "gs_B+", "300_12", "_12"}, // not included: no substitute
    };
    ForEachRecord(3, [&](size_t i) {
        SetColumn(f["qpt_Num"]);
        EXPECT_STREQ(m_engine->GradeValueField().GetText(), cases[i].value) << i;
        SetColumn(f["Code"]);
        EXPECT_STREQ(m_engine->GradeScoreKeyField().GetText(), cases[i].scoreKey) << i;
        SetColumn(f["inum"]);
        m_engine->m_maskStudents = false;
        EXPECT_STREQ(m_engine->DisciplineKeyField().GetText(), cases[i].disciplineKey) << i;
        m_engine->m_maskStudents = true;
        EXPECT_STREQ(m_engine->DisciplineKeyField().GetText(), cases[i].maskedDisciplineKey) << i;
    });
}

TEST_F(ConverterTest, AttendanceFlags) {
    auto f = Open({"ATX", {"Code"}, {{"T"}, {"TE"}, {"TU"}, {"te"}, {"A"}, {"E"}, {"e"}, {""}}});
    struct Case {
        const char *absent;
        const char *tardy;
        const char *excused;
    };
    // The comparisons are exact: lower-case codes are absences.
    const Case cases[] = {{"0", "1", "N"}, {"0", "1", "N"}, {"0", "1", "N"}, {"1", "0", "N"},
                          {"1", "0", "N"}, {"1", "0", "Y"}, {"1", "0", "N"}, {"1", "0", "N"}};
    ForEachRecord(8, [&](size_t i) {
        SetColumn(f["Code"]);
        EXPECT_STREQ(m_engine->AbsentFlagField().GetText(), cases[i].absent) << i;
        EXPECT_STREQ(m_engine->TardyFlagField().GetText(), cases[i].tardy) << i;
        EXPECT_STREQ(m_engine->ExcusedFlagField().GetText(), cases[i].excused) << i;
    });
}

TEST_F(ConverterTest, CodeDescriptions) {
    m_engine->AddCode(7, "1", "White");             // stu race
    m_engine->AddCode(7, "5", "0");                 // a description "0" stands for none
    m_engine->AddCode(8, "IEP", "Individual plan"); // stu sp_educ, all elements
    auto f = Open({"STU",
                   {"race", "sp_educ$3", "sp_educ_03"},
                   {{"1", "IEP", "IEP"}, {"9", "X", "X"}, {"0", "0", "0"}, {"5", "", ""}}});
    struct Case {
        const char *race;
        const char *array; // an array element, in either form, uses its column's code table
        const char *plain; // "sp_educ_03" read as a TopSpeed name is no element: the code as it is
    };
    const Case cases[] = {
        {"White", "Individual plan", "IEP"},
        {"9", "X", "X"},
        {"", "", "0"},
        {"", "", ""},
    };
    ForEachRecord(4, [&](size_t i) {
        m_engine->m_sqlLayout = false;
        SetColumn(f["race"]);
        EXPECT_STREQ(m_engine->CodeDescriptionField().GetText(), cases[i].race) << i;
        SetColumn(f["sp_educ$3"]);
        EXPECT_STREQ(m_engine->SpecialEdField().GetText(), cases[i].array) << i;
        SetColumn(f["sp_educ_03"]);
        EXPECT_STREQ(m_engine->CodeDescriptionField().GetText(), cases[i].plain) << i;
        m_engine->m_sqlLayout = true;
        EXPECT_STREQ(m_engine->SpecialEdField().GetText(), cases[i].array) << i;
        SetColumn(f["race"]);
        EXPECT_STREQ(m_engine->CodeDescriptionField().GetText(), cases[i].race) << i;
    });
    m_engine->m_sqlLayout = false;
}

// Each new query's columns find their own code tables, also when a field of the new query takes the
// place (and the address) of a field of the last one.
TEST_F(ConverterTest, CodeDescriptionsFollowEachNewQuery) {
    m_engine->AddCode(7, "1", "White");           // stu race
    m_engine->AddCode(8, "1", "Individual plan"); // stu sp_educ
    m_engine->AddCode(47, "1", "Mother");         // stg relation
    struct Case {
        const char *table;
        const char *column;
        const char *description;
    };
    const Case cases[] = {
        {"STU", "race", "White"},      {"STU", "sp_educ$3", "Individual plan"},
        {"STG", "relation", "Mother"}, {"STU", "other", "1"},
        {"STU", "race", "White"},
    };
    // Several rounds, so that the allocator hands a freed field's address to a field of another column.
    for (int round = 0; round < 8; ++round)
        for (const Case &c : cases) {
            auto f = Open({c.table, {c.column}, {{"1"}}});
            ForEachRecord(1, [&](size_t) {
                SetColumn(f[c.column]);
                EXPECT_STREQ(m_engine->CodeDescriptionField().GetText(), c.description)
                    << c.table << "." << c.column;
            });
        }
}

TEST_F(ConverterTest, RelationDescriptions) {
    m_engine->AddCode(47, "M", "Mother"); // stg relation
    m_engine->AddCode(47, "5", "");
    // The column's own table and field do not matter: relations always use stg/relation.
    auto f = Open({"FAM", {"Relation"}, {{"M"}, {"5"}, {"Z"}, {""}}});
    struct Case {
        const char *relation;
        const char *guardian;
        const char *emergency;
    };
    const Case cases[] = {
        {"Mother", "Mother", "Mother"},
        {"", "Guardian", "Emergency"},
        {"Z", "Z", "Z"},
        {"", "Guardian", "Emergency"},
    };
    ForEachRecord(4, [&](size_t i) {
        SetColumn(f["Relation"]);
        EXPECT_STREQ(m_engine->RelationDescriptionField().GetText(), cases[i].relation) << i;
        EXPECT_STREQ(m_engine->GuardianRelationField().GetText(), cases[i].guardian) << i;
        EXPECT_STREQ(m_engine->EmergencyRelationField().GetText(), cases[i].emergency) << i;
    });
}

TEST_F(ConverterTest, RowFilters) {
    auto f = Open({"GRD",
                   {"Snum", "Value", "Cmt1", "Cmt2", "Hospital", "Phone", "Doctor"},
                   {{"100", "", "", "B", "", "", ""},
                    {"100", "", "", "", "General", "", ""},
                    {"100", "90", "", "", "", "5551234", "Dr. Who"},
                    {"200", "90", "A", "B", "General", "5551234", "Dr. Who"}}});
    m_engine->Include(m_engine->m_includedStudents, "100", "");
    m_engine->m_fieldSlots[ExpEngine::kSlotStudentKey] = f["Snum"];
    m_engine->m_fieldSlots[ExpEngine::kSlotGradeValue] = f["Value"];
    m_engine->m_fieldSlots[ExpEngine::kSlotGradeComment1] = f["Cmt1"];
    m_engine->m_fieldSlots[ExpEngine::kSlotGradeComment2] = f["Cmt2"];
    m_engine->m_fieldSlots[ExpEngine::kSlotHospital] = f["Hospital"];
    m_engine->m_fieldSlots[ExpEngine::kSlotPhone] = f["Phone"];
    m_engine->m_fieldSlots[ExpEngine::kSlotDoctorName] = f["Doctor"];
    struct Case {
        bool grade;
        bool hospital;
        bool doctor;
    };
    const Case cases[] = {
        {true, false, false}, // only the second comment set: the grade row is written
        {false, true, false},
        {true, true, true},
        {false, false, false}, // a student outside the run is never written
    };
    ForEachRecord(4, [&](size_t i) {
        EXPECT_EQ(m_engine->FilterGradeRow(), cases[i].grade) << i;
        EXPECT_EQ(m_engine->FilterHospitalRow(), cases[i].hospital) << i;
        EXPECT_EQ(m_engine->FilterDoctorRow(), cases[i].doctor) << i;
    });
}

TEST(PhoneNumberCheck, Shapes) {
    struct Case {
        const char *text;
        bool valid;
    };
    const Case cases[] = {
        {"5551234", true},
        {"5555551234", true},
        {"15555551234123", true},
        {"555123", false},
        {"55512345", false},
        {"", false},
        {"555-1234", true},
        {"555-555-1234", true},
        {"(555) 555-1234", true},
        {"(555)555-1234", true}, // a hyphen at position 8 after the parentheses
        {"(555)555-1234x12", true},
        {"555-555-1234x12", true},
        {"555-555-1234 x12", false},
        {"(555) 555-1234 x12", false},
        {"555.555.1234", false},
        {"555 555 1234", true},
        {"55-55-1234", true}, // a hyphen at position 2 starts the count again
        {"55-555-1234", false},
        {"1-555-555-1234", false},
        {"5555555-1234", true},
        {"555-555-1234/5551234", false},
        {"5-5-5-5-5-5-5-5-5-5-5", false},
        {"555-555-1234x12345678", true},
        {"555-555-1234x123456789", false}, // 22 characters
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsValidPhoneNumber(c.text), c.valid) << c.text;
}

TEST_F(ConverterTest, PhoneListsAreSplitAndOnlyLogged) {
    struct Case {
        const char *list;
        const char *first;
        const char *rest;
        bool logged;
    };
    const Case cases[] = {
        {"5551234/5559876", "5551234", "5559876", false},
        {"12345", "12345", "", true},
        {"12345/5551234/abc", "12345", "5551234/abc", true},
        {"/5551234", "", "5551234", true},
        {"", "", "", true},
    };
    for (const Case &c : cases) {
        m_log.clear();
        XString rest = c.list, first = "old";
        m_engine->ValidatePhoneNumber(rest, first);
        EXPECT_STREQ(first.GetText(), c.first) << c.list;
        EXPECT_STREQ(rest.GetText(), c.rest) << c.list;
        const std::string line = std::string("7 Phone Number: ") + c.first + " not valid format.";
        const bool found = std::find(m_log.begin(), m_log.end(), line) != m_log.end();
        EXPECT_EQ(found, c.logged) << c.list;
    }
}

} // namespace
