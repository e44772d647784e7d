// The fault library: a writer program started with it preloaded sees ENOSPC at the chosen byte on
// matching files only, whichever call opens or writes them, is killed at the chosen call, or sees the
// chosen call fail with the chosen error; a reader program sees the chosen source read fail with the
// library's diagnostic, on the chosen statement and thread; each counts its calls into a log; and the
// writer's changes while it holds a lock are traced.
#include "faultinject.h"
#include "odbctestdsn.h"
#include "testfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A program beside this test program.
std::string besidePath(const std::string &name) {
    // PATH_MAX reaches this file through faultinject.h, which includes climits.
    char exe[PATH_MAX];
    // readlink writes no closing NUL, so the name's length must come from n and not from the
    // buffer.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    // When readlink fails, n is -1 and the name stays empty. The result is then "/" plus name,
    // which would be looked for in the root folder.
    std::string dir(exe, n > 0 ? size_t(n) : 0);
    // Cuts the test program's own name off: "/b/tests/x" with name "y" gives "/b/tests/y".
    return dir.substr(0, dir.rfind('/')) + "/" + name;
}

// Runs the writer (or, with program, another program beside this one) in dir with the extra
// environment entries; its standard output, or "exit N".
std::string runWriter(const std::string &dir, const std::vector<std::string> &env,
                      const std::vector<std::string> &args, const std::string &program = "tvk_fault_writer") {
    // The pipe carries the child's standard output: the child writes to out[1], the parent reads
    // from out[0].
    int out[2];
    if (::pipe(out) != 0)
        return "pipe failed";
    // The working folder and the environment are changed in the child alone, so one case's fault
    // settings can't leak into the test program or into the next case.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        // The file arguments are relative, so the child must stand in dir before it starts the
        // program. The codes 120 here and 121 after a failed execv tell a broken set-up from the
        // exit 3 that the tests expect of the writer.
        if (::chdir(dir.c_str()) != 0)
            ::_exit(120);
        // putenv keeps the pointer it is given and makes no copy. The loop takes a reference into
        // env, which lives until execv; a copy made in the loop would leave the environment
        // pointing at freed memory. An entry replaces an inherited variable of the same name,
        // which is why preload() builds the inherited LD_PRELOAD into its own.
        for (const std::string &e : env)
            ::putenv(const_cast<char *>(e.c_str()));
        // After the fork /proc/self/exe still names the test program, so besidePath works in the
        // child as well.
        std::vector<std::string> all = {besidePath(program)};
        all.insert(all.end(), args.begin(), args.end());
        // These pointers lead into the strings of all, so all must not grow or change once they
        // are taken.
        std::vector<char *> argv;
        for (std::string &a : all)
            argv.push_back(a.data());
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(121);
    }
    ::close(out[1]);
    // Reads until end of file, which comes once no write end is open; that is why the parent
    // closes its own out[1] first. Reading has to come before waitpid: a child that fills the pipe
    // would otherwise wait for a reader while the parent waits for the child.
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, size_t(n));
    ::close(out[0]);
    // Collects the child, so that its files and logs are final by the time the caller looks at
    // them.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A killed program still hands over what it had printed, after the prefix: SIGKILL gives
    // "signal 9: " and then the text.
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status)) + ": " + text;
    // A non-zero code is put before the output, so "open failed" with code 3 becomes "exit 3: open
    // failed". A clean exit has no prefix, so a test that compares with the bare output checks the
    // exit code too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ": " + text;
    return text;
}

// The size in bytes, or -1 when stat fails. The tests lean on the difference between 0 (the file
// is there and empty) and -1 (no such file).
long long fileSize(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Gives a test a folder with a subfolder "full", which most fault patterns aim at, while a file
// "free" beside it stays outside them. The folder is shared by the cases within one test, so the
// loops clear leftovers themselves. dir is bound to folder's path and must stay declared after
// folder, since members are initialised in order of declaration.
class FaultLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here keeps the test body from running. Without it preload() would
        // name no library, the programs would run without faults, and the failures would point at
        // the wrong cause.
        ASSERT_FALSE(faultinject::libraryPath().empty()) << "fault library not built";
        ASSERT_EQ(::mkdir((dir + "/full").c_str(), 0755), 0);
    }
    testsupport::TestFolder folder{"faultinject"};
    const std::string &dir = folder.Path();
};

