// One condition of the WHERE clause of an ODBC query: a field compared with a second field (a join)
// or with SQL text. The level nests it: a rise opens a parenthesis before the condition, a fall closes
// one after it. The access object that hands it out owns it.
#pragma once

#include "libraries/core/xobject.h"
#include "libraries/core/xstring.h"

class ODBCField;

class ODBCCondition : public XObject {
public:
    // Field to field; the value stays empty.
    ODBCCondition(const XString &conjunction, ODBCField *primary, const XString &op, ODBCField *second,
                  int level);
    // Field to value; value is SQL text written unchanged (a literal with its quotes, a number, an
    // expression), so whoever builds it from outside input escapes it first.
    ODBCCondition(const XString &conjunction, ODBCField *primary, const XString &op, const XString &value,
                  int level);
    ~ODBCCondition() override;

    // The text that joins the condition to the one before, such as "AND", "OR" or "AND (".
    const XString &GetConjunction() const { return m_conjunction; }
    ODBCField *GetPrimaryField() const { return m_primary; }
    const XString &GetOperator() const { return m_operator; }
    // Null for a field-to-value condition.
    ODBCField *GetSecondField() const { return m_second; }
    const XString &GetValue() const { return m_value; }
    int GetLevel() const { return m_level; }

private:
    XString m_conjunction;
    ODBCField *m_primary;
    XString m_operator;
    ODBCField *m_second;
    XString m_value;
    int m_level;
};
