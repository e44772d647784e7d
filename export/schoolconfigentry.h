// The per-folder state file "SchoolConfig.xml": the date of the last export and the settings it used,
// kept as one entry per element, and the weekly date windows in which the attendance cache reads the
// source. The import folder keeps the file between runs so that a later run exports only what changed.
#pragma once

#include "libraries/core/xobject.h"
#include "libraries/core/xstring.h"
#include "libraries/core/xvector.h"

#include <string>

class XDate;
class XDateTime;
class XFileSpec;

// One element of the state file: its element name, the name of its one attribute and that value.
class SchoolConfigEntry : public XObject {
public:
    SchoolConfigEntry(const XString &element, const XString &attribute, const XString &value);
    ~SchoolConfigEntry() override;

    const XString &GetElement() const { return m_element; }
    const XString &GetAttribute() const { return m_attribute; }
    const XString &GetValue() const { return m_value; }

private:
    XString m_element;
    XString m_attribute;
    XString m_value;
};

// Orders entries by element name in byte order, the later elements (below) after all others: the
// compare function of the entry vector (growth step 5), which owns its entries.
int CompareSchoolConfigEntries(const SchoolConfigEntry *a, const SchoolConfigEntry *b);

// The file name inside the import folder and its root element.
extern const char *const kSchoolConfigFileName; // "SchoolConfig.xml"
extern const char *const kSchoolConfigRoot;     // "SchoolConfig"

// Element names and their value attributes.
struct SchoolConfigKey {
    const char *element;
    const char *attribute;
    // An element added after the first fourteen (the masking settings): a file without it is still
    // complete, and reads it as an empty value.
    bool later;
};
extern const SchoolConfigKey kSchoolConfigKeys[];
extern const int kSchoolConfigKeyCount;         // every element the file knows: 16
extern const int kSchoolConfigRequiredKeyCount; // the elements every complete file holds: 14
// The key of that element name (exact bytes); null for an element the file does not know.
const SchoolConfigKey *FindSchoolConfigKey(const XString &element);
// True for an element of the masking settings, which files written before them lack.
bool IsLaterSchoolConfigElement(const XString &element);
// True when the entries hold each of the fourteen elements every complete file holds.
bool HoldsEveryRequiredSchoolConfigEntry(const XVector &entries);
// The value of the entry of that element name; "" when there is none.
XString StoredSchoolConfigValue(const XVector &entries, const char *element);

// Writes "SchoolConfig.xml" into the folder: the root element and one line per entry, in the
// vector's order. The file is written as "SchoolConfig.xml.tmp", synced and renamed over the earlier
// one, and the folder synced; a failure throws XException and leaves the earlier file.
void WriteSchoolConfig(const XFileSpec &folder, const XVector &entries);

// Deletes the vector's entries, then reads the file's known elements into it. A missing or foreign
// file gives no entries; a missing file is not created.
void ReadSchoolConfig(const XFileSpec &folder, XVector &entries);

// Replaces the entry of the same element name, or adds the entry in sort order; the vector takes it.
void AddSchoolConfigEntry(XVector &entries, SchoolConfigEntry *entry);
// AddSchoolConfigEntry of a new entry of that element (with its own value attribute); nothing for an
// element the file does not know.
void AddSchoolConfigValue(XVector &entries, const char *element, const XString &value);

// Deletes every entry and empties the vector.
void DeleteSchoolConfigEntries(XVector &entries);

// The last "UpdateDate" value read with "dd-mmm-yyyy"; unset when there is none or it does not parse.
XDate ReadSchoolConfigUpdateDate(const XFileSpec &folder);
// The last "UpdateDateTime" value read with "dd-mmm-yyyy hh:nn:ss"; unset the same way.
XDateTime ReadSchoolConfigUpdateDateTime(const XFileSpec &folder);
// The first "OverlapInDays" value; "" when there is none.
XString ReadSchoolConfigOverlap(const XFileSpec &folder);
// The last "GlobalFolder" value, exactly as stored (a relative one too); "" when there is none. Which
// folder it names for the cache is FindGlobalCacheFolder's question.
XString ReadSchoolConfigGlobalFolder(const XFileSpec &folder);

// The stored "GlobalFolder" value when no path can hold it whole, as it is written in the file: it names
// a character that Windows-1252 lacks (in a character reference, or in bytes that are UTF-8, shown
// then with that character as a reference), or it is longer than longest characters or longestBytes
// bytes in UTF-8 (a final "/" apart). "" when the value can be held, or there is none. Such a value
// must never be used as the folder that the lossy path names.
XString FindUnholdableGlobalFolder(const XFileSpec &folder, int longest, int longestBytes);

// The folder that a stored global folder value leads to, as a folder spec by its final path (the
// symbolic links on the way and at its end resolved, as a share is often reached): the folder the
// attendance cache of a configuration change is kept below. An empty spec when the value is empty, or
// names no folder the run can use; reason then says why (a relative value, nothing there, a link that
// leads nowhere, a plain file, a final path no path of at most longest characters holds). A final path
// with a character that Windows-1252 lacks is told in reason without its name, whose Windows-1252 form
// would be another folder; named, when given, gets the reason in UTF-8, that final path named whole.
// unseen, when given, is set when the spec is empty but a folder there may hold a cache all the same:
// a folder on the way may not be searched, or the folder's final path is one no path holds.
XFileSpec FindGlobalCacheFolder(const XString &value, int longest, int longestBytes, XString &reason,
                                std::string *named = nullptr, bool *unseen = nullptr);

// What the last component of a path names, without following a symbolic link there (lstat). Special
// is a FIFO, a socket or a device; Unknown an entry whose status cannot be had (a folder on the way
// that the run's user may not search), which may be anything, also a file.
enum class FileEntryKind { Missing, File, Link, Folder, Special, Unknown };
FileEntryKind GetFileEntryKind(const XFileSpec &spec);

// One step of the attendance windows: moves a window of at most seven days forward from the cursor,
// bounded by the school year and today, and advances the cursor to the window's end. True for the
// last window. Without a school start and a cursor, one window without a start up to the limit.
bool AttendanceDateWindow(XDate &cursor, XDate &windowStart, XDate &windowEnd, const XDate &schoolStart,
                          const XDate &schoolEnd, bool includeToday);
