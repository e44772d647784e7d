// The query model of the ODBC access layer: the tables, fields, conditions and orders an export table
// declares, and the SELECT text built from them. The bridge never writes SQL for its export tables;
// the field objects handed out here are also the keys by which a record's values are read.
#include "odbcdataaccess.h"

#include "odbccondition.h"
#include "odbcfield.h"
#include "odbcorder.h"
#include "odbctable.h"

namespace {

// Collects the parts of a query in lists and joins them to one text on demand. The Add methods
// append to the lists and hand out raw pointers, tables first, since fields refer to their table
// and conditions, orders and groupings to fields. Those pointers die when ClearQueryLists empties
// the lists. BuildQuery and BuildAnsiJoinQuery run the same steps in a fixed order: select list,
// FROM part, extra text, conditions, grouping, order and limit. They differ in the FROM part: one
// lists tables with commas, the other makes INNER JOINs from field-to-field conditions.
const char kTableMissingText[] = "Table does not exist : ";
const char kTableNullText[] = "Table was NULL when searching for: ";
const char kFieldMissingText[] = "Field does not exist : ";
const char kConditionSource[] = "ODBCDataAccess::AddCondition";
const char kPrimaryNullText[] = "Primary field NULL in XODBC::AddCondition.";
const char kOrderFieldNullText[] = "Field NULL in ODBC::AddOrder.";
const char kExpressionFieldNullText[] = "Field NULL in ODBC::AddExpressionField.";
// The builders share their pieces; the log lines name the builder that wrote them.
const char kBuildQuery[] = "BuildQuery";
const char kBuildAnsiJoinQuery[] = "BuildAnsiJoinQuery";
const char kAnsiJoinSource[] = "ODBCDataAccess::BuildAnsiJoinQuery";

// Every quote character inside the text doubled, the whole between two of them.
XString QuoteDoubling(const XString &text, char quote) {
    XString quoted{quote};
    for (int i = 0; i < text.GetLength(); ++i) {
        const char c = *text[i];
        quoted += XString(c);
        if (c == quote)
            quoted += XString(quote);
    }
    quoted += XString(quote);
    return quoted;
}

// The empty test comes first, so position 0 is not read in a text that has none.
bool StartsWith(const XString &text, char c) { return !text.IsEmpty() && *text[0] == c; }

bool EndsWith(const XString &text, char c) { return !text.IsEmpty() && *text[text.GetLength() - 1] == c; }

// Gives null both for a null pointer and for a field of another class, so callers need only one
// test.
ODBCField *AsODBCField(DataAccessField *field) { return dynamic_cast<ODBCField *>(field); }

} // namespace

// A name such as a"b becomes "a""b".
XString ODBCDataAccess::QuoteName(const XString &name) { return QuoteDoubling(name, '"'); }

// The text it's becomes 'it''s', with the outer quotes included.
XString ODBCDataAccess::QuoteLiteral(const XString &text) { return QuoteDoubling(text, '\''); }

// --- the model ---

void ODBCDataAccess::ClearQuery() {
    // Only this full clear restarts the numbering. After ClearQueryLists alone, a model that had
    // three fields gives its next field the number 3.
    m_fieldSequence = 0;
    ClearQueryLists();
}

// Empties the model but leaves the select verb, the DISTINCT flag, the quoting flags and the row
// limit as they are, so these carry over into the next query.
void ODBCDataAccess::ClearQueryLists() {
    // Raised at every clearing, so a value noted earlier no longer matches once the field pointers
    // taken with it are dead.
    ++m_queryModelGeneration;
    m_tables.DeleteAll();
    m_fields.DeleteAll();
    m_conditions.DeleteAll();
    m_joinTexts.DeleteAll();
    m_orders.DeleteAll();
    m_groupBy.DeleteAll();
    m_maxField = nullptr;
    m_extraText = "";
    // The attendance filter names two fields of the model; they are gone now, and a reference to
    // them must not outlive them.
    m_changeDateField = nullptr;
    m_altChangeDateField = nullptr;
}

ODBCTable *ODBCDataAccess::AddTable(const XString &name, const XString &alias, bool required,
                                    const XString &fromName) {
    return CheckAndAddTable(name, alias, required, fromName);
}

