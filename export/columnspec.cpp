// One declared export column.
#include "columnspec.h"

#include <utility>

// Moves the by-value converter into the member, sparing a second std::function copy; destruction
// leaves the field alone.
ColumnSpec::ColumnSpec(DataAccessField *field, const XString &text, ColumnConverter converter, int command)
    : m_field(field), m_text(text), m_converter(std::move(converter)), m_command(command) {}

ColumnSpec::~ColumnSpec() = default;
