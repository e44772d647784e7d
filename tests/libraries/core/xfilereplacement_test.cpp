// XFileReplacement on real files in a temporary folder: files written under temporary names are put in
// place together, and whatever fails on the way leaves the earlier files and no temporary one; no
// write ever goes through a link or into a FIFO that lies under a name the replacement uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "libraries/core/xexception.h"
#include "libraries/core/xfile.h"
#include "libraries/core/xfilereplacement.h"
#include "libraries/core/xfilespec.h"
#include "libraries/core/xfolderiterator.h"
#include "support/exceptiontext.h"
#include "support/filetestfolder.h"

namespace {

using testsupport::Thrown;

class XFileReplacementTest : public FileTestFolder {
protected:
    XFileSpec Spec(const std::string &relative) const { return XFileSpec(P(relative).c_str()); }
    // Writes the file of the set as a writer does: opened by the set, closed by the writer.
    void Write(XFileReplacement &set, const std::string &relative, const std::string &content) const {
        XFile file;
        set.Open(file, Spec(relative));
        file.Write(content.c_str());
        file.Close();
    }
    // The names in the folder.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        if (DIR *dir = ::opendir(root.c_str())) {
            while (const dirent *entry = ::readdir(dir))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.insert(entry->d_name);
            ::closedir(dir);
        }
        return names;
    }
    bool IsRegular(const std::string &relative) const {
        struct stat st;
        return ::lstat(P(relative).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
};

TEST_F(XFileReplacementTest, CommitPutsEveryFileInPlaceAndLeavesNoTemporaryName) {
    MakeFile("a.txt", "earlier a");
    XFileReplacement set;
    EXPECT_EQ(std::string(XFileReplacement::TemporarySpec(Spec("a.txt")).GetPath()), P("a.txt.tmp"));
    Write(set, "a.txt", "new a");
    EXPECT_EQ(Content("a.txt.tmp"), "new a");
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
        // a was renamed first; b, whose temporary file is gone, stays as it was (missing).
        {"a temporary file that has gone", [this] { ASSERT_EQ(::unlink(P("b.txt.tmp").c_str()), 0); },
         "Could not rename ", "new a"},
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

TEST_F(XFileReplacementTest, AFolderThatCannotBeSyncedIsNamed) {
    EXPECT_NO_THROW(XFileReplacement::SyncFolder(Spec("")));
    const auto [folder, folderCode] = Thrown([&] { XFileReplacement::SyncFolder(Spec("gone/")); });
    EXPECT_EQ(folder.rfind("Could not sync the folder " + P("gone/") + ": ", 0), 0u) << folder;
    EXPECT_NE(folderCode, 0);
}

// Whatever lies under a name the replacement writes (a link to a file outside, a FIFO, a leftover) is
// replaced by the new file and never written through; the file outside keeps its bytes and nothing
// stalls. The temporary name of a set and the final name of a single file are both tried.
TEST_F(XFileReplacementTest, NothingIsWrittenThroughWhatLiesUnderItsNames) {
    struct Planted {
        const char *name;
        std::function<void(const std::string &path)> plant;
    };
    const Planted kinds[] = {
        {"a link to a file outside",
         [this](const std::string &path) {
             ASSERT_EQ(::symlink(P("outside/target").c_str(), path.c_str()), 0);
         }},
        {"a dangling link",
         [this](const std::string &path) {
             ASSERT_EQ(::symlink(P("outside/missing").c_str(), path.c_str()), 0);
         }},
        {"a FIFO", [](const std::string &path) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); }},
        {"a leftover file", [](const std::string &path) { std::ofstream(path) << "leftover"; }},
    };
    using Writer = std::function<void()>;
    struct Way {
        const char *name;
        const char *plantedAt;
        Writer write;
    };
    const Way ways[] = {
        {"a set, at its temporary name", "a.txt.tmp",
         [this] {
             XFileReplacement set;
             Write(set, "a.txt", "new");
             set.Commit();
         }},
        {"a set, at its final name", "a.txt",
         [this] {
             XFileReplacement set;
             Write(set, "a.txt", "new");
             set.Commit();
         }},
        {"a single file of a run, at its temporary name", "a.txt.tmp",
         [this] { XFileReplacement::ReplaceWhole(Spec("a.txt"), "new"); }},
        {"a single file of a run, at its final name", "a.txt",
         [this] { XFileReplacement::ReplaceWhole(Spec("a.txt"), "new"); }},
        {"a private single file, at its final name", "a.txt",
         [this] {
             XFileReplacement::ReplaceWhole(P("a.txt"), "new", 3, XFileReplacement::Naming::kPrivate);
         }},
        // The name the status files were once written under, where no unnamed file could be made.
        {"a private single file, at the old name of its temporary file", "a.txt.new",
         [this] {
             XFileReplacement::ReplaceWhole(P("a.txt"), "new", 3, XFileReplacement::Naming::kPrivate);
         }},
    };
    MakeFolder("outside");
    for (const Way &way : ways) {
        for (const Planted &kind : kinds) {
            SCOPED_TRACE(std::string(way.name) + ", " + kind.name);
            MakeFile("outside/target", "outside");
            kind.plant(P(way.plantedAt));
            way.write();
            EXPECT_TRUE(IsRegular("a.txt"));
            EXPECT_EQ(Content("a.txt"), "new");
            EXPECT_EQ(Content("outside/target"), "outside");
            EXPECT_FALSE(OnDisk("outside/missing"));
            std::set<std::string> expected = {"a.txt", "outside"};
            if (std::string(way.plantedAt) == "a.txt.new")
                expected.insert("a.txt.new");
            EXPECT_EQ(Names(), expected);
            ::unlink(P("a.txt").c_str());
            ::unlink(P("a.txt.new").c_str());
        }
    }
}