ODBCTable *ODBCDataAccess::CheckAndAddTable(const XString &name, const XString &alias, bool required,
                                            const XString &fromName) {
    // The lookup runs only with the flag set, and it asks for name even when fromName is given. A
    // missing optional table gives null, which the caller may pass on to CheckAndAddField with
    // required false.
    if ((m_flags & kODBCFlagCheckExistence) && !DoTableExists(name)) {
        const XString message = kTableMissingText + name;
        if (!required) {
            JobLog(LogLevel::kDebug, message);
            return nullptr;
        }
        JobError(LogLevel::kCritical, message);
    }
    ODBCTable *table = fromName.IsEmpty() ? new ODBCTable(name, alias) : new ODBCTable(fromName, name, alias);
    m_tables.Append(table);
    return table;
}

ODBCField *ODBCDataAccess::AddField(DataAccessTable *table, const XString &name) {
    ODBCTable *odbcTable = dynamic_cast<ODBCTable *>(table);
    // A field without a table could not be qualified; refuse it here rather than fail when the text
    // is built.
    if (!odbcTable)
        JobError(LogLevel::kCritical, kTableNullText + name);
    // The sequence number follows the order of creation and is shared with AddExpressionField, so
    // both kinds of field draw from one series.
    ODBCField *field = new ODBCField(*odbcTable, name, m_fieldSequence++);
    m_fields.Append(field);
    return field;
}

// The last parameter is ignored: no existence check takes place, and a null table is an error even
// for an optional field.
DataAccessField *ODBCDataAccess::AddQueryField(DataAccessTable *table, const XString &name, bool) {
    return AddField(table, name);
}

// The tolerant counterpart of AddField: for an optional field, a missing table or column is logged
// and gives null. An optional table that was not found thus takes its optional fields with it.
ODBCField *ODBCDataAccess::CheckAndAddField(DataAccessTable *table, const XString &name, bool required) {
    ODBCTable *odbcTable = dynamic_cast<ODBCTable *>(table);
    if (!odbcTable) {
        const XString message = kTableNullText + name;
        if (!required) {
            JobLog(LogLevel::kDebug, message);
            return nullptr;
        }
        JobError(LogLevel::kCritical, message);
    }
    // Without the flag the database is not asked at all. The lookup uses the table's logical name,
    // while the message below shows the name from GetName.
    if (!(m_flags & kODBCFlagCheckExistence) || DoFieldExists(odbcTable->GetLogicalName(), name))
        return AddField(odbcTable, name);

    const XString message = kFieldMissingText + name + " in table " + odbcTable->GetName();
    JobLog(required ? LogLevel::kCritical : LogLevel::kDebug, message);
    if (m_flags & kODBCFlagLogTableOnMissing)
        LogTableContents(odbcTable);
    // The error is raised last, so that the message and the table's contents are already in the
    // log when it happens.
    if (required)
        JobError(LogLevel::kCritical, "Required " + message);
    return nullptr;
}

DataAccessField *ODBCDataAccess::AddCheckedField(DataAccessTable *table, const XString &name, bool required) {
    return CheckAndAddField(table, name, required);
}

ODBCField *ODBCDataAccess::AddExportField(DataAccessTable *table, const XString &name,
                                          ColumnConverter converter, const char *headerName, bool required,
                                          int command) {
    // The four null arguments are the custom source, title, kind and extra that
    // AddCustomExportField fills in.
    return AsODBCField(AddColumnWithHeader(table, name, std::move(converter), headerName, required, nullptr,
                                           nullptr, nullptr, nullptr, command));
}

ODBCField *ODBCDataAccess::AddCustomExportField(DataAccessTable *table, const XString &name,
                                                ColumnConverter converter, const char *headerName,
                                                bool required, const char *customSource,
                                                const char *customTitle, const char *customKind,
                                                const char *customExtra, int command) {
    return AsODBCField(AddColumnWithHeader(table, name, std::move(converter), headerName, required,
                                           customSource, customTitle, customKind, customExtra, command));
}

