// A library preloaded (LD_PRELOAD) into a program under test to play a full disk: once a chosen number
// of bytes has gone to files whose path matches a pattern, further writes to them fail with ENOSPC.
// It is never linked into the product.
//
//   TVK_FAULT_ENOSPC_PATTERN      fnmatch(3) pattern, '*' also crosses '/'; matched against the path
//                                 as opened and, for a relative path, against the working folder + path.
//   TVK_FAULT_ENOSPC_AFTER_BYTES  bytes all matching files may take together (default 0). The write
//                                 that crosses the bound is cut short at it, as a filling disk does;
//                                 the next one fails with ENOSPC.
//   TVK_FAULT_ENOSPC_FSYNC        "1": fsync/fdatasync of a matching file fail with ENOSPC once the
//                                 bound is reached (delayed allocation reports a full disk there).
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
};

const Config &config() {
    static const Config c = [] {
        Config r;
        const char *p = getenv("TVK_FAULT_ENOSPC_PATTERN");
        r.pattern = (p && *p) ? p : nullptr;
        if (const char *n = getenv("TVK_FAULT_ENOSPC_AFTER_BYTES"))
            r.limit = strtoll(n, nullptr, 10);
        const char *f = getenv("TVK_FAULT_ENOSPC_FSYNC");
        r.failFsync = f && strcmp(f, "1") == 0;
        return r;
    }();
    return c;
}

template <typename F> F real(const char *name) {
    // dlsym's result is an object pointer; the cast to a function pointer is what POSIX promises.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool pathMatches(const char *path) {
    const Config &c = config();
    if (!c.pattern || !path)
        return false;
    if (fnmatch(c.pattern, path, 0) == 0)
        return true;
    if (path[0] == '/')
        return false;
    char full[PATH_MAX * 2];
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return false;
    snprintf(full, sizeof full, "%s/%s", cwd, path);
    return fnmatch(c.pattern, full, 0) == 0;
}

int track(int fd, const char *path) {
    if (fd >= 0 && fd < kMaxTrackedFd)
        gTracked[fd].store(pathMatches(path));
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
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(ap, int)) : 0;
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
    static auto f = real<int (*)(const char *, int, ...)>("open");
    return track(f(path, flags, mode), path);
}

int open64(const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeArg(flags, ap);
    va_end(ap);
    static auto f = real<int (*)(const char *, int, ...)>("open64");
    return track(f(path, flags, mode), path);
}

int openat(int dirfd, const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeArg(flags, ap);
    va_end(ap);
    static auto f = real<int (*)(int, const char *, int, ...)>("openat");
    return track(f(dirfd, path, flags, mode), path);
}

int openat64(int dirfd, const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeArg(flags, ap);
    va_end(ap);
    static auto f = real<int (*)(int, const char *, int, ...)>("openat64");
    return track(f(dirfd, path, flags, mode), path);
}

// The checked forms a program built with _FORTIFY_SOURCE calls.
int __open_2(const char *path, int flags) {
    static auto f = real<int (*)(const char *, int)>("__open_2");
    return track(f(path, flags), path);
}

int __open64_2(const char *path, int flags) {
    static auto f = real<int (*)(const char *, int)>("__open64_2");
    return track(f(path, flags), path);
}

int __openat_2(int dirfd, const char *path, int flags) {
    static auto f = real<int (*)(int, const char *, int)>("__openat_2");
    return track(f(dirfd, path, flags), path);
}

int __openat64_2(int dirfd, const char *path, int flags) {
    static auto f = real<int (*)(int, const char *, int)>("__openat64_2");
    return track(f(dirfd, path, flags), path);
}

int creat(const char *path, mode_t mode) {
    static auto f = real<int (*)(const char *, mode_t)>("creat");
    return track(f(path, mode), path);
}

int creat64(const char *path, mode_t mode) {
    static auto f = real<int (*)(const char *, mode_t)>("creat64");
    return track(f(path, mode), path);
}

// stdio opens its files inside the C library, out of reach of the functions above; a C++ stream
// built on it writes through write(), so the stream's descriptor is recognised here.
FILE *fopen(const char *path, const char *mode) {
    static auto f = real<FILE *(*)(const char *, const char *)>("fopen");
    FILE *file = f(path, mode);
    if (file)
        track(fileno(file), path);
    return file;
}

FILE *fopen64(const char *path, const char *mode) {
    static auto f = real<FILE *(*)(const char *, const char *)>("fopen64");
    FILE *file = f(path, mode);
    if (file)
        track(fileno(file), path);
    return file;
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
