// The TVK export engine: construction, the extraction driver with its fixed order of steps, the
// database-layout probe, the school check and the search for the current school year.
#include "expengine.h"

#include "app/commandkeyword.h"
#include "bridgebase.h"
#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"
#include "dataaccess/sourcereaderror.h"
#include "export/schoolconfigentry.h"
#include "export/xstringpair.h"
#include "libraries/core/xtextfile.h"

#include <memory>

using namespace Keyword;

namespace {

// The export tables in the order the writer creates their headers, which is the order of the table
// entries of the master RDE file.
struct ExportStep {
    const char *title;
    void (ExpEngine::*run)();
};

const ExportStep kExportTables[] = {
    {"Attendance Codes", &ExpEngine::ExportAttendanceCodes},
    {"Student Doctor 1", &ExpEngine::ExportStudentDoctor1},
    {"Student Doctor 1",
     &ExpEngine::ExportStudentDoctor2}, // same title as table 2; its file is StudentDoctor2.rxf
    {"Student Guardian 1", &ExpEngine::ExportStudentGuardian1},
    {"Student Guardian 2", &ExpEngine::ExportStudentGuardian2},
    {"Student Emergency 1", &ExpEngine::ExportStudentEmergency1},
    {"Student Emergency 2", &ExpEngine::ExportStudentEmergency2},
    {"Student Contact Phone", &ExpEngine::ExportStudentContactPhone},
    {"Student Demographics", &ExpEngine::ExportStudentDemographics},
    {"Staff Demographics", &ExpEngine::ExportStaffDemographics},
    {"Student Contacts", &ExpEngine::ExportStudentContacts},
    {"Student Phones", &ExpEngine::ExportStudentPhones},
    {"Staff Phones", &ExpEngine::ExportStaffPhones},
    {"Contact Phones", &ExpEngine::ExportContactPhones},
    {"Terms", &ExpEngine::ExportTerms},
    {"Medical Condition Types", &ExpEngine::ExportMedicalConditionTypes},
    {"Student Medical Conditions", &ExpEngine::ExportStudentMedicalConditions},
    {"Student Medical History", &ExpEngine::ExportStudentMedicalHistory},
    {"Student Hospital", &ExpEngine::ExportStudentHospital},
    {"Student Immunizations", &ExpEngine::ExportStudentImmunizations},
    {"Grade Scores", &ExpEngine::ExportGradeScores},
    {"Grades", &ExpEngine::ExportGrades},
    {"Discipline Incident Types", &ExpEngine::ExportDisciplineIncidentTypes},
    {"Sections", &ExpEngine::ExportSections},
    {"Courses", &ExpEngine::ExportCourses},
    {"Student Schedules", &ExpEngine::ExportStudentSchedules},
    {"Section Schedules", &ExpEngine::ExportSectionSchedules},
    {"Calendar", &ExpEngine::ExportCalendar},
    {"Discipline Outcome Types", &ExpEngine::ExportDisciplineOutcomeTypes},
    {"Discipline", &ExpEngine::ExportDiscipline},
};

const char *const kYesNo[] = {"No", "Yes"};

const char *const kSchoolYearErrorText = "Error Extracting School Year.";

// Gives up the update file when Execute leaves by an exception: the unfinished file is removed and
// the writer never holds a pointer to the text file object after it is gone.
struct UpdateFileGuard {
    RDEWriter &writer;
    ~UpdateFileGuard() { writer.AbandonUpdateFile(); }
};

// Gives up the table files of a table step that Execute leaves by an exception, so none of them
// replaces an earlier file; after the step they are in place and nothing is left to give up.
struct ExportFilesGuard {
    RDEWriter &writer;
    ~ExportFilesGuard() { writer.DiscardExportFiles(); }
};

} // namespace

ExpEngine::ExpEngine()
    : m_includedStudents(10, XStringPairCompare), m_includedStaff(5, XStringPairCompare),
      m_studentNames(5, XStringPairCompare) {
    for (XVector *&table : m_codeTables)
        table = new XVector(1, XStringPairCompare);
    for (DataAccessField *&slot : m_fieldSlots)
        slot = nullptr;

    ODBCDataAccess::SetDatabaseType(kDbTopSpeed);
    SetQuoteFieldNames(true);

    SetDateFormat("mm/dd/yyyy");
    SetNameFormat("");
    m_minVersion = XVersion("7.5.0.0");
    // Written unquoted after "#pragma quotes".
    m_quotes = "'\" '\" '";
    m_termsAreBins = true;

    m_setupSize = 0;
    m_lookupSize = 4;
    m_importSize = 30;
    m_periodAttSize = 2;
    m_dailyAttSize = 1;
}