ODBCField *ODBCDataAccess::AddExpressionField(const XString &prefix, ODBCField *source, const XString &suffix,
                                              const XString &alias) {
    if (!source) {
        JobLog(LogLevel::kWarning, kExpressionFieldNullText);
        return nullptr;
    }
    // Only the table and column name are taken from the source field. Its own prefix, suffix and
    // alias do not carry over, so expressions do not nest this way.
    ODBCField *field = new ODBCField(source->GetTable(), source->GetName(), alias, m_fieldSequence++);
    field->SetPrefix(prefix);
    field->SetSuffix(suffix);
    m_fields.Append(field);
    return field;
}

ODBCCondition *ODBCDataAccess::AddCondition(const XString &conjunction, DataAccessField *primary,
                                            const XString &op, DataAccessField *second, int level) {
    ODBCField *primaryField = AsODBCField(primary);
    if (!primaryField)
        JobError(LogLevel::kCritical, kPrimaryNullText, kConditionSource);
    // The primary field is checked before this one because the message below takes its name.
    ODBCField *secondField = AsODBCField(second);
    if (!secondField)
        JobError(LogLevel::kCritical,
                 "Second field with " + primaryField->GetName() + "is NULL in XODBC::AddCondition.",
                 kConditionSource);
    ODBCCondition *condition = new ODBCCondition(conjunction, primaryField, op, secondField, level);
    m_conditions.Append(condition);
    return condition;
}

// Compares a field with a text instead of a second field. AppendConditions puts no quotes around
// the value, so a string literal should come through QuoteLiteral first. In BuildAnsiJoinQuery
// such a condition goes to the WHERE clause, not to a join.
ODBCCondition *ODBCDataAccess::AddValueCondition(const XString &conjunction, DataAccessField *primary,
                                                 const XString &op, const XString &value, int level) {
    ODBCField *primaryField = AsODBCField(primary);
    if (!primaryField)
        JobError(LogLevel::kCritical, kPrimaryNullText, kConditionSource);
    ODBCCondition *condition = new ODBCCondition(conjunction, primaryField, op, value, level);
    m_conditions.Append(condition);
    return condition;
}

ODBCOrder *ODBCDataAccess::AddOrder(DataAccessField *field, bool descending) {
    ODBCField *odbcField = AsODBCField(field);
    // Unlike a condition, a sort order can be left out without changing which rows are selected,
    // so a null field costs only a warning.
    if (!odbcField) {
        JobLog(LogLevel::kWarning, kOrderFieldNullText);
        return nullptr;
    }
    ODBCOrder *order = new ODBCOrder(odbcField, descending);
    m_orders.Append(order);
    return order;
}

// The list holds its own heap copy, released by ClearQueryLists. Only BuildQuery writes these
// texts, but their mere presence also turns off the lock hint in AppendFromTable for both
// builders.
void ODBCDataAccess::AddJoinText(const XString &text) { m_joinTexts.Append(new XString(text)); }

// ODBCOrder serves here merely as a holder for the field; its direction is not read when the GROUP
// BY is written. A null field is skipped without a log line.
void ODBCDataAccess::AddGroupBy(ODBCField *field) {
    if (field)
        m_groupBy.Append(new ODBCOrder(field, false));
}

// --- the SELECT text ---

XString ODBCDataAccess::QualifiedField(const ODBCField &field) const {
    // The table alias is written here whatever m_qualifyFields says; that flag governs the select
    // list alone. The alias stays unquoted even when names are quoted, as in T."NAME".
    const XString &alias = field.GetTable().GetAlias();
    return alias + "." + (m_quoteFieldNames ? QuoteName(field.GetName()) : field.GetName());
}

// Returns true when the database reads dBase files directly, and query is then a complete file
// name that the builders return at once. Fields, conditions and orders play no part in it.
bool ODBCDataAccess::BuildXBaseQuery(XString &query) {
    if (!DbType().Has(DatabaseType::kDirectDBaseFiles))
        return false;
    if (m_tables.GetCount() > 1)
        JobError(LogLevel::kDebug, "Cannot use more than 1 table in XBase query");
    // The dBase reader takes the table's file; with no table there is no file name to give it.
    ODBCTable *table = m_tables.GetAtAs<ODBCTable>(0);
    // No separator is added, so the data source must end with its own: "data/" and table ITEMS
    // give "data/ITEMS.dbf".
    query = GetDataSource() + (table ? table->GetName() : XString()) + ".dbf";
    m_maxField = nullptr;
    return true;
}

