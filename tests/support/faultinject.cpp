// A library preloaded (LD_PRELOAD) into a program under test to play a full disk or a kill at a
// chosen file operation, the way a power cut or an operator's kill ends a run. It is never linked into
// the product.
//
// Full disk: once a chosen number of bytes has gone to files whose path matches a pattern, further
// writes to them fail with ENOSPC.
//   TVK_FAULT_FULL_PATTERN      fnmatch(3) pattern, '*' also crosses '/'; matched against the path as
//                               opened and, for a relative path, against the working folder + path.
//                               An unnamed temporary file (O_TMPFILE, as a status file is first tried) is
//                               matched as its folder followed by "/".
//   TVK_FAULT_FULL_AFTER_BYTES  bytes all matching files may take together (default 0). The write that
//                               crosses the bound is cut short at it, as a filling disk does; the next
//                               one fails with ENOSPC.
//   TVK_FAULT_FULL_FSYNC        "1": fsync/fdatasync of a matching file fail with ENOSPC once the bound
//                               is reached (delayed allocation reports a full disk there).
//   TVK_FAULT_FULL_KILL         "1": where a write would fail with ENOSPC, the process kills itself
//                               instead (a kill at a chosen byte of a file).
//
// Kill: the process sends itself SIGKILL, so nothing of it runs on (no handler, no destructor).
//   TVK_FAULT_KILL_CALL     "open" (open, openat, creat, fopen and their 64-bit and fortified forms;
//                           the path as opened, matched as above), "write" (write, pwrite, pwrite64,
//                           writev), "fsync" (fsync, fdatasync), both matched against the path of
//                           the descriptor, "rename" (rename, renameat, renameat2; matched against
//                           the old name and the new one), or "flock" (matched against the path of the
//                           descriptor; with TVK_FAULT_KILL_AFTER the lock is taken, or refused, first).
//   TVK_FAULT_KILL_PATTERN  fnmatch(3) pattern, '*' also crosses '/'.
//   TVK_FAULT_KILL_NTH      the matching call that kills, counted from 1 (default 1).
//   TVK_FAULT_KILL_AFTER    "1": the call is carried out first, then the process is killed.
//   TVK_FAULT_KILL_SIGNAL   the signal number sent in place of SIGKILL; with SIGSTOP the process
//                           stops there, and carries on with the call when it is continued.
//
// Files of the full disk are recognised when they are opened; a descriptor stops counting when it is
// closed.
#include "faultinjectfile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <csignal>

#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kMaxTrackedFd = 65536;
std::atomic<bool> gTracked[kMaxTrackedFd];
std::atomic<long long> gWritten{0};

struct Config {
    const char *pattern = nullptr;
    long long limit = 0;
    bool failFsync = false;
    bool killOnFull = false;
    const char *killCall = nullptr;
    const char *killPattern = nullptr;
    long killNth = 1;
    bool killAfter = false;
    int killSignal = SIGKILL;
};

const char *patternVar(const char *name) {
    const char *p = getenv(name);
    return (p && *p) ? p : nullptr;
}

bool flagVar(const char *name) {
    const char *f = getenv(name);
    return f && strcmp(f, "1") == 0;
}

const Config &config() {
    static const Config c = [] {
        Config r;
        r.pattern = patternVar("TVK_FAULT_FULL_PATTERN");
        if (const char *n = getenv("TVK_FAULT_FULL_AFTER_BYTES"))
            r.limit = strtoll(n, nullptr, 10);
        r.failFsync = flagVar("TVK_FAULT_FULL_FSYNC");
        r.killOnFull = flagVar("TVK_FAULT_FULL_KILL");
        r.killCall = patternVar("TVK_FAULT_KILL_CALL");
        r.killPattern = patternVar("TVK_FAULT_KILL_PATTERN");
        if (const char *n = getenv("TVK_FAULT_KILL_NTH"))
            r.killNth = strtol(n, nullptr, 10);
        r.killAfter = flagVar("TVK_FAULT_KILL_AFTER");
        if (const char *n = getenv("TVK_FAULT_KILL_SIGNAL"))
            r.killSignal = int(strtol(n, nullptr, 10));
        return r;
    }();
    return c;
}

template <typename F> F real(const char *name) {
    // dlsym's result is an object pointer; the cast to a function pointer is what POSIX promises.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool matches(const char *pattern, const char *path, bool unnamed) {
    return tvkfault::pathMatches(pattern, path, unnamed);
}

