// The reading of a folder path as the kernel reads it: links before a ".." are followed, the rest is
// read as text, and nothing is made on the way.
#include "app/folderpath.h"

#include "support/testfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(FolderPathTest, APathNamesTheFolderTheKernelOpens) {
    testsupport::TestFolder folder("tvk_folderpath");
    const fs::path x = fs::canonical(folder.Path());
    fs::create_directories(x / "real/deep");
    fs::create_symlink(x / "real/deep", x / "link");
    fs::create_symlink("real/deep", x / "relative link");
    fs::create_symlink(x / "nowhere", x / "dangling");
    fs::create_directories(x / "bad\xFF"
                               "name");
    { std::ofstream(x / "file") << "x"; }
    const std::string root = x.native();
    struct Case {
        const char *label;
        std::string path;
        std::string current;
        std::string expected;
    };
    const Case cases[] = {
        {"a plain folder", root + "/imp", "", root + "/imp"},
        {"a trailing separator", root + "/imp/", "", root + "/imp"},
        {"dots and double separators", root + "/./real//deep/./imp", "", root + "/real/deep/imp"},
        {"a link is kept as given", root + "/link/imp", "", root + "/link/imp"},
        {"a \"..\" after a link leads to its target's parent", root + "/link/../imp", "", root + "/real/imp"},
        {"a relative link", root + "/relative link/../imp", "", root + "/real/imp"},
        {"two \"..\" after a link", root + "/link/../../imp", "", root + "/imp"},
        {"a \"..\" after a missing folder", root + "/nosub/../imp", "", root + "/imp"},
        {"a missing folder below a link", root + "/link/nosub/../../imp", "", root + "/real/imp"},
        {"a link to nowhere", root + "/dangling/../imp", "", root + "/imp"},
        {"a \"..\" after a plain file", root + "/file/../imp", "", root + "/imp"},
        {"above the root", "/../..", "", "/"},
        {"the root", "/", "", "/"},
        {"relative", "imp", root, root + "/imp"},
        {"relative with a link", "link/../imp", root, root + "/real/imp"},
        {"relative below a current folder with a separator", "imp", root + "/", root + "/imp"},
        {"relative without a current folder", "link/../imp", "", "link/../imp"},
        {"bytes that are not UTF-8 stay",
         root + "/bad\xFF"
                "name/../x\xFE",
         "", root + "/x\xFE"},
        {"no path", "", root, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray resolved =
            resolvedFolderPath(QByteArray::fromStdString(c.path), QByteArray::fromStdString(c.current));
        EXPECT_EQ(c.expected, resolved.toStdString());
    }
    // Nothing was made for a name that was missing.
    EXPECT_FALSE(fs::exists(x / "nosub"));
    EXPECT_FALSE(fs::exists(x / "imp"));
    EXPECT_FALSE(fs::exists(x / "nowhere"));
}

} // namespace
