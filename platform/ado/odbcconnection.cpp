// The ADO connection over unixODBC and the translation of OLE DB connection strings.
#include "odbcconnection.h"

#include "odbcdiagnostics.h"
#include "odbcrecordset.h"

#include <sql.h>
#include <sqlext.h>

#include <vector>

namespace ado {

namespace {

const char16_t kSource[] = u"ADODB.Connection";

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameKey(const std::u16string &a, const char16_t *b) {
    const std::u16string other(b);
    if (a.size() != other.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(other[i]))
            return false;
    return true;
}

std::u16string Trim(const std::u16string &s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t'))
        ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t'))
        --e;
    return s.substr(b, e - b);
}

struct Pair {
    std::u16string key;   // trimmed
    std::u16string value; // decoded: without the braces or quotes it was written in
    bool hasValue;
};

// The text of a value enclosed from position start up to the closing character close (a "}" for a
// {braced} value, the same quote for a quoted one), a doubled close inside standing for one; *end
// receives the position after the closing character (the end of the text when there is none).
std::u16string Enclosed(const std::u16string &s, size_t start, char16_t close, size_t *end) {
    std::u16string inner;
    size_t e = start + 1;
    for (; e < s.size(); ++e) {
        if (s[e] == close) {
            if (e + 1 < s.size() && s[e + 1] == close) {
                inner += close;
                ++e;
                continue;
            }
            break;
        }
        inner += s[e];
    }
    *end = e < s.size() ? e + 1 : e;
    return inner;
}

// Splits "key=value;..." at the semicolons outside a {braced} or "quoted" value. Every value comes
// back as the text it stands for, to be written again in the form ODBC drivers read back unchanged.
std::vector<Pair> Split(const std::u16string &s) {
    std::vector<Pair> pairs;
    size_t i = 0;
    while (i < s.size()) {
        const size_t start = i;
        while (i < s.size() && s[i] != u'=' && s[i] != u';')
            ++i;
        Pair pair{Trim(s.substr(start, i - start)), u"", false};
        if (i < s.size() && s[i] == u'=') {
            pair.hasValue = true;
            ++i;
            const size_t valueStart = i;
            size_t v = i;
            while (v < s.size() && s[v] == u' ')
                ++v;
            if (v < s.size() && (s[v] == u'{' || s[v] == u'"' || s[v] == u'\'')) {
                pair.value = Enclosed(s, v, s[v] == u'{' ? u'}' : s[v], &i);
                while (i < s.size() && s[i] != u';')
                    ++i;
            } else {
                while (i < s.size() && s[i] != u';')
                    ++i;
                pair.value = s.substr(valueStart, i - valueStart);
            }
        }
        if (i < s.size() && s[i] == u';')
            ++i;
        if (!pair.key.empty() || pair.hasValue)
            pairs.push_back(pair);
    }
    return pairs;
}

// OLE DB keywords and their ODBC names; a null ODBC name drops the pair.
struct KeyRename {
    const char16_t *oledb;
    const char16_t *odbc;
};
const KeyRename kRenames[] = {
    {u"Data Source", u"DSN"},
    {u"User ID", u"UID"},
    {u"Password", u"PWD"},
    {u"Provider", nullptr},
    {u"Persist Security Info", nullptr},
};

bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

} // namespace

std::u16string TranslateConnectionString(const std::u16string &connectionString) {
    const std::vector<Pair> pairs = Split(connectionString);
    for (const Pair &pair : pairs) {
        if (!SameKey(pair.key, u"Provider"))
            continue;
        const std::u16string provider = Trim(pair.value);
        const bool msdasql = SameKey(provider, u"MSDASQL") ||
                             (provider.size() > 8 && SameKey(provider.substr(0, 8), u"MSDASQL."));
        if (!provider.empty() && !msdasql)
            throw MakeAdoError(adErrProviderNotFound, kSource);
    }
    // A string without a single "=" names a provider and nothing else (type 8's "DB2OLEDB"): no such
    // provider exists here, and no data source may be reached in its place.
    bool anyValue = false;
    for (const Pair &pair : pairs)
        anyValue = anyValue || pair.hasValue;
    if (!pairs.empty() && !anyValue)
        throw MakeAdoError(adErrProviderNotFound, kSource);
    std::u16string out;
    for (const Pair &pair : pairs) {
        std::u16string key = pair.key;
        bool dropped = false;
        for (const KeyRename &rename : kRenames) {
            if (SameKey(key, rename.oledb)) {
                if (!rename.odbc)
                    dropped = true;
                else
                    key = rename.odbc;
                break;
            }
        }
        if (dropped)
            continue;
        if (!out.empty())
            out += u';';
        out += key;
        if (pair.hasValue)
            out += u"=" + OdbcAttributeValue(pair.value);
    }
    // "Database=<file>" alone reaches the DEFAULT data source, whose driver takes the file, as the
    // Windows driver manager would; unixODBC needs it named. No other string falls back to it.
    if (pairs.size() == 1 && SameKey(pairs[0].key, u"Database"))
        out = u"DSN=DEFAULT;" + out;
    return out;
}

OdbcConnection::OdbcConnection() = default;

OdbcConnection::~OdbcConnection() {
    if (m_dbc) {
        try {
            Close();
        } catch (...) {
            // A destructor never throws; the handles are freed below in any case.
        }
    }
    if (m_dbc)
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    if (m_env)
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
}

void OdbcConnection::SetMode(int mode) {
    if (m_dbc)
        throw MakeAdoError(adErrObjectOpen, kSource);
    m_mode = mode;
}

void OdbcConnection::Open(const std::u16string &connectionString, const std::u16string &userId,
                          const std::u16string &password, int /*options*/) {
    if (m_dbc)
        throw MakeAdoError(adErrObjectOpen, kSource);
    m_errors.Clear();
    std::u16string odbc = TranslateConnectionString(connectionString);
    if (!userId.empty())
        odbc += u";UID=" + OdbcAttributeValue(userId);
    if (!password.empty())
        odbc += u";PWD=" + OdbcAttributeValue(password);

    if (!m_env) {
        SQLHENV env = SQL_NULL_HENV;
        if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
            throw ComError(E_OUTOFMEMORY, std::u16string(kSource), std::nullopt);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        m_env = env;
    }
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &dbc))) {
        AppendDiagnostics(SQL_HANDLE_ENV, m_env, m_errors);
        throw ProviderError(m_errors);
    }
    // Drivers that know neither attribute refuse them; the connection works without.
    SQLSetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_connectionTimeout)), 0);
    if (m_mode == adModeRead)
        SQLSetConnectAttrW(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);

    SQLSMALLINT outLength = 0;
    const SQLRETURN rc =
        SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR *>(&odbc[0]),
                          static_cast<SQLSMALLINT>(odbc.size()), nullptr, 0, &outLength, SQL_DRIVER_NOPROMPT);
    if (!Succeeded(rc)) {
        AppendDiagnostics(SQL_HANDLE_DBC, dbc, m_errors);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        throw ProviderError(m_errors);
    }
    m_dbc = dbc;
}

