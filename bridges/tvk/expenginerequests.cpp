// The engine's side of the host's requests before a run: the connection test and the district, school
// and teacher lists, each read from the TVK database with the same layout detection as a run. Each
// request lives in a process of its own, so nothing here is undone afterwards.
#include "app/commandkeyword.h"
#include "bridgebase.h"
#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"
#include "expengine.h"

using namespace Keyword;

namespace {

// Each byte becomes one character, so byte 0xE9 arrives as U+00E9, and a UTF-8 letter of two bytes
// would arrive as two characters.
QString ToQString(const XString &text) { return QString::fromLatin1(text.GetText(), text.GetLength()); }

} // namespace

// Frame of the district and the school list: it prepares the query on the SYS table, while read
// declares the fields, opens the query and fills the list. When read returns false, OpenListQuery
// has already closed the query. An exception may leave the list half filled, so a caller must go
// by the result, not by the list.
bool ExpEngine::ReadSchoolTable(BridgeList &list, const char *loadingText, const XString &source,
                                const std::function<bool(ODBCTable *)> &read) {
    try {
        JobLog(LogLevel::kProgress, loadingText, source);
        list.clear();
        SetDatabaseType();
        Connect(SourceConnectionString());
        ClearQuery();
        if (!read(AddTable(SourceTableName("Sys"), "school", true)))
            return false;
        CloseQuery();
        return true;
    } catch (...) {
        JobLog(LogLevel::kError, "School List Failed.", source);
        return false;
    }
}

// Runs the query as declared so far, so fields, conditions and orders must be added before the
// call. An empty result counts as a failure: the callers return the false to the host.
bool ExpEngine::OpenListQuery(const char *noRowsText, const char *foundText, const XString &source) {
    OpenQuery();
    if (GetRecordCount() < 1) {
        JobLog(LogLevel::kInformational, noRowsText, source);
        CloseQuery();
        Disconnect();
        return false;
    }
    JobLog(LogLevel::kProgress, foundText, source);
    return true;
}

// Success means that the SYS table was found with the given login; no record is read. Both school
// lists read that table, whereas the teacher list reads TEA.
bool ExpEngine::ValidateConnection(QMap<QString, QString> values) {
    TakeSourceLogin(values);
    try {
        JobLog(LogLevel::kInformational, "Validating Connection.");
        Disconnect();
        SetDatabaseType();
        if (!TableExists(SourceConnectionString(), SourceTableName("Sys"), false)) {
            JobLog(LogLevel::kInformational, "Validate Connection Failed: SYS Table Doesn't Exist");
            return false;
        }
        JobLog(LogLevel::kInformational, "Validate Connection Successful.");
        return true;
    } catch (const XException &e) {
        JobLog(LogLevel::kInformational, XString("Validate Connection Failed: ") + e.what());
        return false;
    }
}

// Several SYS rows can share a district, so the query is distinct: three schools of district 12,
// all with the district name "North", give one entry. Distinct covers number and name together, so
// a second spelling of the name gives a second entry for 12.
bool ExpEngine::LoadSchoolDistrictList(BridgeList &list, QMap<QString, QString> values) {
    const XString source = "ExpEngine::LoadSchoolDistrictList";
    SetDistinct(true);
    TakeSourceLogin(values);
    return ReadSchoolTable(list, "Loading District List", source, [&](ODBCTable *school) {
        DataAccessField *number = CheckAndAddField(school, "DIST_NUM", true);
        DataAccessField *name = CheckAndAddField(school, "DIST_NAME", false);
        if (!OpenListQuery("District List Returned 0 Schools.", "Found Districts...", source))
            return false;
        for (bool more = GetFirstRecord(); more; more = NextRecord()) {
            const XString id = GetFieldText(number);
            XString text = GetFieldText(name);
            // A district without a name stays selectable: number 12 with a blank name is listed as
            // "District".
            if (text.IsEmpty())
                text = "District";
            // Rows without a number are dropped after the record count was tested, so the list can
            // be empty although the result is true.
            if (!id.IsEmpty())
                list.append(qMakePair(ToQString(id), ToQString(text)));
        }
        return true;
    });
}

// District and school each narrow the list only when given: with district 12 and school 3 both
// conditions must hold, with neither the query has no condition.
bool ExpEngine::LoadSchoolList(BridgeList &list, QMap<QString, QString> values) {
    const XString source = "ExpEngine::LoadSchoolList";
    SetDistinct(true);
    TakeSourceLogin(values);
    m_schoolNumber = MapValue(values, kSchool2);
    m_district = MapValue(values, kDistrict);
    return ReadSchoolTable(list, "Loading School List", source, [&](ODBCTable *school) {
        DataAccessField *number = CheckAndAddField(school, "Sch_Num", true);
        DataAccessField *name = CheckAndAddField(school, "School", true);
        // DIST_NUM joins the query only for this condition, so a source without that column can
        // still list its schools when no district is given.
        if (!m_district.IsEmpty()) {
            JobLog(LogLevel::kDebug, XString("Using District Number: ") + m_district, source);
            DataAccessField *district = CheckAndAddField(school, "DIST_NUM", true);
            AddValueCondition("AND", district, "=", QuoteLiteral(m_district));
        }
        if (!m_schoolNumber.IsEmpty()) {
            JobLog(LogLevel::kDebug, XString("Using SchoolNumber: ") + m_schoolNumber, source);
            AddValueCondition("AND", number, "=", QuoteLiteral(m_schoolNumber));
        }
        if (!OpenListQuery("School List Returned 0 Schools.", "Found Schools...", source))
            return false;
        for (bool more = GetFirstRecord(); more; more = NextRecord()) {
            const XString id = GetFieldText(number);
            const XString text = GetFieldText(name);
            JobLog(LogLevel::kProprietary, XString("School List: id: ") + id);
            JobLog(LogLevel::kProprietary, XString("School List: name: ") + text);
            if (!id.IsEmpty())
                list.append(qMakePair(ToQString(id), ToQString(text)));
        }
        return true;
    });
}

