// The main student and staff tables of the TVK engine: "Student Demographics" from STU (the enrolled
// students, keyed as every other student table keys them) and "Staff Demographics" from TEA (every
// staff row). Both are one query over one table whose records the writer turns into lines, so each
// is described here as data and declared by one member, ExportDemographicsTable.
#include "expengine.h"

#include "odbcfield.h"
#include "odbctable.h"

#include <vector>

namespace {

using Converter = XString (ExpEngine::*)();
using Filter = bool (ExpEngine::*)();

constexpr int kNoSlot = -1;

// The query fields that the conditions and the order name.
enum Role {
    kNoRole,
    kWithdrawal, // STU.Wd as the enrollment conditions read it
    kOrderKey,   // STU.Snum, TEA.Tnum
};

const char *const kCom = "#customcomfield";
const char *const kSchool = "#customschoolfield";
const char *const kBasic = "#custombasicfield";
const char *const kCon = "#customconfield";

struct Row {
    const char *name; // TVK column name; the array's name for an array element
    int element;      // 0: a plain column; n > 0: element n of an array column
    Converter converter;
    const char *header; // null: a query field without an output column
    bool required;
    int slot;
    Role role;
    const char *customKind = nullptr;
    const char *customSource = nullptr;
    const char *customTitle = nullptr;
    const char *customExtra = nullptr;
};

using E = ExpEngine;

} // namespace

struct ExpEngine::DemographicsExport {
    const char *title;
    const char *file;
    const char *table;
    const char *alias;
    // The SQL form writes the element numbers of this table's arrays with two digits (Sp_Educ_01);
    // otherwise bare (Addr1_1). The TopSpeed file always writes them bare after "$".
    bool twoDigitSqlElements;
    std::vector<Row> rows;
    // Only the students enrolled by the inactive-date rule, the rule of the student inclusion look-up.
    bool enrolledOnly;
    Filter filter;
};