// Assigns query rather than appending to it, so this has to be the first step of a builder.
void ODBCDataAccess::AppendSelectList(XString &query, const char *builder) {
    if (DbType().Has(DatabaseType::kJoinWarning))
        JobLog(LogLevel::kWarning, XString("Joins may not work for this DB Type: ") + DatabaseTypeName(),
               kAnsiJoinSource);

    query = m_selectVerb.IsEmpty() ? XString("SELECT") : m_selectVerb;
    // A verb that already ends in a blank does not get a second one.
    if (!EndsWith(query, ' '))
        query += " ";
    if (m_distinct)
        query += "DISTINCT ";

    for (int i = 0; i < m_fields.GetCount(); ++i) {
        const ODBCField &field = *m_fields.GetAtAs<ODBCField>(i);
        // Compared by address, so if the same column was added twice, only the chosen object is
        // wrapped in MAX.
        const bool isMax = &field == m_maxField;
        if (i > 0)
            query += ", ";
        if (isMax)
            query += "MAX(";
        if (!field.GetPrefix().IsEmpty())
            query += field.GetPrefix() + " ";
        if (m_qualifyFields)
            query += field.GetTable().GetAlias() + ".";
        query += m_quoteFieldNames ? QuoteName(field.GetName()) : field.GetName();
        if (isMax)
            query += ")";
        // A prefix with no suffix is taken to have opened a bracket, which is closed here. With
        // qualified, unquoted names, prefix "SUM(" on QTY of table T with alias TOTAL gives "SUM(
        // T.QTY) as TOTAL". A suffix such as "/ 100)" must bring its own bracket, and a suffix
        // without a prefix is not written.
        if (!field.GetPrefix().IsEmpty())
            query += field.GetSuffix().IsEmpty() ? XString(")") : " " + field.GetSuffix();
        if (!field.GetAlias().IsEmpty())
            query += " as " + field.GetAlias();
    }
    JobLog(LogLevel::kProprietary, XString(builder) + ": Fields Finished:\n" + query);
}

void ODBCDataAccess::AppendFromTable(XString &query, const ODBCTable &table) const {
    query += m_quoteTableNames ? QuoteName(table.GetName()) : table.GetName();
    // An alias equal to the name would only repeat it: the text is "ITEMS", but "ITEMS I" for
    // alias I.
    if (table.GetAlias() != table.GetName())
        query += " " + table.GetAlias();
    // Explicit join texts carry their own table hints.
    if (DbType().Has(DatabaseType::kNoLockHints) && m_joinTexts.GetCount() == 0)
        query += " WITH (NOLOCK) ";
}

// Writes the WHERE clause and turns changes of level into brackets. Each rise opens one bracket
// and each fall closes one, however large the step. An empty list writes nothing, not even WHERE.
void ODBCDataAccess::AppendConditions(XString &query, const XVector &conditions, const char *builder) {
    int open = 0;
    int previousLevel = 0;
    for (int i = 0; i < conditions.GetCount(); ++i) {
        const ODBCCondition &condition = *conditions.GetAtAs<ODBCCondition>(i);
        const XString &conjunction = condition.GetConjunction();
        const int level = condition.GetLevel();
        query += i == 0 ? XString(" WHERE ") : " " + conjunction + " ";
        if (previousLevel < level) {
            query += "(";
            ++open;
        }
        // The first condition's conjunction joins it to nothing, but a group it opens must stay open
        // for the later condition whose value closes it.
        if (i == 0) {
            // A conjunction "(" is written whole, while of "AND (" only the bracket is kept, since
            // AND cannot follow WHERE. These brackets are not counted in open, so the closing loop
            // below does not end them.
            if (StartsWith(conjunction, '('))
                query += conjunction + " ";
            else if (EndsWith(conjunction, '('))
                query += "( ";
        }
        query += QualifiedField(*condition.GetPrimaryField()) + " " + condition.GetOperator() + " ";
        query +=
            condition.GetSecondField() ? QualifiedField(*condition.GetSecondField()) : condition.GetValue();
        // The bracket closes after the condition that lowers the level, so that condition is the
        // last one inside the group. Levels 1 and 0 joined by OR give "(T.A = 1 OR T.B = 2)".
        if (previousLevel > level) {
            query += ")";
            --open;
        }
        previousLevel = level;
        JobLog(LogLevel::kProprietary, XString(builder) + ": Conditions:\n" + query);
    }
    // Closes groups that no later condition ended: levels 0, 1, 1 leave one bracket open here.
    for (; open > 0; --open)
        query += ")";
    JobLog(LogLevel::kProprietary, XString(builder) + ": Conditions Finished:\n" + query);
}

