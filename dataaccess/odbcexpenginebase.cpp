/*
 * Passes the caller's flags to ODBCDataAccess with kDbUnset and adds no state.
 */
#include "odbcexpenginebase.h"

ODBCExpEngineBase::ODBCExpEngineBase(int flags) : ODBCDataAccess(flags, kDbUnset) {}

ODBCExpEngineBase::~ODBCExpEngineBase() = default;