namespace {

// The order of the rows is the select-list order by which the fields are read back, and the column
// order of the file and of its header.
const ExpEngine::DemographicsExport kStudentDemographics = {
    "Student Demographics",
    "Students.rxf",
    "STU",
    "students",
    true,
    {
        {"Inactive", 0, nullptr, nullptr, false, E::kSlotInactive, kNoRole},
        {"Wd", 0, nullptr, nullptr, false, kNoSlot, kWithdrawal},
        {"Snum", 0, &E::StudentKeyField, "StdKey", true, E::kSlotStudentKey, kOrderKey},
        {"Asnum", 0, &E::ColText, "StdStateID", true, kNoSlot, kNoRole},
        {"SName", 0, &E::FormatFullName, "StdFullName", false, E::kSlotSName, kNoRole},
        {"FName", 0, &E::ColText, "StdFirstName", false, E::kSlotFName, kNoRole},
        {"MName", 0, &E::ColText, "StdMiddleName", false, E::kSlotMName, kNoRole},
        {"LName", 0, &E::ColText, "StdLastName", false, E::kSlotLName, kNoRole},
        {"Addr1", 0, &E::ColText, "StdAddress1", false, kNoSlot, kNoRole},
        {"Addr2", 0, &E::ColText, "StdAddress2", false, kNoSlot, kNoRole},
        {"City", 0, &E::ColText, "StdCity", false, kNoSlot, kNoRole},
        {"State", 0, &E::ColText, "StdState", false, kNoSlot, kNoRole},
        {"Zip", 0, &E::ColText, "StdZip", false, kNoSlot, kNoRole},
        {"Ac", 0, nullptr, nullptr, false, E::kSlotAreaCode, kNoRole},
        {"Phone", 0, &E::PhoneWithAreaCodeField, "StdPhone", false, E::kSlotPhone, kNoRole, kCom, "Phone",
         "Phone", "PHONE"},
        {"Home", 0, &E::ColText, "StdHRRoomNum", false, kNoSlot, kNoRole},
        {"Grade", 0, &E::ColText, "StdGradeLevel", false, kNoSlot, kNoRole},
        {"Race", 0, &E::CodeDescriptionField, "StdEthnicity", false, kNoSlot, kNoRole},
        {"Sex", 0, &E::ColText, "StdSex", false, kNoSlot, kNoRole},
        {"Dob", 0, &E::ColDate, "StdBirthDate", false, kNoSlot, kNoRole},
        {"Sp_Educ", 1, &E::SpecialEdField, "StdSpEd1", false, kNoSlot, kNoRole, kSchool, "SpEd1", "Spec.Ed 1",
         "NOFORMAT"},
        {"Sp_Educ", 2, &E::SpecialEdField, "StdSpEd2", false, kNoSlot, kNoRole, kSchool, "SpEd2", "Spec.Ed 2",
         "NOFORMAT"},
        {"Sp_Educ", 3, &E::SpecialEdField, "StdSpEd3", false, kNoSlot, kNoRole, kSchool, "SpEd3", "Spec.Ed 3",
         "NOFORMAT"},
        {"Sp_Educ", 4, &E::SpecialEdField, "StdSpEd4", false, kNoSlot, kNoRole, kSchool, "SpEd4", "Spec.Ed 4",
         "NOFORMAT"},
        {"Sp_Educ", 5, &E::SpecialEdField, "StdSpEd5", false, kNoSlot, kNoRole, kSchool, "SpEd5", "Spec.Ed 5",
         "NOFORMAT"},
        {"Sp_Educ", 6, &E::SpecialEdField, "StdSpEd6", false, kNoSlot, kNoRole, kSchool, "SpEd6", "Spec.Ed 6",
         "NOFORMAT"},
        {"Sp_Educ", 7, &E::SpecialEdField, "StdSpEd7", false, kNoSlot, kNoRole, kSchool, "SpEd7", "Spec.Ed 7",
         "NOFORMAT"},
        {"Sp_Educ", 8, &E::SpecialEdField, "StdSpEd8", false, kNoSlot, kNoRole, kSchool, "SpEd8", "Spec.Ed 8",
         "NOFORMAT"},
        {"Sp_Educ", 9, &E::SpecialEdField, "StdSpEd9", false, kNoSlot, kNoRole, kSchool, "SpEd9", "Spec.Ed 9",
         "NOFORMAT"},
        {"Sp_Educ", 10, &E::SpecialEdField, "StdSpEd10", false, kNoSlot, kNoRole, kSchool, "SpEd10",
         "Spec.Ed 10", "NOFORMAT"},
        // Lunch twice: its description, then its code.
        {"Lunch", 0, &E::CodeDescriptionField, "StdLunchName", false, kNoSlot, kNoRole},
        {"Lunch", 0, &E::ColText, "StdLunchCode", false, kNoSlot, kNoRole},
        {"Geo", 0, &E::ColText, "StdGeo", false, kNoSlot, kNoRole, kSchool, "Geo", "Geo", "NOFORMAT"},
        {"Bus", 0, &E::ColNoZero, "StdBusIn", false, kNoSlot, kNoRole},
        {"Bus2", 0, &E::ColNoZero, "StdBusOut", false, kNoSlot, kNoRole},
        {"Tcode", 0, &E::CodeDescriptionField, "StdTransportCode", false, kNoSlot, kNoRole, kSchool,
         "TransportCode", "Bus Type", "NOFORMAT"},
        {"Locker", 0, &E::ColText, "StdLocker", false, kNoSlot, kNoRole},
        {"Locker_Comb", 0, &E::ColText, "StdLockerCombo", false, kNoSlot, kNoRole},
        {"Park", 0, &E::ColText, "StdParkSpot", false, kNoSlot, kNoRole},
        {"Wd", 0, &E::ColDate, "StdLeaveDate", false, kNoSlot, kNoRole},
        {"Ent", 0, &E::ColDate, "StdEnterDate", false, kNoSlot, kNoRole},
        {"Tnum", 0, &E::StaffRefNoZeroField, "StdHRTeacherRef", false, kNoSlot, kNoRole},
        {"Sch_Type", 0, &E::ColText, "StdSchoolType", false, kNoSlot, kNoRole, kSchool, "SchoolType",
         "School Type", "NOFORMAT"},
        {"Scale", 0, &E::ColText, "StdScale", false, kNoSlot, kNoRole, kSchool, "Scale", "Scale", "NOFORMAT"},
        {"Lives_With", 0, &E::CodeDescriptionField, "StdLivesWith", false, kNoSlot, kNoRole, kCon,
         "LivesWith", "Lives With", "NOFORMAT"},
        {"Suffix", 0, &E::ColText, "StdSuffix", false, kNoSlot, kNoRole},
        {"Nickname", 0, &E::ColText, "StdNickname", false, kNoSlot, kNoRole},
        {"Language", 0, &E::CodeDescriptionField, "StdLanguage", false, kNoSlot, kNoRole},
        {"Bplace", 0, &E::ColText, "StdBirthPlace", false, kNoSlot, kNoRole, kBasic, "BirthPlace",
         "Birth Place", "NOFORMAT"},
        {"Esl", 0, &E::ColYN, "StdIsESL", false, kNoSlot, kNoRole},
        {"Citizen", 0, &E::CodeDescriptionField, "Citizen", false, kNoSlot, kNoRole, kBasic, "Citizen",
         "Citizen", "NOFORMAT"},
        {"Lep", 0, &E::CodeDescriptionField, "Lep", false, kNoSlot, kNoRole, kSchool, "Lep", "Lep",
         "NOFORMAT"},
        {"Migrant", 0, &E::CodeDescriptionField, "Migrant", false, kNoSlot, kNoRole, kBasic, "Migrant",
         "Migrant", "NOFORMAT"},
        {"Unlisted_Addr", 0, &E::ColYN, "StdULAddr", false, kNoSlot, kNoRole, kCom, "ULAddr", "Unlist Addr",
         "NOFORMAT"},
        {"Unlisted_Phone", 0, &E::ColYN, "StdULPhone", false, kNoSlot, kNoRole, kCom, "ULPhone",
         "Unlist Phone", "NOFORMAT"},
        {"Email", 0, &E::ColNoZero, "StdEmail", false, kNoSlot, kNoRole, kCom, "Email", "Email", "EMAIL"},
        {"Nationality", 0, &E::CodeDescriptionField, "Nationality", false, kNoSlot, kNoRole, kBasic,
         "Nationality", "Nationality", "NOFORMAT"},
    },
    true,
    &E::IsIncludedStudent,
};

// TEA keeps the home address and phone in element 1 of its arrays, the mailing address and the
// second phone in element 2. The first phone goes out as stored, the second formatted.
const ExpEngine::DemographicsExport kStaffDemographics = {
    "Staff Demographics",
    "Staff.rxf",
    "TEA",
    "staff",
    false,
    {
        {"Tnum", 0, &E::StaffKeyField, "StaffKey", true, E::kSlotStaffKey, kOrderKey},
        {"Title", 0, &E::ColText, "StaffSalutation", false, kNoSlot, kNoRole},
        {"Tname", 0, &E::ColText, "StaffFullName", false, kNoSlot, kNoRole},
        {"Fname", 0, &E::ColText, "StaffFirstName", false, kNoSlot, kNoRole},
        {"Mname", 0, &E::ColText, "StaffMidName", false, kNoSlot, kNoRole},
        {"Lname", 0, &E::ColText, "StaffLastName", false, kNoSlot, kNoRole},
        {"Addr1", 1, &E::ColText, "StaffAddress1", false, kNoSlot, kNoRole},
        {"Addr2", 1, &E::ColText, "StaffAddress2", false, kNoSlot, kNoRole},
        {"Addr1", 2, &E::ColText, "StaffMailAddress1", false, kNoSlot, kNoRole},
        {"Addr2", 2, &E::ColText, "StaffMailAddress2", false, kNoSlot, kNoRole},
        {"City", 1, &E::ColText, "StaffCity", false, kNoSlot, kNoRole},
        {"State", 1, &E::ColText, "StaffState", false, kNoSlot, kNoRole},
        {"Zip", 1, &E::ColText, "StaffZip", false, kNoSlot, kNoRole},
        {"Phone_Num", 1, &E::ColText, "StaffPhone", false, kNoSlot, kNoRole, kCom, "Phone", "Phone", "PHONE"},
        {"City", 2, &E::ColText, "StaffMailCity", false, kNoSlot, kNoRole},
        {"State", 2, &E::ColText, "StaffMailState", false, kNoSlot, kNoRole},
        {"Zip", 2, &E::ColText, "StaffMailZip", false, kNoSlot, kNoRole},
        {"Phone_Num", 2, &E::ColPhone, "StaffPhone2", false, kNoSlot, kNoRole, kCom, "Phone2", "Phone 2",
         "PHONE"},
        {"Home", 0, &E::ColText, "Home", false, kNoSlot, kNoRole},
        {"Room_No", 0, &E::ColText, "Room_No", false, kNoSlot, kNoRole},
        {"Race", 0, &E::CodeDescriptionField, "StaffEthnicity", false, kNoSlot, kNoRole},
        {"Dob", 0, &E::ColDate, "StaffBirthDate", false, kNoSlot, kNoRole},
        {"Degree", 0, &E::ColText, "StaffDegree", false, kNoSlot, kNoRole, kSchool, "Degree", "Degree",
         "NOFORMAT"},
        {"Tenure", 0, &E::ColText, "StaffTenure", false, kNoSlot, kNoRole, kSchool, "Tenure", "Tenure",
         "NOFORMAT"},
        {"Type", 0, &E::ColText, "StaffPosition", false, kNoSlot, kNoRole},
        {"Hdate", 0, &E::ColDate, "Hdate", false, kNoSlot, kNoRole},
        {"Sex", 0, &E::ColText, "StaffSex", false, kNoSlot, kNoRole},
        {"Pfile", 0, &E::ColText, "Picture", false, kNoSlot, kNoRole},
        {"Emergency", 0, &E::ColText, "StaffEmergency", false, kNoSlot, kNoRole, kCom, "Emergency",
         "Emergency", "NOFORMAT"},
        {"Emer_Phone", 0, &E::ColPhone, "StaffEmPhone", false, kNoSlot, kNoRole, kCom, "EmPhone", "Em. Phone",
         "PHONE"},
        {"Classification", 0, &E::ColText, "StaffClassification", false, kNoSlot, kNoRole, kSchool,
         "Classification", "Classification", "NOFORMAT"},
        {"Home_School", 0, &E::ColYN, "StaffHomeSchool", false, kNoSlot, kNoRole, kSchool, "HomeSchool",
         "Home School", "NOFORMAT"},
        {"Formal_Name", 0, &E::ColText, "StaffFormalName", false, kNoSlot, kNoRole, kCom, "FormalName",
         "Formal Name", "NOFORMAT"},
        {"Teacher_Type", 0, &E::ColText, "StaffDepartment", false, kNoSlot, kNoRole},
    },
    false,
    nullptr,
};

} // namespace

