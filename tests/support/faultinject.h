// Where the tests find the fault library (a full disk, a kill or a failing call at a chosen file
// operation, a failing source read, a trace of what a program does while it holds a lock) and how
// they hand it to a program they start: environment entries ("NAME=value") for that program.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include <climits>
#include <csignal>
#include <sys/stat.h>

namespace faultinject {

inline constexpr const char *kLibraryName = "libtvkfault.so";
inline constexpr const char *kFullPatternVar = "TVK_FAULT_FULL_PATTERN";
inline constexpr const char *kFullAfterBytesVar = "TVK_FAULT_FULL_AFTER_BYTES";
inline constexpr const char *kFullFsyncVar = "TVK_FAULT_FULL_FSYNC";
inline constexpr const char *kFullKillVar = "TVK_FAULT_FULL_KILL";
inline constexpr const char *kKillCallVar = "TVK_FAULT_KILL_CALL";
inline constexpr const char *kKillPatternVar = "TVK_FAULT_KILL_PATTERN";
inline constexpr const char *kKillNthVar = "TVK_FAULT_KILL_NTH";
inline constexpr const char *kKillAfterVar = "TVK_FAULT_KILL_AFTER";
inline constexpr const char *kKillSignalVar = "TVK_FAULT_KILL_SIGNAL";

// The library in the build folder: under TVK_BINARY_DIR (CTest sets it), else found by walking up
// from the running test program. Empty when it cannot be found.
inline std::string libraryPath() {
    auto exists = [](const std::string &p) {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0;
    };
    const std::string tail = std::string("/tests/support/") + kLibraryName;
    if (const char *bin = std::getenv("TVK_BINARY_DIR"); bin && *bin && exists(bin + tail))
        return bin + tail;
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    std::string dir(exe, size_t(n));
    for (size_t cut; (cut = dir.rfind('/')) != std::string::npos && cut > 0;) {
        dir.resize(cut);
        if (exists(dir + tail))
            return dir + tail;
    }
    return {};
}

// The preload entry. A program built with AddressSanitizer wants its runtime first among the loaded
// libraries; the fault library only passes calls on, so that check is turned off for it. Libraries the
// test itself runs under (a faked clock) stay behind it, so that the program sees what the test sees.
inline std::vector<std::string> preload() {
    const char *asan = std::getenv("ASAN_OPTIONS");
    std::string options = asan && *asan ? std::string(asan) + ":" : std::string();
    const char *inherited = std::getenv("LD_PRELOAD");
    std::string libraries = libraryPath();
    if (inherited && *inherited)
        libraries += ":" + std::string(inherited);
    return {"LD_PRELOAD=" + libraries, "ASAN_OPTIONS=" + options + "verify_asan_link_order=0"};
}

// A started program's nth call of kind ("open", "open-write" (an open for writing alone), "write",
// "fsync", "close" of a descriptor open for writing, "close-read" of one open for reading only, "rename",
// "link" (the new name), "unlink", "mkdir", "lstat", a status that cannot be had, or "realpath", a final
// path that cannot be had) on a path matching
// pattern fails with error ("EIO", "ENOSPC", "EACCES", "EPERM", "ENOENT") and is not carried out (a close
// still gives the descriptor back). An unnamed O_TMPFILE file's open matches as its folder and "/".
inline std::vector<std::string> failAt(const std::string &kind, const std::string &pattern, long nth = 1,
                                       const std::string &error = "EIO") {
    std::vector<std::string> env = preload();
    env.push_back("TVK_FAULT_FAIL_CALL=" + kind);
    env.push_back("TVK_FAULT_FAIL_PATTERN=" + pattern);
    env.push_back("TVK_FAULT_FAIL_NTH=" + std::to_string(nth));
    env.push_back("TVK_FAULT_FAIL_ERRNO=" + error);
    return env;
}

// The threads a source read fault counts the calls of.
enum class ReadThread { Any, Main, Other };

// A started program's nth source read of kind ("fetch": SQLFetch, SQLFetchScroll; "getdata":
// SQLGetData) on a statement whose text contains text (is text, with exact), on the chosen threads,
// fails with SQL_ERROR and the diagnostic "[tvkfault] injected read fault".
inline std::vector<std::string> failRead(const std::string &kind, const std::string &text, long nth = 1,
                                         ReadThread thread = ReadThread::Any, bool exact = false) {
    std::vector<std::string> env = preload();
    env.push_back("TVK_FAULT_READ_CALL=" + kind);
    env.push_back("TVK_FAULT_READ_TEXT=" + text);
    env.push_back("TVK_FAULT_READ_NTH=" + std::to_string(nth));
    if (thread != ReadThread::Any)
        env.push_back(std::string("TVK_FAULT_READ_THREAD=") +
                      (thread == ReadThread::Main ? "main" : "other"));
    if (exact)
        env.push_back("TVK_FAULT_READ_EXACT=1");
    return env;
}

// A driver that lacks catalogue functions: a started program's calls of the ones named
// (comma-separated: "tables" for SQLTables, "columns" for SQLColumns) fail with SQL_ERROR and the
// SQLSTATE "IM001", as the driver manager answers for a function the driver does not have.
inline std::vector<std::string> lackCatalogue(const std::string &functions) {
    std::vector<std::string> env = preload();
    env.push_back("TVK_FAULT_CATALOGUE_LACKS=" + functions);
    return env;
}

// A started program's writes to files matching pattern fail with ENOSPC after afterBytes bytes (with
// failFsync, their syncs too), or, with killAtFull, the program is killed where the first would fail.
inline std::vector<std::string> fullDisk(const std::string &pattern, long long afterBytes,
                                         bool failFsync = false, bool killAtFull = false) {
    std::vector<std::string> env = preload();
    env.push_back(std::string(kFullPatternVar) + "=" + pattern);
    env.push_back(std::string(kFullAfterBytesVar) + "=" + std::to_string(afterBytes));
    if (failFsync)
        env.push_back(std::string(kFullFsyncVar) + "=1");
    if (killAtFull)
        env.push_back(std::string(kFullKillVar) + "=1");
    return env;
}

// A started program kills itself with SIGKILL at the nth call of kind ("open", "write", "fsync",
// "rename" or "flock") on a path matching pattern: before the call or, with after, once it is done.
inline std::vector<std::string> killAt(const std::string &kind, const std::string &pattern, long nth = 1,
                                       bool after = false) {
    std::vector<std::string> env = preload();
    env.push_back(std::string(kKillCallVar) + "=" + kind);
    env.push_back(std::string(kKillPatternVar) + "=" + pattern);
    env.push_back(std::string(kKillNthVar) + "=" + std::to_string(nth));
    env.push_back(std::string(kKillAfterVar) + "=" + (after ? "1" : "0"));
    return env;
}

// As killAt, but the program stops itself (SIGSTOP) there; it carries on once it gets SIGCONT.
inline std::vector<std::string> stopAt(const std::string &kind, const std::string &pattern, long nth = 1,
                                       bool after = false) {
    std::vector<std::string> env = killAt(kind, pattern, nth, after);
    env.push_back(std::string(kKillSignalVar) + "=" + std::to_string(SIGSTOP));
    return env;
}

// A file system that cannot lock: every flock of a started program fails with error (ENOLCK, EOPNOTSUPP).
inline constexpr const char *kFlockErrnoVar = "TVK_FAULT_FLOCK_ERRNO";
inline std::vector<std::string> failFlock(int error) {
    std::vector<std::string> env = preload();
    env.push_back(std::string(kFlockErrnoVar) + "=" + std::to_string(error));
    return env;
}

// A started program appends to file, while it holds a flock, the lock's taking and giving up and each
// write, sync, rename, link and unlink meanwhile, one line each (the forms: faultinjectfile.cpp), so
// that a test can tell what a program keeps others waiting for.
inline constexpr const char *kHoldTraceVar = "TVK_FAULT_HOLD_TRACE";
inline std::vector<std::string> traceHolds(const std::string &file) {
    std::vector<std::string> env = preload();
    env.push_back(std::string(kHoldTraceVar) + "=" + file);
    return env;
}

// Waits of a started program take no time: nanosleep and clock_nanosleep return at once.
inline constexpr const char *kNoSleepVar = "TVK_FAULT_NO_SLEEP";
inline std::vector<std::string> noSleep() {
    std::vector<std::string> env = preload();
    env.push_back(std::string(kNoSleepVar) + "=1");
    return env;
}

} // namespace faultinject
