// The ODBC implementation of the access layer (stand-in without a database).
#include "odbcdataaccess.h"

ODBCDataAccess::ODBCDataAccess() = default;

void ODBCDataAccess::FilterAttendance(const XDate &, const XDate &) {}

void ODBCDataAccess::ClearAttendanceFilter() { m_attFilterCount = 0; }

void ODBCDataAccess::ExportAttendanceCache() {}

bool ODBCDataAccess::OpenTable() { return false; }

bool ODBCDataAccess::GetFirstRecord() { return false; }

bool ODBCDataAccess::NextRecord() { return false; }

void ODBCDataAccess::ClearQuery() {}

XString ODBCDataAccess::BuildQuery() { return XString(); }

XString ODBCDataAccess::GetDataSource() { return XString(); }
