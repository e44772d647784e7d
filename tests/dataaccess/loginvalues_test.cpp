// User ids and passwords on their way to real ODBC drivers: each connection string type's login
// values, beginning with every character that connection strings treat specially, must arrive as
// given. The SQLite driver reports the password it read in its completed connection string; the
// PostgreSQL driver sends user and password to its server, here a stub that records them.
#include "odbcaccessfixture.h"

#include "libraries/core/xexception.h"
#include "platform/ado/odbcconnection.h"
#include "support/odbctestdsn.h"
#include "support/testfolder.h"

#include <sql.h>
#include <sqlext.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Passwords that begin with each character connection strings treat specially, and a few that hold
// such characters later on.
const char *const kPasswords[] = {
    "\"dq",   "'sq",  " lead", "trail ", "{br",   "}br",     "=eq", ";sc",   "-da",
    "q\"rst", "it's", "a=b",   "a}b",    "a;b}c", "\"x\";y", "{}",  "plain",
};
const char *const kUserIds[] = {"\"du", "'su", " su", "u=v", "u}v", "-u", "plain"};

// The connection-string types that name their data source and carry a login.
const int kLoginTypes[] = {3, 5, 6, 9, 10, 11, 15, 16, 18, 19, 20, 21};

std::u16string Wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }
std::string Narrow(const std::u16string &text) { return std::string(text.begin(), text.end()); }

// A value ODBC can only carry in braces, which the SQLite driver does not take off.
bool NeedsBraces(const std::string &value) {
    return value.find(';') != std::string::npos || (!value.empty() && value[0] == '{');
}

// The password the SQLite driver read from an ODBC connection string: it ends the completed string
// it hands back.
std::optional<std::string> SqliteDriverPassword(const std::u16string &odbc) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::u16string in = odbc;
    std::vector<SQLWCHAR> out(4096);
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = SQLDriverConnectW(
        dbc, nullptr, reinterpret_cast<SQLWCHAR *>(&in[0]), static_cast<SQLSMALLINT>(in.size()), out.data(),
        static_cast<SQLSMALLINT>(out.size()), &outLength, SQL_DRIVER_NOPROMPT);
    std::optional<std::string> password;
    if (SQL_SUCCEEDED(rc)) {
        const std::u16string completed(reinterpret_cast<const char16_t *>(out.data()),
                                       static_cast<size_t>(outLength));
        const size_t key = completed.rfind(u";PWD=");
        if (key != std::u16string::npos)
            password = Narrow(completed.substr(key + 5));
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return password;
}

