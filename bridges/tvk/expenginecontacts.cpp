// The contact tables of the TVK engine: the guardians, emergency contacts and doctors that STG keeps
// as two-element array columns per student, the family contacts of FAM and PEO, and the phone
// numbers of students, staff and contacts from SCT. Each table is described as data (its source
// tables, columns, conditions and order) and declared by one builder; "Student Contact Phone" writes
// its own file because one contact gives a varying number of lines.
#include "expengine.h"

#include "odbcfield.h"
#include "odbctable.h"
#include "xtextfile.h"

#include <iterator>
#include <vector>

namespace {

using Converter = XString (ExpEngine::*)();
using Filter = bool (ExpEngine::*)();

// The query fields that conditions and orders name, besides what the field slots hold.
enum Role {
    kNoRole,
    kInactive,      // STU.Inactive: the enrollment condition, only without an inactive date
    kStudentKey,    // STU.Snum
    kGuardianKey,   // STG.Snum
    kNameColumn,    // the STG name column that a guardian or emergency table requires
    kFamilyStudent, // FAM.Snum
    kFamilyPerson,  // FAM.Pnum
    kPersonKey,     // PEO.Pnum
    kPhoneOwner,    // SCT.Num
    kPhoneWho,      // SCT.Who
    kStaffKey,      // TEA.Tnum
    kRoleCount
};

constexpr int kFixed = -1; // a column of fixed text, without a table
constexpr int kNoSlot = -1;

struct ExportColumn {
    int table;        // index into the export's tables, or kFixed
    const char *name; // column name (the array's name for an array column) or the fixed text;
                      // null for the fixed "ConKey" text of the member
    bool array;       // an STG array column: the member's element is appended in the layout's form
    Converter converter;
    const char *header; // null: a query field without an output column
    bool required;
    int slot;
    Role role;
    const char *customSource = nullptr;
    const char *customTitle = nullptr;
    const char *customKind = nullptr;
    const char *customExtra = nullptr;
};

struct SourceTable {
    const char *name;
    const char *alias;
    bool required;
    const char *missingText; // null: the export's own text
};

// A field-to-field condition names a right role; a value condition names the value.
struct QueryCondition {
    const char *conjunction;
    Role left;
    const char *op;
    Role right;
    const char *value;
};

struct ExportSpec {
    const char *title;
    const char *file;
    std::vector<SourceTable> tables;
    // true: each table is tested as it is added, so a missing one stops before the next is added;
    // false: all are added first (a missing required one fails the run before any text is logged).
    bool testEachTable;
    const char *missingText;
    std::vector<const std::vector<ExportColumn> *> columns;
    const char *nameMissingText; // for a table with a kNameColumn row
    std::vector<QueryCondition> conditions;
    std::vector<Role> orders;
    Filter filter;
};

// ---------------------------------------------------------------------------------------------
// Guardians, emergency contacts and doctors: one STG row per student, two elements per array.

const char *const kComField = "#customcomfield";

// Rows shared by the six STG tables; STG is table 0, STU table 1.
const std::vector<ExportColumn> kStgKeyColumns = {
    {1, "Inactive", false, nullptr, nullptr, false, ExpEngine::kSlotInactive, kInactive},
    {1, "Snum", false, &ExpEngine::StudentKeyField, "ConStdRef", true, ExpEngine::kSlotStudentKey,
     kStudentKey},
    {0, "Snum", false, nullptr, nullptr, true, kNoSlot, kGuardianKey},
};

const std::vector<ExportColumn> kGuardianColumns = {
    {kFixed, nullptr, false, nullptr, "ConKey", false, kNoSlot, kNoRole},
    {kFixed, "Other", false, nullptr, "ConType", false, kNoSlot, kNoRole},
    {0, "Name", true, &ExpEngine::ColText, "ConFullName", false, kNoSlot, kNameColumn},
    {0, "Add", true, &ExpEngine::ColText, "ConAddress1", false, kNoSlot, kNoRole},
    {0, "City", true, &ExpEngine::ColText, "ConCity", false, kNoSlot, kNoRole},
    {0, "State", true, &ExpEngine::ColText, "ConState", false, kNoSlot, kNoRole},
    {0, "Zip", true, &ExpEngine::ColText, "ConZip", false, kNoSlot, kNoRole},
    {0, "Phone", true, &ExpEngine::ColPhone, "ConPhone", false, kNoSlot, kNoRole, "Phone", "Phone", kComField,
     "PHONE"},
    {0, "Relation", true, &ExpEngine::GuardianRelationField, "ConRelationship", false, kNoSlot, kNoRole},
    // The TVK schema spells the education column "Eduaction".
    {0, "Eduaction", true, &ExpEngine::ColText, "ConEduaction", false, kNoSlot, kNoRole, "Eduaction",
     "Eduaction", kComField, "NOFORMAT"},
    {0, "Employer", true, &ExpEngine::ColText, "ConEmployer", false, kNoSlot, kNoRole, "Employer", "Employer",
     kComField, "NOFORMAT"},
    {0, "Eadd", true, &ExpEngine::ColText, "ConEAddress", false, kNoSlot, kNoRole, "EAddress", "Emp. Address",
     kComField, "NOFORMAT"},
    {0, "Ephone", true, &ExpEngine::ColPhone, "ConEPhone", false, kNoSlot, kNoRole, "EPhone", "Emp. Phone",
     kComField, "PHONE"},
    {0, "Note", true, &ExpEngine::ColText, "ConNote", false, kNoSlot, kNoRole, "Note", "Note", kComField,
     "NOFORMAT"},
};

const std::vector<ExportColumn> kEmergencyColumns = {
    {kFixed, nullptr, false, nullptr, "ConKey", false, kNoSlot, kNoRole},
    {kFixed, "Other", false, nullptr, "ConType", false, kNoSlot, kNoRole},
    {0, "Em_Contact", true, &ExpEngine::ColText, "ConFullName", false, kNoSlot, kNameColumn},
    {0, "Em_Relation", true, &ExpEngine::EmergencyRelationField, "ConRelationship", false, kNoSlot, kNoRole},
    {0, "Em_phone", true, &ExpEngine::ColPhone, "ConPhone", false, kNoSlot, kNoRole, "EmPhone", "Em. Phone",
     kComField, "PHONE"},
    {0, "Em_Addr1", true, &ExpEngine::ColText, "ConAddress1", false, kNoSlot, kNoRole},
    {0, "Em_Addr2", true, &ExpEngine::ColText, "ConAddress2", false, kNoSlot, kNoRole},
    {0, "Em_City", true, &ExpEngine::ColText, "ConCity", false, kNoSlot, kNoRole},
    {0, "Em_State", true, &ExpEngine::ColText, "ConState", false, kNoSlot, kNoRole},
    {0, "Em_Zip", true, &ExpEngine::ColText, "ConZip", false, kNoSlot, kNoRole},
    {0, "Em_Workplace", true, &ExpEngine::ColText, "ConWorkplace", false, kNoSlot, kNoRole, "Workplace",
     "Workplace", kComField, "NOFORMAT"},
};

const std::vector<ExportColumn> kDoctorColumns = {
    {kFixed, nullptr, false, nullptr, "ConKey", false, kNoSlot, kNoRole},
    {kFixed, "Doctor", false, nullptr, "ConRelationship", false, kNoSlot, kNoRole},
    {kFixed, "Health", false, nullptr, "ConType", false, kNoSlot, kNoRole},
    {kFixed, "Y", false, nullptr, "ConDontContact", false, kNoSlot, kNoRole},
    {0, "Doctor", true, &ExpEngine::ColText, "ConDoctor", false, ExpEngine::kSlotDoctorName, kNoRole,
     "Doctor", "Doctor", kComField, "NOFORMAT"},
    {0, "D_phone", true, &ExpEngine::ColPhone, "ConPhone", false, ExpEngine::kSlotPhone, kNoRole, "Phone",
     "Phone", kComField, "PHONE"},
};

const std::vector<QueryCondition> kStgConditions = {
    {"AND", kInactive, "=", kNoRole, "0"},
    {"AND", kStudentKey, "=", kGuardianKey, nullptr},
    // Only where the table has a name column: a NULL name is no guardian, an empty one is.
    {"AND", kNameColumn, "IS", kNoRole, "NOT NULL"},
};

// The STG tables differ in title, file, element, key text, columns, filter and log texts.
struct StgMember {
    const char *title;
    const char *file;
    int element;
    const char *key;
    const std::vector<ExportColumn> *columns;
    Filter filter;
    const char *missingText;
    const char *nameMissingText;
};

// Both doctor tables carry the title of the first; the import tells them apart by their files.
const StgMember kStgMembers[] = {
    {"Student Doctor 1", "StudentDoctor1.rxf", 1, "Doctor1", &kDoctorColumns, &ExpEngine::FilterDoctorRow,
     "Create Student Doctor1: Table STG does not exist.", nullptr},
    {"Student Doctor 1", "StudentDoctor2.rxf", 2, "Doctor2", &kDoctorColumns, &ExpEngine::FilterDoctorRow,
     "Create Student Doctor2: Table STG does not exist.", nullptr},
    {"Student Guardian 1", "StudentGuardian1.rxf", 1, "Guardian1", &kGuardianColumns,
     &ExpEngine::IsIncludedStudent, "Create Student Guardian1: Table STG does not exist.",
     "Create Student Guardian1: Name field does not exist, skipping."},
    {"Student Guardian 2", "StudentGuardian2.rxf", 2, "Guardian2", &kGuardianColumns,
     &ExpEngine::IsIncludedStudent, "Create Student Guardian: Table STG does not exist.",
     "Create Student Guardian2: Name field does not exist, skipping."},
    {"Student Emergency 1", "StudentEmerg1.rxf", 1, "Emergency1", &kEmergencyColumns,
     &ExpEngine::IsIncludedStudent, "Create Student Emergency: Table STG does not exist.",
     "Create Student Emergency1: Name field does not exist, skipping."},
    {"Student Emergency 2", "StudentEmerg2.rxf", 2, "Emergency2", &kEmergencyColumns,
     &ExpEngine::IsIncludedStudent, "Create Student Emergency2: Table STG does not exist.",
     "Create Student Emergency2: Name field does not exist, skipping."},
};

enum StgMemberIndex { kDoctor1, kDoctor2, kGuardian1, kGuardian2, kEmergency1, kEmergency2 };

// ---------------------------------------------------------------------------------------------
// Family contacts and phones.

// FAM 0, PEO 1, STU 2.
const std::vector<ExportColumn> kStudentContactColumns = {
    {2, "Inactive", false, nullptr, nullptr, false, ExpEngine::kSlotInactive, kInactive},
    {2, "Snum", false, &ExpEngine::StudentKeyField, "ConStdRef", true, ExpEngine::kSlotStudentKey,
     kStudentKey},
    {0, "Snum", false, nullptr, nullptr, true, kNoSlot, kFamilyStudent},
    {0, "Pnum", false, nullptr, nullptr, true, kNoSlot, kFamilyPerson},
    {1, "Pnum", false, &ExpEngine::ColText, "ConKey", true, kNoSlot, kPersonKey},
    {0, "Type", false, &ExpEngine::CodeDescriptionField, "ConType", false, kNoSlot, kNoRole},
    {0, "Priority", false, &ExpEngine::ColText, "ConCallOrder", false, kNoSlot, kNoRole},
    {0, "Relation", false, &ExpEngine::RelationDescriptionField, "ConRelationship", false, kNoSlot, kNoRole},
    {1, "Name", false, &ExpEngine::ColText, "ConFullName", false, kNoSlot, kNoRole},
    {1, "Fname", false, &ExpEngine::ColText, "ConFirstName", false, kNoSlot, kNoRole},
    {1, "Lname", false, &ExpEngine::ColText, "ConLastName", false, kNoSlot, kNoRole},
    {1, "Mname", false, &ExpEngine::ColText, "ConMidName", false, kNoSlot, kNoRole},
    {1, "Addr1", false, &ExpEngine::ColText, "ConAddress1", false, kNoSlot, kNoRole},
    {1, "Addr2", false, &ExpEngine::ColText, "ConAddress2", false, kNoSlot, kNoRole},
    {1, "City", false, &ExpEngine::ColText, "ConCity", false, kNoSlot, kNoRole},
    {1, "State", false, &ExpEngine::ColText, "ConState", false, kNoSlot, kNoRole},
    {1, "Zip", false, &ExpEngine::ColText, "ConZip", false, kNoSlot, kNoRole},
    {1, "Unlisted_Addr", false, &ExpEngine::ColYN, "ConULAddr", false, kNoSlot, kNoRole, "ULAddr",
     "Unlist Addr", kComField, "NOFORMAT"},
    {1, "Unlisted_Phone", false, &ExpEngine::ColYN, "ConULPhone", false, kNoSlot, kNoRole, "ULPhone",
     "Unlist Phone", kComField, "NOFORMAT"},
    {1, "Education", false, &ExpEngine::ColText, "ConEducation", false, kNoSlot, kNoRole, "Education",
     "Education", kComField, "NOFORMAT"},
    {1, "Employer", false, &ExpEngine::ColText, "ConEmployer", false, kNoSlot, kNoRole, "Employer",
     "Employer", kComField, "NOFORMAT"},
    {1, "Emp_Address", false, &ExpEngine::ColText, "ConEmpAddr", false, kNoSlot, kNoRole, "EmpAddr",
     "EmpAddr", kComField, "NOFORMAT"},
    {1, "Note", false, &ExpEngine::ColNoLineBreaks, "ConNotes", false, kNoSlot, kNoRole, "Notes", "Note",
     kComField, "NOFORMAT"},
    {1, "Occupation", false, &ExpEngine::ColText, "ConOccupation", false, kNoSlot, kNoRole, "Occupation",
     "Occupation", kComField, "NOFORMAT"},
    {1, "Gender", false, &ExpEngine::ColText, "ConSex", false, kNoSlot, kNoRole},
    {1, "County", false, &ExpEngine::ColText, "ConCounty", false, kNoSlot, kNoRole, "County", "County",
     kComField, "NOFORMAT"},
    {1, "Dob", false, &ExpEngine::ColDate, "ConDOB", false, kNoSlot, kNoRole, "DOB", "Birth Date", kComField,
     "DATE"},
    {1, "Salutation", false, &ExpEngine::ColText, "ConSalutation", false, kNoSlot, kNoRole},
};

const std::vector<QueryCondition> kFamilyConditions = {
    {"AND", kInactive, "=", kNoRole, "0"},
    {"AND", kStudentKey, "=", kFamilyStudent, nullptr},
    {"AND", kPersonKey, "=", kFamilyPerson, nullptr},
};

// The three SCT columns of a phone table; SCT is the table at index sct. Type, Contact and Priority
// stay in field slots because each of the three converters reads more than its own column.
std::vector<ExportColumn> PhoneColumns(int sct, const char *kind, const char *valueType, const char *value) {
    return {
        {sct, "Num", false, nullptr, nullptr, true, kNoSlot, kPhoneOwner},
        {sct, "Who", false, nullptr, nullptr, true, kNoSlot, kPhoneWho},
        {sct, "Priority", false, &ExpEngine::ComKindField, kind, false, ExpEngine::kSlotContactPriority,
         kNoRole},
        {sct, "Type", false, &ExpEngine::PhoneValueTypeField, valueType, false, ExpEngine::kSlotContactType,
         kNoRole},
        {sct, "Contact", false, &ExpEngine::PhoneValueField, value, false, ExpEngine::kSlotContactValue,
         kNoRole},
    };
}

// STU 0, SCT 1.
const std::vector<ExportColumn> kStudentPhoneOwner = {
    {0, "Inactive", false, nullptr, nullptr, false, ExpEngine::kSlotInactive, kInactive},
    {0, "Snum", false, &ExpEngine::StudentKeyField, "StdKey", false, ExpEngine::kSlotStudentKey, kStudentKey},
};
const std::vector<ExportColumn> kStudentPhoneColumns =
    PhoneColumns(1, "StdComKind", "StdComValType", "StdComValue");

// TEA 0, SCT 1.
const std::vector<ExportColumn> kStaffPhoneOwner = {
    {0, "Tnum", false, &ExpEngine::StaffKeyField, "StaffKey", false, ExpEngine::kSlotStaffKey, kStaffKey},
};
const std::vector<ExportColumn> kStaffPhoneColumns =
    PhoneColumns(1, "StaffComKind", "StaffComValType", "StaffComValue");

// FAM 0, PEO 1, STU 2, SCT 3.
const std::vector<ExportColumn> kContactPhoneOwner = {
    {2, "Inactive", false, nullptr, nullptr, false, ExpEngine::kSlotInactive, kInactive},
    {2, "Snum", false, &ExpEngine::StudentKeyField, "ConStdRef", false, ExpEngine::kSlotStudentKey,
     kStudentKey},
    {0, "Snum", false, nullptr, nullptr, true, kNoSlot, kFamilyStudent},
    {0, "Pnum", false, nullptr, nullptr, true, kNoSlot, kFamilyPerson},
    {1, "Pnum", false, &ExpEngine::ColText, "ConKey", true, kNoSlot, kPersonKey},
    {kFixed, "Family", false, nullptr, "ConType", false, kNoSlot, kNoRole},
};
const std::vector<ExportColumn> kContactPhoneColumns =
    PhoneColumns(3, "ConComKind", "ConComValType", "ConComValue");

// The query of "Student Contact Phone" (FAM 0, PEO 1, STU 2): no output columns; the export reads the
// four PEO phone fields back from their slots.
const std::vector<ExportColumn> kContactPhoneQuery = {
    {2, "Inactive", false, nullptr, nullptr, false, ExpEngine::kSlotInactive, kInactive},
    {2, "Snum", false, nullptr, nullptr, false, ExpEngine::kSlotStudentKey, kStudentKey},
    {0, "Snum", false, nullptr, nullptr, true, kNoSlot, kFamilyStudent},
    {0, "Pnum", false, nullptr, nullptr, true, kNoSlot, kFamilyPerson},
    {1, "Pnum", false, nullptr, nullptr, true, kNoSlot, kPersonKey},
    {1, "Phone", false, nullptr, nullptr, false, ExpEngine::kSlotPhone, kNoRole},
    {1, "Extension", false, nullptr, nullptr, false, ExpEngine::kSlotContacts1, kNoRole},
    {1, "Emp_Phone", false, nullptr, nullptr, false, ExpEngine::kSlotContacts2, kNoRole},
    {1, "Emp_Extension", false, nullptr, nullptr, false, ExpEngine::kSlotContacts3, kNoRole},
};

const SourceTable kFamilyTable = {"FAM", "family", false, nullptr};
const SourceTable kPeopleTable = {"PEO", "people", false, nullptr};
const SourceTable kStudentTable = {"STU", "students", true, nullptr};
const SourceTable kPhoneTable = {"SCT", "phone", false, nullptr};

const ExportSpec kStudentContacts = {
    "Student Contacts",
    "StudentCon.rxf",
    {{"FAM", "family", false, "Create Student Contacts: Table FAM does not exist."},
     {"PEO", "people", false, "Create Student Contacts: Table PEO does not exist."},
     kStudentTable},
    false,
    nullptr,
    {&kStudentContactColumns},
    nullptr,
    kFamilyConditions,
    {kStudentKey, kPersonKey},
    &ExpEngine::IsIncludedStudent,
};

const ExportSpec kStudentPhones = {
    "Student Phones",
    "StudentPhones.rxf",
    {kStudentTable, kPhoneTable},
    false,
    "Student Phones: Skipping, missing required table(s).",
    {&kStudentPhoneOwner, &kStudentPhoneColumns},
    nullptr,
    {{"", kStudentKey, "=", kPhoneOwner, nullptr},
     {"AND", kInactive, "=", kNoRole, "0"},
     {"AND", kPhoneWho, "=", kNoRole, "'STU'"}},
    {kStudentKey},
    &ExpEngine::IsIncludedStudent,
};

// Staff phones have no row filter: every staff member with a phone row is written.
const ExportSpec kStaffPhones = {
    "Staff Phones",
    "StaffPhones.rxf",
    {{"TEA", "staff", false, nullptr}, kPhoneTable},
    false,
    "Staff Phones: Skipping, missing required table(s).",
    {&kStaffPhoneOwner, &kStaffPhoneColumns},
    nullptr,
    {{"", kStaffKey, "=", kPhoneOwner, nullptr}, {"AND", kPhoneWho, "=", kNoRole, "'TEA'"}},
    {kStaffKey},
    nullptr,
};

const ExportSpec kContactPhones = {
    "Contact Phones",
    "ContactPhone.rxf",
    {kFamilyTable, kPeopleTable, kStudentTable, kPhoneTable},
    false,
    "Contact Phones: Skipping, missing required table(s).",
    {&kContactPhoneOwner, &kContactPhoneColumns},
    nullptr,
    {{"AND", kInactive, "=", kNoRole, "0"},
     {"AND", kStudentKey, "=", kFamilyStudent, nullptr},
     {"AND", kPersonKey, "=", kFamilyPerson, nullptr},
     {"AND", kPersonKey, "=", kPhoneOwner, nullptr},
     {"AND", kPhoneWho, "=", kNoRole, "'PEO'"}},
    {kStudentKey},
    &ExpEngine::IsIncludedStudent,
};

const ExportSpec kStudentContactPhone = {
    "Student Contact Phone",
    "StudentConPhone.rxf",
    {{"FAM", "family", false, "Create Student Contact Phone: Table FAM does not exist."},
     {"PEO", "people", false, "Create Student Contact Phone: Table PEO does not exist."},
     kStudentTable},
    false,
    nullptr,
    {&kContactPhoneQuery},
    nullptr,
    kFamilyConditions,
    {kStudentKey, kPersonKey},
    nullptr,
};

const char *const kContactPhoneHeader[] = {"ConStdRef",  "ConKey",        "ConType",
                                           "ConComKind", "ConComValType", "ConComValue"};

// The STG table of one member: STG and STU, the shared key rows and the member's own rows.
ExportSpec StgSpec(const StgMember &member) {
    return {member.title,
            member.file,
            {{"STG", "guardian", false, member.missingText}, {"STU", "students", true, nullptr}},
            true,
            nullptr,
            {&kStgKeyColumns, member.columns},
            member.nameMissingText,
            kStgConditions,
            {kStudentKey},
            member.filter};
}

// ---------------------------------------------------------------------------------------------

// Declares one export table's query and columns on the engine. The engine's protected state that
// the declarations fill (the field slots) or read (the layout, the inactive date) is handed in.
class ExportBuilder {
public:
    ExportBuilder(ExpEngine &engine, DataAccessField **fieldSlots, bool sqlLayout, bool inactiveDateSet)
        : m_engine(engine), m_slots(fieldSlots), m_sqlLayout(sqlLayout), m_inactiveDateSet(inactiveDateSet) {}

