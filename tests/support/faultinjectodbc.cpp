// Source read faults of the fault library: it stands in front of the ODBC driver manager's SQLFetch,
// SQLFetchScroll and SQLGetData and fails the chosen call with SQL_ERROR, as a driver does whose
// connection or disk gives way in the middle of a result. The diagnostic record of the failed call
// (SQLGetDiagRec, SQLGetDiagRecW, SQLGetDiagField, SQLGetDiagFieldW) is the library's own: SQLSTATE
// "HY000", the message "[tvkfault] injected read fault". It also plays a driver without one of the
// catalogue functions: SQLTables or SQLColumns (and their W forms) fail with SQLSTATE "IM001", as the
// driver manager answers for a function the driver lacks. The real functions are found with
// dlsym(RTLD_NEXT) when first called, so a program that does not use ODBC needs no libodbc.
//
//   TVK_FAULT_READ_CALL    "fetch" (SQLFetch, SQLFetchScroll) or "getdata" (SQLGetData).
//   TVK_FAULT_READ_TEXT    only statements whose text (from SQLExecDirect(W) or SQLPrepare(W))
//                          contains this are counted; unset: every statement.
//   TVK_FAULT_READ_EXACT   "1": the text must be the statement's whole text.
//   TVK_FAULT_READ_THREAD  "main": only calls on the process's main thread are counted; "other":
//                          only calls on other threads; unset: all.
//   TVK_FAULT_READ_NTH     the counted call that fails, from 1 (default 1). Only that one fails.
//   TVK_FAULT_READ_LOG     a file the library writes when the process ends normally: one line per
//                          call kind, thread and statement text, "<kind>\t<main|other>\t<calls>\t<text>",
//                          the text with '\\', TAB, CR and LF escaped as \\, \t, \r and \n. For
//                          finding the positions a later run may fail.
//   TVK_FAULT_CATALOGUE_LACKS  the catalogue functions the driver lacks, comma-separated: "tables"
//                          (SQLTables), "columns" (SQLColumns). Every call of them fails.
// The file named by TVK_FAULT_FIRED is made when the fault is injected.
#include "faultinjectfile.h"

#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>