bool isUnnamed(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

// Whether the open of path with flags is the one to fail.
bool failsOpen(const char *path, int flags) {
    return tvkfault::failOpen(path, isUnnamed(flags), (flags & O_ACCMODE) != O_RDONLY);
}

// Returns only for a signal that does not end the process (SIGSTOP, once it is continued).
void killSelf() {
    const int signal = config().killSignal;
    kill(getpid(), signal);
    if (signal == SIGKILL)
        for (;;)
            pause();
}

std::atomic<long> gKillMatches{0};

// True when the process is to be killed at this call: the chosen kind of call on a matching path, and
// the chosen one of them. path() is asked only for the chosen kind, since finding a descriptor's path
// costs a system call.
template <typename Path> bool killHere(const char *kind, Path path) {
    const Config &c = config();
    if (!c.killCall || strcmp(c.killCall, kind) != 0 || !path())
        return false;
    return gKillMatches.fetch_add(1) + 1 == c.killNth;
}

bool killAtPath(const char *kind, const char *path, bool unnamed = false) {
    return killHere(kind, [&] { return matches(config().killPattern, path, unnamed); });
}

// The path a descriptor was opened with, as the kernel keeps it.
bool killAtDescriptor(const char *kind, int fd) {
    return killHere(kind, [&] {
        char path[PATH_MAX];
        return tvkfault::descriptorPath(fd, path, sizeof path) && matches(config().killPattern, path, false);
    });
}

// Runs a call with the kill around it: before it, or once it is done when asked.
template <typename Call> auto around(bool kill, Call call) {
    if (kill && !config().killAfter)
        killSelf();
    auto result = call();
    // Once only: a stop before the call must not stop the process again after it.
    if (kill && config().killAfter)
        killSelf();
    return result;
}

// An unnamed temporary file is matched as its folder and "/", as for the full disk.
bool atOpen(const char *path, int flags) { return killAtPath("open", path, isUnnamed(flags)); }

bool atRename(const char *from, const char *to) {
    return killHere("rename", [&] {
        return matches(config().killPattern, from, false) || matches(config().killPattern, to, false);
    });
}

int track(int fd, const char *path, int flags = 0) {
    if (fd >= 0 && fd < kMaxTrackedFd)
        gTracked[fd].store(matches(config().pattern, path, isUnnamed(flags)));
    return fd;
}

bool tracked(int fd) { return fd >= 0 && fd < kMaxTrackedFd && gTracked[fd].load(); }

// How many of count bytes a write to fd may take: count itself for an untracked fd, else what is left
// of the budget, claimed at once so that threads do not overrun it together. -1 with ENOSPC when none.
ssize_t allowance(int fd, size_t count) {
    if (!tracked(fd) || count == 0)
        return ssize_t(count);
    long long before = gWritten.load();
    for (;;) {
        long long left = config().limit - before;
        if (left <= 0) {
            if (config().killOnFull)
                killSelf();
            errno = ENOSPC;
            return -1;
        }
        long long take = (long long)count < left ? (long long)count : left;
        if (gWritten.compare_exchange_weak(before, before + take))
            return ssize_t(take);
    }
}

// Gives back the part of an allowance a write did not use.
void settle(int fd, ssize_t allowed, ssize_t done) {
    if (tracked(fd) && allowed > 0)
        gWritten.fetch_sub(allowed - (done > 0 ? done : 0));
}

mode_t modeArg(int flags, va_list ap) {
    return (flags & O_CREAT) || isUnnamed(flags) ? mode_t(va_arg(ap, int)) : 0;
}

int syncCheck(int fd) {
    if (config().failFsync && tracked(fd) && gWritten.load() >= config().limit) {
        errno = ENOSPC;
        return -1;
    }
    return 0;
}

// A write of count bytes cut at the disk's allowance: the call is given how many bytes it may write.
template <typename Call> ssize_t limitedWrite(int fd, size_t count, Call call) {
    return around(killAtDescriptor("write", fd), [&]() -> ssize_t {
        if (tvkfault::failDescriptor("write", fd))
            return -1;
        ssize_t allowed = allowance(fd, count);
        if (allowed < 0)
            return -1;
        ssize_t done = call(size_t(allowed));
        settle(fd, allowed, done);
        return done;
    });
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeArg(flags, ap);
    va_end(ap);
    static auto f = real<int (*)(const char *, int, ...)>("open");
    return track(
        around(atOpen(path, flags), [&] { return failsOpen(path, flags) ? -1 : f(path, flags, mode); }), path,
        flags);
}

int open64(const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeArg(flags, ap);
    va_end(ap);
    static auto f = real<int (*)(const char *, int, ...)>("open64");
    return track(
        around(atOpen(path, flags), [&] { return failsOpen(path, flags) ? -1 : f(path, flags, mode); }), path,
        flags);
}

int openat(int dirfd, const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeArg(flags, ap);
    va_end(ap);
    static auto f = real<int (*)(int, const char *, int, ...)>("openat");
    return track(around(atOpen(path, flags),
                        [&] { return failsOpen(path, flags) ? -1 : f(dirfd, path, flags, mode); }),
                 path, flags);
}

int openat64(int dirfd, const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeArg(flags, ap);
    va_end(ap);
    static auto f = real<int (*)(int, const char *, int, ...)>("openat64");
    return track(around(atOpen(path, flags),
                        [&] { return failsOpen(path, flags) ? -1 : f(dirfd, path, flags, mode); }),
                 path, flags);
}

// The checked forms a program built with _FORTIFY_SOURCE calls.
int __open_2(const char *path, int flags) {
    static auto f = real<int (*)(const char *, int)>("__open_2");
    return track(around(atOpen(path, flags), [&] { return failsOpen(path, flags) ? -1 : f(path, flags); }),
                 path, flags);
}

int __open64_2(const char *path, int flags) {
    static auto f = real<int (*)(const char *, int)>("__open64_2");
    return track(around(atOpen(path, flags), [&] { return failsOpen(path, flags) ? -1 : f(path, flags); }),
                 path, flags);
}

int __openat_2(int dirfd, const char *path, int flags) {
    static auto f = real<int (*)(int, const char *, int)>("__openat_2");
    return track(
        around(atOpen(path, flags), [&] { return failsOpen(path, flags) ? -1 : f(dirfd, path, flags); }),
        path, flags);
}

int __openat64_2(int dirfd, const char *path, int flags) {
    static auto f = real<int (*)(int, const char *, int)>("__openat64_2");
    return track(
        around(atOpen(path, flags), [&] { return failsOpen(path, flags) ? -1 : f(dirfd, path, flags); }),
        path, flags);
}

int creat(const char *path, mode_t mode) {
    static auto f = real<int (*)(const char *, mode_t)>("creat");
    return track(
        around(atOpen(path, 0), [&] { return tvkfault::failOpen(path, false, true) ? -1 : f(path, mode); }),
        path);
}

int creat64(const char *path, mode_t mode) {
    static auto f = real<int (*)(const char *, mode_t)>("creat64");
    return track(
        around(atOpen(path, 0), [&] { return tvkfault::failOpen(path, false, true) ? -1 : f(path, mode); }),
        path);
}

// stdio opens its files inside the C library, out of reach of the functions above; a C++ stream
// built on it writes through write(), so the stream's descriptor is recognised here.
FILE *fopen(const char *path, const char *mode) {
    static auto f = real<FILE *(*)(const char *, const char *)>("fopen");
    FILE *file = around(atOpen(path, 0), [&]() -> FILE * {
        return tvkfault::failOpen(path, false, mode[0] != 'r' || std::strchr(mode, '+')) ? nullptr
                                                                                         : f(path, mode);
    });
    if (file)
        track(fileno(file), path);
    return file;
}

FILE *fopen64(const char *path, const char *mode) {
    static auto f = real<FILE *(*)(const char *, const char *)>("fopen64");
    FILE *file = around(atOpen(path, 0), [&]() -> FILE * {
        return tvkfault::failOpen(path, false, mode[0] != 'r' || std::strchr(mode, '+')) ? nullptr
                                                                                         : f(path, mode);
    });
    if (file)
        track(fileno(file), path);
    return file;
}

int rename(const char *from, const char *to) {
    static auto f = real<int (*)(const char *, const char *)>("rename");
    return around(atRename(from, to), [&] { return tvkfault::failRename(from, to) ? -1 : f(from, to); });
}

int renameat(int fromDir, const char *from, int toDir, const char *to) {
    static auto f = real<int (*)(int, const char *, int, const char *)>("renameat");
    return around(atRename(from, to),
                  [&] { return tvkfault::failRename(from, to) ? -1 : f(fromDir, from, toDir, to); });
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags) {
    static auto f = real<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    return around(atRename(from, to),
                  [&] { return tvkfault::failRename(from, to) ? -1 : f(fromDir, from, toDir, to, flags); });
}

int close(int fd) {
    static auto f = real<int (*)(int)>("close");
    tvkfault::noteClose(fd);
    const bool fail = tvkfault::failDescriptor("close", fd);
    const int error = errno;
    if (fd >= 0 && fd < kMaxTrackedFd)
        gTracked[fd].store(false);
    // A failing close still releases the descriptor.
    const int result = f(fd);
    if (!fail)
        return result;
    errno = error;
    return -1;
}

ssize_t write(int fd, const void *buf, size_t count) {
    static auto f = real<ssize_t (*)(int, const void *, size_t)>("write");
    return limitedWrite(fd, count, [&](size_t n) { return f(fd, buf, n); });
}

ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset) {
    static auto f = real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    return limitedWrite(fd, count, [&](size_t n) { return f(fd, buf, n, offset); });
}

