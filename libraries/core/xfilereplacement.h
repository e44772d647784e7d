// Files that replace their earlier versions whole. Each is written under a temporary name beside
// its final one ("<name>.tmp"); Commit syncs every one of them, renames each into place and then
// syncs each folder once, so a reader, or the next run after a crash, finds the earlier file or the
// new one complete, never one cut short. Whatever is not in place when the set is given up (a
// failed run) is removed.
#pragma once

#include <vector>

#include "xfilespec.h"

class XFileReplacement {
public:
    // Appended to a file's name while it is written.
    static constexpr const char *kTemporarySuffix = ".tmp";

    XFileReplacement() = default;
    ~XFileReplacement();
    XFileReplacement(const XFileReplacement &) = delete;
    XFileReplacement &operator=(const XFileReplacement &) = delete;

    // The temporary spec of a file: its name with kTemporarySuffix appended, codes kept.
    static XFileSpec TemporarySpec(const XFileSpec &file);

    // Takes the file into the set and returns the spec to write it under. A file named twice keeps
    // one entry (the later write replaces the earlier one, as it would in place).
    XFileSpec Add(const XFileSpec &file);
    bool IsEmpty() const { return m_files.empty(); }
    int GetCount() const { return static_cast<int>(m_files.size()); }

    // Puts every file of the set in place, in the order they were added: each one's bytes are synced
    // first, then each is renamed over its final name, then every folder that received one is
    // synced. The files must be closed. A failure throws XException naming the step and the file
    // or folder; the files not yet in place are removed. The set is empty afterwards.
    void Commit();
    // Removes the temporary files and empties the set; reports nothing.
    void Discard();

    // Waits until the bytes of the closed file at spec have reached the disk; throws "Could not
    // sync the file %s: %s" with the Win32 number as the code.
    static void SyncFile(const XFileSpec &spec);
    // Waits until the names in the folder have reached the disk; throws "Could not sync the folder
    // %s: %s" with the Win32 number as the code.
    static void SyncFolder(const XFileSpec &folder);

private:
    struct Entry {
        XFileSpec file;
        XFileSpec temporary;
    };
    std::vector<Entry> m_files;
};