// Each case writes ten chunks of 300 bytes, 3000 in all, to each of its files, with a bound on the
// bytes that matching files may take. The writer's report shows where it was stopped, so the way
// of opening and the way of writing can be varied without changing the check.
TEST_F(FaultLibrary, WritesStopAtTheChosenByteOnMatchingFilesOnly) {
    // Turned into fullDisk's failFsync below; a named value reads better in the table than a bare
    // true or false.
    enum Sync { kSyncWorks, kSyncFailsWhenFull };
    struct Case {
        const char *name;
        const char *open;
        const char *write;
        const char *pattern; // "{dir}" stands for the test's folder
        long long after;
        Sync sync;
        // Written in this order by one process, with the reports joined by a space.
        std::vector<std::string> files; // relative to the test's folder
        std::string expected;
    };
    // Bounds such as 1000, 700 and 450 fall inside a chunk: with 1000, three chunks make 900 and
    // the fourth is cut to 100 before ENOSPC. The C++ stream reports 600 at a bound of 700, the
    // two chunks that went through whole. With a bound of 4000 for two files, the first takes 3000
    // and leaves 1000 for the second. In the last case the second file may get the descriptor
    // number the first gave back, and its writes must still not be bounded.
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
        // Puts the case's name into a failure message, since the cases share the same lines of
        // code.
        SCOPED_TRACE(c.name);
        // The table can't hold the test folder's path in a fixed string, so it is filled in here
        // on a copy; 5 is the length of "{dir}". Patterns without the mark pass unchanged.
        std::string pattern = c.pattern;
        if (size_t at = pattern.find("{dir}"); at != std::string::npos)
            pattern.replace(at, 5, dir);
        // The writer's arguments in order: how to open, how to write, bytes in a chunk, number of
        // chunks, then the files.
        std::vector<std::string> args = {c.open, c.write, "300", "10"};
        // Removes what an earlier case left, so that each case starts without its files. The
        // result is ignored, as there is often nothing to remove.
        for (const std::string &f : c.files) {
            ::unlink((dir + "/" + f).c_str());
            // Relative paths, so matching against the working folder is exercised too.
            args.push_back(f);
        }
        EXPECT_EQ(runWriter(dir, faultinject::fullDisk(pattern, c.after, c.sync == kSyncFailsWhenFull), args),
                  c.expected);
    }
}

// Checks the bound against the file itself, not just against the writer's own count, which could
// agree while the bytes on disk differ.
TEST_F(FaultLibrary, TheFileHoldsExactlyTheBytesThatWereTaken) {
    // Two chunks of 500 make 1000, and the third is cut to 234, so the bound of 1234 lies inside a
    // chunk.
    EXPECT_EQ(
        runWriter(dir, faultinject::fullDisk("*/full/*", 1234), {"open", "write", "500", "10", "full/a"}),
        "written=1234 error=ENOSPC sync=none\n");
    EXPECT_EQ(fileSize(dir + "/full/a"), 1234);
}

// A killed program can't report how far it got, so the sizes of the files it leaves show the point
// of the kill. Bytes already handed to write survive the process, so the sizes are exact.
TEST_F(FaultLibrary, KillsTheProcessAtTheChosenPoint) {
    // kWritesOn is for a fault that must not strike: the run has to end with the full report of
    // 3000 bytes.
    enum Outcome { kKilled, kWritesOn };
    struct Case {
        const char *name;
        std::vector<std::string> env;
        const char *open;
        std::vector<std::string> files;
        Outcome outcome;
        std::vector<std::pair<std::string, long long>> sizes; // -1: the file must not exist
    };
    // The fourth argument asks for a kill where the first write would fail; the third leaves syncs
    // alone. The file must then hold the full 1000 bytes.
    const std::vector<std::string> killAtByte = faultinject::fullDisk("*/full/*", 1000, false, true);
    // With chunks of 300, a kill before the second write leaves 300 bytes and one after it leaves
    // 600. Where "free" comes first, its opens and writes must not be counted: if they were, the
    // kill would strike while "free" is being written and it would not reach 3000. The rename
    // cases show that the pattern may match the new name or the old one, and that a rename killed
    // beforehand leaves the old name in place.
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
        // The star stands outside the quotes so that the shell expands it. The folder "full"
        // itself must stay, because SetUp makes it once for the whole test. A leftover
        // "full/a.renamed" would break a later case that expects it to be missing.
        std::system(("rm -rf '" + dir + "/full'/* '" + dir + "/free'").c_str());
        std::vector<std::string> args = {c.open, "write", "300", "10"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        const std::string out = runWriter(dir, c.env, args);
        // Compares the start alone, because what the program printed before it died may follow the
        // prefix. Signal 9 is SIGKILL.
        if (c.outcome == kKilled)
            EXPECT_EQ(out.rfind("signal 9:", 0), 0u) << out;
        else
            EXPECT_EQ(out, "written=3000 error=none sync=none\n");
        for (const auto &[file, size] : c.sizes)
            EXPECT_EQ(fileSize(dir + "/" + file), size) << file;
    }
}

