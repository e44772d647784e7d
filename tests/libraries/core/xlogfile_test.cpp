// The file-or-console foundation log: the console line format, the exact bytes of a log file with
// its header, and the dated file used when the named one cannot be opened.
#include "libraries/core/osname.h"
#include "libraries/core/xdatetime.h"
#include "libraries/core/xexception.h"
#include "libraries/core/xlogfile.h"
#include "platform/win32/win32time.h"

#include "support/testfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

class XLogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<testsupport::TestFolder>("xlogfile");
        dir_ = folder_->Path();
        // The third field is the weekday. It holds 0, which stands for Sunday, while Header
        // expects "Tue", so the printed day name has to be worked out from the date.
        win32::SYSTEMTIME now{2024, 3, 0, 5, 9, 5, 3, 7}; // Tuesday, 5 March 2024, 09:05:03.007
        ASSERT_TRUE(win32::SetTestClock(now));
    }
    void TearDown() override {
        // The frozen clock outlives the fixture object, so it is cleared here before other tests
        // ask for the time.
        win32::ClearTestClock();
        ASSERT_TRUE(folder_->Remove());
    }
    std::string PathOf(const char *name) const { return dir_ + "/" + name; }
    // Binary mode keeps each "\r\n" as it stands in the file, which the exact comparisons rely on.
    // A file that cannot be opened reads as an empty string, so a missing log shows up as a
    // mismatch.
    static std::string Read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    // Reads the frozen clock, so a name dated with it carries the stamp 20240305090503.
    static XDateTime Now() {
        XDateTime now;
        now.SetNow();
        return now;
    }
    // The hour is on a 12-hour clock without a leading zero, and a blank line ends the header. The
    // system name is asked for at run time because it depends on the machine that runs the test.
    std::string Header(const char *title) const {
        return std::string(title) + "\r\nTue, Mar 05, 2024: 9:05:03 AM\r\nOS: " + GetOsName().GetText() +
               "\r\n\r\n";
    }

    std::unique_ptr<testsupport::TestFolder> folder_;
    std::string dir_;
};

TEST_F(XLogFileTest, ConsoleLinesCarryTheLevelName) {
    XLogFile log;
    EXPECT_FALSE(log.HasFile());
    EXPECT_EQ(4, log.GetDisplayLevel());
    log.SetThrowLevel(100); // levels 9 and above would throw after writing
    testing::internal::CaptureStdout();
    log.Start(); // nothing to write without a file
    log.Log(4, "hello");
    log.Log(6, "a note");
    log.Log(8, "bad");
    log.Log(3, "below the display level");
    log.Logf(10, "%d%%", 100);
    // Lets level 0 through, whose name is longer than the column the other names are padded to.
    log.SetDisplayLevel(0);
    log.Log(0, "long name");
    log.Log(42, "odd level");
    log.SetDisabled(true);
    log.Log(8, "disabled");
    // Names are padded to seven characters inside the brackets, and the eleven of "Proprietary"
    // are kept whole. Level 6 is written bare, without a level name. The entry at level 3 and the
    // one logged while disabled leave no line.
    EXPECT_EQ("[Info   ] hello\n"
              "a note\n"
              "[Error  ] bad\n"
              "[None   ] 100%\n"
              "[Proprietary] long name\n"
              "[Unknown] odd level\n",
              testing::internal::GetCapturedStdout());
}

TEST_F(XLogFileTest, AFileGetsAHeaderPerStartAndOneLinePerEntry) {
    XLogFile log;
    // Nothing in this test creates the "logs" folder, so the log has to make it before the file
    // can be opened.
    log.SetFile(XFileSpec(PathOf("logs/run.log").c_str()), "Foundation Test Log");
    EXPECT_TRUE(log.HasFile());
    testing::internal::CaptureStdout();
    log.Start();
    log.Log(4, "first\tentry");
    log.Log(6, "second");
    log.Log(2, "not shown");
    // A second Start appends another header and keeps what the file already holds.
    log.Start();
    log.Logf(8, "error %d", 112);
    log.Stop();
    // An entry after Stop still reaches the end of the file, and no third header comes with it.
    log.Log(7, "after stop");
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(Header("Foundation Test Log") + "first\tentry\r\nsecond\r\n" + Header("Foundation Test Log") +
                  "error 112\r\nafter stop\r\n",
              Read(PathOf("logs/run.log")));
}

