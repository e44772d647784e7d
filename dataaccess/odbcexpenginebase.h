// The base of the export engine over ODBC (first form).
#pragma once

#include "odbcdataaccess.h"

class ODBCExpEngineBase : public ODBCDataAccess {
public:
    ODBCExpEngineBase();
};