namespace {

// The diagnostic record the library gives for a call it failed.
struct Diagnostic {
    const char *state;
    const char *message;
};
const Diagnostic kReadFault = {"HY000", "[tvkfault] injected read fault"};
const Diagnostic kNoFunction = {"IM001", "[tvkfault] Driver does not support this function"};

struct ReadConfig {
    std::string call;
    std::string text;
    bool hasText = false;
    bool exact = false;
    std::string thread;
    long nth = 1;
    std::string log;
    bool lacksTables = false;
    bool lacksColumns = false;
};

// Never destroyed: the log is written after the process's own objects are gone.
const ReadConfig &readConfig() {
    static const ReadConfig *c = [] {
        auto *r = new ReadConfig;
        auto var = [](const char *name) {
            const char *v = getenv(name);
            return std::string(v ? v : "");
        };
        r->call = var("TVK_FAULT_READ_CALL");
        r->hasText = getenv("TVK_FAULT_READ_TEXT") != nullptr;
        r->text = var("TVK_FAULT_READ_TEXT");
        r->exact = var("TVK_FAULT_READ_EXACT") == "1";
        r->thread = var("TVK_FAULT_READ_THREAD");
        if (const char *n = getenv("TVK_FAULT_READ_NTH"))
            r->nth = strtol(n, nullptr, 10);
        r->log = var("TVK_FAULT_READ_LOG");
        const std::string lacks = "," + var("TVK_FAULT_CATALOGUE_LACKS") + ",";
        r->lacksTables = lacks.find(",tables,") != std::string::npos;
        r->lacksColumns = lacks.find(",columns,") != std::string::npos;
        return r;
    }();
    return *c;
}

template <typename F> F realOdbc(const char *name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

bool onMainThread() { return syscall(SYS_gettid) == getpid(); }

// What the library knows of the statements: their texts, the handles whose last call it failed (with
// the record it gives for them), and the calls counted so far. Kept for the life of the process (never
// destroyed, so that calls made while the process ends still find it).
struct Statements {
    std::mutex lock;
    std::unordered_map<SQLHSTMT, std::string> texts;
    std::unordered_map<SQLHANDLE, const Diagnostic *> faulted;
    std::map<std::tuple<std::string, bool, std::string>, long> calls;
    long counted = 0;
};

Statements &statements() {
    static Statements *s = new Statements;
    return *s;
}

std::string utf8(const SQLWCHAR *text, SQLINTEGER length) {
    std::string out;
    if (!text)
        return out;
    for (SQLINTEGER i = 0; length == SQL_NTS ? text[i] != 0 : i < length; ++i) {
        unsigned long c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && (length == SQL_NTS ? text[i + 1] != 0 : i + 1 < length)) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unsigned long)(text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string utf8(const SQLCHAR *text, SQLINTEGER length) {
    if (!text)
        return std::string();
    const char *t = reinterpret_cast<const char *>(text);
    return length == SQL_NTS ? std::string(t) : std::string(t, size_t(length));
}

void remember(SQLHSTMT stmt, std::string text) {
    Statements &s = statements();
    std::lock_guard<std::mutex> guard(s.lock);
    s.texts[stmt] = std::move(text);
    s.faulted.erase(stmt);
}

void forget(SQLHANDLE handle) {
    Statements &s = statements();
    std::lock_guard<std::mutex> guard(s.lock);
    s.texts.erase(handle);
    s.faulted.erase(handle);
}

// Counts a read call on stmt; true when it is the one to fail, and then the handle carries the
// library's diagnostic record until its next call.
bool failRead(const char *kind, SQLHSTMT stmt) {
    const ReadConfig &c = readConfig();
    const bool main = onMainThread();
    Statements &s = statements();
    std::lock_guard<std::mutex> guard(s.lock);
    s.faulted.erase(stmt);
    const auto found = s.texts.find(stmt);
    const std::string &text = found != s.texts.end() ? found->second : std::string();
    if (!c.log.empty())
        ++s.calls[std::make_tuple(std::string(kind), main, text)];
    if (c.call != kind)
        return false;
    if (c.thread == "main" ? !main : c.thread == "other" ? main : false)
        return false;
    if (c.hasText && (c.exact ? text != c.text : text.find(c.text) == std::string::npos))
        return false;
    if (++s.counted != c.nth)
        return false;
    s.faulted[stmt] = &kReadFault;
    tvkfault::noteFired();
    return true;
}

// A catalogue call on stmt of a function the driver lacks: the handle carries the driver manager's
// record of a missing function until its next call.
bool refuseCatalogue(bool lacking, SQLHSTMT stmt) {
    Statements &s = statements();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!lacking) {
        s.faulted.erase(stmt);
        return false;
    }
    s.faulted[stmt] = &kNoFunction;
    tvkfault::noteFired();
    return true;
}

// The record the library gives for handle's last call; null when that call was not the library's.
const Diagnostic *faultOf(SQLSMALLINT type, SQLHANDLE handle) {
    if (type != SQL_HANDLE_STMT)
        return nullptr;
    Statements &s = statements();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto found = s.faulted.find(handle);
    return found != s.faulted.end() ? found->second : nullptr;
}

std::string escaped(const std::string &text) {
    std::string out;
    for (char ch : text) {
        switch (ch) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

// Writes the counted calls to the log file at the end of the process.
__attribute__((destructor)) void writeReadLog() {
    const ReadConfig &c = readConfig();
    if (c.log.empty())
        return;
    Statements &s = statements();
    std::lock_guard<std::mutex> guard(s.lock);
    std::string text;
    for (const auto &[key, count] : s.calls)
        text += std::get<0>(key) + "\t" + (std::get<1>(key) ? "main" : "other") + "\t" +
                std::to_string(count) + "\t" + escaped(std::get<2>(key)) + "\n";
    const int fd = ::open(c.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
}

// Copies the record's message into a caller's buffer of size units; the whole length in *length.
template <typename Unit>
SQLRETURN putMessage(const Diagnostic &d, Unit *buffer, SQLSMALLINT size, SQLSMALLINT *length) {
    const SQLSMALLINT whole = SQLSMALLINT(strlen(d.message));
    if (length)
        *length = whole;
    if (!buffer || size <= 0)
        return SQL_SUCCESS_WITH_INFO;
    const SQLSMALLINT n = whole < size - 1 ? whole : SQLSMALLINT(size - 1);
    for (SQLSMALLINT i = 0; i < n; ++i)
        buffer[i] = Unit(d.message[i]);
    buffer[n] = 0;
    return n < whole ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

template <typename Unit>
SQLRETURN diagRecord(const Diagnostic &d, SQLSMALLINT record, Unit *state, SQLINTEGER *native, Unit *message,
                     SQLSMALLINT size, SQLSMALLINT *length) {
    if (record != 1)
        return SQL_NO_DATA;
    if (state)
        for (size_t i = 0; i <= strlen(d.state); ++i)
            state[i] = Unit(d.state[i]);
    if (native)
        *native = 0;
    return putMessage(d, message, size, length);
}

// The fields of the library's record a caller may ask for: the count, SQLSTATE, native error, message.
template <typename Unit>
SQLRETURN diagField(const Diagnostic &d, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER info,
                    SQLSMALLINT size, SQLSMALLINT *length) {
    if (field == SQL_DIAG_NUMBER) {
        if (info)
            *static_cast<SQLINTEGER *>(info) = 1;
        return SQL_SUCCESS;
    }
    if (field == SQL_DIAG_RETURNCODE) {
        if (info)
            *static_cast<SQLRETURN *>(info) = SQL_ERROR;
        return SQL_SUCCESS;
    }
    if (record != 1)
        return SQL_NO_DATA;
    if (field == SQL_DIAG_NATIVE) {
        if (info)
            *static_cast<SQLINTEGER *>(info) = 0;
        return SQL_SUCCESS;
    }
    if (field == SQL_DIAG_SQLSTATE || field == SQL_DIAG_MESSAGE_TEXT) {
        Unit *out = static_cast<Unit *>(info);
        const SQLSMALLINT units = SQLSMALLINT(size / SQLSMALLINT(sizeof(Unit)));
        if (field == SQL_DIAG_MESSAGE_TEXT) {
            const SQLRETURN rc = putMessage(d, out, units, length);
            if (length)
                *length = SQLSMALLINT(*length * SQLSMALLINT(sizeof(Unit)));
            return rc;
        }
        if (length)
            *length = SQLSMALLINT(5 * sizeof(Unit));
        if (out && units >= 6)
            for (size_t i = 0; i <= strlen(d.state); ++i)
                out[i] = Unit(d.state[i]);
        return SQL_SUCCESS;
    }
    return SQL_NO_DATA;
}

// A call that hands the driver manager a statement's text (SQLExecDirect, SQLPrepare and their W forms):
// the text is kept for the handle, then the call goes on.
template <typename Char> using TextCall = SQLRETURN(SQL_API *)(SQLHSTMT, Char *, SQLINTEGER);

template <typename Char>
SQLRETURN withText(TextCall<Char> call, SQLHSTMT stmt, Char *text, SQLINTEGER length) {
    remember(stmt, utf8(text, length));
    return call(stmt, text, length);
}

// The catalogue functions: SQLTables and SQLColumns take the same four name patterns.
template <typename Char>
using CatalogueCall = SQLRETURN(SQL_API *)(SQLHSTMT, Char *, SQLSMALLINT, Char *, SQLSMALLINT, Char *,
                                           SQLSMALLINT, Char *, SQLSMALLINT);

} // namespace

extern "C" {

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT stmt, SQLCHAR *text, SQLINTEGER length) {
    static auto f = realOdbc<TextCall<SQLCHAR>>("SQLExecDirect");
    return withText(f, stmt, text, length);
}

SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT stmt, SQLWCHAR *text, SQLINTEGER length) {
    static auto f = realOdbc<TextCall<SQLWCHAR>>("SQLExecDirectW");
    return withText(f, stmt, text, length);
}

SQLRETURN SQL_API SQLPrepare(SQLHSTMT stmt, SQLCHAR *text, SQLINTEGER length) {
    static auto f = realOdbc<TextCall<SQLCHAR>>("SQLPrepare");
    return withText(f, stmt, text, length);
}

SQLRETURN SQL_API SQLPrepareW(SQLHSTMT stmt, SQLWCHAR *text, SQLINTEGER length) {
    static auto f = realOdbc<TextCall<SQLWCHAR>>("SQLPrepareW");
    return withText(f, stmt, text, length);
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    static auto f = realOdbc<SQLRETURN(SQL_API *)(SQLSMALLINT, SQLHANDLE)>("SQLFreeHandle");
    if (type == SQL_HANDLE_STMT)
        forget(handle);
    return f(type, handle);
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT stmt) {
    static auto f = realOdbc<SQLRETURN(SQL_API *)(SQLHSTMT)>("SQLFetch");
    return failRead("fetch", stmt) ? SQL_ERROR : f(stmt);
}

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT stmt, SQLSMALLINT orientation, SQLLEN offset) {
    static auto f = realOdbc<SQLRETURN(SQL_API *)(SQLHSTMT, SQLSMALLINT, SQLLEN)>("SQLFetchScroll");
    return failRead("fetch", stmt) ? SQL_ERROR : f(stmt, orientation, offset);
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value,
                             SQLLEN size, SQLLEN *indicator) {
    static auto f =
        realOdbc<SQLRETURN(SQL_API *)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN *)>(
            "SQLGetData");
    return failRead("getdata", stmt) ? SQL_ERROR : f(stmt, column, type, value, size, indicator);
}

SQLRETURN SQL_API SQLTables(SQLHSTMT stmt, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *s, SQLSMALLINT sl, SQLCHAR *t,
                            SQLSMALLINT tl, SQLCHAR *k, SQLSMALLINT kl) {
    static auto f = realOdbc<CatalogueCall<SQLCHAR>>("SQLTables");
    return refuseCatalogue(readConfig().lacksTables, stmt) ? SQL_ERROR : f(stmt, c, cl, s, sl, t, tl, k, kl);
}

SQLRETURN SQL_API SQLTablesW(SQLHSTMT stmt, SQLWCHAR *c, SQLSMALLINT cl, SQLWCHAR *s, SQLSMALLINT sl,
                             SQLWCHAR *t, SQLSMALLINT tl, SQLWCHAR *k, SQLSMALLINT kl) {
    static auto f = realOdbc<CatalogueCall<SQLWCHAR>>("SQLTablesW");
    return refuseCatalogue(readConfig().lacksTables, stmt) ? SQL_ERROR : f(stmt, c, cl, s, sl, t, tl, k, kl);
}

SQLRETURN SQL_API SQLColumns(SQLHSTMT stmt, SQLCHAR *c, SQLSMALLINT cl, SQLCHAR *s, SQLSMALLINT sl,
                             SQLCHAR *t, SQLSMALLINT tl, SQLCHAR *k, SQLSMALLINT kl) {
    static auto f = realOdbc<CatalogueCall<SQLCHAR>>("SQLColumns");
    return refuseCatalogue(readConfig().lacksColumns, stmt) ? SQL_ERROR : f(stmt, c, cl, s, sl, t, tl, k, kl);
}

SQLRETURN SQL_API SQLColumnsW(SQLHSTMT stmt, SQLWCHAR *c, SQLSMALLINT cl, SQLWCHAR *s, SQLSMALLINT sl,
                              SQLWCHAR *t, SQLSMALLINT tl, SQLWCHAR *k, SQLSMALLINT kl) {
    static auto f = realOdbc<CatalogueCall<SQLWCHAR>>("SQLColumnsW");
    return refuseCatalogue(readConfig().lacksColumns, stmt) ? SQL_ERROR : f(stmt, c, cl, s, sl, t, tl, k, kl);
}

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR *state,
                                SQLINTEGER *native, SQLCHAR *message, SQLSMALLINT size, SQLSMALLINT *length) {
    static auto f =
        realOdbc<SQLRETURN(SQL_API *)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR *, SQLINTEGER *, SQLCHAR *,
                                      SQLSMALLINT, SQLSMALLINT *)>("SQLGetDiagRec");
    if (const Diagnostic *d = faultOf(type, handle))
        return diagRecord(*d, record, state, native, message, size, length);
    return f(type, handle, record, state, native, message, size, length);
}

SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR *state,
                                 SQLINTEGER *native, SQLWCHAR *message, SQLSMALLINT size,
                                 SQLSMALLINT *length) {
    static auto f =
        realOdbc<SQLRETURN(SQL_API *)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLWCHAR *, SQLINTEGER *,
                                      SQLWCHAR *, SQLSMALLINT, SQLSMALLINT *)>("SQLGetDiagRecW");
    if (const Diagnostic *d = faultOf(type, handle))
        return diagRecord(*d, record, state, native, message, size, length);
    return f(type, handle, record, state, native, message, size, length);
}

SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                                  SQLPOINTER info, SQLSMALLINT size, SQLSMALLINT *length) {
    static auto f = realOdbc<SQLRETURN(SQL_API *)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLSMALLINT,
                                                  SQLPOINTER, SQLSMALLINT, SQLSMALLINT *)>("SQLGetDiagField");
    if (const Diagnostic *d = faultOf(type, handle))
        return diagField<SQLCHAR>(*d, record, field, info, size, length);
    return f(type, handle, record, field, info, size, length);
}

SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                                   SQLPOINTER info, SQLSMALLINT size, SQLSMALLINT *length) {
    static auto f =
        realOdbc<SQLRETURN(SQL_API *)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLSMALLINT, SQLPOINTER,
                                      SQLSMALLINT, SQLSMALLINT *)>("SQLGetDiagFieldW");
    if (const Diagnostic *d = faultOf(type, handle))
        return diagField<SQLWCHAR>(*d, record, field, info, size, length);
    return f(type, handle, record, field, info, size, length);
}

} // extern "C"
