// File-call faults of the fault library: the chosen call of a kind on a matching path fails with the
// chosen errno and is not carried out (a failing close still releases its descriptor, as on Linux).
//
//   TVK_FAULT_FAIL_CALL     "open" (open, openat, creat, fopen and their 64-bit and fortified forms;
//                           "open-write": only those that open for writing, as a file of another
//                           user that may only be read refuses them),
//                           "write" (write, pwrite, pwrite64, writev), "fsync" (fsync, fdatasync),
//                           "close" (of a descriptor open for writing; "close-read": of one open
//                           for reading only; matched against the descriptor's path), "rename" (rename,
//                           renameat, renameat2: the old name or the new one), "link" (link,
//                           linkat: the new name; the way an unnamed O_TMPFILE file gets its name),
//                           "unlink" (unlink, unlinkat), "mkdir" (mkdir, mkdirat) or "lstat" (lstat,
//                           lstat64: a status that cannot be had, as in a folder that may not be
//                           searched; not in the file log) or "realpath" (a final path that cannot be
//                           had, likewise; not in the file log).
//   TVK_FAULT_FAIL_PATTERN  fnmatch(3) pattern, '*' also crosses '/'.
//   TVK_FAULT_FAIL_NTH      the matching call that fails, from 1 (default 1). Only that one fails.
//   TVK_FAULT_FAIL_ERRNO    "EIO" (default), "ENOSPC", "EACCES", "EPERM", "ENOENT" or a number.
//   TVK_FAULT_FIRED         a file made when a fault (of a file call or a source read) is injected.
//   TVK_FAULT_FILE_LOG      a file the library writes when the process ends normally: one line per
//                           call kind and path, "<kind>\t<calls>\t<path>" (for a rename the new name,
//                           then a TAB and the old name). For finding the positions a later run may
//                           fail.
//   TVK_FAULT_HOLD_TRACE    a file the library appends to, one line per call as it is made, while the
//                           process holds a flock: from a flock with LOCK_SH or LOCK_EX that was
//                           granted to the LOCK_UN or the close of that descriptor (a duplicate of it is
//                           not followed). The lock itself gives "lock\t<shared|exclusive>\t<path>" and
//                           "unlock\t<path>"; what the process changes meanwhile "write\t<path>" (write,
//                           pwrite, pwrite64, writev), "fsync\t<path>" (fsync, fdatasync),
//                           "rename\t<new>\t<old>", "link\t<new>" and "unlink\t<path>" (of a file). A
//                           descriptor's path is the kernel's: "<folder>/#<number> (deleted)" for an
//                           unnamed O_TMPFILE file, the folder itself for a folder. For telling what a
//                           program keeps others waiting for while it holds a lock they want.
#include "faultinjectfile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tvkfault {

namespace {

struct FailConfig {
    const char *call = nullptr;
    const char *pattern = nullptr;
    long nth = 1;
    int error = EIO;
    const char *log = nullptr;
};

const char *setVar(const char *name) {
    const char *v = getenv(name);
    return v && *v ? v : nullptr;
}

const FailConfig &failConfig() {
    static const FailConfig c = [] {
        FailConfig r;
        r.call = setVar("TVK_FAULT_FAIL_CALL");
        r.pattern = setVar("TVK_FAULT_FAIL_PATTERN");
        if (const char *n = setVar("TVK_FAULT_FAIL_NTH"))
            r.nth = strtol(n, nullptr, 10);
        if (const char *e = setVar("TVK_FAULT_FAIL_ERRNO"))
            r.error = strcmp(e, "EIO") == 0      ? EIO
                      : strcmp(e, "ENOSPC") == 0 ? ENOSPC
                      : strcmp(e, "EACCES") == 0 ? EACCES
                      : strcmp(e, "EPERM") == 0  ? EPERM
                      : strcmp(e, "ENOENT") == 0 ? ENOENT
                                                 : int(strtol(e, nullptr, 10));
        r.log = setVar("TVK_FAULT_FILE_LOG");
        return r;
    }();
    return c;
}

// The calls counted for the log, by kind and path (and old name of a rename). Never destroyed, so
// that calls made while the process ends still find it.
struct Calls {
    std::mutex lock;
    std::map<std::pair<std::string, std::string>, long> counts;
};

Calls &calls() {
    static Calls *c = new Calls;
    return *c;
}

std::mutex gFailLock;
long gFailMatches = 0;

void note(const char *kind, const std::string &what) {
    Calls &c = calls();
    std::lock_guard<std::mutex> guard(c.lock);
    ++c.counts[std::make_pair(std::string(kind), what)];
}

// Counts a call that matched; true (errno set) when it is the chosen one.
bool chosen() {
    std::lock_guard<std::mutex> guard(gFailLock);
    if (++gFailMatches != failConfig().nth)
        return false;
    noteFired();
    errno = failConfig().error;
    return true;
}

bool wanted(const char *kind) {
    const FailConfig &c = failConfig();
    return c.call && c.pattern && strcmp(c.call, kind) == 0;
}

std::string named(const char *path, bool unnamed) {
    std::string full = path ? path : "";
    if (!full.empty() && full[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd))
            full = std::string(cwd) + "/" + full;
    }
    return unnamed ? full + "/" : full;
}

