// XFileSpec keeps its path in a fixed buffer of kMaxPathLength + 1 bytes: every edit checks its room
// first and leaves the spec unchanged when it would not fit. File-system calls take the path as
// UTF-16 (the platform layer turns it into the UTF-8 name on disk).
#include "xfilespec.h"

#include <cstring>
#include <string>

#include "platform/win32/win32error.h"
#include "platform/win32/win32file.h"
#include "platform/win32/win32find.h"
#include "platform/win32/win32text.h"
#include "xdatetime.h"
#include "xexception.h"
#include "xfolderiterator.h"

namespace {

// How often a deletion's progress object is told the count.
constexpr auto kReportInterval = std::chrono::milliseconds(125);

const char *const kAppendedLengthText = "Appended length (%u) would make path length exceed maximum %u.";
const char *const kDeleteErrorText = "Could not delete spec: %s";
// A final extension that keeps desktop search away from a file; a dated name keeps it last.
const char *const kNoIndex = ".noindex";

std::u16string Wide(const char *path) { return win32::AnsiToUtf16(path); }

// The number and the English message text of the last platform error, for the folder failures
// that callers must see.
[[noreturn]] void RaiseFolderError(const char *format, const char *path) {
    const win32::DWORD code = win32::GetLastError();
    const std::string text = win32::FormatErrorMessage(code);
    XException::Raise(static_cast<int>(code), format, static_cast<unsigned>(code), path, text.c_str());
}

// True when the folder holds entries and every one of them is a sub-folder that a deletion leaves
// alone: one whose name begins with ".", or one that holds nothing but such sub-folders itself (it
// stays only because of them). A file, a link or an empty sub-folder makes it false.
// path is the folder's system path, ending in "/".
bool HoldsOnlyKeptEntries(const std::u16string &path) {
    win32::WIN32_FIND_DATAW data;
    win32::HANDLE search = win32::FindFirstFileW((path + u"*").c_str(), &data);
    if (search == win32::INVALID_HANDLE_VALUE)
        return false;
    bool any = false;
    bool kept = true;
    do {
        const std::u16string name = data.cFileName;
        if (name == u"." || name == u"..")
            continue;
        any = true;
        if (!(data.dwFileAttributes & win32::FILE_ATTRIBUTE_DIRECTORY)) {
            kept = false;
        } else if (name[0] != u'.') {
            kept = HoldsOnlyKeptEntries(path + name + u"/");
        }
    } while (kept && win32::FindNextFileW(search, &data));
    win32::FindClose(search);
    return any && kept;
}

} // namespace

XDeleteProgress::~XDeleteProgress() = default;

bool XDeleteProgress::FileDeleted() {
    ++m_count;
    const auto now = std::chrono::steady_clock::now();
    if (m_reported && now - m_lastReport < kReportInterval)
        return false;
    m_reported = true;
    m_lastReport = now;
    return Report(m_count);
}

XFileSpec::XFileSpec(int type, int creator) : m_length(0), m_name(-1), m_type(type), m_creator(creator) {
    m_path[0] = '\0';
}

XFileSpec::XFileSpec(const char *path, int type, int creator) : XFileSpec(type, creator) { SetPath(path); }

XFileSpec::XFileSpec(const XFileSpec &other)
    : XObject(other), m_length(other.m_length), m_name(other.m_name), m_type(other.m_type),
      m_creator(other.m_creator), m_systemPath(other.m_systemPath) {
    std::memcpy(m_path, other.m_path, static_cast<size_t>(m_length) + 1);
}

XFileSpec &XFileSpec::operator=(const XFileSpec &other) {
    if (this != &other) {
        std::memcpy(m_path, other.m_path, static_cast<size_t>(other.m_length) + 1);
        m_length = other.m_length;
        m_name = other.m_name;
        m_type = other.m_type;
        m_creator = other.m_creator;
        m_systemPath = other.m_systemPath;
    }
    return *this;
}

XFileSpec::~XFileSpec() = default;

void XFileSpec::DeriveName() {
    const char *slash = std::strrchr(m_path, '/');
    if (slash == nullptr)
        m_name = m_length > 0 ? 0 : -1;
    else
        m_name = slash[1] != '\0' ? static_cast<int>(slash + 1 - m_path) : -1;
}

void XFileSpec::SetPath(const char *path) {
    if (path == nullptr) {
        m_path[0] = '\0';
        m_length = 0;
        m_name = -1;
        m_systemPath.clear();
        return;
    }
    if (path[0] == '.')
        XException::Raise(0, "No support for relative paths: %s", path);
    const size_t length = std::strlen(path);
    if (length > static_cast<size_t>(kMaxPathLength))
        XException::Raise(0, "Path length (%zu) exceeds maximum %d: %s", length, kMaxPathLength, path);
    std::memcpy(m_path, path, length + 1);
    m_length = static_cast<int>(length);
    m_systemPath.clear();
    DeriveName();
}

