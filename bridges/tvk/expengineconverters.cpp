// The value converters and row filters of the TVK engine: the texts the writer asks for column by
// column, the TopSpeed date and time numbers, the full-name rule, key masking, code descriptions and
// the phone-number checks. Converters read other columns of the current record through the field
// slots each table fills while it declares its query.
#include "expengine.h"

#include "bridgebase.h"
#include "dataaccess/dataaccessfield.h"
#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"
#include "export/xstringpair.h"
#include "libraries/core/xexception.h"

#include <cstdint>

namespace {

// Where the element number of an SQL-form array column begins: the position of the last "_" when
// only digits follow it ("Sp_Educ_03" gives 7), else the length (the name is no array element).
int SqlElementSuffixStart(const XString &field) {
    int end = field.GetLength();
    int i = end;
    while (i > 0 && *field[i - 1] >= '0' && *field[i - 1] <= '9')
        --i;
    return (i < end && i > 1 && *field[i - 1] == '_') ? i - 1 : end;
}

// Attendance codes that mark a late arrival rather than an absence.
bool IsTardyCode(const XString &code) { return code == "T" || code == "TE" || code == "TU"; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr int kHundredthsPerDay = 24 * 60 * 60 * 100;

} // namespace

XString ExpEngine::GetFieldText(DataAccessField *field) {
    XString text = ODBCDataAccess::GetFieldText(field);
    text.Replace('"', ' ');
    return text;
}

XString ExpEngine::ColText() {
    XString text = DataAccessBase::ColText();
    text.Replace('"', ' ');
    return text;
}

XString ExpEngine::ColDate() {
    bool hasColumn = false;
    DataAccessField *field = CurrentField(hasColumn);
    if (!hasColumn)
        return XString();
    return DateFromDayNumber(field).Format(GetDateFormat());
}

XString ExpEngine::ColTime() {
    bool hasColumn = false;
    DataAccessField *field = CurrentField(hasColumn);
    if (!hasColumn)
        return XString();
    return TimeFromTpsTime(field).Format(GetTimeFormat());
}

XDate ExpEngine::DateFromDayNumber(DataAccessField *field) {
    XDate date;
    if (!field)
        return date;
    const int value = GetIntValue(field);
    if (value == 0)
        return date;
    // A day number beyond the calendar the import files can write (four-digit years, no day before
    // XDate's first) names no real date.
    static const int lastDay = [] {
        XDate last;
        last.SetYMD(9999, 12, 31);
        return last.GetDayNumber();
    }();
    const int64_t day = static_cast<int64_t>(value) + kTopSpeedDayZero;
    if (day < 0 || day > lastDay)
        return date;
    date.SetDayNumber(static_cast<int>(day));
    return date;
}

XTime ExpEngine::TimeFromTpsTime(DataAccessField *field) {
    XTime time;
    if (!field)
        return time;
    const int value = GetIntValue(field);
    if (value == 0)
        return time;
    // Hundredths of a second after midnight; a value outside one day is no time of day (the clock
    // layout would show "24:00:00" or a negative second).
    if (value < 0 || value >= kHundredthsPerDay)
        return time;
    time.Set(value * 10);
    return time;
}

XString ExpEngine::FormatFullName() {
    XString full = SlotText(kSlotSName);
    XString first = SlotText(kSlotFName);
    XString last = SlotText(kSlotLName);
    XString middle = SlotText(kSlotMName);
    full.Trim();
    first.Trim();
    last.Trim();
    middle.Trim();
    if (first.IsEmpty() && middle.IsEmpty() && last.IsEmpty())
        return XString();
    if (!full.IsEmpty())
        return full;
    // A composed name tells the reader of the import how names are laid out.
    SetNameFormat("L, F M");
    return Join(last, Join(first, middle, " "), ", ");
}

// Under masking a key without a substitute (a student the run does not include, a staff key that
// no TEA row holds) is written empty: the stored key must not reach the import folder, and every
// reference has to carry the substitute its key carries.
XString ExpEngine::StudentKeyField() {
    const XString key = SlotText(kSlotStudentKey);
    if (!m_maskStudents)
        return key;
    const XString *substitute = FindPair(m_includedStudents, key);
    return substitute ? *substitute : XString();
}

XString ExpEngine::StaffKeyValue(DataAccessField *field) {
    const XString key = field ? GetFieldText(field) : ColText();
    if (m_maskStaff) {
        if (const XString *substitute = FindPair(m_includedStaff, key))
            return *substitute;
    }
    return key;
}

XString ExpEngine::StaffKeyField() {
    const XString key = ColText();
    if (!m_maskStaff)
        return key;
    const XString *substitute = FindPair(m_includedStaff, key);
    return substitute ? *substitute : XString();
}

XString ExpEngine::StaffRefNoZeroField() { return m_maskStaff ? StaffKeyField() : ColNoZero(); }

XString ExpEngine::TargetStudentKeyField() { return IsIncludedStudent() ? StudentKeyField() : XString(); }

XString ExpEngine::NextMedHistKey() {
    ++m_medHistKey;
    return XString(m_medHistKey);
}

XString ExpEngine::PhoneWithAreaCodeField() {
    const XString area = SlotText(kSlotAreaCode);
    XString phone = SlotText(kSlotPhone);
    if (!area.IsEmpty())
        phone = area + phone;
    return FormatPhone(phone);
}

XString ExpEngine::CourseNameField() {
    XString name = SlotText(kSlotCourseShortName);
    if (name.IsEmpty())
        name = SlotText(kSlotCourseLongName);
    return name;
}

XString ExpEngine::SectionCourseRefField() {
    XString section = SlotText(kSlotSectionNumber);
    section.Truncate(section.Find('.'));
    return section;
}

XString ExpEngine::PhoneValueTypeField() {
    const XString type = SlotText(kSlotContactType);
    if (type.CompareNoCase("CELL") == 0 || type.CompareNoCase("WORK") == 0)
        return XString("PHONE");
    return type;
}

XString ExpEngine::PhoneValueField() {
    XString value = SlotText(kSlotContactValue);
    const XString type = SlotText(kSlotContactType);
    if (type.CompareNoCase("PHONE") == 0 || type.CompareNoCase("WORK") == 0 ||
        type.CompareNoCase("CELL") == 0) {
        value.Replace('/', '-');
        return FormatPhone(value);
    }
    return value;
}

XString ExpEngine::ComKindField() {
    const XString type = SlotText(kSlotContactType);
    const XString value = SlotText(kSlotContactValue);
    const XString priority = SlotText(kSlotContactPriority);
    if (type.IsEmpty() && value.IsEmpty() && priority.IsEmpty())
        return XString();
    return Join(Join("Contact", type, " "), priority, " ");
}

namespace {

// The text of the current column's field; a read that finds no value (a field the record lacks, a
// value the driver refused to convert) gives "" (only the converters whose rule says so guard their
// read). A read the driver failed is no answer: it goes on, and the table and the run fail with it.
XString GuardedColumnFieldText(ExpEngine &engine, DataAccessField *field) {
    try {
        return engine.GetFieldText(field);
    } catch (const XException &e) {
        if (!ODBCDataAccess::IsNoValueFailure(e))
            throw;
        return XString();
    }
}

} // namespace

XString ExpEngine::GradeValueField() {
    bool hasColumn = false;
    XString value = GuardedColumnFieldText(*this, CurrentField(hasColumn));
    value.RemoveAll(".0000");
    return value;
}

XString ExpEngine::GradeScoreKeyField() {
    bool hasColumn = false;
    const XString code = GuardedColumnFieldText(*this, CurrentField(hasColumn));
    if (code.IsEmpty())
        return code;
    return "gs_" + code;
}

XString ExpEngine::DisciplineKeyField() {
    // Built from the student key as the student tables write it, so a masked run never carries the
    // stored number as the first part of an incident key.
    const XString student = StudentKeyField();
    bool hasColumn = false;
    const XString incident = GuardedColumnFieldText(*this, CurrentField(hasColumn));
    if (incident.IsEmpty())
        return student;
    return student + "_" + incident;
}

XString ExpEngine::AbsentFlagField() { return XString(IsTardyCode(ColText()) ? "0" : "1"); }

XString ExpEngine::TardyFlagField() { return XString(IsTardyCode(ColText()) ? "1" : "0"); }

XString ExpEngine::ExcusedFlagField() { return XString(ColText() == "E" ? "Y" : "N"); }

namespace {

// The description of a code in the code table of that index; the code itself when no table (index
// -1) or description exists; "" for a description (or code) of exactly "0".
XString DescribeCode(const XVector *const *tables, int index, const XString &code,
                     const XString *(*find)(const XVector &, const XString &)) {
    if (index < 0)
        return code;
    const XString *description = find(*tables[index], code);
    XString result = description ? *description : code;
    if (result == "0")
        return XString();
    return result;
}

} // namespace

int ExpEngine::CodeTableOf(DataAccessField *current) {
    if (m_codeTableOfFieldGeneration != QueryModelGeneration() ||
        m_codeTableOfFieldSqlLayout != m_sqlLayout) {
        m_codeTableOfField.clear();
        m_codeTableOfFieldGeneration = QueryModelGeneration();
        m_codeTableOfFieldSqlLayout = m_sqlLayout;
    }
    for (const CodeTableOfField &known : m_codeTableOfField)
        if (known.field == current)
            return known.index;
    XString file, field;
    if (ODBCField *odbc = dynamic_cast<ODBCField *>(current))
        file = odbc->GetTable().GetName();
    if (current) {
        field = current->GetName();
        // TopSpeed array elements ("sp_educ$3") share the code table of their column.
        field.Truncate(field.Find('$'));
        // So do the elements of the SQL form ("Sp_Educ_03"), whose number follows the last "_".
        if (m_sqlLayout)
            field.Truncate(SqlElementSuffixStart(field));
    }
    const int index = CodeTableIndex(file, field);
    m_codeTableOfField.push_back({current, index});
    return index;
}

XString ExpEngine::CodeDescriptionField() {
    bool hasColumn = false;
    DataAccessField *current = CurrentField(hasColumn);
    const int index = CodeTableOf(current);
    const XString code = GuardedColumnFieldText(*this, current);
    return DescribeCode(m_codeTables, index, code, &ExpEngine::FindPair);
}

XString ExpEngine::SpecialEdField() { return CodeDescriptionField(); }

XString ExpEngine::RelationDescriptionField() {
    bool hasColumn = false;
    const XString code = GuardedColumnFieldText(*this, CurrentField(hasColumn));
    static const int relationTable = CodeTableIndex("stg", "relation");
    return DescribeCode(m_codeTables, relationTable, code, &ExpEngine::FindPair);
}

XString ExpEngine::GuardianRelationField() {
    XString relation = RelationDescriptionField();
    return relation.IsEmpty() ? XString("Guardian") : relation;
}

XString ExpEngine::EmergencyRelationField() {
    XString relation = RelationDescriptionField();
    return relation.IsEmpty() ? XString("Emergency") : relation;
}

XString ExpEngine::CalendarDayRefField() {
    if (SlotText(kSlotInSchool) == "0")
        return XString();
    return ColText();
}

bool ExpEngine::IsIncludedStudent() {
    return FindPair(m_includedStudents, SlotText(kSlotStudentKey)) != nullptr;
}

bool ExpEngine::FilterGradeRow() {
    return IsIncludedStudent() &&
           (!SlotText(kSlotGradeValue).IsEmpty() || !SlotText(kSlotGradeComment1).IsEmpty() ||
            !SlotText(kSlotGradeComment2).IsEmpty());
}

bool ExpEngine::FilterHospitalRow() {
    return IsIncludedStudent() && (!SlotText(kSlotHospital).IsEmpty() || !SlotText(kSlotPhone).IsEmpty());
}

bool ExpEngine::FilterDoctorRow() {
    return IsIncludedStudent() && (!SlotText(kSlotDoctorName).IsEmpty() || !SlotText(kSlotPhone).IsEmpty());
}

void ExpEngine::ValidatePhoneNumber(XString &rest, XString &first) {
    const int slash = rest.Find('/');
    if (slash < rest.GetLength()) {
        first = rest.Left(slash);
        rest = rest.Mid(slash + 1);
    } else {
        first = rest;
        rest = XString();
    }
    // Only the number taken off is checked; a bad one is still used.
    if (!IsValidPhoneNumber(first))
        JobLog(LogLevel::kInformational, "Phone Number: " + first + " not valid format.");
}

bool IsValidPhoneNumber(const XString &text) {
    const int length = text.GetLength();
    if (length >= 22)
        return false;
    if (IsAllDigits(text))
        return length == 7 || length == 10 || length == 14;

    // Mode 0: plain groups (555-555-1234), 1: after an area code in parentheses ((555) 555-1234),
    // 2: after a hyphen at position 8. The separators are accepted only where these shapes put them.
    int mode = 0;
    int p = 0;
    for (int i = 0; i < length; ++i, ++p) {
        const char c = *text[i];
        if (IsDigit(c))
            continue;
        bool accepted = false;
        switch (c) {
        case '(':
            accepted = p == 0;
            break;
        case ')':
            accepted = p == 4;
            mode = 1;
            break;
        case '-':
            if (p == 2) {
                accepted = true;
                p = 0; // counted up with the loop: the next character is position 1
            } else if (mode == 0 && (p == 3 || p == 7)) {
                accepted = true;
            } else if (mode == 1 && (p == 5 || p == 9)) {
                accepted = true;
            } else if (p == 8) {
                accepted = true;
                mode = 2;
            }
            break;
        case ' ':
            accepted = (mode == 0 && (p == 3 || p == 7 || p == 12 || p == 14)) ||
                       (mode == 1 && (p == 5 || p == 9 || p == 14)) || (mode == 2 && p == 14);
            break;
        case 'x':
            accepted = (mode == 0 && p == 12) || (mode == 1 && p == 14) || (mode == 2 && p == 13);
            break;
        default:
            break;
        }
        if (!accepted)
            return false;
    }
    return true;
}
