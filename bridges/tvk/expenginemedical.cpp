// The students' health records of the TVK engine: the fixed list of condition types, the conditions
// and the history taken from the one MED row of each student, the preferred hospital, and the
// immunisation records of MEW. MED keeps many items of a student in separate columns of one row and
// each non-empty item becomes a line of its own, so the engine writes those files itself.
#include "expengine.h"
#include "exporttablespec.h"

#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"
#include "libraries/core/xfilespec.h"
#include "libraries/core/xtextfile.h"

#include <functional>
#include <initializer_list>
#include <iterator>

namespace {

using E = ExpEngine;

// Several texts of the condition and history files end in a blank; the importer keys on them as
// they stand, so the blanks are part of the data. A condition's type reference that names one of
// the condition types is that type's key exactly, or it would match no type.

const char *const kConditionTypeHeader[] = {"MedConditTypeKey", "MedConditTypeName", "MedConditSeverity",
                                            "MedConditNote"};

struct ConditionType {
    const char *key;
    const char *name;
    const char *severity;
    const char *note;
};

const ConditionType kConditionTypes[] = {
    {"SchIns", "School Insurance", "Normal", ""},
    {"ALRG", "Allergy", "Alert", ""},
    {"VIS", "Vision", "Normal", ""},
    {"FLO", "Flouride", "Normal", "Student has received Flouride Treatment"},
};

const char *const kConditionHeader[] = {"MedConditStdRef", "MedConditTypeRef", "MedConditSeverity",
                                        "MedConditNote"};

// The MED columns of "Student Medical Conditions", in the order of its query.
enum ConditionField {
    kSchIns,
    kHeight,
    kInches,
    kWeight,
    kHist,
    kAllergy,
    kMed,
    kTrans,
    kVis,
    kHear,
    kObt,
    kFlouride,
    kLice,
    kLiceT,
    kHomeV,
    kGrowth,
    kReferral,
    kSco,
    kImmEx,
    kGlasses,
    kHaid,
    kImpair,
    kHandicap,
    kAlert,
    kConditionFieldCount
};

const char *const kConditionFieldNames[kConditionFieldCount] = {
    "Sch_Ins",  "Height", "Inches", "Weight",   "Hist", "Allergy", "Med",      "Trans",
    "VIS",      "HEAR",   "OBT",    "FLOURIDE", "LICE", "LICE_T",  "HOMEV",    "GROWTH",
    "REFERRAL", "SCO",    "IMM_EX", "GLASSES",  "HAID", "IMPAIR",  "HANDICAP", "ALERT"};

// How an item is read and when it gives a line; the kinds differ in shape, so each is code of its own.
enum ConditionRead {
    kFlag,        // a set flag; the note is fixed
    kHeightText,  // height and inches, either not empty
    kWeightText,  // a weight that is not empty and not 0
    kLine,        // a one-line text that is not empty
    kLineNotZero, // the same, and not "0"
    kLineNoZero,  // a one-line text with "0" read as empty
};

struct ConditionItem {
    ConditionField field;
    ConditionRead read;
    const char *type;
    const char *severity;
    bool alertSeverity; // "Alert " in place of the severity when the ALERT flag is set
    const char *note;   // the note of a flag
};

const ConditionItem kConditionItems[] = {
    {kSchIns, kFlag, "SchIns", "Normal ", false, "Has School Insurance "},
    {kHeight, kHeightText, "Height ", "Normal ", false, nullptr},
    {kWeight, kWeightText, "Weight ", "Normal ", false, nullptr},
    {kHist, kLine, "History ", "Normal ", true, nullptr},
    {kAllergy, kLine, "ALRG", "Normal ", true, nullptr},
    {kMed, kLine, "Med ", "Normal ", false, nullptr},
    {kTrans, kLineNotZero, "Trans ", "Normal ", false, nullptr},
    {kVis, kLineNoZero, "VIS", "Normal ", false, nullptr},
    {kHear, kLine, "HEAR ", "Normal ", false, nullptr},
    {kObt, kLine, "OBT ", "Normal ", false, nullptr},
    {kFlouride, kFlag, "FLO", "Normal", false, ""},
    {kLice, kLine, "LICE ", "Normal ", false, nullptr},
    {kLiceT, kFlag, "LICE_T", "Normal", false, "LICE_T"},
    {kHomeV, kFlag, "HOMEV", "Normal", false, "HomeV"},
    {kGrowth, kLine, "GROWTH", "Normal", false, nullptr},
    {kReferral, kLine, "REFERRAL", "Normal", false, nullptr},
    {kSco, kLine, "SCO", "Normal", false, nullptr},
    {kImmEx, kLine, "IMM_EX", "Normal", false, nullptr},
    {kGlasses, kFlag, "GLASSES", "Normal", false, "Wears Glasses"},
    {kHaid, kFlag, "HAID", "Normal", false, "Wears Hearing Aid"},
    {kImpair, kLine, "IMPAIR", "Normal", false, nullptr},
    {kHandicap, kFlag, "HANDICAP", "Normal", false, "Has Handicap"},
};

const char *const kHistoryHeader[] = {"MedHistStdRef",  "MedHistKey",          "MedHistDate", "MedHistTime",
                                      "MedHistTypeRef", "MedHistTypeCategory", "MedHistNote"};

// The MED columns of "Student Medical History", in the order of its query.
enum HistoryField {
    kImmCert,
    kImmNotes,
    kImmDate,
    kMmr1,
    kMmr2,
    kHib,
    kTbDate,
    kTbResult,
    kTbType,
    kPhy1,
    kPhy2,
    kHepa1,
    kHepa2,
    kHepa3,
    kHepb1,
    kHepb2,
    kHepb3,
    kDtBoost,
    kVaricella,
    kVaricellaBoost,
    kEye,
    kHistoryFieldCount,
    kNoField = -1
};

// A column, or element n of an array column (element 0: a plain column).
struct HistoryColumn {
    const char *name;
    int element;
};

const HistoryColumn kHistoryColumns[kHistoryFieldCount] = {
    {"IMMCERT", 0}, {"IMM_NOTES", 0}, {"Imm_Date", 0},  {"MMR", 1},       {"MMR", 2},
    {"HIB", 0},     {"TB_DATE", 0},   {"TB_RESULT", 0}, {"TB_TYPE", 0},   {"PHY", 1},
    {"PHY", 2},     {"HEPA", 1},      {"HEPA", 2},      {"HEPA", 3},      {"HEPB", 1},
    {"HEPB", 2},    {"HEPB", 3},      {"DTBOOST", 0},   {"VARICELLA", 0}, {"VARICELLA_BOOST", 0},
    {"EYE", 0}};

// One history entry: a line when its date is set (and its flag, when it has one, is true).
struct HistoryEntry {
    HistoryField date;
    const char *type; // null: the text of typeField
    HistoryField typeField;
    const char *category;
    const char *note;       // the note, or what stands for an empty text of noteField
    HistoryField noteField; // kNoField: the fixed note
    HistoryField flag;      // kNoField: no further condition
};

const HistoryEntry kHistoryEntries[] = {
    {kImmDate, nullptr, kImmCert, "IMMUN", "", kImmNotes, kNoField},
    {kMmr1, "IMMMMR", kNoField, "IMMUN", "MMR Immunization", kNoField, kNoField},
    {kMmr2, "IMMMMR", kNoField, "IMMUN", "MMR Immunization", kNoField, kNoField},
    {kHib, "IMMHIB", kNoField, "IMMUN", "HIB Immunization", kNoField, kNoField},
    {kTbDate, "IMMTB", kNoField, "IMMUN", "Tuburculosus immunization.", kTbType, kTbResult},
    {kPhy1, "PHY", kNoField, "EXAM", "Physical Exam", kNoField, kNoField},
    {kPhy2, "PHY", kNoField, "EXAM", "Physical Exam", kNoField, kNoField},
    {kHepa1, "IMMHEPA", kNoField, "IMMUN", "Hepatitis A Vaccination", kNoField, kNoField},
    {kHepa2, "IMMHEPA", kNoField, "IMMUN", "Hepatitis A Vaccination", kNoField, kNoField},
    {kHepa3, "IMMHEPA", kNoField, "IMMUN", "Hepatitis A Vaccination", kNoField, kNoField},
    {kHepb1, "IMMHEPB", kNoField, "IMMUN", "Hepatitis B Vaccination", kNoField, kNoField},
    {kHepb2, "IMMHEPB", kNoField, "IMMUN", "Hepatitis B Vaccination", kNoField, kNoField},
    {kHepb3, "IMMHEPB", kNoField, "IMMUN", "Hepatitis B Vaccination", kNoField, kNoField},
    {kDtBoost, "IMMDIP", kNoField, "IMMUN", "DT Booster", kNoField, kNoField},
    {kVaricella, "IMMVAR", kNoField, "IMMUN", "Varicella", kNoField, kNoField},
    {kVaricellaBoost, "IMMVARB", kNoField, "IMMUN", "Varicella Booster", kNoField, kNoField},
    {kEye, "EYE", kNoField, "EXAM", "Eye Exam", kNoField, kNoField},
};

// A line break inside a value (a multi-line note) would split the record, so every field is kept on
// its line, as the writer does for its own tables.
void WriteLine(ExpEngine &engine, XTextFile &file, std::initializer_list<XString> fields) {
    for (const XString &field : fields)
        file.WriteField(engine.FlattenText(field));
    file.EndLine();
}

// The preferred hospital and the immunisations: a line per MED or MEW row, joined to STU (active
// students only, unless an inactive date is given) and ordered by student key.
enum Role { kInactive = 1, kStudentKey, kHealthKey };

const std::vector<ExportCondition> kHealthJoin = {
    {"AND", kInactive, "=", kNoRole, "0", kIfNoInactiveDate},
    {"AND", kStudentKey, "=", kHealthKey, nullptr},
};

// MED 0, STU 1.
const ExportTableSpec kStudentHospital = {
    "Student Hospital",
    "Hospital.rxf",
    {{"MED", "medical"}, {"STU", "students", true}},
    "Create Student Hospital: Table MED does not exist.",
    {
        {1, "Inactive", 0, nullptr, nullptr, kColumn, E::kSlotInactive, kInactive},
        {1, "Snum", 0, &E::StudentKeyField, "ConStdRef", kRequiredColumn, E::kSlotStudentKey, kStudentKey},
        {0, "Snum", 0, nullptr, nullptr, kRequiredColumn, kNoSlot, kHealthKey},
        {kFixedText, "Hospital", 0, nullptr, "ConKey"},
        {kFixedText, "Health", 0, nullptr, "ConType"},
        {kFixedText, "Y", 0, nullptr, "ConDontContact"},
        {0, "HOSPITAL", 0, &E::ColText, "ConFullName", kColumn, E::kSlotHospital},
        {kFixedText, "Preferred", 0, nullptr, "ConRelationship"},
        {0, "HPHONE", 0, &E::ColPhone, "ConPhone", kColumn, E::kSlotPhone, kNoRole, "Phone", "Phone",
         kComField, "PHONE"},
    },
    kHealthJoin,
    {kStudentKey},
    &E::FilterHospitalRow,
};

// MEW 0, STU 1.
const ExportTableSpec kStudentImmunizations = {
    "Student Immunizations",
    "StudentMedImmun.rxf",
    {{"MEW", "medical"}, {"STU", "students", true}},
    "Create Student Immunizations: Table MEW does not exist.",
    {
        {1, "Inactive", 0, nullptr, nullptr, kColumn, E::kSlotInactive, kInactive},
        {1, "Snum", 0, &E::StudentKeyField, "MedHistStdRef", kRequiredColumn, E::kSlotStudentKey,
         kStudentKey},
        {0, "Snum", 0, &E::NextMedHistKey, "MedHistKey", kColumn, kNoSlot, kHealthKey},
        {0, "Date", 0, &E::ColDate, "MedHistDate"},
        {0, "Code", 0, &E::ColText, "MedHistTypeRef"},
        {kFixedText, "IMMUN", 0, nullptr, "MedHistTypeCategory"},
    },
    kHealthJoin,
    {kStudentKey},
    &E::IsIncludedStudent,
};

} // namespace

