// The ODBC implementation of the access layer (first form).
#pragma once

#include "dataaccessbase.h"

class ODBCDataAccess : public DataAccessBase {
public:
    ODBCDataAccess();
};
