// A field of the SELECT list.
#include "odbcfield.h"

ODBCField::ODBCField(ODBCTable &table, const XString &name, int sequence)
    : ODBCField(table, name, XString(), sequence) {}

// Keeps only the table's address, so the table must outlive the field; prefix and suffix start
// empty until set.
ODBCField::ODBCField(ODBCTable &table, const XString &name, const XString &alias, int sequence)
    : m_table(&table), m_name(name), m_alias(alias), m_sequence(sequence) {}

ODBCField::~ODBCField() = default;

XString ODBCField::GetName() const { return m_name; }