void ExpEngine::StartEngineTable(const char *title, const char *fileName, const char *const *header,
                                 int columns, XTextFile &file) {
    StartTable(title, fileName, false);
    for (int i = 0; i < columns; ++i)
        AddHeaderField(header[i]);
    OpenExportFile(file, fileName);
}

void ExpEngine::ExportMedicalRecords(const char *title, const char *fileName, const char *const *header,
                                     int columns, const XString *names, int count, DataAccessField **fields,
                                     const std::function<void(XTextFile &, const XString &)> &writeStudent) {
    XTextFile file('\t');
    StartEngineTable(title, fileName, header, columns, file);
    if (ODBCTable *medical = AddTable(SourceTableName("MED"), "medical", false)) {
        ODBCTable *students = AddTable(SourceTableName("STU"), "students", true);
        DataAccessField *inactive = CheckAndAddField(students, "Inactive", false);
        DataAccessField *studentKey = CheckAndAddField(students, "Snum", true);
        DataAccessField *medicalKey = CheckAndAddField(medical, "Snum", true);
        m_fieldSlots[kSlotInactive] = inactive;
        m_fieldSlots[kSlotStudentKey] = studentKey;
        for (int i = 0; i < count; ++i)
            fields[i] = CheckAndAddField(medical, names[i], false);
        // An inactive date selects the students itself (the inclusion look-up); without one only
        // students not flagged inactive are read.
        if (inactive && !m_inactiveDate.IsSet())
            AddValueCondition("AND", inactive, "=", "0");
        AddCondition("AND", studentKey, "=", medicalKey);
        AddOrder(studentKey, false);
        OpenTable();
        for (bool more = GetFirstRecord(); more; more = NextRecord())
            if (IsIncludedStudent())
                writeStudent(file, StudentKeyField());
    } else {
        JobLog(LogLevel::kInformational, "Create " + CurrentTableTitle() + ": Table MED does not exist.");
    }
    file.Close();
    EndTable();
}

