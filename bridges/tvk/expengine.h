// The TVK export engine: the one worker that reads the TVK database and writes the import folder. It
// adds to the ODBC access layer what is specific to the TVK schema: the run parameters, the detection
// of the two database layouts, the current school year, the TVK code tables and inclusion look-ups,
// the value converters and row filters, the thirty export tables and the attendance readers.
//
// One class over several source files; each marked block below belongs to the file it names.
#pragma once

#include "dataaccess/odbcexpenginebase.h"
#include "libraries/core/xdate.h"
#include "libraries/core/xstring.h"
#include "libraries/core/xtime.h"
#include "libraries/core/xvector.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <functional>
#include <vector>

class DataAccessField;
class ODBCTable;
struct ExportFields;
struct ExportTableSpec;

// The pair list a host list request fills: identifier and display name.
using BridgeList = QList<QPair<QString, QString>>;

class ExpEngine : public ODBCExpEngineBase {
public:
    // How many TVK code tables CodeTableIndex knows (indices 0 to 55).
    static constexpr int kCodeTableCount = 56;

    // The current field slots: query fields of the table being exported that converters and row
    // filters read while they convert another column. Each table stores what it declares; the slots
    // are cleared whenever a table ends. Slots not named here are free.
    enum FieldSlot {
        kSlotSName = 0,            // "SName": full or short name
        kSlotFName = 1,            // "FName"
        kSlotLName = 2,            // "LName"
        kSlotMName = 3,            // "MName"
        kSlotDob = 4,              // "Dob": birth date (TopSpeed day number)
        kSlotYear = 5,             // "Year"
        kSlotStudentKey = 6,       // "Snum" / "SNum"
        kSlotInactive = 7,         // "Inactive"
        kSlotSN = 8,               // "SN"
        kSlotAreaCode = 9,         // "Ac"
        kSlotPhone = 10,           // the row's phone number
        kSlotContactType = 14,     // "Type"
        kSlotContactValue = 15,    // "Contact"
        kSlotContactPriority = 16, // "Priority"
        kSlotHospital = 17,        // MED "HOSPITAL"
        kSlotStaffKey = 18,        // "Tnum"
        kSlotContacts1 = 26,       // "Student Contact Phone": PEO "Extension"
        kSlotContacts2 = 27,       // PEO "Emp_Phone"
        kSlotContacts3 = 28,       // PEO "Emp_Extension"
        kSlotCourseShortName = 32, // "Sname" of a course
        kSlotCourseLongName = 33,  // "Lname" of a course
        kSlotSectionNumber = 34,   // "Cnum"
        kSlotGradeComment1 = 35,
        kSlotGradeComment2 = 36,
        kSlotGradeValue = 37,
        kSlotDoctorName = 38, // STG "Doctor" element
        kSlotInSchool = 39,   // CAL "InSchool"
        kFieldSlotCount = 40
    };

    ExpEngine();
    ~ExpEngine() override;

    // --- extraction driver, layout probe, school check, school year (expengine.cpp) ---
    // One extraction: RunFlag::kTables the export tables, RunFlag::kAttendance the attendance. False
    // only when the school is missing; every other failure propagates as an exception.
    bool Execute(QMap<QString, QString> values, int flags) override;
    // Probes STU for the array column "sp_educ$1" (TopSpeed layout), else "sp_educ_01" (SQL layout),
    // and sets the database type and m_sqlLayout. A failure is logged only: the host's requests
    // report it their own way.
    void SetDatabaseType();
    // The layout probe of a run: SetDatabaseType, and the reason why the run cannot go on when the
    // source cannot be connected, a check of STU cannot read its answer, or STU cannot be read (with
    // the driver's text); "" when the source answered.
    XString ProbeRunSource();
    // False, after the "missing" line for "school", when the value "school" is empty or absent.
    bool CheckSchoolParam(QMap<QString, QString> values);
    // The label of the current school year (the year in which it ends) from PTM, else CAL; both set
    // m_schoolStartDate and m_schoolEndDate. "" when the source answers without one (no term of the
    // year and no calendar, or a table without its columns). A read that fails (the query, a record
    // move, a value) raises XException with the driver's text: a year the source did not give must
    // not be taken for a changed school year.
    XString FindCurrentSchoolYear();
    XString FindSchoolYearFromCalendar();
    // The FROM name of a TVK table: every table the engine opens goes through it.
    XString SourceTableName(const XString &table);
    // The connection string of the data source, user and password last set; every connection the
    // engine opens uses it.
    XString SourceConnectionString();
    // JoinNonEmpty as a result.
    XString Join(const XString &first, const XString &second, const XString &separator);
    // The text of the field in a slot; "" for an empty slot.
    XString SlotText(int slot);
    // Forgets the current field slots.
    void OnTableClosed() override;
    // TVK keeps every date as a TopSpeed day number, in the SQL form as in the TopSpeed file, so a
    // date condition of the engine (type 0) compares day numbers whatever database type reads it.
    XString SQLDate(const XDate &date, int databaseType = kDbUnset) override;
    // The progress total of a run counted from what it will read: with attendance, the layout probe
    // and the school-year search run first, so that the date windows of the readers are known.
    int GetProgressSize(int flags) override;

