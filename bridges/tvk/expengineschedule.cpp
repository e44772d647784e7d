// The timetable, grade and discipline tables of the TVK engine: terms, sections, courses, the
// students' and the sections' schedules, the calendar, grade codes, grades, and the discipline
// incident types, outcome types and incidents. Each is one query over one or two TVK tables whose
// records the writer turns into lines, so each is described here as data (its tables, rows,
// conditions, order, row filter) and declared by one member, ExportScheduleTable.
#include "expengine.h"

#include "columnspec.h"
#include "odbcfield.h"
#include "odbctable.h"

#include <vector>

namespace {

using Converter = XString (ExpEngine::*)();
using Filter = bool (ExpEngine::*)();

constexpr int kFixed = -1;       // a column of fixed text, without a table
constexpr int kNoSlot = -1;      // a row kept in no field slot
constexpr int kNoRow = -1;       // no order
constexpr int kDescription = -1; // the code-description column: "desc" or "desc$" by layout

// How a row reaches the query.
enum RowKind {
    kColumn,    // a column spec (with its header name unless header is null)
    kQueryOnly, // a query field only, added through CheckAndAddField, without a column spec
};

struct Row {
    int table;        // index into the export's tables, or kFixed
    const char *name; // TVK column name (the array's name for an array element) or the fixed text
    int element;      // 0: a plain column; n > 0: element n of an array column; kDescription
    Converter converter;
    const char *header; // null: a query field without an output column
    bool required;
    int slot;
    RowKind kind = kColumn;
    const char *customSource = nullptr;
    const char *customTitle = nullptr;
    const char *customKind = nullptr;
    const char *customExtra = nullptr;
};

// When a condition is added.
enum Guard {
    kAlways,
    kIfSchoolYear, // the engine found a school year
    kIfEnrolled,   // the row's field exists and no inactive date is given
};

// A field-to-field condition names its right row; otherwise the value, where null stands for the
// school-year text.
struct Condition {
    const char *conjunction;
    int left;
    const char *op;
    int right;
    const char *value;
    Guard guard;
};

struct SourceTable {
    const char *name;
    const char *alias;
    bool required;
};

// The distinct-rows setting: off, or switched on before or after the table is started. Either way
// it is switched off once the table has ended.
enum Distinct { kNoDistinct, kDistinctBeforeStart, kDistinctAfterStart };

} // namespace

struct ExpEngine::ScheduleExport {
    const char *title;
    const char *file;
    std::vector<SourceTable> tables;
    const char *missingText; // logged at level 7 when an optional table is missing
    std::vector<Row> rows;
    std::vector<Condition> conditions;
    int orderRow;
    Filter filter;
    Distinct distinct;
};

