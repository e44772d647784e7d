// The contact tables of the TVK engine: the guardians, emergency contacts and doctors that STG keeps
// as two-element array columns per student, the family contacts of FAM and PEO, and the phone
// numbers of students, staff and contacts from SCT. Each table is an export-table description;
// "Student Contact Phone" writes its own lines because one contact gives a varying number of them.
#include "expengine.h"
#include "exporttablespec.h"

#include "libraries/core/xtextfile.h"

#include <iterator>

namespace {

using E = ExpEngine;

// The query fields that conditions, orders and the engine's own reading name.
enum Role {
    kInactive = 1,  // STU.Inactive: the enrollment condition, only without an inactive date
    kStudentKey,    // STU.Snum
    kGuardianKey,   // STG.Snum
    kNameColumn,    // the STG name column that a guardian or emergency table needs
    kFamilyStudent, // FAM.Snum
    kFamilyPerson,  // FAM.Pnum
    kPersonKey,     // PEO.Pnum
    kPhoneOwner,    // SCT.Num
    kPhoneWho,      // SCT.Who
    kStaffKey,      // TEA.Tnum
};

// ---------------------------------------------------------------------------------------------
// Guardians, emergency contacts and doctors: one STG row per student, two elements per array.

constexpr int kMember = 1; // an array element: element 1 or 2, by the table

// Rows shared by the six STG tables; STG is table 0, STU table 1.
const std::vector<ExportColumn> kStgKeyColumns = {
    {1, "Inactive", 0, nullptr, nullptr, kQueryField, E::kSlotInactive, kInactive},
    {1, "Snum", 0, &E::StudentKeyField, "ConStdRef", kRequiredColumn, E::kSlotStudentKey, kStudentKey},
    {0, "Snum", 0, nullptr, nullptr, kRequiredQuery, kNoSlot, kGuardianKey},
};

const std::vector<ExportColumn> kGuardianColumns = {
    {kFixedText, "Other", 0, nullptr, "ConType"},
    {0, "Name", kMember, &E::ColText, "ConFullName", kNeededColumn, kNoSlot, kNameColumn},
    {0, "Add", kMember, &E::ColText, "ConAddress1"},
    {0, "City", kMember, &E::ColText, "ConCity"},
    {0, "State", kMember, &E::ColText, "ConState"},
    {0, "Zip", kMember, &E::ColText, "ConZip"},
    {0, "Phone", kMember, &E::ColPhone, "ConPhone", kColumn, kNoSlot, kNoRole, "Phone", "Phone", kComField,
     "PHONE"},
    {0, "Relation", kMember, &E::GuardianRelationField, "ConRelationship"},
    // The TVK schema spells the education column "Eduaction".
    {0, "Eduaction", kMember, &E::ColText, "ConEduaction", kColumn, kNoSlot, kNoRole, "Eduaction",
     "Eduaction", kComField, "NOFORMAT"},
    {0, "Employer", kMember, &E::ColText, "ConEmployer", kColumn, kNoSlot, kNoRole, "Employer", "Employer",
     kComField, "NOFORMAT"},
    {0, "Eadd", kMember, &E::ColText, "ConEAddress", kColumn, kNoSlot, kNoRole, "EAddress", "Emp. Address",
     kComField, "NOFORMAT"},
    {0, "Ephone", kMember, &E::ColPhone, "ConEPhone", kColumn, kNoSlot, kNoRole, "EPhone", "Emp. Phone",
     kComField, "PHONE"},
    {0, "Note", kMember, &E::ColText, "ConNote", kColumn, kNoSlot, kNoRole, "Note", "Note", kComField,
     "NOFORMAT"},
};

const std::vector<ExportColumn> kEmergencyColumns = {
    {kFixedText, "Other", 0, nullptr, "ConType"},
    {0, "Em_Contact", kMember, &E::ColText, "ConFullName", kNeededColumn, kNoSlot, kNameColumn},
    {0, "Em_Relation", kMember, &E::EmergencyRelationField, "ConRelationship"},
    {0, "Em_phone", kMember, &E::ColPhone, "ConPhone", kColumn, kNoSlot, kNoRole, "EmPhone", "Em. Phone",
     kComField, "PHONE"},
    {0, "Em_Addr1", kMember, &E::ColText, "ConAddress1"},
    {0, "Em_Addr2", kMember, &E::ColText, "ConAddress2"},
    {0, "Em_City", kMember, &E::ColText, "ConCity"},
    {0, "Em_State", kMember, &E::ColText, "ConState"},
    {0, "Em_Zip", kMember, &E::ColText, "ConZip"},
    {0, "Em_Workplace", kMember, &E::ColText, "ConWorkplace", kColumn, kNoSlot, kNoRole, "Workplace",
     "Workplace", kComField, "NOFORMAT"},
};

const std::vector<ExportColumn> kDoctorColumns = {
    {kFixedText, "Doctor", 0, nullptr, "ConRelationship"},
    {kFixedText, "Health", 0, nullptr, "ConType"},
    {kFixedText, "Y", 0, nullptr, "ConDontContact"},
    {0, "Doctor", kMember, &E::ColText, "ConDoctor", kColumn, E::kSlotDoctorName, kNoRole, "Doctor", "Doctor",
     kComField, "NOFORMAT"},
    {0, "D_phone", kMember, &E::ColPhone, "ConPhone", kColumn, E::kSlotPhone, kNoRole, "Phone", "Phone",
     kComField, "PHONE"},
};

const std::vector<ExportCondition> kStgConditions = {
    {"AND", kInactive, "=", kNoRole, "0", kIfNoInactiveDate},
    {"AND", kStudentKey, "=", kGuardianKey, nullptr},
    // Only where the table has a name column: a NULL name is no guardian, an empty one is.
    {"AND", kNameColumn, "IS", kNoRole, "NOT NULL", kIfField},
};

// One STG table: STG and STU, the shared key rows, the table's key text as "ConKey", then its own
// rows reading element n of the arrays.
ExportTableSpec StgTable(const char *title, const char *file, const char *key, int element,
                         std::vector<ExportColumn> rows, Filter filter, const char *missingText,
                         const char *neededText) {
    std::vector<ExportColumn> columns = kStgKeyColumns;
    columns.push_back({kFixedText, key, 0, nullptr, "ConKey"});
    for (ExportColumn &c : rows)
        if (c.element == kMember)
            c.element = element;
    columns.insert(columns.end(), rows.begin(), rows.end());
    return {title,         file,    {{"STG", "guardian"}, {"STU", "students", true}},
            missingText,   columns, kStgConditions,
            {kStudentKey}, filter,  kStopAtMissingSource,
            false,         true,    neededText};
}

// Both doctor tables carry the title of the first; the import tells them apart by their files.
const ExportTableSpec kStudentDoctor1 =
    StgTable("Student Doctor 1", "StudentDoctor1.rxf", "Doctor1", 1, kDoctorColumns, &E::FilterDoctorRow,
             "Create Student Doctor1: Table STG does not exist.", nullptr);
const ExportTableSpec kStudentDoctor2 =
    StgTable("Student Doctor 1", "StudentDoctor2.rxf", "Doctor2", 2, kDoctorColumns, &E::FilterDoctorRow,
             "Create Student Doctor2: Table STG does not exist.", nullptr);
const ExportTableSpec kStudentGuardian1 =
    StgTable("Student Guardian 1", "StudentGuardian1.rxf", "Guardian1", 1, kGuardianColumns,
             &E::IsIncludedStudent, "Create Student Guardian1: Table STG does not exist.",
             "Create Student Guardian1: Name field does not exist, skipping.");
const ExportTableSpec kStudentGuardian2 =
    StgTable("Student Guardian 2", "StudentGuardian2.rxf", "Guardian2", 2, kGuardianColumns,
             &E::IsIncludedStudent, "Create Student Guardian: Table STG does not exist.",
             "Create Student Guardian2: Name field does not exist, skipping.");
const ExportTableSpec kStudentEmergency1 =
    StgTable("Student Emergency 1", "StudentEmerg1.rxf", "Emergency1", 1, kEmergencyColumns,
             &E::IsIncludedStudent, "Create Student Emergency: Table STG does not exist.",
             "Create Student Emergency1: Name field does not exist, skipping.");
const ExportTableSpec kStudentEmergency2 =
    StgTable("Student Emergency 2", "StudentEmerg2.rxf", "Emergency2", 2, kEmergencyColumns,
             &E::IsIncludedStudent, "Create Student Emergency2: Table STG does not exist.",
             "Create Student Emergency2: Name field does not exist, skipping.");

// ---------------------------------------------------------------------------------------------
// Family contacts and phones.

// The rows that join a student to a family contact; FAM 0, PEO 1, STU 2. The contact tables write
// the student key as "ConStdRef", the phones of contacts only as a key that need not exist.
std::vector<ExportColumn> FamilyColumns(ExportRowKind studentKey) {
    return {
        {2, "Inactive", 0, nullptr, nullptr, kQueryField, E::kSlotInactive, kInactive},
        {2, "Snum", 0, &E::StudentKeyField, "ConStdRef", studentKey, E::kSlotStudentKey, kStudentKey},
        {0, "Snum", 0, nullptr, nullptr, kRequiredQuery, kNoSlot, kFamilyStudent},
        {0, "Pnum", 0, nullptr, nullptr, kRequiredQuery, kNoSlot, kFamilyPerson},
        {1, "Pnum", 0, &E::ColText, "ConKey", kRequiredColumn, kNoSlot, kPersonKey},
    };
}

std::vector<ExportColumn> StudentContactColumns() {
    std::vector<ExportColumn> columns = FamilyColumns(kRequiredColumn);
    const std::vector<ExportColumn> rows = {
        {0, "Type", 0, &E::CodeDescriptionField, "ConType"},
        {0, "Priority", 0, &E::ColText, "ConCallOrder"},
        {0, "Relation", 0, &E::RelationDescriptionField, "ConRelationship"},
        {1, "Name", 0, &E::ColText, "ConFullName"},
        {1, "Fname", 0, &E::ColText, "ConFirstName"},
        {1, "Lname", 0, &E::ColText, "ConLastName"},
        {1, "Mname", 0, &E::ColText, "ConMidName"},
        {1, "Addr1", 0, &E::ColText, "ConAddress1"},
        {1, "Addr2", 0, &E::ColText, "ConAddress2"},
        {1, "City", 0, &E::ColText, "ConCity"},
        {1, "State", 0, &E::ColText, "ConState"},
        {1, "Zip", 0, &E::ColText, "ConZip"},
        {1, "Unlisted_Addr", 0, &E::ColYN, "ConULAddr", kColumn, kNoSlot, kNoRole, "ULAddr", "Unlist Addr",
         kComField, "NOFORMAT"},
        {1, "Unlisted_Phone", 0, &E::ColYN, "ConULPhone", kColumn, kNoSlot, kNoRole, "ULPhone",
         "Unlist Phone", kComField, "NOFORMAT"},
        {1, "Education", 0, &E::ColText, "ConEducation", kColumn, kNoSlot, kNoRole, "Education", "Education",
         kComField, "NOFORMAT"},
        {1, "Employer", 0, &E::ColText, "ConEmployer", kColumn, kNoSlot, kNoRole, "Employer", "Employer",
         kComField, "NOFORMAT"},
        {1, "Emp_Address", 0, &E::ColText, "ConEmpAddr", kColumn, kNoSlot, kNoRole, "EmpAddr", "EmpAddr",
         kComField, "NOFORMAT"},
        {1, "Note", 0, &E::ColNoLineBreaks, "ConNotes", kColumn, kNoSlot, kNoRole, "Notes", "Note", kComField,
         "NOFORMAT"},
        {1, "Occupation", 0, &E::ColText, "ConOccupation", kColumn, kNoSlot, kNoRole, "Occupation",
         "Occupation", kComField, "NOFORMAT"},
        {1, "Gender", 0, &E::ColText, "ConSex"},
        {1, "County", 0, &E::ColText, "ConCounty", kColumn, kNoSlot, kNoRole, "County", "County", kComField,
         "NOFORMAT"},
        {1, "Dob", 0, &E::ColDate, "ConDOB", kColumn, kNoSlot, kNoRole, "DOB", "Birth Date", kComField,
         "DATE"},
        {1, "Salutation", 0, &E::ColText, "ConSalutation"},
    };
    columns.insert(columns.end(), rows.begin(), rows.end());
    return columns;
}

const std::vector<ExportCondition> kFamilyConditions = {
    {"AND", kInactive, "=", kNoRole, "0", kIfNoInactiveDate},
    {"AND", kStudentKey, "=", kFamilyStudent, nullptr},
    {"AND", kPersonKey, "=", kFamilyPerson, nullptr},
};

// The owner's rows, then the SCT rows of a phone table; SCT is the table at index sct. Type, Contact
// and Priority stay in field slots because each of the three converters reads more than its column.
std::vector<ExportColumn> PhoneColumns(std::vector<ExportColumn> owner, int sct, const char *kind,
                                       const char *valueType, const char *value) {
    const std::vector<ExportColumn> rows = {
        {sct, "Num", 0, nullptr, nullptr, kRequiredQuery, kNoSlot, kPhoneOwner},
        {sct, "Who", 0, nullptr, nullptr, kRequiredQuery, kNoSlot, kPhoneWho},
        {sct, "Priority", 0, &E::ComKindField, kind, kColumn, E::kSlotContactPriority},
        {sct, "Type", 0, &E::PhoneValueTypeField, valueType, kColumn, E::kSlotContactType},
        {sct, "Contact", 0, &E::PhoneValueField, value, kColumn, E::kSlotContactValue},
    };
    owner.insert(owner.end(), rows.begin(), rows.end());
    return owner;
}

const ExportSource kFamilyTable = {"FAM", "family"};
const ExportSource kPeopleTable = {"PEO", "people"};
const ExportSource kStudentTable = {"STU", "students", true};
const ExportSource kPhoneTable = {"SCT", "phone"};

const ExportTableSpec kStudentContacts = {
    "Student Contacts",
    "StudentCon.rxf",
    {{"FAM", "family", false, "Create Student Contacts: Table FAM does not exist."},
     {"PEO", "people", false, "Create Student Contacts: Table PEO does not exist."},
     kStudentTable},
    nullptr,
    StudentContactColumns(),
    kFamilyConditions,
    {kStudentKey, kPersonKey},
    &E::IsIncludedStudent,
    kAddEverySource,
};

// STU 0, SCT 1.
const ExportTableSpec kStudentPhones = {
    "Student Phones",
    "StudentPhones.rxf",
    {kStudentTable, kPhoneTable},
    "Student Phones: Skipping, missing required table(s).",
    PhoneColumns({{0, "Inactive", 0, nullptr, nullptr, kQueryField, E::kSlotInactive, kInactive},
                  {0, "Snum", 0, &E::StudentKeyField, "StdKey", kColumn, E::kSlotStudentKey, kStudentKey}},
                 1, "StdComKind", "StdComValType", "StdComValue"),
    {{"", kStudentKey, "=", kPhoneOwner, nullptr},
     {"AND", kInactive, "=", kNoRole, "0", kIfNoInactiveDate},
     {"AND", kPhoneWho, "=", kNoRole, "'STU'"}},
    {kStudentKey},
    &E::IsIncludedStudent,
    kAddEverySource,
};

// TEA 0, SCT 1. Staff phones have no row filter: every staff member with a phone row is written.
const ExportTableSpec kStaffPhones = {
    "Staff Phones",
    "StaffPhones.rxf",
    {{"TEA", "staff"}, kPhoneTable},
    "Staff Phones: Skipping, missing required table(s).",
    PhoneColumns({{0, "Tnum", 0, &E::StaffKeyField, "StaffKey", kColumn, E::kSlotStaffKey, kStaffKey}}, 1,
                 "StaffComKind", "StaffComValType", "StaffComValue"),
    {{"", kStaffKey, "=", kPhoneOwner, nullptr}, {"AND", kPhoneWho, "=", kNoRole, "'TEA'"}},
    {kStaffKey},
    nullptr,
    kAddEverySource,
};

// FAM 0, PEO 1, STU 2, SCT 3.
std::vector<ExportColumn> ContactPhoneOwner() {
    std::vector<ExportColumn> owner = FamilyColumns(kColumn);
    owner.push_back({kFixedText, "Family", 0, nullptr, "ConType"});
    return owner;
}

const ExportTableSpec kContactPhones = {
    "Contact Phones",
    "ContactPhone.rxf",
    {kFamilyTable, kPeopleTable, kStudentTable, kPhoneTable},
    "Contact Phones: Skipping, missing required table(s).",
    PhoneColumns(ContactPhoneOwner(), 3, "ConComKind", "ConComValType", "ConComValue"),
    {{"AND", kInactive, "=", kNoRole, "0", kIfNoInactiveDate},
     {"AND", kStudentKey, "=", kFamilyStudent, nullptr},
     {"AND", kPersonKey, "=", kFamilyPerson, nullptr},
     {"AND", kPersonKey, "=", kPhoneOwner, nullptr},
     {"AND", kPhoneWho, "=", kNoRole, "'PEO'"}},
    {kStudentKey},
    &E::IsIncludedStudent,
    kAddEverySource,
};

// The query of "Student Contact Phone" (FAM 0, PEO 1, STU 2): no output columns; the export reads the
// student key and the four PEO phone fields back from their slots.
const ExportTableSpec kStudentContactPhone = {
    "Student Contact Phone",
    "StudentConPhone.rxf",
    {{"FAM", "family", false, "Create Student Contact Phone: Table FAM does not exist."},
     {"PEO", "people", false, "Create Student Contact Phone: Table PEO does not exist."},
     kStudentTable},
    nullptr,
    {
        {2, "Inactive", 0, nullptr, nullptr, kQueryField, E::kSlotInactive, kInactive},
        {2, "Snum", 0, nullptr, nullptr, kQueryField, E::kSlotStudentKey, kStudentKey},
        {0, "Snum", 0, nullptr, nullptr, kRequiredQuery, kNoSlot, kFamilyStudent},
        {0, "Pnum", 0, nullptr, nullptr, kRequiredQuery, kNoSlot, kFamilyPerson},
        {1, "Pnum", 0, nullptr, nullptr, kRequiredQuery, kNoSlot, kPersonKey},
        {1, "Phone", 0, nullptr, nullptr, kQueryField, E::kSlotPhone, kNoRole},
        {1, "Extension", 0, nullptr, nullptr, kQueryField, E::kSlotContacts1, kNoRole},
        {1, "Emp_Phone", 0, nullptr, nullptr, kQueryField, E::kSlotContacts2, kNoRole},
        {1, "Emp_Extension", 0, nullptr, nullptr, kQueryField, E::kSlotContacts3, kNoRole},
    },
    kFamilyConditions,
    {kStudentKey, kPersonKey},
    nullptr,
    kAddEverySource,
};

const char *const kContactPhoneHeader[] = {"ConStdRef",  "ConKey",        "ConType",
                                           "ConComKind", "ConComValType", "ConComValue"};

} // namespace