TEST_F(XLogFileTest, ExistingContentIsKept) {
    {
        std::ofstream out(PathOf("run.log"), std::ios::binary);
        out << "old line\r\n";
    }
    XLogFile log;
    log.SetFile(XFileSpec(PathOf("run.log").c_str()), "T");
    // Logged without a Start, so the line is added with no header before it.
    log.Log(4, "new line");
    log.SetDisabled(true);
    // While the log is disabled, Start writes no header either.
    log.Start();
    log.Log(8, "disabled");
    EXPECT_EQ("old line\r\nnew line\r\n", Read(PathOf("run.log")));
}

TEST_F(XLogFileTest, AFileThatCannotBeOpenedIsReplacedByADatedOne) {
    ASSERT_EQ(0, mkdir(PathOf("blocked.log").c_str(), 0755)); // a folder where the file should be
    XLogFile log;
    log.SetFile(XFileSpec(PathOf("blocked.log").c_str()), "Title");
    log.Start();
    log.Log(4, "entry");
    const std::string dated = PathOf("blocked_20240305090503.log");
    // The log takes over the dated name as its own file, so GetFile no longer reports the name
    // that was set.
    EXPECT_EQ(dated, log.GetFile().GetPath());
    const std::string content = Read(dated);
    // Only the fixed beginning of the reason is compared. The blocked path is looked for in the
    // rest of that line, whose remaining wording is left open.
    const std::string reason = "XLogFile::Start(): Could not open file (";
    ASSERT_EQ(reason, content.substr(0, reason.size()));
    const size_t lineEnd = content.find("\r\n");
    ASSERT_NE(std::string::npos, lineEnd);
    EXPECT_NE(std::string::npos, content.substr(0, lineEnd).find(PathOf("blocked.log")));
    // Adding 2 steps over the "\r\n" of the reason line; the usual header and the entry must
    // follow directly.
    EXPECT_EQ(Header("Title") + "entry\r\n", content.substr(lineEnd + 2));
}

TEST_F(XLogFileTest, DatedNamesPutTheStampBeforeTheExtension) {
    struct Case {
        const char *name;
        const char *dated;
    };
    // The stamp goes before the extension, and ".noindex" counts as an outer extension around the
    // real one. A stamp already in the name is replaced when it begins with the current year and
    // month: "_20240301120000" and the short "_202403" both start with 202403 and give way.
    // "_20230301120000" does not, so it stays and the new stamp follows it.
    const Case cases[] = {
        {"run.log", "run_20240305090503.log"},
        {"run", "run_20240305090503"},
        {"run.log.noindex", "run_20240305090503.log.noindex"},
        {"a.b.txt", "a.b_20240305090503.txt"},
        {"run_20240301120000.log", "run_20240305090503.log"},
        {"run_202403.log", "run_20240305090503.log"},
        {"run_20230301120000.log", "run_20230301120000_20240305090503.log"},
        {".noindex", "_20240305090503.noindex"},
    };
    const XDateTime now = Now();
    for (const Case &c : cases) {
        XFileSpec file((dir_ + "/" + c.name).c_str());
        EXPECT_EQ(PathOf(c.dated), file.MakeDatedName(now).GetPath()) << c.name;
    }
    // A path that ends in a slash has no file name to date and comes back unchanged.
    XFileSpec folder((dir_ + "/").c_str());
    EXPECT_STREQ(folder.GetPath(), folder.MakeDatedName(now).GetPath());
}

// These are the defaults a plain XLog has too: entries from Info up are written, and Fatal ones
// throw.
TEST(FoundationLog, StartsWithoutAFileAtInfo) {
    EXPECT_FALSE(FoundationLog().HasFile());
    EXPECT_EQ(4, FoundationLog().GetDisplayLevel());
    EXPECT_EQ(9, FoundationLog().GetThrowLevel());
}

} // namespace