ssize_t pwrite64(int fd, const void *buf, size_t count, off64_t offset) {
    static auto f = real<ssize_t (*)(int, const void *, size_t, off64_t)>("pwrite64");
    return limitedWrite(fd, count, [&](size_t n) { return f(fd, buf, n, offset); });
}

ssize_t writev(int fd, const struct iovec *iov, int iovcnt) {
    static auto f = real<ssize_t (*)(int, const struct iovec *, int)>("writev");
    return around(killAtDescriptor("write", fd), [&]() -> ssize_t {
        if (tvkfault::failDescriptor("write", fd))
            return -1;
        if (!tracked(fd))
            return f(fd, iov, iovcnt);
        size_t total = 0;
        for (int i = 0; i < iovcnt; ++i)
            total += iov[i].iov_len;
        ssize_t allowed = allowance(fd, total);
        if (allowed < 0)
            return -1;
        // Cut the vector at the allowance: whole buffers first, then part of the one that crosses it.
        struct iovec cut[IOV_MAX];
        int n = 0;
        size_t left = size_t(allowed);
        for (int i = 0; i < iovcnt && n < IOV_MAX && left > 0; ++i) {
            cut[n] = iov[i];
            if (cut[n].iov_len > left)
                cut[n].iov_len = left;
            left -= cut[n].iov_len;
            ++n;
        }
        ssize_t done = f(fd, cut, n);
        settle(fd, allowed, done);
        return done;
    });
}

