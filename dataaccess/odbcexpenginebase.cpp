#include "odbcexpenginebase.h"

ODBCExpEngineBase::ODBCExpEngineBase(int flags) : ODBCDataAccess(flags, 0) {}

ODBCExpEngineBase::~ODBCExpEngineBase() = default;