void ExpEngine::ExportStudentDoctor1() { ExportTable(kStudentDoctor1); }
void ExpEngine::ExportStudentDoctor2() { ExportTable(kStudentDoctor2); }
void ExpEngine::ExportStudentGuardian1() { ExportTable(kStudentGuardian1); }
void ExpEngine::ExportStudentGuardian2() { ExportTable(kStudentGuardian2); }
void ExpEngine::ExportStudentEmergency1() { ExportTable(kStudentEmergency1); }
void ExpEngine::ExportStudentEmergency2() { ExportTable(kStudentEmergency2); }
void ExpEngine::ExportStudentContacts() { ExportTable(kStudentContacts); }
void ExpEngine::ExportStudentPhones() { ExportTable(kStudentPhones); }
void ExpEngine::ExportStaffPhones() { ExportTable(kStaffPhones); }
void ExpEngine::ExportContactPhones() { ExportTable(kContactPhones); }

// PEO keeps a contact's home and work numbers as lists separated by "/", so one record gives one
// line per number. The header is declared as for the writer's tables, but the lines are written
// here. The file is created before the source tables are looked at, so a run without FAM or PEO
// leaves it empty rather than stale.
void ExpEngine::ExportStudentContactPhone() {
    const ExportTableSpec &spec = kStudentContactPhone;
    XTextFile file('\t');
    StartEngineTable(spec.title, spec.file, kContactPhoneHeader, std::size(kContactPhoneHeader), file);

    ExportFields fields;
    if (DeclareExportQuery(spec, fields) && OpenTable()) {
        // Field texts have no TAB; a line break inside a value would split the line, so each field
        // is written on one line.
        auto writeField = [this, &file](const XString &text) { file.WriteField(FlattenText(text)); };
        DataAccessField *person = fields[kPersonKey];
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