void ExpEngine::ExportStudentDemographics() { ExportDemographicsTable(kStudentDemographics); }

void ExpEngine::ExportStaffDemographics() { ExportDemographicsTable(kStaffDemographics); }

void ExpEngine::ExportDemographicsTable(const DemographicsExport &spec) {
    StartTable(spec.title, spec.file, false);
    ODBCTable *table = AddTable(SourceTableName(spec.table), spec.alias, true);

    DataAccessField *withdrawal = nullptr;
    DataAccessField *orderKey = nullptr;
    for (const Row &row : spec.rows) {
        XString name = row.name;
        if (row.element > 0) {
            if (!m_sqlLayout)
                name += "$";
            else
                name += spec.twoDigitSqlElements && row.element < 10 ? "_0" : "_";
            name += XString(row.element);
        }
        const ColumnConverter converter = row.converter ? MakeConverter(row.converter) : ColumnConverter();
        DataAccessField *field =
            row.customKind
                ? AddCustomExportField(table, name, converter, row.header, row.required, row.customSource,
                                       row.customTitle, row.customKind, row.customExtra)
                : AddExportField(table, name, converter, row.header, row.required);
        // A slot of a field the table lacks holds null, which its readers take as "".
        if (row.slot != kNoSlot)
            m_fieldSlots[row.slot] = field;
        if (row.role == kWithdrawal)
            withdrawal = field;
        else if (row.role == kOrderKey)
            orderKey = field;
    }

    // Without Wd the query model ends the run: no student can be told enrolled.
    if (spec.enrolledOnly)
        AddEnrollmentConditions(withdrawal);
    AddOrder(orderKey);

    WriteTable(spec.filter ? MakeRowFilter(spec.filter) : RowFilter(), XString());
    EndTable();
}
