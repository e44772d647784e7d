// One field of the SELECT list of an ODBC query. Its sequence is its position in that list, which is
// also the column of the result its value is read from. The access object that hands it out owns it;
// it lives until the query model is cleared.
#pragma once

#include "dataaccessfield.h"

class ODBCTable;

class ODBCField : public DataAccessField {
public:
    ODBCField(ODBCTable &table, const XString &name, int sequence);
    // alias "" means none.
    ODBCField(ODBCTable &table, const XString &name, const XString &alias, int sequence);
    ~ODBCField() override;

    XString GetName() const override;
    // The table whose alias qualifies the field.
    ODBCTable &GetTable() const { return *m_table; }
    const XString &GetAlias() const { return m_alias; }
    int GetSequence() const { return m_sequence; }
    // A computed column: the prefix opens an expression before the field, the suffix closes it in
    // place of ")". Both are SQL text of the program's own, written unchanged.
    const XString &GetPrefix() const { return m_prefix; }
    const XString &GetSuffix() const { return m_suffix; }
    void SetPrefix(const XString &prefix) { m_prefix = prefix; }
    void SetSuffix(const XString &suffix) { m_suffix = suffix; }

private:
    ODBCTable *m_table;
    XString m_name;
    XString m_alias;
    int m_sequence;
    XString m_prefix;
    XString m_suffix;
};