    // --- host requests (expenginerequests.cpp) ---
    // "test" of the group "connection": the source opens and holds the table Sys.
    bool ValidateConnection(QMap<QString, QString> values);
    bool LoadSchoolDistrictList(BridgeList &list, QMap<QString, QString> values);
    bool LoadSchoolList(BridgeList &list, QMap<QString, QString> values);
    // The list of a "bridgelist" parameter; only "teacher" is known.
    bool LoadBridgeList(BridgeList &list, const QString &paramkey, QMap<QString, QString> values);
    // A district or school list: read gets Sys on a fresh query and answers whether it filled the list.
    bool ReadSchoolTable(BridgeList &list, const char *loadingText, const XString &source,
                         const std::function<bool(ODBCTable *)> &read);
    // Opens a list's query; false, after the level-7 line and with the connection closed, for no row.
    bool OpenListQuery(const char *noRowsText, const char *foundText, const XString &source);

    // --- code tables, inclusion look-ups, student names (expenginecodes.cpp) ---
    // Deletes every pair of the look-ups and code tables; the vectors stay.
    void ClearCodeTables();
    // The code table of a TVK (file, field) pair, compared without regard to case; -1 for none.
    static int CodeTableIndex(const XString &file, const XString &field);
    void BuildCodeTable();
    void BuildIncludedStudentsLUT();
    void BuildIncludedStaffLUT();
    void BuildStudentNameList();
    // The substitute key of the current record from its name parts and birth date.
    XString BuildNameDobKey();

    // --- converters and row filters (expengineconverters.cpp) ---
    // The field-text reader and the text converter turn double quotes into blanks (the import files
    // never quote); dates and times are TopSpeed values, so the date and time converters read numbers.
    XString GetFieldText(DataAccessField *field) override;
    XString ColText() override;
    XString ColDate() override;
    XString ColTime() override;
    XDate DateFromDayNumber(DataAccessField *field);
    XTime TimeFromTpsTime(DataAccessField *field);
    XString FormatFullName();
    // Under masking, the substitute key, or "" when the key has none; otherwise the key.
    XString StudentKeyField();
    // The substitute key when masking finds one, else the key itself (the teacher list, whose staff
    // look-up is empty, lists the stored keys).
    XString StaffKeyValue(DataAccessField *field);
    // The current column's staff key or reference as StudentKeyField treats student keys.
    XString StaffKeyField();
    // A staff reference in which "0" stands for none: StaffKeyField under masking, else ColNoZero.
    XString StaffRefNoZeroField();
    XString TargetStudentKeyField();
    XString NextMedHistKey();
    XString PhoneWithAreaCodeField();
    XString CourseNameField();
    XString SectionCourseRefField();
    XString PhoneValueTypeField();
    XString PhoneValueField();
    XString ComKindField();
    XString GradeValueField();
    XString GradeScoreKeyField();
    XString DisciplineKeyField();
    XString AbsentFlagField();
    XString TardyFlagField();
    XString ExcusedFlagField();
    XString CodeDescriptionField();
    XString SpecialEdField();
    XString RelationDescriptionField();
    XString GuardianRelationField();
    XString EmergencyRelationField();
    XString CalendarDayRefField();
    bool IsIncludedStudent();
    bool FilterGradeRow();
    bool FilterHospitalRow();
    bool FilterDoctorRow();
    void ValidatePhoneNumber(XString &rest, XString &first);
    // --- end ---

