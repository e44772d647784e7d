// The per-folder state file "SchoolConfig.xml" and the attendance date windows. The file is read and
// written through the foundation's minimal XML class, whose reader expects exactly the one element
// per line that its writer lays out.
#include "schoolconfigentry.h"

#include "libraries/core/xdate.h"
#include "libraries/core/xexception.h"
#include "libraries/core/xfilereplacement.h"
#include "libraries/core/xfilespec.h"
#include "libraries/core/xxmlfile.h"

#include "platform/win32/win32file.h"
#include "platform/win32/win32text.h"

#include <string>

const char *const kSchoolConfigFileName = "SchoolConfig.xml";
const char *const kSchoolConfigRoot = "SchoolConfig";

// The elements of the file, each with the name of its one value attribute: the fourteen every file
// holds, then the masking settings that files written before them lack, and, where a global folder
// is set, the latest marks of attendance sent from the import folder's cache.
const SchoolConfigKey kSchoolConfigKeys[] = {
    {"UpdateDate", "UpdateDateValue", false},
    {"UpdateDateTime", "UpdateDateTimeValue", false},
    {"OverlapInDays", "OverlapValue", false},
    {"LastSchoolYear", "LastSchoolYearValue", false},
    {"LastSchoolNumber", "LastSchoolNumberValue", false},
    {"LastDistrict", "LastDistrictValue", false},
    {"LastDSN", "LastDSNValue", false},
    {"LastMasterFile", "LastMasterFileValue", false},
    {"LastMasterFolder", "LastMasterFolderValue", false},
    {"LastSecurityFile", "LastSecurityFileValue", false},
    {"GlobalFolder", "GlobalFolderValue", false},
    {"ZEP", "ZEPValue", false},
    {"LastBridgeVersion", "LastBridgeVersionValue", false},
    {"LastBridgeLogLevel", "LastBridgeLogLevelValue", false},
    {"LastMaskStudents", "LastMaskStudentsValue", true},
    {"LastMaskStaff", "LastMaskStaffValue", true},
    {"LastSentAttendance", "LastSentAttendanceValue", true},
};
const int kSchoolConfigKeyCount = sizeof(kSchoolConfigKeys) / sizeof(kSchoolConfigKeys[0]);
const int kSchoolConfigRequiredKeyCount = [] {
    int count = 0;
    for (const SchoolConfigKey &key : kSchoolConfigKeys)
        count += key.later ? 0 : 1;
    return count;
}();

SchoolConfigEntry::SchoolConfigEntry(const XString &element, const XString &attribute, const XString &value)
    : m_element(element), m_attribute(attribute), m_value(value) {}

SchoolConfigEntry::~SchoolConfigEntry() = default;

const SchoolConfigKey *FindSchoolConfigKey(const XString &element) {
    for (const SchoolConfigKey &key : kSchoolConfigKeys)
        if (element == key.element)
            return &key;
    return nullptr;
}

bool IsLaterSchoolConfigElement(const XString &element) {
    const SchoolConfigKey *key = FindSchoolConfigKey(element);
    return key && key->later;
}

int CompareSchoolConfigEntries(const SchoolConfigEntry *a, const SchoolConfigEntry *b) {
    // The later elements go after the fourteen others, so that a file keeps the lines and the order
    // it had before they were added, and only gains lines at its end.
    const bool laterA = IsLaterSchoolConfigElement(a->GetElement());
    const bool laterB = IsLaterSchoolConfigElement(b->GetElement());
    if (laterA != laterB)
        return laterA ? 1 : -1;
    return a->GetElement().Compare(b->GetElement().GetText());
}

bool HoldsEveryRequiredSchoolConfigEntry(const XVector &entries) {
    int required = 0;
    XVectorIterator it(entries);
    while (SchoolConfigEntry *entry = it.NextAs<SchoolConfigEntry>())
        if (FindSchoolConfigKey(entry->GetElement()) && !IsLaterSchoolConfigElement(entry->GetElement()))
            ++required;
    return required == kSchoolConfigRequiredKeyCount;
}

XString StoredSchoolConfigValue(const XVector &entries, const char *element) {
    XVectorIterator it(entries);
    while (SchoolConfigEntry *entry = it.NextAs<SchoolConfigEntry>())
        if (entry->GetElement() == element)
            return entry->GetValue();
    return XString();
}

