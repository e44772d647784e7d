// The timetable, grade and discipline tables of the TVK engine: terms, sections, courses, the
// students' and the sections' schedules, the calendar, grade codes, grades, and the discipline
// incident types, outcome types and incidents. Each is one query over one or two TVK tables whose
// records the writer turns into lines, so each is an export-table description.
#include "expengine.h"
#include "exporttablespec.h"

namespace {

using E = ExpEngine;

// The query fields that conditions and orders name.
enum Role {
    // Roles start at 1 because 0 is kNoRole, and must stay below kExportRoleCount (16), the size
    // of the array that holds a table's fields by role.
    kYear = 1,    // the school year of a term or grade
    kInactive,    // STU.Inactive
    kOrderKey,    // the field the table is ordered by
    kScheduleKey, // CRS.Snum
};

// The Year row has no header name and serves the condition. When the engine found a school year,
// say 2024, only terms of that Year are read; otherwise no condition is added and the terms of
// every year are.
const ExportTableSpec kTerms = {
    "Terms",
    "Terms.rxf",
    {{"PTM", "terms"}},
    "Terms: Skipping, missing required table(s).",
    {
        {0, "Year", 0, nullptr, nullptr, kRequiredColumn, E::kSlotYear, kYear},
        {0, "Term", 0, &E::ColText, "TermKey", kRequiredColumn},
        {0, "GDesc", 1, &E::ColText, "TermName"},
        {0, "Sdate", 0, &E::ColDate, "TermStartDate", kRequiredColumn},
        {0, "Edate", 0, &E::ColDate, "TermEndDate", kRequiredColumn},
        {0, "Order", 1, &E::ColText, "TermOrder"},
    },
    {{"", kYear, "=", kNoRole, nullptr, kIfSchoolYear}},
};

// Cnum is read twice, as the section key and as the course reference. Each Term and Daymet element
// is optional and goes together with its header name, so a source with six Term elements yields
// neither Term7 nor Term8 and the other names still line up with their values.
const ExportTableSpec kSections = {
    "Sections",
    "Sections.rxf",
    {{"CRM", "sections"}},
    "Sections: Skipping, missing required table(s).",
    {
        {0, "Cnum", 0, &E::ColText, "SecKey", kColumn, E::kSlotSectionNumber, kOrderKey},
        {0, "Cnum", 0, &E::SectionCourseRefField, "SecCrsRef"},
        {0, "Tnum", 0, &E::StaffKeyField, "SecStaffRef"},
        {0, "Bp", 0, &E::ColText, "Bp"},
        {0, "Tp", 0, &E::ColText, "Tp"},
        {0, "Term", 1, &E::ColText, "Term1"},
        {0, "Term", 2, &E::ColText, "Term2"},
        {0, "Term", 3, &E::ColText, "Term3"},
        {0, "Term", 4, &E::ColText, "Term4"},
        {0, "Term", 5, &E::ColText, "Term5"},
        {0, "Term", 6, &E::ColText, "Term6"},
        {0, "Term", 7, &E::ColText, "Term7"},
        {0, "Term", 8, &E::ColText, "Term8"},
        // The importer takes the meeting days as eight columns of one name.
        {0, "Daymet", 1, &E::ColText, "Daymet"},
        {0, "Daymet", 2, &E::ColText, "Daymet"},
        {0, "Daymet", 3, &E::ColText, "Daymet"},
        {0, "Daymet", 4, &E::ColText, "Daymet"},
        {0, "Daymet", 5, &E::ColText, "Daymet"},
        {0, "Daymet", 6, &E::ColText, "Daymet"},
        {0, "Daymet", 7, &E::ColText, "Daymet"},
        {0, "Daymet", 8, &E::ColText, "Daymet"},
        {0, "Room", 0, &E::ColText, "SecRoom"},
        {0, "Credit", 0, &E::ColText, "SecCredits"},
        {0, "Att", 0, &E::ColText, "SecAttVal"},
    },
    {},
    {kOrderKey},
};

// The Lname row has no header name; it keeps the long name in a slot, filled before the first
// record, so it may stand after Sname. The CrsName column hangs on Sname: a source without it has
// no such column, even if it has Lname.
const ExportTableSpec kCourses = {
    "Courses",
    "Courses.rxf",
    {{"CRV", "courses"}},
    "Courses: Skipping, missing required table(s).",
    {
        {0, "Cnum", 0, &E::ColText, "CrsKey", kRequiredColumn},
        {0, "Sname", 0, &E::CourseNameField, "CrsName", kColumn, E::kSlotCourseShortName},
        {0, "Lname", 0, nullptr, nullptr, kColumn, E::kSlotCourseLongName},
    },
};

// STU is table 0, CRS table 1.
const ExportTableSpec kStudentSchedules = {
    "Student Schedules",
    "StudentSched.rxf",
    {{"STU", "students", true}, {"CRS", "schedule"}},
    "Student Schedules: Skipping, missing required table(s).",
    {
        {0, "Inactive", 0, nullptr, nullptr, kColumn, E::kSlotInactive, kInactive},
        {0, "Snum", 0, &E::StudentKeyField, "StdKey", kRequiredColumn, E::kSlotStudentKey, kOrderKey},
        {1, "Snum", 0, nullptr, nullptr, kRequiredColumn, kNoSlot, kScheduleKey},
        {1, "Cnum", 0, &E::ColText, "StdSecRef"},
        {1, "Term", 0, &E::ColText, "StdSecStartTerm", kRequiredColumn},
    },
    {{"AND", kInactive, "=", kNoRole, "0", kIfNoInactiveDate},
     {"AND", kOrderKey, "=", kScheduleKey, nullptr}},
    {kOrderKey},
    &E::IsIncludedStudent,
    kStopAtMissingSource,
    true,
};

// CRS holds rows per student and section. Leaving Snum out and asking for distinct rows folds
// them: 30 students in one section, term and period give one line. A column that differs by
// student would bring the 30 lines back.
const ExportTableSpec kSectionSchedules = {
    "Section Schedules",
    "SectionSchedule.rxf",
    {{"CRS", "sections"}},
    "Section Schedules: Skipping, missing required table(s).",
    {
        {0, "Cnum", 0, &E::ColText, "SecKey", kColumn, E::kSlotSectionNumber, kOrderKey},
        {0, "Cnum", 0, &E::SectionCourseRefField, "SecCrsRef"},
        {0, "Term", 0, &E::ColText, "SecTermRef", kRequiredColumn},
        {0, "Per", 0, &E::ColText, "SecPerRef", kRequiredColumn},
    },
    {},
    {kOrderKey},
    nullptr,
    kStopAtMissingSource,
    true,
};

// Occasion serves two columns, as day reference and as plain description. Without a condition or
// an order, the records come in whatever order the database returns them.
const ExportTableSpec kCalendar = {
    "Calendar",
    "Calendar.rxf",
    {{"CAL", "calendar"}},
    "Calendar: Skipping, missing required table(s).",
    {
        {kFixedText, "", 0, nullptr, "CalKey"},
        {0, "Code", 0, &E::CodeDescriptionField, "CalName", kRequiredColumn},
        {0, "Date", 0, &E::ColDate, "CalDate"},
        // Reads the InSchool slot filled two rows below, before the first record is written.
        {0, "Occasion", 0, &E::CalendarDayRefField, "CalDateDayRef"},
        {0, "Occasion", 0, &E::ColText, "CalDateDesc"},
        {0, "InSchool", 0, &E::ColText, "CalDateAttValue", kColumn, E::kSlotInSchool},
    },
};

// GrdScoreKey is made by the same converter as GrdComment1 and GrdComment2 of the grades, which
// lets a grade's comment refer to a line here. Changing the converter on one side only breaks that
// link.
const ExportTableSpec kGradeScores = {
    "Grade Scores",
    "GradeScores.rxf",
    {{"GRC", "codes"}},
    "Grade Scores: GRC does not exist.",
    {
        {0, "Code", 0, &E::GradeScoreKeyField, "GrdScoreKey"},
        {0, "Code", 0, &E::ColText, "GrdScoreCode"},
        {0, "Note", 0, &E::ColText, "GrdScoreDesc"},
    },
};

// Year enters the query for the school-year condition and is not written; without a school year,
// no condition limits the years. FilterGradeRow then decides record by record. The two comments
// are elements 1 and 2 of one array column. A GRD table without Year fails the run, while a
// missing GRD table only skips the export.
const ExportTableSpec kGrades = {
    "Grades",
    "StudentGrades.rxf",
    {{"GRD", "grades"}},
    "Grades: GRD does not exist.",
    {
        {0, "Year", 0, nullptr, nullptr, kRequiredQuery, E::kSlotYear, kYear},
        {0, "Snum", 0, &E::StudentKeyField, "GrdStdRef", kColumn, E::kSlotStudentKey, kOrderKey},
        {0, "Gper", 0, &E::ColText, "GrdBinRef"},
        {0, "Cnum", 0, &E::ColText, "GrdSecRef"},
        {kFixedText, "Percent", 0, nullptr, "GrdKind"},
        {0, "qpt_Num", 0, &E::GradeValueField, "GrdValue", kColumn, E::kSlotGradeValue},
        {0, "Code", 1, &E::GradeScoreKeyField, "GrdComment1", kColumn, E::kSlotGradeComment1, kNoRole,
         "Comment1", "Cmnt", kGradeField, "NOFORMAT"},
        {0, "Code", 2, &E::GradeScoreKeyField, "GrdComment2", kColumn, E::kSlotGradeComment2, kNoRole,
         "Comment2", "Cmnt", kGradeField, "NOFORMAT"},
    },
    {{"", kYear, "=", kNoRole, nullptr, kIfSchoolYear}},
    {kOrderKey},
    &E::FilterGradeRow,
};

// The key is the plain text of Code, and the incidents write icode as plain text under
// CndInTypeRef, so both must keep the same converter for the reference to match.
const ExportTableSpec kDisciplineIncidentTypes = {
    "Discipline Incident Types",
    "ConductInType.rxf",
    {{"DII", "incident"}},
    "Discipline Incident Types: DII does not exist.",
    {
        {0, "Code", 0, &E::ColText, "CndInTypeKey"},
        {0, "desc", kDescription, &E::ColText, "CndInTypeName"},
        {0, "Demerit", 0, &E::ColText, "CndInTypeDemerits"},
        {0, "State", 0, &E::ColText, "CndInTypeStateID"},
    },
};

// Every incident row carries its outcome, so the outcome types are the distinct pairs.
const ExportTableSpec kDisciplineOutcomeTypes = {
    "Discipline Outcome Types",
    "ConductOutType.rxf",
    {{"DIH", "conduct"}},
    "Discipline: Table DIH does not exist.",
    {
        {0, "Dcode", 0, &E::ColText, "CndOutTypeKey"},
        {0, "Ddesc", 0, &E::ColText, "CndOutTypeName"},
    },
    {},
    {},
    nullptr,
    kStopAtMissingSource,
    true,
};

// A DIH row holds an incident and its outcome in one, so each line carries both references: icode
// to the incident types, Dcode to the outcome types. Both staff columns use StaffKeyField, as
// SecStaffRef of the sections does, so that staff references are formed alike.
const ExportTableSpec kDiscipline = {
    "Discipline",
    "ConductIncident.rxf",
    {{"DIH", "conduct"}},
    "Discipline: Table DIH does not exist.",
    {
        {0, "inum", 0, &E::DisciplineKeyField, "CndOutKey", kRequiredColumn},
        // Read by the key of the row above, which is written only after every row is declared.
        {0, "Snum", 0, &E::TargetStudentKeyField, "CndOutTargetStdRef", kColumn, E::kSlotStudentKey,
         kOrderKey},
        {0, "icode", 0, &E::ColText, "CndInTypeRef"},
        {0, "Date", 0, &E::ColDate, "CndInDate"},
        {0, "Time", 0, &E::ColTime, "CndInTime"},
        {0, "Tnum", 0, &E::StaffKeyField, "CndInRefererStaffRef"},
        {0, "Demerit", 0, &E::ColText, "CndOutDemerits"},
        {0, "Dcode", 0, &E::ColText, "CndOutTypeRef"},
        {0, "Admnum", 0, &E::StaffKeyField, "CndInRefereeStaffRef"},
        {0, "Location", 0, &E::ColNoZero, "CndInRoomRef"},
    },
    {},
    {kOrderKey},
};

} // namespace