// A fixed list without a source table, so the engine writes the lines itself.
void ExpEngine::ExportMedicalConditionTypes() {
    XTextFile file('\t');
    StartEngineTable("Medical Condition Types", "MedCondTypes.rxf", kConditionTypeHeader,
                     std::size(kConditionTypeHeader), file);
    for (const ConditionType &type : kConditionTypes)
        WriteLine(*this, file, {type.key, type.name, type.severity, type.note});
    file.Close();
    EndTable();
}

// Each item of a student's MED row that is set gives a line of its own, so the engine writes them.
void ExpEngine::ExportStudentMedicalConditions() {
    XString names[kConditionFieldCount];
    for (int i = 0; i < kConditionFieldCount; ++i)
        names[i] = kConditionFieldNames[i];
    DataAccessField *fields[kConditionFieldCount];
    auto writeStudent = [&](XTextFile &file, const XString &key) {
        const bool alert = GetBoolValue(fields[kAlert]);
        for (const ConditionItem &item : kConditionItems) {
            DataAccessField *field = fields[item.field];
            XString note;
            switch (item.read) {
            case kFlag:
                if (!GetBoolValue(field))
                    continue;
                note = item.note;
                break;
            case kHeightText: {
                const XString height = GetFieldTextNoZero(field);
                const XString inches = GetFieldTextNoZero(fields[kInches]);
                if (height.IsEmpty() && inches.IsEmpty())
                    continue;
                note = height;
                if (!height.IsEmpty() && !inches.IsEmpty())
                    note += "' ";
                note += inches;
                note += "\"";
                break;
            }
            case kWeightText:
                note = GetFieldTextNoZero(field);
                if (note.IsEmpty())
                    continue;
                note += " lbs";
                break;
            case kLine:
            case kLineNotZero:
                note = GetFieldLine(field);
                if (note.IsEmpty() || (item.read == kLineNotZero && note == "0"))
                    continue;
                break;
            case kLineNoZero:
                note = GetFieldLineNoZero(field);
                if (note.IsEmpty())
                    continue;
                break;
            }
            WriteLine(*this, file,
                      {key, item.type, item.alertSeverity && alert ? "Alert " : item.severity, note});
        }
    };
    ExportMedicalRecords("Student Medical Conditions", "StuMedCond.rxf", kConditionHeader,
                         std::size(kConditionHeader), names, kConditionFieldCount, fields, writeStudent);
}

