// Walks the entries of one folder whose names match a pattern (ASCII case ignored): its files and,
// on request, its sub-folders. The folder is listed whole when the walk starts, so the entries may
// be deleted while it runs.
#pragma once

#include <string>

#include "platform/win32/win32find.h"
#include "xfilespec.h"
#include "xstring.h"

class XFolderIterator {
public:
    // flags: kFiles (1) files only; kFiles | kFolders (0x11) files and sub-folders.
    static constexpr int kFiles = 0x01;
    static constexpr int kFolders = 0x10;

    XFolderIterator(const XFileSpec &folder, const XString &pattern = "*.*", int flags = kFiles);
    ~XFolderIterator();
    XFolderIterator(const XFolderIterator &) = delete;
    XFolderIterator &operator=(const XFolderIterator &) = delete;

    // Starts the search; true with the first accepted entry. A file comes as a file spec in the
    // folder, a sub-folder (with kFolders, and not named beginning with ".") as a folder spec;
    // every other entry, "." and ".." included, is passed over. A symbolic link is always a file.
    // attributes receives the entry's Win32 attributes when not null.
    bool First(XFileSpec &entry, int *attributes = nullptr);
    // True with the next accepted entry; false at the end, which closes the search.
    // An entry whose name leaves no room in a path below the folder fails First or Next with
    // XException (its name, the path's reason and the cure); the search stays past it, so a caller
    // may go on with Next.
    bool Next(XFileSpec &entry, int *attributes = nullptr);

private:
    bool Accept(const win32::WIN32_FIND_DATAW &data, XFileSpec &entry, int *attributes) const;
    void CloseSearch();

    XFileSpec m_folder;
    XString m_pattern;
    // The folder's system path and the pattern, as the search takes it.
    std::u16string m_fullPattern;
    win32::HANDLE m_search;
    int m_flags;
};
