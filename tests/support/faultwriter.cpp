// A small program the fault library's test starts under LD_PRELOAD: it opens a file one way, writes
// chunks to it one way, syncs it, and prints what the calls returned.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

const char *errorName(int e) { return e == 0 ? "none" : e == ENOSPC ? "ENOSPC" : std::strerror(e); }

int openFile(const std::string &how, const char *path, FILE **stream) {
    if (how == "open" || how == "open+rename" || how == "open+unlink" || how == "open+reread" ||
        how == "open+link" || how == "open+held" || how == "open+mkdir")
        return ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (how == "openat")
        return ::openat(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (how == "creat")
        return ::creat(path, 0644);
    if (how == "fopen") {
        *stream = std::fopen(path, "wb");
        return *stream ? fileno(*stream) : -1;
    }
    errno = EINVAL;
    return -1;
}

ssize_t writeChunk(const std::string &how, int fd, const char *data, size_t size, off_t offset) {
    if (how == "write")
        return ::write(fd, data, size);
    if (how == "pwrite")
        return ::pwrite(fd, data, size, offset);
    if (how == "writev") {
        // Two buffers, so the library has to cut inside the vector.
        size_t half = size / 2;
        struct iovec iov[2] = {{const_cast<char *>(data), half},
                               {const_cast<char *>(data + half), size - half}};
        return ::writev(fd, iov, 2);
    }
    errno = EINVAL;
    return -1;
}

// What "open+held" does once the file is written under the shared lock: gives the lock up (LOCK_UN),
// renames the file to path + ".renamed", takes the lock again exclusively, links the file as path +
// ".linked", gives the lock up by closing its descriptor and removes the link. False, with the
// failure printed, when a step fails.
bool lockedChanges(int lock, const char *path) {
    const std::string renamed = std::string(path) + ".renamed";
    const std::string linked = std::string(path) + ".linked";
    const char *failed = ::flock(lock, LOCK_UN) != 0                    ? "unlock"
                         : std::rename(path, renamed.c_str()) != 0      ? "rename"
                         : ::flock(lock, LOCK_EX) != 0                  ? "lock"
                         : ::link(renamed.c_str(), linked.c_str()) != 0 ? "link"
                         : ::close(lock) != 0                           ? "close"
                         : ::unlink(linked.c_str()) != 0                ? "unlink"
                                                                        : nullptr;
    if (failed)
        std::printf("%s failed: %s\n", failed, std::strerror(errno));
    return !failed;
}

// Writes count chunks of chunkSize bytes to path and prints "written=N error=E sync=S".
bool writeFile(const std::string &openHow, const std::string &writeHow, const char *path, size_t chunkSize,
               long count) {
    long long written = 0;
    int writeError = 0;
    int syncError = 0;
    const std::vector<char> chunk(chunkSize, 'x');
    if (writeHow == "ofstream") {
        // A C++ stream without its own buffer, so every write reaches the descriptor at once.
        std::ofstream out;
        out.rdbuf()->pubsetbuf(nullptr, 0);
        out.open(path, std::ios::binary);
        for (long i = 0; i < count && out; ++i) {
            out.write(chunk.data(), std::streamsize(chunk.size()));
            if (out)
                written += long(chunk.size());
        }
        if (!out)
            writeError = ENOSPC; // a stream only tells that it failed
    } else {
        // "open+held": the file is written under a shared lock of path + ".lock".
        const bool held = openHow == "open+held";
        const int lock = held ? ::open((std::string(path) + ".lock").c_str(), O_RDWR | O_CREAT, 0644) : -1;
        if (held && (lock < 0 || ::flock(lock, LOCK_SH) != 0)) {
            std::printf("lock failed: %s\n", std::strerror(errno));
            return false;
        }
        FILE *stream = nullptr;
        int fd = openFile(openHow, path, &stream);
        if (fd < 0) {
            std::printf("open failed: %s\n", std::strerror(errno));
            return false;
        }
        for (long i = 0; i < count && writeError == 0; ++i) {
            // Write on after a short write, as a careful caller does, until a call fails.
            size_t done = 0;
            while (done < chunk.size()) {
                ssize_t n =
                    writeChunk(writeHow, fd, chunk.data() + done, chunk.size() - done, off_t(written));
                if (n < 0) {
                    writeError = errno;
                    break;
                }
                done += size_t(n);
                written += n;
            }
        }
        if (::fsync(fd) != 0)
            syncError = errno;
        if (stream ? std::fclose(stream) != 0 : ::close(fd) != 0) {
            std::printf("close failed: %s\n", std::strerror(errno));
            return false;
        }
        if (held && !lockedChanges(lock, path))
            return false;
        if (openHow == "open+rename" && std::rename(path, (std::string(path) + ".renamed").c_str()) != 0) {
            std::printf("rename failed: %s\n", std::strerror(errno));
            return false;
        }
        if (openHow == "open+link" &&
            ::linkat(AT_FDCWD, path, AT_FDCWD, (std::string(path) + ".linked").c_str(), 0) != 0) {
            std::printf("link failed: %s\n", std::strerror(errno));
            return false;
        }
        if (openHow == "open+unlink" && ::unlink(path) != 0) {
            std::printf("unlink failed: %s\n", std::strerror(errno));
            return false;
        }
        if (openHow == "open+mkdir" && ::mkdir((std::string(path) + ".d").c_str(), 0755) != 0) {
            std::printf("mkdir failed: %s\n", std::strerror(errno));
            return false;
        }
        if (openHow == "open+reread") {
            const int again = ::open(path, O_RDONLY);
            if (again < 0 || ::close(again) != 0) {
                std::printf("reread failed: %s\n", std::strerror(errno));
                return false;
            }
        }
    }
    std::printf("written=%lld error=%s sync=%s", written, errorName(writeError), errorName(syncError));
    return true;
}

} // namespace

// faultwriter <open|openat|creat|fopen|open+rename|open+link|open+unlink|open+mkdir|open+reread|open+held>
// <write|pwrite|writev|ofstream>
// <chunk>
//             <count> <path>...
// One result per path, separated by a blank; each file is closed before the next is opened (so the
// next most likely gets the same descriptor). "open+rename" renames each file to its name and
// ".renamed" once it is closed, "open+link" gives it the second name name + ".linked" (linkat),
// "open+unlink" removes it then, "open+mkdir" makes the folder name + ".d", "open+reread" opens it once more
// for reading and closes it, "open+held" writes it under a lock and changes names around that lock as
// lockedChanges tells. A failing close, rename, link, unlink, mkdir or reread is printed and ends the
// program.
int main(int argc, char **argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: faultwriter open write chunk count path...\n");
        return 2;
    }
    for (int i = 5; i < argc; ++i) {
        if (i > 5)
            std::printf(" ");
        if (!writeFile(argv[1], argv[2], argv[i], std::strtoul(argv[3], nullptr, 10),
                       std::strtol(argv[4], nullptr, 10)))
            return 3;
    }
    std::printf("\n");
    return 0;
}
