#include "odbcdataaccess.h"

ODBCDataAccess::ODBCDataAccess() = default;