ExpEngine::~ExpEngine() {
    ClearCodeTables();
    for (XVector *table : m_codeTables)
        delete table;
}

bool ExpEngine::Execute(QMap<QString, QString> values, int flags) {
    m_executeValues = values;
    m_runValues = &m_executeValues;

    TakeRecordedSettings(values);
    m_inactiveDate.Clear();
    const XString inactive = MapValue(values, kInactivedate);
    XDate parsed;
    if (!inactive.IsEmpty()) {
        if (parsed.Parse(GetDateFormat().GetText(), inactive.GetText())) {
            m_inactiveDate = parsed;
        } else {
            // The run goes on without the students the date was meant to add; the host is told so.
            const XString message = "Inactive date \"" + inactive + "\" is not a date of the form " +
                                    GetDateFormat() + "; the run uses no inactive date.";
            JobLog(LogLevel::kError, message);
            emit writeWarning(kInactivedate, QString::fromLatin1(message.GetText(), message.GetLength()));
        }
    }
    m_skipDaily = values.value(kFilterdaily) == "true";
    m_skipPeriod = values.value(kFilterperiod) == "true";

    const bool prepared = m_runPrepared;
    m_runPrepared = false;
    XString sourceFailure;
    if (!prepared)
        sourceFailure = ProbeRunSource();
    if (!CheckSchoolParam(values))
        return false;
    // Before the writer starts: it would take the empty school year of a source that never answered
    // for a changed configuration and discard the folder's state.
    if (!sourceFailure.IsEmpty())
        throw XException(sourceFailure.GetText());
    if (!prepared)
        m_schoolYear = FindCurrentSchoolYear();

    JobLog(LogLevel::kProprietary, XString("Execute: UserName: ") + m_userId);
    JobLog(LogLevel::kProprietary, XString("Execute: DSN: ") + m_dataSource);
    JobLog(LogLevel::kProprietary,
           XString("Execute: InactiveDate: ") + m_inactiveDate.Format(GetDateFormat()));
    JobLog(LogLevel::kProprietary, XString("Execute: School Year: ") + m_schoolYear);
    JobLog(LogLevel::kInformational,
           XString("Execute: Filtering out Daily Attendance: ") + kYesNo[m_skipDaily]);
    JobLog(LogLevel::kInformational,
           XString("Execute: Filtering out Period Attendance: ") + kYesNo[m_skipPeriod]);

    SetRunFlags(flags);
    StartExtraction(SourceConnectionString(), false);

    ClearCodeTables();
    BuildCodeTable();
    BuildIncludedStudentsLUT();
    BuildIncludedStaffLUT();
    BuildStudentNameList();

    if (flags & RunFlag::kTables) {
        ExportFilesGuard guard{*this};
        StartImport();
        for (const ExportStep &table : kExportTables)
            (this->*table.run)();
        FinishImport();
    }

    if (flags & RunFlag::kAttendance) {
        auto file = std::make_unique<XTextFile>('\t');
        UpdateFileGuard guard{*this};
        StartUpdateFile(file.get());
        if (!m_skipDaily)
            ReadDailyAttendance(m_schoolStartDate, m_schoolEndDate);
        if (!m_skipPeriod) {
            ReadSectionAttendance(m_schoolStartDate, m_schoolEndDate);
            ReadPeriodAttendance(m_schoolStartDate, m_schoolEndDate);
        }
        JobLog(LogLevel::kInformational, XString("Finished Creating Attendance at: ") + TimestampText());
        ExportAttendanceCache();
        CloseUpdateFile();
    }

    FinishExtraction();
    return true;
}

void ExpEngine::SetDatabaseType() {
    XString failure;
    ProbeLayout(failure);
}

ExpEngine::LayoutProbe ExpEngine::ProbeLayout(XString &failure) {
    JobLog(LogLevel::kInformational, "Setting Database Type");
    ODBCDataAccess::SetDatabaseType(kDbTopSpeed);
    try {
        if (FieldExists(SourceConnectionString(), SourceTableName("stu"), "sp_educ$1", true)) {
            JobLog(LogLevel::kInformational, "Arrays in $ format, Regular TPS file");
            m_sqlLayout = false;
            return LayoutProbe::kFound;
        }
        // The SQL form of the database is reached with a login; without one it is still read
        // through the TopSpeed driver type.
        ODBCDataAccess::SetDatabaseType(m_userId.IsEmpty() ? kDbTopSpeed : kDbMSSQL);
        if (FieldExists(SourceConnectionString(), SourceTableName("stu"), "sp_educ_01", true)) {
            JobLog(LogLevel::kInformational, "Arrays not in $ format, SQL file");
            m_sqlLayout = true;
            return LayoutProbe::kFound;
        }
        JobLog(LogLevel::kInformational, "Set Database Type Failed.");
        return LayoutProbe::kNotFound;
    } catch (const SourceReadError &e) {
        // A check that could not read its answer: no layout may be taken from it.
        JobLog(LogLevel::kInformational, XString("Set Database Type Failed: ") + e.what());
        failure = e.what();
        return LayoutProbe::kReadError;
    } catch (const XException &e) {
        // Otherwise the checks raise only what the connection they open raises.
        JobLog(LogLevel::kInformational, XString("Set Database Type Failed: ") + e.what());
        failure = e.what();
        return LayoutProbe::kUnreachable;
    }
}