bool DriverInstalled(const std::u16string &name) {
    SQLHENV env = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    bool found = false;
    SQLWCHAR description[256];
    SQLWCHAR attributes[1024];
    SQLSMALLINT descriptionLength = 0, attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (!found && SQL_SUCCEEDED(SQLDriversW(env, direction, description, 256, &descriptionLength,
                                               attributes, 1024, &attributesLength))) {
        found = std::u16string(reinterpret_cast<const char16_t *>(description)) == name;
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return found;
}

TEST(LoginValues, ReachTheSQLiteDriverAsGiven) {
    OdbcTestDsn dsn;
    TestAccess access;
    for (int type : kLoginTypes) {
        access.SetDatabaseType(type);
        for (const char *password : kPasswords) {
            SCOPED_TRACE("type " + std::to_string(type) + ", password [" + password + "]");
            // Type 5 takes its data source as "server;database"; the user id makes it send the login.
            const XString built = access.BuildConnectionString(dsn.DsnName().c_str(), "user", password);
            const std::u16string odbc = ado::TranslateConnectionString(Wide(built.GetText()));
            if (NeedsBraces(password)) {
                // The only form ODBC has for it; the SQLite driver reads no braces, the PostgreSQL
                // driver below does.
                EXPECT_NE(odbc.find(u"=" + ado::Braced(Wide(password))), std::u16string::npos)
                    << Narrow(odbc);
                continue;
            }
            EXPECT_EQ(SqliteDriverPassword(odbc), std::optional<std::string>(password)) << Narrow(odbc);
        }
    }
    // The whole road, through the access layer's own connection, opens the database.
    access.SetDatabaseType(19);
    for (const char *password : kPasswords) {
        access.Connect(access.BuildConnectionString(dsn.DsnName().c_str(), "\"du", password));
        EXPECT_TRUE(access.IsConnected()) << password;
    }
}

// A PostgreSQL server as far as a login goes: it declines SSL and GSS encryption, asks for the
// password in clear, records user and password and refuses the login.
class PostgresLoginStub {
public:
    PostgresLoginStub() {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
            ::listen(m_listen, 4) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            throw std::runtime_error("PostgresLoginStub: no loopback port");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~PostgresLoginStub() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    PostgresLoginStub(const PostgresLoginStub &) = delete;
    PostgresLoginStub &operator=(const PostgresLoginStub &) = delete;

    int Port() const { return m_port; }
    // The user and password of every login so far, in order; clears the list.
    std::vector<std::pair<std::string, std::string>> TakeLogins() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_logins, {});
    }

private:
    static bool Wait(int fd) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 5000) == 1;
    }
    static bool Read(int fd, void *buffer, size_t size) {
        auto *bytes = static_cast<char *>(buffer);
        while (size > 0) {
            if (!Wait(fd))
                return false;
            const ssize_t n = ::read(fd, bytes, size);
            if (n <= 0)
                return false;
            bytes += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    static bool ReadMessage(int fd, std::string &body) {
        std::uint32_t length = 0;
        if (!Read(fd, &length, 4))
            return false;
        length = ntohl(length);
        if (length < 4 || length > 65536)
            return false;
        body.resize(length - 4);
        return Read(fd, &body[0], body.size());
    }
    static void Send(int fd, const std::string &bytes) {
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            // The client went away; the test sees no login.
        }
    }
    static std::string Int32(std::uint32_t value) {
        value = htonl(value);
        return std::string(reinterpret_cast<const char *>(&value), 4);
    }

    void Serve() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 100) != 1)
                continue;
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client < 0)
                continue;
            Converse(client);
            ::close(client);
        }
    }

    void Converse(int client) {
        constexpr std::uint32_t kSslRequest = 80877103, kGssRequest = 80877104;
        std::string body;
        for (;;) {
            if (!ReadMessage(client, body) || body.size() < 4)
                return;
            std::uint32_t code;
            std::memcpy(&code, body.data(), 4);
            code = ntohl(code);
            if (code != kSslRequest && code != kGssRequest)
                break;
            Send(client, "N");
        }
        // The start-up message: protocol version, then name and value pairs.
        std::string user;
        for (size_t i = 4; i < body.size() && body[i] != '\0';) {
            const std::string name = body.c_str() + i;
            i += name.size() + 1;
            const std::string value = i < body.size() ? body.c_str() + i : "";
            i += value.size() + 1;
            if (name == "user")
                user = value;
        }
        Send(client, "R" + Int32(8) + Int32(3)); // AuthenticationCleartextPassword
        char type = 0;
        if (!Read(client, &type, 1) || type != 'p' || !ReadMessage(client, body))
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_logins.emplace_back(user, body.c_str());
        }
        const std::string error =
            std::string("SFATAL") + '\0' + "C28P01" + '\0' + "Mlogin refused" + '\0' + '\0';
        Send(client, "E" + Int32(static_cast<std::uint32_t>(error.size() + 4)) + error);
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_logins;
};

// The PostgreSQL driver takes braces off a password but not off a user id, so a user id that only
// braces can carry is left out here.
TEST(LoginValues, ReachThePostgreSQLDriverAsGiven) {
    if (!DriverInstalled(u"PostgreSQL Unicode"))
        GTEST_SKIP() << "the PostgreSQL ODBC driver (odbc-postgresql) is not installed";
    PostgresLoginStub server;
    QTemporaryDir folder;
    const std::string ini = folder.path().toStdString() + "/odbc.ini";
    std::ofstream(ini) << "[PGSTUB]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=" << server.Port()
                       << "\nDatabase=tvk\nSSLmode=disable\n";
    const testsupport::ScopedEnvironment environment{{"ODBCINI", ini}};

    const int types[] = {5, 10, 11, 19, 20};
    for (int type : types) {
        TestAccess access(3, type);
        for (const char *user : kUserIds) {
            for (const char *password : kPasswords) {
                SCOPED_TRACE("type " + std::to_string(type) + ", user [" + user + "], password [" + password +
                             "]");
                EXPECT_THROW(access.Connect(access.BuildConnectionString("PGSTUB", user, password)),
                             XException);
                const auto logins = server.TakeLogins();
                ASSERT_EQ(logins.size(), 1u);
                EXPECT_EQ(logins[0].first, user);
                EXPECT_EQ(logins[0].second, password);
                // What the server refused comes back as the error, never the password.
                EXPECT_FALSE(access.LogContains(std::string("PWD=") + password));
            }
        }
    }
}

} // namespace
