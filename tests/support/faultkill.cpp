// A library preloaded (LD_PRELOAD) into a program under test to kill it with SIGKILL at a chosen file
// operation, the way a power cut or an operator's kill ends a run: no handler, no clean-up. It is
// never linked into the product.
//
//   TVK_FAULT_KILL_CALL     "write" (write, pwrite, pwrite64, writev), "fsync" (fsync, fdatasync) or
//                           "rename" (rename, renameat, renameat2).
//   TVK_FAULT_KILL_PATTERN  fnmatch(3) pattern, '*' also crosses '/', matched against the path of the
//                           descriptor (write, fsync) or the old name (rename).
//   TVK_FAULT_KILL_NTH      the matching call that kills (default 1, counted from 1).
//   TVK_FAULT_KILL_AFTER    "1": the call is carried out first, then the process is killed.
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

struct Config {
    const char *call = nullptr;
    const char *pattern = nullptr;
    long nth = 1;
    bool after = false;
};

const Config &config() {
    static const Config c = [] {
        Config r;
        r.call = getenv("TVK_FAULT_KILL_CALL");
        const char *p = getenv("TVK_FAULT_KILL_PATTERN");
        r.pattern = (p && *p) ? p : nullptr;
        if (const char *n = getenv("TVK_FAULT_KILL_NTH"))
            r.nth = strtol(n, nullptr, 10);
        const char *a = getenv("TVK_FAULT_KILL_AFTER");
        r.after = a && strcmp(a, "1") == 0;
        return r;
    }();
    return c;
}

std::atomic<long> gMatches{0};

template <typename F> F real(const char *name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

bool pathMatches(const char *path) {
    const Config &c = config();
    if (!c.pattern || !path)
        return false;
    if (fnmatch(c.pattern, path, 0) == 0)
        return true;
    if (path[0] == '/')
        return false;
    char cwd[PATH_MAX];
    char full[PATH_MAX * 2];
    if (!getcwd(cwd, sizeof cwd))
        return false;
    snprintf(full, sizeof full, "%s/%s", cwd, path);
    return fnmatch(c.pattern, full, 0) == 0;
}

bool fdMatches(int fd) {
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    return pathMatches(path);
}

// True when this call is the one that kills: the right kind, a matching path, the chosen count.
bool chosen(const char *kind, bool matches) {
    const Config &c = config();
    if (!c.call || strcmp(c.call, kind) != 0 || !matches)
        return false;
    return gMatches.fetch_add(1) + 1 == c.nth;
}

[[noreturn]] void die() {
    kill(getpid(), SIGKILL);
    for (;;)
        pause();
}

// Runs the call around the kill: before it, or after it when asked.
template <typename Call> auto around(bool kill, Call call) {
    if (kill && !config().after)
        die();
    auto result = call();
    if (kill)
        die();
    return result;
}

} // namespace

extern "C" {

ssize_t write(int fd, const void *buffer, size_t count) {
    static auto f = real<ssize_t (*)(int, const void *, size_t)>("write");
    return around(chosen("write", config().call && fdMatches(fd)), [&] { return f(fd, buffer, count); });
}

ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset) {
    static auto f = real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    return around(chosen("write", config().call && fdMatches(fd)),
                  [&] { return f(fd, buffer, count, offset); });
}

ssize_t pwrite64(int fd, const void *buffer, size_t count, off64_t offset) {
    static auto f = real<ssize_t (*)(int, const void *, size_t, off64_t)>("pwrite64");
    return around(chosen("write", config().call && fdMatches(fd)),
                  [&] { return f(fd, buffer, count, offset); });
}

ssize_t writev(int fd, const struct iovec *iov, int count) {
    static auto f = real<ssize_t (*)(int, const struct iovec *, int)>("writev");
    return around(chosen("write", config().call && fdMatches(fd)), [&] { return f(fd, iov, count); });
}

int fsync(int fd) {
    static auto f = real<int (*)(int)>("fsync");
    return around(chosen("fsync", config().call && fdMatches(fd)), [&] { return f(fd); });
}

int fdatasync(int fd) {
    static auto f = real<int (*)(int)>("fdatasync");
    return around(chosen("fsync", config().call && fdMatches(fd)), [&] { return f(fd); });
}

int rename(const char *from, const char *to) {
    static auto f = real<int (*)(const char *, const char *)>("rename");
    return around(chosen("rename", pathMatches(from)), [&] { return f(from, to); });
}

int renameat(int fromDir, const char *from, int toDir, const char *to) {
    static auto f = real<int (*)(int, const char *, int, const char *)>("renameat");
    return around(chosen("rename", pathMatches(from)), [&] { return f(fromDir, from, toDir, to); });
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned flags) {
    static auto f = real<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
    return around(chosen("rename", pathMatches(from)), [&] { return f(fromDir, from, toDir, to, flags); });
}

} // extern "C"
