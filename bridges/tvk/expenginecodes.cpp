// The look-ups the engine builds before any export table: the TVK code tables from ZCD, the students
// and staff the run exports (with their substitute keys when keys are masked) and the students'
// display names. Each is a writer table without a file whose rows stay in memory.
#include "bridgebase.h"
#include "expengine.h"
#include "odbcfield.h"
#include "odbctable.h"
#include "xstringpair.h"

namespace {

// A TVK code is named in ZCD by the source table ("file") and column ("field") it belongs to; the
// position of the pair in this table is the index of its code table.
struct CodeTableRow {
    const char *file;
    const char *field;
};

const CodeTableRow kCodeTables[ExpEngine::kCodeTableCount] = {
    {"stu", "citizen"},     {"stu", "language"},
    {"stu", "lep"},         {"stu", "liveswith"},
    {"stu", "lunch"},       {"stu", "migrant"},
    {"stu", "nationality"}, {"stu", "race"},
    {"stu", "sp_educ"},     {"stu", "tcode"},
    {"sct", "type"},        {"aci", "code"},
    {"all", "county"},      {"atl", "1"},
    {"atl", "2"},           {"atl", "3"},
    {"atl", "4"},           {"atl", "5"},
    {"atl", "6"},           {"atl", "7"},
    {"atl", "8"},           {"atl", "9"},
    {"atl", "10"},          {"atl", "11"},
    {"atl", "12"},          {"atl", "13"},
    {"atl", "14"},          {"atl", "15"},
    {"atl", "16"},          {"atl", "17"},
    {"atl", "18"},          {"atl", "19"},
    {"atl", "20"},          {"atl", "21"},
    {"atl", "22"},          {"atl", "23"},
    {"atl", "24"},          {"atx", "code"},
    {"crv", "type"},        {"dgp", "code"},
    {"dih", "dcode"},       {"dii", "state"},
    {"dix", "code"},        {"fam", "type"},
    {"mev", "code"},        {"ptm", "schedule_typ"},
    {"stg", "education"},   {"stg", "relation"},
    {"swd", "code"},        {"sys", "school_type"},
    {"udc", "1"},           {"uf1", "1"},
    {"uf1", "10"},          {"uf1", "11"},
    {"uf1", "7"},           {"uf1", "8"},
};

} // namespace

void ExpEngine::ClearCodeTables() {
    DeleteXStringPairVector(&m_includedStudents);
    DeleteXStringPairVector(&m_includedStaff);
    DeleteXStringPairVector(&m_studentNames);
    for (XVector *table : m_codeTables)
        DeleteXStringPairVector(table);
}

int ExpEngine::CodeTableIndex(const XString &file, const XString &field) {
    for (int i = 0; i < kCodeTableCount; ++i)
        if (file.CompareNoCase(kCodeTables[i].file) == 0 && field.CompareNoCase(kCodeTables[i].field) == 0)
            return i;
    return -1;
}

void ExpEngine::BuildCodeTable() {
    StartTable("General Codes", "", false);
    ODBCTable *codes = AddTable(SourceTableName("ZCD"), "codes", false);
    if (!codes) {
        JobLog(7, "BuildCode Table: ZCD does not exist.");
        EndTable();
        return;
    }
    ODBCField *file = AddExportField(codes, "file", ColumnConverter(), nullptr, true);
    ODBCField *field = AddExportField(codes, "field", ColumnConverter(), nullptr, true);
    ODBCField *code = AddExportField(codes, "code", ColumnConverter(), nullptr, true);
    ODBCField *desc = AddExportField(codes, m_sqlLayout ? "desc" : "desc$", ColumnConverter(), nullptr, true);
    AddExportField(codes, "class", ColumnConverter(), nullptr, false);
    AddExportField(codes, "state", ColumnConverter(), nullptr, false);

    if (OpenTable()) {
        for (bool more = GetFirstRecord(); more; more = NextRecord()) {
            const XString fileText = GetFieldText(file);
            const XString fieldText = GetFieldText(field);
            const int index = CodeTableIndex(fileText, fieldText);
            if (index < 0) {
                JobLog(8, XString("BuildCode Table: Code for ") + fileText + ":" + fieldText + " not found.");
                continue;
            }
            AddPair(*m_codeTables[index], GetFieldText(code), GetFieldText(desc));
        }
    }
    EndTable();
}

