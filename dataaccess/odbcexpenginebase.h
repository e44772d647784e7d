// The base of the export engine over ADO: it only fixes the database type at construction (0, set
// later by the engine) and passes the flags word on.
#pragma once

#include "odbcdataaccess.h"

class ODBCExpEngineBase : public ODBCDataAccess {
public:
    // The engine passes 3: existence checks on, fields read by position, static read-only cursors.
    explicit ODBCExpEngineBase(int flags = 3);
    ~ODBCExpEngineBase() override;
};
