// A condition of the WHERE clause.
#include "odbccondition.h"

// Both fields are borrowed: the condition stores the pointers and its destructor frees nothing, so
// they must stay alive for as long as anyone reads them through this condition.
ODBCCondition::ODBCCondition(const XString &conjunction, ODBCField *primary, const XString &op,
                             ODBCField *second, int level)
    : m_conjunction(conjunction), m_primary(primary), m_operator(op), m_second(second), m_level(level) {}

ODBCCondition::ODBCCondition(const XString &conjunction, ODBCField *primary, const XString &op,
                             const XString &value, int level)
    : m_conjunction(conjunction), m_primary(primary), m_operator(op), m_second(nullptr), m_value(value),
      m_level(level) {}

ODBCCondition::~ODBCCondition() = default;
