// The ADO access layer: construction, database types and connection strings, connecting, the start
// and finish of an extraction, COM error texts, running queries and walking their records.
#include "odbcdataaccess.h"

#include "app/keywords.h"
#include "dataaccessfield.h"
#include "libraries/core/xdatetime.h"
#include "odbcfield.h"
#include "platform/ado/adoconnection.h"
#include "platform/ado/adoconstants.h"
#include "platform/ado/adofactory.h"
#include "platform/ado/adorecordset.h"
#include "platform/ado/cominit.h"
#include "platform/ado/odbcconnection.h"

#include <string>

namespace {

// Decides whether one login key goes into the connection string. A null value means not given, an
// empty one means given as empty: for "" the Present rule writes the key and NotEmpty leaves it
// out, while for null both leave it out.
bool Written(const char *value, DatabaseType::Login login) {
    switch (login) {
    case DatabaseType::Login::Never:
        return false;
    case DatabaseType::Login::Always:
        return true;
    case DatabaseType::Login::Present:
        return value != nullptr;
    case DatabaseType::Login::NotEmpty:
        return value != nullptr && *value != '\0';
    }
    // Each enumerator returns inside the switch, so only a value outside the enum gets here, and
    // it writes no key.
    return false;
}

// A login value as one connection-string attribute, braced where it would not read back as given.
XString LoginValue(const char *value) {
    // Null reaches this point under Login::Always, which writes the key even without a value.
    // MySQL with neither user nor password therefore ends in ";User Id=;Password=;".
    if (value == nullptr)
        return XString();
    return XString(ado::ConnectionStringValue(std::string(value)).c_str());
}

// ADO's reference descriptions of the FieldStatusEnum values, after the constant's name.
struct FieldStatusEntry {
    int value;
    const char *text;
};

// Searched from the top for an exact match, so the order of the rows does not matter, but a value
// may stand here only once to have an effect.
const FieldStatusEntry kFieldStatusTexts[] = {
    {0, "adFieldOK - OK."},
    {2, "adFieldCantConvertValue - The field cannot be retrieved or stored without loss of data."},
    {3,
     "adFieldIsNull - The provider returned a VARIANT value of type VT_NULL and that the field is not empty."},
    {4, "adFieldTruncated - Variable-length data was truncated when reading from the data source."},
    {5,
     "adFieldSignMismatch - The data value returned is signed while the data type of the ADO consumer is unsigned."},
    {6, "adFieldDataOverflow - The data returned from the provider overflowed the data type of the field."},
    {7,
     "adFieldCantCreate - The field could not be added because the provider exceeded a limitation (such as the number of fields allowed)."},
    {8, "adFieldUnavailable - The provider could not determine the value when reading from the data source."},
    {9, "adFieldPermissionDenied - The field cannot be modified because it is defined as read-only."},
    {10,
     "adFieldIntegrityViolation - The field cannot be modified because it is a calculated or derived entity."},
    {11, "adFieldSchemaViolation - The value violated the data source schema constraint for the field."},
    {12, "adFieldBadStatus - An invalid status value was sent from ADO to the OLE DB provider."},
    {13, "adFieldDefault - The default value for the field was used when setting data."},
    {15, "adFieldIgnore - This field was skipped when setting data values in the source."},
    {16, "adFieldDoesNotExist - The field specified does not exist."},
    {17, "adFieldInvalidURL - The data source URL contains invalid characters."},
    {18,
     "adFieldResourceLocked - The provider was unable to perform the operation because the data source is locked by one or more other applications or processes."},
    {19,
     "adFieldResourceExists - The provider was unable to perform the operation because an object already exists at the destination URL and it is not able to overwrite the object."},
    {20,
     "adFieldCannotComplete - The server of the URL specified by Source could not complete the operation."},
    {21, "adFieldVolumeNotFound - The provider is unable to locate the storage volume indicated by the URL."},
    {22,
     "adFieldOutOfSpace - The provider is unable to obtain enough storage space to complete a move or copy operation."},
    {23,
     "adFieldCannotDeleteSource - During a move operation, a tree or subtree was moved to a new location, but the source could not be deleted."},
    {24, "adFieldReadOnly - The field in the data source is defined as read-only."},
    {25,
     "adFieldResourceOutOfScope - A source or destination URL is outside the scope of the current record."},
    {26, "adFieldAlreadyExists - The specified field already exists."},
    {65536,
     "adFieldPendingInsert - The Append operation caused the status to be set: the field has been marked to be added to the Fields collection after the Update method is called."},
    {131072,
     "adFieldPendingDelete - The Delete operation caused the status to be set: the field has been marked for deletion from the Fields collection after the Update method is called."},
    {262144,
     "adFieldPendingChange - The field has been deleted and then re-added, perhaps with a different data type, or the value of the field which previously had a status of adFieldOK has changed."},
    {524288,
     "adFieldPendingUnknown - The provider cannot determine what operation caused field status to be set."},
    {1048576,
     "adFieldPendingUnknownDelete - The provider cannot determine what operation caused field status to be set, and the field will be deleted from the Fields collection after the Update method is called."},
};

// Each piece of a COM error text is formatted within this many characters.
constexpr int kComErrorPieceSize = 1000;

XString Narrow(const std::u16string &text) {
    XString result;
    result.FromWide(text.c_str(), static_cast<int>(text.size()));
    return result;
}

// The buffer has one unit per character plus one for the terminator, and is then cut at the first
// zero: "abc" starts with 4 units and ends with 3. Without the cut, the trailing zeros would count
// as part of the SQL or connection string.
std::u16string Wide(const XString &text) {
    std::u16string result(static_cast<size_t>(text.GetLength()) + 1, u'\0');
    text.WinToWChar(static_cast<int>(result.size()), &result[0]);
    result.resize(std::char_traits<char16_t>::length(result.c_str()));
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Database types and connection strings

const char *ODBCDataAccess::DatabaseTypeNameOf(int databaseType) {
    // An id outside the table gets the unknown row, whose name is "", so the result can be printed
    // without a null test.
    return DatabaseType::Of(databaseType).name;
}

XString ODBCDataAccess::DatabaseTypeName() const { return DbType().name; }

// Turns the type's connection rule into the final string. It opens nothing; the result is meant
// for Connect. Types without a usable rule end in an XException, so a returned string always comes
// from a defined rule.
XString ODBCDataAccess::BuildConnectionString(const XString &dataSource, const char *userId,
                                              const char *password) {
    const DatabaseType &type = DbType();
    JobLog(LogLevel::kDebug, XString("Build Connection String for: ") + type.name);
    const DatabaseType::ConnectionRule &rule = type.connection;
    // There is no default case: Undefined breaks out to the throw below the switch, and a new
    // Connection kind without a case here would end there too.
    switch (rule.kind) {
    case DatabaseType::Connection::Unknown: {
        static const char *const kUnknownText = "Can't build connection string for unknown database type.";
        JobLog(LogLevel::kDebug, kUnknownText);
        throw XException(kUnknownText, 0);
    }
    case DatabaseType::Connection::DataSource:
        JobLog(LogLevel::kDebug, type.name);
        return dataSource;
    case DatabaseType::Connection::ServerAndDatabase:
        return BuildMSSQLConnectionString(rule, dataSource, userId, password);
    case DatabaseType::Connection::Fixed:
        return XString(rule.head);
    case DatabaseType::Connection::Pieces: {
        if (rule.extraLog)
            JobLog(LogLevel::kDebug, rule.extraLog);
        // The pieces are joined in a fixed order, and separators come only from the rule's own
        // texts. Access with data source "school.mdb", user "admin" and a null password gives
        // "Persist Security Info=False;Data Source=school.mdb;User ID=admin": the password key is
        // left out and the tail is empty.
        XString text = XString(rule.head) + dataSource + rule.afterSource;
        if (Written(userId, rule.login))
            text += XString(rule.userKey) + LoginValue(userId);
        if (Written(password, rule.login))
            text += XString(rule.passwordKey) + LoginValue(password);
        text += rule.tail;
        return text;
    }
    case DatabaseType::Connection::Undefined:
        break;
    }
    // Reached by the types whose rule is Undefined, such as Mimer and the two check-only ids, and
    // by ids outside the table.
    static const char *const kUndefinedText =
        "Database type not yet defined for BuildConnectionString, please define.";
    JobLog(LogLevel::kDebug, kUndefinedText);
    throw XException(kUndefinedText, 0);
}

// "SRV1;Sales" without a user becomes "Provider=MSDASQL;Persist Security Info=False;Data
// Source=SRV1;Database=Sales;Trusted_Connection=yes;". Given a user, the two login keys take the
// place of the trusted connection.
XString ODBCDataAccess::BuildMSSQLConnectionString(const DatabaseType::ConnectionRule &rule,
                                                   const XString &dataSource, const char *userId,
                                                   const char *password) {
    // "server;database": the database after the first ";", blanks trimmed.
    XString server = dataSource;
    XString database;
    // Only the first semicolon splits, so whatever follows it, further semicolons included,
    // belongs to the database. Without one the whole text is the server and no Database key is
    // written.
    const int split = dataSource.Find(';');
    if (split >= 0) {
        server = dataSource.Left(split);
        database = dataSource.Mid(split + 1);
        database.Trim();
    }
    XString text = XString(rule.head) + server;
    if (!database.IsEmpty())
        text += XString(";Database=") + database;
    // The password is looked at only when a user is written. Under NotEmpty, a password without a
    // user is dropped and the trusted connection is used.
    if (Written(userId, rule.login)) {
        text += XString(rule.userKey) + LoginValue(userId);
        if (Written(password, rule.login))
            text += XString(rule.passwordKey) + LoginValue(password);
    } else {
        text += ";Trusted_Connection=yes";
    }
    text += rule.tail;
    return text;
}

// Searches the whole formatted error text, whatever the database type is. The first two codes
// report a lost connection and ORA-12170 a connect timeout; RunQuery hands their results back to
// its caller, while the 1 for everything else makes it throw.
int ODBCDataAccess::ClassifyOracleError(const XString &text) {
    if (text.FindText("ORA-03135") || text.FindText("ORA-03113"))
        return 1629;
    if (text.FindText("ORA-12170"))
        return 12170;
    return 1;
}

const char *ODBCDataAccess::FieldStatusText(int status) {
    // Values are compared whole, not bit by bit. A gap such as 14, or a combination such as 65536
    // + 2 = 65538, matches no row and gets the fallback text.
    for (const FieldStatusEntry &entry : kFieldStatusTexts)
        if (entry.value == status)
            return entry.text;
    return "Undefined field status.";
}

// The trailing blank is part of the result, so a message can be appended directly, as the
// destructor does.
XString ODBCDataAccess::TimestampText() {
    XDateTime now;
    now.SetNow();
    return now.Format("dd/mm/yyyy|hh:nn:ss") + " ";
}

// ---------------------------------------------------------------------------------------------------
// Construction and destruction

ODBCDataAccess::ODBCDataAccess(int flags, int databaseType) : m_flags(flags), m_databaseType(databaseType) {
    // COM has to be initialized before the factory can create the connection. The matching release
    // is in the destructor, or in the failure branch below.
    ado::ComInitialize();
    std::shared_ptr<ado::Connection> connection;
    const ado::HRESULT hr = ado::Factory::Current().CreateConnection(connection);
    // A success code with an empty pointer counts as a failure too. It has no error code of its
    // own, so E_NOINTERFACE is reported in its place.
    if (ado::Failed(hr) || !connection) {
        // The destructor does not run for a constructor that throws, so COM is let go here.
        ado::ComUninitialize();
        throw XException("Failed to initialize connection.",
                         static_cast<int>(ado::Failed(hr) ? hr : ado::E_NOINTERFACE));
    }
    m_connection = std::move(connection);
}

ODBCDataAccess::~ODBCDataAccess() {
    try {
        JobLog(LogLevel::kDebug, TimestampText() + "Start ODBCDataAccess Destructor");
        // The record set goes first, then the connection, and both before COM is let go. Left to
        // the automatic member destruction they would be released after ComUninitialize, when
        // their COM objects can no longer be used. A shared copy held elsewhere would have the
        // same problem.
        m_recordset.reset();
        m_connection.reset();
        ado::ComUninitialize();
        JobLog(LogLevel::kDebug, TimestampText() + "End ODBCDataAccess Destructor");
        ClearQueryLists();
    } catch (...) {
        // A destructor never throws.
    }
}

// ---------------------------------------------------------------------------------------------------
// Connecting

void ODBCDataAccess::Connect(const XString &connectionString) {
    // ADO accepts the mode and the timeouts only on a closed connection, so an open one is closed
    // before they are set.
    if (IsConnected())
        Disconnect();
    if (DbType().Has(DatabaseType::kDirectDBaseFiles)) {
        JobLog(LogLevel::kInformational, "Connect - Could not connect need to define USE_XBASE");
        return;
    }
    // Stored before the attempt, so Reconnect can repeat a connection that failed to open as well
    // as one that was lost later.
    m_connectionString = connectionString;
    try {
        if (m_flags & kODBCFlagExclusive) {
            m_connection->SetMode(ado::adModeShareExclusive);
            JobLog(LogLevel::kDebug, "Open in Exclusive Access Mode.");
        } else {
            m_connection->SetMode(ado::adModeRead);
            JobLog(LogLevel::kDebug, "Open in Read Only Access Mode.");
        }
        m_connection->SetConnectionTimeout(m_connectionTimeout);
        m_connection->SetCommandTimeout(m_commandTimeout);
        // The user and password arguments stay empty because the connection string already carries
        // the login.
        m_connection->Open(Wide(connectionString), u"", u"", 0);
    } catch (const ado::ComError &error) {
        throw MakeComException(error);
    }
    JobLog(LogLevel::kDebug, "Connected to data source.");
}

void ODBCDataAccess::Disconnect() {
    if (DbType().Has(DatabaseType::kDirectDBaseFiles)) {
        JobLog(LogLevel::kInformational, "Disconnect: Xbase not defined!");
        return;
    }
    try {
        // ADO raises an error when a closed object is closed, so the state is tested first and a
        // repeated Disconnect does nothing.
        if (m_connection->State() == ado::adStateOpen)
            m_connection->Close();
    } catch (const ado::ComError &error) {
        throw MakeComException(error);
    }
}

// Connect receives a reference to the very member it assigns, so the assignment there is from the
// string to itself and XString has to tolerate that. An open connection is closed and opened anew.
void ODBCDataAccess::Reconnect() { Connect(m_connectionString); }

bool ODBCDataAccess::IsConnected() { return m_connection && m_connection->State() == ado::adStateOpen; }

// ---------------------------------------------------------------------------------------------------
// Start and finish of an extraction

void ODBCDataAccess::StartExtraction(const XString &connectionString, bool keepConnection) {
    // The writer is started before the connection is tried. A failure in either of them leaves
    // this method as an exception, unlike one in the schema log.
    StartWriter();
    // Remembered for FinishExtraction, which leaves the connection open when this is true.
    m_keepConnection = keepConnection;
    Connect(connectionString);
    // Asked only after Connect, since the schema query needs the open connection.
    if (RunValue("logSchema") == "true") {
        try {
            LogSchema();
        } catch (...) {
            // The schema log is a diagnostic only; the extraction goes on without it.
        }
    }
}

// The steps run strictly in order and an exception from one skips the rest. The completion signal
// at the end is therefore sent only after the disconnect, the saved configuration and the cleared
// run data have all succeeded.
void ODBCDataAccess::FinishExtraction() {
    JobLog(LogLevel::kInformational, "Finished Extraction");
    JobLog(LogLevel::kDebug, "Finishing Import");
    if (!m_keepConnection) {
        JobLog(LogLevel::kDebug, "Disconnecting");
        Disconnect();
    }
    JobLog(LogLevel::kDebug, "Saving Bridge Config");
    SaveSchoolConfig();
    JobLog(LogLevel::kDebug, "Clearing Run Data");
    ClearRunData();
    JobLog(LogLevel::kProgress, "Export complete.");
    EndProgress();
    JobLog(LogLevel::kDebug, "End Extract Log");
    JobLog(LogLevel::kDebug, "Extract Log Ended");
    emit writeProgress(MessageKind::kBridgeComplete, -1);
}

// ---------------------------------------------------------------------------------------------------
// COM failures

XString ODBCDataAccess::FormatComError(const ado::ComError &error) {
    XString text;
    XString piece;
    if (m_connection) {
        // The collection belongs to the connection, and ADO replaces its contents when a later
        // operation fails. The text must be built before anything else is run on the connection.
        const ado::ErrorCollection &errors = m_connection->Errors();
        for (int i = 0; i < errors.Count(); ++i) {
            const ado::Error &item = errors.Item(i);
            // The number is a signed HRESULT, cast so that it prints in its usual hex form:
            // -2147467259 appears as 80004005.
            piece.Format(kComErrorPieceSize, "Error number: %x\t%s\r\n", static_cast<unsigned>(item.Number()),
                         Narrow(item.Description()).GetText());
            text += piece;
        }
    }
    // Source and description can each be absent; a placeholder keeps the %s arguments valid.
    const XString source = error.Source() ? Narrow(*error.Source()) : XString("(null)");
    const XString description = error.Description() ? Narrow(*error.Description()) : XString("(null)");
    piece.Format(kComErrorPieceSize,
                 "COM Error Code = %08lx, Code Meaning = %s\r\nSource = %s, Description = %s",
                 static_cast<unsigned long>(error.Code()), error.ErrorMessage().c_str(), source.GetText(),
                 description.GetText());
    text += piece;
    // The text is logged here, so each call adds a debug line even when the caller logs or throws
    // the same text.
    JobLog(LogLevel::kDebug, text);
    return text;
}

// Builds the exception without throwing it; the caller writes the throw. The code is 0, so the
// details are in the text alone.
XException ODBCDataAccess::MakeComException(const ado::ComError &error) {
    return XException(FormatComError(error).GetText(), 0);
}

// Here the exception carries the field's status as its code, so a caller can tell a truncated
// value (4) from an unavailable one (8) without parsing the text.
XException ODBCDataAccess::MakeFieldStatusException(const ado::ComError &error, ado::Field &field) {
    const int status = field.Status();
    const XString text = FormatComError(error) + " Field Status: " + FieldStatusText(status);
    return XException(text.GetText(), status);
}

// ---------------------------------------------------------------------------------------------------
// Running queries

int ODBCDataAccess::ExecuteQuery() { return RunQuery(m_ansiJoinMode ? BuildAnsiJoinQuery() : BuildQuery()); }

// False stands only for the two connection failures that RunQuery returns as codes. Any other COM
// failure while opening the query arrives as an XException, so callers need to handle both.
bool ODBCDataAccess::OpenQuery() { return ExecuteQuery() == 0; }

// Returns 0 when the query is open, 1629 or 12170 for a lost or timed-out Oracle connection, and
// throws for other COM errors. After a returned code the member holds a record set that did not
// open.
int ODBCDataAccess::RunQuery(const XString &sql) {
    JobLog(LogLevel::kDebug, "Running Query", "ODBCDataAccess::RunQuery");
    if (DbType().Has(DatabaseType::kDirectDBaseFiles))
        return 0;
    // Replacing the member releases the previous record set.
    m_recordset = CreateRecordset();
    // A failed move in the previous result must not be reported as a read failure of this one.
    m_moveFailed = false;
    JobLog(LogLevel::kProprietary, sql);
    // Either the access flag or the attendance window setting is enough for a forward-only cursor.
    const int cursorType =
        (m_flags & kODBCFlagForwardOnly) || m_windowForwardOnly ? ado::adOpenForwardOnly : ado::adOpenStatic;
    const int lockType = (m_flags & kODBCFlagPessimisticLock) ? ado::adLockPessimistic : ado::adLockReadOnly;
    try {
        // The cursor location takes effect only when it is set before Open.
        m_recordset->SetCursorLocation(ado::adUseClient);
        m_recordset->SetCursorType(ado::adOpenStatic);
        m_recordset->Open(Wide(sql), m_connection, cursorType, lockType, ado::adCmdText);
    } catch (const ado::ComError &error) {
        const XString text = FormatComError(error);
        JobLog(LogLevel::kProprietary, XString("RunQuery: While executing: ") + sql + ", " + text);
        const int code = ClassifyOracleError(text);
        // These two are returned rather than thrown, which lets the caller reconnect and run the
        // query again.
        if (code == 1629 || code == 12170)
            return code;
        XException::Raise(0, "While executing query: %s", FormatComError(error).GetText());
    }
    return 0;
}

// Clears the query definition even when no record set exists, so the object is ready for the next
// query whether or not the last one was run.
void ODBCDataAccess::CloseQuery() {
    ClearQuery();
    m_moveFailed = false;
    if (DbType().Has(DatabaseType::kDirectDBaseFiles))
        return;
    if (!m_recordset)
        return;
    try {
        // A query that failed to open leaves a closed record set behind, and closing that would
        // raise an error. If Close itself fails, the record set stays in the member until the next
        // RunQuery replaces it.
        if (m_recordset->State() == ado::adStateOpen)
            m_recordset->Close();
        m_recordset.reset();
    } catch (const ado::ComError &error) {
        throw MakeComException(error);
    }
}

int ODBCDataAccess::GetRecordCount() {
    if (DbType().Has(DatabaseType::kDirectDBaseFiles) || !m_recordset)
        return 0;
    int count = -1;
    try {
        // ADO answers -1 when the cursor cannot tell the count. A COM error is turned into the
        // same -1 below, so both cases continue with the manual count.
        count = m_recordset->RecordCount();
        JobLog(LogLevel::kDebug, "GetRecordCount: Finishing Getting Record Count.");
    } catch (const ado::ComError &error) {
        JobLog(LogLevel::kDebug, XString("GetRecordCount: ") + FormatComError(error));
        count = -1;
    }
    JobLog(LogLevel::kDebug, "GetRecordCount: Validating RecordCount.");
    if (count == -1 && m_windowForwardOnly) {
        // Counting a forward-only window would read it twice (the first record again means running
        // the query again); its count serves only the log.
        JobLog(LogLevel::kDebug,
               "GetRecordCount: An attendance window is read forward-only and not counted.");
        return count;
    }
    if (count == -1) {
        // Forward-only cursors cannot tell; the records are counted by walking them, which leaves
        // the record set after its last record.
        JobLog(LogLevel::kDebug, "GetRecordCount: Lets determine record count manually.");
        count = 0;
        // For three records the first one sets 1, two successful moves raise it to 3, and the
        // third move ends the loop. A read error ends it just as quietly, with the count so far,
        // and stays noted for RaiseReadFailure. A caller that wants the records must go back to
        // the first one.
        if (GetFirstRecord()) {
            count = 1;
            while (NextRecord())
                ++count;
        }
    } else {
        JobLog(LogLevel::kDebug, "GetRecordCount: Driver supports RecordCount");
    }
    JobLog(LogLevel::kDebug, XString("GetRecordCount: Found Record Count of ") + XString(count));
    return count;
}

// False means either an empty result or a failed move; RaiseReadFailure, called before the next
// move, tells the two apart.
bool ODBCDataAccess::GetFirstRecord() {
    m_moveFailed = false;
    if (DbType().Has(DatabaseType::kDirectDBaseFiles) || !m_recordset)
        return false;
    try {
        // Both ends at once is how ADO shows an empty result, where MoveFirst would raise an
        // error.
        if (m_recordset->AtEOF() && m_recordset->AtBOF())
            return false;
        m_recordset->MoveFirst();
        return !m_recordset->AtEOF();
    } catch (const ado::ComError &error) {
        const XString description = error.Description() ? Narrow(*error.Description()) : XString();
        JobLog(LogLevel::kDebug, XString("GetFirstRecord Error: ") + description);
        RememberMoveFailure(error);
    } catch (...) {
        JobLog(LogLevel::kDebug, "GetFirstRecord Error: Unknown");
        m_moveFailed = true;
        m_moveFailure = "Unknown";
    }
    return false;
}

bool ODBCDataAccess::NextRecord() {
    // Each move starts with a clean flag, so a failure is lost if another move is made before
    // RaiseReadFailure is asked.
    m_moveFailed = false;
    if (DbType().Has(DatabaseType::kDirectDBaseFiles) || !m_recordset)
        return false;
    try {
        m_recordset->MoveNext();
        return !m_recordset->AtEOF();
    } catch (const ado::ComError &error) {
        RememberMoveFailure(error);
        return false;
    }
}

// Has no test for an empty result: MoveLast then raises the no-current-record error, which
// RememberMoveFailure ignores, so the answer is a plain false. On a cursor that cannot move that
// way the error is noted as a failure.
bool ODBCDataAccess::GetLastRecord() {
    m_moveFailed = false;
    if (DbType().Has(DatabaseType::kDirectDBaseFiles) || !m_recordset)
        return false;
    try {
        m_recordset->MoveLast();
        return !m_recordset->AtEOF();
    } catch (const ado::ComError &error) {
        RememberMoveFailure(error);
        return false;
    }
}

void ODBCDataAccess::RememberMoveFailure(const ado::ComError &error) {
    // A move past the end (or in an empty result) is the caller's walk ending, not a failed read.
    if (error.Code() == ado::adErrNoCurrentRecord)
        return;
    // Formatted now, while the connection's errors are those of this move.
    m_moveFailure = FormatComError(error);
    m_moveFailed = true;
}

// Meant for the end of a walk, where false from a move may hide an error. It does nothing after a
// normal end.
void ODBCDataAccess::RaiseReadFailure() {
    if (!m_moveFailed)
        return;
    // Cleared before the throw, so one failure is reported only once.
    m_moveFailed = false;
    XException::Raise(0, "While reading records: %s", m_moveFailure.GetText());
}

std::shared_ptr<ado::Field> ODBCDataAccess::GetFieldItem(DataAccessField *field) {
    // Null tells the caller that there is nothing to read from; errors from the Fields lookup
    // itself are not caught here.
    if (DbType().Has(DatabaseType::kDirectDBaseFiles) || !field || !m_recordset)
        return nullptr;
    // A field of this layer is read by its SELECT-list position unless the flags ask for names; a
    // field without a position can only be found by name.
    const ODBCField *odbcField = dynamic_cast<const ODBCField *>(field);
    if ((m_flags & kODBCFlagFieldsByName) || !odbcField)
        return m_recordset->Fields().Item(ado::Variant::Bstr(Wide(field->GetName())));
    // ADO takes a numeric index as a position counted from 0, so the sequence has to match the
    // order of the SELECT list or another column's value is read. The 16-bit variant limits it to
    // 32767.
    return m_recordset->Fields().Item(ado::Variant::I2(static_cast<std::int16_t>(odbcField->GetSequence())));
}

// Tells whether the SQL opens as a query. It uses a record set of its own, so the current result
// and its position in m_recordset stay as they are.
bool ODBCDataAccess::TrialQuery(const XString &sql) {
    try {
        std::shared_ptr<ado::Recordset> trial = CreateRecordset();
        trial->Open(Wide(sql), m_connection, ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adCmdText);
    } catch (...) {
        // Every failure counts as no, whether it comes from COM or elsewhere, and nothing is
        // logged here. A lost connection thus looks the same as a missing table.
        return false;
    }
    return true;
}
