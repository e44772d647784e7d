// The data-access base: construction, the table protocol over the query model, the opening of a
// table's query, the relation categories of contacts and the masking of passwords in connection
// strings. The converters live in dataaccessbaseconverters.cpp, the export of the cached attendance in
// dataaccessbaseattendance.cpp.
#include "dataaccessbase.h"

#include "export/xstringpair.h"
#include "export/zepexpheader.h"
#include "libraries/core/xexception.h"
#include "libraries/core/xfilespec.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Relation words of a contact and the category each stands for; the look-up compares the word after
// RelationCategory has cleaned the relation text.
struct RelationRow {
    const char *word;
    const char *category;
};
const RelationRow kRelations[] = {
    {"MOTHER", "Family"},       {"MOM", "Family"},         {"FATHER", "Family"},      {"DAD", "Family"},
    {"BROTHER", "Family"},      {"SISTER", "Family"},      {"AUNT", "Family"},        {"UNCLE", "Family"},
    {"GRANDMOTHER", "Family"},  {"GRANDMA", "Family"},     {"GRANDFATHER", "Family"}, {"GRANDPA", "Family"},
    {"PARTNER", "Family"},      {"DOCTOR", "Health"},      {"DENTIST", "Health"},     {"DR", "Health"},
    {"EMERGENCY", "Emergency"}, {"GUARDIAN", "Emergency"},
};
const char *const kDefaultRelationCategory = "Contact";

// The keys whose value is a password. Matched without regard to case, at every occurrence: a
// connection string may name the password twice or in any spelling, and none of them may reach a log.
const char *const kPasswordKeys[] = {"password=", "pwd="};

// Masks the whole value that starts at position, up to the ";" that ends it: a value in braces
// ("}}" inside stands for one brace) or in quotes (a doubled quote stands for one) may hold ";" and
// is masked with its braces or quotes; any other value ends at the next ";" or the end of the text,
// quotes inside it included. Returns the position after the value.
int MaskValue(char *text, int length, int position) {
    int i = position;
    while (i < length && text[i] == ' ')
        ++i;
    if (i < length && (text[i] == '{' || text[i] == '"' || text[i] == '\'')) {
        const char close = text[i] == '{' ? '}' : text[i];
        for (++i; i < length; ++i) {
            if (text[i] != close)
                continue;
            if (i + 1 < length && text[i + 1] == close) {
                ++i;
                continue;
            }
            ++i;
            break;
        }
    }
    while (i < length && text[i] != ';')
        ++i;
    for (int k = position; k < i; ++k)
        text[k] = '*';
    return i;
}

} // namespace

int FormatToBuffer(char *buffer, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, kFormatBufferSize, format, args);
    va_end(args);
    if (written < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return written < kFormatBufferSize ? written : kFormatBufferSize - 1;
}

DataAccessBase::DataAccessBase() : m_relationTable(5, XStringPairCompare) { BuildRelationTable(); }

DataAccessBase::~DataAccessBase() {
    JobLog(LogLevel::kInformational, "Start DataAccessBase Destructor");
    DeleteXStringPairVector(&m_relationTable);
    JobLog(LogLevel::kInformational, "End DataAccessBase Destructor");
}

// ---------------------------------------------------------------------------------------------------
// Table protocol

void DataAccessBase::StartTable(const XString &title, const XString &fileName, bool safeInclude) {
    RDEWriter::StartTable(title, fileName, safeInclude);
    ClearColumnSpecs();
}

void DataAccessBase::EndTable() {
    // The bridge's own line-by-line tables and its look-ups walk their records themselves; this is
    // where each of them ends, so their reads are checked here.
    try {
        RaiseReadFailure();
    } catch (const XException &e) {
        FailWithQuery(XString("Failed with error [") + e.what() + "] while reading " + m_currentTableTitle +
                      " with query: ");
    }
    CloseQuery();
    ClearColumnSpecs();
    OnTableClosed();
    RDEWriter::EndTable();
}

DataAccessField *DataAccessBase::AddColumn(DataAccessTable *table, const XString &fieldName,
                                           ColumnConverter converter, bool required, int command) {
    DataAccessField *field = nullptr;
    if (table) {
        field = AddCheckedField(table, fieldName, required);
        if (!field)
            return nullptr;
    }
    AddColumnSpec(field, fieldName, std::move(converter), command);
    return field;
}

DataAccessField *DataAccessBase::AddColumnWithHeader(DataAccessTable *table, const XString &fieldName,
                                                     ColumnConverter converter, const char *headerName,
                                                     bool required, const char *customSourceField,
                                                     const char *customTitle, const char *customKind,
                                                     const char *customExtra, int command) {
    DataAccessField *field = AddColumn(table, fieldName, std::move(converter), required, command);
    // A field the table lacks skips its column, so its header name must go too or the names would
    // no longer line up with the values.
    if (table && !field)
        return nullptr;
    AddHeaderField(headerName, customSourceField, customTitle, customKind, customExtra);
    return field;
}

