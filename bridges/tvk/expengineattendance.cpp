// Attendance reading of the TVK engine: the daily attendance of ATX and the period attendance of ATP
// go into the local attendance cache, from which the changed records later reach the update file;
// and the "Attendance Codes" table, the daily codes written once as a file the user then owns.
#include "expengine.h"
#include "exporttablespec.h"

#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"

namespace {

// What sets the three readers apart. The period readers share ATP: rows with a section number are
// attendance by section, rows with section "0" attendance by period.
enum SectionColumn {
    kNoSection,     // daily: ATX has no section number
    kSectionRef,    // the section number is the time frame "AttSecRef"
    kPeriodByPeriod // the section number only selects the rows; the period is the time frame
};

struct AttendanceReader {
    const char *cacheTable;
    const char *sourceTable;
    const char *missingText;
    SectionColumn section;
    const char *sectionOperator; // the condition on "Cnum"; unused for daily attendance
};

const AttendanceReader kAttendanceReaders[] = {
    {"DAILY_ATT", "ATX", "Daily Attendance: ATX does not exist.", kNoSection, nullptr},
    {"PERIOD_ATT", "ATP", "Period Attendance: ATP does not exist.", kSectionRef, "<>"},
    {"PERIOD_ATT", "ATP", "Period Attendance: ATP does not exist.", kPeriodByPeriod, "="},
};

// The leading text of "AttCodes.rxf": how the user may change the codes, and that the file is theirs
// from now on. The trailing blanks of some lines are part of the text.
const char *const kAttendanceCodesInstructions =
    "////////////////////////////////////////////////////////////////////////////////////////////////\r\n"
    "// Attendance Codes\r\n"
    "//\r\n"
    "// Instructions:\r\n"
    "//\r\n"
    "// To include user-defined values for these fields in the export:\r\n"
    "//\t1. a)  Find the Code/Key representing the field you wish to change from the list below.  \r\n"
    "//\t   b)  Or enter a new Code/Key representing the field you wish to define.  \r\n"
    "//\t       This Code must be found within the database or no entries will be associated with it.  \r\n"
    "//\t2. Change the values associated with that key to appropriate values.\r\n"
    "//\t        See the User Guide Chapter 4: Customizing the Export for more information.\r\n"
    "//\r\n"
    "//  IMPORTANT: Once this file has been generated it will no longer be updated by the values in\r\n"
    "//             the Database.  If you need to update the list of Codes, or their values based on \r\n"
    "//             the values in the Database you will need to rename or delete this file.\r\n"
    "//             Be aware that if you do not re-enter any values that were changed previously.\r\n"
    "//             you may lose that information.\r\n"
    "//\r\n";

// The daily codes of ZCD; the user owns the file once it is written.
enum Role { kFile = 1, kField };

const ExportTableSpec kAttendanceCodes = {
    "Attendance Codes",
    "AttCodes.rxf",
    {{"ZCD", "codes"}},
    "Attendance Codes Table: ZCD does not exist.",
    {
        {0, "File", 0, nullptr, nullptr, kRequiredQuery, kNoSlot, kFile},
        {0, "Field", 0, nullptr, nullptr, kRequiredQuery, kNoSlot, kField},
        {0, "Code", 0, &ExpEngine::ColText, "AttCodeKey", kRequiredColumn},
        {0, "desc", kDescription, &ExpEngine::ColText, "AttCodeDesc", kRequiredColumn},
        {0, "Class", 0, &ExpEngine::ExcusedFlagField, "AttCodeExcused", kRequiredColumn},
        {0, "Code", 0, &ExpEngine::AbsentFlagField, "AttCodeAbs", kRequiredColumn},
        {0, "Code", 0, &ExpEngine::TardyFlagField, "AttCodeTardy", kRequiredColumn},
    },
    {{"", kFile, "=", kNoRole, "'atx'"}, {"AND", kField, "=", kNoRole, "'code'"}},
    {},
    nullptr,
    kStopAtMissingSource,
    true,
    false,
    nullptr,
    kAttendanceCodesInstructions,
    true,
};

} // namespace

void ExpEngine::ReadDailyAttendance(XDate &schoolStart, XDate &schoolEnd) {
    ReadAttendanceTable(0, schoolStart, schoolEnd);
}

void ExpEngine::ReadSectionAttendance(XDate &schoolStart, XDate &schoolEnd) {
    ReadAttendanceTable(1, schoolStart, schoolEnd);
}

void ExpEngine::ReadPeriodAttendance(XDate &schoolStart, XDate &schoolEnd) {
    ReadAttendanceTable(2, schoolStart, schoolEnd);
}

void ExpEngine::ReadAttendanceTable(int reader, XDate &schoolStart, XDate &schoolEnd) {
    const AttendanceReader &r = kAttendanceReaders[reader];
    StartAttTable(r.cacheTable, false, false);
    // The cache table's header is current now; its query starts empty.
    ClearColumnSpecs();

    ODBCTable *attendance = AddTable(SourceTableName(r.sourceTable), "attendance", false);
    ODBCTable *students = AddTable(SourceTableName("STU"), "students", true);
    if (!attendance) {
        JobLog(LogLevel::kInformational, r.missingText);
        EndTable();
        return;
    }

    m_fieldSlots[kSlotInactive] = CheckAndAddField(students, "Inactive", false);
    ODBCField *studentKey = CheckAndAddField(students, "Snum", true);
    AddExportField(attendance, "Date", MakeConverter(&ExpEngine::ColDate), "AttDate");
    ODBCField *attendanceKey =
        AddExportField(attendance, "Snum", MakeConverter(&ExpEngine::StudentKeyField), "AttStdRef");
    m_fieldSlots[kSlotStudentKey] = attendanceKey;

    ODBCField *section = nullptr;
    ColumnConverter codeConverter = MakeConverter(&ExpEngine::ColText);
    switch (r.section) {
    case kNoSection:
        break;
    case kSectionRef:
        section = AddExportField(attendance, "Cnum", MakeConverter(&ExpEngine::ColText), "AttSecRef", true);
        break;
    case kPeriodByPeriod:
        section = CheckAndAddField(attendance, "Cnum", true);
        AddExportField(attendance, "Period", MakeConverter(&ExpEngine::ColText), "AttPerRef");
        // ATP's codes have no code table, so the description is the code; a code "0" records no
        // absence and gives no cache row.
        codeConverter = [this] {
            XString code = CodeDescriptionField();
            return code == "0" ? XString() : code;
        };
        break;
    }
    AddExportField(attendance, "Code", codeConverter, "AttAttCodeRef");
    AddExportField(attendance, "Atype", MakeConverter(&ExpEngine::ExcusedFlagField), "AttExcused");
    SetAltChangeDateField(CheckAndAddField(attendance, "cng_Date", false));
    SetChangeDateField(CheckAndAddField(attendance, "cre_Date", false));

    AddCondition("", attendanceKey, "=", studentKey);
    if (section)
        AddValueCondition("AND", section, r.sectionOperator, "0");
    if (m_fieldSlots[kSlotInactive] && !m_inactiveDate.IsSet())
        AddValueCondition("AND", m_fieldSlots[kSlotInactive], "=", "0");
    AddOrder(attendanceKey);

    // A masked run leaves out the rows of students without a substitute key before they reach the
    // cache, so no stored student number gets into the cache or the update files.
    WriteAttendanceTable(schoolStart, schoolEnd,
                         m_maskStudents ? MakeRowFilter(&ExpEngine::IsIncludedStudent) : RowFilter(), false);
    EndTable();
}

void ExpEngine::ExportAttendanceCodes() { ExportTable(kAttendanceCodes); }