// A single file that cannot be put in place leaves the earlier file and no temporary name, and the
// failure names the step and the file.
TEST_F(XFileReplacementTest, ASingleFileThatFailsLeavesTheEarlierOne) {
    struct Case {
        const char *name;
        XFileReplacement::Naming naming;
        std::string path;
        std::function<void()> spoil;
        std::string message;
    };
    const Case cases[] = {
        {"a folder that is missing", XFileReplacement::Naming::kFixed, P("gone/a.txt"), [] {},
         "Could not create the file " + P("gone/a.txt.tmp") + ": "},
        {"a folder that is missing, privately", XFileReplacement::Naming::kPrivate, P("gone/a.txt"), [] {},
         "Could not create the file " + P("gone/a.txt.tmp-")},
        {"a final name held by a folder with a file", XFileReplacement::Naming::kPrivate, P("b.txt"),
         [this] {
             MakeFolder("b.txt");
             MakeFile("b.txt/kept", "kept");
         },
         "Could not rename " + P("b.txt.tmp-")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MakeFile("a.txt", "earlier a");
        c.spoil();
        const auto [message, code] =
            Thrown([&] { XFileReplacement::ReplaceWhole(c.path, "new", 3, c.naming); });
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        EXPECT_NE(code, 0);
        EXPECT_EQ(Content("a.txt"), "earlier a");
        const std::set<std::string> names = Names();
        for (const std::string &name : names)
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        if (IsFolderOnDisk("b.txt")) {
            EXPECT_EQ(Content("b.txt/kept"), "kept");
            ASSERT_EQ(::unlink(P("b.txt/kept").c_str()), 0);
            ASSERT_EQ(::rmdir(P("b.txt").c_str()), 0);
        }
    }
}

// Content read in pieces (the log's copy) arrives whole, however many pieces it takes, both ways of
// naming; a read of it that fails passes through and leaves the earlier file and no temporary name.
TEST_F(XFileReplacementTest, ContentReadInPiecesArrivesWholeOrNotAtAll) {
    std::string text;
    for (int i = 0; text.size() < 200 * 1024; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    int reads = 0;
    const XFileReplacement::Content content = [&](std::size_t offset, char *buffer, std::size_t capacity) {
        ++reads;
        const std::size_t take = offset >= text.size() ? 0 : std::min(capacity, text.size() - offset);
        text.copy(buffer, take, offset);
        return take;
    };
    for (const XFileReplacement::Naming naming :
         {XFileReplacement::Naming::kFixed, XFileReplacement::Naming::kPrivate}) {
        SCOPED_TRACE(naming == XFileReplacement::Naming::kFixed ? "fixed name" : "private name");
        MakeFile("a.log", "earlier");
        reads = 0;
        XFileReplacement::ReplaceWhole(P("a.log"), content, naming);
        EXPECT_EQ(Content("a.log"), text);
        EXPECT_GT(reads, 2) << "the content is read in pieces";
        EXPECT_EQ(Names(), (std::set<std::string>{"a.log"}));

        MakeFile("a.log", "earlier");
        const XFileReplacement::Content failing = [&](std::size_t offset, char *buffer,
                                                      std::size_t capacity) {
            if (offset > 0)
                XException::Raise(5, "%s", "Input/output error");
            return content(offset, buffer, capacity);
        };
        const auto [message, code] =
            Thrown([&] { XFileReplacement::ReplaceWhole(P("a.log"), failing, naming); });
        EXPECT_EQ(message, "Input/output error");
        EXPECT_EQ(code, 5);
        EXPECT_EQ(Content("a.log"), "earlier");
        EXPECT_EQ(Names(), (std::set<std::string>{"a.log"}));
    }
}

// The patterns a run clears its folder with find the temporary names and none of the final ones,
// status files (whose names end in ".tmp" themselves) included.
TEST_F(XFileReplacementTest, LeftoverPatternsFindTemporaryNamesOnly) {
    for (const char *name : {"Students.rxf", "Students.rxf.tmp", "BridgeStatus.tmp", "finished_bridge.tmp",
                             "BridgeStatus.tmp.tmp-4242-0badf00d", "TVK-101-2026-01-05.log.tmp-7-12345678"})
        MakeFile(name, "x");
    auto found = [this](const XString &pattern) {
        std::set<std::string> names;
        XFolderIterator it(Spec(""), pattern.GetText(), XFolderIterator::kFiles);
        XFileSpec entry;
        for (bool has = it.First(entry); has; has = it.Next(entry))
            names.insert(entry.GetName());
        return names;
    };
    EXPECT_EQ(found(XFileReplacement::TemporaryPattern("*.rxf")), std::set<std::string>{"Students.rxf.tmp"});
    EXPECT_EQ(found(XFileReplacement::PrivateTemporaryPattern("*")),
              (std::set<std::string>{"BridgeStatus.tmp.tmp-4242-0badf00d",
                                     "TVK-101-2026-01-05.log.tmp-7-12345678"}));
}

} // namespace
