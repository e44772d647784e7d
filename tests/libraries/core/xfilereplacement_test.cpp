// XFileReplacement on real files in a temporary folder: files written under temporary names are put in
// place together, and whatever fails on the way leaves the earlier files and no temporary one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>

#include "libraries/core/xfile.h"
#include "libraries/core/xfilereplacement.h"
#include "libraries/core/xfilespec.h"
#include "support/exceptiontext.h"
#include "support/filetestfolder.h"

namespace {

using testsupport::Thrown;

class XFileReplacementTest : public FileTestFolder {
protected:
    XFileSpec Spec(const std::string &relative) const { return XFileSpec(P(relative).c_str()); }
    // Writes the file of the set under the name Add gives it.
    void Write(XFileReplacement &set, const std::string &relative, const std::string &content) const {
        XFile file;
        file.Open(set.Add(Spec(relative)), XFile::kWrite);
        file.Write(content.c_str());
        file.Close();
    }
};

TEST_F(XFileReplacementTest, CommitPutsEveryFileInPlaceAndLeavesNoTemporaryName) {
    MakeFile("a.txt", "earlier a");
    XFileReplacement set;
    EXPECT_EQ(std::string(set.Add(Spec("a.txt")).GetPath()), P("a.txt.tmp"));
    Write(set, "a.txt", "new a");
    Write(set, "b.txt", "new b");
    // A file written twice keeps one entry; the later write is the one put in place.
    Write(set, "a.txt", "newer a");
    EXPECT_EQ(set.GetCount(), 2);
    EXPECT_EQ(Content("a.txt"), "earlier a");
    EXPECT_FALSE(OnDisk("b.txt"));

    set.Commit();
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_EQ(Content("a.txt"), "newer a");
    EXPECT_EQ(Content("b.txt"), "new b");
    EXPECT_FALSE(OnDisk("a.txt.tmp"));
    EXPECT_FALSE(OnDisk("b.txt.tmp"));
}

TEST_F(XFileReplacementTest, AFailedStepLeavesTheFilesNotYetInPlaceAsTheyWere) {
    struct Case {
        const char *name;
        std::function<void()> spoil; // after the files are written, before Commit
        std::string message;         // the text the failure starts with
        const char *a;               // a.txt afterwards
    };
    const Case cases[] = {
        // No file is renamed before every one is synced: a's earlier copy stays.
        {"a temporary file that cannot be synced", [this] { ASSERT_EQ(::unlink(P("b.txt.tmp").c_str()), 0); },
         "Could not sync the file ", "earlier a"},
        // b's final name is a folder that holds a file: a is in place, b's folder is untouched.
        {"a final name that cannot be replaced",
         [this] {
             MakeFolder("b.txt");
             MakeFile("b.txt/kept", "kept");
         },
         "Could not rename ", "new a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MakeFile("a.txt", "earlier a");
        {
            XFileReplacement set;
            Write(set, "a.txt", "new a");
            Write(set, "b.txt", "new b");
            c.spoil();
            const auto [message, code] = Thrown([&] { set.Commit(); });
            EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
            EXPECT_NE(code, 0);
            EXPECT_TRUE(set.IsEmpty());
        }
        EXPECT_EQ(Content("a.txt"), c.a);
        EXPECT_FALSE(OnDisk("a.txt.tmp"));
        EXPECT_FALSE(OnDisk("b.txt.tmp"));
        if (IsFolderOnDisk("b.txt")) {
            EXPECT_EQ(Content("b.txt/kept"), "kept");
            ASSERT_EQ(::unlink(P("b.txt/kept").c_str()), 0);
            ASSERT_EQ(::rmdir(P("b.txt").c_str()), 0);
        }
    }
}

TEST_F(XFileReplacementTest, ASetGivenUpRemovesItsTemporaryFilesAndKeepsTheEarlierOnes) {
    MakeFile("a.txt", "earlier a");
    {
        XFileReplacement set;
        Write(set, "a.txt", "new a");
        Write(set, "b.txt", "new b");
        set.Discard();
        EXPECT_TRUE(set.IsEmpty());
        EXPECT_FALSE(OnDisk("a.txt.tmp"));
        // Given up by its end too: a failing run's set goes with it.
        Write(set, "b.txt", "new b");
    }
    EXPECT_FALSE(OnDisk("b.txt.tmp"));
    EXPECT_FALSE(OnDisk("b.txt"));
    EXPECT_EQ(Content("a.txt"), "earlier a");
}

TEST_F(XFileReplacementTest, SyncsReportTheFileOrFolderThatFailed) {
    MakeFile("here.txt", "x");
    EXPECT_NO_THROW(XFileReplacement::SyncFile(Spec("here.txt")));
    EXPECT_NO_THROW(XFileReplacement::SyncFolder(Spec("")));

    const auto [file, fileCode] = Thrown([&] { XFileReplacement::SyncFile(Spec("gone.txt")); });
    EXPECT_EQ(file.rfind("Could not sync the file " + P("gone.txt") + ": ", 0), 0u) << file;
    EXPECT_NE(fileCode, 0);
    const auto [folder, folderCode] = Thrown([&] { XFileReplacement::SyncFolder(Spec("gone/")); });
    EXPECT_EQ(folder.rfind("Could not sync the folder " + P("gone/") + ": ", 0), 0u) << folder;
    EXPECT_NE(folderCode, 0);
}

} // namespace
