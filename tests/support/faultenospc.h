// Where the tests find the fault library (a full disk, a kill at a chosen point) and how they hand it
// to a program they start.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include <climits>
#include <sys/stat.h>

namespace faultenospc {

inline constexpr const char *kLibraryName = "libtvkfaultenospc.so";
inline constexpr const char *kPatternVar = "TVK_FAULT_ENOSPC_PATTERN";
inline constexpr const char *kAfterBytesVar = "TVK_FAULT_ENOSPC_AFTER_BYTES";
inline constexpr const char *kFsyncVar = "TVK_FAULT_ENOSPC_FSYNC";
inline constexpr const char *kKillOnFullVar = "TVK_FAULT_ENOSPC_KILL";
inline constexpr const char *kKillOnOpenVar = "TVK_FAULT_KILL_ON_OPEN";
inline constexpr const char *kKillOnRenameVar = "TVK_FAULT_KILL_ON_RENAME";
inline constexpr const char *kKillCountVar = "TVK_FAULT_KILL_COUNT";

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
// libraries; the fault library only passes calls on, so that check is turned off for it.
inline std::vector<std::string> preload() {
    const char *asan = std::getenv("ASAN_OPTIONS");
    std::string options = asan && *asan ? std::string(asan) + ":" : std::string();
    return {"LD_PRELOAD=" + libraryPath(), "ASAN_OPTIONS=" + options + "verify_asan_link_order=0"};
}

// The environment entries ("NAME=value") that make a started program's writes to files matching
// pattern fail with ENOSPC after afterBytes bytes.
inline std::vector<std::string> environment(const std::string &pattern, long long afterBytes,
                                            bool failFsync = false) {
    std::vector<std::string> env = preload();
    env.push_back(std::string(kPatternVar) + "=" + pattern);
    env.push_back(std::string(kAfterBytesVar) + "=" + std::to_string(afterBytes));
    if (failFsync)
        env.push_back(std::string(kFsyncVar) + "=1");
    return env;
}

// Where a started program kills itself with SIGKILL: at the count-th open of a path matching
// onOpen, or right after the count-th rename to a path matching onRename (an empty pattern is unused).
inline std::vector<std::string> killEnvironment(const std::string &onOpen, const std::string &onRename,
                                                long count = 1) {
    std::vector<std::string> env = preload();
    env.push_back(std::string(kKillOnOpenVar) + "=" + onOpen);
    env.push_back(std::string(kKillOnRenameVar) + "=" + onRename);
    env.push_back(std::string(kKillCountVar) + "=" + std::to_string(count));
    return env;
}

} // namespace faultenospc