namespace {

XFileSpec StateFileSpec(const XFileSpec &folder) {
    XFileSpec spec(folder);
    spec.SetName(kSchoolConfigFileName);
    return spec;
}

// Walks the elements of the state file and hands each element name with its attributes to the
// visitor. Nothing happens for a missing file (the reader is not allowed to create one) or a file
// whose first element is not the root.
template <class Visitor> void ScanStateFile(const XFileSpec &folder, Visitor visit) {
    XFileSpec spec = StateFileSpec(folder);
    if (!spec.Exists())
        return;
    XXmlFile xml;
    if (!xml.IsRootElement(spec, kSchoolConfigRoot)) {
        xml.Close();
        return;
    }
    XString element;
    while (xml.ReadElementName(element)) {
        visit(xml, element);
        xml.SkipLine();
    }
    xml.Close();
}

// The value of the element's attribute: the first element holding it when first is set, else the
// last. False when no element holds it.
bool ReadStateValue(const XFileSpec &folder, const char *element, const char *attribute, bool first,
                    XString &value, bool asWritten = false) {
    bool found = false;
    ScanStateFile(folder, [&](XXmlFile &xml, const XString &name) {
        if (name != element || (first && found))
            return;
        XString attributeName, attributeValue;
        while (asWritten ? xml.ReadAttributeAsWritten(attributeName, attributeValue)
                         : xml.ReadAttribute(attributeName, attributeValue)) {
            if (attributeName == attribute) {
                value = attributeValue;
                found = true;
                return;
            }
        }
    });
    return found;
}

} // namespace

void WriteSchoolConfig(const XFileSpec &folder, const XVector &entries) {
    // The file is replaced whole: an empty or cut-off state file would read as a change of the
    // configuration, and the next run would discard the folder's state. It is small, so the XML
    // writer lays it out in memory, in the form its reader reads back (one element to a line, values
    // escaped), and the replacement puts that text in place.
    XString text;
    XXmlFile xml;
    xml.Begin(text, kSchoolConfigRoot, false);
    XVectorIterator it(entries);
    while (SchoolConfigEntry *entry = it.NextAs<SchoolConfigEntry>()) {
        xml.StartTag(entry->GetElement());
        xml.Attribute(entry->GetAttribute(), entry->GetValue());
        xml.CloseTag(true);
    }
    xml.End(kSchoolConfigRoot);
    XFileReplacement::ReplaceWhole(StateFileSpec(folder), text);
}

void ReadSchoolConfig(const XFileSpec &folder, XVector &entries) {
    DeleteSchoolConfigEntries(entries);
    ScanStateFile(folder, [&](XXmlFile &xml, const XString &name) {
        const SchoolConfigKey *key = FindSchoolConfigKey(name);
        if (!key)
            return;
        XString attribute, value;
        if (xml.ReadAttribute(attribute, value) && attribute == key->attribute)
            AddSchoolConfigEntry(entries, new SchoolConfigEntry(name, attribute, value));
    });
}

void AddSchoolConfigEntry(XVector &entries, SchoolConfigEntry *entry) {
    for (int i = 0; i < entries.GetCount(); ++i) {
        SchoolConfigEntry *old = entries.GetAtAs<SchoolConfigEntry>(i);
        if (old->GetElement() == entry->GetElement()) {
            entries.RemoveAt(i);
            delete old;
            break;
        }
    }
    entries.Add(entry);
}

void AddSchoolConfigValue(XVector &entries, const char *element, const XString &value) {
    if (const SchoolConfigKey *key = FindSchoolConfigKey(element))
        AddSchoolConfigEntry(entries, new SchoolConfigEntry(element, key->attribute, value));
}

void DeleteSchoolConfigEntries(XVector &entries) { entries.DeleteAll(); }

XDate ReadSchoolConfigUpdateDate(const XFileSpec &folder) {
    XDate date;
    XString value;
    if (ReadStateValue(folder, "UpdateDate", "UpdateDateValue", false, value) &&
        !date.Parse("dd-mmm-yyyy", value.GetText()))
        date.Clear();
    return date;
}

XDateTime ReadSchoolConfigUpdateDateTime(const XFileSpec &folder) {
    XDateTime dateTime;
    XString value;
    if (ReadStateValue(folder, "UpdateDateTime", "UpdateDateTimeValue", false, value) &&
        !dateTime.Parse("dd-mmm-yyyy hh:nn:ss", value.GetText()))
        dateTime = XDateTime();
    return dateTime;
}