DataAccessField *ExpEngine::AddMaskField(ODBCTable *table, const XString &name) {
    if (name.IsEmpty())
        return nullptr;
    if (!IsPlainColumnName(name)) {
        JobLog(7, XString("Mask field name is not a plain column name, not used: ") + name);
        return nullptr;
    }
    return AddExportField(table, name, ColumnConverter(), nullptr, false);
}

XString ExpEngine::SubstituteKey(bool mask, DataAccessField *maskField) {
    if (!mask)
        return XString();
    XString key;
    if (maskField)
        key = GetFieldText(maskField);
    if (key.IsEmpty())
        key = BuildNameDobKey();
    return key;
}

void ExpEngine::BuildIncludedStudentsLUT() {
    StartTable("Student Inclusion", "", false);
    ODBCTable *students = AddTable(SourceTableName("STU"), "students", true);

    m_fieldSlots[kSlotSN] = AddExportField(students, "SN", ColumnConverter(), nullptr, false);
    m_fieldSlots[kSlotInactive] = AddExportField(students, "Inactive", ColumnConverter(), nullptr, false);
    DataAccessField *key = AddExportField(students, "SNum", ColumnConverter(), nullptr, false);
    m_fieldSlots[kSlotStudentKey] = key;
    DataAccessField *maskField = AddMaskField(students, m_studentMaskField);
    AddExportField(students, "SName", MakeConverter(&ExpEngine::FormatFullName), "StdFullName", false);
    m_fieldSlots[kSlotFName] = AddExportField(students, "FName", ColumnConverter(), nullptr, false);
    m_fieldSlots[kSlotMName] = AddExportField(students, "MName", ColumnConverter(), nullptr, false);
    m_fieldSlots[kSlotLName] = AddExportField(students, "LName", ColumnConverter(), nullptr, false);
    m_fieldSlots[kSlotSName] = AddExportField(students, "SName", ColumnConverter(), nullptr, false);
    m_fieldSlots[kSlotDob] = AddExportField(students, "Dob", ColumnConverter(), nullptr, false);
    DataAccessField *withdrawn =
        AddExportField(students, "Wd", MakeConverter(&ExpEngine::ColDate), nullptr, false);

    if (maskField)
        JobLog(8, XString("BuildIncludedStudentsLUT: Trying to use ") + m_studentMaskField + " as StdKey.");

    if (!m_inactiveDate.IsSet() && m_fieldSlots[kSlotInactive])
        JobLog(8, "BuildIncludedStudentsLUT: Filtering on Enrollment Field");
    AddEnrollmentConditions(withdrawn);

    const bool opened = OpenTable();
    DeleteXStringPairVector(&m_includedStudents);
    int records = 0;
    if (opened) {
        for (bool more = GetFirstRecord(); more; more = NextRecord()) {
            ++records;
            if (FormatFullName().IsEmpty() && SlotText(kSlotSName).IsEmpty())
                continue;
            AddPair(m_includedStudents, GetFieldText(key), SubstituteKey(m_maskStudents, maskField));
        }
    }
    JobLog(8, XString("BuildIncludedStudentsLUT: Number of Student Records in STU Table is ") +
                  XString(records));
    JobLog(8, XString("BuildIncludedStudentsLUT: Limiting Output to ") +
                  XString(m_includedStudents.GetCount()) + " Students");
    EndTable();
}

void ExpEngine::AddEnrollmentConditions(DataAccessField *withdrawal) {
    // The OR of the withdrawal conditions is one parenthesised group, also when it is the only
    // condition, so that it never binds to a neighbouring AND.
    DataAccessField *inactive = m_fieldSlots[kSlotInactive];
    XDate dayZero;
    dayZero.SetDayNumber(kTopSpeedDayZero);
    if (!m_inactiveDate.IsSet()) {
        if (inactive)
            AddValueCondition("AND", inactive, "=", "0");
        XDate today;
        today.SetToday();
        AddValueCondition("AND (", withdrawal, ">", SQLDate(today, 0));
        AddValueCondition("OR", withdrawal, "=", SQLDate(dayZero, 0) + ")");
        return;
    }
    // An inactive date adds the students withdrawn on or after it to those never withdrawn and not
    // flagged inactive: (Wd >= date OR (Wd = day 0 AND Inactive = 0)).
    AddValueCondition("AND (", withdrawal, ">=", SQLDate(m_inactiveDate, 0));
    if (!inactive) {
        AddValueCondition("OR", withdrawal, "=", SQLDate(dayZero, 0) + ")");
        return;
    }
    AddValueCondition("OR (", withdrawal, "=", SQLDate(dayZero, 0));
    AddValueCondition("AND", inactive, "=", "0))");
}

