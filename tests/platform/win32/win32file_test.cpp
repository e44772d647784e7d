// The file, folder and search calls of the platform layer, on real files in a temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/win32/win32file.h"
#include "platform/win32/win32find.h"
#include "platform/win32/win32text.h"
#include "support/filetestfolder.h"

using namespace win32;

namespace {

// The tests hand W's UTF-16 paths to the calls under test, and use P's byte paths for the plain
// POSIX calls that prepare or inspect the same entries. A result is therefore checked by a way
// that does not pass through the layer itself.
class Win32FileTest : public FileTestFolder {
protected:
    // The UTF-16 form of a path below the temporary folder.
    std::u16string W(const std::string &relative) const { return Utf8ToUtf16(P(relative)); }
};

// One file goes through the dispositions in turn, so the order of the steps matters: CREATE_NEW
// makes it, a second CREATE_NEW is refused because of it, OPEN_ALWAYS finds the five bytes written
// before, and CREATE_ALWAYS leaves none.
TEST_F(Win32FileTest, CreationDispositionsAndTheirErrors) {
    const std::u16string path = W("a.txt");
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The last error has a meaning after a successful open too: success here says the file is new,
    // while the opens of an existing file below succeed with ERROR_ALREADY_EXISTS.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, "hello", 5, &written));
    EXPECT_EQ(written, 5u);
    ASSERT_TRUE(CloseHandle(h));
    EXPECT_EQ(Content("a.txt"), "hello");

    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);

    // OPEN_ALWAYS keeps the content and says the file was there.
    h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // A non-zero start shows that the upper half of the size is really written, not left alone for
    // a small file.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(h, &high), 5u);
    EXPECT_EQ(high, 0u);
    char buffer[16] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &read));
    EXPECT_EQ(std::string(buffer, read), "hello");
    // Reading at the end is a success with zero bytes. A caller's read loop has to stop on the
    // count, not on the return value.
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &read));
    EXPECT_EQ(read, 0u); // at the end
    // The handle was opened with GENERIC_READ alone, so the access asked for at the open decides,
    // whatever the file's own permissions allow.
    EXPECT_FALSE(WriteFile(h, "x", 1, &written));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(CloseHandle(h));

    // CREATE_ALWAYS empties an existing file.
    h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CloseHandle(h));
    EXPECT_EQ(Content("a.txt"), "");

    struct Case {
        std::string path;
        DWORD creation;
        DWORD error;
    } cases[] = {
        {"missing.txt", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"nofolder/x.txt", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"nofolder/x.txt", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"", OPEN_ALWAYS, ERROR_ACCESS_DENIED}, // the temporary folder itself
    };
    for (const Case &c : cases) {
        // An empty path in the table stands for the temporary folder itself. Opening a folder as a
        // file is refused with access denied, even for OPEN_ALWAYS, which would accept an existing
        // file.
        const std::u16string p = c.path.empty() ? Utf8ToUtf16(root) : W(c.path);
        EXPECT_EQ(CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ, c.creation, FILE_ATTRIBUTE_NORMAL),
                  INVALID_HANDLE_VALUE)
            << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// The moves build on one another in a file of ten bytes: 4 from the start, 2 further to 6, then 3
// back from the end to 7. Going back 8 from there would be -1 and is refused.
TEST_F(Win32FileTest, FilePointerMovesAndRefusesToGoBeforeTheStart) {
    MakeFile("p.txt", "0123456789");
    const std::u16string path = W("p.txt");
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
    EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_CURRENT), 6u);
    EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 7u);
    // INVALID_SET_FILE_POINTER can also be the low half of a valid position in a very large file,
    // so the last error is what identifies the failure.
    EXPECT_EQ(SetFilePointer(h, -8, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    char c = 0;
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(h, &c, 1, &read));
    EXPECT_EQ(c, '7'); // the refused move left the pointer where it was
    ASSERT_TRUE(CloseHandle(h));
}