    // Adds the export's tables; false (after its log line) when an optional one is missing.
    bool AddTables(const ExportSpec &spec) {
        std::vector<const SourceTable *> missing;
        for (const SourceTable &source : spec.tables) {
            ODBCTable *table =
                m_engine.AddTable(m_engine.SourceTableName(source.name), source.alias, source.required);
            m_tables.push_back(table);
            if (!table) {
                missing.push_back(&source);
                if (spec.testEachTable)
                    break;
            }
        }
        if (missing.empty())
            return true;
        m_engine.JobLog(7, missing.front()->missingText ? missing.front()->missingText : spec.missingText);
        return false;
    }

    // Declares the columns in order. The header names of the rows up to a name column wait until
    // that column is found, so a table skipped for its missing name column keeps no header columns
    // and the master file does not list a file that is never written. False (after its log line)
    // when the name column is missing.
    bool DeclareColumns(const ExportSpec &spec) {
        bool hasNameColumn = false;
        for (const std::vector<ExportColumn> *rows : spec.columns)
            for (const ExportColumn &c : *rows)
                hasNameColumn = hasNameColumn || c.role == kNameColumn;

        std::vector<const ExportColumn *> waiting;
        for (const std::vector<ExportColumn> *rows : spec.columns) {
            for (const ExportColumn &c : *rows) {
                const bool deferred = hasNameColumn;
                DataAccessField *field = nullptr;
                const bool declared = Declare(c, !deferred, field);
                if (c.role == kNameColumn && !field) {
                    m_engine.JobLog(7, spec.nameMissingText);
                    return false;
                }
                if (!declared)
                    continue; // a missing optional field drops its column
                if (deferred && c.header)
                    waiting.push_back(&c);
                if (c.role != kNameColumn)
                    continue;
                for (const ExportColumn *w : waiting)
                    AddHeader(*w);
                waiting.clear();
                hasNameColumn = false;
            }
        }
        return true;
    }

