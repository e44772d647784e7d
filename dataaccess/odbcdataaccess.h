// The ODBC implementation of the access layer (stand-in: it has no database yet, so every table opens
// empty and the writer's record source yields nothing).
#pragma once

#include "dataaccessbase.h"

class ODBCDataAccess : public DataAccessBase {
public:
    ODBCDataAccess();

    void FilterAttendance(const XDate &from, const XDate &to) override;
    void ClearAttendanceFilter() override;
    void ExportAttendanceCache() override;
    bool OpenTable() override;
    bool GetFirstRecord() override;
    bool NextRecord() override;
    void ClearQuery() override;
    XString BuildQuery() override;
    XString GetDataSource() override;
};
