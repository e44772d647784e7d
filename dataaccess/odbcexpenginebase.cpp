#include "odbcexpenginebase.h"

ODBCExpEngineBase::ODBCExpEngineBase() = default;