    // --- the interpreter of the export-table descriptions (expengineexporttable.cpp) ---
    // Declares the table from StartTable to EndTable and writes it through the writer.
    void ExportTable(const ExportTableSpec &spec);
    // Declares the table's query and gives its fields by role; false, after its log line, when it is skipped.
    bool DeclareExportQuery(const ExportTableSpec &spec, ExportFields &fields);
    // A TVK column in the source's layout: array element n ("Term$8", "Term_8", "Term_08"), kDescription.
    XString ArrayColumnName(const char *name, int element, bool twoDigits = false) const;
    // The enrolled students: not flagged inactive (kSlotInactive, when set) and withdrawn after today
    // or never (day 0); with an inactive date, withdrawn on or after it, or never and not inactive.
    void AddEnrollmentConditions(DataAccessField *withdrawal);
    // --- end ---

    // --- attendance reading (expengineattendance.cpp) ---
    void ReadDailyAttendance(XDate &schoolStart, XDate &schoolEnd);
    void ReadSectionAttendance(XDate &schoolStart, XDate &schoolEnd);
    void ReadPeriodAttendance(XDate &schoolStart, XDate &schoolEnd);
    void ExportAttendanceCodes();
    // The reader shared by the three above; reader indexes the reader table of the source file.
    void ReadAttendanceTable(int reader, XDate &schoolStart, XDate &schoolEnd);
    // --- end ---

    // --- guardians, contacts and phones (expenginecontacts.cpp) ---
    void ExportStudentDoctor1();
    void ExportStudentDoctor2();
    void ExportStudentGuardian1();
    void ExportStudentGuardian2();
    void ExportStudentEmergency1();
    void ExportStudentEmergency2();
    void ExportStudentContactPhone();
    void ExportStudentContacts();
    void ExportStudentPhones();
    void ExportStaffPhones();
    void ExportContactPhones();
    // --- end ---

    // --- student and staff demographics (expenginedemographics.cpp) ---
    void ExportStudentDemographics();
    void ExportStaffDemographics();
    // --- end ---

    // --- medical records (expenginemedical.cpp) ---
    void ExportMedicalConditionTypes();
    void ExportStudentMedicalConditions();
    void ExportStudentMedicalHistory();
    void ExportStudentHospital();
    void ExportStudentImmunizations();
    // Starts a table whose lines the engine writes itself: the table, its header names and its file
    // in the import folder, created or emptied (also when its source tables turn out to be missing).
    void StartEngineTable(const char *title, const char *fileName, const char *const *header, int columns,
                          XTextFile &file);
    // The conditions and the history: MED joined to STU with the MED fields of names (null where MED
    // lacks one); writeStudent gets the file and the key of each included student's MED row.
    void ExportMedicalRecords(const char *title, const char *fileName, const char *const *header, int columns,
                              const XString *names, int count, DataAccessField **fields,
                              const std::function<void(XTextFile &, const XString &)> &writeStudent);
    // --- end ---

    // --- terms, calendar, courses, schedules, grades, discipline (expengineschedule.cpp) ---
    void ExportTerms();
    void ExportSections();
    void ExportCourses();
    void ExportStudentSchedules();
    void ExportSectionSchedules();
    void ExportCalendar();
    void ExportGradeScores();
    void ExportGrades();
    void ExportDisciplineIncidentTypes();
    void ExportDisciplineOutcomeTypes();
    void ExportDiscipline();
    // --- end ---

