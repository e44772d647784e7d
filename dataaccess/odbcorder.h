// One entry of the ORDER BY list of an ODBC query; the same shape serves the GROUP BY list, where
// the direction is not used. The access object that hands it out owns it.
#pragma once

#include "libraries/core/xobject.h"

class ODBCField;

class ODBCOrder : public XObject {
public:
    ODBCOrder(ODBCField *field, bool descending);
    ~ODBCOrder() override;

    ODBCField *GetField() const { return m_field; }
    bool IsDescending() const { return m_descending; }

private:
    ODBCField *m_field;
    bool m_descending;
};
