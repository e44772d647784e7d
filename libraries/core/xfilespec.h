// The name of one file or one folder: a native path in the ANSI code page ("/" separator; a folder
// spec ends in "/" and has no name), kept within the 261 characters the stored files and the
// platform's path buffers are sized for, and the file-system operations the program needs on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "xobject.h"
#include "xstring.h"

// Watches a long deletion: told after each deleted file, and at most every 125 ms asked whether to
// cancel, so a caller can show progress without slowing the walk down.
class XDeleteProgress {
public:
    virtual ~XDeleteProgress();
    int GetCount() const { return m_count; }
    // Counts one deleted file; true when the deletion is to stop.
    bool FileDeleted();

protected:
    // Told the count of deleted files so far; returns true to cancel.
    virtual bool Report(int count) = 0;

private:
    int m_count = 0;
    bool m_reported = false;
    std::chrono::steady_clock::time_point m_lastReport;
};

// A four-character type or creator code carried with a path, e.g. MakeFileCode("TEXT").
constexpr int MakeFileCode(const char (&code)[5]) {
    return static_cast<int>((static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
                            (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
                            (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])));
}

class XDateTime;

class XFileSpec : public XObject {
public:
    // The longest path kept, and the room rule of SetName: a name may fill up to this many
    // characters after the position of the last separator.
    static constexpr int kMaxPathLength = 261;
    static constexpr int kNameRoom = 260;

    // The code a spec carries when none is given.
    static constexpr int kUnknownCode = MakeFileCode("????");
    static constexpr int kAnyCode = kUnknownCode;
    // The codes the export writer gives its text files.
    static constexpr int kTextType = MakeFileCode("TEXT");
    static constexpr int kTextCreator = MakeFileCode("ttxt");

    // Empty path, no name.
    explicit XFileSpec(int type = kUnknownCode, int creator = kUnknownCode);
    // SetPath(path).
    XFileSpec(const char *path, int type = kUnknownCode, int creator = kUnknownCode);
    XFileSpec(const XFileSpec &other);
    XFileSpec &operator=(const XFileSpec &other);
    ~XFileSpec() override;

    // Null empties the spec. A path beginning with "." is refused ("No support for relative paths"),
    // as is one longer than kMaxPathLength; the spec is then unchanged. The name is the text after
    // the last "/", or the whole text when there is no "/"; a path ending in "/" is a folder spec.
    void SetPath(const char *path);
    const char *GetPath() const { return m_path; }
    int GetLength() const { return m_length; }
    bool IsEmpty() const { return m_length == 0; }
    // The file name, or null for a folder spec.
    const char *GetName() const { return m_name < 0 ? nullptr : m_path + m_name; }
    bool IsFolder() const { return m_name < 0; }
    int GetType() const { return m_type; }
    int GetCreator() const { return m_creator; }
    void SetType(int type) { m_type = type; }
    void SetCreator(int creator) { m_creator = creator; }

    // The folder spec of the folder holding this file, or of the folder above this folder; empty
    // when there is none ("/" has no parent).
    XFileSpec GetParent() const;
    // The text after the last "." of the name, or null (no name, or no "." in it).
    const char *GetExtension() const;
    // Replaces the name (everything after the last "/"), or appends "/" and the name when the path
    // has no "/". Null removes the name. A name longer than its room throws "Appended length (%u)
    // would make path length exceed maximum %u." and leaves the spec unchanged.
    void SetName(const char *name);
    void SetName(const XString &name) { SetName(name.GetText()); }
    // SetName(name), then MakeFolder().
    void AppendFolder(const char *name);
    // Appends "/" unless the path ends in one (an empty path becomes "/"): the spec becomes a folder
    // spec.
    void MakeFolder();
    // Drops the last component (a folder spec becomes that of its parent); false when nothing is
    // left, and the spec is then empty.
    bool StripLast();

    // The spec with a time stamp put before the extension of its name: "_" and the time as
    // YYYYMMDDHHNNSS (24-hour); a final ".noindex" stays last; when the name already holds "_" and
    // the current year and month, everything from there on gives way to the new stamp. A folder spec
    // comes back unchanged. The first form stamps the current local time.
    XFileSpec MakeDatedName() const;
    XFileSpec MakeDatedName(const XDateTime &now) const;

    // False for an empty path; true when the entry's attributes can be read (a symbolic link counts
    // as existing, whatever it points at).
    bool Exists() const;
    // Nothing when the path exists. A folder spec is created with every missing folder above it; a
    // file spec is created empty (its folder must exist). Failures throw XException.
    void Create() const;
    // Nothing when the path does not exist. A file (or a symbolic link, also one named by a folder
    // spec, whatever it leads to) is removed; a file with another name (a hard link) loses only this
    // name and keeps its mode; a folder is emptied (DeleteContents) and removed. A folder that DeleteContents
    // left holding only sub-folders whose names begin with "." (directly or in sub-folders kept for
    // them) stays, and that is no failure; a folder that cannot be removed for any other reason
    // throws XException with the Win32 number. Returns false when progress cancelled the deletion.
    bool Delete(XDeleteProgress *progress = nullptr) const;
    // On a folder spec: deletes the files (never sub-folders) whose names match pattern, ignoring
    // ASCII case. Stops at the first failure, throwing; false when cancelled.
    bool DeleteFiles(const char *pattern = "*.*", XDeleteProgress *progress = nullptr) const;
    // On a folder spec: deletes every file and every sub-folder with its content, except the
    // sub-folders whose names begin with "." (and the sub-folders that stay only for those); false
    // when cancelled.
    bool DeleteContents(XDeleteProgress *progress = nullptr) const;

    // The path as the file-system calls take it (UTF-16). It is the narrow path's, except for an
    // entry that a folder search found under a name with no Windows-1252 form: the narrow path shows
    // such a name with "?", and only the real one finds the entry on disk. Name edits keep it in step.
    std::u16string SystemPath() const;
    // For XFolderIterator: the real path of an entry it found; kept only where it differs from the
    // narrow path's.
    void SetSystemPath(const std::u16string &path);

private:
    void DeriveName();
    // SystemPath without the final "/" of a folder spec, the form the folder calls take.
    std::u16string SystemFolderPath() const;

    char m_path[kMaxPathLength + 1];
    int m_length;
    int m_name; // offset of the name in m_path, -1 for a folder spec
    int m_type;
    int m_creator;
    // Empty while the narrow path names the entry (see SystemPath).
    std::u16string m_systemPath;
};