    void AddConditionsAndOrders(const ExportSpec &spec) {
        for (const QueryCondition &c : spec.conditions) {
            DataAccessField *left = m_roles[c.left];
            if (c.left == kInactive && (!left || m_inactiveDateSet))
                continue;
            if (c.left == kNameColumn && !left)
                continue; // the doctor tables have no name column
            if (c.value)
                m_engine.AddValueCondition(c.conjunction, left, c.op, c.value);
            else
                m_engine.AddCondition(c.conjunction, left, c.op, m_roles[c.right]);
        }
        for (Role role : spec.orders)
            m_engine.AddOrder(m_roles[role]);
    }

    // Everything up to the query's orders; false when the table is skipped.
    bool DeclareQuery(const ExportSpec &spec) {
        if (!AddTables(spec) || !DeclareColumns(spec))
            return false;
        AddConditionsAndOrders(spec);
        return true;
    }

    // One of the six STG tables.
    void ExportMember(const StgMember &member) {
        m_element = member.element;
        m_key = member.key;
        Export(StgSpec(member));
    }

    // A writer-written table, from StartTable to EndTable.
    void Export(const ExportSpec &spec) {
        m_engine.StartTable(spec.title, spec.file, false);
        if (DeclareQuery(spec))
            m_engine.WriteTable(spec.filter ? m_engine.MakeRowFilter(spec.filter) : RowFilter(), XString());
        m_engine.EndTable();
    }

