// The one way the program replaces a file whole. The new file is written under a temporary name in
// the final file's folder that no other file has at that moment (created exclusively, never through a
// link), written and synced through that one open file, closed with its close checked, renamed over
// the final name and then the folder is synced. A reader, or the next run after a crash, finds the
// earlier file or the new one complete, never one cut short, and nothing outside the folder is ever
// written through a name someone else put there.
//
// A set of files (the table step's) is written by its writers through XFile and put in place together
// by Commit; a single file is written from memory (the state file, the status files, the log's copy).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/win32file.h"
#include "xfilespec.h"
#include "xstring.h"

class XFile;

class XFileReplacement {
public:
    // Appended to a file's name while it is written by a run, which holds its folder alone.
    static constexpr const char *kTemporarySuffix = ".tmp";
    // Appended to a file's name, then the process number, "-" and eight hexadecimal digits, while a
    // command that shares the folder with others writes it.
    static constexpr const char *kPrivateSuffix = ".tmp-";

    // How a single file's temporary name is chosen.
    enum class Naming {
        // "<name>.tmp": a file of a run.
        kFixed,
        // "<name>.tmp-<process>-<random>", a name of this process alone; the file stays unnamed until
        // it is whole where the file system allows it (O_TMPFILE), so a command that dies there
        // leaves nothing behind. Any failure of that way (the open, the link, no /proc) falls back
        // to the named file.
        kPrivate,
    };
    // Whether a single file's folder is synced once it is in place, or by the caller's next write into
    // the same folder.
    enum class FolderSync { kNow, kByNextWrite };

    XFileReplacement() = default;
    ~XFileReplacement();
    XFileReplacement(const XFileReplacement &) = delete;
    XFileReplacement &operator=(const XFileReplacement &) = delete;

    // The temporary spec of a run's file: its name with kTemporarySuffix appended, codes kept.
    static XFileSpec TemporarySpec(const XFileSpec &file);
    // The pattern of the temporary names of a file written with Naming::kFixed, and of every private
    // temporary name (Naming::kPrivate) of a file whose name matches finalPattern. A run, which holds
    // its folder alone, removes whatever matches them when it starts: what a writer that died left.
    static XString TemporaryPattern(const XString &finalPattern);
    static XString PrivateTemporaryPattern(const XString &finalPattern);
    // The longest private temporary name of a file of this name: the one of the highest process
    // number the kernel can give.
    static XString LongestPrivateTemporaryName(const XString &name);

    // Opens file for writing under the temporary name of final and takes final into the set. The
    // name is created anew (a leftover of it, a link or anything else, is removed first). When the
    // writer closes the file, its open descriptor passes to the set, which syncs it in Commit. A file
    // named twice keeps one entry (the later write replaces the earlier one, as it would in place).
    // The set must outlive the file's close. Throws as XFile::Open.
    void Open(XFile &file, const XFileSpec &final);
    bool IsEmpty() const { return m_files.empty(); }
    int GetCount() const { return static_cast<int>(m_files.size()); }

    // Puts every file of the set in place, in the order they were added: each one's bytes are synced
    // first (through the descriptor that wrote them) and closed, then each is renamed over its final
    // name, then every folder that received one is synced once. The files must have been closed by
    // their writers. A failure throws XException naming the step and the file or folder (XFile's
    // texts of a failed sync and close); the files not yet in place are removed. The set is empty
    // afterwards.
    void Commit();
    // Removes the temporary files and empties the set; reports nothing.
    void Discard();

    // Replaces file with text, the way above. A failure throws XException naming the step and the
    // file, with the Win32 number as the code: "Could not create the file %s: %s", XFile's texts of a
    // failed write, sync or close (the temporary file), "Could not rename %s to %s: %s" or "Could
    // not sync the folder of %s after it was put in place: %s", each path as the spec holds it
    // (Windows-1252). Before the rename the temporary file is removed and the earlier file stays.
    static void ReplaceWhole(const XFileSpec &file, const XString &text, Naming naming = Naming::kFixed);
    // The same for a native (UTF-8) path and bytes; the texts name the native paths.
    static void ReplaceWhole(const std::string &path, const char *data, std::size_t size, Naming naming,
                             FolderSync sync = FolderSync::kNow);
    // The content of a file, read in pieces: copies up to capacity bytes from offset on into buffer
    // and returns how many, 0 at its end. It is read from offset 0 up, and once more from 0 when the
    // unnamed way gives up after writing. A read that fails throws; the file is then not replaced.
    using Content = std::function<std::size_t(std::size_t offset, char *buffer, std::size_t capacity)>;
    // The same for content read in pieces, so that a large file (the log's copy) never lies in memory
    // whole.
    static void ReplaceWhole(const std::string &path, const Content &content, Naming naming,
                             FolderSync sync = FolderSync::kNow);

    // Waits until the names in the folder have reached the disk; throws "Could not sync the folder
    // %s: %s" with the Win32 number as the code.
    static void SyncFolder(const XFileSpec &folder);

    // A small single file of a command that shares its folder with others, written ahead and put in
    // place later: Prepare writes and syncs its bytes in an unnamed file of the final file's folder
    // (O_TMPFILE), which nothing else can see or remove; Place then only links it under a private
    // name, renames it over the final name and, with FolderSync::kNow, syncs the folder, so that the
    // time a command must keep others out of the folder holds no file sync. Where the unnamed way is
    // not open, the bytes are kept and Place writes them the named way (Naming::kPrivate). Failures
    // throw as ReplaceWhole's; a Pending that is never placed leaves nothing behind.
    class Pending {
    public:
        Pending() = default;
        ~Pending();
        Pending(Pending &&other) noexcept;
        Pending &operator=(Pending &&other) noexcept;
        Pending(const Pending &) = delete;
        Pending &operator=(const Pending &) = delete;

    private:
        friend class XFileReplacement;
        std::string m_path;
        std::string m_bytes;
        // The unnamed file, written and synced; -1 when the bytes wait for the named way.
        int m_fd = -1;
    };
    static Pending Prepare(const std::string &path, const char *data, std::size_t size);
    // Puts the file in place; afterwards the Pending is empty. Placing an empty one does nothing.
    static void Place(Pending &pending, FolderSync sync);

private:
    struct Entry {
        XFileSpec file;
        XFileSpec temporary;
        // The written file, open until Commit syncs and closes it.
        win32::HANDLE handle = win32::INVALID_HANDLE_VALUE;
    };
    static void CloseQuietly(Entry &entry);
    std::vector<Entry> m_files;
};
