// Whole-file replacement over the platform layer's rename and sync calls. The syncs come together in
// Commit rather than one as each file is closed, so a writer of many files (the table step) waits for
// the disk once, at its end, and the folder is synced once for all of its new names.
#include "xfilereplacement.h"

#include <string>

#include "platform/win32/win32error.h"
#include "platform/win32/win32file.h"
#include "xexception.h"

namespace {

[[noreturn]] void RaiseLastError(const char *format, const char *path) {
    const win32::DWORD error = win32::GetLastError();
    XException::Raise(static_cast<int>(error), format, path, win32::FormatErrorMessage(error).c_str());
}

} // namespace

XFileReplacement::~XFileReplacement() { Discard(); }

XFileSpec XFileReplacement::TemporarySpec(const XFileSpec &file) {
    XFileSpec temporary(file);
    temporary.SetName(XString(file.GetName()) + kTemporarySuffix);
    return temporary;
}

XFileSpec XFileReplacement::Add(const XFileSpec &file) {
    for (const Entry &entry : m_files)
        if (XString(entry.file.GetPath()) == file.GetPath())
            return entry.temporary;
    m_files.push_back({file, TemporarySpec(file)});
    return m_files.back().temporary;
}

void XFileReplacement::SyncFile(const XFileSpec &spec) {
    const std::u16string path = spec.SystemPath();
    win32::HANDLE handle = win32::CreateFileW(path.c_str(), win32::GENERIC_READ, win32::FILE_SHARE_READ,
                                              win32::OPEN_EXISTING, win32::FILE_ATTRIBUTE_NORMAL);
    if (handle == win32::INVALID_HANDLE_VALUE)
        RaiseLastError("Could not sync the file %s: %s", spec.GetPath());
    const bool synced = win32::FlushFileBuffers(handle);
    const win32::DWORD syncError = win32::GetLastError();
    const bool closed = win32::CloseHandle(handle);
    if (!synced)
        win32::SetLastError(syncError);
    if (!synced || !closed)
        RaiseLastError("Could not sync the file %s: %s", spec.GetPath());
}

void XFileReplacement::SyncFolder(const XFileSpec &folder) {
    const std::u16string path = folder.SystemPath();
    if (!win32::FlushFolderBuffers(path.c_str()))
        RaiseLastError("Could not sync the folder %s: %s", folder.GetPath());
}

void XFileReplacement::Commit() {
    try {
        for (const Entry &entry : m_files)
            SyncFile(entry.temporary);
        std::vector<XString> folders;
        while (!m_files.empty()) {
            const Entry &entry = m_files.front();
            const std::u16string from = entry.temporary.SystemPath();
            const std::u16string to = entry.file.SystemPath();
            if (!win32::MoveFileExW(from.c_str(), to.c_str(), win32::MOVEFILE_REPLACE_EXISTING)) {
                const win32::DWORD error = win32::GetLastError();
                XException::Raise(static_cast<int>(error), "Could not rename %s to %s: %s",
                                  entry.temporary.GetPath(), entry.file.GetPath(),
                                  win32::FormatErrorMessage(error).c_str());
            }
            const XString folder = entry.file.GetParent().GetPath();
            bool known = false;
            for (const XString &seen : folders)
                known = known || seen == folder;
            if (!known)
                folders.push_back(folder);
            m_files.erase(m_files.begin());
        }
        for (const XString &folder : folders)
            SyncFolder(XFileSpec(folder.GetText()));
    } catch (...) {
        Discard();
        throw;
    }
}

void XFileReplacement::Discard() {
    for (const Entry &entry : m_files) {
        try {
            entry.temporary.Delete();
        } catch (...) {
            // A leftover matches none of the final names; the next run removes it.
        }
    }
    m_files.clear();
}
