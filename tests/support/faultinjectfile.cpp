// File-call faults of the fault library: the chosen call of a kind on a matching path fails with the
// chosen errno and is not carried out (a failing close still releases its descriptor, as on Linux).
//
//   TVK_FAULT_FAIL_CALL     "open" (open, openat, creat, fopen and their 64-bit and fortified forms),
//                           "write" (write, pwrite, pwrite64, writev), "fsync" (fsync, fdatasync),
//                           "close" (of a descriptor open for writing; "close-read": of one open
//                           for reading only; matched against the descriptor's path), "rename" (rename,
//                           renameat, renameat2: the old name or the new one), "link" (link,
//                           linkat: the new name; the way an unnamed O_TMPFILE file gets its name)
//                           or "unlink" (unlink, unlinkat).
//   TVK_FAULT_FAIL_PATTERN  fnmatch(3) pattern, '*' also crosses '/'.
//   TVK_FAULT_FAIL_NTH      the matching call that fails, from 1 (default 1). Only that one fails.
//   TVK_FAULT_FAIL_ERRNO    "EIO" (default), "ENOSPC", "EACCES", "EPERM", "ENOENT" or a number.
//   TVK_FAULT_FIRED         a file made when a fault (of a file call or a source read) is injected.
//   TVK_FAULT_FILE_LOG      a file the library writes when the process ends normally: one line per
//                           call kind and path, "<kind>\t<calls>\t<path>" (for a rename the new name,
//                           then a TAB and the old name). For finding the positions a later run may
//                           fail.
#include "faultinjectfile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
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

} // namespace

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

bool failOpen(const char *path, bool unnamed) {
    if (failConfig().log)
        note("open", named(path, unnamed));
    return wanted("open") && pathMatches(failConfig().pattern, path, unnamed) && chosen();
}

bool failDescriptor(const char *kind, int fd) {
    // Closing a descriptor that was open for reading only loses nothing: its close is not a write's.
    if (strcmp(kind, "close") == 0 && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY)
        kind = "close-read";
    const bool fail = wanted(kind);
    if (!fail && !failConfig().log)
        return false;
    char path[PATH_MAX];
    if (!descriptorPath(fd, path, sizeof path))
        return false;
    if (failConfig().log && path[0] == '/')
        note(kind, path);
    return fail && pathMatches(failConfig().pattern, path, false) && chosen();
}

bool failRename(const char *from, const char *to) {
    if (failConfig().log)
        note("rename", named(to, false) + "\t" + named(from, false));
    return wanted("rename") &&
           (pathMatches(failConfig().pattern, from, false) || pathMatches(failConfig().pattern, to, false)) &&
           chosen();
}

bool failLink(const char *to) {
    if (failConfig().log)
        note("link", named(to, false));
    return wanted("link") && pathMatches(failConfig().pattern, to, false) && chosen();
}

bool failUnlink(const char *path) {
    if (failConfig().log)
        note("unlink", named(path, false));
    return wanted("unlink") && pathMatches(failConfig().pattern, path, false) && chosen();
}

} // namespace tvkfault

extern "C" {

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
