// A library preloaded (LD_PRELOAD) into a program under test to play a full disk or a kill at a
// chosen point. It is never linked into the product.
//
// Full disk: once a chosen number of bytes has gone to files whose path matches a pattern, further
// writes to them fail with ENOSPC.
//   TVK_FAULT_ENOSPC_PATTERN      fnmatch(3) pattern, '*' also crosses '/'; matched against the path
//                                 as opened and, for a relative path, against the working folder + path.
//                                 An unnamed temporary file (O_TMPFILE, as QSaveFile makes one) is
//                                 matched as its folder followed by "/".
//   TVK_FAULT_ENOSPC_AFTER_BYTES  bytes all matching files may take together (default 0). The write
//                                 that crosses the bound is cut short at it, as a filling disk does;
//                                 the next one fails with ENOSPC.
//   TVK_FAULT_ENOSPC_FSYNC        "1": fsync/fdatasync of a matching file fail with ENOSPC once the
//                                 bound is reached (delayed allocation reports a full disk there).
//   TVK_FAULT_ENOSPC_KILL         "1": where a write would fail with ENOSPC, the process kills itself
//                                 with SIGKILL instead (a kill at a chosen byte of a file).
//
// Kill: the process sends itself SIGKILL, so nothing of it runs on (no handler, no destructor).
//   TVK_FAULT_KILL_ON_OPEN        pattern as above: when a matching path is about to be opened.
//   TVK_FAULT_KILL_ON_RENAME      pattern as above: right after a rename whose new path matches.
//   TVK_FAULT_KILL_COUNT          the matching open or rename that kills, counted from 1 (default 1).
//
// Files are recognised when they are opened (open, openat, creat and their 64-bit and fortified
// forms, fopen); a descriptor stops counting when it is closed.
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
    const char *killOnOpen = nullptr;
    const char *killOnRename = nullptr;
    long killCount = 1;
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
        r.pattern = patternVar("TVK_FAULT_ENOSPC_PATTERN");
        if (const char *n = getenv("TVK_FAULT_ENOSPC_AFTER_BYTES"))
            r.limit = strtoll(n, nullptr, 10);
        r.failFsync = flagVar("TVK_FAULT_ENOSPC_FSYNC");
        r.killOnFull = flagVar("TVK_FAULT_ENOSPC_KILL");
        r.killOnOpen = patternVar("TVK_FAULT_KILL_ON_OPEN");
        r.killOnRename = patternVar("TVK_FAULT_KILL_ON_RENAME");
        if (const char *n = getenv("TVK_FAULT_KILL_COUNT"))
            r.killCount = strtol(n, nullptr, 10);
        return r;
    }();
    return c;
}