void ExpEngine::ExportTerms() { ExportTable(kTerms); }
void ExpEngine::ExportSections() { ExportTable(kSections); }
void ExpEngine::ExportCourses() { ExportTable(kCourses); }
// STU and CRS are matched on Snum: a student with five different CRS rows gives up to five lines,
// one with none gives no line. The condition Inactive = 0 is added only when the run gives no
// inactive date; IsIncludedStudent is the row filter in either case. A missing STU fails the run,
// a missing CRS only skips the table.
void ExpEngine::ExportStudentSchedules() { ExportTable(kStudentSchedules); }
void ExpEngine::ExportSectionSchedules() { ExportTable(kSectionSchedules); }
void ExpEngine::ExportCalendar() { ExportTable(kCalendar); }
void ExpEngine::ExportGradeScores() { ExportTable(kGradeScores); }
void ExpEngine::ExportGrades() { ExportTable(kGrades); }
void ExpEngine::ExportDisciplineIncidentTypes() { ExportTable(kDisciplineIncidentTypes); }
// Distinct works on code and text together: code 5 with "Detention" on some rows and "Lunch
// detention" on others gives two lines with key 5.
void ExpEngine::ExportDisciplineOutcomeTypes() { ExportTable(kDisciplineOutcomeTypes); }
void ExpEngine::ExportDiscipline() { ExportTable(kDiscipline); }
