// One table of the FROM list of an ODBC query. The access object that hands it out owns it; it lives
// until the query model is cleared.
#pragma once

#include "dataaccesstable.h"

class ODBCTable : public DataAccessTable {
public:
    // The logical name is the name itself.
    ODBCTable(const XString &name, const XString &alias);
    // fromName is written in the FROM list; logicalName is what the existence checks look up, so a
    // table can be read under another name than the one it is known by.
    ODBCTable(const XString &fromName, const XString &logicalName, const XString &alias);
    ~ODBCTable() override;

    XString GetName() const override;
    const XString &GetLogicalName() const { return m_logicalName; }
    // Never empty: a table given no alias is qualified by its FROM name.
    const XString &GetAlias() const { return m_alias; }

private:
    XString m_name;
    XString m_logicalName;
    XString m_alias;
};