// On Linux, /dev/full opens like a file and fails each write with ENOSPC, which gives a full disk
// without filling one. Systems without the device skip the test.
TEST_F(Win32FileTest, AWriteThatFindsNoRoomFailsWithDiskFull) {
    struct stat st;
    if (::stat("/dev/full", &st) != 0)
        GTEST_SKIP() << "no /dev/full";
    HANDLE h = CreateFileW(u"/dev/full", GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The count must be set to 0 by the failing write too, so a caller that adds up counts does
    // not use a stale number.
    DWORD written = 99;
    EXPECT_FALSE(WriteFile(h, "abc", 3, &written));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(written, 0u);
    ASSERT_TRUE(CloseHandle(h));
}

// Two opens are compatible only when each one's access is allowed by the other's share mode. The
// first half has a writer that shares nothing, the second has readers that share reading only.
TEST_F(Win32FileTest, SharingIsEnforcedAmongThisProcesssOpens) {
    MakeFile("s.txt", "x");
    const std::u16string path = W("s.txt");
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // A refused CREATE_ALWAYS must not have emptied the file behind the writer's back.
    ASSERT_TRUE(WriteFile(writer, "y", 1, nullptr));
    // Asked again after the write: had this refused open truncated the file, the content below
    // would be empty instead of "y".
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL),
              INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(writer));
    EXPECT_EQ(Content("s.txt"), "y");

    // Both readers ask for reading and share reading, so they coexist. The writer after them is
    // refused, because neither reader shares writing.
    HANDLE r1 =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    HANDLE r2 =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(r1, INVALID_HANDLE_VALUE);
    EXPECT_NE(r2, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL),
              INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(r1));
    EXPECT_TRUE(CloseHandle(r2));
}

