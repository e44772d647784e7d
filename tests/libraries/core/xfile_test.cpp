// XFile on real files in a temporary folder: open modes, the read window, counters and failures.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/stat.h>

#include "libraries/core/xexception.h"
#include "libraries/core/xfile.h"
#include "libraries/core/xfilespec.h"
#include "libraries/core/xtextfile.h"
#include "platform/win32/win32error.h"
#include "support/exceptiontext.h"
#include "support/filetestfolder.h"

namespace {

using testsupport::Thrown;

std::string ReadAll(XFile &file, unsigned chunk) {
    std::string all;
    std::string buffer(chunk, '\0');
    for (;;) {
        unsigned count = chunk;
        file.Read(&buffer[0], count);
        if (count == 0)
            return all;
        all.append(buffer, 0, count);
    }
}

using XFileTest = FileTestFolder;

TEST_F(XFileTest, ModesCreateEmptyKeepAndAppend) {
    const XFileSpec spec(P("a/b/c.txt").c_str());
    XFile file;
    file.Open(spec, XFile::kWrite, false); // creates a and a/b
    EXPECT_TRUE(IsFolderOnDisk("a/b"));
    file.Write("abc");
    file.Write(XString("de"));
    EXPECT_EQ(file.GetPosition(), 5);
    EXPECT_EQ(file.GetKnownSize(), 5);
    EXPECT_EQ(file.Tell(), 5);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Content("a/b/c.txt"), "abcde");

    file.Open(spec, XFile::kWrite | XFile::kAppend, false); // keeps it, writes at its end
    EXPECT_EQ(file.GetPosition(), 5);
    EXPECT_EQ(file.GetKnownSize(), 5);
    file.Write("fg");
    EXPECT_EQ(file.GetKnownSize(), 7);
    file.Close();
    EXPECT_EQ(Content("a/b/c.txt"), "abcdefg");

    file.Open(spec, XFile::kRead, false);
    EXPECT_EQ(file.GetKnownSize(), 7);
    EXPECT_EQ(file.GetSize(), 7);
    file.Seek(XFile::kFromEnd, -2);
    EXPECT_EQ(file.Tell(), 5);
    file.Close();

    file.Open(spec, XFile::kWrite, false); // empties it
    file.Close();
    EXPECT_EQ(Content("a/b/c.txt"), "");

    // A missing file opened for reading is created empty and reads nothing.
    file.Open(XFileSpec(P("new/missing.txt").c_str()), XFile::kRead, true);
    EXPECT_TRUE(OnDisk("new/missing.txt"));
    char c;
    unsigned count = 1;
    file.Read(&c, count);
    EXPECT_EQ(count, 0u);
}

TEST_F(XFileTest, BufferedReadsRefillTheWindowEvery1024Bytes) {
    std::string content;
    for (int i = 0; i < 3000; ++i)
        content += static_cast<char>('a' + i % 26);
    MakeFile("big.txt", content);
    XFile file;
    file.Open(XFileSpec(P("big.txt").c_str()), XFile::kRead, true);
    std::set<int> windows;
    std::string read;
    for (;;) {
        char c;
        unsigned count = 1;
        file.Read(&c, count);
        if (count == 0)
            break;
        read += c;
        windows.insert(file.GetWindowStart());
    }
    EXPECT_EQ(read, content);
    EXPECT_EQ(windows, (std::set<int>{0, 1024, 2048}));
    EXPECT_EQ(file.GetPosition(), 3000);

    // Back to the start: a read larger than the window goes straight to the destination, and one
    // that starts inside the window takes its bytes first.
    file.Close();
    file.Open(XFileSpec(P("big.txt").c_str()), XFile::kRead, true);
    std::string part(10, '\0');
    unsigned count = 10;
    file.Read(&part[0], count);
    EXPECT_EQ(part, content.substr(0, 10));
    EXPECT_EQ(ReadAll(file, 2000), content.substr(10));
}

TEST_F(XFileTest, StepBackRereadsTheSameByte) {
    MakeFile("s.txt", "xyz");
    for (bool buffered : {true, false}) {
        XFile file;
        file.Open(XFileSpec(P("s.txt").c_str()), XFile::kRead, buffered);
        char c = 0;
        unsigned count = 1;
        file.StepBack(); // at the start: nothing
        file.Read(&c, count);
        file.Read(&c, count);
        EXPECT_EQ(c, 'y');
        file.StepBack();
        EXPECT_EQ(file.GetPosition(), 1);
        file.Read(&c, count);
        EXPECT_EQ(c, 'y') << buffered;
        EXPECT_EQ(ReadAll(file, 1), "z") << buffered;
    }
}

