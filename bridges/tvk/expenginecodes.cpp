// The look-ups the engine builds before any export table: the TVK code tables from ZCD, the students
// and staff the run exports (with their substitute keys when keys are masked) and the students'
// display names. Each is a writer table without a file whose rows stay in memory.
#include "bridgebase.h"
#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"
#include "expengine.h"
#include "export/xstringpair.h"
#include "exporttablespec.h"

namespace {

// A TVK code is named in ZCD by the source table ("file") and column ("field") it belongs to; the
// position of the pair in this table is the index of its code table.
struct CodeTableRow {
    const char *file;
    const char *field;
};

// The order is part of the contract: CodeTableIndex returns a position here and BuildCodeTable
// uses it directly on m_codeTables, so moving a row changes which table a code lands in. The
// number of rows has to match kCodeTableCount, since entries left out would hold null pointers
// that CodeTableIndex then compares against.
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

// The look-ups whose query is described; the inclusion look-ups build theirs in code, because the
// name of their mask column comes from the run's parameters.
enum Role { kFile = 1, kField, kCode, kDescriptionText, kInactive, kKey, kLastName, kFirstName, kFullName };

// There is no condition, so one pass reads the whole of ZCD and BuildCodeTable sorts the rows
// itself by file and field. Only the columns with a role can be fetched back through ExportFields;
// "class" and "state" have none and are not read there.
const ExportTableSpec kGeneralCodes = {
    "General Codes",
    "",
    {{"ZCD", "codes"}},
    "BuildCode Table: ZCD does not exist.",
    {
        {0, "file", 0, nullptr, nullptr, kRequiredColumn, kNoSlot, kFile},
        {0, "field", 0, nullptr, nullptr, kRequiredColumn, kNoSlot, kField},
        {0, "code", 0, nullptr, nullptr, kRequiredColumn, kNoSlot, kCode},
        {0, "desc", kDescription, nullptr, nullptr, kRequiredColumn, kNoSlot, kDescriptionText},
        {0, "class", 0, nullptr, nullptr},
        {0, "state", 0, nullptr, nullptr},
    },
};

// The Inactive condition applies only when the run has no inactive date; with a date set, inactive
// students get a name entry too.
const ExportTableSpec kStudentNameList = {
    "Student Name List",
    "",
    {{"STU", "students", true}},
    nullptr,
    {
        {0, "SN", 0, nullptr, nullptr, kColumn, ExpEngine::kSlotSN},
        {0, "Inactive", 0, nullptr, nullptr, kColumn, ExpEngine::kSlotInactive, kInactive},
        {0, "SNum", 0, nullptr, nullptr, kColumn, ExpEngine::kSlotStudentKey, kKey},
        {0, "LName", 0, nullptr, nullptr, kColumn, kNoSlot, kLastName},
        {0, "FName", 0, nullptr, nullptr, kColumn, kNoSlot, kFirstName},
        {0, "SName", 0, nullptr, nullptr, kColumn, kNoSlot, kFullName},
    },
    {{"", kInactive, "=", kNoRole, "0", kIfNoInactiveDate}},
};

} // namespace

// BuildCodeTable only adds to the code tables, whereas the student, staff and name builders empty
// their own list first. Code tables that are to be filled again therefore depend on this call.
void ExpEngine::ClearCodeTables() {
    DeleteXStringPairVector(&m_includedStudents);
    DeleteXStringPairVector(&m_includedStaff);
    DeleteXStringPairVector(&m_studentNames);
    for (XVector *table : m_codeTables)
        DeleteXStringPairVector(table);
}

// Case does not matter, so "STU" with "Race" gives 7, the position of {"stu", "race"}. Both texts
// must match, and -1 means that the engine keeps no table for the pair; callers have to test for
// it before indexing.
int ExpEngine::CodeTableIndex(const XString &file, const XString &field) {
    for (int i = 0; i < kCodeTableCount; ++i)
        if (file.CompareNoCase(kCodeTables[i].file) == 0 && field.CompareNoCase(kCodeTables[i].field) == 0)
            return i;
    return -1;
}

