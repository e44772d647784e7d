// XFolderIterator over the platform's folder search, which lists the folder whole and sorted.
#include "xfolderiterator.h"

#include <vector>

#include "xexception.h"

namespace {

// An entry that someone else named may be too long for a path below this folder; the failure names
// it and what cures it, around the path's own reason.
const char *const kEntryTooLongText =
    "The name of %s%s is too long for a path of this program: %s Give the folder a shorter path or the entry a shorter name.";

} // namespace

XFolderIterator::XFolderIterator(const XFileSpec &folder, const XString &pattern, int flags)
    : m_folder(folder), m_pattern(pattern), m_search(win32::INVALID_HANDLE_VALUE), m_flags(flags) {
    // A file spec walks the folder it is in.
    if (!m_folder.IsFolder())
        m_folder.SetName(nullptr);
    // The folder by its real path: it may itself be an entry whose name has no Windows-1252 form.
    std::vector<char16_t> wide(static_cast<size_t>(m_pattern.GetLength()) + 1);
    m_pattern.WinToWChar(static_cast<int>(wide.size()), wide.data());
    m_fullPattern = m_folder.SystemPath() + wide.data();
}

XFolderIterator::~XFolderIterator() { CloseSearch(); }

void XFolderIterator::CloseSearch() {
    if (m_search != win32::INVALID_HANDLE_VALUE) {
        win32::FindClose(m_search);
        m_search = win32::INVALID_HANDLE_VALUE;
    }
}

bool XFolderIterator::Accept(const win32::WIN32_FIND_DATAW &data, XFileSpec &entry, int *attributes) const {
    const bool folder = (data.dwFileAttributes & win32::FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder && (!(m_flags & kFolders) || data.cFileName[0] == u'.'))
        return false;
    XString name;
    name.FromWide(data.cFileName, -1, 0);
    entry = m_folder;
    try {
        entry.SetName(name);
        if (folder)
            entry.MakeFolder();
    } catch (const XException &e) {
        XException::Raise(e.GetCode(), kEntryTooLongText, m_folder.GetPath(), name.GetText(), e.what());
    }
    // A name without a Windows-1252 form reads "?" in the narrow path; the entry keeps the real one.
    entry.SetSystemPath(m_folder.SystemPath() + data.cFileName + (folder ? u"/" : u""));
    if (attributes != nullptr)
        *attributes = static_cast<int>(data.dwFileAttributes);
    return true;
}

bool XFolderIterator::First(XFileSpec &entry, int *attributes) {
    CloseSearch();
    win32::WIN32_FIND_DATAW data;
    m_search = win32::FindFirstFileW(m_fullPattern.c_str(), &data);
    if (m_search == win32::INVALID_HANDLE_VALUE)
        return false;
    if (Accept(data, entry, attributes))
        return true;
    return Next(entry, attributes);
}

bool XFolderIterator::Next(XFileSpec &entry, int *attributes) {
    if (m_search == win32::INVALID_HANDLE_VALUE)
        return false;
    win32::WIN32_FIND_DATAW data;
    while (win32::FindNextFileW(m_search, &data)) {
        if (Accept(data, entry, attributes))
            return true;
    }
    CloseSearch();
    return false;
}