    // The query field of a role; null when the table lacks it.
    DataAccessField *Field(Role role) const { return m_roles[role]; }

private:
    XString ColumnName(const ExportColumn &c) const {
        if (!c.name)
            return m_key;
        if (!c.array)
            return c.name;
        // STG's arrays: Name$1 in the TopSpeed file, Name_01 in the SQL form.
        return XString(c.name) + (m_sqlLayout ? "_0" : "$") + XString(m_element);
    }

    // Adds the row's field and column spec (and its header name unless withHeader is false);
    // false when an optional field is missing and the column is dropped.
    bool Declare(const ExportColumn &c, bool withHeader, DataAccessField *&field) {
        DataAccessTable *table = c.table == kFixed ? nullptr : m_tables[c.table];
        const XString name = ColumnName(c);
        if (!c.header) {
            field = m_engine.CheckAndAddField(table, name, c.required);
        } else {
            const ColumnConverter converter =
                c.converter ? m_engine.MakeConverter(c.converter) : ColumnConverter();
            const int command = c.table == kFixed ? kColumnFixedText : 0;
            field = m_engine.AddColumn(table, name, converter, c.required, command);
            if (table && !field)
                return false;
            if (withHeader)
                AddHeader(c);
        }
        if (c.slot != kNoSlot)
            m_slots[c.slot] = field;
        if (c.role != kNoRole)
            m_roles[c.role] = field;
        return !table || field;
    }