// A missing source or a failed open skips the loop but still reaches EndTable, so the table begun
// by StartTable is closed on each path.
void ExpEngine::BuildCodeTable() {
    StartTable(kGeneralCodes.title, kGeneralCodes.file, false);
    ExportFields f;
    if (DeclareExportQuery(kGeneralCodes, f) && OpenTable()) {
        for (bool more = GetFirstRecord(); more; more = NextRecord()) {
            const XString fileText = GetFieldText(f[kFile]);
            const XString fieldText = GetFieldText(f[kField]);
            const int index = CodeTableIndex(fileText, fieldText);
            // ZCD may name pairs that kCodeTables lacks. Such a row is logged and passed over,
            // because -1 is no valid index into m_codeTables.
            if (index < 0) {
                JobLog(LogLevel::kDebug,
                       XString("BuildCode Table: Code for ") + fileText + ":" + fieldText + " not found.");
                continue;
            }
            AddPair(*m_codeTables[index], GetFieldText(f[kCode]), GetFieldText(f[kDescriptionText]));
        }
    }
    EndTable();
}

// The column name comes from the run's parameters and becomes part of the query, so only a plain
// column name is let through. A null result is a normal outcome: SubstituteKey then builds its key
// from name and birth date.
DataAccessField *ExpEngine::AddMaskField(ODBCTable *table, const XString &name) {
    if (name.IsEmpty())
        return nullptr;
    if (!IsPlainColumnName(name)) {
        JobLog(LogLevel::kInformational,
               XString("Mask field name is not a plain column name, not used: ") + name);
        return nullptr;
    }
    return AddExportField(table, name, ColumnConverter(), nullptr, false);
}

// Works on the current record, so it belongs inside the read loop, after the caller has filled the
// name and birth date slots for its own table. Without masking the result is empty, and the pair
// stored by the caller carries no substitute.
XString ExpEngine::SubstituteKey(bool mask, DataAccessField *maskField) {
    if (!mask)
        return XString();
    XString key;
    if (maskField)
        key = GetFieldText(maskField);
    // The fallback is decided per record: a mask column that exists but is blank for one person
    // still leads to the name and birth date key for that person.
    if (key.IsEmpty())
        key = BuildNameDobKey();
    return key;
}

// Each pair holds the student number as stored in STU and, in a masked run, the key to export in
// its place. The name and Dob slots are filled here because BuildNameDobKey reads its parts from
// them.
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
    // SName is declared a second time without a converter: the slot must give the raw column text,
    // while the declaration above goes through FormatFullName.
    m_fieldSlots[kSlotSName] = AddExportField(students, "SName", ColumnConverter(), nullptr, false);
    m_fieldSlots[kSlotDob] = AddExportField(students, "Dob", ColumnConverter(), nullptr, false);
    DataAccessField *withdrawn =
        AddExportField(students, "Wd", MakeConverter(&ExpEngine::ColDate), nullptr, false);

    if (maskField)
        JobLog(LogLevel::kDebug,
               XString("BuildIncludedStudentsLUT: Trying to use ") + m_studentMaskField + " as StdKey.");

    if (!m_inactiveDate.IsSet() && m_fieldSlots[kSlotInactive])
        JobLog(LogLevel::kDebug, "BuildIncludedStudentsLUT: Filtering on Enrollment Field");
    AddEnrollmentConditions(withdrawn);

    const bool opened = OpenTable();
    // Emptied even when the table could not be opened, so a failed query leaves no students from
    // an earlier build in the list.
    DeleteXStringPairVector(&m_includedStudents);
    int records = 0;
    if (opened) {
        for (bool more = GetFirstRecord(); more; more = NextRecord()) {
            ++records;
            // A row is dropped only if both the formatted name and the raw SName are empty. It has
            // already been counted in records, so the first total logged below includes the
            // nameless rows.
            if (FormatFullName().IsEmpty() && SlotText(kSlotSName).IsEmpty())
                continue;
            AddPair(m_includedStudents, GetFieldText(key), SubstituteKey(m_maskStudents, maskField));
        }
    }
    JobLog(LogLevel::kDebug, XString("BuildIncludedStudentsLUT: Number of Student Records in STU Table is ") +
                                 XString(records));
    JobLog(LogLevel::kDebug, XString("BuildIncludedStudentsLUT: Limiting Output to ") +
                                 XString(m_includedStudents.GetCount()) + " Students");
    EndTable();
}

