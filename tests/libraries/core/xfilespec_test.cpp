// File specs: the path rules on their own, then creation, iteration and deletion on real files in
// a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "libraries/core/xexception.h"
#include "libraries/core/xfilespec.h"
#include "libraries/core/xfolderiterator.h"
#include "platform/win32/win32error.h"
#include "platform/win32/win32file.h"
#include "support/exceptiontext.h"
#include "support/filetestfolder.h"

namespace {

std::string Name(const XFileSpec &spec) { return spec.GetName() ? spec.GetName() : "<none>"; }

// The message and code of the XException that f throws, or "no exception".
using testsupport::Thrown;

TEST(XFileSpecPath, SetPathSplitsPathAndName) {
    struct Case {
        const char *path;
        const char *expectedPath;
        const char *name;
    } cases[] = {
        {"/data/file.txt", "/data/file.txt", "file.txt"},
        {"/data/", "/data/", "<none>"},
        {"/", "/", "<none>"},
        {"data/x.txt", "data/x.txt", "x.txt"}, // no leading "/": taken as it is
        {"x.txt", "x.txt", "x.txt"},
        {"/a\\b", "/a\\b", "a\\b"}, // a backslash is a character of a name here
        {"", "", "<none>"},
        {nullptr, "", "<none>"},
    };
    for (const Case &c : cases) {
        XFileSpec spec(c.path);
        EXPECT_STREQ(spec.GetPath(), c.expectedPath) << (c.path ? c.path : "null");
        EXPECT_EQ(Name(spec), c.name) << (c.path ? c.path : "null");
        EXPECT_EQ(spec.IsFolder(), std::string(c.name) == "<none>");
    }
    XFileSpec codes("/x");
    EXPECT_EQ(codes.GetType(), MakeFileCode("????"));
    EXPECT_EQ(XFileSpec::kTextType, 0x54455854); // "TEXT"
}

TEST(XFileSpecPath, RelativeAndOverlongPathsAreRefusedAndLeaveTheSpec) {
    XFileSpec spec("/kept/x.txt");
    for (const char *path : {".", "./x.txt", "../up/", ".hidden"}) {
        const auto thrown = Thrown([&] { spec.SetPath(path); });
        EXPECT_EQ(thrown.first, std::string("No support for relative paths: ") + path);
        EXPECT_EQ(thrown.second, 0);
        EXPECT_STREQ(spec.GetPath(), "/kept/x.txt");
    }
    const std::string longest = "/" + std::string(260, 'a');
    spec.SetPath(longest.c_str());
    EXPECT_EQ(spec.GetLength(), 261);
    const std::string tooLong = longest + "b";
    EXPECT_EQ(Thrown([&] { spec.SetPath(tooLong.c_str()); }).first,
              "Path length (262) exceeds maximum 261: " + tooLong);
    EXPECT_EQ(spec.GetPath(), longest);
}

TEST(XFileSpecPath, SetNameKeepsWithinItsRoom) {
    XFileSpec spec("/data/");
    spec.SetName("x.txt");
    EXPECT_STREQ(spec.GetPath(), "/data/x.txt");
    EXPECT_EQ(Name(spec), "x.txt");
    spec.SetName(XString("y.rdu"));
    EXPECT_STREQ(spec.GetPath(), "/data/y.rdu");
    spec.SetName(nullptr);
    EXPECT_STREQ(spec.GetPath(), "/data/");
    EXPECT_TRUE(spec.IsFolder());

    // The last "/" is at position 5, so the room is 255: the path can reach 261 characters.
    const std::string fits(255, 'n');
    spec.SetName(fits.c_str());
    EXPECT_EQ(spec.GetLength(), 261);
    const std::string over(256, 'n');
    const auto thrown = Thrown([&] { spec.SetName(over.c_str()); });
    EXPECT_EQ(thrown.first, "Appended length (256) would make path length exceed maximum 255.");
    EXPECT_EQ(thrown.second, 0);
    EXPECT_EQ(spec.GetLength(), 261); // unchanged

    // With no "/" the separator itself needs a place: 260 characters leave room for it alone, 261 for
    // nothing, not even for a null or empty name.
    const std::string bare260(260, 'p');
    XFileSpec full(bare260.c_str());
    full.SetName("");
    EXPECT_EQ(full.GetPath(), bare260 + "/");
    EXPECT_TRUE(full.IsFolder());
    const std::string bare261(261, 'p');
    for (const char *name : {static_cast<const char *>(nullptr), "", "x"}) {
        XFileSpec longest(bare261.c_str());
        const auto refused = Thrown([&] { longest.SetName(name); });
        EXPECT_EQ(refused.first, std::string("Appended length (") + (name && *name ? "1" : "0") +
                                     ") would make path length exceed maximum 0.");
        EXPECT_EQ(refused.second, 0);
        EXPECT_EQ(longest.GetPath(), bare261);
        EXPECT_EQ(Name(longest), bare261);
    }

    XFileSpec bare("abc");
    bare.SetName("x");
    EXPECT_STREQ(bare.GetPath(), "abc/x");
    XFileSpec empty;
    empty.SetName("top");
    EXPECT_STREQ(empty.GetPath(), "/top");
}

TEST(XFileSpecPath, ParentsExtensionsAndFolders) {
    struct Case {
        const char *path;
        const char *parent;
    } parents[] = {
        {"/data/x.txt", "/data/"}, {"/data/", "/"}, {"/a/b/c/", "/a/b/"}, {"/", ""}, {"x.txt", ""},
    };
    for (const Case &c : parents) {
        const XFileSpec parent = XFileSpec(c.path).GetParent();
        EXPECT_STREQ(parent.GetPath(), c.parent) << c.path;
        EXPECT_TRUE(parent.IsFolder()) << c.path;
    }

    struct Extension {
        const char *path;
        const char *extension;
    } extensions[] = {{"/d/x.tar.gz", "gz"}, {"/d/x.", ""}, {"/d/noext", nullptr}, {"/d.x/", nullptr}};
    for (const Extension &e : extensions) {
        // The extension points into the spec, so the spec must outlive the check.
        const XFileSpec spec(e.path);
        const char *got = spec.GetExtension();
        if (e.extension == nullptr)
            EXPECT_EQ(got, nullptr) << e.path;
        else
            EXPECT_STREQ(got, e.extension) << e.path;
    }

    XFileSpec folder;
    folder.MakeFolder();
    EXPECT_STREQ(folder.GetPath(), "/");
    folder.AppendFolder("PAT");
    EXPECT_STREQ(folder.GetPath(), "/PAT/");
    folder.MakeFolder();
    EXPECT_STREQ(folder.GetPath(), "/PAT/");
    EXPECT_TRUE(folder.StripLast());
    EXPECT_STREQ(folder.GetPath(), "/");
    EXPECT_FALSE(folder.StripLast());
    EXPECT_TRUE(folder.IsEmpty());

    XFileSpec copy(XFileSpec("/q/name.txt", XFileSpec::kTextType, XFileSpec::kTextCreator));
    EXPECT_EQ(Name(copy), "name.txt");
    EXPECT_EQ(copy.GetCreator(), XFileSpec::kTextCreator);
}

using XFileSpecDisk = FileTestFolder;

TEST_F(XFileSpecDisk, CreateMakesEveryMissingFolderAndEmptyFiles) {
    MakeFolder("a");
    const XFileSpec deep(P("a/b/c/").c_str());
    EXPECT_FALSE(deep.Exists());
    deep.Create();
    EXPECT_TRUE(IsFolderOnDisk("a/b/c"));
    EXPECT_TRUE(deep.Exists());
    deep.Create(); // already there: nothing

    XFileSpec file(P("a/b/c/new.txt").c_str());
    file.Create();
    EXPECT_TRUE(OnDisk("a/b/c/new.txt"));
    EXPECT_EQ(Content("a/b/c/new.txt"), "");

    // A file spec does not create its folders.
    const XFileSpec orphan(P("none/x.txt").c_str());
    const auto thrown = Thrown([&] { orphan.Create(); });
    EXPECT_EQ(thrown.first, "Error creating spec: " + P("none/x.txt"));
    EXPECT_EQ(thrown.second, static_cast<int>(win32::ERROR_PATH_NOT_FOUND));

    EXPECT_EQ(Thrown([] { XFileSpec("rel/").Create(); }).first,
              "Error creating folder, volume does not exist: rel/");
    EXPECT_FALSE(XFileSpec().Exists());
}

TEST_F(XFileSpecDisk, AFolderThatCannotBeCreatedIsReported) {
    MakeFile("blocker", "x");
    const XFileSpec blocked(P("blocker/sub/").c_str());
    const auto thrown = Thrown([&] { blocked.Create(); });
    EXPECT_EQ(thrown.second, static_cast<int>(win32::ERROR_ALREADY_EXISTS));
    EXPECT_EQ(thrown.first, "Could not create folder ( 183 ): " + P("blocker/") + ": " +
                                win32::FormatErrorMessage(win32::ERROR_ALREADY_EXISTS));
    EXPECT_EQ(Content("blocker"), "x");

    if (::geteuid() != 0) { // root may write anywhere
        MakeFolder("locked");
        ASSERT_EQ(::chmod(P("locked").c_str(), 0555), 0);
        const auto denied = Thrown([&] { XFileSpec(P("locked/sub/").c_str()).Create(); });
        EXPECT_EQ(denied.second, static_cast<int>(win32::ERROR_ACCESS_DENIED));
        EXPECT_EQ(denied.first, "Could not create folder ( 5 ): " + P("locked/sub/") + ": Access is denied.");
    }
}

TEST_F(XFileSpecDisk, ANameInTheAnsiCodePageIsUtf8OnDisk) {
    XFileSpec folder(P().c_str());
    XFileSpec file(folder);
    file.SetName("caf\xE9.txt"); // Windows-1252 e acute
    file.Create();
    EXPECT_TRUE(OnDisk("caf\xC3\xA9.txt"));

    XFolderIterator it(folder, "CAF*", XFolderIterator::kFiles);
    XFileSpec entry;
    ASSERT_TRUE(it.First(entry));
    EXPECT_EQ(Name(entry), "caf\xE9.txt");
    EXPECT_TRUE(entry.Exists());
}

class CountingProgress : public XDeleteProgress {
public:
    explicit CountingProgress(bool cancel) : m_cancel(cancel) {}
    std::vector<int> reports;

protected:
    bool Report(int count) override {
        reports.push_back(count);
        return m_cancel;
    }

private:
    bool m_cancel;
};

TEST_F(XFileSpecDisk, IteratorGivesSortedFilesAndOnRequestFolders) {
    MakeFile("b.txt");
    MakeFile("A.RDU", "1");
    MakeFile(".hidden");
    MakeFolder("sub");
    MakeFolder(".svn");
    const XFileSpec folder(P().c_str());

    struct Case {
        const char *pattern;
        int flags;
        std::vector<std::string> names;
    } cases[] = {
        {"*.*", XFolderIterator::kFiles, {".hidden", "A.RDU", "b.txt"}},
        {"*.*", XFolderIterator::kFiles | XFolderIterator::kFolders, {".hidden", "A.RDU", "b.txt", "sub/"}},
        {"*.rdu", XFolderIterator::kFiles, {"A.RDU"}},
        {"*.none", XFolderIterator::kFiles, {}},
    };
    for (const Case &c : cases) {
        XFolderIterator it(folder, c.pattern, c.flags);
        std::vector<std::string> names;
        XFileSpec entry;
        int attributes = 0;
        for (bool more = it.First(entry, &attributes); more; more = it.Next(entry, &attributes)) {
            const std::string path = entry.GetPath();
            ASSERT_EQ(path.compare(0, P().size(), P()), 0);
            names.push_back(path.substr(P().size()));
            EXPECT_EQ(entry.IsFolder(), (attributes & win32::FILE_ATTRIBUTE_DIRECTORY) != 0);
        }
        EXPECT_EQ(names, c.names) << c.pattern;
        EXPECT_FALSE(it.Next(entry)); // the search is closed
    }
    XFolderIterator missing(XFileSpec(P("missing/").c_str()), "*.*", XFolderIterator::kFiles);
    XFileSpec entry;
    EXPECT_FALSE(missing.First(entry));
}

TEST_F(XFileSpecDisk, DeleteFilesMatchesIgnoringCaseAndLeavesFolders) {
    MakeFile("Update 20240101120000.RDU", "u");
    MakeFile("second.rdu", "u");
    MakeFile("keep.txt", "k");
    MakeFile("keep.rdux", "k");
    MakeFolder("folder.rdu");
    MakeFile("folder.rdu/inner.rdu", "i");
    const XFileSpec folder(P().c_str());
    EXPECT_TRUE(folder.DeleteFiles("*.rdu"));
    EXPECT_FALSE(OnDisk("Update 20240101120000.RDU"));
    EXPECT_FALSE(OnDisk("second.rdu"));
    EXPECT_TRUE(OnDisk("keep.txt"));
    EXPECT_TRUE(OnDisk("keep.rdux"));
    EXPECT_TRUE(OnDisk("folder.rdu/inner.rdu"));
}

// Names with no Windows-1252 form read "?" in a spec's path; the walk still finds each entry by its
// real name, so every matching one goes, sub-folders of such names included. A name that is no UTF-8
// at all cannot be reached by any path: the deletion reports it instead of answering success.
TEST_F(XFileSpecDisk, DeletionGoesByTheRealNameOfEveryEntry) {
    const std::string omega = "\xCE\xA9";                 // U+03A9, not in Windows-1252
    const std::string nihon = "\xE6\x97\xA5\xE6\x9C\xAC"; // two CJK characters
    MakeFile(omega + ".rdu", "u");
    MakeFile("Update " + nihon + ".RDU", "u");
    MakeFile(omega + ".txt", "k");
    MakeFolder(omega + ".rdu.d");
    MakeFile(omega + ".rdu.d/inner.rdu", "i");

    const XFileSpec folder(P().c_str());
    XFolderIterator it(folder, "*.rdu", XFolderIterator::kFiles);
    std::vector<std::string> listed;
    XFileSpec entry;
    for (bool more = it.First(entry); more; more = it.Next(entry)) {
        listed.push_back(Name(entry));
        EXPECT_TRUE(entry.Exists()) << "found by its real name";
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"Update ??.RDU", "?.rdu"}));
    XFileSpec copy(entry);
    copy.SetName("?.txt"); // an edit takes the narrow name as given
    EXPECT_FALSE(copy.Exists());

    EXPECT_TRUE(folder.DeleteFiles("*.rdu"));
    EXPECT_FALSE(OnDisk(omega + ".rdu"));
    EXPECT_FALSE(OnDisk("Update " + nihon + ".RDU"));
    EXPECT_TRUE(OnDisk(omega + ".txt"));
    EXPECT_TRUE(OnDisk(omega + ".rdu.d/inner.rdu"));

    // DeleteContents walks into a sub-folder of such a name as well.
    MakeFolder(nihon);
    MakeFolder(nihon + "/" + omega);
    MakeFile(nihon + "/" + omega + "/" + nihon + ".rdu", "x");
    EXPECT_TRUE(folder.DeleteContents());
    EXPECT_FALSE(OnDisk(nihon));
    EXPECT_FALSE(OnDisk(omega + ".rdu.d"));
    EXPECT_FALSE(OnDisk(omega + ".txt"));

    // Bytes that are no UTF-8 have no name the system calls could take.
    MakeFile("\xFF.rdu", "u");
    MakeFile("plain.rdu", "u");
    const auto thrown = Thrown([&] { folder.DeleteFiles("*.rdu"); });
    EXPECT_EQ(thrown.first, "Could not delete spec: " + P("?.rdu"));
    EXPECT_EQ(thrown.second, static_cast<int>(win32::ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(OnDisk("plain.rdu")) << "the rest of the walk went on";
    EXPECT_TRUE(OnDisk("\xFF.rdu"));
    EXPECT_NE(Thrown([&] { folder.DeleteContents(); }).first, "no exception");
}

TEST_F(XFileSpecDisk, DeleteRemovesAFolderTreeButLeavesDotFoldersWithoutFailing) {
    MakeFolder("import");
    MakeFile("import/a.rxf", "a");
    MakeFile("import/.hidden", "h"); // a file, whatever its name
    MakeFolder("import/PAT");
    MakeFile("import/PAT/p.txt", "p");
    MakeFile("import/PAT/readonly.txt", "r");
    ASSERT_EQ(::chmod(P("import/PAT/readonly.txt").c_str(), 0444), 0);
    MakeFolder("import/PAT/.svn");
    MakeFile("import/PAT/.svn/entries", "pe");
    MakeFolder("import/AATP1");
    MakeFolder("import/AATP1/week");
    MakeFolder("import/AATP1/week/.git");
    MakeFile("import/AATP1/week/.git/HEAD", "g");
    MakeFile("import/AATP1/week/w.txt", "w");
    MakeFolder("import/DAT");
    MakeFolder("import/DAT/empty");
    MakeFolder("import/.svn");
    MakeFile("import/.svn/entries", "e");
    ASSERT_EQ(::symlink(P("import/DAT").c_str(), P("import/.linked").c_str()), 0);

    // Each folder that holds a dot-folder, itself or further down, stays with just that; the rest goes.
    const XFileSpec import(P("import/").c_str());
    EXPECT_TRUE(import.Delete());
    EXPECT_EQ(Content("import/.svn/entries"), "e");
    EXPECT_EQ(Content("import/PAT/.svn/entries"), "pe");
    EXPECT_EQ(Content("import/AATP1/week/.git/HEAD"), "g");
    for (const char *gone : {"import/a.rxf", "import/.hidden", "import/PAT/p.txt", "import/PAT/readonly.txt",
                             "import/AATP1/week/w.txt", "import/DAT", "import/.linked"}) {
        SCOPED_TRACE(gone);
        EXPECT_FALSE(OnDisk(gone));
    }
    EXPECT_TRUE(import.Delete()) << "a second deletion finds only what stays by design";

    ASSERT_EQ(::system(("rm -r '" + P("import/.svn") + "' '" + P("import/AATP1") + "'").c_str()), 0);
    ASSERT_EQ(::system(("rm -r '" + P("import/PAT/.svn") + "'").c_str()), 0);
    EXPECT_TRUE(import.Delete());
    EXPECT_FALSE(OnDisk("import"));
    EXPECT_TRUE(import.Delete()); // gone: nothing to do

    const XFileSpec file(P("missing.txt").c_str());
    EXPECT_TRUE(file.Delete());
}

// A dot-folder excuses only itself: a file that should have gone and did not still fails the
// deletion, in the folder or in a sub-folder that also holds a dot-folder.
TEST_F(XFileSpecDisk, DeleteStillReportsAFileLeftBesideADotFolder) {
    for (const char *name : {"import/", "import/PAT/"}) {
        const std::string folder = name;
        SCOPED_TRACE(folder);
        MakeFolder("import");
        if (folder != "import/")
            MakeFolder(folder);
        MakeFolder(folder + ".svn");
        MakeFile(folder + "\xFF.rdu", "u"); // a name that is no UTF-8: no path reaches it
        const auto thrown = Thrown([&] { XFileSpec(P("import/").c_str()).Delete(); });
        EXPECT_EQ(thrown.first, "Could not delete spec: " + P(folder + "?.rdu"));
        EXPECT_TRUE(OnDisk(folder + "\xFF.rdu"));
        ASSERT_EQ(::system(("rm -r '" + P("import") + "'").c_str()), 0);
    }
}

TEST_F(XFileSpecDisk, DeletionRemovesLinksNeverTheirTargets) {
    MakeFolder("outside");
    MakeFile("outside/precious.txt", "keep me");
    MakeFile("outside/shared.txt", "shared");
    ASSERT_EQ(::chmod(P("outside/shared.txt").c_str(), 0444), 0);
    MakeFolder("import");
    ASSERT_EQ(::symlink(P("outside").c_str(), P("import/AATPlink").c_str()), 0);
    ASSERT_EQ(::symlink(P("outside/precious.txt").c_str(), P("import/file.link").c_str()), 0);
    ASSERT_EQ(::link(P("outside/shared.txt").c_str(), P("import/second name.txt").c_str()), 0);

    // A link named by a folder spec is removed itself, whatever it leads to: a folder, a file, nothing.
    for (const char *target : {"outside", "outside/precious.txt", "outside/missing"}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(::symlink(P(target).c_str(), P("PATlink").c_str()), 0);
        EXPECT_TRUE(XFileSpec(P("PATlink/").c_str()).Delete());
        EXPECT_FALSE(OnDisk("PATlink")) << "the link itself is gone";
    }

    EXPECT_TRUE(XFileSpec(P("import/").c_str()).Delete());
    EXPECT_FALSE(OnDisk("import"));
    EXPECT_EQ(Content("outside/precious.txt"), "keep me");
    // A file's second name goes; the file keeps its bytes and its mode under the other one.
    EXPECT_EQ(Content("outside/shared.txt"), "shared");
    struct stat shared;
    ASSERT_EQ(::stat(P("outside/shared.txt").c_str(), &shared), 0);
    EXPECT_EQ(shared.st_mode & 07777, 0444u);
    EXPECT_EQ(shared.st_nlink, 1u);
}

TEST_F(XFileSpecDisk, ProgressCountsDeletedFilesAndCanCancel) {
    MakeFolder("many");
    for (int i = 0; i < 5; ++i)
        MakeFile("many/f" + std::to_string(i));
    const XFileSpec folder(P("many/").c_str());

    CountingProgress cancelling(true);
    EXPECT_FALSE(folder.Delete(&cancelling));
    EXPECT_EQ(cancelling.GetCount(), 1);
    EXPECT_EQ(cancelling.reports, std::vector<int>{1});
    EXPECT_TRUE(OnDisk("many/f1"));

    CountingProgress watching(false);
    EXPECT_TRUE(folder.Delete(&watching));
    EXPECT_EQ(watching.GetCount(), 4);
    EXPECT_FALSE(OnDisk("many"));
    // Reports come at most every 125 ms: the first at once, the rest of this quick run not at all.
    EXPECT_EQ(watching.reports, std::vector<int>{1});
}

// A folder whose path has 215 characters without its final "/", below which a name may have 45: sub
// names it below the test's folder, folder in full, with the "/".
class XFileSpecDeepFolder : public FileTestFolder {
protected:
    void SetUp() override {
        FileTestFolder::SetUp();
        while (P(sub).size() < 215)
            sub += std::string(std::min<size_t>(100, 215 - P(sub).size()), 'f') + "/";
        ASSERT_EQ(::system(("mkdir -p '" + P(sub) + "'").c_str()), 0);
        folder = P(sub);
        ASSERT_EQ(folder.size(), 216u);
    }
    std::string sub;
    std::string folder;
};

// A name found in a folder that leaves no room for it in a path is told by the folder and the name, with
// what cures it, around the path's own reason; that step of the walk fails.
TEST_F(XFileSpecDeepFolder, AnEntryTooLongForAPathIsToldByItsNameAndItsCure) {
    struct Case {
        std::string name;
        bool folder;
        const char *reason; // "" when the entry is listed
    };
    const Case cases[] = {
        {std::string(45, 'a'), false, ""},
        {std::string(46, 'b'), false, "Appended length (46) would make path length exceed maximum 45."},
        {std::string(44, 'c'), true, ""},
        {std::string(45, 'd'), true, "Appended length (1) would make path length exceed maximum 0."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.folder)
            MakeFolder(sub + c.name);
        else
            MakeFile(sub + c.name, "x");
        XFolderIterator it(XFileSpec(folder.c_str()), "*.*",
                           XFolderIterator::kFiles | XFolderIterator::kFolders);
        XFileSpec entry;
        const std::string told = *c.reason == '\0'
                                     ? "no exception"
                                     : "The name of " + folder + c.name +
                                           " is too long for a path of this program: " + c.reason +
                                           " Give the folder a shorter path or the entry a shorter name.";
        EXPECT_EQ(Thrown([&] { it.First(entry); }).first, told);
        if (c.folder)
            ASSERT_EQ(::rmdir(P(sub + c.name).c_str()), 0);
        else
            ASSERT_EQ(::unlink(P(sub + c.name).c_str()), 0);
    }
}

// A name too long for a path fails the step of the walk that meets it, and only that step: the search
// stays past it, so the walk can go on with the entries after it, as a sweep that tells the name and
// removes the rest does.
TEST_F(XFileSpecDeepFolder, TheWalkGoesOnPastANameTooLongForAPath) {
    // In the order of the listing: the second and the fourth are too long.
    const std::string names[] = {"a" + std::string(44, 'a'), "b" + std::string(45, 'b'),
                                 "c" + std::string(44, 'c'), "d" + std::string(45, 'd'), "e"};
    for (const std::string &name : names)
        MakeFile(sub + name, "x");
    XFolderIterator it(XFileSpec(folder.c_str()), "*.*", XFolderIterator::kFiles);
    std::vector<std::string> walked;
    XFileSpec entry;
    bool started = false;
    for (;;) {
        bool has = false;
        const std::string thrown = Thrown([&] { has = started ? it.Next(entry) : it.First(entry); }).first;
        started = true;
        if (thrown != "no exception") {
            walked.push_back("too long: " + thrown.substr(12, thrown.find(" is too long") - 12));
            continue;
        }
        if (!has)
            break;
        walked.push_back(entry.GetPath());
    }
    const std::vector<std::string> expected = {folder + names[0], "too long: " + folder + names[1],
                                               folder + names[2], "too long: " + folder + names[3],
                                               folder + names[4]};
    EXPECT_EQ(walked, expected);
}

} // namespace