XFileSpec XFileSpec::GetParent() const {
    XFileSpec parent(*this);
    parent.StripLast();
    return parent;
}

const char *XFileSpec::GetExtension() const {
    const char *name = GetName();
    if (name == nullptr)
        return nullptr;
    const char *dot = std::strrchr(name, '.');
    return dot == nullptr ? nullptr : dot + 1;
}

void XFileSpec::SetName(const char *name) {
    const char *slash = std::strrchr(m_path, '/');
    // With no separator the name goes after an appended one.
    const int base = slash != nullptr ? static_cast<int>(slash - m_path) + 1 : m_length + 1;
    // Without a separator the room can be below 0: a path of 261 characters has no place left even for
    // the separator, so an empty or null name is refused there too.
    const int room = slash != nullptr ? kNameRoom - static_cast<int>(slash - m_path) : kNameRoom - m_length;
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    if (room < 0 || length > static_cast<size_t>(room))
        XException::Raise(0, kAppendedLengthText, static_cast<unsigned>(length),
                          static_cast<unsigned>(room < 0 ? 0 : room));
    if (slash == nullptr)
        m_path[m_length] = '/';
    if (length > 0)
        std::memcpy(m_path + base, name, length);
    m_length = base + static_cast<int>(length);
    m_path[m_length] = '\0';
    if (!m_systemPath.empty()) {
        const size_t systemSlash = m_systemPath.rfind(u'/');
        if (systemSlash == std::u16string::npos)
            m_systemPath += u'/';
        else
            m_systemPath.resize(systemSlash + 1);
        m_systemPath += Wide(name != nullptr ? name : "");
    }
    DeriveName();
}

void XFileSpec::AppendFolder(const char *name) {
    SetName(name);
    MakeFolder();
}

void XFileSpec::MakeFolder() {
    if (m_length > 0 && m_path[m_length - 1] == '/')
        return;
    if (m_length >= kMaxPathLength)
        XException::Raise(0, kAppendedLengthText, 1u, 0u);
    m_path[m_length++] = '/';
    m_path[m_length] = '\0';
    m_name = -1;
    if (!m_systemPath.empty())
        m_systemPath += u'/';
}

bool XFileSpec::StripLast() {
    int end = m_length;
    if (end > 0 && m_path[end - 1] == '/')
        --end;
    int slash = end - 1;
    while (slash >= 0 && m_path[slash] != '/')
        --slash;
    if (slash < 0) {
        m_path[0] = '\0';
        m_length = 0;
        m_name = -1;
        m_systemPath.clear();
        return false;
    }
    m_length = slash + 1;
    m_path[m_length] = '\0';
    m_name = -1;
    if (!m_systemPath.empty()) {
        // The separators stand at the same places in both forms; only names differ.
        size_t end = m_systemPath.size();
        if (m_systemPath.back() == u'/')
            --end;
        const size_t systemSlash = end == 0 ? std::u16string::npos : m_systemPath.rfind(u'/', end - 1);
        if (systemSlash == std::u16string::npos)
            m_systemPath.clear();
        else
            m_systemPath.resize(systemSlash + 1);
    }
    return true;
}

std::u16string XFileSpec::SystemPath() const { return m_systemPath.empty() ? Wide(m_path) : m_systemPath; }

void XFileSpec::SetSystemPath(const std::u16string &path) {
    if (path == Wide(m_path))
        m_systemPath.clear();
    else
        m_systemPath = path;
}

std::u16string XFileSpec::SystemFolderPath() const {
    std::u16string path = SystemPath();
    if (path.size() > 1 && path.back() == u'/')
        path.pop_back();
    return path;
}

bool XFileSpec::Exists() const {
    if (m_length == 0)
        return false;
    if (win32::GetFileAttributesW(SystemPath().c_str()) != win32::INVALID_FILE_ATTRIBUTES)
        return true;
    return win32::GetLastError() == win32::ERROR_BAD_NETPATH;
}

void XFileSpec::Create() const {
    if (Exists())
        return;
    if (IsFolder()) {
        const XFileSpec parent = GetParent();
        if (parent.IsEmpty())
            XException::Raise(0, "Error creating folder, volume does not exist: %s", m_path);
        parent.Create();
        const std::u16string folder = SystemFolderPath();
        if (!win32::CreateDirectoryW(folder.c_str())) {
            // Someone else may have made it in the meantime; only a folder will do.
            const win32::DWORD code = win32::GetLastError();
            const win32::DWORD attributes = win32::GetFileAttributesW(folder.c_str());
            if (code == win32::ERROR_ALREADY_EXISTS && attributes != win32::INVALID_FILE_ATTRIBUTES &&
                (attributes & win32::FILE_ATTRIBUTE_DIRECTORY))
                return;
            win32::SetLastError(code);
            RaiseFolderError("Could not create folder ( %u ): %s: %s", m_path);
        }
        return;
    }
    win32::HANDLE file = win32::CreateFileW(SystemPath().c_str(), win32::GENERIC_WRITE, 0, win32::CREATE_NEW,
                                            win32::FILE_ATTRIBUTE_NORMAL);
    if (file == win32::INVALID_HANDLE_VALUE)
        XException::Raise(static_cast<int>(win32::GetLastError()), "Error creating spec: %s", m_path);
    win32::CloseHandle(file);
}

