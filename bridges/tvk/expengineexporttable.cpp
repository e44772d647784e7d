// The interpreter of the export-table descriptions (exporttablespec.h): declares a table's source
// tables, query fields, columns, conditions and order on the engine in the order the description
// gives them, and writes the table through the writer.
#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"
#include "expengine.h"
#include "export/columnspec.h"
#include "exporttablespec.h"

#include <algorithm>
#include <utility>

namespace {

// The distinct-rows setting is an option of the query model that outlives a table, so it is switched
// off on every way out of an export, a failing required field included.
class DistinctRows {
public:
    DistinctRows(ExpEngine &engine, bool used) : m_engine(engine), m_used(used) {
        if (m_used)
            m_engine.SetDistinct(true);
    }
    ~DistinctRows() {
        if (m_used)
            m_engine.SetDistinct(false);
    }
    DistinctRows(const DistinctRows &) = delete;
    DistinctRows &operator=(const DistinctRows &) = delete;

private:
    ExpEngine &m_engine;
    bool m_used;
};

} // namespace

void ExpEngine::AddEnrollmentConditions(DataAccessField *withdrawal) {
    // The OR of the withdrawal conditions is one parenthesised group, also when it is the only
    // condition, so that it never binds to a neighbouring AND.
    DataAccessField *inactive = m_fieldSlots[kSlotInactive];
    XDate dayZero;
    dayZero.SetDayNumber(kTopSpeedDayZero);
    if (!m_inactiveDate.IsSet()) {
        if (inactive)
            AddValueCondition("AND", inactive, "=", "0");
        XDate today;
        today.SetToday();
        AddValueCondition("AND (", withdrawal, ">", SQLDate(today));
        AddValueCondition("OR", withdrawal, "=", SQLDate(dayZero) + ")");
        return;
    }
    // An inactive date adds the students withdrawn on or after it to those never withdrawn and not
    // flagged inactive: (Wd >= date OR (Wd = day 0 AND Inactive = 0)).
    AddValueCondition("AND (", withdrawal, ">=", SQLDate(m_inactiveDate));
    if (!inactive) {
        AddValueCondition("OR", withdrawal, "=", SQLDate(dayZero) + ")");
        return;
    }
    AddValueCondition("OR (", withdrawal, "=", SQLDate(dayZero));
    AddValueCondition("AND", inactive, "=", "0))");
}

XString ExpEngine::ArrayColumnName(const char *name, int element, bool twoDigits) const {
    if (element == 0)
        return name;
    if (element == kDescription)
        return XString(name) + (m_sqlLayout ? "" : "$");
    // Element n of an array: Term$8 in the TopSpeed file, Term_8 (or Sp_Educ_08) in the SQL form.
    if (!m_sqlLayout)
        return XString(name) + "$" + XString(element);
    return XString(name) + (twoDigits && element < 10 ? "_0" : "_") + XString(element);
}

void ExpEngine::ExportTable(const ExportTableSpec &spec) {
    DistinctRows distinct(*this, spec.distinct);
    StartTable(spec.title, spec.file, false);
    ExportFields fields;
    if (DeclareExportQuery(spec, fields)) {
        RowFilter filter = spec.filter ? MakeRowFilter(spec.filter) : RowFilter();
        if (spec.userOwned)
            WriteUserOwnedTable(std::move(filter), spec.leadingText);
        else
            WriteTable(std::move(filter), spec.leadingText);
    }
    EndTable();
}

bool ExpEngine::DeclareExportQuery(const ExportTableSpec &spec, ExportFields &fields) {
    fields.fill(nullptr);
    std::vector<ODBCTable *> tables;
    const ExportSource *missing = nullptr;
    for (const ExportSource &source : spec.sources) {
        ODBCTable *table = AddTable(SourceTableName(source.name), source.alias, source.required);
        tables.push_back(table);
        if (!table && !missing) {
            missing = &source;
            if (spec.sourceCheck == kStopAtMissingSource)
                break;
        }
    }
    if (missing) {
        JobLog(LogLevel::kInformational, missing->missingText ? missing->missingText : spec.missingText);
        return false;
    }

    auto addHeader = [this](const ExportColumn &c) {
        AddHeaderField(c.header, c.customSource, c.customTitle, c.customKind, c.customExtra);
    };
    bool waiting = std::any_of(spec.columns.begin(), spec.columns.end(),
                               [](const ExportColumn &c) { return c.kind == kNeededColumn; });
    std::vector<const ExportColumn *> waitingHeaders;
    for (const ExportColumn &c : spec.columns) {
        ODBCTable *table = c.table == kFixedText ? nullptr : tables[c.table];
        const XString name = c.table == kFixedText
                                 ? XString(c.name)
                                 : ArrayColumnName(c.name, c.element, spec.twoDigitElements);
        const bool required = c.kind == kRequiredColumn || c.kind == kRequiredQuery;
        DataAccessField *field = nullptr;
        if (c.kind == kQueryField || c.kind == kRequiredQuery) {
            field = CheckAndAddField(table, name, required);
        } else {
            const ColumnConverter converter = c.converter ? MakeConverter(c.converter) : ColumnConverter();
            field = AddColumn(table, name, converter, required, c.table == kFixedText ? kColumnFixedText : 0);
            if (c.kind == kNeededColumn && !field) {
                JobLog(LogLevel::kInformational, spec.neededText);
                return false;
            }
            if (table && !field)
                continue; // a missing optional field drops its column and its header name
            if (waiting)
                waitingHeaders.push_back(&c);
            else
                addHeader(c);
            if (c.kind == kNeededColumn) {
                for (const ExportColumn *w : waitingHeaders)
                    addHeader(*w);
                waitingHeaders.clear();
                waiting = false;
            }
        }
        if (c.slot != kNoSlot)
            m_fieldSlots[c.slot] = field;
        if (c.role != kNoRole)
            fields.at(c.role) = field;
    }

    for (const ExportCondition &c : spec.conditions) {
        DataAccessField *left = fields.at(c.left);
        if ((c.rule == kIfField || c.rule == kIfNoInactiveDate) && !left)
            continue;
        if ((c.rule == kIfNoInactiveDate && m_inactiveDate.IsSet()) ||
            (c.rule == kIfSchoolYear && m_schoolYear.IsEmpty()))
            continue;
        if (c.rule == kEnrollment)
            AddEnrollmentConditions(left);
        else if (c.right != kNoRole)
            AddCondition(c.conjunction, left, c.op, fields.at(c.right));
        else
            AddValueCondition(c.conjunction, left, c.op, c.value ? XString(c.value) : m_schoolYear);
    }
    for (int role : spec.order)
        AddOrder(fields.at(role));
    return true;
}
