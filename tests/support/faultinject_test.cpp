// The fault library: a writer program started with it preloaded sees ENOSPC at the chosen byte on
// matching files only, whichever call opens or writes them, or is killed at the chosen call.
#include "faultinject.h"
#include "testfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The writer program beside this test program.
std::string writerPath() {
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir(exe, n > 0 ? size_t(n) : 0);
    return dir.substr(0, dir.rfind('/')) + "/tvk_fault_writer";
}

// Runs the writer in dir with the extra environment entries; its standard output, or "exit N".
std::string runWriter(const std::string &dir, const std::vector<std::string> &env,
                      const std::vector<std::string> &args) {
    int out[2];
    if (::pipe(out) != 0)
        return "pipe failed";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        if (::chdir(dir.c_str()) != 0)
            ::_exit(120);
        for (const std::string &e : env)
            ::putenv(const_cast<char *>(e.c_str()));
        std::vector<std::string> all = {writerPath()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(121);
    }
    ::close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status)) + ": " + text;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ": " + text;
    return text;
}

long long fileSize(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

class FaultLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(faultinject::libraryPath().empty()) << "fault library not built";
        ASSERT_EQ(::mkdir((dir + "/full").c_str(), 0755), 0);
    }
    testsupport::TestFolder folder{"faultinject"};
    const std::string &dir = folder.Path();
};