bool XFileSpec::Delete(XDeleteProgress *progress) const {
    if (IsFolder() && m_length != 0) {
        // A folder spec that names a symbolic link removes the link, never what it points at: also a
        // link to a file or to nothing, which the path with its final "/" does not reach.
        const std::u16string wide = SystemFolderPath();
        if (win32::GetEntryType(wide.c_str()) == win32::EntryType::kLink) {
            if (!win32::DeleteFileW(wide.c_str()))
                XException::Raise(static_cast<int>(win32::GetLastError()), kDeleteErrorText, m_path);
            return progress == nullptr || !progress->FileDeleted();
        }
    }
    if (!Exists())
        return true;
    if (IsFolder()) {
        const std::u16string wide = SystemFolderPath();
        if (!DeleteContents(progress))
            return false;
        if (!win32::RemoveDirectoryW(wide.c_str())) {
            const win32::DWORD code = win32::GetLastError();
            // The folder stays when it holds what the walk leaves by design: that is no failure.
            if (code == win32::ERROR_DIR_NOT_EMPTY && HoldsOnlyKeptEntries(SystemPath()))
                return true;
            win32::SetLastError(code);
            RaiseFolderError("Could not remove folder ( %u ): %s: %s", m_path);
        }
        return true;
    }
    const std::u16string wide = SystemPath();
    // Read-only is cleared as the original platform needs it before a deletion. A file with another
    // name keeps its mode, which is that name's too; removing one name needs no write permission.
    win32::DWORD names = 0;
    if (win32::GetEntryType(wide.c_str(), &names) != win32::EntryType::kFile || names <= 1)
        win32::SetFileAttributesW(wide.c_str(), win32::FILE_ATTRIBUTE_NORMAL);
    if (!win32::DeleteFileW(wide.c_str()))
        XException::Raise(static_cast<int>(win32::GetLastError()), kDeleteErrorText, m_path);
    return progress == nullptr || !progress->FileDeleted();
}

namespace {

// Deletes every entry of the folder that the iterator's pattern and flags accept; false when
// progress cancelled. An entry the walk could not remove (its name on disk is no UTF-8, so no path
// reaches it) is found by listing the folder once more and reported: a deletion never answers
// success while a matching entry stays behind. Only a sub-folder that stays for the sub-folders
// named with a leading "." inside it may be left.
bool DeleteEntries(const XFileSpec &folder, const char *pattern, int flags, XDeleteProgress *progress) {
    XFolderIterator entries(folder, pattern, flags);
    XFileSpec entry;
    for (bool more = entries.First(entry); more; more = entries.Next(entry)) {
        if (!entry.Delete(progress))
            return false;
    }
    XFolderIterator left(folder, pattern, flags);
    for (bool more = left.First(entry); more; more = left.Next(entry)) {
        if (!entry.IsFolder() || !HoldsOnlyKeptEntries(entry.SystemPath()))
            XException::Raise(static_cast<int>(win32::ERROR_FILE_NOT_FOUND), kDeleteErrorText,
                              entry.GetPath());
    }
    return true;
}

} // namespace

bool XFileSpec::DeleteFiles(const char *pattern, XDeleteProgress *progress) const {
    return DeleteEntries(*this, pattern != nullptr ? pattern : "*.*", XFolderIterator::kFiles, progress);
}

bool XFileSpec::DeleteContents(XDeleteProgress *progress) const {
    return DeleteEntries(*this, "*.*", XFolderIterator::kFiles | XFolderIterator::kFolders, progress);
}

XFileSpec XFileSpec::MakeDatedName() const {
    XDateTime now;
    now.SetNow();
    return MakeDatedName(now);
}

XFileSpec XFileSpec::MakeDatedName(const XDateTime &now) const {
    const char *name = GetName();
    if (!name)
        return *this;
    XString base(name);
    XString noIndex;
    const int noIndexLength = int(std::strlen(kNoIndex));
    if (base.GetLength() > noIndexLength &&
        std::strcmp(base.GetText() + base.GetLength() - noIndexLength, kNoIndex) == 0) {
        noIndex = kNoIndex;
        base.Truncate(base.GetLength() - noIndexLength);
    }
    XString extension;
    if (const char *dot = std::strrchr(base.GetText(), '.')) {
        extension = dot;
        base.Truncate(int(dot - base.GetText()));
    }
    const XString yearMonth = "_" + now.Format("YYYYMM");
    if (const char *stamped = base.FindText(yearMonth.GetText()))
        base.Truncate(int(stamped - base.GetText()));

    XFileSpec dated(*this);
    dated.SetName(base + "_" + now.Format("YYYYMMDDHHNNSS") + extension + noIndex);
    return dated;
}
