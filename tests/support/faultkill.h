// Where the tests find the kill-at-a-file-operation library and how they hand it to a program they
// start.
#pragma once

#include "faultenospc.h"

#include <string>
#include <vector>

namespace faultkill {

inline constexpr const char *kLibraryName = "libtvkfaultkill.so";

// The library in the build folder, beside the full-disk one; empty when it cannot be found.
inline std::string libraryPath() {
    std::string path = faultenospc::libraryPath();
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash + 1) + kLibraryName;
}

// The environment entries that kill a started program at the nth call of kind ("write", "fsync" or
// "rename") on a path matching pattern, before the call or, with after, once it is done.
inline std::vector<std::string> environment(const std::string &kind, const std::string &pattern, int nth,
                                            bool after) {
    // The full-disk library's preload entry carries the sanitizer setting a preloaded library needs.
    std::vector<std::string> env = faultenospc::preload();
    env[0] = "LD_PRELOAD=" + libraryPath();
    env.push_back("TVK_FAULT_KILL_CALL=" + kind);
    env.push_back("TVK_FAULT_KILL_PATTERN=" + pattern);
    env.push_back("TVK_FAULT_KILL_NTH=" + std::to_string(nth));
    env.push_back(std::string("TVK_FAULT_KILL_AFTER=") + (after ? "1" : "0"));
    return env;
}

} // namespace faultkill