// A program's sleep returns at once: "sleep" of a day ends well within the bound that timeout sets it.
TEST_F(FaultLibrary, WaitsTakeNoTime) {
    // The entries are quoted for the shell and handed to env, so they apply to the programs env
    // starts and not to the shell or this test program.
    std::string command;
    for (const std::string &entry : faultinject::noSleep())
        command += "'" + entry + "' ";
    // A day is 86400 seconds. If the sleep were real, timeout would end it after 60 seconds and
    // exit with 124, so the result would not be 0.
    EXPECT_EQ(0, std::system(("env " + command + "timeout 60 sleep 86400").c_str()));
}

// Checks both sides of a failed call: the program sees the chosen error, and the sizes show
// whether the call had an effect. A failed write or sync appears in the writer's normal report,
// while a failed open, close, rename, link, unlink or mkdir ends it with code 3.
TEST_F(FaultLibrary, FailsTheChosenFileCallWithTheChosenError) {
    struct Case {
        const char *name;
        std::vector<std::string> env;
        const char *open;
        std::vector<std::string> files;
        // runWriter's whole result, with the "exit 3: " prefix where the writer gives up.
        std::string expected;
        std::vector<std::pair<std::string, long long>> sizes; // -1: the file must not exist
    };
    // A third write that fails leaves two chunks, 600 bytes; a first write that fails leaves 0 and
    // not -1, because the open had already made the file. "open+reread" closes the file twice,
    // once after writing and once after reading: "close" with nth 2 therefore never strikes, while
    // "close-read" with nth 1 does. Where no error is named, failAt's EIO shows as "Input/output
    // error". In the last case -1 means that the unlink of a file outside the pattern was carried
    // out.
    const Case cases[] = {
        {"an open of a matching file, refused",
         faultinject::failAt("open", "*/full/*", 1, "EACCES"),
         "open",
         {"free", "full/a"},
         "exit 3: written=3000 error=none sync=none open failed: Permission denied\n",
         {{"free", 3000}, {"full/a", -1}}},
        {"the second open through stdio",
         faultinject::failAt("open", "*/full/*", 2),
         "fopen",
         {"full/a", "full/b"},
         "exit 3: written=3000 error=none sync=none open failed: Input/output error\n",
         {{"full/a", 3000}, {"full/b", -1}}},
        {"the third write, not carried out",
         faultinject::failAt("write", "*/full/*", 3, "ENOSPC"),
         "open",
         {"full/a"},
         "written=600 error=ENOSPC sync=none\n",
         {{"full/a", 600}}},
        {"the first write",
         faultinject::failAt("write", "*/full/*", 1),
         "open",
         {"full/a"},
         "written=0 error=Input/output error sync=none\n",
         {{"full/a", 0}}},
        {"the sync",
         faultinject::failAt("fsync", "*/full/*", 1),
         "open",
         {"full/a"},
         "written=3000 error=none sync=Input/output error\n",
         {{"full/a", 3000}}},
        {"the close, which still gives the descriptor back",
         faultinject::failAt("close", "*/full/*", 1),
         "open",
         {"full/a"},
         "exit 3: close failed: Input/output error\n",
         {{"full/a", 3000}}},
        {"a close counts descriptors open for writing only",
         faultinject::failAt("close", "*/full/*", 2),
         "open+reread",
         {"full/a"},
         "written=3000 error=none sync=none\n",
         {{"full/a", 3000}}},
        {"the close of a descriptor open for reading",
         faultinject::failAt("close-read", "*/full/*", 1),
         "open+reread",
         {"full/a"},
         "exit 3: reread failed: Input/output error\n",
         {{"full/a", 3000}}},
        {"a rename to a matching name, not carried out",
         faultinject::failAt("rename", "*.renamed", 1, "ENOSPC"),
         "open+rename",
         {"full/a"},
         "exit 3: rename failed: No space left on device\n",
         {{"full/a", 3000}, {"full/a.renamed", -1}}},
        {"a link to a matching name, not carried out",
         faultinject::failAt("link", "*.linked", 1, "EPERM"),
         "open+link",
         {"full/a"},
         "exit 3: link failed: Operation not permitted\n",
         {{"full/a", 3000}, {"full/a.linked", -1}}},
        {"an unlink, not carried out",
         faultinject::failAt("unlink", "*/full/a", 1, "EACCES"),
         "open+unlink",
         {"full/a"},
         "exit 3: unlink failed: Permission denied\n",
         {{"full/a", 3000}}},
        {"a mkdir, not carried out",
         faultinject::failAt("mkdir", "*/full/a.d", 1, "EACCES"),
         "open+mkdir",
         {"full/a"},
         "exit 3: mkdir failed: Permission denied\n",
         {{"full/a", 3000}, {"full/a.d", -1}}},
        {"calls on other files go on",
         faultinject::failAt("write", "*/full/*", 1),
         "open+unlink",
         {"free"},
         "written=3000 error=none sync=none\n",
         {{"free", -1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf '" + dir + "/full'/* '" + dir + "/free'").c_str());
        std::vector<std::string> args = {c.open, "write", "300", "10"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        // runWriter returns after the program has ended, so the sizes checked below are final.
        const std::string out = runWriter(dir, c.env, args);
        EXPECT_EQ(out, c.expected);
        for (const auto &[file, size] : c.sizes)
            EXPECT_EQ(fileSize(dir + "/" + file), size) << file;
    }
}

// The whole file as it stands, tabs and line ends included. A file that can't be opened gives an
// empty string, so a missing log shows up as a failed comparison.
std::string readText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A test that injects a fault can pass for the wrong reason if the fault never strikes.
// TVK_FAULT_FIRED names a file that appears once it has, and this test checks both outcomes.
TEST_F(FaultLibrary, TellsWhetherItsFaultWasReached) {
    struct Case {
        const char *name;
        std::vector<std::string> env;
        bool reached;
    };
    // The run makes three writes, so nth 2 is reached and nth 4 is not; a pattern that matches
    // nothing is never reached, whatever its nth.
    const Case cases[] = {
        {"the second write of three", faultinject::failAt("write", "*/full/*", 2), true},
        {"a fourth write that never comes", faultinject::failAt("write", "*/full/*", 4), false},
        {"a path that is never written", faultinject::failAt("write", "*/other/*", 1), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The marker has to go before each run, or the first case's file would make the later ones
        // look reached.
        const std::string fired = dir + "/fired";
        ::unlink(fired.c_str());
        // A copy, because the case is const and the marker's path is known only at run time.
        std::vector<std::string> env = c.env;
        env.push_back("TVK_FAULT_FIRED=" + fired);
        // The output is of no interest here, as it differs with the fault; the marker is what
        // counts.
        runWriter(dir, env, {"open", "write", "300", "3", "full/a"});
        // The marker is an empty file, so size 0 means reached, and -1, no file, means not
        // reached.
        EXPECT_EQ(fileSize(fired) == 0, c.reached);
    }
}

// Runs with the library loaded but no fault set, so the log shows an undisturbed program.
TEST_F(FaultLibrary, CountsTheFileCallsOfEachPath) {
    std::vector<std::string> env = faultinject::preload();
    env.push_back("TVK_FAULT_FILE_LOG=" + dir + "/calls.log");
    ASSERT_EQ(runWriter(dir, env, {"open+rename", "write", "300", "2", "full/a"}),
              "written=600 error=none sync=none\n");
    const std::string log = readText(dir + "/calls.log");
    const std::string a = dir + "/full/a";
    // A line holds the kind of call, its count and the path, parted by tabs; a rename gives the
    // new name before the old. Two chunks make "write" count 2. The lines are looked for one by
    // one, so neither their order nor further lines in the log matter.
    for (const std::string &line : {"open\t1\t" + a + "\n", "write\t2\t" + a + "\n", "fsync\t1\t" + a + "\n",
                                    "close\t1\t" + a + "\n", "rename\t1\t" + a + ".renamed\t" + a + "\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " not in:\n" << log;
}

// While the writer holds a lock, each write, sync, rename, link and unlink is traced in order; the
// calls made while it holds none are not, whether it gave the lock up by LOCK_UN or by closing it.
TEST_F(FaultLibrary, TracesWhatIsChangedWhileALockIsHeld) {
    // The trace lies outside "full", away from the files the writer changes.
    const std::string trace = dir + "/hold.trace";
    ASSERT_EQ(runWriter(dir, faultinject::traceHolds(trace), {"open+held", "write", "300", "2", "full/a"}),
              "written=600 error=none sync=none\n");
    const std::string a = dir + "/full/a";
    // Built in the order of the calls: a shared lock around two writes and a sync, then an
    // exclusive lock around a link. Since the whole text is compared, a line too many, such as one
    // for a call made between the two locks, fails the test as surely as a missing one.
    std::string expected;
    for (const std::string &line :
         {"lock\tshared\t" + a + ".lock", "write\t" + a, "write\t" + a, "fsync\t" + a,
          "unlock\t" + a + ".lock", "lock\texclusive\t" + a + ".lock", "link\t" + a + ".linked",
          "unlock\t" + a + ".lock"})
        expected += line + "\n";
    EXPECT_EQ(readText(trace), expected);

    // A program that takes no lock leaves no trace.
    ASSERT_EQ(runWriter(dir, faultinject::traceHolds(dir + "/none.trace"),
                        {"open+rename", "write", "300", "2", "full/b"}),
              "written=600 error=none sync=none\n");
    // -1 and not 0: the trace file must not even be created, so a test can tell "no lock taken" by
    // its absence.
    EXPECT_EQ(fileSize(dir + "/none.trace"), -1);
}

// Adds a database to the folder and the library check of FaultLibrary, and runs the reader in
// place of the writer.
class ReadFaults : public FaultLibrary {
protected:
    // This override replaces the base's SetUp, so it has to call it; otherwise the library check
    // and the folder "full" would be missing.
    void SetUp() override {
        FaultLibrary::SetUp();
        // The row counts decide the numbers in the tests below. Reading t takes four fetches, the
        // last of which finds the end, and six values; reading u takes three fetches and two
        // values.
        dsn.Exec("CREATE TABLE t (a TEXT, b INTEGER); INSERT INTO t VALUES ('x', 1), ('y', 2), ('z', 3);"
                 "CREATE TABLE u (c TEXT); INSERT INTO u VALUES ('p'), ('q');");
    }
    // Runs the queries in one reader process and returns what it prints: a line for each row with
    // its values parted by "|", then "end", or the diagnostic of the call that failed. form picks
    // the ODBC calls used ("a", "w" or "scroll"), and thread says where the reading is done
    // ("main" or "thread").
    std::string read(const std::vector<std::string> &env, const std::string &form, const std::string &thread,
                     const std::vector<std::string> &queries) {
        std::vector<std::string> args = {dsn.ConnectionString(), form, thread};
        args.insert(args.end(), queries.begin(), queries.end());
        return runWriter(dir, env, args, "tvk_fault_reader");
    }
    OdbcTestDsn dsn{OdbcTestDsn::UniqueName("FAULTREAD")};
};

// Reads t and then u in the same process, so a case shows both where the fault strikes and that
// the reader gets the next statement's rows afterwards: one nth fails one call, not those after
// it.
TEST_F(ReadFaults, FailTheChosenReadWithTheLibrarysDiagnostic) {
    using faultinject::ReadThread;
    const std::string t = "SELECT a, b FROM t";
    const std::string u = "SELECT c FROM u";
    // Ends the line itself, so in the expected texts the next statement's rows follow directly.
    const std::string injected = "HY000 [tvkfault] injected read fault\n";
    struct Case {
        const char *name;
        std::vector<std::string> env;
        const char *form;
        const char *thread;
        std::string expected;
    };
    // The values of t are counted row by row: the first row takes 1 and 2, "y" is the third, and
    // the fourth fails, which leaves "y|" in front of the message. With the text "FROM u" the four
    // fetches of t aren't counted, so nth 2 is the second fetch of u and "p" still comes out.
    // "FROM u" with exact matches nothing, as it is only part of the statement. The thread cases
    // come in pairs: a fault for one thread must leave reads on the other alone.
    const Case cases[] = {
        {"no fault", faultinject::preload(), "a", "main", "x|1\ny|2\nz|3\nend\np\nq\nend\n"},
        {"the first fetch of any statement", faultinject::failRead("fetch", "", 1), "a", "main",
         "fetch failed: " + injected + "p\nq\nend\n"},
        {"the second fetch, through the W forms", faultinject::failRead("fetch", "", 2), "w", "main",
         "x|1\nfetch failed: " + injected + "p\nq\nend\n"},
        {"the fetch at the end of the rows, through SQLFetchScroll", faultinject::failRead("fetch", "", 4),
         "scroll", "main", "x|1\ny|2\nz|3\nfetch failed: " + injected + "p\nq\nend\n"},
        {"only statements with the text are counted", faultinject::failRead("fetch", "FROM u", 2), "a",
         "main", "x|1\ny|2\nz|3\nend\np\nfetch failed: " + injected},
        {"an exact text that is only part of the statement counts nothing",
         faultinject::failRead("fetch", "FROM u", 1, ReadThread::Any, true), "a", "main",
         "x|1\ny|2\nz|3\nend\np\nq\nend\n"},
        {"the exact text", faultinject::failRead("fetch", u, 1, ReadThread::Any, true), "a", "main",
         "x|1\ny|2\nz|3\nend\nfetch failed: " + injected},
        {"the fourth value read: the second row's second column", faultinject::failRead("getdata", t, 4), "w",
         "main", "x|1\ny|getdata failed: " + injected + "p\nq\nend\n"},
        {"main thread only: calls on another thread are not counted",
         faultinject::failRead("fetch", "", 1, ReadThread::Main), "a", "thread",
         "x|1\ny|2\nz|3\nend\np\nq\nend\n"},
        {"other threads only", faultinject::failRead("getdata", "", 1, ReadThread::Other), "a", "thread",
         "getdata failed: " + injected + "p\nq\nend\n"},
        {"other threads only: the main thread's calls are not counted",
         faultinject::failRead("getdata", "", 1, ReadThread::Other), "a", "main",
         "x|1\ny|2\nz|3\nend\np\nq\nend\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.env, c.form, c.thread, {t, u}), c.expected);
    }
}

// A driver without SQLTables or SQLColumns: the calls of the missing function fail with the driver
// manager's state for it, the other function and the queries go on.
TEST_F(ReadFaults, PlayADriverWithoutCatalogueFunctions) {
    // The message carries the library's own mark, so a failure that really came from the driver
    // manager would not pass for it.
    const std::string missing = "exec failed: IM001 [tvkfault] Driver does not support this function\n";
    // "tables:" and "columns:" ask the reader for a catalogue call on the name that follows; the
    // last request is a plain query, which shows that the statement calls still work.
    const std::vector<std::string> requests = {"tables:t", "columns:u", "SELECT c FROM u"};
    struct Case {
        const char *name;
        std::vector<std::string> env;
        std::string expected;
    };
    // The output follows the order of the requests: the table's name, then u's one column "c",
    // then the rows. A missing function puts its message in place of its own part alone.
    const Case cases[] = {
        {"a driver with both", faultinject::preload(), "t\nend\nc\nend\np\nq\nend\n"},
        {"a driver without SQLColumns", faultinject::lackCatalogue("columns"),
         "t\nend\n" + missing + "p\nq\nend\n"},
        {"a driver without SQLTables", faultinject::lackCatalogue("tables"), missing + "c\nend\np\nq\nend\n"},
        {"a driver without either", faultinject::lackCatalogue("tables,columns"),
         missing + missing + "p\nq\nend\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both forms are run because ODBC has separate entry points for them, such as SQLTables
        // and SQLTablesW, and a program may call either.
        for (const char *form : {"a", "w"})
            EXPECT_EQ(read(c.env, form, "main", requests), c.expected) << form;
    }
}

// No fault is set; the reads are made on a second thread, so the log must say "other" throughout.
TEST_F(ReadFaults, CountTheReadsOfEachStatementAndThread) {
    std::vector<std::string> env = faultinject::preload();
    env.push_back("TVK_FAULT_READ_LOG=" + dir + "/reads.log");
    // The tab and the line break in the second query are plain white space to SQL, but would break
    // up a log that holds one entry on a line.
    ASSERT_EQ(read(env, "w", "thread", {"SELECT a, b FROM t", "SELECT\tc\nFROM u"}),
              "x|1\ny|2\nz|3\nend\np\nq\nend\n");
    // Kind, thread, count and statement, with tab and line break written as \t and \n. The counts
    // are those of the tables: 3 and 4 fetches, 2 and 6 values. The lines of u stand before those
    // of t although t was read first, so the log's order isn't the order of the reads.
    EXPECT_EQ(readText(dir + "/reads.log"), "fetch\tother\t3\tSELECT\\tc\\nFROM u\n"
                                            "fetch\tother\t4\tSELECT a, b FROM t\n"
                                            "getdata\tother\t2\tSELECT\\tc\\nFROM u\n"
                                            "getdata\tother\t6\tSELECT a, b FROM t\n");
}

} // namespace