void ExpEngine::BuildIncludedStaffLUT() {
    StartTable("Staff Inclusion", "", false);
    ODBCTable *staff = AddTable(SourceTableName("TEA"), "staff", true);

    DataAccessField *key = AddExportField(staff, "Tnum", ColumnConverter(), nullptr, true);
    m_fieldSlots[kSlotStaffKey] = key;
    DataAccessField *maskField = AddMaskField(staff, m_staffMaskField);
    m_fieldSlots[kSlotFName] = AddExportField(staff, "FName", ColumnConverter(), nullptr, false);
    m_fieldSlots[kSlotMName] = AddExportField(staff, "MName", ColumnConverter(), nullptr, false);
    m_fieldSlots[kSlotLName] = AddExportField(staff, "LName", ColumnConverter(), nullptr, false);
    m_fieldSlots[kSlotSName] = AddExportField(staff, "SName", ColumnConverter(), nullptr, false);
    m_fieldSlots[kSlotDob] = AddExportField(staff, "Dob", ColumnConverter(), nullptr, false);

    if (maskField)
        JobLog(8, XString("BuildIncludedStaffLUT: Trying to use ") + m_staffMaskField + " as StaffKey.");

    const bool opened = OpenTable();
    DeleteXStringPairVector(&m_includedStaff);
    if (opened)
        for (bool more = GetFirstRecord(); more; more = NextRecord())
            AddPair(m_includedStaff, GetFieldText(key), SubstituteKey(m_maskStaff, maskField));
    JobLog(8, XString("BuildIncludedStaffLUT: Limiting Output to ") + XString(m_includedStaff.GetCount()) +
                  " Staff");
    EndTable();
}

void ExpEngine::BuildStudentNameList() {
    StartTable("Student Name List", "", false);
    ODBCTable *students = AddTable(SourceTableName("STU"), "students", true);

    m_fieldSlots[kSlotSN] = AddExportField(students, "SN", ColumnConverter(), nullptr, false);
    m_fieldSlots[kSlotInactive] = AddExportField(students, "Inactive", ColumnConverter(), nullptr, false);
    DataAccessField *key = AddExportField(students, "SNum", ColumnConverter(), nullptr, false);
    m_fieldSlots[kSlotStudentKey] = key;
    DataAccessField *last = AddExportField(students, "LName", ColumnConverter(), nullptr, false);
    DataAccessField *first = AddExportField(students, "FName", ColumnConverter(), nullptr, false);
    DataAccessField *full = AddExportField(students, "SName", ColumnConverter(), nullptr, false);

    if (m_fieldSlots[kSlotInactive] && !m_inactiveDate.IsSet())
        AddValueCondition("", m_fieldSlots[kSlotInactive], "=", "0");

    const bool opened = OpenTable();
    DeleteXStringPairVector(&m_studentNames);
    if (opened) {
        for (bool more = GetFirstRecord(); more; more = NextRecord()) {
            XString name = GetFieldText(full);
            if (name.IsEmpty()) {
                name = GetFieldText(last);
                const XString firstName = GetFieldText(first);
                if (!firstName.IsEmpty())
                    name = name.IsEmpty() ? firstName : name + ", " + firstName;
            }
            AddPair(m_studentNames, GetFieldText(key), name);
        }
    }
    EndTable();
}

XString ExpEngine::BuildNameDobKey() {
    XString full = SlotText(kSlotSName), middle = SlotText(kSlotMName), first = SlotText(kSlotFName),
            last = SlotText(kSlotLName);
    full.Trim();
    middle.Trim();
    first.Trim();
    last.Trim();
    const XString born = DateFromDayNumber(m_fieldSlots[kSlotDob]).Format("DDMMMYYYY");

    XString key;
    if (first.IsEmpty() && middle.IsEmpty() && last.IsEmpty()) {
        key = full;
        key.Replace('\'', '_');
        key.Replace('(', '_');
        key.Replace(')', '_');
    } else {
        JoinNonEmpty(key, first, Join(middle, last, "_"), "_");
    }
    key = Join(key, born, "_");
    key.RemoveAll("'");
    return key;
}