XString ReadSchoolConfigOverlap(const XFileSpec &folder) {
    XString value;
    ReadStateValue(folder, "OverlapInDays", "OverlapValue", true, value);
    return value;
}

XString ReadSchoolConfigGlobalFolder(const XFileSpec &folder) {
    // Kept as stored, so that the state file written at the end holds the same text.
    XString value;
    ReadStateValue(folder, "GlobalFolder", "GlobalFolderValue", false, value);
    return value;
}

XString FindUnholdableGlobalFolder(const XFileSpec &folder, int longest, int longestBytes) {
    XString written;
    if (!ReadStateValue(folder, "GlobalFolder", "GlobalFolderValue", false, written, true))
        return XString();
    bool lost = false;
    const XString value = XXmlFile::Unescape(written, lost);
    if (value.IsEmpty())
        return XString();
    if (lost)
        return written;
    // The file's bytes are Windows-1252 text, as the program writes them. Bytes that an editor saved
    // as UTF-8 for characters Windows-1252 lacks are no name of the program's: read as Windows-1252
    // they would spell another folder. They are shown decoded, each such character as a reference.
    const std::string bytes(value.GetText(), size_t(value.GetLength()));
    const std::u16string decoded = win32::Utf8ToUtf16(bytes);
    const bool utf8 = win32::Utf16ToUtf8(decoded) == bytes && decoded.size() < bytes.size();
    if (utf8 && !win32::HasAnsiForm(decoded)) {
        XString shown;
        for (size_t i = 0; i < decoded.size(); ++i) {
            const char16_t unit = decoded[i];
            const bool pair = unit >= 0xD800 && unit < 0xDC00 && i + 1 < decoded.size();
            const std::u16string character = decoded.substr(i, pair ? 2 : 1);
            if (win32::HasAnsiForm(character)) {
                shown += win32::Utf16ToAnsi(character).c_str();
                continue;
            }
            const unsigned long code =
                pair ? 0x10000 + ((unsigned long)(unit - 0xD800) << 10) + (decoded[i + 1] - 0xDC00) : unit;
            shown += ("&#" + std::to_string(code) + ";").c_str();
            i += pair ? 1 : 0;
        }
        return shown;
    }
    // The folder with the cache's names below it must fit a path, and SQLite's path in UTF-8.
    int length = value.GetLength();
    if (*value[length - 1] == '/')
        --length;
    const int utf8Length = int(win32::AnsiToUtf8(std::string(value.GetText(), size_t(length))).size());
    return length > longest || utf8Length > longestBytes ? written : XString();
}

FileEntryKind GetFileEntryKind(const XFileSpec &spec) {
    // The entry's own status: a link is reported as a link, never as what it points at.
    std::u16string path = spec.SystemPath();
    while (path.size() > 1 && path.back() == u'/')
        path.pop_back();
    // "/" names no entry of a folder.
    if (path.size() <= 1)
        return FileEntryKind::Missing;
    switch (win32::GetEntryType(path.c_str())) {
    case win32::EntryType::kFile:
        return FileEntryKind::File;
    case win32::EntryType::kFolder:
        return FileEntryKind::Folder;
    case win32::EntryType::kLink:
        return FileEntryKind::Link;
    case win32::EntryType::kSpecial:
        return FileEntryKind::Special;
    case win32::EntryType::kUnknown:
        return FileEntryKind::Unknown;
    case win32::EntryType::kMissing:
        break;
    }
    return FileEntryKind::Missing;
}