// Unlike the student list, this one has no enrollment condition and no test for a name: each TEA
// row read is passed to AddPair. It fills the same name and Dob slots, which lets SubstituteKey
// serve both lists.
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
        JobLog(LogLevel::kDebug,
               XString("BuildIncludedStaffLUT: Trying to use ") + m_staffMaskField + " as StaffKey.");

    const bool opened = OpenTable();
    DeleteXStringPairVector(&m_includedStaff);
    if (opened)
        for (bool more = GetFirstRecord(); more; more = NextRecord())
            AddPair(m_includedStaff, GetFieldText(key), SubstituteKey(m_maskStaff, maskField));
    JobLog(LogLevel::kDebug, XString("BuildIncludedStaffLUT: Limiting Output to ") +
                                 XString(m_includedStaff.GetCount()) + " Staff");
    EndTable();
}

// The pairs are keyed by the stored student number, not by the substitute key, even in a masked
// run.
void ExpEngine::BuildStudentNameList() {
    StartTable(kStudentNameList.title, kStudentNameList.file, false);
    ExportFields f;
    DeclareExportQuery(kStudentNameList, f);
    const bool opened = OpenTable();
    DeleteXStringPairVector(&m_studentNames);
    if (opened) {
        for (bool more = GetFirstRecord(); more; more = NextRecord()) {
            XString name = GetFieldText(f[kFullName]);
            // SName wins when present. Otherwise last name "Smith" and first name "Ann" give
            // "Smith, Ann", and a single part stands alone without the comma. With no name at all
            // the student still gets an entry, with an empty text.
            if (name.IsEmpty()) {
                name = GetFieldText(f[kLastName]);
                const XString firstName = GetFieldText(f[kFirstName]);
                if (!firstName.IsEmpty())
                    name = name.IsEmpty() ? firstName : name + ", " + firstName;
            }
            AddPair(m_studentNames, GetFieldText(f[kKey]), name);
        }
    }
    EndTable();
}

// The key depends only on the current record's names and birth date, so an unchanged record yields
// the same key in every run. Changing the order, the separators or the date format here changes
// the keys of people exported before.
XString ExpEngine::BuildNameDobKey() {
    XString full = SlotText(kSlotSName), middle = SlotText(kSlotMName), first = SlotText(kSlotFName),
            last = SlotText(kSlotLName);
    // Trimming comes before the test below, so that name columns holding only blanks count as
    // empty and the full name is used instead.
    full.Trim();
    middle.Trim();
    first.Trim();
    last.Trim();
    const XString born = DateFromDayNumber(m_fieldSlots[kSlotDob]).Format("DDMMMYYYY");

    XString key;
    if (first.IsEmpty() && middle.IsEmpty() && last.IsEmpty()) {
        // The full name is used only when first, middle and last are all empty. Its apostrophes
        // and parentheses become underscores: "O'Brien (Ann)" turns into "O_Brien _Ann_".
        key = full;
        key.Replace('\'', '_');
        key.Replace('(', '_');
        key.Replace(')', '_');
    } else {
        JoinNonEmpty(key, first, Join(middle, last, "_"), "_");
    }
    key = Join(key, born, "_");
    // This affects names built from the parts, where "Ann", "Lee" and "O'Brien" begin the key as
    // "Ann_Lee_OBrien". In a full name the apostrophe has already become an underscore.
    key.RemoveAll("'");
    return key;
}
