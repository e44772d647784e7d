// The reading of a folder path as the kernel reads it: links before a ".." are followed, a ".." that
// the kernel cannot walk names no folder, the rest is read as text, and nothing is made on the way.
#include "app/folderpath.h"

#include "support/testfolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Builds one tree of folders, files and links, then runs a table of paths through
// resolvedFolderPath and compares the path, the error and the refused prefix of each. The checks
// after the loop show that resolving left the missing names missing.
TEST(FolderPathTest, APathNamesTheFolderTheKernelOpens) {
    testsupport::TestFolder folder("tvk_folderpath");
    // Canonical, because following a link yields its real location: were the temporary folder
    // itself reached through a link, the expected paths built from it would not match.
    const fs::path x = fs::canonical(folder.Path());
    fs::create_directories(x / "real/deep");
    // The target lies two levels down so that the two readings differ: "link/../imp" is real/imp
    // when the link is followed, but plain imp when ".." merely strikes out the name before it.
    fs::create_symlink(x / "real/deep", x / "link");
    // A relative target is read from the folder that holds the link, so this one also leads to
    // real/deep under x.
    fs::create_symlink("real/deep", x / "relative link");
    fs::create_symlink(x / "nowhere", x / "dangling");
    // The byte 0xFF never occurs in UTF-8, so this name survives only if the path is handled as
    // bytes and not decoded to text.
    fs::create_directories(x / "bad\xFF"
                               "name");
    { std::ofstream(x / "file") << "x"; }
    fs::create_symlink(x / "file", x / "file link");
    fs::create_symlink(x / "loop", x / "loop");
    fs::create_symlink(x / "loop b", x / "loop a");
    fs::create_symlink(x / "loop a", x / "loop b");
    // A folder the process may not search; root searches any.
    fs::create_directory(x / "shut");
    // Walking ".." out of a folder needs search permission on it, hence EACCES for "shut/.."
    // unless the test runs as root.
    fs::permissions(x / "shut", fs::perms::none);
    const bool searches = ::geteuid() == 0;
    const std::string root = x.native();
    struct Case {
        const char *label;
        std::string path;
        std::string current;
        std::string expected;   // "" when the path names no folder
        // This is the path as resolved so far, not as given: "nosub/../file/../imp" is refused at
        // "file/..", since "nosub/.." has already been dropped.
        std::string unfollowed; // then: the path up to the ".." the kernel refuses
        int error = 0;          // and its errno
    };
    // Two traces: "link/../../imp" goes to real/deep, up to real, up to the root folder, and ends
    // at imp there. In "link/nosub/../../imp" the first ".." cancels the missing nosub as text,
    // and the second follows the link up to real, giving real/imp.
    const Case cases[] = {
        {"a plain folder", root + "/imp", "", root + "/imp", "", 0},
        {"a trailing separator", root + "/imp/", "", root + "/imp", "", 0},
        {"dots and double separators", root + "/./real//deep/./imp", "", root + "/real/deep/imp", "", 0},
        {"a link is kept as given", root + "/link/imp", "", root + "/link/imp", "", 0},
        {"a \"..\" after a link leads to its target's parent", root + "/link/../imp", "", root + "/real/imp",
         "", 0},
        {"a relative link", root + "/relative link/../imp", "", root + "/real/imp", "", 0},
        {"two \"..\" after a link", root + "/link/../../imp", "", root + "/imp", "", 0},
        {"a \"..\" after a missing folder", root + "/nosub/../imp", "", root + "/imp", "", 0},
        {"a missing folder below a link", root + "/link/nosub/../../imp", "", root + "/real/imp", "", 0},
        {"a link to nowhere", root + "/dangling/../imp", "", root + "/imp", "", 0},
        {"a \"..\" after a plain file", root + "/file/../imp", "", "", root + "/file/..", ENOTDIR},
        {"a \"..\" ending the path after a plain file", root + "/file/..", "", "", root + "/file/..",
         ENOTDIR},
        {"a \"..\" after a name below a plain file", root + "/file/sub/../imp", "", "", root + "/file/sub/..",
         ENOTDIR},
        {"a \"..\" after a link to a plain file", root + "/file link/../imp", "", "", root + "/file link/..",
         ENOTDIR},
        {"a plain file after a \"..\" read as text", root + "/nosub/../file/../imp", "", "",
         root + "/file/..", ENOTDIR},
        {"a plain file after a link's \"..\"", root + "/link/../../file/../imp", "", "", root + "/file/..",
         ENOTDIR},
        {"a link to itself", root + "/loop/../imp", "", "", root + "/loop/..", ELOOP},
        {"two links to each other", root + "/loop a/../imp", "", "", root + "/loop a/..", ELOOP},
        {"a \"..\" after a folder that may not be searched", root + "/shut/../imp", "",
         searches ? root + "/imp" : "", searches ? "" : root + "/shut/..", searches ? 0 : EACCES},
        {"relative after a plain file", "file/../imp", root, "", root + "/file/..", ENOTDIR},
        {"a plain file without a \"..\" is left to the opening", root + "/file/imp", "", root + "/file/imp",
         "", 0},
        {"above the root", "/../..", "", "/", "", 0},
        {"the root", "/", "", "/", "", 0},
        {"relative", "imp", root, root + "/imp", "", 0},
        {"relative with a link", "link/../imp", root, root + "/real/imp", "", 0},
        {"relative below a current folder with a separator", "imp", root + "/", root + "/imp", "", 0},
        {"relative without a current folder", "link/../imp", "", "link/../imp", "", 0},
        {"bytes that are not UTF-8 stay",
         root + "/bad\xFF"
                "name/../x\xFE",
         "", root + "/x\xFE", "", 0},
        {"no path", "", root, "", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const ResolvedFolderPath resolved =
            resolvedFolderPath(QByteArray::fromStdString(c.path), QByteArray::fromStdString(c.current));
        EXPECT_EQ(c.expected, resolved.path.toStdString());
        // An empty result alone does not mean refusal: the "no path" case also yields "", but with
        // error 0, and still counts as naming a folder.
        EXPECT_EQ(c.error == 0, resolved.namesFolder());
        EXPECT_EQ(c.error, resolved.error);
        EXPECT_EQ(c.unfollowed, resolved.unfollowed.toStdString());
    }
    // Nothing was made for a name that was missing.
    EXPECT_FALSE(fs::exists(x / "nosub"));
    // Many of the cases end in imp, so a resolver that created the folder it names would be caught
    // here.
    EXPECT_FALSE(fs::exists(x / "imp"));
    // Creating something through the dangling link would make its target appear.
    EXPECT_FALSE(fs::exists(x / "nowhere"));
}

} // namespace