template <typename F> F real(const char *name) {
    // dlsym's result is an object pointer; the cast to a function pointer is what POSIX promises.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// An unnamed temporary file is opened by its folder; it is matched as that folder and "/".
bool matches(const char *pattern, const char *path, bool unnamed) {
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

bool isUnnamed(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

void killSelf() {
    raise(SIGKILL);
    _exit(137); // not reached
}

std::atomic<long> gKillEvents{0};

// Counts a matching open or rename and kills the process at the chosen one.
void killEvent(const char *pattern, const char *path, bool unnamed = false) {
    if (matches(pattern, path, unnamed) && gKillEvents.fetch_add(1) + 1 == config().killCount)
        killSelf();
}

// Called before a path is opened.
void beforeOpen(const char *path, int flags) { killEvent(config().killOnOpen, path, isUnnamed(flags)); }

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

} // namespace

extern "C" {

int open(const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeArg(flags, ap);
    va_end(ap);
    beforeOpen(path, flags);
    static auto f = real<int (*)(const char *, int, ...)>("open");
    return track(f(path, flags, mode), path, flags);
}

int open64(const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeArg(flags, ap);
    va_end(ap);
    beforeOpen(path, flags);
    static auto f = real<int (*)(const char *, int, ...)>("open64");
    return track(f(path, flags, mode), path, flags);
}

int openat(int dirfd, const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeArg(flags, ap);
    va_end(ap);
    beforeOpen(path, flags);
    static auto f = real<int (*)(int, const char *, int, ...)>("openat");
    return track(f(dirfd, path, flags, mode), path, flags);
}

int openat64(int dirfd, const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeArg(flags, ap);
    va_end(ap);
    beforeOpen(path, flags);
    static auto f = real<int (*)(int, const char *, int, ...)>("openat64");
    return track(f(dirfd, path, flags, mode), path, flags);
}

// The checked forms a program built with _FORTIFY_SOURCE calls.
int __open_2(const char *path, int flags) {
    beforeOpen(path, flags);
    static auto f = real<int (*)(const char *, int)>("__open_2");
    return track(f(path, flags), path, flags);
}

int __open64_2(const char *path, int flags) {
    beforeOpen(path, flags);
    static auto f = real<int (*)(const char *, int)>("__open64_2");
    return track(f(path, flags), path, flags);
}

int __openat_2(int dirfd, const char *path, int flags) {
    beforeOpen(path, flags);
    static auto f = real<int (*)(int, const char *, int)>("__openat_2");
    return track(f(dirfd, path, flags), path, flags);
}

int __openat64_2(int dirfd, const char *path, int flags) {
    beforeOpen(path, flags);
    static auto f = real<int (*)(int, const char *, int)>("__openat64_2");
    return track(f(dirfd, path, flags), path, flags);
}

int creat(const char *path, mode_t mode) {
    beforeOpen(path, 0);
    static auto f = real<int (*)(const char *, mode_t)>("creat");
    return track(f(path, mode), path);
}

int creat64(const char *path, mode_t mode) {
    beforeOpen(path, 0);
    static auto f = real<int (*)(const char *, mode_t)>("creat64");
    return track(f(path, mode), path);
}

// stdio opens its files inside the C library, out of reach of the functions above; a C++ stream
// built on it writes through write(), so the stream's descriptor is recognised here.
FILE *fopen(const char *path, const char *mode) {
    beforeOpen(path, 0);
    static auto f = real<FILE *(*)(const char *, const char *)>("fopen");
    FILE *file = f(path, mode);
    if (file)
        track(fileno(file), path);
    return file;
}

FILE *fopen64(const char *path, const char *mode) {
    beforeOpen(path, 0);
    static auto f = real<FILE *(*)(const char *, const char *)>("fopen64");
    FILE *file = f(path, mode);
    if (file)
        track(fileno(file), path);
    return file;
}

int rename(const char *from, const char *to) {
    static auto f = real<int (*)(const char *, const char *)>("rename");
    int r = f(from, to);
    if (r == 0)
        killEvent(config().killOnRename, to);
    return r;
}

int renameat(int fromDir, const char *from, int toDir, const char *to) {
    static auto f = real<int (*)(int, const char *, int, const char *)>("renameat");
    int r = f(fromDir, from, toDir, to);
    if (r == 0)
        killEvent(config().killOnRename, to);
    return r;
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags) {
    static auto f = real<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    int r = f(fromDir, from, toDir, to, flags);
    if (r == 0)
        killEvent(config().killOnRename, to);
    return r;
}

int close(int fd) {
    static auto f = real<int (*)(int)>("close");
    if (fd >= 0 && fd < kMaxTrackedFd)
        gTracked[fd].store(false);
    return f(fd);
}

ssize_t write(int fd, const void *buf, size_t count) {
    static auto f = real<ssize_t (*)(int, const void *, size_t)>("write");
    ssize_t allowed = allowance(fd, count);
    if (allowed < 0)
        return -1;
    ssize_t done = f(fd, buf, size_t(allowed));
    settle(fd, allowed, done);
    return done;
}

ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset) {
    static auto f = real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    ssize_t allowed = allowance(fd, count);
    if (allowed < 0)
        return -1;
    ssize_t done = f(fd, buf, size_t(allowed), offset);
    settle(fd, allowed, done);
    return done;
}

ssize_t pwrite64(int fd, const void *buf, size_t count, off64_t offset) {
    static auto f = real<ssize_t (*)(int, const void *, size_t, off64_t)>("pwrite64");
    ssize_t allowed = allowance(fd, count);
    if (allowed < 0)
        return -1;
    ssize_t done = f(fd, buf, size_t(allowed), offset);
    settle(fd, allowed, done);
    return done;
}

ssize_t writev(int fd, const struct iovec *iov, int iovcnt) {
    static auto f = real<ssize_t (*)(int, const struct iovec *, int)>("writev");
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
}

int fsync(int fd) {
    static auto f = real<int (*)(int)>("fsync");
    return syncCheck(fd) < 0 ? -1 : f(fd);
}

int fdatasync(int fd) {
    static auto f = real<int (*)(int)>("fdatasync");
    return syncCheck(fd) < 0 ? -1 : f(fd);
}

} // extern "C"
