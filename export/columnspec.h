// One declared export column of the current table, and the callables through which the writer asks
// the worker for a column's value and whether a record is written.
#pragma once

#include "libraries/core/xobject.h"
#include "libraries/core/xstring.h"

#include <functional>

class DataAccessField;

// Returns the value of the current column for the current record; bound to the worker, so it can read
// the current column and the current record.
using ColumnConverter = std::function<XString()>;
// True when the current record is written.
using RowFilter = std::function<bool()>;

// What a column without a converter adds to the record's line.
enum ColumnCommandKind {
    kColumnFixedText = 1, // the spec's text as the value
    kColumnLineBreak = 2, // a line end inside the record
    kColumnHook = 4,      // RDEWriter::ColumnCommand with the source field
};

class ColumnSpec : public XObject {
public:
    ColumnSpec(DataAccessField *field, const XString &text, ColumnConverter converter, int command);
    ~ColumnSpec() override;

    // The query field the column reads; null for a column without one. Not owned.
    DataAccessField *GetField() const { return m_field; }
    // The source field name; for a fixed-text column the value written.
    const XString &GetText() const { return m_text; }
    const ColumnConverter &GetConverter() const { return m_converter; }
    bool HasConverter() const { return static_cast<bool>(m_converter); }
    int GetCommand() const { return m_command; }

private:
    DataAccessField *m_field;
    XString m_text;
    ColumnConverter m_converter;
    int m_command;
};
