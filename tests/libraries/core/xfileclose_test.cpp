// XFile's close is a result: a close the system refuses throws, as a failed write does, and leaves the
// file closed. The refusal is made real by closing the file's descriptor behind its back, so the
// system's own close answers with an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <string>
#include <unistd.h>

#include "libraries/core/xfile.h"
#include "libraries/core/xfilespec.h"
#include "libraries/core/xtextfile.h"
#include "platform/win32/win32error.h"
#include "support/exceptiontext.h"
#include "support/filetestfolder.h"

namespace {

using testsupport::Thrown;

// The descriptor of this process that has path open; -1 when none has.
int DescriptorOf(const std::string &path) {
    int found = -1;
    DIR *fds = ::opendir("/proc/self/fd");
    if (!fds)
        return -1;
    while (dirent *entry = ::readdir(fds)) {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, size_t(n)) == path)
            found = std::stoi(entry->d_name);
    }
    ::closedir(fds);
    return found;
}

using XFileCloseTest = FileTestFolder;

TEST_F(XFileCloseTest, ARefusedCloseThrowsAndLeavesTheFileClosed) {
    struct Case {
        const char *name;
        bool buffered; // a text file holds its bytes until the close writes them
    };
    const Case cases[] = {{"a plain file", false}, {"a text file with bytes still buffered", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = P(std::string(c.buffered ? "text" : "plain") + ".txt");
        XTextFile text('\t');
        XFile plain;
        XFile &file = c.buffered ? static_cast<XFile &>(text) : plain;
        file.Open(XFileSpec(path.c_str()), XFile::kWrite);
        file.Write("abc");
        const int fd = DescriptorOf(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::close(fd), 0);

        const auto [message, code] = Thrown([&] { file.Close(); });
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(code, 0);
        // After the file, the system's reason.
        const std::string reason = path + ": " + win32::FormatErrorMessage(win32::DWORD(code));
        EXPECT_EQ(message.substr(message.size() - std::min(message.size(), reason.size())), reason);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(Thrown([&] { file.Close(); }).second, -1) << "a closed file closes again without a word";
    }
}

} // namespace