    void AddHeader(const ExportColumn &c) {
        m_engine.AddHeaderField(c.header, c.customSource, c.customTitle, c.customKind, c.customExtra);
    }

    ExpEngine &m_engine;
    DataAccessField **m_slots;
    bool m_sqlLayout;
    bool m_inactiveDateSet;
    int m_element = 1;
    XString m_key;
    std::vector<ODBCTable *> m_tables;
    DataAccessField *m_roles[kRoleCount] = {};
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Guardians, emergency contacts and doctors.

void ExpEngine::ExportStudentDoctor1() {
    ExportBuilder(*this, m_fieldSlots, m_sqlLayout, m_inactiveDate.IsSet())
        .ExportMember(kStgMembers[kDoctor1]);
}

void ExpEngine::ExportStudentDoctor2() {
    ExportBuilder(*this, m_fieldSlots, m_sqlLayout, m_inactiveDate.IsSet())
        .ExportMember(kStgMembers[kDoctor2]);
}

void ExpEngine::ExportStudentGuardian1() {
    ExportBuilder(*this, m_fieldSlots, m_sqlLayout, m_inactiveDate.IsSet())
        .ExportMember(kStgMembers[kGuardian1]);
}

void ExpEngine::ExportStudentGuardian2() {
    ExportBuilder(*this, m_fieldSlots, m_sqlLayout, m_inactiveDate.IsSet())
        .ExportMember(kStgMembers[kGuardian2]);
}

void ExpEngine::ExportStudentEmergency1() {
    ExportBuilder(*this, m_fieldSlots, m_sqlLayout, m_inactiveDate.IsSet())
        .ExportMember(kStgMembers[kEmergency1]);
}

void ExpEngine::ExportStudentEmergency2() {
    ExportBuilder(*this, m_fieldSlots, m_sqlLayout, m_inactiveDate.IsSet())
        .ExportMember(kStgMembers[kEmergency2]);
}

// ---------------------------------------------------------------------------------------------
// Family contacts and phones.

void ExpEngine::ExportStudentContacts() {
    ExportBuilder(*this, m_fieldSlots, m_sqlLayout, m_inactiveDate.IsSet()).Export(kStudentContacts);
}

void ExpEngine::ExportStudentPhones() {
    ExportBuilder(*this, m_fieldSlots, m_sqlLayout, m_inactiveDate.IsSet()).Export(kStudentPhones);
}

void ExpEngine::ExportStaffPhones() {
    ExportBuilder(*this, m_fieldSlots, m_sqlLayout, m_inactiveDate.IsSet()).Export(kStaffPhones);
}

void ExpEngine::ExportContactPhones() {
    ExportBuilder(*this, m_fieldSlots, m_sqlLayout, m_inactiveDate.IsSet()).Export(kContactPhones);
}

// PEO keeps a contact's home and work numbers as lists separated by "/", so one record gives one
// line per number. The header is declared as for the writer's tables, but the lines are written
// here. The file is created before the source tables are looked at, so a run without FAM or PEO
// leaves it empty rather than stale.
void ExpEngine::ExportStudentContactPhone() {
    const ExportSpec &spec = kStudentContactPhone;
    XTextFile file('\t');
    StartEngineTable(spec.title, spec.file, kContactPhoneHeader, std::size(kContactPhoneHeader), file);

    ExportBuilder builder(*this, m_fieldSlots, m_sqlLayout, m_inactiveDate.IsSet());
    if (builder.DeclareQuery(spec) && OpenTable()) {
        // Field texts have no TAB; a line break inside a value would split the line, so each field
        // is written on one line.
        auto writeField = [this, &file](const XString &text) { file.WriteField(FlattenText(text)); };
        DataAccessField *person = builder.Field(kPersonKey);
        for (bool more = GetFirstRecord(); more; more = NextRecord()) {
            if (!IsIncludedStudent())
                continue;
            const XString student = StudentKeyField();
            const XString contact = GetFieldText(person);
            auto writeNumbers = [&](const char *label, XString list, const XString &extension) {
                for (int n = 1; !list.IsEmpty(); ++n) {
                    XString number;
                    ValidatePhoneNumber(list, number);
                    if (n == 1 && !extension.IsEmpty())
                        number = number + " x " + extension;
                    writeField(student);
                    writeField(contact);
                    writeField("Family");
                    writeField(XString(label) + XString(n));
                    writeField("PHONE");
                    writeField(FormatPhone(number));
                    file.EndLine();
                }
            };
            writeNumbers("Phone ", SlotText(kSlotPhone), SlotText(kSlotContacts1));
            writeNumbers("Wrk Phone ", SlotText(kSlotContacts2), SlotText(kSlotContacts3));
        }
    }
    file.Close();
    EndTable();
}