int fsync(int fd) {
    static auto f = real<int (*)(int)>("fsync");
    return around(killAtDescriptor("fsync", fd),
                  [&] { return tvkfault::failDescriptor("fsync", fd) || syncCheck(fd) < 0 ? -1 : f(fd); });
}

int fdatasync(int fd) {
    static auto f = real<int (*)(int)>("fdatasync");
    return around(killAtDescriptor("fsync", fd),
                  [&] { return tvkfault::failDescriptor("fsync", fd) || syncCheck(fd) < 0 ? -1 : f(fd); });
}

} // extern "C"

// ---- A file system that cannot lock ----
// TVK_FAULT_FLOCK_ERRNO  an errno number (ENOLCK is 37, EOPNOTSUPP 95): every flock of the program
//                        fails with it, as on a network share that offers no locks.
extern "C" int flock(int fd, int operation) {
    static auto f = real<int (*)(int, int)>("flock");
    static const int error = [] {
        const char *text = getenv("TVK_FAULT_FLOCK_ERRNO");
        return text && *text ? int(strtol(text, nullptr, 10)) : 0;
    }();
    return around(killAtDescriptor("flock", fd), [&] {
        if (error == 0) {
            const int result = f(fd, operation);
            if (result == 0)
                tvkfault::noteFlock(fd, operation);
            return result;
        }
        errno = error;
        return -1;
    });
}

// ---- Waits that take no time ----
// TVK_FAULT_NO_SLEEP  "1": nanosleep and clock_nanosleep return at once, as though the time asked for
//                     had passed, so a bounded wait of the program runs to its bound without the
//                     test waiting for it.
namespace {

bool noSleep() {
    static const bool set = flagVar("TVK_FAULT_NO_SLEEP");
    return set;
}

} // namespace

extern "C" int nanosleep(const struct timespec *request, struct timespec *remaining) {
    static auto f = real<int (*)(const struct timespec *, struct timespec *)>("nanosleep");
    if (!noSleep())
        return f(request, remaining);
    if (remaining)
        *remaining = timespec{};
    return 0;
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const struct timespec *request,
                               struct timespec *remaining) {
    static auto f =
        real<int (*)(clockid_t, int, const struct timespec *, struct timespec *)>("clock_nanosleep");
    if (!noSleep())
        return f(clock, flags, request, remaining);
    if (remaining)
        *remaining = timespec{};
    return 0;
}