std::shared_ptr<Recordset> OdbcConnection::OpenSchema(int schema,
                                                      const std::vector<std::u16string> &restrictions) {
    auto recordset = std::make_shared<OdbcRecordset>();
    recordset->OpenSchema(*this, schema, restrictions);
    return recordset;
}

void OdbcConnection::Detach(OdbcRecordset *recordset) {
    m_recordsets.erase(recordset);
    if (m_reader == recordset)
        m_reader = nullptr;
}

void OdbcConnection::ReserveFor(OdbcRecordset *reader) {
    // Once reserved, the same reader asks again for every record it moves to: that costs nothing.
    if (reader && reader == m_reader)
        return;
    for (OdbcRecordset *recordset : m_recordsets)
        if (recordset != reader)
            recordset->PauseReadingAhead();
    m_reader = reader;
}

void OdbcConnection::Close() {
    if (!m_dbc)
        throw MakeAdoError(adErrObjectClosed, kSource);
    // Statements go before their connection; a record set closed here may be opened again later.
    ReserveFor(nullptr);
    const std::set<OdbcRecordset *> open = m_recordsets;
    for (OdbcRecordset *recordset : open)
        recordset->ConnectionClosing();
    m_recordsets.clear();
    m_reader = nullptr;
    SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    m_dbc = nullptr;
}

} // namespace ado