// Answers only the teacher key; for another key it returns with the list untouched. It reads the
// TEA table itself instead of going through ReadSchoolTable.
bool ExpEngine::LoadBridgeList(BridgeList &list, const QString &paramkey, QMap<QString, QString> values) {
    const XString source = "ExpEngine::LoadBridgeList";
    SetDistinct(true);
    if (paramkey != kTeacher) {
        JobLog(LogLevel::kInformational,
               XString("This bridge is not set up for this type of paramkey:  ") + XString(paramkey));
        return false;
    }
    try {
        JobLog(LogLevel::kProgress, "Loading Teacher List", source);
        list.clear();

        // Each value is checked in turn; the first one missing ends the request.
        struct Required {
            const CommandKeyword *key;
            void (DataAccessBase::*set)(const XString &);
        };
        // The order of the rows is the order of the checks. With a data source but no user, the
        // data source is already set, writeMissing names the user, and the password is not looked
        // at.
        static const Required kRequired[] = {
            {&kDsn, &DataAccessBase::SetDataSource},
            {&kUser, &DataAccessBase::SetUserId},
            {&kPwd, &DataAccessBase::SetPassword},
        };
        for (const Required &r : kRequired) {
            const XString value = MapValue(values, *r.key);
            if (value.IsEmpty()) {
                emit writeMissing(*r.key, *r.key + " missing or blank.");
                return false;
            }
            (this->*r.set)(value);
        }
        m_district = MapValue(values, kDistrict);
        m_schoolNumber = MapValue(values, kSchool2);
        if (!CheckSchoolParam(values))
            return false;
        m_staffMaskField = MapValue(values, kMaskstaff);
        m_maskStaff = !m_staffMaskField.IsEmpty();

        Connect(SourceConnectionString());
        SetDatabaseType();
        ClearQuery();

        // Added as optional and tested for null, so that a missing table gets its own messages
        // rather than the general ones of the catch below.
        ODBCTable *staff = AddTable(SourceTableName("TEA"), "staff", false);
        if (!staff) {
            JobLog(LogLevel::kInformational, "Bridge List Failed, cannot find required staff tables", source);
            JobLog(LogLevel::kWarning, "teacher", "Teacher List Failed, can't find staff tables");
            return false;
        }
        ODBCField *key = CheckAndAddField(staff, "Tnum", true);
        // The slot is cleared again on the empty result, on success and in the catch, so that it
        // does not keep a field of a finished query.
        m_fieldSlots[kSlotStaffKey] = key;
        ODBCField *last = CheckAndAddField(staff, "Lname", true);
        ODBCField *first = CheckAndAddField(staff, "Fname", true);
        ODBCField *middle = CheckAndAddField(staff, "Mname", true);
        ODBCField *title = CheckAndAddField(staff, "Tname", true);
        // Teachers with a display name ("Tname") first. A NULL name fails the comparison and so
        // sorts with the empty ones, on every database type the engine reads.
        ODBCField *order = AddExpressionField("case when", title, "<> '' then 0 else 1 end", "order1");
        // The key comes last and settles ties, so two teachers of the same name keep the same
        // order from one request to the next.
        for (ODBCField *field : {order, title, last, middle, first, key})
            AddOrder(field, false);

        if (!OpenListQuery("Bridge List Returned 0 Teachers.", "Found Teachers...", source)) {
            m_fieldSlots[kSlotStaffKey] = nullptr;
            return false;
        }
        for (bool more = GetFirstRecord(); more; more = NextRecord()) {
            const XString id = StaffKeyValue(key);
            XString name = GetFieldText(title);
            // Without a display name, last "Smith", first "Ann" and middle "B" become "Smith, Ann
            // B".
            if (name.IsEmpty())
                name = Join(GetFieldText(last), Join(GetFieldText(first), GetFieldText(middle), " "), ", ");
            if (!id.IsEmpty())
                list.append(qMakePair(ToQString(id), ToQString(name)));
        }
        CloseQuery();
        Disconnect();
        m_fieldSlots[kSlotStaffKey] = nullptr;
        return true;
    } catch (...) {
        m_fieldSlots[kSlotStaffKey] = nullptr;
        JobLog(LogLevel::kInformational, "Bridge List Failed", source);
        JobLog(LogLevel::kWarning, "teacher", "Teacher List Failed, unknown reason");
        return false;
    }
}