// The steps depend on one another: the folder must hold the file when its removal is refused as
// not empty, and the file must be gone before the removal that succeeds.
TEST_F(Win32FileTest, FoldersAttributesAndDeletion) {
    const std::u16string dir = W("d");
    ASSERT_TRUE(CreateDirectoryW(dir.c_str()));
    EXPECT_FALSE(CreateDirectoryW(dir.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryW(W("x/y").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(dir.c_str()), FILE_ATTRIBUTE_DIRECTORY);
    // A final slash is accepted after a folder but not after a file, as the "d/f.txt/" check below
    // shows.
    EXPECT_EQ(GetFileAttributesW(W("d/").c_str()), FILE_ATTRIBUTE_DIRECTORY);

    MakeFile("d/f.txt", "f");
    const std::u16string file = W("d/f.txt");
    EXPECT_EQ(GetFileAttributesW(file.c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesW(W("d/f.txt/").c_str()), INVALID_FILE_ATTRIBUTES);
    // Two kinds of absence are told apart: a missing last name in an existing folder is
    // ERROR_FILE_NOT_FOUND, a missing folder on the way is ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(GetFileAttributesW(W("d/none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(W("none/none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    // FILE_ATTRIBUTE_NORMAL stands alone and means that no other attribute is set, so READONLY
    // replaces it rather than being added to it.
    EXPECT_EQ(GetFileAttributesW(file.c_str()), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(file.c_str()), FILE_ATTRIBUTE_NORMAL);

    EXPECT_FALSE(RemoveDirectoryW(dir.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    // The two removal calls do not stand in for each other: a file given to RemoveDirectoryW is
    // ERROR_DIRECTORY, a folder given to DeleteFileW is ERROR_ACCESS_DENIED.
    EXPECT_FALSE(RemoveDirectoryW(file.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_FALSE(DeleteFileW(dir.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(DeleteFileW(file.c_str()));
    EXPECT_FALSE(DeleteFileW(file.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(RemoveDirectoryW(dir.c_str()));
    EXPECT_FALSE(OnDisk("d"));
}

// Both links point into a folder with content, so a deletion that followed one of them would show
// as a lost "keep.txt" at the end.
TEST_F(Win32FileTest, DeletionRemovesALinkNotItsTarget) {
    ASSERT_EQ(::mkdir(P("target").c_str(), 0777), 0);
    MakeFile("target/keep.txt", "keep");
    ASSERT_EQ(::symlink(P("target").c_str(), P("dirlink").c_str()), 0);
    ASSERT_EQ(::symlink(P("target/keep.txt").c_str(), P("filelink").c_str()), 0);

    // A link to a folder carries the reparse flag without the directory flag, so code that
    // descends into directories by that flag does not walk through links. With a final slash the
    // path means the target, and the answer changes to a plain folder.
    EXPECT_EQ(GetFileAttributesW(W("dirlink").c_str()), FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(GetFileAttributesW(W("dirlink/").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    // Since the link is no folder, RemoveDirectoryW refuses it; DeleteFileW below is the call that
    // removes it.
    EXPECT_FALSE(RemoveDirectoryW(W("dirlink").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    // Making a link read-only must not touch its target.
    ASSERT_TRUE(SetFileAttributesW(W("filelink").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(W("target/keep.txt").c_str()), FILE_ATTRIBUTE_NORMAL);

    ASSERT_TRUE(DeleteFileW(W("dirlink").c_str()));
    ASSERT_TRUE(DeleteFileW(W("filelink").c_str()));
    EXPECT_FALSE(OnDisk("dirlink"));
    EXPECT_FALSE(OnDisk("filelink"));
    EXPECT_EQ(Content("target/keep.txt"), "keep");
}

// The type of an entry is its own, from its status: a link is a link whatever it points at (a folder,
// a file, nothing), a FIFO is looked at without being opened, so nothing waits for its other end. The
// count of names comes from the same status: a file with a second name (a hard link) says so, under
// either name.
TEST_F(Win32FileTest, EntryTypeIsTheEntrysOwnAndNothingIsOpened) {
    MakeFolder("folder");
    MakeFile("file", "x");
    MakeFile("shared", "s");
    // The hard link gives one file two names, so both rows expect a count of 2. The symbolic link
    // to it made below is an entry of its own with a count of 1.
    ASSERT_EQ(::link(P("shared").c_str(), P("second name").c_str()), 0);
    ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0666), 0);
    ASSERT_EQ(::symlink(P("folder").c_str(), P("folderlink").c_str()), 0);
    ASSERT_EQ(::symlink(P("file").c_str(), P("filelink").c_str()), 0);
    ASSERT_EQ(::symlink(P("missing").c_str(), P("dangling").c_str()), 0);
    ASSERT_EQ(::symlink(P("shared").c_str(), P("sharedlink").c_str()), 0);
    struct Case {
        std::string name;
        EntryType type;
        DWORD error; // the last error afterwards
        DWORD names; // the entry's names; a folder's count is the file system's, and not compared
    };
    // Marks the rows whose count is left out of the comparison. It is the largest DWORD, which no
    // row expects as a real count.
    const DWORD anyCount = ~DWORD(0);
    const Case cases[] = {
        {"folder", EntryType::kFolder, ERROR_SUCCESS, anyCount},
        {"file", EntryType::kFile, ERROR_SUCCESS, 1},
        {"shared", EntryType::kFile, ERROR_SUCCESS, 2},
        {"second name", EntryType::kFile, ERROR_SUCCESS, 2},
        {"fifo", EntryType::kSpecial, ERROR_SUCCESS, 1},
        {"folderlink", EntryType::kLink, ERROR_SUCCESS, 1},
        {"filelink", EntryType::kLink, ERROR_SUCCESS, 1},
        {"dangling", EntryType::kLink, ERROR_SUCCESS, 1},
        // The link's own count, not that of the file it points at.
        {"sharedlink", EntryType::kLink, ERROR_SUCCESS, 1},
        // A final "/" names what the link points at.
        {"folderlink/", EntryType::kFolder, ERROR_SUCCESS, anyCount},
        {"missing", EntryType::kMissing, ERROR_FILE_NOT_FOUND, 0},
        {"missing/inner", EntryType::kMissing, ERROR_PATH_NOT_FOUND, 0},
        {"file/inner", EntryType::kMissing, ERROR_PATH_NOT_FOUND, 0},
        {std::string(300, 'n'), EntryType::kUnknown, ERROR_FILENAME_EXCED_RANGE, 0},
    };
    for (const Case &c : cases) {
        // Shortens the 300-character name in failure output. That name is over the usual limit of
        // 255 bytes, so its row expects kUnknown with its own error and not kMissing.
        SCOPED_TRACE(c.name.substr(0, 20));
        // A failure is planted first, so the rows expecting ERROR_SUCCESS prove that the call
        // clears the last error rather than leaving it alone.
        SetLastError(ERROR_GEN_FAILURE);
        EXPECT_EQ(GetEntryType(W(c.name).c_str()), c.type);
        EXPECT_EQ(GetLastError(), c.error);
        // The count is optional, and asking for it must not change the type. Starting at 77 shows
        // that a missing entry sets it to 0.
        DWORD names = 77;
        EXPECT_EQ(GetEntryType(W(c.name).c_str(), &names), c.type);
        if (c.names != anyCount) {
            EXPECT_EQ(names, c.names);
        }
    }
    // An empty path is reported as missing and is not taken for the current folder.
    EXPECT_EQ(GetEntryType(u""), EntryType::kMissing);
}

// The final path of an entry has every link on the way resolved; the entry must be there.
TEST_F(Win32FileTest, FinalPathResolvesTheLinksOnTheWay) {
    MakeFolder("real");
    MakeFolder("real/inner");
    ASSERT_EQ(::symlink(P("real").c_str(), P("linked").c_str()), 0);
    // The temporary folder itself may lie below a link of the machine's, which is resolved too.
    char *resolvedRoot = ::realpath(root.c_str(), nullptr);
    ASSERT_NE(resolvedRoot, nullptr);
    // Built from the resolved root, so the comparison also holds where the temporary folder is
    // reached through a link. "linked" must have become "real" in the answer.
    const std::string expected = std::string(resolvedRoot) + "/real/inner";
    std::free(resolvedRoot);
    std::u16string finalPath;
    ASSERT_TRUE(GetFinalPathNameW(W("linked/inner").c_str(), finalPath));
    EXPECT_EQ(Utf16ToUtf8(finalPath), expected);
    // The dots are resolved along with the link: "linked/inner/../inner/." ends at the same folder
    // and gives the same text.
    ASSERT_TRUE(GetFinalPathNameW(W("linked/inner/../inner/.").c_str(), finalPath));
    EXPECT_EQ(Utf16ToUtf8(finalPath), expected);

    // A known value shows that both failing calls leave the caller's string as it was.
    finalPath = u"kept";
    EXPECT_FALSE(GetFinalPathNameW(W("linked/missing").c_str(), finalPath));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(GetFinalPathNameW(W("missing/inner").c_str(), finalPath));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(finalPath, u"kept");
}

// A rename keeps an existing target unless asked to replace it; write-through also syncs the folder.
TEST_F(Win32FileTest, MoveFileKeepsOrReplacesTheTarget) {
    struct Case {
        DWORD flags;
        bool ok;
        DWORD error;
        const char *target; // the target's content afterwards
    };
    // The flags are independent: write-through alone does not permit replacing, and added to the
    // replace flag it changes nothing in the outcome.
    const Case cases[] = {
        {0, false, ERROR_ALREADY_EXISTS, "old"},
        {MOVEFILE_WRITE_THROUGH, false, ERROR_ALREADY_EXISTS, "old"},
        {MOVEFILE_REPLACE_EXISTING, true, ERROR_SUCCESS, "new"},
        {MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, true, ERROR_SUCCESS, "new"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        // Both files are made anew for each row, because a successful row has used up the source
        // and changed the target.
        MakeFile("from.txt", "new");
        MakeFile("to.txt", "old");
        EXPECT_EQ(MoveFileExW(W("from.txt").c_str(), W("to.txt").c_str(), c.flags), c.ok);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(Content("to.txt"), c.target);
        // The source is gone exactly when the move succeeded; a refused move must leave both files
        // in place.
        EXPECT_EQ(GetFileAttributesW(W("from.txt").c_str()) != INVALID_FILE_ATTRIBUTES, !c.ok);
        // Clears the source that a refused move left behind. After a successful move there is
        // nothing to remove, and the result is not looked at.
        unlink(P("from.txt").c_str());
    }
    MakeFile("from.txt", "moved");
    EXPECT_TRUE(MoveFileExW(W("from.txt").c_str(), W("fresh.txt").c_str(), MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(Content("fresh.txt"), "moved");
    EXPECT_FALSE(MoveFileExW(W("missing.txt").c_str(), W("other.txt").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    HANDLE h = CreateFileW(W("fresh.txt").c_str(), GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FlushFileBuffers(h));
    ASSERT_TRUE(CloseHandle(h));
    EXPECT_FALSE(FlushFileBuffers(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Win32FileTest, NamesReachTheDiskAsUtf8) {
    // "é" (U+00E9) is the bytes C3 A9 in the name on disk.
    const std::u16string path = Utf8ToUtf16(root) + u"/caf\u00e9.txt";
    // CREATE_NEW makes sure that this call itself puts the name on disk, so the byte check that
    // follows sees the layer's own conversion.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(h));
    EXPECT_TRUE(OnDisk("caf\xC3\xA9.txt"));
    WIN32_FIND_DATAW data;
    // The search goes the other way, from UTF-8 on disk to UTF-16 in the result. "CAF" matches
    // "caf" by ASCII folding, and the star takes the accented letter, which would not be folded.
    HANDLE search = FindFirstFileW((Utf8ToUtf16(root) + u"/CAF*").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(data.cFileName), u"caf\u00e9.txt");
    EXPECT_TRUE(FindClose(search));
}

// Turns a whole search into names in the order found, with "/" added for the directory flag and
// "@" for the reparse flag. A search that cannot start gives an empty list, so the callers check
// the errors of failed searches separately.
std::vector<std::string> FindAll(const std::u16string &pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    // The first match is already in data when the search opens, so the body runs before the first
    // FindNextFileW; a plain while loop on that call would lose it.
    do {
        std::string name = Utf16ToUtf8(data.cFileName);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            name += "/";
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            name += "@";
        names.push_back(name);
    } while (FindNextFileW(search, &data));
    // FindNextFileW returns false both at the end and on a failure, and the last error tells
    // which. It is read before FindClose, which may set it anew.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(search));
    return names;
}

TEST_F(Win32FileTest, SearchesListSortedMatchesIgnoringAsciiCase) {
    MakeFile("b.rdu", "1");
    MakeFile("A.RDU", "22");
    MakeFile("c.txt", "");
    MakeFile("noext", "");
    ASSERT_EQ(::mkdir(P("sub.rdu").c_str(), 0777), 0);
    ASSERT_EQ(::symlink(P("sub.rdu").c_str(), P("z.rdu").c_str()), 0);

    using Names = std::vector<std::string>;
    // "A.RDU" matches the lower-case pattern. The link "z.rdu" gets "@" without "/", so the search
    // reports the link and not the folder it points at.
    EXPECT_EQ(FindAll(W("*.rdu")), (Names{"A.RDU", "b.rdu", "sub.rdu/", "z.rdu@"}));
    // "*.*" matches names without a dot as well, such as "noext", and brings in the two dot
    // entries, which a caller walking the tree has to skip. "noext.*" below follows the same rule.
    EXPECT_EQ(FindAll(W("*.*")),
              (Names{"./", "../", "A.RDU", "b.rdu", "c.txt", "noext", "sub.rdu/", "z.rdu@"}));
    EXPECT_EQ(FindAll(W("?.txt")), (Names{"c.txt"}));
    EXPECT_EQ(FindAll(W("noext.*")), (Names{"noext"}));

    WIN32_FIND_DATAW data;
    EXPECT_EQ(FindFirstFileW(W("*.none").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW(W("missing/*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    // The listing was taken whole: deleting every match while walking still visits each one once.
    HANDLE search = FindFirstFileW(W("*.rdu").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // The first match in sorted order is "A.RDU", whose content "22" is two bytes long.
    EXPECT_EQ(data.nFileSizeLow, 2u);
    int visited = 0;
    do {
        ++visited;
        const std::u16string name = Utf8ToUtf16(root) + u"/" + data.cFileName;
        // The folder is left alone, but the link to it lacks the directory flag and is deleted
        // like a file. That is why four entries are visited while "sub.rdu" is still there
        // afterwards.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            EXPECT_TRUE(DeleteFileW(name.c_str()));
        }
    } while (FindNextFileW(search, &data));
    EXPECT_TRUE(FindClose(search));
    EXPECT_EQ(visited, 4);
    EXPECT_TRUE(OnDisk("sub.rdu"));
    EXPECT_FALSE(OnDisk("b.rdu"));
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

// The pattern has to cover the whole name: "*.rdu" does not accept "x.rdux". A question mark takes
// exactly one character, so "a?c" refuses "ac", while a star may take none, so "*" accepts the
// empty name.
TEST(Win32MatchFileName, WildcardsAndAsciiCase) {
    struct Case {
        const char16_t *pattern;
        const char16_t *name;
        bool match;
    } cases[] = {
        {u"*.rdu", u"Update 20240101.RDU", true},
        {u"*.rdu", u"x.rdux", false},
        {u"AATP*", u"aatp01", true},
        {u"a?c", u"abc", true},
        {u"a?c", u"ac", false},
        {u"*", u"", true},
        {u"*a*b", u"xxaxxbxxb", true},
        {u"*a*b", u"xxaxxbxxc", false},
        {u"\u00c9*", u"\u00e9t\u00e9", false}, // only ASCII letters fold
        {u"*.*", u"plain", true},
    };
    // In "*a*b" against "xxaxxbxxb" the second star cannot stop at the first "b", because "xxb"
    // would be left over. It has to be extended to the last one, so the matcher needs to go back
    // to a star after a partial match.
    for (const Case &c : cases) {
        EXPECT_EQ(MatchFileName(c.pattern, c.name), c.match)
            << Utf16ToUtf8(c.pattern) << " / " << Utf16ToUtf8(c.name);
    }
}

// Whether another process holds a lock on a range of a file: a child process takes a read lock with
// fcntl and keeps it until the test closes the pipe it waits at. A lock of this process is not seen
// (POSIX keeps locks per process), nor one outside the range; nothing is waited for at a FIFO.
TEST_F(Win32FileTest, ALockOfAnotherProcessOnARangeIsSeenAndOneOfThisProcessIsNot) {
    MakeFile("db", "x");
    const std::u16string path = W("db");
    // Runs one round with a child process that locks the given range, and returns what this
    // process is told about the fixed range of 512 bytes at 0x40000000. The child is ended and
    // waited for before the return, so no lock of one round reaches the next.
    auto othersLock = [&](off_t start, off_t length) {
        bool locked = false;
        // Two pipes put the processes in step: the child reports on "ready" once it has tried to
        // lock, and the parent lets it go by closing its end of "release".
        int release[2];
        int ready[2];
        if (::pipe(release) != 0 || ::pipe(ready) != 0) {
            ADD_FAILURE() << "no pipe";
            return false;
        }
        const pid_t child = ::fork();
        // The child first closes its copy of the writing end of "release"; with that copy open,
        // its later read would not see the end of the pipe. It leaves through _exit, so it neither
        // returns into the test nor runs the parent's exit handlers.
        if (child == 0) {
            ::close(release[1]);
            // Opened for reading, which is enough for a read lock; a write lock would need a
            // descriptor open for writing.
            const int fd = ::open(P("db").c_str(), O_RDONLY);
            struct flock lock = {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = start;
            lock.l_len = length;
            // F_SETLK fails at once instead of waiting when the range is taken. The outcome is
            // sent as a character, so a child that got no lock is told apart from one that holds
            // it.
            const char held = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
            (void)!::write(ready[1], &held, 1);
            // Blocks here to keep the lock, since the kernel drops it when the process ends. No
            // byte is ever sent: the read returns when the parent closes the pipe.
            char end;
            (void)!::read(release[0], &end, 1);
            ::_exit(0);
        }
        ::close(release[0]);
        ::close(ready[1]);
        char held = '0';
        // Waits until the child has tried its lock. Without this the question below could be asked
        // too early and find nothing.
        EXPECT_EQ(::read(ready[0], &held, 1), 1);
        EXPECT_EQ(held, '1');
        // The return value says whether the question could be answered at all; the answer itself
        // is in locked.
        EXPECT_TRUE(IsLockedByAnotherProcess(path.c_str(), 0x40000000, 512, &locked));
        ::close(release[1]);
        ::close(ready[0]);
        // The wait collects the child and makes sure that its lock is gone.
        int status = 0;
        ::waitpid(child, &status, 0);
        return locked;
    };
    // The range asked about runs from 0x40000000 to 0x400001FF. The first lock covers all but its
    // first two bytes and the second a single byte inside it, so any overlap counts. The third
    // starts at 0x40000200, the first byte after it. The file has one byte, but locks may lie
    // beyond its end.
    EXPECT_TRUE(othersLock(0x40000002, 510));
    EXPECT_TRUE(othersLock(0x40000001, 1));
    EXPECT_FALSE(othersLock(0x40000200, 10)) << "a lock beyond the range";

    // Set to true before each question, so the false expected afterwards must have been written by
    // the call.
    bool locked = true;
    EXPECT_TRUE(IsLockedByAnotherProcess(path.c_str(), 0x40000000, 512, &locked));
    EXPECT_FALSE(locked) << "no lock at all";
    // The descriptor stays open across the question, because closing it would give up the lock and
    // leave nothing to ignore. It is a write lock on exactly the range asked about, the strongest
    // case for one that must not be reported.
    const int own = ::open(P("db").c_str(), O_RDWR);
    ASSERT_GE(own, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000000;
    lock.l_len = 512;
    ASSERT_EQ(::fcntl(own, F_SETLK, &lock), 0);
    locked = true;
    EXPECT_TRUE(IsLockedByAnotherProcess(path.c_str(), 0x40000000, 512, &locked));
    EXPECT_FALSE(locked) << "this process's own lock";
    ::close(own);

    // A missing file is a failure with its own error, not an answer of "not locked"; a caller has
    // to check the return value before it uses locked.
    EXPECT_FALSE(IsLockedByAnotherProcess(W("missing").c_str(), 0, 1, &locked));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);
    // No process has the other end of the FIFO open, so an ordinary blocking open for reading
    // would hang the test here. The call has to fail instead.
    EXPECT_FALSE(IsLockedByAnotherProcess(W("fifo").c_str(), 0, 1, &locked));
    EXPECT_EQ(GetLastError(), ERROR_OPEN_FAILED);
}

} // namespace