XString ExpEngine::ProbeRunSource() {
    XString failure;
    switch (ProbeLayout(failure)) {
    case LayoutProbe::kFound:
        return XString();
    case LayoutProbe::kUnreachable:
        return SourceUnreachableText(failure);
    case LayoutProbe::kReadError:
    case LayoutProbe::kNotFound:
        break;
    }
    const XString checkFailure = failure;
    // A readable STU without either array column is read on in the TopSpeed form. One that cannot be
    // read at all is no TVK database, for example the empty file an SQLite driver creates where the
    // database file is missing.
    const XString stu = SourceTableName("stu");
    try {
        const int code = RunQuery("SELECT COUNT(*) FROM " + stu);
        CloseQuery();
        // A check that could not read its answer is reported when STU itself reads: an STU that
        // cannot be read at all is the plainer reason.
        if (code == 0 && !checkFailure.IsEmpty())
            return XString("Could not read the data source \"") + m_dataSource + "\": " + checkFailure;
        if (code == 0)
            return XString();
        failure = XString("the driver answered ") + XString(code);
    } catch (const XException &e) {
        failure = e.what();
    }
    XString name(stu);
    name.MakeUpper();
    return XString("Could not read the table ") + name + " of the data source \"" + m_dataSource +
           "\": " + failure;
}

XString ExpEngine::SourceUnreachableText(const XString &driverText) const {
    return XString("Could not connect to the data source \"") + m_dataSource + "\": " + driverText;
}

void ExpEngine::ConnectToSource() {
    try {
        Connect(SourceConnectionString());
    } catch (const XException &e) {
        throw XException(SourceUnreachableText(e.what()).GetText());
    }
}

void ExpEngine::TakeRecordedSettings(const QMap<QString, QString> &values) {
    m_creatorName = MapValue(values, "bridgeAlias_");
    TakeSourceLogin(values);
    // Quoted as the exports and list queries use it as an SQL literal, and as the writer records it.
    m_schoolNumber = QuoteLiteral(MapValue(values, kSchool2));
    m_district = MapValue(values, kDistrict);
    m_studentMaskField = MapValue(values, kMaskstu);
    m_maskStudents = !m_studentMaskField.IsEmpty();
    m_staffMaskField = MapValue(values, kMaskstaff);
    m_maskStaff = !m_staffMaskField.IsEmpty();
    m_studentMask = m_studentMaskField;
    m_staffMask = m_staffMaskField;
}

XString ExpEngine::SQLDate(const XDate &date, int databaseType) {
    return ODBCDataAccess::SQLDate(date, databaseType == kDbUnset ? kDbTopSpeed : databaseType);
}