namespace {

// The distinct-rows setting is an option of the query model that outlives a table, so it is switched
// off on every way out of an export, a failing required field included.
class DistinctRows {
public:
    DistinctRows(ExpEngine &engine, bool used) : m_engine(engine), m_used(used) {}
    ~DistinctRows() {
        if (m_used)
            m_engine.SetDistinct(false);
    }
    void On() {
        if (m_used)
            m_engine.SetDistinct(true);
    }
    DistinctRows(const DistinctRows &) = delete;
    DistinctRows &operator=(const DistinctRows &) = delete;

private:
    ExpEngine &m_engine;
    bool m_used;
};

using E = ExpEngine;

const E::ScheduleExport kTerms = {
    "Terms",
    "Terms.rxf",
    {{"PTM", "terms", false}},
    "Terms: Skipping, missing required table(s).",
    {
        {0, "Year", 0, nullptr, nullptr, true, E::kSlotYear},
        {0, "Term", 0, &E::ColText, "TermKey", true, kNoSlot},
        {0, "GDesc", 1, &E::ColText, "TermName", false, kNoSlot},
        {0, "Sdate", 0, &E::ColDate, "TermStartDate", true, kNoSlot},
        {0, "Edate", 0, &E::ColDate, "TermEndDate", true, kNoSlot},
        {0, "Order", 1, &E::ColText, "TermOrder", false, kNoSlot},
    },
    {{"", 0, "=", kNoRow, nullptr, kIfSchoolYear}},
    kNoRow,
    nullptr,
    kNoDistinct,
};

const E::ScheduleExport kSections = {
    "Sections",
    "Sections.rxf",
    {{"CRM", "sections", false}},
    "Sections: Skipping, missing required table(s).",
    {
        {0, "Cnum", 0, &E::ColText, "SecKey", false, E::kSlotSectionNumber},
        {0, "Cnum", 0, &E::SectionCourseRefField, "SecCrsRef", false, kNoSlot},
        {0, "Tnum", 0, &E::StaffKeyField, "SecStaffRef", false, kNoSlot},
        {0, "Bp", 0, &E::ColText, "Bp", false, kNoSlot},
        {0, "Tp", 0, &E::ColText, "Tp", false, kNoSlot},
        {0, "Term", 1, &E::ColText, "Term1", false, kNoSlot},
        {0, "Term", 2, &E::ColText, "Term2", false, kNoSlot},
        {0, "Term", 3, &E::ColText, "Term3", false, kNoSlot},
        {0, "Term", 4, &E::ColText, "Term4", false, kNoSlot},
        {0, "Term", 5, &E::ColText, "Term5", false, kNoSlot},
        {0, "Term", 6, &E::ColText, "Term6", false, kNoSlot},
        {0, "Term", 7, &E::ColText, "Term7", false, kNoSlot},
        {0, "Term", 8, &E::ColText, "Term8", false, kNoSlot},
        // The importer takes the meeting days as eight columns of one name.
        {0, "Daymet", 1, &E::ColText, "Daymet", false, kNoSlot},
        {0, "Daymet", 2, &E::ColText, "Daymet", false, kNoSlot},
        {0, "Daymet", 3, &E::ColText, "Daymet", false, kNoSlot},
        {0, "Daymet", 4, &E::ColText, "Daymet", false, kNoSlot},
        {0, "Daymet", 5, &E::ColText, "Daymet", false, kNoSlot},
        {0, "Daymet", 6, &E::ColText, "Daymet", false, kNoSlot},
        {0, "Daymet", 7, &E::ColText, "Daymet", false, kNoSlot},
        {0, "Daymet", 8, &E::ColText, "Daymet", false, kNoSlot},
        {0, "Room", 0, &E::ColText, "SecRoom", false, kNoSlot},
        {0, "Credit", 0, &E::ColText, "SecCredits", false, kNoSlot},
        {0, "Att", 0, &E::ColText, "SecAttVal", false, kNoSlot},
    },
    {},
    0,
    nullptr,
    kNoDistinct,
};

const E::ScheduleExport kCourses = {
    "Courses",
    "Courses.rxf",
    {{"CRV", "courses", false}},
    "Courses: Skipping, missing required table(s).",
    {
        {0, "Cnum", 0, &E::ColText, "CrsKey", true, kNoSlot},
        {0, "Sname", 0, &E::CourseNameField, "CrsName", false, E::kSlotCourseShortName},
        {0, "Lname", 0, nullptr, nullptr, false, E::kSlotCourseLongName},
    },
    {},
    kNoRow,
    nullptr,
    kNoDistinct,
};

// STU is table 0, CRS table 1.
const E::ScheduleExport kStudentSchedules = {
    "Student Schedules",
    "StudentSched.rxf",
    {{"STU", "students", true}, {"CRS", "schedule", false}},
    "Student Schedules: Skipping, missing required table(s).",
    {
        {0, "Inactive", 0, nullptr, nullptr, false, E::kSlotInactive},
        {0, "Snum", 0, &E::StudentKeyField, "StdKey", true, E::kSlotStudentKey},
        {1, "Snum", 0, nullptr, nullptr, true, kNoSlot},
        {1, "Cnum", 0, &E::ColText, "StdSecRef", false, kNoSlot},
        {1, "Term", 0, &E::ColText, "StdSecStartTerm", true, kNoSlot},
    },
    {{"AND", 0, "=", kNoRow, "0", kIfEnrolled}, {"AND", 1, "=", 2, nullptr, kAlways}},
    1,
    &E::IsIncludedStudent,
    kDistinctBeforeStart,
};

const E::ScheduleExport kSectionSchedules = {
    "Section Schedules",
    "SectionSchedule.rxf",
    {{"CRS", "sections", false}},
    "Section Schedules: Skipping, missing required table(s).",
    {
        {0, "Cnum", 0, &E::ColText, "SecKey", false, E::kSlotSectionNumber},
        {0, "Cnum", 0, &E::SectionCourseRefField, "SecCrsRef", false, kNoSlot},
        {0, "Term", 0, &E::ColText, "SecTermRef", true, kNoSlot},
        {0, "Per", 0, &E::ColText, "SecPerRef", true, kNoSlot},
    },
    {},
    0,
    nullptr,
    kDistinctAfterStart,
};

const E::ScheduleExport kCalendar = {
    "Calendar",
    "Calendar.rxf",
    {{"CAL", "calendar", false}},
    "Calendar: Skipping, missing required table(s).",
    {
        {kFixed, "", 0, nullptr, "CalKey", false, kNoSlot},
        {0, "Code", 0, &E::CodeDescriptionField, "CalName", true, kNoSlot},
        {0, "Date", 0, &E::ColDate, "CalDate", false, kNoSlot},
        // Reads the InSchool slot filled two rows below, before the first record is written.
        {0, "Occasion", 0, &E::CalendarDayRefField, "CalDateDayRef", false, kNoSlot},
        {0, "Occasion", 0, &E::ColText, "CalDateDesc", false, kNoSlot},
        {0, "InSchool", 0, &E::ColText, "CalDateAttValue", false, E::kSlotInSchool},
    },
    {},
    kNoRow,
    nullptr,
    kNoDistinct,
};

const E::ScheduleExport kGradeScores = {
    "Grade Scores",
    "GradeScores.rxf",
    {{"GRC", "codes", false}},
    "Grade Scores: GRC does not exist.",
    {
        {0, "Code", 0, &E::GradeScoreKeyField, "GrdScoreKey", false, kNoSlot},
        {0, "Code", 0, &E::ColText, "GrdScoreCode", false, kNoSlot},
        {0, "Note", 0, &E::ColText, "GrdScoreDesc", false, kNoSlot},
    },
    {},
    kNoRow,
    nullptr,
    kNoDistinct,
};

const char *const kGradeField = "#customgradefield";

const E::ScheduleExport kGrades = {
    "Grades",
    "StudentGrades.rxf",
    {{"GRD", "grades", false}},
    "Grades: GRD does not exist.",
    {
        {0, "Year", 0, nullptr, nullptr, true, E::kSlotYear, kQueryOnly},
        {0, "Snum", 0, &E::StudentKeyField, "GrdStdRef", false, E::kSlotStudentKey},
        {0, "Gper", 0, &E::ColText, "GrdBinRef", false, kNoSlot},
        {0, "Cnum", 0, &E::ColText, "GrdSecRef", false, kNoSlot},
        {kFixed, "Percent", 0, nullptr, "GrdKind", false, kNoSlot},
        {0, "qpt_Num", 0, &E::GradeValueField, "GrdValue", false, E::kSlotGradeValue},
        {0, "Code", 1, &E::GradeScoreKeyField, "GrdComment1", false, E::kSlotGradeComment1, kColumn,
         "Comment1", "Cmnt", kGradeField, "NOFORMAT"},
        {0, "Code", 2, &E::GradeScoreKeyField, "GrdComment2", false, E::kSlotGradeComment2, kColumn,
         "Comment2", "Cmnt", kGradeField, "NOFORMAT"},
    },
    {{"", 0, "=", kNoRow, nullptr, kIfSchoolYear}},
    1,
    &E::FilterGradeRow,
    kNoDistinct,
};

const E::ScheduleExport kDisciplineIncidentTypes = {
    "Discipline Incident Types",
    "ConductInType.rxf",
    {{"DII", "incident", false}},
    "Discipline Incident Types: DII does not exist.",
    {
        {0, "Code", 0, &E::ColText, "CndInTypeKey", false, kNoSlot},
        {0, "desc", kDescription, &E::ColText, "CndInTypeName", false, kNoSlot},
        {0, "Demerit", 0, &E::ColText, "CndInTypeDemerits", false, kNoSlot},
        {0, "State", 0, &E::ColText, "CndInTypeStateID", false, kNoSlot},
    },
    {},
    kNoRow,
    nullptr,
    kNoDistinct,
};

// Every incident row carries its outcome, so the outcome types are the distinct pairs.
const E::ScheduleExport kDisciplineOutcomeTypes = {
    "Discipline Outcome Types",
    "ConductOutType.rxf",
    {{"DIH", "conduct", false}},
    "Discipline: Table DIH does not exist.",
    {
        {0, "Dcode", 0, &E::ColText, "CndOutTypeKey", false, kNoSlot},
        {0, "Ddesc", 0, &E::ColText, "CndOutTypeName", false, kNoSlot},
    },
    {},
    kNoRow,
    nullptr,
    kDistinctAfterStart,
};

const E::ScheduleExport kDiscipline = {
    "Discipline",
    "ConductIncident.rxf",
    {{"DIH", "conduct", false}},
    "Discipline: Table DIH does not exist.",
    {
        {0, "inum", 0, &E::DisciplineKeyField, "CndOutKey", true, kNoSlot},
        // Read by the key of the row above, which is written only after every row is declared.
        {0, "Snum", 0, &E::TargetStudentKeyField, "CndOutTargetStdRef", false, E::kSlotStudentKey},
        {0, "icode", 0, &E::ColText, "CndInTypeRef", false, kNoSlot},
        {0, "Date", 0, &E::ColDate, "CndInDate", false, kNoSlot},
        {0, "Time", 0, &E::ColTime, "CndInTime", false, kNoSlot},
        {0, "Tnum", 0, &E::StaffKeyField, "CndInRefererStaffRef", false, kNoSlot},
        {0, "Demerit", 0, &E::ColText, "CndOutDemerits", false, kNoSlot},
        {0, "Dcode", 0, &E::ColText, "CndOutTypeRef", false, kNoSlot},
        {0, "Admnum", 0, &E::StaffKeyField, "CndInRefereeStaffRef", false, kNoSlot},
        {0, "Location", 0, &E::ColNoZero, "CndInRoomRef", false, kNoSlot},
    },
    {},
    1,
    nullptr,
    kNoDistinct,
};

} // namespace

