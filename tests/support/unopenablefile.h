// A file that its user may not open, for the tests of what the program does with one. Root opens any
// file whatever its mode, so under root such a case cannot be made this way and is skipped.
#pragma once

#include <iostream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

// True, after a line saying which case is skipped and why, when the tests run as root.
inline bool SkippedUnderRoot(const std::string &caseName) {
    if (::geteuid() != 0)
        return false;
    std::cout << "[ SKIPPED  ] " << caseName << ": run as root, which opens any file whatever its mode\n";
    return true;
}

// Makes path an empty file with no permissions at all; false when it cannot be made.
inline bool MakeUnopenableFile(const std::string &path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0);
    return fd >= 0 && ::close(fd) == 0;
}

} // namespace testsupport