int ExpEngine::GetProgressSize(int flags) {
    // The finish line, the look-ups and the export tables: the total counts the lines sent after it,
    // and the start line "Starting Execution..." that the base counts as well goes out before it.
    int total = BridgeTaskBase::GetProgressSize(flags & ~RunFlag::kAttendance) - 1;
    // A run without a school fails before it reads anything.
    if (!(flags & RunFlag::kAttendance) || !m_runValues || MapValue(*m_runValues, kSchool2).IsEmpty())
        return total;

    // The readers walk date windows from the last export (or the school's start) to today within
    // the school year, so the year is found now; Execute takes what is found here.
    TakeRecordedSettings(*m_runValues);
    const XString sourceFailure = ProbeRunSource();
    if (!sourceFailure.IsEmpty())
        throw XException(sourceFailure.GetText());
    m_schoolYear = FindCurrentSchoolYear();
    m_runPrepared = true;
    // After a change of the configuration the writer forgets the last export, and the readers start
    // at the school's start.
    XDate cursor = ConfigurationWillChange() ? XDate() : m_updateDate;
    int windows = 0;
    XDate windowStart, windowEnd;
    for (bool last = false; !last; ++windows)
        last =
            AttendanceDateWindow(cursor, windowStart, windowEnd, m_schoolStartDate, m_schoolEndDate, false);

    // A reader whose attendance table is missing reads no window. A check that cannot read its
    // answer fails the run; one that fails otherwise is reported, the total then counts every window
    // of both readers, and the readers' own reads decide what the run exports.
    bool readsDaily = true, readsPeriod = true;
    try {
        const XString source = SourceConnectionString();
        readsDaily = TableExists(source, SourceTableName("ATX"), true);
        readsPeriod = TableExists(source, SourceTableName("ATP"), true);
    } catch (const SourceReadError &) {
        // A check that could not read its answer fails the run here, before the writer starts.
        throw;
    } catch (const XException &e) {
        const XString message =
            XString("The progress total may be approximate: the attendance tables could not be checked: ") +
            e.what();
        JobLog(LogLevel::kWarning, message);
        emit writeWarning("progress", QString::fromLatin1(message.GetText(), message.GetLength()));
    }

    // Each reader sends its title line and one line per window. The export of the cache then sends
    // one line per section of the update file: the daily one, and one per period reader (a reader
    // that stored no rows has no section and sends a line of its own), or one when no period reader
    // ran (for the period section or the missing cache table).
    const bool skipPeriod = m_runValues->value(kFilterperiod) == "true";
    if (m_runValues->value(kFilterdaily) != "true")
        total += m_dailyAttSize * ((readsDaily ? windows : 0) + 1);
    total += 1;
    if (!skipPeriod && readsPeriod)
        total += m_periodAttSize * (windows + 2);
    else if (!skipPeriod)
        total += m_periodAttSize + 1;
    else
        total += 1;
    return total;
}

bool ExpEngine::CheckSchoolParam(QMap<QString, QString> values) {
    if (values.value(kSchool2).isEmpty()) {
        emit writeMissing(kSchool2, "school missing or blank.");
        return false;
    }
    return true;
}

XString ExpEngine::FindCurrentSchoolYear() {
    // A school year is labelled by the calendar year in which it ends; July starts the next label.
    XDate today;
    today.SetToday();
    int year = 0, month = 0, day = 0;
    today.GetYMD(year, month, day);
    const XString label(month <= 6 ? year : year + 1);

    m_schoolStartDate.Clear();
    m_schoolEndDate.Clear();
    XString result;
    JobLog(LogLevel::kInformational, "Finding Current School Year");
    // A source that stops answering fails the run like the layout probe; only what the source
    // answers is taken for a missing year.
    ConnectToSource();
    ClearQuery();
    int found = 0;
    bool answered = true;
    try {
        if (ODBCTable *terms = AddTable(SourceTableName("PTM"), "trm", false)) {
            DataAccessField *termYear = CheckAndAddField(terms, "Year", false);
            DataAccessField *start = CheckAndAddField(terms, "Sdate", false);
            DataAccessField *end = CheckAndAddField(terms, "Edate", false);
            // A term table without one of its columns has no school year to give.
            answered = termYear && start && end;
            if (answered) {
                m_fieldSlots[kSlotYear] = termYear;
                AddValueCondition("", termYear, "=", label);
                AddOrder(start, false);
                JobLog(LogLevel::kInformational, XString("Today's Date: ") + today.Format(GetDateFormat()));
                OpenSchoolYearQuery("PTM");
                for (bool more = GetFirstRecord(); more; more = NextRecord()) {
                    result = label;
                    const XDate termStart = DateFromDayNumber(start);
                    const XDate termEnd = DateFromDayNumber(end);
                    JobLog(LogLevel::kInformational, XString("Current School Year: Year: ") + label);
                    JobLog(LogLevel::kInformational,
                           XString("Current School Year: Start Date: ") + termStart.Format(GetDateFormat()));
                    JobLog(LogLevel::kInformational,
                           XString("Current School Year: End Date: ") + termEnd.Format(GetDateFormat()));
                    if (found++ == 0) {
                        m_schoolStartDate = termStart;
                        m_schoolEndDate = termEnd;
                    } else if (termEnd > m_schoolEndDate) {
                        m_schoolEndDate = termEnd;
                    }
                }
                // The terms walked are the count: a walk that broke off is no answer.
                RaiseReadFailure();
                m_fieldSlots[kSlotYear] = nullptr;
            }
        }
    } catch (const XException &e) {
        m_fieldSlots[kSlotYear] = nullptr;
        throw SchoolYearReadError(e);
    }
    if (!answered) {
        JobLog(LogLevel::kInformational, kSchoolYearErrorText);
        CloseQuery();
        Disconnect();
        return XString();
    }
    if (found < 1)
        result = FindSchoolYearFromCalendar();
    if (result.IsEmpty()) {
        JobLog(LogLevel::kInformational,
               "Warning: Final year is blank, information may not appear correctly on Rookwarden.");
    } else {
        JobLog(LogLevel::kInformational, XString("Year: ") + result);
        JobLog(LogLevel::kInformational,
               XString("School Start Date: ") + m_schoolStartDate.Format(GetDateFormat()));
        JobLog(LogLevel::kInformational,
               XString("School End Date: ") + m_schoolEndDate.Format(GetDateFormat()));
    }
    CloseQuery();
    Disconnect();
    return result;
}