// Writes the counted calls at the end of the process, through the real calls.
__attribute__((destructor)) void writeFileLog() {
    const char *log = failConfig().log;
    if (!log)
        return;
    Calls &c = calls();
    std::lock_guard<std::mutex> guard(c.lock);
    std::string text;
    for (const auto &[key, count] : c.counts)
        text += key.first + "\t" + std::to_string(count) + "\t" + key.second + "\n";
    using Open = int (*)(const char *, int, ...);
    using Write = ssize_t (*)(int, const void *, size_t);
    using Close = int (*)(int);
    const auto realOpen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    const auto realWrite = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    const auto realClose = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
    const int fd = realOpen(log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = realWrite(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    realClose(fd);
}

// The descriptors that hold a flock, for the hold trace. Never destroyed, as the call log.
struct Holds {
    std::mutex lock;
    std::set<int> fds;
    std::atomic<bool> any{false};
};

Holds &holds() {
    static Holds *h = new Holds;
    return *h;
}

const char *holdTrace() {
    static const char *trace = setVar("TVK_FAULT_HOLD_TRACE");
    return trace;
}

// Whether a call is to be traced: cheap, so that the calls of a process that holds no lock cost
// nothing more.
bool holding() { return holdTrace() && holds().any.load(); }

// Appends one line to the trace through the real calls, in one write, so that the lines of two threads
// never mix; the caller holds holds().lock, which keeps them in the order of the calls. The caller's
// errno stays.
void appendTrace(const std::string &line) {
    using Open = int (*)(const char *, int, ...);
    using Write = ssize_t (*)(int, const void *, size_t);
    using Close = int (*)(int);
    static const auto realOpen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    static const auto realWrite = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    static const auto realClose = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
    const int saved = errno;
    const std::string text = line + "\n";
    const int fd = realOpen(holdTrace(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && realWrite(fd, text.data(), text.size()) == ssize_t(text.size());
    if (fd >= 0)
        realClose(fd);
    // A line lost would hide a call from the test: said where the test sees it, past this library.
    if (!written) {
        const std::string warning = std::string("tvkfault: a line of the hold trace was lost: ") + text;
        realWrite(2, warning.data(), warning.size());
    }
    errno = saved;
}

// Traces a call when some descriptor holds a lock.
void traceHeld(const std::string &line) {
    Holds &h = holds();
    std::lock_guard<std::mutex> guard(h.lock);
    if (!h.fds.empty())
        appendTrace(line);
}

} // namespace

void noteFlock(int fd, int operation) {
    if (!holdTrace())
        return;
    char path[PATH_MAX];
    if (!descriptorPath(fd, path, sizeof path))
        path[0] = '\0';
    Holds &h = holds();
    std::lock_guard<std::mutex> guard(h.lock);
    if (operation & LOCK_UN) {
        if (h.fds.erase(fd) != 0)
            appendTrace(std::string("unlock\t") + path);
    } else if (operation & (LOCK_SH | LOCK_EX)) {
        h.fds.insert(fd);
        appendTrace(std::string("lock\t") + (operation & LOCK_EX ? "exclusive" : "shared") + "\t" + path);
    }
    h.any.store(!h.fds.empty());
}

void noteClose(int fd) {
    // The close of a descriptor ends its lock as an unlock would.
    if (holding())
        noteFlock(fd, LOCK_UN);
}

void noteFired() {
    static const char *fired = setVar("TVK_FAULT_FIRED");
    if (!fired)
        return;
    const int saved = errno;
    static auto realOpen = reinterpret_cast<int (*)(const char *, int, ...)>(dlsym(RTLD_NEXT, "open"));
    static auto realClose = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"));
    const int fd = realOpen(fired, O_WRONLY | O_CREAT, 0644);
    if (fd >= 0)
        realClose(fd);
    errno = saved;
}

bool pathMatches(const char *pattern, const char *path, bool unnamed) {
    if (!pattern || !path)
        return false;
    char full[PATH_MAX * 2 + 2];
    snprintf(full, sizeof full, "%s%s", path, unnamed ? "/" : "");
    if (fnmatch(pattern, full, 0) == 0)
        return true;
    if (path[0] == '/')
        return false;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return false;
    snprintf(full, sizeof full, "%s/%s%s", cwd, path, unnamed ? "/" : "");
    return fnmatch(pattern, full, 0) == 0;
}

bool descriptorPath(int fd, char *out, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, out, size - 1);
    if (n <= 0)
        return false;
    out[n] = '\0';
    return true;
}

bool failOpen(const char *path, bool unnamed, bool forWriting) {
    if (failConfig().log)
        note("open", named(path, unnamed));
    return (wanted("open") || (forWriting && wanted("open-write"))) &&
           pathMatches(failConfig().pattern, path, unnamed) && chosen();
}

bool failDescriptor(const char *kind, int fd) {
    // Closing a descriptor that was open for reading only loses nothing: its close is not a write's.
    if (strcmp(kind, "close") == 0 && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY)
        kind = "close-read";
    const bool fail = wanted(kind);
    // A close changes nothing on disk; the lock it may end is noteClose's.
    const bool traced = strncmp(kind, "close", 5) != 0 && holding();
    if (!fail && !failConfig().log && !traced)
        return false;
    char path[PATH_MAX];
    const bool known = descriptorPath(fd, path, sizeof path);
    // Traced even without a path, so that no change under a lock goes unseen.
    if (traced)
        traceHeld(std::string(kind) + "\t" + (known ? path : ""));
    if (!known)
        return false;
    if (failConfig().log && path[0] == '/')
        note(kind, path);
    return fail && pathMatches(failConfig().pattern, path, false) && chosen();
}

bool failRename(const char *from, const char *to) {
    if (failConfig().log)
        note("rename", named(to, false) + "\t" + named(from, false));
    if (holding())
        traceHeld("rename\t" + named(to, false) + "\t" + named(from, false));
    return wanted("rename") &&
           (pathMatches(failConfig().pattern, from, false) || pathMatches(failConfig().pattern, to, false)) &&
           chosen();
}

bool failLink(const char *to) {
    if (failConfig().log)
        note("link", named(to, false));
    if (holding())
        traceHeld("link\t" + named(to, false));
    return wanted("link") && pathMatches(failConfig().pattern, to, false) && chosen();
}

bool failUnlink(const char *path) {
    if (failConfig().log)
        note("unlink", named(path, false));
    if (holding())
        traceHeld("unlink\t" + named(path, false));
    return wanted("unlink") && pathMatches(failConfig().pattern, path, false) && chosen();
}

bool failLstat(const char *path) {
    return wanted("lstat") && pathMatches(failConfig().pattern, path, false) && chosen();
}

bool failRealpath(const char *path) {
    return wanted("realpath") && pathMatches(failConfig().pattern, path, false) && chosen();
}

bool failMkdir(const char *path) {
    if (failConfig().log)
        note("mkdir", named(path, false));
    return wanted("mkdir") && pathMatches(failConfig().pattern, path, false) && chosen();
}

} // namespace tvkfault

extern "C" {

int mkdir(const char *path, mode_t mode) {
    static auto f = reinterpret_cast<int (*)(const char *, mode_t)>(dlsym(RTLD_NEXT, "mkdir"));
    return tvkfault::failMkdir(path) ? -1 : f(path, mode);
}

int mkdirat(int dirfd, const char *path, mode_t mode) {
    static auto f = reinterpret_cast<int (*)(int, const char *, mode_t)>(dlsym(RTLD_NEXT, "mkdirat"));
    return tvkfault::failMkdir(path) ? -1 : f(dirfd, path, mode);
}

int lstat(const char *path, struct stat *st) {
    static auto f = reinterpret_cast<int (*)(const char *, struct stat *)>(dlsym(RTLD_NEXT, "lstat"));
    return tvkfault::failLstat(path) ? -1 : f(path, st);
}

int lstat64(const char *path, struct stat64 *st) {
    static auto f = reinterpret_cast<int (*)(const char *, struct stat64 *)>(dlsym(RTLD_NEXT, "lstat64"));
    return tvkfault::failLstat(path) ? -1 : f(path, st);
}

char *realpath(const char *path, char *resolved) {
    static auto f = reinterpret_cast<char *(*)(const char *, char *)>(dlsym(RTLD_NEXT, "realpath"));
    return tvkfault::failRealpath(path) ? nullptr : f(path, resolved);
}

int unlink(const char *path) {
    static auto f = reinterpret_cast<int (*)(const char *)>(dlsym(RTLD_NEXT, "unlink"));
    return tvkfault::failUnlink(path) ? -1 : f(path);
}

int link(const char *from, const char *to) {
    static auto f = reinterpret_cast<int (*)(const char *, const char *)>(dlsym(RTLD_NEXT, "link"));
    return tvkfault::failLink(to) ? -1 : f(from, to);
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags) {
    static auto f =
        reinterpret_cast<int (*)(int, const char *, int, const char *, int)>(dlsym(RTLD_NEXT, "linkat"));
    return tvkfault::failLink(to) ? -1 : f(fromDir, from, toDir, to, flags);
}

int unlinkat(int dirfd, const char *path, int flags) {
    static auto f = reinterpret_cast<int (*)(int, const char *, int)>(dlsym(RTLD_NEXT, "unlinkat"));
    // A folder removed with AT_REMOVEDIR is not a file's unlink.
    if (!(flags & AT_REMOVEDIR) && tvkfault::failUnlink(path))
        return -1;
    return f(dirfd, path, flags);
}

} // extern "C"
