// An entry of the ORDER BY list.
#include "odbcorder.h"

ODBCOrder::ODBCOrder(ODBCField *field, bool descending) : m_field(field), m_descending(descending) {}

ODBCOrder::~ODBCOrder() = default;
