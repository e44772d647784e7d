// Shared by the fuzz targets: a private temporary folder for the files a reader needs, the input
// written into such a file, and the check that stops the run on a broken property.
#pragma once

#include "../support/testfolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace fuzz {

// A fault the sanitizers cannot see (an answer that contradicts another) ends the run like a crash, so
// the fuzzer keeps the input.
#define FUZZ_CHECK(condition, what)                                                                          \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "fuzz check failed: %s (%s)\n", what, #condition);                          \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

// The process's own temporary folder (made once, removed at exit), with "/" at its end.
inline const std::string &Folder() {
    static const testsupport::TestFolder made("tvk_fuzz");
    static const std::string folder = made.Path() + "/";
    return folder;
}

// Writes the bytes into the file (created or truncated).
inline void WriteFile(const std::string &path, const uint8_t *data, size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
}

// The input cut at its first NUL byte into two texts (the second empty when there is none).
inline void SplitAtNul(const uint8_t *data, size_t size, std::string &first, std::string &second) {
    const std::string all(reinterpret_cast<const char *>(data), size);
    const size_t nul = all.find('\0');
    first = all.substr(0, nul);
    second = nul == std::string::npos ? std::string() : all.substr(nul + 1);
    // The parsers take C texts: a later NUL ends the second one.
    second = second.substr(0, second.find('\0'));
}

} // namespace fuzz