// An explicit grouping takes precedence. Otherwise a MAX field makes the other selected fields the
// grouping, because SQL wants every plain column beside an aggregate grouped: ID, CODE and
// MAX(PRICE) give "GROUP BY T.ID, T.CODE".
void ODBCDataAccess::AppendGroupOrderLimit(XString &query, const char *builder) {
    if (m_groupBy.GetCount() > 0) {
        query += " GROUP BY ";
        for (int i = 0; i < m_groupBy.GetCount(); ++i) {
            if (i > 0)
                query += ", ";
            query += QualifiedField(*m_groupBy.GetAtAs<ODBCOrder>(i)->GetField());
        }
    } else if (m_maxField) {
        query += " GROUP BY ";
        // The index cannot decide about the comma, because the skipped MAX field may be the first
        // in the list.
        bool first = true;
        for (int i = 0; i < m_fields.GetCount(); ++i) {
            const ODBCField *field = m_fields.GetAtAs<ODBCField>(i);
            if (field == m_maxField)
                continue;
            if (!first)
                query += ", ";
            query += QualifiedField(*field);
            first = false;
        }
    }

    for (int i = 0; i < m_orders.GetCount(); ++i) {
        const ODBCOrder &order = *m_orders.GetAtAs<ODBCOrder>(i);
        query += i == 0 ? " ORDER BY " : ", ";
        // An aliased field is a computed column: only its alias names it.
        const ODBCField &field = *order.GetField();
        query += field.GetAlias().IsEmpty() ? QualifiedField(field) : field.GetAlias();
        if (order.IsDescending())
            query += " DESC";
    }
    JobLog(LogLevel::kProprietary, XString(builder) + ": Orders Finished:\n" + query);

    // Zero means no limit.
    if (m_rowLimit != 0)
        query += " LIMIT " + XString(m_rowLimit);
    JobLog(LogLevel::kProprietary, XString(builder) + " Finished:" + query);
    // The MAX choice holds for one build. It is dropped only here because the select list and the
    // grouping both need it, and it must be set again before the next build.
    m_maxField = nullptr;
}

// Tables are listed side by side, so field-to-field conditions in the WHERE clause do the joining,
// in short "FROM ITEMS I, PRICES P WHERE I.ID = P.ID".
XString ODBCDataAccess::BuildQuery() {
    XString query;
    if (BuildXBaseQuery(query))
        return query;
    AppendSelectList(query, kBuildQuery);

    query += " FROM ";
    for (int i = 0; i < m_tables.GetCount(); ++i) {
        if (i > 0)
            query += ", ";
        AppendFromTable(query, *m_tables.GetAtAs<ODBCTable>(i));
    }
    JobLog(LogLevel::kProprietary, XString(kBuildQuery) + ": Tables Finished:\n" + query);

    JobLog(LogLevel::kProprietary,
           XString(kBuildQuery) + ": Join Count: " + XString(m_joinTexts.GetCount()) + ":\n" + query);
    for (int i = 0; i < m_joinTexts.GetCount(); ++i)
        query += " " + *m_joinTexts.GetAtAs<XString>(i) + " ";
    JobLog(LogLevel::kProprietary, XString(kBuildQuery) + ": Joins Finished:\n" + query);

    // The extra text stands before WHERE, so it can extend the FROM part but cannot hold a further
    // condition.
    query += " " + m_extraText;
    AppendConditions(query, m_conditions, kBuildQuery);
    AppendGroupOrderLimit(query, kBuildQuery);
    return query;
}