XString ExpEngine::ScheduleColumnName(const char *name, int element) const {
    if (element == kDescription)
        return XString(name) + (m_sqlLayout ? "" : "$");
    if (element == 0)
        return name;
    // Element n of an array: Term$8 in the TopSpeed file, Term_8 in the SQL form.
    return XString(name) + (m_sqlLayout ? "_" : "$") + XString(element);
}

void ExpEngine::ExportScheduleTable(const ScheduleExport &spec) {
    DistinctRows distinct(*this, spec.distinct != kNoDistinct);
    if (spec.distinct == kDistinctBeforeStart)
        distinct.On();
    StartTable(spec.title, spec.file, false);
    if (spec.distinct == kDistinctAfterStart)
        distinct.On();

    std::vector<ODBCTable *> tables;
    for (const SourceTable &source : spec.tables) {
        ODBCTable *table = AddTable(SourceTableName(source.name), source.alias, source.required);
        if (!table) {
            JobLog(7, spec.missingText);
            EndTable();
            return;
        }
        tables.push_back(table);
    }

    std::vector<DataAccessField *> fields;
    for (const Row &row : spec.rows) {
        ODBCTable *table = row.table == kFixed ? nullptr : tables[row.table];
        const XString name =
            row.table == kFixed ? XString(row.name) : ScheduleColumnName(row.name, row.element);
        DataAccessField *field = nullptr;
        if (row.kind == kQueryOnly) {
            field = CheckAndAddField(table, name, row.required);
        } else {
            const ColumnConverter converter =
                row.converter ? MakeConverter(row.converter) : ColumnConverter();
            field = AddCustomExportField(table, name, converter, row.header, row.required, row.customSource,
                                         row.customTitle, row.customKind, row.customExtra,
                                         row.table == kFixed ? kColumnFixedText : 0);
        }
        fields.push_back(field);
        if (row.slot != kNoSlot)
            m_fieldSlots[row.slot] = field;
    }

    for (const Condition &c : spec.conditions) {
        DataAccessField *left = fields[c.left];
        if (c.guard == kIfSchoolYear && m_schoolYear.IsEmpty())
            continue;
        if (c.guard == kIfEnrolled && (!left || m_inactiveDate.IsSet()))
            continue;
        if (c.right != kNoRow)
            AddCondition(c.conjunction, left, c.op, fields[c.right]);
        else
            AddValueCondition(c.conjunction, left, c.op, c.value ? XString(c.value) : m_schoolYear);
    }
    if (spec.orderRow != kNoRow)
        AddOrder(fields[spec.orderRow], false);

    WriteTable(spec.filter ? MakeRowFilter(spec.filter) : RowFilter(), XString());
    EndTable();
}

void ExpEngine::ExportTerms() { ExportScheduleTable(kTerms); }
void ExpEngine::ExportSections() { ExportScheduleTable(kSections); }
void ExpEngine::ExportCourses() { ExportScheduleTable(kCourses); }
void ExpEngine::ExportStudentSchedules() { ExportScheduleTable(kStudentSchedules); }
void ExpEngine::ExportSectionSchedules() { ExportScheduleTable(kSectionSchedules); }
void ExpEngine::ExportCalendar() { ExportScheduleTable(kCalendar); }
void ExpEngine::ExportGradeScores() { ExportScheduleTable(kGradeScores); }
void ExpEngine::ExportGrades() { ExportScheduleTable(kGrades); }
void ExpEngine::ExportDisciplineIncidentTypes() { ExportScheduleTable(kDisciplineIncidentTypes); }
void ExpEngine::ExportDisciplineOutcomeTypes() { ExportScheduleTable(kDisciplineOutcomeTypes); }
void ExpEngine::ExportDiscipline() { ExportScheduleTable(kDiscipline); }
