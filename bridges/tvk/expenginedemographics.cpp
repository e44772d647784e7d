// The main student and staff tables of the TVK engine: "Student Demographics" from STU (the enrolled
// students, keyed as every other student table keys them) and "Staff Demographics" from TEA (every
// staff row). Both are one query over one table whose records the writer turns into lines, so each
// is an export-table description.
#include "expengine.h"
#include "exporttablespec.h"

namespace {

using E = ExpEngine;

// The query fields that the conditions and the order name.
enum Role {
    kWithdrawal = 1, // STU.Wd as the enrollment conditions read it
    kOrderKey,       // STU.Snum, TEA.Tnum
};

// The order of the rows is the select-list order by which the fields are read back, and the column
// order of the file and of its header. Only the students enrolled by the inactive-date rule, the
// rule of the student inclusion look-up, are read; without Wd the query model ends the run, since no
// student can be told enrolled. The SQL form numbers the elements of STU's arrays with two digits.
const ExportTableSpec kStudentDemographics = {
    "Student Demographics",
    "Students.rxf",
    {{"STU", "students", true}},
    nullptr,
    {
        {0, "Inactive", 0, nullptr, nullptr, kColumn, E::kSlotInactive},
        {0, "Wd", 0, nullptr, nullptr, kColumn, kNoSlot, kWithdrawal},
        {0, "Snum", 0, &E::StudentKeyField, "StdKey", kRequiredColumn, E::kSlotStudentKey, kOrderKey},
        {0, "Asnum", 0, &E::ColText, "StdStateID", kRequiredColumn},
        {0, "SName", 0, &E::FormatFullName, "StdFullName", kColumn, E::kSlotSName},
        {0, "FName", 0, &E::ColText, "StdFirstName", kColumn, E::kSlotFName},
        {0, "MName", 0, &E::ColText, "StdMiddleName", kColumn, E::kSlotMName},
        {0, "LName", 0, &E::ColText, "StdLastName", kColumn, E::kSlotLName},
        {0, "Addr1", 0, &E::ColText, "StdAddress1"},
        {0, "Addr2", 0, &E::ColText, "StdAddress2"},
        {0, "City", 0, &E::ColText, "StdCity"},
        {0, "State", 0, &E::ColText, "StdState"},
        {0, "Zip", 0, &E::ColText, "StdZip"},
        {0, "Ac", 0, nullptr, nullptr, kColumn, E::kSlotAreaCode},
        {0, "Phone", 0, &E::PhoneWithAreaCodeField, "StdPhone", kColumn, E::kSlotPhone, kNoRole, "Phone",
         "Phone", kComField, "PHONE"},
        {0, "Home", 0, &E::ColText, "StdHRRoomNum"},
        {0, "Grade", 0, &E::ColText, "StdGradeLevel"},
        {0, "Race", 0, &E::CodeDescriptionField, "StdEthnicity"},
        {0, "Sex", 0, &E::ColText, "StdSex"},
        {0, "Dob", 0, &E::ColDate, "StdBirthDate"},
        {0, "Sp_Educ", 1, &E::SpecialEdField, "StdSpEd1", kColumn, kNoSlot, kNoRole, "SpEd1", "Spec.Ed 1",
         kSchoolField, "NOFORMAT"},
        {0, "Sp_Educ", 2, &E::SpecialEdField, "StdSpEd2", kColumn, kNoSlot, kNoRole, "SpEd2", "Spec.Ed 2",
         kSchoolField, "NOFORMAT"},
        {0, "Sp_Educ", 3, &E::SpecialEdField, "StdSpEd3", kColumn, kNoSlot, kNoRole, "SpEd3", "Spec.Ed 3",
         kSchoolField, "NOFORMAT"},
        {0, "Sp_Educ", 4, &E::SpecialEdField, "StdSpEd4", kColumn, kNoSlot, kNoRole, "SpEd4", "Spec.Ed 4",
         kSchoolField, "NOFORMAT"},
        {0, "Sp_Educ", 5, &E::SpecialEdField, "StdSpEd5", kColumn, kNoSlot, kNoRole, "SpEd5", "Spec.Ed 5",
         kSchoolField, "NOFORMAT"},
        {0, "Sp_Educ", 6, &E::SpecialEdField, "StdSpEd6", kColumn, kNoSlot, kNoRole, "SpEd6", "Spec.Ed 6",
         kSchoolField, "NOFORMAT"},
        {0, "Sp_Educ", 7, &E::SpecialEdField, "StdSpEd7", kColumn, kNoSlot, kNoRole, "SpEd7", "Spec.Ed 7",
         kSchoolField, "NOFORMAT"},
        {0, "Sp_Educ", 8, &E::SpecialEdField, "StdSpEd8", kColumn, kNoSlot, kNoRole, "SpEd8", "Spec.Ed 8",
         kSchoolField, "NOFORMAT"},
        {0, "Sp_Educ", 9, &E::SpecialEdField, "StdSpEd9", kColumn, kNoSlot, kNoRole, "SpEd9", "Spec.Ed 9",
         kSchoolField, "NOFORMAT"},
        {0, "Sp_Educ", 10, &E::SpecialEdField, "StdSpEd10", kColumn, kNoSlot, kNoRole, "SpEd10", "Spec.Ed 10",
         kSchoolField, "NOFORMAT"},
        // Lunch twice: its description, then its code.
        {0, "Lunch", 0, &E::CodeDescriptionField, "StdLunchName"},
        {0, "Lunch", 0, &E::ColText, "StdLunchCode"},
        {0, "Geo", 0, &E::ColText, "StdGeo", kColumn, kNoSlot, kNoRole, "Geo", "Geo", kSchoolField,
         "NOFORMAT"},
        {0, "Bus", 0, &E::ColNoZero, "StdBusIn"},
        {0, "Bus2", 0, &E::ColNoZero, "StdBusOut"},
        {0, "Tcode", 0, &E::CodeDescriptionField, "StdTransportCode", kColumn, kNoSlot, kNoRole,
         "TransportCode", "Bus Type", kSchoolField, "NOFORMAT"},
        {0, "Locker", 0, &E::ColText, "StdLocker"},
        {0, "Locker_Comb", 0, &E::ColText, "StdLockerCombo"},
        {0, "Park", 0, &E::ColText, "StdParkSpot"},
        {0, "Wd", 0, &E::ColDate, "StdLeaveDate"},
        {0, "Ent", 0, &E::ColDate, "StdEnterDate"},
        {0, "Tnum", 0, &E::StaffRefNoZeroField, "StdHRTeacherRef"},
        {0, "Sch_Type", 0, &E::ColText, "StdSchoolType", kColumn, kNoSlot, kNoRole, "SchoolType",
         "School Type", kSchoolField, "NOFORMAT"},
        {0, "Scale", 0, &E::ColText, "StdScale", kColumn, kNoSlot, kNoRole, "Scale", "Scale", kSchoolField,
         "NOFORMAT"},
        {0, "Lives_With", 0, &E::CodeDescriptionField, "StdLivesWith", kColumn, kNoSlot, kNoRole, "LivesWith",
         "Lives With", kConField, "NOFORMAT"},
        {0, "Suffix", 0, &E::ColText, "StdSuffix"},
        {0, "Nickname", 0, &E::ColText, "StdNickname"},
        {0, "Language", 0, &E::CodeDescriptionField, "StdLanguage"},
        {0, "Bplace", 0, &E::ColText, "StdBirthPlace", kColumn, kNoSlot, kNoRole, "BirthPlace", "Birth Place",
         kBasicField, "NOFORMAT"},
        {0, "Esl", 0, &E::ColYN, "StdIsESL"},
        {0, "Citizen", 0, &E::CodeDescriptionField, "Citizen", kColumn, kNoSlot, kNoRole, "Citizen",
         "Citizen", kBasicField, "NOFORMAT"},
        {0, "Lep", 0, &E::CodeDescriptionField, "Lep", kColumn, kNoSlot, kNoRole, "Lep", "Lep", kSchoolField,
         "NOFORMAT"},
        {0, "Migrant", 0, &E::CodeDescriptionField, "Migrant", kColumn, kNoSlot, kNoRole, "Migrant",
         "Migrant", kBasicField, "NOFORMAT"},
        {0, "Unlisted_Addr", 0, &E::ColYN, "StdULAddr", kColumn, kNoSlot, kNoRole, "ULAddr", "Unlist Addr",
         kComField, "NOFORMAT"},
        {0, "Unlisted_Phone", 0, &E::ColYN, "StdULPhone", kColumn, kNoSlot, kNoRole, "ULPhone",
         "Unlist Phone", kComField, "NOFORMAT"},
        {0, "Email", 0, &E::ColNoZero, "StdEmail", kColumn, kNoSlot, kNoRole, "Email", "Email", kComField,
         "EMAIL"},
        {0, "Nationality", 0, &E::CodeDescriptionField, "Nationality", kColumn, kNoSlot, kNoRole,
         "Nationality", "Nationality", kBasicField, "NOFORMAT"},
    },
    {{"", kWithdrawal, "", kNoRole, nullptr, kEnrollment}},
    {kOrderKey},
    &E::IsIncludedStudent,
    kStopAtMissingSource,
    false,
    true,
};

// TEA keeps the home address and phone in element 1 of its arrays, the mailing address and the
// second phone in element 2. The first phone goes out as stored, the second formatted.
const ExportTableSpec kStaffDemographics = {
    "Staff Demographics",
    "Staff.rxf",
    {{"TEA", "staff", true}},
    nullptr,
    {
        {0, "Tnum", 0, &E::StaffKeyField, "StaffKey", kRequiredColumn, E::kSlotStaffKey, kOrderKey},
        {0, "Title", 0, &E::ColText, "StaffSalutation"},
        {0, "Tname", 0, &E::ColText, "StaffFullName"},
        {0, "Fname", 0, &E::ColText, "StaffFirstName"},
        {0, "Mname", 0, &E::ColText, "StaffMidName"},
        {0, "Lname", 0, &E::ColText, "StaffLastName"},
        {0, "Addr1", 1, &E::ColText, "StaffAddress1"},
        {0, "Addr2", 1, &E::ColText, "StaffAddress2"},
        {0, "Addr1", 2, &E::ColText, "StaffMailAddress1"},
        {0, "Addr2", 2, &E::ColText, "StaffMailAddress2"},
        {0, "City", 1, &E::ColText, "StaffCity"},
        {0, "State", 1, &E::ColText, "StaffState"},
        {0, "Zip", 1, &E::ColText, "StaffZip"},
        {0, "Phone_Num", 1, &E::ColText, "StaffPhone", kColumn, kNoSlot, kNoRole, "Phone", "Phone", kComField,
         "PHONE"},
        {0, "City", 2, &E::ColText, "StaffMailCity"},
        {0, "State", 2, &E::ColText, "StaffMailState"},
        {0, "Zip", 2, &E::ColText, "StaffMailZip"},
        {0, "Phone_Num", 2, &E::ColPhone, "StaffPhone2", kColumn, kNoSlot, kNoRole, "Phone2", "Phone 2",
         kComField, "PHONE"},
        {0, "Home", 0, &E::ColText, "Home"},
        {0, "Room_No", 0, &E::ColText, "Room_No"},
        {0, "Race", 0, &E::CodeDescriptionField, "StaffEthnicity"},
        {0, "Dob", 0, &E::ColDate, "StaffBirthDate"},
        {0, "Degree", 0, &E::ColText, "StaffDegree", kColumn, kNoSlot, kNoRole, "Degree", "Degree",
         kSchoolField, "NOFORMAT"},
        {0, "Tenure", 0, &E::ColText, "StaffTenure", kColumn, kNoSlot, kNoRole, "Tenure", "Tenure",
         kSchoolField, "NOFORMAT"},
        {0, "Type", 0, &E::ColText, "StaffPosition"},
        {0, "Hdate", 0, &E::ColDate, "Hdate"},
        {0, "Sex", 0, &E::ColText, "StaffSex"},
        {0, "Pfile", 0, &E::ColText, "Picture"},
        {0, "Emergency", 0, &E::ColText, "StaffEmergency", kColumn, kNoSlot, kNoRole, "Emergency",
         "Emergency", kComField, "NOFORMAT"},
        {0, "Emer_Phone", 0, &E::ColPhone, "StaffEmPhone", kColumn, kNoSlot, kNoRole, "EmPhone", "Em. Phone",
         kComField, "PHONE"},
        {0, "Classification", 0, &E::ColText, "StaffClassification", kColumn, kNoSlot, kNoRole,
         "Classification", "Classification", kSchoolField, "NOFORMAT"},
        {0, "Home_School", 0, &E::ColYN, "StaffHomeSchool", kColumn, kNoSlot, kNoRole, "HomeSchool",
         "Home School", kSchoolField, "NOFORMAT"},
        {0, "Formal_Name", 0, &E::ColText, "StaffFormalName", kColumn, kNoSlot, kNoRole, "FormalName",
         "Formal Name", kComField, "NOFORMAT"},
        {0, "Teacher_Type", 0, &E::ColText, "StaffDepartment"},
    },
    {},
    {kOrderKey},
};

} // namespace

void ExpEngine::ExportStudentDemographics() { ExportTable(kStudentDemographics); }

void ExpEngine::ExportStaffDemographics() { ExportTable(kStaffDemographics); }