void DataAccessBase::WriteUserOwnedTable(RowFilter filter, const XString &firstLine) {
    const XString fileName = CurrentTableFile();
    XFileSpec spec;
    MakeTextFileSpec(spec, fileName);
    if (spec.Exists()) {
        JobLog(LogLevel::kDebug, "Did not write user-owned table " + fileName + ", it already exists.");
        return;
    }
    WriteTable(std::move(filter), firstLine);
}

XString DataAccessBase::CurrentTableTitle() const { return GetCurrentTableTitle(); }

XString DataAccessBase::CurrentTableFile() const {
    ZEPExpHeader *header = GetCurrentHeader();
    return header ? header->GetFileName() : XString();
}

XString DataAccessBase::GetDataSource() { return m_dataSource; }

void DataAccessBase::ExportAttendanceCache() { CreateAttendanceFromDB(false); }

bool DataAccessBase::IncludeStudent(const XString &) { return true; }

void DataAccessBase::OnTableClosed() {}

DataAccessField *DataAccessBase::CurrentField(bool &hasColumn) const {
    ColumnSpec *column = GetCurrentColumn();
    hasColumn = column != nullptr;
    return column ? column->GetField() : nullptr;
}

DataAccessField *DataAccessBase::FieldOrCurrent(DataAccessField *field, bool &hasColumn) const {
    if (field) {
        hasColumn = true;
        return field;
    }
    return CurrentField(hasColumn);
}

// ---------------------------------------------------------------------------------------------------
// Opening the current table's query

bool DataAccessBase::OpenTable() {
    const XString title = m_currentTableTitle;
    XString failure;
    try {
        JobLog(LogLevel::kDebug, "Opening " + title + " table/query.", "DataAccessBase::OpenTable");
        int result = -1;
        for (int attempt = 0; attempt < m_openAttempts; ++attempt) {
            result = ExecuteQuery();
            if (result == 0)
                break;
            // A lost connection (an Oracle server dropping it, for instance) is worth one fresh
            // connection: the next table, or the next attempt, may then run.
            Reconnect();
        }
        if (result == 0) {
            JobLog(LogLevel::kDebug, "Ran query");
            GetRecordCount();
            JobLog(LogLevel::kDebug, "Opened " + title + " table/query.");
            return true;
        }
    } catch (const XException &e) {
        failure = XString("Failed with error [") + e.what() + "] while parsing query: ";
    } catch (const char *text) {
        failure = XString("Failed with error [") + text + "] while parsing query: ";
    } catch (...) {
        failure = "Failed with unknown error while parsing query: ";
    }
    if (!failure.IsEmpty()) {
        XString query;
        try {
            query = BuildQuery();
        } catch (...) {
        }
        JobError(LogLevel::kCritical, failure + query);
    }
    JobLog(LogLevel::kInformational, "Open table " + title + " failed, skipping.");
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Relation categories

void DataAccessBase::BuildRelationTable() {
    DeleteXStringPairVector(&m_relationTable);
    for (const RelationRow &row : kRelations)
        m_relationTable.Add(new XStringPair(row.word, row.category));
}

XString DataAccessBase::RelationCategory(const XString &relation) {
    XString key(relation);
    key.MakeUpper();
    // The possessive goes first and whole, so "MOTHER'S" leaves no "S" behind once the apostrophe
    // has gone with the other punctuation.
    key.RemoveAll("'S");
    key.RemoveRange(32, 64);
    key.RemoveRange(91, 96);
    key.RemoveRange(123, 126);
    key.RemoveAll("STEP");
    XStringPair probe(key, XString());
    const auto *found = static_cast<XStringPair *>(m_relationTable.Find(&probe));
    return found ? found->GetValue() : XString(kDefaultRelationCategory);
}

// ---------------------------------------------------------------------------------------------------
// Password masking

void DataAccessBase::MaskPassword(XString &connectionString) {
    char *text = connectionString.GetText();
    const int length = connectionString.GetLength();
    for (const char *key : kPasswordKeys) {
        const int keyLength = static_cast<int>(std::strlen(key));
        for (int i = 0; i + keyLength <= length;) {
            int k = 0;
            while (k < keyLength && ToLowerAscii(text[i + k]) == key[k])
                ++k;
            if (k == keyLength)
                i = MaskValue(text, length, i + keyLength);
            else
                ++i;
        }
    }
}

XString DataAccessBase::FormatPhone(const XString &text) {
    XString complaint;
    XString formatted = FormatPhoneNumber(text, complaint);
    if (!complaint.IsEmpty())
        JobLog(LogLevel::kInformational, complaint);
    return formatted;
}