// Each dated entry of a student's MED row gives a line of its own, so the engine writes them.
void ExpEngine::ExportStudentMedicalHistory() {
    XString names[kHistoryFieldCount];
    for (int i = 0; i < kHistoryFieldCount; ++i)
        names[i] = ArrayColumnName(kHistoryColumns[i].name, kHistoryColumns[i].element);
    DataAccessField *fields[kHistoryFieldCount];
    auto writeStudent = [&](XTextFile &file, const XString &key) {
        // The entries are numbered afresh for every student.
        m_medHistKey = 0;
        for (const HistoryEntry &entry : kHistoryEntries) {
            const XDate date = DateFromDayNumber(fields[entry.date]);
            if (!date.IsSet())
                continue;
            if (entry.flag != kNoField && !GetBoolValue(fields[entry.flag]))
                continue;
            const XString type = entry.type ? XString(entry.type) : GetFieldText(fields[entry.typeField]);
            XString note = entry.note;
            if (entry.noteField != kNoField) {
                const XString text = GetFieldText(fields[entry.noteField]);
                if (!text.IsEmpty())
                    note = text;
            }
            WriteLine(*this, file,
                      {key, NextMedHistKey(), date.Format(GetDateFormat()), "", type, entry.category, note});
        }
    };
    ExportMedicalRecords("Student Medical History", "StudentMedHist.rxf", kHistoryHeader,
                         std::size(kHistoryHeader), names, kHistoryFieldCount, fields, writeStudent);
}

void ExpEngine::ExportStudentHospital() { ExportTable(kStudentHospital); }

void ExpEngine::ExportStudentImmunizations() {
    // One running number for the whole file: the key numbers the written lines.
    m_medHistKey = 0;
    ExportTable(kStudentImmunizations);
}
