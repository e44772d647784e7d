// The ADO connection over unixODBC. OLE DB connection strings are translated to ODBC ones before
// SQLDriverConnectW; the driver's diagnostics become the Errors collection. Its virtual operations
// can be overridden by tests that need a connection failing at a chosen point.
#pragma once

#include "adoconnection.h"

#include <set>
#include <string>

namespace ado {

class OdbcRecordset;

// The value in braces with every "}" inside doubled.
template <class Text> Text Braced(const Text &value) {
    using Char = typename Text::value_type;
    Text braced(1, Char('{'));
    for (Char c : value) {
        braced += c;
        if (c == Char('}'))
            braced += c;
    }
    braced += Char('}');
    return braced;
}

// The ODBC form of an ADO connection string. Without a Provider, or with Provider=MSDASQL, the OLE
// DB keywords are translated (Data Source -> DSN, User ID / User Id -> UID, Password -> PWD; Provider
// and Persist Security Info dropped; other keys passed on); "Database=<file>" alone gets
// "DSN=DEFAULT;" in front, as the Windows driver manager would, and no other string does. Any other
// provider, and a bare provider name (a string without "="), throws ComError adErrProviderNotFound.
// A value written in braces or quotes is taken for the text it stands for and written again as
// OdbcAttributeValue does.
std::u16string TranslateConnectionString(const std::u16string &connectionString);

// A value as one attribute of an ODBC connection string, in the form drivers read back unchanged.
// A value holding ";" (or starting with "{") would end its pair early or read as braced, so it is
// written in braces with every "}" doubled, as ODBC quotes attribute values. Every other value is
// written as it is: drivers differ in whether they take braces off (the SQLite driver never does,
// the PostgreSQL driver only for a password), but all of them keep an unbraced value whole, its
// quotes, blanks, "=" and "}" included.
template <class Text> Text OdbcAttributeValue(const Text &value) {
    using Char = typename Text::value_type;
    if (value.find(Char(';')) == Text::npos && (value.empty() || value.front() != Char('{')))
        return value;
    return Braced(value);
}

// A value as one attribute of an ADO connection string, the form the connection-string builders
// write and TranslateConnectionString reads. Besides what ODBC needs braced, a value that starts with
// a blank or a quote, or holds a brace anywhere, is braced too: unbraced, a leading quote would be
// read as quoting the value (and swallow the rest of the string when it is not closed), and leading
// blanks before a brace or quote would be dropped.
template <class Text> Text ConnectionStringValue(const Text &value) {
    using Char = typename Text::value_type;
    const bool plain = value.find_first_of(Text{Char(';'), Char('{'), Char('}')}) == Text::npos &&
                       (value.empty() || (value.front() != Char(' ') && value.front() != Char('"') &&
                                          value.front() != Char('\'')));
    return plain ? value : Braced(value);
}

class OdbcConnection : public Connection {
public:
    OdbcConnection();
    ~OdbcConnection() override;
    OdbcConnection(const OdbcConnection &) = delete;
    OdbcConnection &operator=(const OdbcConnection &) = delete;

    int Mode() const override { return m_mode; }
    void SetMode(int mode) override;
    int ConnectionTimeout() const override { return m_connectionTimeout; }
    void SetConnectionTimeout(int seconds) override { m_connectionTimeout = seconds; }
    int CommandTimeout() const override { return m_commandTimeout; }
    void SetCommandTimeout(int seconds) override { m_commandTimeout = seconds; }

    void Open(const std::u16string &connectionString, const std::u16string &userId = u"",
              const std::u16string &password = u"", int options = 0) override;
    int State() const override { return m_dbc ? adStateOpen : adStateClosed; }
    void Close() override;

    ErrorCollection &Errors() override { return m_errors; }

    std::shared_ptr<Recordset> OpenSchema(int schema,
                                          const std::vector<std::u16string> &restrictions) override;

    // For OdbcRecordset: the ODBC connection handle (SQLHDBC) while open, else null; the record sets
    // open on this connection, which Close closes first; and the Errors collection of a failed query.
    void *Handle() const { return m_dbc; }
    void Attach(OdbcRecordset *recordset) { m_recordsets.insert(recordset); }
    void Detach(OdbcRecordset *recordset);
    // Called before the caller's thread uses the driver on this connection, or lets a record set read
    // ahead: every other record set of the connection stops reading ahead first, so that a driver gets
    // the calls of one connection from one thread at a time. reader is the record set that may read
    // ahead from now on, or null for none.
    void ReserveFor(OdbcRecordset *reader);

private:
    int m_mode = adModeUnknown;
    int m_connectionTimeout = 15;
    int m_commandTimeout = 30;
    void *m_env = nullptr;
    void *m_dbc = nullptr;
    ErrorCollection m_errors;
    std::set<OdbcRecordset *> m_recordsets;
    OdbcRecordset *m_reader = nullptr; // the one record set that may be reading ahead
};

} // namespace ado