XString ExpEngine::FindSchoolYearFromCalendar() {
    XString result;
    JobLog(LogLevel::kInformational, "Finding Current School Year From Calendar");
    ConnectToSource();
    ClearQuery();
    try {
        if (ODBCTable *calendar = AddTable(SourceTableName("CAL"), "calendar", false)) {
            DataAccessField *date = CheckAndAddField(calendar, "Date", false);
            if (!date) {
                // A calendar without its date column has no school year to give.
                JobLog(LogLevel::kInformational, kSchoolYearErrorText);
                CloseQuery();
                Disconnect();
                return XString();
            }
            AddOrder(date, false);
            OpenSchoolYearQuery("CAL");
            if (GetFirstRecord())
                m_schoolStartDate = DateFromDayNumber(date);
            RaiseReadFailure();
            if (GetLastRecord())
                m_schoolEndDate = DateFromDayNumber(date);
            RaiseReadFailure();
            // An empty calendar leaves the end unset, which gives an empty label.
            if (m_schoolEndDate.IsSet()) {
                int year = 0, month = 0, day = 0;
                m_schoolEndDate.GetYMD(year, month, day);
                result = XString(year);
            }
            JobLog(LogLevel::kInformational, XString("Found: ") + result);
        }
    } catch (const XException &e) {
        throw SchoolYearReadError(e);
    }
    CloseQuery();
    Disconnect();
    return result;
}

void ExpEngine::OpenSchoolYearQuery(const char *table) {
    if (!OpenQuery())
        throw XException((XString("the query of the table ") + table + " could not be run").GetText());
}

XException ExpEngine::SchoolYearReadError(const XException &failure) {
    JobLog(LogLevel::kInformational, kSchoolYearErrorText);
    // The query's record set may still be open (a forward-only one reads ahead): it goes now.
    try {
        CloseQuery();
    } catch (const XException &) {
    }
    const XString text = XString("Could not read the school year from the data source \"") + m_dataSource +
                         "\": " + failure.what();
    return XException(text.GetText());
}

XString ExpEngine::SourceTableName(const XString &table) { return table; }

void ExpEngine::TakeSourceLogin(const QMap<QString, QString> &values) {
    SetUserId(MapValue(values, kUser));
    SetPassword(MapValue(values, kPwd));
    SetDataSource(MapValue(values, kDsn));
}

XString ExpEngine::SourceConnectionString() {
    return BuildConnectionString(m_dataSource, m_userId.GetText(), m_password.GetText());
}

XString ExpEngine::Join(const XString &first, const XString &second, const XString &separator) {
    XString result;
    JoinNonEmpty(result, first, second, separator);
    return result;
}

XString ExpEngine::SlotText(int slot) {
    DataAccessField *field = (slot >= 0 && slot < kFieldSlotCount) ? m_fieldSlots[slot] : nullptr;
    return field ? GetFieldText(field) : XString();
}

void ExpEngine::OnTableClosed() {
    for (DataAccessField *&slot : m_fieldSlots)
        slot = nullptr;
}

XString ExpEngine::MapValue(const QMap<QString, QString> &values, const QString &key) {
    return XString(values.value(key));
}

bool ExpEngine::IsPlainColumnName(const XString &name) {
    if (name.IsEmpty())
        return false;
    for (int i = 0; i < name.GetLength(); ++i) {
        const unsigned char c = static_cast<unsigned char>(*name[i]);
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           c == '_' || c == '$';
        if (!plain)
            return false;
    }
    return true;
}

void ExpEngine::AddPair(XVector &lookup, const XString &key, const XString &value) {
    auto *pair = new XStringPair(key, value);
    if (lookup.AddUnique(pair) != pair)
        delete pair;
}

const XString *ExpEngine::FindPair(const XVector &lookup, const XString &key) {
    const XStringPair probe(key, XString());
    const auto *found = static_cast<const XStringPair *>(lookup.Find(&probe));
    return found ? &found->GetValue() : nullptr;
}