    // Read access for the bridge object and tests.
    bool IsSqlLayout() const { return m_sqlLayout; }
    const XVector &IncludedStudents() const { return m_includedStudents; }
    const XVector &IncludedStaff() const { return m_includedStaff; }
    const XVector &StudentNames() const { return m_studentNames; }
    const XVector &CodeTable(int index) const { return *m_codeTables[index]; }
    const XDate &SchoolStartDate() const { return m_schoolStartDate; }
    const XDate &SchoolEndDate() const { return m_schoolEndDate; }

protected:
    // The value of a key in a parameter map as narrow text ("" when absent).
    static XString MapValue(const QMap<QString, QString> &values, const QString &key);
    // Takes the source login of a request or run: the values "user", "pwd" and "dsn".
    void TakeSourceLogin(const QMap<QString, QString> &values);
    // Takes the run's settings that the writer records and compares in "SchoolConfig.xml": the
    // creator name, the login and data source, the school, the district and the masking.
    void TakeRecordedSettings(const QMap<QString, QString> &values);
    // The outcome of the layout probe; kUnreachable gives the connection's failure text, kReadError
    // the text of a check that could not read its answer.
    enum class LayoutProbe { kFound, kNotFound, kUnreachable, kReadError };
    LayoutProbe ProbeLayout(XString &failure);
    // "Could not connect to the data source ..." with the driver's text.
    XString SourceUnreachableText(const XString &driverText) const;
    // Connects with SourceConnectionString; a failure raises XException with SourceUnreachableText.
    void ConnectToSource();
    // Runs the query of the school-year search on the named table; one that cannot run raises.
    void OpenSchoolYearQuery(const char *table);
    // The run's error for a school-year search whose read failed, after its log line; the query is
    // closed.
    XException SchoolYearReadError(const XException &failure);
    // True for a column name that may be put into SQL as it is: letters, digits, "_" and the "$" of
    // the TopSpeed array columns. Names from the parameters are checked before they reach a query.
    static bool IsPlainColumnName(const XString &name);
    // The column holding substitute keys (a name given by "maskstu" or "maskstaff"), added to the
    // query when it exists; null otherwise.
    DataAccessField *AddMaskField(ODBCTable *table, const XString &name);
    // The substitute key of the current record: the mask column's text, else BuildNameDobKey; ""
    // without masking.
    XString SubstituteKey(bool mask, DataAccessField *maskField);
    // Adds a pair unless its key is present (the first pair read for a key stays).
    static void AddPair(XVector &lookup, const XString &key, const XString &value);
    // The value of the pair with this key, or null when the key is absent.
    static const XString *FindPair(const XVector &lookup, const XString &key);

    // false: a TopSpeed file (array columns "Name$1", descriptions in "desc$"); true: the SQL form
    // (array columns "Name_1" etc., descriptions in "desc").
    bool m_sqlLayout = false;
    // Key masking: the STU and TEA columns that hold substitute keys ("maskstu", "maskstaff").
    bool m_maskStudents = false;
    XString m_studentMaskField;
    bool m_maskStaff = false;
    XString m_staffMaskField;

    // Run parameters. The school is kept quoted as an SQL literal in m_schoolNumber (the writer's
    // member), the district in m_district.
    XDate m_inactiveDate;      // "inactivedate"; unset when not given or not a date
    bool m_skipDaily = false;  // "filterdaily" is "true"
    bool m_skipPeriod = false; // "filterperiod" is "true"
    // The run's own copy of the parameter values; the base classes read it through m_runValues
    // while Execute runs.
    QMap<QString, QString> m_executeValues;
    // Set when GetProgressSize has already probed the layout and found the school year of the run
    // that Execute is about to do; Execute then does not repeat them.
    bool m_runPrepared = false;

    // Look-ups: sorted XVectors of owned XStringPair records.
    XVector m_includedStudents;             // student key -> substitute key ("" unless masking)
    XVector m_includedStaff;                // staff key -> substitute key
    XVector m_studentNames;                 // student key -> display name
    XVector *m_codeTables[kCodeTableCount]; // code -> description, by CodeTableIndex
    // The code table of each column CodeDescriptionField has described in the present query model
    // (CodeTableIndex of its table and field name), so names are compared once per column rather
    // than once per value. Emptied when the query model or the layout changes.
    struct CodeTableOfField {
        const DataAccessField *field;
        int index;
    };
    std::vector<CodeTableOfField> m_codeTableOfField;
    unsigned m_codeTableOfFieldGeneration = 0;
    bool m_codeTableOfFieldSqlLayout = false;
    int CodeTableOf(DataAccessField *field);

    // The current school year's first and last day; unset when not found.
    XDate m_schoolStartDate;
    XDate m_schoolEndDate;

    DataAccessField *m_fieldSlots[kFieldSlotCount];
    // The running number of NextMedHistKey.
    int m_medHistKey = 0;
};

// True when the text has one of the phone-number shapes the TVK data uses.
bool IsValidPhoneNumber(const XString &text);