TEST_F(XFileTest, OpenFailuresLeaveTheFileClosed) {
    MakeFolder("dir");
    XFile file;
    EXPECT_EQ(Thrown([&] { file.Open(XFileSpec(P("dir/").c_str()), XFile::kRead, false); }),
              std::make_pair("Can't open non-file: " + P("dir/"), 0));
    EXPECT_EQ(Thrown([&] { file.Open(XFileSpec(P("dir").c_str()), XFile::kRead, true); }),
              std::make_pair("Could not open file ( 5 ): " + P("dir"), 0));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetMode(), 0);
    EXPECT_EQ(file.GetLastError(), 5);

    // A writer shares the file with nobody.
    XFile writer;
    writer.Open(XFileSpec(P("shared.txt").c_str()), XFile::kWrite, false);
    EXPECT_EQ(Thrown([&] { file.Open(XFileSpec(P("shared.txt").c_str()), XFile::kRead, false); }).first,
              "Could not open file ( 32 ): " + P("shared.txt"));

    // 259 characters and the terminator fill the 260 units of the conversion; one more does not fit.
    XFileSpec fits(P().c_str());
    fits.SetName(std::string(259 - P().size(), 'f').c_str());
    ASSERT_EQ(fits.GetLength(), 259);
    file.Open(fits, XFile::kWrite, false);
    file.Close();
    XFileSpec tooLong(P().c_str());
    tooLong.SetName(std::string(260 - P().size(), 'f').c_str());
    EXPECT_EQ(Thrown([&] { file.Open(tooLong, XFile::kWrite, false); }),
              std::make_pair("Could not open file ( 206 ): " + std::string(tooLong.GetPath()), 0));
}

TEST_F(XFileTest, AWriteThatCannotFinishFails) {
    struct stat st;
    if (::stat("/dev/full", &st) != 0)
        GTEST_SKIP() << "no /dev/full";
    XFile file;
    file.Open(XFileSpec("/dev/full"), XFile::kWrite, false);
    EXPECT_EQ(Thrown([&] { file.Write("row\r\n"); }),
              std::make_pair(
                  std::string("Error writing to file: /dev/full: There is not enough space on the disk."),
                  static_cast<int>(win32::ERROR_DISK_FULL)));
    EXPECT_EQ(file.GetPosition(), 0); // nothing counted as written
    EXPECT_EQ(file.GetLastError(), 112);
}

// A sync is told in its own words, with the reason, unless the bytes it must first hand to the system
// cannot be written: that is a failed write. Devices take no sync (EINVAL); /dev/full takes no bytes.
TEST_F(XFileTest, ASyncThatFailsIsToldAsASyncAndItsUnwrittenBytesAsAWrite) {
    struct stat st;
    if (::stat("/dev/full", &st) != 0 || ::stat("/dev/null", &st) != 0)
        GTEST_SKIP() << "no /dev/full or /dev/null";
    struct Case {
        const char *path;
        bool buffered; // a text file: its bytes wait in the write buffer until the sync
        std::string text;
        int code;
    };
    const Case cases[] = {
        {"/dev/null", false, "Could not sync the file /dev/null: The parameter is incorrect.",
         static_cast<int>(win32::ERROR_INVALID_PARAMETER)},
        {"/dev/null", true, "Could not sync the file /dev/null: The parameter is incorrect.",
         static_cast<int>(win32::ERROR_INVALID_PARAMETER)},
        {"/dev/full", true, "Error writing to file: /dev/full: There is not enough space on the disk.",
         static_cast<int>(win32::ERROR_DISK_FULL)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.buffered ? " through the write buffer" : ""));
        XFile plain;
        XTextFile text('\t', "", "", "", XTextFile::kNoConversion);
        XFile &file = c.buffered ? static_cast<XFile &>(text) : plain;
        file.Open(XFileSpec(c.path), XFile::kWrite, false);
        file.Write("row\r\n");
        EXPECT_EQ(Thrown([&] { file.Sync(); }), std::make_pair(c.text, c.code));
        EXPECT_EQ(file.GetLastError(), c.code);
    }
}

} // namespace
