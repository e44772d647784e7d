// A table of the FROM list.
#include "odbctable.h"

ODBCTable::ODBCTable(const XString &name, const XString &alias) : ODBCTable(name, name, alias) {}

// An empty alias falls back to fromName, not logicalName: ("A", "B", "") gives alias A and logical
// name B.
ODBCTable::ODBCTable(const XString &fromName, const XString &logicalName, const XString &alias)
    : m_name(fromName), m_logicalName(logicalName), m_alias(alias.IsEmpty() ? fromName : alias) {}

ODBCTable::~ODBCTable() = default;

XString ODBCTable::GetName() const { return m_name; }