XString ODBCDataAccess::BuildAnsiJoinQuery() {
    XString query;
    if (BuildXBaseQuery(query))
        return query;
    AppendSelectList(query, kBuildAnsiJoinQuery);
    query += " FROM ";

    // The conditions the WHERE clause keeps (not owned here).
    XVector where(5);
    // With a single table there is nothing to join, so even a condition between two of its fields
    // goes to WHERE.
    if (m_tables.GetCount() <= 1) {
        if (ODBCTable *table = m_tables.GetAtAs<ODBCTable>(0))
            AppendFromTable(query, *table);
        for (int i = 0; i < m_conditions.GetCount(); ++i) {
            ODBCCondition *condition = m_conditions.GetAtAs<ODBCCondition>(i);
            if (condition->GetPrimaryField())
                where.Append(condition);
        }
    } else {
        // The leading join conditions become the INNER JOIN chain; a table that takes part in none is
        // not written.
        bool joined = false;
        bool groupOpen = false;
        int previousLevel = 0;
        const ODBCTable *previousLeft = nullptr;
        const ODBCTable *previousRight = nullptr;
        int i = 0;
        for (; i < m_conditions.GetCount(); ++i) {
            ODBCCondition *condition = m_conditions.GetAtAs<ODBCCondition>(i);
            const ODBCField *primary = condition->GetPrimaryField();
            const ODBCField *second = condition->GetSecondField();
            if (!primary) {
                JobLog(LogLevel::kInformational,
                       XString(kBuildAnsiJoinQuery) + ": Conditions: Primary field Null, end Join called\n");
                // Leaves i on this condition, which acts as a divider and is itself written
                // nowhere.
                break;
            }
            // A comparison with a value does not end the chain; the next field-to-field condition
            // continues it with the state unchanged.
            if (!second) {
                where.Append(condition);
                continue;
            }
            const XString expression =
                QualifiedField(*primary) + " " + condition->GetOperator() + QualifiedField(*second) + " ";
            const int level = condition->GetLevel();
            // Inside an open group the condition joins the current ON with its own conjunction,
            // and its tables are not looked at. Levels 1 and 1 with OR give "ON (first OR second
            // )".
            if (joined && groupOpen && level == previousLevel) {
                query += " " + condition->GetConjunction() + " " + expression;
                continue;
            }
            if (groupOpen) {
                query += ")";
                groupOpen = false;
            }
            const ODBCTable &left = primary->GetTable();
            const ODBCTable &right = second->GetTable();
            // Only the first join writes its left table. Later joins write just the right one, so
            // their left table must already stand in the chain.
            if (!joined)
                query +=
                    (m_quoteTableNames ? QuoteName(left.GetName()) : left.GetName()) + " " + left.GetAlias();
            // A further condition on the same two tables extends the ON instead of joining the
            // table again. It must directly follow in the chain and name the tables the same way
            // round, and it is tied on with a fixed AND.
            if (joined && left.GetAlias() == previousLeft->GetAlias() &&
                right.GetAlias() == previousRight->GetAlias()) {
                query += " AND ";
            } else {
                query += " INNER JOIN " + (m_quoteTableNames ? QuoteName(right.GetName()) : right.GetName()) +
                         " " + right.GetAlias();
                if (DbType().Has(DatabaseType::kNoLockHints))
                    query += " (NOLOCK) ";
                query += " ON ";
            }
            // A group opens on any change of level, down as well as up. A first condition at level
            // 0 therefore gets no bracket, as previousLevel starts at 0.
            if (level != previousLevel) {
                query += "(";
                groupOpen = true;
            }
            query += expression;
            previousLeft = &left;
            previousRight = &right;
            previousLevel = level;
            joined = true;
        }
        // A group still open when the chain ends would leave the text unbalanced.
        if (groupOpen)
            query += ")";
        // Starts behind the divider and sends the rest to WHERE, field-to-field conditions
        // included. If the chain ran to its end, i is already past the list and nothing happens.
        for (++i; i < m_conditions.GetCount(); ++i) {
            ODBCCondition *condition = m_conditions.GetAtAs<ODBCCondition>(i);
            if (condition->GetPrimaryField())
                where.Append(condition);
        }
    }

    query += " " + m_extraText;
    AppendConditions(query, where, kBuildAnsiJoinQuery);
    where.Clear();
    AppendGroupOrderLimit(query, kBuildAnsiJoinQuery);
    return query;
}