TEST_F(FaultLibrary, WritesStopAtTheChosenByteOnMatchingFilesOnly) {
    enum Sync { kSyncWorks, kSyncFailsWhenFull };
    struct Case {
        const char *name;
        const char *open;
        const char *write;
        const char *pattern; // "{dir}" stands for the test's folder
        long long after;
        Sync sync;
        std::vector<std::string> files; // relative to the test's folder
        std::string expected;
    };
    const Case cases[] = {
        {"write cut at the byte, then ENOSPC",
         "open",
         "write",
         "*/full/*",
         1000,
         kSyncWorks,
         {"full/a"},
         "written=1000 error=ENOSPC sync=none\n"},
        {"a file that does not match is left alone",
         "open",
         "write",
         "*/full/*",
         1000,
         kSyncWorks,
         {"free"},
         "written=3000 error=none sync=none\n"},
        {"no pattern, no fault",
         "open",
         "write",
         "",
         0,
         kSyncWorks,
         {"full/a"},
         "written=3000 error=none sync=none\n"},
        {"nothing at all may be written",
         "open",
         "write",
         "*/full/*",
         0,
         kSyncWorks,
         {"full/a"},
         "written=0 error=ENOSPC sync=none\n"},
        {"an exact pattern",
         "open",
         "write",
         "{dir}/full/a",
         600,
         kSyncWorks,
         {"full/a"},
         "written=600 error=ENOSPC sync=none\n"},
        {"pwrite",
         "open",
         "pwrite",
         "*/full/*",
         450,
         kSyncWorks,
         {"full/a"},
         "written=450 error=ENOSPC sync=none\n"},
        {"writev cut inside a buffer",
         "open",
         "writev",
         "*/full/*",
         1000,
         kSyncWorks,
         {"full/a"},
         "written=1000 error=ENOSPC sync=none\n"},
        {"openat",
         "openat",
         "write",
         "*/full/*",
         700,
         kSyncWorks,
         {"full/a"},
         "written=700 error=ENOSPC sync=none\n"},
        {"creat",
         "creat",
         "write",
         "*/full/*",
         700,
         kSyncWorks,
         {"full/a"},
         "written=700 error=ENOSPC sync=none\n"},
        {"fopen's descriptor",
         "fopen",
         "write",
         "*/full/*",
         700,
         kSyncWorks,
         {"full/a"},
         "written=700 error=ENOSPC sync=none\n"},
        {"a C++ stream",
         "open",
         "ofstream",
         "*/full/*",
         700,
         kSyncWorks,
         {"full/a"},
         "written=600 error=ENOSPC sync=none\n"},
        {"fsync fails once the bound is reached",
         "open",
         "write",
         "*/full/*",
         1000,
         kSyncFailsWhenFull,
         {"full/a"},
         "written=1000 error=ENOSPC sync=ENOSPC\n"},
        {"fsync below the bound succeeds",
         "open",
         "write",
         "*/full/*",
         5000,
         kSyncFailsWhenFull,
         {"full/a"},
         "written=3000 error=none sync=none\n"},
        {"the bound holds for all matching files together",
         "open",
         "write",
         "*/full/*",
         4000,
         kSyncWorks,
         {"full/a", "full/b"},
         "written=3000 error=none sync=none written=1000 error=ENOSPC sync=none\n"},
        {"a closed descriptor no longer counts",
         "open",
         "write",
         "*/full/*",
         1000,
         kSyncWorks,
         {"full/a", "free"},
         "written=1000 error=ENOSPC sync=none written=3000 error=none sync=none\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string pattern = c.pattern;
        if (size_t at = pattern.find("{dir}"); at != std::string::npos)
            pattern.replace(at, 5, dir);
        std::vector<std::string> args = {c.open, c.write, "300", "10"};
        for (const std::string &f : c.files) {
            ::unlink((dir + "/" + f).c_str());
            // Relative paths, so matching against the working folder is exercised too.
            args.push_back(f);
        }
        EXPECT_EQ(runWriter(dir, faultinject::fullDisk(pattern, c.after, c.sync == kSyncFailsWhenFull), args),
                  c.expected);
    }
}

TEST_F(FaultLibrary, TheFileHoldsExactlyTheBytesThatWereTaken) {
    EXPECT_EQ(
        runWriter(dir, faultinject::fullDisk("*/full/*", 1234), {"open", "write", "500", "10", "full/a"}),
        "written=1234 error=ENOSPC sync=none\n");
    EXPECT_EQ(fileSize(dir + "/full/a"), 1234);
}

TEST_F(FaultLibrary, KillsTheProcessAtTheChosenPoint) {
    enum Outcome { kKilled, kWritesOn };
    struct Case {
        const char *name;
        std::vector<std::string> env;
        const char *open;
        std::vector<std::string> files;
        Outcome outcome;
        std::vector<std::pair<std::string, long long>> sizes; // -1: the file must not exist
    };
    const std::vector<std::string> killAtByte = faultinject::fullDisk("*/full/*", 1000, false, true);
    const Case cases[] = {
        {"before the open of a matching file",
         faultinject::killAt("open", "*/full/*"),
         "open",
         {"free", "full/a"},
         kKilled,
         {{"free", 3000}, {"full/a", -1}}},
        {"at the second matching open",
         faultinject::killAt("open", "*/full/*", 2),
         "fopen",
         {"full/a", "full/b"},
         kKilled,
         {{"full/a", 3000}, {"full/b", -1}}},
        {"right after a rename to a matching name",
         faultinject::killAt("rename", "*.renamed", 1, true),
         "open+rename",
         {"full/a"},
         kKilled,
         {{"full/a", -1}, {"full/a.renamed", 3000}}},
        {"a rename to another name goes on",
         faultinject::killAt("rename", "*.other", 1, true),
         "open+rename",
         {"full/a"},
         kWritesOn,
         {{"full/a.renamed", 3000}}},
        {"at the chosen byte instead of ENOSPC", killAtByte, "open", {"full/a"}, kKilled, {{"full/a", 1000}}},
        {"before the second write to a matching file",
         faultinject::killAt("write", "*/full/*", 2),
         "open",
         {"free", "full/a"},
         kKilled,
         {{"free", 3000}, {"full/a", 300}}},
        {"once the second write to a matching file is done",
         faultinject::killAt("write", "*/full/*", 2, true),
         "open",
         {"full/a"},
         kKilled,
         {{"full/a", 600}}},
        {"before the sync of a matching file",
         faultinject::killAt("fsync", "*/full/*"),
         "open",
         {"free", "full/a"},
         kKilled,
         {{"free", 3000}, {"full/a", 3000}}},
        {"before a rename from a matching name",
         faultinject::killAt("rename", "*/full/a"),
         "open+rename",
         {"full/a"},
         kKilled,
         {{"full/a", 3000}, {"full/a.renamed", -1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf '" + dir + "/full'/* '" + dir + "/free'").c_str());
        std::vector<std::string> args = {c.open, "write", "300", "10"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        const std::string out = runWriter(dir, c.env, args);
        if (c.outcome == kKilled)
            EXPECT_EQ(out.rfind("signal 9:", 0), 0u) << out;
        else
            EXPECT_EQ(out, "written=3000 error=none sync=none\n");
        for (const auto &[file, size] : c.sizes)
            EXPECT_EQ(fileSize(dir + "/" + file), size) << file;
    }
}

} // namespace
