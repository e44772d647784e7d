// The attendance filter that restricts an attendance query to the rows created or changed in the
// run's window, and the date literals of each SQL dialect that it and the bridge put into conditions.
#include "odbccondition.h"
#include "odbcdataaccess.h"
#include "odbcfield.h"

namespace {

// Day 0 of XDate (1600-01-01) stands for "no date" as much as the unset value does.
bool IsFilterDateSet(const XDate &date) { return date.IsSet() && date.GetDayNumber() != 0; }

} // namespace

XString ODBCDataAccess::SQLDate(const XDate &date, int databaseType) {
    const DatabaseType::DateLiteral &literal =
        DatabaseType::Of(databaseType == kDbUnset ? m_databaseType : databaseType).date;
    switch (literal.kind) {
    case DatabaseType::DateForm::WriterFormat:
        return date.Format(GetDateFormat());
    case DatabaseType::DateForm::DayNumber:
        return XString(date.GetDayNumber() - kTopSpeedDayZero);
    case DatabaseType::DateForm::Pattern:
        if (literal.compactPattern && m_mssqlCompactDates)
            return date.Format(literal.compactPattern);
        if (literal.emptyWhenUnset && !date.IsSet())
            return XString();
        return XString(literal.before) + date.Format(literal.pattern) + literal.after;
    case DatabaseType::DateForm::Undefined:
        break;
    }
    throw XException("DB Type not defined for XODBC::SQLDate yet, feel free to do so.", 0);
}

void ODBCDataAccess::RemoveAttendanceFilterConditions() {
    // The filter's conditions are the last ones of the list, provided nothing was appended after
    // them; a list that was cleared meanwhile holds fewer, and only what is there is removed.
    for (; m_attFilterCount > 0; --m_attFilterCount) {
        const int last = m_conditions.GetCount() - 1;
        if (last < 0)
            continue;
        delete m_conditions.GetAt(last);
        m_conditions.RemoveAt(last);
    }
    m_attFilterCount = 0;
}

void ODBCDataAccess::FilterAttendance(const XDate &from, const XDate &to) {
    const bool fromSet = IsFilterDateSet(from);
    const bool toSet = IsFilterDateSet(to);
    if (m_changeDateField || m_altChangeDateField)
        m_windowForwardOnly = true;
    if (m_changeDateField) {
        // With an alternate field each bound is "( alternate OR change date )".
        const XString conjunction = m_altChangeDateField ? "OR" : "AND";
        const XString closing = m_altChangeDateField ? ")" : "";
        RemoveAttendanceFilterConditions();
        struct Bound {
            bool set;
            const char *op;
            const XDate &date;
            bool upper;
        };
        const Bound bounds[] = {{fromSet, ">=", from, false}, {toSet, "<=", to, true}};
        for (const Bound &bound : bounds) {
            if (!bound.set)
                continue;
            const XString literal = SQLDate(bound.date);
            if (m_altChangeDateField) {
                AddValueCondition("AND (", m_altChangeDateField, bound.op, literal, 0);
                ++m_attFilterCount;
                // An unset change date (TopSpeed's 0) lies before every upper bound: without the
                // lower bound beside it, every window would read each record created after it
                // again. The change date counts only when it lies inside the window.
                if (bound.upper && fromSet) {
                    AddValueCondition("AND", m_altChangeDateField, ">=", SQLDate(from), 0);
                    ++m_attFilterCount;
                }
            }
            AddValueCondition(conjunction, m_changeDateField, bound.op, literal + closing, 0);
            ++m_attFilterCount;
        }
        return;
    }
    if (m_altChangeDateField) {
        RemoveAttendanceFilterConditions();
        if (fromSet) {
            AddValueCondition("AND", m_altChangeDateField, ">=", SQLDate(from), 0);
            ++m_attFilterCount;
        }
        if (toSet) {
            AddValueCondition("AND", m_altChangeDateField, "<=", SQLDate(to), 0);
            ++m_attFilterCount;
        }
        return;
    }
    JobError(LogLevel::kProgress, "FilterAttendance: There is no change date set! So cannot filter.");
}

void ODBCDataAccess::ClearAttendanceFilter() {
    m_changeDateField = nullptr;
    m_altChangeDateField = nullptr;
    m_attFilterCount = 0;
    m_windowForwardOnly = false;
}