namespace {

// How a global folder whose final path has a character that Windows-1252 lacks is told: its narrow
// form would name another folder ("?" for each such character), so only a text in UTF-8 names it.
const char *const kLacksWindows1252Text =
    " whose name has letters that Windows-1252 lacks, which no path of this program can hold.";

// FindGlobalCacheFolder; whole gets the reason that names such a folder, in UTF-8.
XFileSpec LookForGlobalCacheFolder(const XString &value, int longest, int longestBytes, XString &reason,
                                   std::string &whole, bool &unseen) {
    reason = XString();
    unseen = false;
    XFileSpec folder(XFileSpec::kUnknownCode, XFileSpec::kUnknownCode);
    if (value.IsEmpty())
        return folder;
    if (*value[0] != '/') {
        reason = "It is not an absolute path.";
        return folder;
    }
    std::u16string path;
    try {
        path = XFileSpec(value.GetText()).SystemPath();
    } catch (const XException &e) {
        reason = e.what();
        return folder;
    }
    while (path.size() > 1 && path.back() == u'/')
        path.pop_back();
    std::u16string finalPath;
    if (!win32::GetFinalPathNameW(path.c_str(), finalPath)) {
        const win32::DWORD error = win32::GetLastError();
        reason = win32::FormatErrorMessage(error).c_str();
        // Only a name missing on the way (or a plain file there) leaves no folder that could hold a
        // cache. Whatever else keeps the final path from being had hides what lies there: a folder on
        // the way that may not be searched, a path longer than the system takes, more links than it
        // follows, a share that fails to answer.
        unseen = error != win32::ERROR_FILE_NOT_FOUND && error != win32::ERROR_PATH_NOT_FOUND;
        return folder;
    }
    // A name that is no UTF-8 comes back with U+FFFD in its place, which names another entry: what
    // stands there is judged below as a name no path of this program holds.
    const bool faithful = finalPath.find(u'\uFFFD') == std::u16string::npos;
    if (faithful && win32::GetEntryType(finalPath.c_str()) != win32::EntryType::kFolder) {
        reason = "It is not a folder.";
        return folder;
    }
    // The folder must have a Windows-1252 name, and the cache's names below it must fit a path, as
    // the program holds it and as SQLite takes it (in bytes of UTF-8).
    const std::string narrow = win32::Utf16ToAnsi(finalPath);
    // A folder that no path of this program holds may still hold a cache, which the program cannot read.
    unseen = true;
    if (!win32::HasAnsiForm(finalPath)) {
        reason = XString("It leads to a folder") + kLacksWindows1252Text;
        whole = "It leads to " + win32::Utf16ToUtf8(finalPath) + "," + kLacksWindows1252Text;
        return folder;
    }
    if (int(narrow.size()) > longest || int(win32::Utf16ToUtf8(finalPath).size()) > longestBytes) {
        reason = ("It leads to " + narrow + ", which no path of this program can hold.").c_str();
        return folder;
    }
    unseen = false;
    folder.SetPath(narrow.c_str());
    folder.MakeFolder();
    return folder;
}

} // namespace

XFileSpec FindGlobalCacheFolder(const XString &value, int longest, int longestBytes, XString &reason,
                                std::string *named, bool *unseen) {
    std::string whole;
    bool hidden = false;
    const XFileSpec folder = LookForGlobalCacheFolder(value, longest, longestBytes, reason, whole, hidden);
    if (unseen)
        *unseen = hidden;
    if (named)
        *named = whole.empty() ? win32::AnsiToUtf8(std::string(reason.GetText(), size_t(reason.GetLength())))
                               : whole;
    return folder;
}

bool AttendanceDateWindow(XDate &cursor, XDate &windowStart, XDate &windowEnd, const XDate &schoolStart,
                          const XDate &schoolEnd, bool includeToday) {
    XDate limit;
    limit.SetToday();
    if (limit > schoolEnd)
        limit = schoolEnd;
    if (limit < schoolStart)
        limit = schoolStart;

    if (cursor < schoolStart || !cursor.IsSet())
        cursor = schoolStart;

    // A school year whose start was never found (unset or day 0) leaves nothing to walk from: the
    // weekly steps would start in the year 1600. Read one window without a start up to the limit.
    bool noStart = !schoolStart.IsSet() || schoolStart.GetDayNumber() == 0;
    bool noCursor = !cursor.IsSet() || cursor.GetDayNumber() == 0;
    if (noStart && noCursor) {
        windowStart.Clear();
        if (includeToday && limit.IsSet())
            limit = limit + 1;
        windowEnd = limit;
        cursor = limit;
        return true;
    }

    windowStart = cursor > limit ? limit : cursor;
    if (limit > cursor + 6) {
        windowEnd = cursor + 6;
        cursor = windowEnd;
        return false;
    }
    if (includeToday && limit.IsSet())
        limit = limit + 1;
    windowEnd = limit;
    cursor = windowEnd;
    return true;
}
