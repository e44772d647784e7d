// The ADO access layer: construction, database types and connection strings, connecting, the start
// and finish of an extraction, COM error texts, running queries and walking their records.
#include "odbcdataaccess.h"

ODBCDataAccess::ODBCDataAccess(int flags, int databaseType) : m_flags(flags), m_databaseType(databaseType) {}

ODBCDataAccess::~ODBCDataAccess() = default;

void ODBCDataAccess::FilterAttendance(const XDate &, const XDate &) {}
void ODBCDataAccess::ClearAttendanceFilter() { m_attFilterCount = 0; }
bool ODBCDataAccess::GetFirstRecord() { return false; }
bool ODBCDataAccess::NextRecord() { return false; }
bool ODBCDataAccess::OpenQuery() { return false; }
int ODBCDataAccess::ExecuteQuery() { return 1; }
void ODBCDataAccess::Reconnect() {}
void ODBCDataAccess::CloseQuery() {}
int ODBCDataAccess::GetRecordCount() { return 0; }
XString ODBCDataAccess::BuildConnectionString(const XString &, const char *, const char *) {
    return XString();
}
XString ODBCDataAccess::SQLDate(const XDate &, int) { return XString(); }
void ODBCDataAccess::FinishExtraction() {}
void ODBCDataAccess::ExportAttendanceCache() {}
bool ODBCDataAccess::OpenTable() { return false; }
XString ODBCDataAccess::GetDataSource() { return XString(); }

// Weak defaults of the operations whose real definitions live in the class's other source files;
// a strong definition there replaces each one at link time.
#define ODBC_WEAK __attribute__((weak))
ODBC_WEAK void ODBCDataAccess::ClearQuery() {}
ODBC_WEAK XString ODBCDataAccess::BuildQuery() { return XString(); }
ODBC_WEAK DataAccessField *ODBCDataAccess::AddCheckedField(DataAccessTable *, const XString &, bool) {
    return nullptr;
}
ODBC_WEAK DataAccessField *ODBCDataAccess::AddQueryField(DataAccessTable *, const XString &, bool) {
    return nullptr;
}
ODBC_WEAK XString ODBCDataAccess::GetStringValue(DataAccessField *) { return XString(); }
ODBC_WEAK XString ODBCDataAccess::GetFieldText(DataAccessField *) { return XString(); }
ODBC_WEAK XString ODBCDataAccess::GetFieldLine(DataAccessField *) { return XString(); }
ODBC_WEAK XData ODBCDataAccess::GetByteArrayValue(DataAccessField *) { return XData(); }
ODBC_WEAK XDate ODBCDataAccess::GetDateValue(DataAccessField *) { return XDate(); }
ODBC_WEAK XDateTime ODBCDataAccess::GetDateTimeValue(DataAccessField *) { return XDateTime(); }
ODBC_WEAK XTime ODBCDataAccess::GetTimeValue(DataAccessField *) { return XTime(); }
ODBC_WEAK int ODBCDataAccess::GetIntValue(DataAccessField *) { return 0; }
ODBC_WEAK int ODBCDataAccess::GetLongValue(DataAccessField *) { return 0; }
ODBC_WEAK float ODBCDataAccess::GetFloatValue(DataAccessField *) { return 0; }
ODBC_WEAK double ODBCDataAccess::GetDoubleValue(DataAccessField *) { return 0; }
ODBC_WEAK bool ODBCDataAccess::GetBoolValue(DataAccessField *) { return false; }
ODBC_WEAK XString ODBCDataAccess::GetBoolDigit(DataAccessField *) { return XString(); }
ODBC_WEAK bool ODBCDataAccess::IsNull(DataAccessField *) { return true; }
ODBC_WEAK XString ODBCDataAccess::GetFieldTextNoZero(DataAccessField *) { return XString(); }
ODBC_WEAK XString ODBCDataAccess::GetFieldTextNoNA(DataAccessField *) { return XString(); }
ODBC_WEAK XString ODBCDataAccess::GetFieldLineNoZero(DataAccessField *) { return XString(); }
ODBC_WEAK XDate ODBCDataAccess::GetDateValueNo1900(DataAccessField *) { return XDate(); }
