// The writer's state between runs: "SchoolConfig.xml" with the settings of the last export, the check
// that discards the dependent files when the settings change, and the SQLite attendance cache that
// lets a run export only the attendance whose code changed since it was last exported.
#include "rdewriter.h"

#include "attendancecachefiles.h"
#include "attendancecacherecord.h"
#include "attendancecacheschema.h"
#include "columnspec.h"
#include "importfoldernames.h"
#include "libraries/core/xexception.h"
#include "libraries/core/xfilespec.h"
#include "libraries/core/xfolderiterator.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"
#include "schoolconfigentry.h"
#include "zepexpheader.h"

#include "platform/win32/win32error.h"
#include "platform/win32/win32file.h"
#include "platform/win32/win32text.h"

#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Read-write and create (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), following no symbolic link
// (SQLITE_OPEN_NOFOLLOW, also for the journals): the cache's names are looked at just before each open,
// and a link put in the place of one in the meantime is refused rather than followed.
const int kCacheOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW;

bool IsDailyTable(const XString &table) { return table == AttendanceCacheSchema::Daily().Table(); }

XString PathOf(const XFileSpec &spec) { return XString(spec.GetPath()); }

// Adds a copy of name to a sorted list of owned names unless the list holds it already.
void AddHeaderName(XVector &names, const XString &name) {
    XString probe(name);
    if (!names.Find(&probe))
        names.Add(new XString(name));
}

// What a column of the attendance query feeds in a cache record, by its header name.
enum class AttColumnRole {
    kUnsupported,
    kStdkey,
    kDate,
    kPeriodFrame,
    kDailyFrame,
    kCode,
    kReason,
    kPeriodRangeStart,
    kPeriodRangeEnd,
    kSlotRangeStart,
    kSlotRangeEnd,
    kExcused,
    kAbsent,
    kTardy,
    kTruant,
    kExcusedAbsences,
    kUnexcusedAbsences,
    kExcusedTardies,
    kUnexcusedTardies,
    kDiscipline,
};

struct AttColumnName {
    const char *upperName;
    AttColumnRole role;
};

const AttColumnName kAttColumnNames[] = {
    {"ATTSTDREF", AttColumnRole::kStdkey},
    {"ATTDATE", AttColumnRole::kDate},
    {"ATTPERREF", AttColumnRole::kPeriodFrame},
    {"ATTSECREF", AttColumnRole::kPeriodFrame},
    {"ATTTIMESLOT", AttColumnRole::kPeriodFrame},
    {"ATTTIMEFRAMEREF", AttColumnRole::kDailyFrame},
    {"ATTATTCODEREF", AttColumnRole::kCode},
    {"ATTATTREASONREF", AttColumnRole::kReason},
    {"ATTSTARTPERREF", AttColumnRole::kPeriodRangeStart},
    {"ATTENDPERREF", AttColumnRole::kPeriodRangeEnd},
    {"ATTSTARTTIMESLOT", AttColumnRole::kSlotRangeStart},
    {"ATTENDTIMESLOT", AttColumnRole::kSlotRangeEnd},
    {"ATTEXCUSED", AttColumnRole::kExcused},
    {"ATTABS", AttColumnRole::kAbsent},
    {"ATTTARDY", AttColumnRole::kTardy},
    {"ATTTRUANT", AttColumnRole::kTruant},
    {"ATTEXCABS", AttColumnRole::kExcusedAbsences},
    {"ATTUNEXCABS", AttColumnRole::kUnexcusedAbsences},
    {"ATTEXCTARDY", AttColumnRole::kExcusedTardies},
    {"ATTUNEXCTARDY", AttColumnRole::kUnexcusedTardies},
    {"ATTDISCIPLINE", AttColumnRole::kDiscipline},
};

AttColumnRole RoleOfColumn(const XString &name) {
    XString upper(name);
    upper.MakeUpper();
    for (const AttColumnName &entry : kAttColumnNames)
        if (upper == entry.upperName)
            return entry.role;
    return AttColumnRole::kUnsupported;
}

} // namespace

// The header names of the columns do not change within a query, so each column's role is resolved
// once for the query instead of for every record.
struct RDEWriter::AttColumnPlan {
    struct Column {
        ColumnSpec *spec;
        XString name;
        AttColumnRole role;
    };
    std::vector<Column> columns;
    bool headerNamesAdded = false;
};

// ---------------------------------------------------------------------------------------------------
// SchoolConfig.xml

void RDEWriter::BuildSchoolConfigEntries(XVector &entries, const XString &studentMask,
                                         const XString &staffMask, bool wholeRun) {
    DeleteSchoolConfigEntries(entries);
    AddSchoolConfigValue(entries, "GlobalFolder", m_globalFolder);
    AddSchoolConfigValue(entries, "LastMaskStudents", studentMask);
    AddSchoolConfigValue(entries, "LastMaskStaff", staffMask);
    // Only the global folder's cache outlives a change, and what was sent beside it matters only there
    // (GlobalCacheTableRule). A file without a global folder keeps no token, which could otherwise name
    // a table's marks again once a folder is set after sends that it did not record; without a token
    // known, the entry goes, and the next change keeps no table.
    if (!m_globalFolder.IsEmpty() && !m_lastSent.IsEmpty())
        AddSchoolConfigValue(entries, "LastSentAttendance", m_lastSent);
    if (!wholeRun)
        return;
    struct Item {
        const char *element;
        XString value;
    };
    const Item runItems[] = {
        {"ZEP", m_creatorName},
        {"LastBridgeVersion", RunValue("appVersion_")},
        {"LastSchoolNumber", m_schoolNumber},
        {"LastDistrict", m_district},
        {"LastSchoolYear", m_schoolYear},
        {"LastDSN", GetDataSource()},
        {"LastMasterFile", PathOf(m_masterFile)},
        {"LastMasterFolder", PathOf(m_masterFolder)},
        {"LastSecurityFile", PathOf(m_securityFile)},
        {"UpdateDate", m_updateDate.Format("dd-mmm-yyyy")},
        {"UpdateDateTime",
         m_updateDateTime.GetDate().IsSet() ? m_updateDateTime.Format("dd-mmm-yyyy hh:nn:ss") : XString()},
        {"OverlapInDays", m_overlap},
        {"LastBridgeLogLevel", "7"},
    };
    for (const Item &entry : runItems)
        AddSchoolConfigValue(entries, entry.element, entry.value);
}

const XString &RDEWriter::RunToken() {
    if (m_runToken.IsEmpty())
        m_runToken = AttendanceCacheRecord::NewToken();
    return m_runToken;
}

void RDEWriter::SaveSchoolConfig() {
    // The stored dates are one day before the last attendance export, so that the next run's windows
    // start a day early and catch records entered late on that day.
    if (!m_updateDate.IsSet() || m_updateDate.GetDayNumber() == 0)
        m_updateDate = m_updateDateTime.GetDate();
    m_updateDate = m_updateDate - 1;
    if (m_updateDateTime.GetDate().IsSet())
        m_updateDateTime.Subtract(0, 0, 1, 0, 0, 0, 0);
    else
        m_updateDateTime = XDateTime();

    // The run wrote its rows, in whichever cache, under its own masking.
    WriteSchoolConfigEntries(m_studentMask, m_staffMask, true);
    DeleteSchoolConfigEntries(m_schoolConfig);
}

void RDEWriter::WriteSchoolConfigEntries(const XString &studentMask, const XString &staffMask,
                                         bool wholeRun) {
    XVector entries(5, CompareSchoolConfigEntries);
    BuildSchoolConfigEntries(entries, studentMask, staffMask, wholeRun);
    try {
        WriteSchoolConfig(m_rdeFolder, entries);
    } catch (...) {
        DeleteSchoolConfigEntries(entries);
        throw;
    }
    DeleteSchoolConfigEntries(entries);
}

bool RDEWriter::ConfigurationChanged() {
    ReadSchoolConfig(m_rdeFolder, m_schoolConfig);
    // A value that is no token ("unknown", an instant an earlier version recorded, nothing) says that
    // what was sent last is not known.
    const XString sent = StoredSchoolConfigValue(m_schoolConfig, "LastSentAttendance");
    m_lastSent = AttendanceCacheRecord::IsToken(sent) ? sent : XString();
    return CompareConfiguration(m_schoolConfig, true);
}

bool RDEWriter::ConfigurationWillChange() {
    XVector entries(5, CompareSchoolConfigEntries);
    ReadSchoolConfig(m_rdeFolder, entries);
    const bool changed = CompareConfiguration(entries, false);
    DeleteSchoolConfigEntries(entries);
    return changed;
}

bool RDEWriter::CompareConfiguration(const XVector &entries, bool trace) {
    // Each entry read back carries its element's own attribute, so the element alone finds its check.
    struct Check {
        const char *element;
        const char *logText;
        XString current;
    };
    const Check checks[] = {
        {"LastDistrict", "District Changed. Old=", m_district},
        {"LastSchoolNumber", "School Changed. Old=", m_schoolNumber},
        {"ZEP", "ZEP Changed. Old=", m_creatorName},
        {"LastSchoolYear", "Year Changed. Old=", m_schoolYear},
        {"LastMasterFile", "MasterFile Changed. Old=", PathOf(m_masterFile)},
        {"LastMasterFolder", "MasterFolder Changed. Old=", PathOf(m_masterFolder)},
        {"LastSecurityFile", "Security File Changed. Old=", PathOf(m_securityFile)},
        {"LastDSN", "DSN Changed. Old=", GetDataSource()},
        {"LastBridgeVersion", "Version Changed. Old=", RunValue("appVersion_")},
    };
    // A file written before the masking settings were recorded was written by unmasked runs.
    const Check maskChecks[] = {
        {"LastMaskStudents", "Student Mask Changed. Old=", m_studentMask},
        {"LastMaskStaff", "Staff Mask Changed. Old=", m_staffMask},
    };

    // The masking is compared even in an incomplete file: the cache of a global folder named there
    // must not keep the keys of the other masking (DropGlobalAttendanceTables).
    const bool complete = HoldsEveryRequiredSchoolConfigEntry(entries);
    bool maskChanged = false;
    std::vector<XString> maskLines;
    for (const Check &check : maskChecks) {
        const XString stored = StoredSchoolConfigValue(entries, check.element);
        if (stored.Lower() != check.current.Lower()) {
            maskChanged = true;
            maskLines.push_back(XString(check.logText) + stored + " new=" + check.current);
        }
    }
    if (trace) {
        m_maskingChanged = maskChanged;
        m_settingsRecorded = complete;
        m_sourceChanged =
            complete && StoredSchoolConfigValue(entries, "LastDSN").Lower() != GetDataSource().Lower();
    }
    if (!complete)
        return true;

    bool changed = maskChanged;
    XVectorIterator it(entries);
    while (SchoolConfigEntry *entry = it.NextAs<SchoolConfigEntry>()) {
        for (const Check &check : checks) {
            if (entry->GetElement().CompareNoCase(check.element) != 0)
                continue;
            if (entry->GetValue().Lower() != check.current.Lower()) {
                if (trace)
                    JobLog(LogLevel::kInformational,
                           XString(check.logText) + entry->GetValue() + " new=" + check.current, "");
                changed = true;
            }
        }
    }
    // The masking entries come last in the file, and so do their lines.
    if (trace)
        for (const XString &line : maskLines)
            JobLog(LogLevel::kInformational, line, "");
    return changed;
}

void RDEWriter::RefuseAttendanceOnlyRunOnOtherTables() {
    // The receiving system matches attendance to students and staff by the keys of the table files:
    // an attendance-only run goes on only where the state file vouches that they were written with
    // this run's masking and from its data source. The state file is written at the end of a run
    // that succeeded, so table files without it are those of a run that stopped or failed after its
    // table step, with settings nobody recorded.
    struct Refusal {
        bool applies;
        const char *reason;
    };
    const Refusal refusals[] = {
        {!m_settingsRecorded && HoldsTableFiles(),
         "The import folder holds table files but no SchoolConfig.xml that records the settings they were written with, as a full run that stopped or failed after its table step leaves it: the table files must be written again"},
        {m_maskingChanged,
         "The key masking (--maskstu, --maskstaff) differs from the last export's: the table files must be written again under the new keys"},
        {m_sourceChanged,
         "The data source (--dsn) differs from the last export's: the table files must be written again from the new source"},
    };
    for (const Refusal &refusal : refusals)
        if (refusal.applies)
            JobError(
                LogLevel::kError,
                XString(refusal.reason) +
                    ", which an attendance-only run (--att) does not do. Run a full extraction; nothing was changed.");
}

bool RDEWriter::HoldsTableFiles() {
    for (const char *pattern : {"*.rxf", "*.rde"}) {
        XFolderIterator it(m_rdeFolder, pattern, XFolderIterator::kFiles);
        XFileSpec entry;
        if (it.First(entry))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------
// The attendance cache

bool RDEWriter::SetAttendanceDatabase(const XFileSpec &folder) {
    XFileSpec file(m_rdeFolder);
    try {
        XFileSpec base(folder);
        if (!folder.Exists()) {
            JobLogPath(LogLevel::kDebug,
                       "Folder does not exist" + PathOf(folder) + " trying: " + PathOf(m_rdeFolder),
                       "SetAttendanceDatabase");
            base = m_rdeFolder;
        }
        file = AttendanceCacheFileBelow(base);
        // Only a missing folder is made: a link or a file in its place is the open's to refuse.
        const XFileSpec cacheFolder = AttendanceCacheFolderOf(file);
        if (GetFileEntryKind(cacheFolder) == FileEntryKind::Missing)
            cacheFolder.Create();
        // Once open, the cache stays the one opened first in the run (after a configuration change that
        // may be the global folder's).
        if (m_attDatabase.IsOpen())
            return true;
        OpenAttendanceCacheFile(m_attDatabase, file, kCacheOpenFlags);
        m_attCacheFile = PathOf(file);
        // Marks in the import folder's cache were made after the last change; a run killed after them
        // never recorded them in the state file. The file this run writes names them, or no send when
        // they cannot be told, so that a later change does not take an older send for the latest.
        if ((!m_globalFolder.IsEmpty() || !m_lastSent.IsEmpty()) &&
            m_attCacheFile == PathOf(AttendanceCacheFileBelow(m_rdeFolder))) {
            XString unknown;
            const XString sent = LatestSendInImportCache(m_attDatabase, unknown);
            if (!unknown.IsEmpty())
                m_lastSent = XString();
            else if (!sent.IsEmpty())
                m_lastSent = sent;
        }
        JobLogPath(LogLevel::kInformational, "Attendance: Cache file: " + PathOf(file),
                   "SetAttendanceDatabase");
    } catch (const XException &e) {
        JobLogPath(LogLevel::kDebug, XString("Set Database: ") + e.what(), "SetAttendanceDatabase");
        JobLogPath(LogLevel::kDebug, "Tried to set: " + PathOf(folder) + " tried: " + PathOf(file),
                   "SetAttendanceDatabase");
        // Without its cache the run could only fail at each statement after this one ("db not
        // open"): it fails here, with the reason the cache could not be opened.
        FailAttendanceCacheOpen(PathOf(file), e);
    }
    // Outside the guard: a cache that is locked or cannot be read fails the run here, at the first
    // busy timeout that runs out, instead of failing each statement after it in turn. It is closed
    // again, so that nothing later in the run takes it for checked.
    try {
        CheckAttendanceDatabase(file);
    } catch (...) {
        CloseAttendanceDatabase();
        throw;
    }
    return true;
}

void RDEWriter::CloseAttendanceDatabase() {
    ResetAttStatements();
    m_attTransaction = false;
    m_attMarks.clear();
    m_attRefusedStudents = false;
    m_attDatabase.Close();
}

void RDEWriter::DeleteAttendanceDatabase() {
    CloseAttendanceDatabase();
    try {
        const XFileSpec cacheFile = AttendanceCacheFileBelow(m_rdeFolder);
        XFileSpec folder = AttendanceCacheFolderOf(cacheFile);
        switch (GetFileEntryKind(folder)) {
        case FileEntryKind::Link:
            // A linked cache folder leads out of the import folder: only the link goes, wherever it
            // leads (a folder, a file, nowhere), and the next open creates a cache folder of the import
            // folder's own.
            folder.Delete();
            return;
        case FileEntryKind::Folder:
            break;
        case FileEntryKind::Unknown: {
            // What cannot be looked at may be the cache: the change must not go on as if it were gone.
            const win32::DWORD error = win32::GetLastError();
            XException::Raise(static_cast<int>(error),
                              "Attendance: The attendance cache folder %s cannot be looked at: %s",
                              PathOf(folder).GetText(), win32::FormatErrorMessage(error).c_str());
        }
        default:
            return;
        }
        for (const char *suffix : kAttendanceCacheSuffixes) {
            XFileSpec file(cacheFile);
            file.SetName(XString(kAttendanceCacheFile) + suffix);
            file.Delete();
        }
    } catch (const XException &) {
        // A cache that stays behind would carry the old settings' export marks into the new ones.
        JobLog(LogLevel::kDebug, "Attendance: Database could not be deleted", "");
        throw;
    }
}

bool RDEWriter::CreateAttTable(const XString &table) {
    const AttendanceCacheSchema *schema = AttendanceCacheSchema::Find(table);
    if (!schema)
        return true;
    try {
        ChangeAttendanceCacheRecorded([&] {
            m_attDatabase.Execute(schema->CreateTable().GetText());
            AttendanceCacheRecord::WriteMade(m_attDatabase, *schema, XInstant::Now(), m_studentMask,
                                             m_staffMask, RunToken());
        });
    } catch (const XException &e) {
        JobLog(LogLevel::kDebug, "Attendance: Create Table Failed: " + table + ": " + e.what(), "");
        // A table that exists already is the normal case; a cache that another program took in the
        // meantime fails the run at once rather than after one more busy timeout.
        if (const auto *busy = dynamic_cast<const sqlite::BusyError *>(&e))
            FailAttendanceCache(CacheCondition::kLocked, m_attCacheFile, busy->what());
        return false;
    }
    return true;
}

bool RDEWriter::SQLiteTableExists(sqlite::Database &database, const XString &table) {
    try {
        sqlite::Query query(database);
        query.Prepare("SELECT * FROM sqlite_master WHERE type='table' AND name=?1");
        query.BindText(1, table.GetText());
        return query.Step();
    } catch (const XException &e) {
        JobLog(LogLevel::kDebug, "SQLite: Create Table Failed: " + table + ": " + e.what(), "");
        return false;
    }
}

bool RDEWriter::HoldsOtherMasking(sqlite::Database &cache) {
    std::vector<const AttendanceCacheSchema *> tables;
    {
        sqlite::Query query(cache);
        query.Prepare(AttendanceCacheSchema::SelectTables().GetText());
        while (query.Step()) {
            const char *name = query.StringColumn(0);
            if (const AttendanceCacheSchema *schema = AttendanceCacheSchema::Find(name ? name : ""))
                tables.push_back(schema);
        }
    }
    for (const AttendanceCacheSchema *schema : tables)
        if (!AttendanceCacheRecord::Read(cache, *schema).IsWrittenUnder(m_studentMask, m_staffMask))
            return true;
    return false;
}

void RDEWriter::ClearGlobalCacheOfOtherMasking() {
    // Only a change writes the global folder's cache, but the folder named now may not be the one the
    // last change used, and the district's consumer takes whatever that cache holds: a cache with rows
    // under another masking's keys is emptied, as a masking change would empty it. A value that names
    // no folder the run can use is a change's to tell; one where a folder may hold a cache that the run
    // cannot read has failed a masked run already (RefuseHiddenGlobalFolder).
    XString reason;
    const XFileSpec folder =
        FindGlobalCacheFolder(m_globalFolder, LongestGlobalFolderPath(), LongestGlobalFolderBytes(), reason);
    if (folder.IsEmpty())
        return;
    const XFileSpec file = AttendanceCacheFileBelow(folder);
    const XString path = PathOf(file);
    XString obstacle;
    XString remedy;
    switch (LookAtAttendanceCacheNames(file, obstacle, remedy)) {
    case AttendanceCacheNames::kNoCache:
        return;
    case AttendanceCacheNames::kObstacle:
        RefuseUnreadGlobalCache(path, obstacle, remedy);
        return;
    case AttendanceCacheNames::kCache:
        break;
    }
    // A damaged cache whose record cannot be read counts as one of another masking: a change would set
    // it aside.
    bool otherMasking = true;
    {
        sqlite::Database look;
        look.ShareBusyTimeout(m_attDatabase);
        auto readMasking = [&](int flags) {
            OpenAttendanceCacheFile(look, file, flags);
            otherMasking = HoldsOtherMasking(look);
        };
        try {
            // The record is read by a connection for reading only: a cache that the run's user may
            // read but not write stops no run that has nothing to drop there.
            const int readOnly =
                (kCacheOpenFlags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
            try {
                readMasking(readOnly);
            } catch (const sqlite::SqlError &e) {
                look.Close();
                if (e.GetCode() == SQLITE_READONLY_DIRECTORY) {
                    // A cache in WAL mode is read through a -wal and a -shm file, which SQLite makes
                    // beside it where they are missing; in a folder the run may not write, it cannot.
                    // A missing -wal file holds no transaction, so the file alone holds the record.
                    OpenAttendanceCacheFile(look, file, readOnly, true);
                    otherMasking = HoldsOtherMasking(look);
                } else if (e.GetCode() == SQLITE_READONLY_ROLLBACK ||
                           e.GetCode() == SQLITE_READONLY_RECOVERY) {
                    // The journal of a writer that stopped part-way is rolled back before the file is
                    // read, which only a connection that may write does.
                    readMasking(kCacheOpenFlags & ~SQLITE_OPEN_CREATE);
                } else {
                    throw;
                }
            }
        } catch (const sqlite::SqlError &e) {
            const CacheCondition condition = CacheConditionOfError(e.GetCode());
            if (condition != CacheCondition::kDamaged)
                FailAttendanceCache(condition, path, e.what());
        } catch (const XException &e) {
            FailAttendanceCacheOpen(path, e);
        }
    }
    if (!otherMasking)
        return;
    JobLogPath(
        LogLevel::kInformational,
        "Attendance: The attendance cache " + path +
            " of the global folder may hold attendance under another key masking (--maskstu, --maskstaff) than this run's: its tables are dropped.",
        "");
    RefuseUnusableAttendanceCache(file);
    SetAttendanceDatabase(folder);
    for (const AttendanceCacheSchema *schema :
         {&AttendanceCacheSchema::Period(), &AttendanceCacheSchema::Daily()})
        if (SQLiteTableExists(m_attDatabase, schema->Table()))
            DropAttTable(schema->Table(), true);
    // The run's own rows go into the import folder's cache, as in every run without a change.
    CloseAttendanceDatabase();
}

void RDEWriter::RefuseHiddenGlobalFolder() {
    // Every masked run, a change as much as a plain run, stops where the global folder itself hides
    // the cache: a change that went on in the import folder alone would leave the rows of another
    // masking's keys (the real ones, perhaps) where the district's consumer takes them, and record
    // this masking as theirs. A change of the masking itself is refused at its own look
    // (FallBackFromGlobalFolder) for every folder it cannot reach.
    if (!IsMasked() || m_maskingChanged)
        return;
    XString reason;
    bool unseen = false;
    const XFileSpec folder = FindGlobalCacheFolder(m_globalFolder, LongestGlobalFolderPath(),
                                                   LongestGlobalFolderBytes(), reason, nullptr, &unseen);
    if (!folder.IsEmpty() || !unseen)
        return;
    RefuseUnreadGlobalCache(PathOf(AttendanceCacheFileBelow(XFileSpec(m_globalFolder.GetText()))),
                            "The global folder " + m_globalFolder + " cannot be used: " + reason,
                            "let the run's user search the folders on the way to it, or name a "
                            "global folder whose final path is one this program can hold");
}

void RDEWriter::RefuseUnreadGlobalCache(const XString &path, const XString &obstacle, const XString &remedy) {
    // The obstacle often ends in the system's sentence, full stop and all; here the text goes on.
    XString why = obstacle;
    if (why.GetLength() > 0 && *why[why.GetLength() - 1] == '.')
        why = why.Left(why.GetLength() - 1);
    // Under a masking, a cache whose record goes unread may hold the real keys where the district's
    // consumer takes them: the run stops before anything in the import folder changes. Without one,
    // the rows there are at worst another masking's keys, and the run goes on as it did, telling the
    // host.
    if (IsMasked())
        FailAttendanceCache(
            CacheCondition::kUnreadable, path,
            why +
                ". A run under a key masking (--maskstu, --maskstaff) reads the masking of the rows there first, so that the cache holds none under the keys of another: " +
                remedy + ", and run again.");
    const XString text =
        "The attendance cache " + path +
        " of the global folder could not be read, so this run could not tell whether it holds attendance under another key masking (--maskstu, --maskstaff) than this run's: " +
        why + ". To let the next run tell, " + remedy + ".";
    JobLogPath(LogLevel::kWarning, "Attendance: " + text, "");
    emit writeWarning("attendance", AnsiText(text.GetText()));
}

void RDEWriter::ChangeAttendanceCacheRecorded(const std::function<void()> &change) {
    // A savepoint is a transaction of its own outside the run's transaction, and a part of it inside,
    // so the table and its record change together either way.
    m_attDatabase.Execute("SAVEPOINT cache_record");
    try {
        change();
        m_attDatabase.Execute("RELEASE cache_record");
    } catch (...) {
        if (m_attDatabase.IsOpen() && !sqlite3_get_autocommit(m_attDatabase.Handle())) {
            try {
                m_attDatabase.Execute("ROLLBACK TO cache_record");
                m_attDatabase.Execute("RELEASE cache_record");
            } catch (...) {
            }
        }
        throw;
    }
}

void RDEWriter::DropAttTable(const XString &table, bool evenIfTakenLately) {
    const AttendanceCacheSchema *schema = AttendanceCacheSchema::Find(table);
    if (!schema || (!evenIfTakenLately && !NeedsCacheRefresh(table)))
        return;
    try {
        ChangeAttendanceCacheRecorded([&] {
            m_attDatabase.Execute(schema->DropTable().GetText());
            AttendanceCacheRecord::Delete(m_attDatabase, *schema);
        });
    } catch (const XException &e) {
        JobLog(LogLevel::kError, "Failed to Drop table: " + table + ": " + e.what(), "");
        // A table that is not there has nothing to drop. One that stays would keep the rows of the old
        // settings marked as sent under their old keys, and the run would export none of them again.
        bool exists = true;
        try {
            sqlite::Query query(m_attDatabase);
            query.Prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1");
            query.BindText(1, table.GetText());
            exists = query.Step();
        } catch (const XException &) {
        }
        if (!exists)
            return;
        FailAttendanceCache(CacheConditionOfFailedWrite(e), m_attCacheFile, e.what());
    }
}

void RDEWriter::StartAttTable(const XString &table, bool backToOverlap, bool endDateFlag) {
    m_attTable = table;
    m_attEndDate = endDateFlag;
    XDateTime now;
    now.SetNow();
    JobLog(LogLevel::kInformational, "Start Attendance Table at: " + now.Format("dd/mm/yyyy|hh:nn:ss") + " ",
           "");

    SetAttendanceDatabase(m_rdeFolder);
    CreateAttTable(table);

    const bool daily = IsDailyTable(table);
    const char *title = daily ? "Student Daily Attendance" : "Student Period Attendance";
    const char *file = daily ? "StudentDailyAtt.rxf" : "StudentPeriodAtt.rxf";

    m_updateDate = ReadSchoolConfigUpdateDate(m_rdeFolder);
    // A cache rebuilt after damage knows nothing of what was exported before: read it all again.
    if (m_attReadWholeYear)
        m_updateDate.Clear();
    JobLog(LogLevel::kDebug, "StartAttTable: After: Update Date is: " + m_updateDate.Format(m_dateFormat),
           "");
    if (backToOverlap) {
        m_overlap = ReadSchoolConfigOverlap(m_rdeFolder);
        if (m_overlap.IsEmpty())
            m_overlap = "14";
        if (m_updateDate.IsSet() && m_updateDate.GetDayNumber() != 0)
            m_updateDate = m_updateDate - m_overlap.ToInt();
        BlankNewCodeInSQLiteDB(table, m_updateDate);
    }
    JobLog(LogLevel::kDebug,
           "StartAttTable: Before StartTable: Update Date is: " + m_updateDate.Format(m_dateFormat), "");
    StartTable(title, file, false);
}

void RDEWriter::BlankNewCodeInSQLiteDB(const XString &table, const XDate &date) {
    const AttendanceCacheSchema *schema = AttendanceCacheSchema::Find(table);
    if (!schema)
        return;
    try {
        sqlite::Query query(m_attDatabase);
        query.Prepare(schema->BlankNewCode().GetText());
        query.BindText(1, date.Format("yyyy-mm-dd").GetText());
        query.Step();
    } catch (const XException &e) {
        JobLog(LogLevel::kDebug, XString("Attendance::BlankNewCodeInSQLiteDB: ") + e.what(), "");
    }
}

namespace {

// One source record on its way into the cache: the values gathered from its columns by header name.
struct AttendanceRecord {
    XString stdkey, timeFrame, header, code, reason, excused, absent, tardy, truant, discipline;
    XString rangeStart, rangeEnd;
    bool hasRange = false;
    XDate date;
};

// The excused flag of the four combined headers: the value names an excused (or unexcused) count, so
// "0" says the opposite of the header's own sense.
XString ExcusedFromCount(const XString &value, bool excusedHeader) {
    bool zero = value == "0";
    return (zero != excusedHeader) ? "Y" : "N";
}

} // namespace

void RDEWriter::WriteAttendanceTable(const XDate &schoolStart, const XDate &schoolEnd, RowFilter filter,
                                     bool includeToday) {
    XDate cursor = m_updateDate;
    XDate windowStart, windowEnd;
    const XString title = m_currentTableTitle;
    XString progressTitle = title;
    m_attFilterCount = 0;
    if (!IsDailyTable(m_attTable))
        ++m_periodTablesRead;
    BeginAttendanceChanges();

    auto logDates = [&](const char *startLabel, const char *endLabel) {
        const char *source = "WriteAttendanceTable";
        JobLog(LogLevel::kDebug, "Update Date is: " + cursor.Format(m_dateFormat), source);
        JobLog(LogLevel::kDebug, "startUpdateDate is: " + windowStart.Format(m_dateFormat), source);
        JobLog(LogLevel::kDebug, "endUpdateDate is: " + windowEnd.Format(m_dateFormat), source);
        JobLog(LogLevel::kDebug, startLabel + schoolStart.Format(m_dateFormat), source);
        JobLog(LogLevel::kDebug, endLabel + schoolEnd.Format(m_dateFormat), source);
    };
    logDates("School Start Date is: ", "School End Date is: ");

    try {
        bool last = false;
        while (!last) {
            last = AttendanceDateWindow(cursor, windowStart, windowEnd, schoolStart, schoolEnd, includeToday);
            logDates("m_schoolStartDate is: ", "m_schoolEndDate is: ");
            if (windowStart.IsSet())
                progressTitle = title + " (" + windowStart.Format(m_dateFormat) + " to " +
                                windowEnd.Format(m_dateFormat) + ")";
            PutJobText("Reading " + progressTitle + "...");

            XDate filterEnd = windowEnd;
            if (m_attEndDate && filterEnd.IsSet())
                filterEnd = filterEnd + 1;
            FilterAttendance(windowStart, filterEnd);
            JobLog(LogLevel::kProprietary, "Write Attendance Table: Done Filtering Attendance", "");

            // A window whose query cannot run would leave a gap in the cache while the state file moves
            // on past it, so that attendance would never be read again.
            if (!OpenTable())
                JobError(LogLevel::kError,
                         "Write Attendance Table: The query of " + progressTitle +
                             " could not be run; the attendance cache was not brought up to date.");
            JobLog(LogLevel::kProprietary, "Write Attendance Table: Table Opened", "");

            AttColumnPlan plan;
            ResolveAttendanceColumns(plan);
            for (bool has = GetFirstRecord(); has; has = NextRecord()) {
                if (filter && !filter())
                    continue;
                StoreAttendanceRecord(plan);
            }
            // A window that broke off would leave the rest of it unread while the state file moves
            // on past it, as a window that cannot run would.
            try {
                RaiseReadFailure();
            } catch (const XException &e) {
                JobError(LogLevel::kError, "Write Attendance Table: The records of " + progressTitle +
                                               " could not all be read; the attendance cache was not brought "
                                               "up to date: " +
                                               e.what());
            }
        }
        FinishAttRows();
    } catch (...) {
        JobLog(LogLevel::kInformational, "Write Attendance Table: Failed with Error.  Cleaning up.", "");
        // The rows stored so far stay; nothing of this run is marked exported.
        // The records queued before the failure are stored, as they would have been one by one (the
        // queue's end waits for them and throws nothing).
        m_attWriter.reset();
        // The window's result may still be read ahead on a thread of its own: it ends with the run.
        try {
            CloseQuery();
        } catch (const XException &e) {
            JobLog(LogLevel::kDebug, XString("Write Attendance Table: ") + e.what(), "");
        }
        try {
            m_attMarks.clear();
            CommitAttendanceChanges();
        } catch (const XException &e) {
            JobLog(LogLevel::kDebug, XString("Write Attendance Table: ") + e.what(), "");
        }
        ClearAttendanceFilter();
        throw;
    }
    // Within a run the transaction stays open until the update file that exports these rows is in
    // place (CloseUpdateFile); a table read without an update file is committed at once.
    if (!m_updateFile)
        CommitAttendanceChanges();
    ClearAttendanceFilter();
}

void RDEWriter::ResolveAttendanceColumns(AttColumnPlan &plan) const {
    plan.columns.clear();
    plan.headerNamesAdded = false;
    int n = 0;
    XVectorIterator it(m_columnSpecs);
    while (ColumnSpec *spec = it.NextAs<ColumnSpec>()) {
        if (!spec->HasConverter())
            continue;
        XString name = m_currentHeader ? m_currentHeader->GetFieldName(n) : XString();
        ++n;
        AttColumnRole role = RoleOfColumn(name);
        plan.columns.push_back({spec, name, role});
    }
}

void RDEWriter::StoreAttendanceRecord(AttColumnPlan &plan) {
    AttendanceRecord record;
    // The time-frame header names are the same for every record of the query.
    const bool addNames = !plan.headerNamesAdded;
    plan.headerNamesAdded = true;
    for (const AttColumnPlan::Column &column : plan.columns) {
        m_currentColumn = column.spec;
        XString value = column.spec->GetConverter()();
        const XString &name = column.name;

        bool untested = false;
        switch (column.role) {
        case AttColumnRole::kStdkey:
            record.stdkey = value;
            break;
        case AttColumnRole::kDate:
            if (!record.date.Parse(m_dateFormat.GetText(), value.GetText()))
                record.date.Clear();
            break;
        case AttColumnRole::kPeriodFrame:
            record.timeFrame = value;
            record.header = name;
            if (addNames)
                AddHeaderName(m_periodHeaderNames, name);
            break;
        case AttColumnRole::kDailyFrame:
            record.timeFrame = value;
            record.header = name;
            if (addNames)
                AddHeaderName(m_dailyHeaderNames, name);
            break;
        case AttColumnRole::kCode:
            record.code = value;
            break;
        case AttColumnRole::kReason:
            record.reason = value;
            break;
        case AttColumnRole::kPeriodRangeStart:
        case AttColumnRole::kPeriodRangeEnd:
            (column.role == AttColumnRole::kPeriodRangeStart ? record.rangeStart : record.rangeEnd) = value;
            record.hasRange = true;
            record.header = "AttPerRef";
            if (addNames)
                AddHeaderName(m_periodHeaderNames, "AttPerRef");
            break;
        case AttColumnRole::kSlotRangeStart:
        case AttColumnRole::kSlotRangeEnd:
            (column.role == AttColumnRole::kSlotRangeStart ? record.rangeStart : record.rangeEnd) = value;
            record.hasRange = true;
            record.header = "AttTimeSlot";
            if (addNames)
                AddHeaderName(m_dailyHeaderNames, "AttTimeSlot");
            break;
        case AttColumnRole::kExcused:
            record.excused = value;
            break;
        case AttColumnRole::kAbsent:
            record.absent = value;
            break;
        case AttColumnRole::kTardy:
            record.tardy = value;
            break;
        case AttColumnRole::kTruant:
            record.truant = value;
            break;
        case AttColumnRole::kExcusedAbsences:
        case AttColumnRole::kUnexcusedAbsences:
            record.absent = value;
            if (!value.IsEmpty()) {
                record.excused = ExcusedFromCount(value, column.role == AttColumnRole::kExcusedAbsences);
                untested = true;
            }
            break;
        case AttColumnRole::kExcusedTardies:
        case AttColumnRole::kUnexcusedTardies:
            record.tardy = value;
            if (!value.IsEmpty()) {
                record.excused = ExcusedFromCount(value, column.role == AttColumnRole::kExcusedTardies);
                untested = true;
            }
            break;
        case AttColumnRole::kDiscipline:
            record.discipline = value;
            untested = true;
            break;
        case AttColumnRole::kUnsupported:
            if (m_attHeaderWarning) {
                m_attHeaderWarning = false;
                JobLog(LogLevel::kWarning, "SQLite Attendance: Unsupported header: " + name + ", skipping.",
                       "");
            }
            continue;
        }
        if (untested && m_attHeaderWarning) {
            m_attHeaderWarning = false;
            JobLog(LogLevel::kWarning,
                   "SQLite Attendance: Untested header: " + name + ", please ensure this is tested", "");
        }
    }
    m_currentColumn = nullptr;

    if (!record.hasRange) {
        StoreAttRow(record.stdkey, record.date, record.timeFrame, record.header, record.code, record.reason,
                    record.excused, record.absent, record.tardy, record.truant, record.discipline);
        return;
    }
    if (!IsAllDigits(record.rangeStart) || !IsAllDigits(record.rangeEnd)) {
        JobLog(LogLevel::kError,
               "SQLite Attendance: Unsupported header: " + record.header +
                   ", cannot continue because Periods or Timeframes are not numeric.",
               "");
        XException::Raise(0, "SQLite Attendance: Unsupported header: %s, cannot continue.",
                          record.header.GetText());
    }
    // 64-bit, so that a range ending at the largest int still ends.
    for (int64_t frame = record.rangeStart.ToInt(); frame <= record.rangeEnd.ToInt(); ++frame)
        StoreAttRow(record.stdkey, record.date, XString(static_cast<int>(frame)), record.header, record.code,
                    record.reason, record.excused, record.absent, record.tardy, record.truant,
                    record.discipline);
}

void RDEWriter::StoreAttRow(const XString &stdkey, const XDate &date, const XString &timeFrame,
                            const XString &header, const XString &code, const XString &reason,
                            const XString &excused, const XString &absent, const XString &tardy,
                            const XString &truant, const XString &discipline) {
    if (!m_attWriter)
        m_attWriter =
            std::make_unique<WorkQueue<QueuedAttRow>>([this](QueuedAttRow &row) { StoreQueuedAttRow(row); });
    try {
        m_attWriter->Add({stdkey, date.Format("yyyy-mm-dd"), timeFrame, header, code, reason, excused, absent,
                          tardy, truant, discipline});
    } catch (const QueuedAttRowFailure &failure) {
        FailAttRow(failure);
    }
}

void RDEWriter::FinishAttRows() {
    const std::unique_ptr<WorkQueue<QueuedAttRow>> writer = std::move(m_attWriter);
    if (!writer)
        return;
    try {
        writer->Finish();
    } catch (const QueuedAttRowFailure &failure) {
        FailAttRow(failure);
    }
}

void RDEWriter::FailAttRow(const QueuedAttRowFailure &failure) {
    // A record the cache did not take must not be passed over: the state file would then move past
    // it and no later run would read it again.
    LogAttRowFailure(failure.failure);
    JobError(LogLevel::kError, "Attendance: A record of student " + failure.stdkey + " on " +
                                   failure.dateText + " could not be stored in " + m_attTable +
                                   "; the attendance cache is incomplete.");
}

namespace {

// The values of one record by cache column. The old code takes the record's code too: only an empty
// code reaches it, which clears the export mark.
AttendanceCacheSchema::RowValues
RecordValues(const XString &stdkey, const XString &dateText, const XString &timeFrame, const XString &header,
             const XString &code, const XString &reason, const XString &excused, const XString &absent,
             const XString &tardy, const XString &truant, const XString &discipline) {
    AttendanceCacheSchema::RowValues values{};
    values[AttendanceCacheSchema::kStdkey] = &stdkey;
    values[AttendanceCacheSchema::kAttdate] = &dateText;
    values[AttendanceCacheSchema::kTimeFrame] = &timeFrame;
    values[AttendanceCacheSchema::kReason] = &reason;
    values[AttendanceCacheSchema::kExcused] = &excused;
    values[AttendanceCacheSchema::kAbsent] = &absent;
    values[AttendanceCacheSchema::kTardy] = &tardy;
    values[AttendanceCacheSchema::kTruant] = &truant;
    values[AttendanceCacheSchema::kDiscipline] = &discipline;
    values[AttendanceCacheSchema::kHeader] = &header;
    values[AttendanceCacheSchema::kOldcode] = &code;
    values[AttendanceCacheSchema::kNewcode] = &code;
    return values;
}

} // namespace

void RDEWriter::AttRowStatement::Prepare(const AttendanceCacheSchema::Statement &statement) {
    query.Prepare(statement.sql.GetText());
    columns = statement.columns;
}

int RDEWriter::AttRowStatement::Run(sqlite::Database &database,
                                    const AttendanceCacheSchema::RowValues &values) {
    query.Reset();
    AttendanceCacheSchema::Bind(query, columns, values);
    query.Step();
    return database.Changes();
}

void RDEWriter::ResetAttStatements() { m_attStatements.reset(); }

RDEWriter::AttStatements &RDEWriter::AttStatementsFor(const XString &table) {
    // Prepared once per table and kept; only the values change from row to row.
    if (m_attStatements && m_attStatements->table == table)
        return *m_attStatements;
    ResetAttStatements();
    auto statements = std::make_unique<AttStatements>(m_attDatabase, table);
    const AttendanceCacheSchema &schema = *AttendanceCacheSchema::Find(table);
    statements->updateNew.Prepare(schema.UpdateRow(AttendanceCacheSchema::kNewcode));
    statements->updateOld.Prepare(schema.UpdateRow(AttendanceCacheSchema::kOldcode));
    statements->insert.Prepare(schema.InsertRow());
    try {
        statements->upsert.Prepare(schema.UpsertRow());
        statements->hasUpsert = true;
    } catch (const XException &) {
        statements->hasUpsert = false;
    }
    m_attStatements = std::move(statements);
    return *m_attStatements;
}

void RDEWriter::StoreQueuedAttRow(QueuedAttRow &row) {
    const AttendanceCacheSchema::RowValues values =
        RecordValues(row.stdkey, row.dateText, row.timeFrame, row.header, row.code, row.reason, row.excused,
                     row.absent, row.tardy, row.truant, row.discipline);
    AttRowFailure failure;
    if (ApplyAttRow(m_attTable, values, row.code.IsEmpty(), failure) < 0)
        throw QueuedAttRowFailure{failure, row.stdkey, row.dateText};
}

int RDEWriter::UpdateAttRow(const XString &table, const XString &stdkey, const XDate &date,
                            const XString &timeFrame, const XString &header, const XString &code,
                            const XString &reason, const XString &excused, const XString &absent,
                            const XString &tardy, const XString &truant, const XString &discipline) {
    return ApplyAndLog(&RDEWriter::ApplyAttRow, table, stdkey, date, timeFrame, header, code, reason, excused,
                       absent, tardy, truant, discipline);
}

int RDEWriter::ApplyAndLog(ApplyRow apply, const XString &table, const XString &stdkey, const XDate &date,
                           const XString &timeFrame, const XString &header, const XString &code,
                           const XString &reason, const XString &excused, const XString &absent,
                           const XString &tardy, const XString &truant, const XString &discipline) {
    if (!AttendanceCacheSchema::Find(table))
        return -1;
    const XString dateText = date.Format("yyyy-mm-dd");
    const AttendanceCacheSchema::RowValues values = RecordValues(
        stdkey, dateText, timeFrame, header, code, reason, excused, absent, tardy, truant, discipline);
    AttRowFailure failure;
    const int changed = (this->*apply)(table, values, code.IsEmpty(), failure);
    if (changed < 0)
        LogAttRowFailure(failure);
    return changed;
}

void RDEWriter::LogAttRowFailure(const AttRowFailure &failure) {
    if (!failure.step)
        return;
    JobLog(LogLevel::kDebug, XString("Attendance: ") + failure.step + ": " + failure.sql, "");
    JobLog(LogLevel::kDebug, XString("Attendance: ") + failure.step + ": " + failure.message, "");
}

int RDEWriter::ApplyAttRow(const XString &table, const AttendanceCacheSchema::RowValues &values,
                           bool emptyCode, AttRowFailure &failure) {
    if (!AttendanceCacheSchema::Find(table))
        return -1;
    // The statement that runs, named rather than its text copied for every row.
    AttRowStatement AttStatements::*running = nullptr;
    int changed;
    try {
        AttStatements &statements = AttStatementsFor(table);
        if (!emptyCode && statements.hasUpsert) {
            running = &AttStatements::upsert;
            return statements.upsert.Run(m_attDatabase, values);
        }
        running = &AttStatements::updateNew;
        changed = statements.updateNew.Run(m_attDatabase, values);
    } catch (const XException &e) {
        return FailAttRowStep("Update Row", running, e, failure);
    }
    if (changed == 0) {
        changed = ApplyInsertRow(table, values, emptyCode, failure);
        if (changed < 0)
            return -1;
    }
    if (emptyCode) {
        // An empty code also clears the export mark, so the next non-empty code is exported again.
        try {
            AttRowStatement &update = AttStatementsFor(table).updateOld;
            running = &AttStatements::updateOld;
            update.Run(m_attDatabase, values);
        } catch (const XException &e) {
            return FailAttRowStep("Update Row", running, e, failure);
        }
    }
    return changed;
}

int RDEWriter::InsertAttRow(const XString &table, const XString &stdkey, const XDate &date,
                            const XString &timeFrame, const XString &header, const XString &code,
                            const XString &reason, const XString &excused, const XString &absent,
                            const XString &tardy, const XString &truant, const XString &discipline) {
    return ApplyAndLog(&RDEWriter::ApplyInsertRow, table, stdkey, date, timeFrame, header, code, reason,
                       excused, absent, tardy, truant, discipline);
}

int RDEWriter::ApplyInsertRow(const XString &table, const AttendanceCacheSchema::RowValues &values,
                              bool emptyCode, AttRowFailure &failure) {
    if (!AttendanceCacheSchema::Find(table))
        return -1;
    if (emptyCode)
        return 0;
    AttRowStatement AttStatements::*running = nullptr;
    try {
        AttRowStatement &insert = AttStatementsFor(table).insert;
        running = &AttStatements::insert;
        return insert.Run(m_attDatabase, values);
    } catch (const XException &e) {
        return FailAttRowStep("Insert Row", running, e, failure);
    }
}

int RDEWriter::FailAttRowStep(const char *step, AttRowStatement AttStatements::*running, const XException &e,
                              AttRowFailure &failure) {
    // The text of the statement that ran is read only now, while the statements are still there.
    const char *sql = m_attStatements && running ? (m_attStatements.get()->*running).query.GetSql() : "";
    failure = {step, sql, e.what()};
    // A failed step finalizes its statement: prepare them afresh for the next row.
    ResetAttStatements();
    return -1;
}

// ---------------------------------------------------------------------------------------------------
// The run's cache transaction and the export marks

void RDEWriter::BeginAttendanceChanges() {
    if (m_attTransaction)
        return;
    // The transaction takes the cache's write lock at once. Taken later, when the first pages spill
    // or at the commit, it would wait for a program reading the cache one busy timeout at every
    // spill, as long as that program reads; here the run waits once, and fails if that is not enough.
    try {
        m_attDatabase.Execute("begin exclusive transaction");
    } catch (const sqlite::BusyError &e) {
        FailAttendanceCache(CacheCondition::kLocked, m_attCacheFile, e.what());
    }
    m_attTransaction = true;
}

void RDEWriter::AddAttendanceMark(const XString &table, const XString &headerName, bool takesEmptyHeader,
                                  int written) {
    m_attMarks.push_back({table, headerName, takesEmptyHeader, written});
}

void RDEWriter::KeepAttendanceUnmarked(const XString &stdkey) {
    if (!m_attRefusedStudents) {
        m_attDatabase.Execute(AttendanceCacheSchema::CreateUnmarkedStudents().GetText());
        m_attRefusedStudents = true;
    }
    sqlite::Query query(m_attDatabase);
    query.Prepare(AttendanceCacheSchema::InsertUnmarkedStudent().GetText());
    query.BindText(1, stdkey.GetText());
    query.Step();
}

void RDEWriter::CommitAttendanceChanges() {
    if (m_attMarks.empty() && !m_attTransaction)
        return;
    const std::vector<AttendanceMark> marks = std::move(m_attMarks);
    m_attMarks.clear();
    const bool refused = m_attRefusedStudents;
    m_attRefusedStudents = false;
    try {
        BeginAttendanceChanges();
        std::vector<const AttendanceCacheSchema *> markedTables;
        // One statement per section marks exactly the rows the section selected: nothing has
        // changed the cache since, and the students a filtered export left out are kept apart.
        for (const AttendanceMark &mark : marks) {
            const AttendanceCacheSchema *schema = AttendanceCacheSchema::Find(mark.table);
            if (!schema)
                throw XException(("Attendance: " + mark.table + " is no attendance cache table").GetText());
            sqlite::Query query(m_attDatabase);
            query.Prepare(schema->MarkExported(mark.takesEmptyHeader, refused).GetText());
            query.BindText(1, mark.headerName.GetText());
            JobLog(LogLevel::kProprietary, XString("Attendance: Mark Query: ") + query.GetSql());
            query.Step();
            const int changed = m_attDatabase.Changes();
            if (changed < mark.written && !schema->IsDaily())
                JobLog(LogLevel::kInformational,
                       "CreateStudentPeriodAttendanceFromDB At least 1 update failed.");
            if (changed > 0 &&
                std::find(markedTables.begin(), markedTables.end(), schema) == markedTables.end())
                markedTables.push_back(schema);
        }
        if (refused)
            m_attDatabase.Execute(AttendanceCacheSchema::DropUnmarkedStudents().GetText());
        // The time of the marks is taken last, as close to the commit as it can be: a take recorded
        // later holds them.
        const XInstant markedAt = XInstant::Now();
        for (const AttendanceCacheSchema *schema : markedTables)
            AttendanceCacheRecord::WriteMarked(m_attDatabase, *schema, markedAt, RunToken());
        m_attTransaction = false;
        m_attDatabase.Execute("commit transaction");
        // These marks are now the folder's latest send, in whichever cache: a global table they did not
        // mark no longer holds what the consumer has once it reads their update file.
        if (!markedTables.empty())
            m_lastSent = RunToken();
    } catch (...) {
        // A transaction SQLite has not already rolled back is ended here, so the next use starts
        // clean; what it held is exported again by the next run.
        m_attTransaction = false;
        if (m_attDatabase.IsOpen() && !sqlite3_get_autocommit(m_attDatabase.Handle())) {
            try {
                m_attDatabase.Execute("rollback transaction");
            } catch (...) {
            }
        }
        throw;
    }
}

void RDEWriter::CommitAttendanceRows() {
    // Only a change with a global folder asks what was sent; without one the run keeps its one
    // transaction, and the commit it saves. A state file that records a latest send keeps it while the
    // folder is cleared until a run ends well, so a run killed then leaves it for a change once the
    // folder is set again: there too its rows must show that they may have been sent.
    if (!m_attTransaction || (m_globalFolder.IsEmpty() && m_lastSent.IsEmpty()))
        return;
    m_attTransaction = false;
    try {
        m_attDatabase.Execute("commit transaction");
    } catch (...) {
        if (m_attDatabase.IsOpen() && !sqlite3_get_autocommit(m_attDatabase.Handle())) {
            try {
                m_attDatabase.Execute("rollback transaction");
            } catch (...) {
            }
        }
        throw;
    }
}

// ---------------------------------------------------------------------------------------------------
// A damaged cache

RDEWriter::CacheCondition RDEWriter::CacheConditionOfError(int code) {
    switch (code & 0xFF) {
    case SQLITE_OK:
        return CacheCondition::kSound;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return CacheCondition::kDamaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return CacheCondition::kLocked;
    case SQLITE_READONLY:
        // A file that opens only for reading, or a folder that takes no journal: the cache may be
        // whole, but this run cannot write it.
        return CacheCondition::kUnwritable;
    default:
        // An I/O error (the SQLITE_IOERR family) above all: the file may be whole, and a cache set
        // aside for it would cost the export marks of the whole year.
        return CacheCondition::kUnreadable;
    }
}

RDEWriter::CacheCondition RDEWriter::CacheConditionOfCheckRow(const char *row) {
    if (!row)
        return CacheCondition::kDamaged;
    const std::string text(row);
    if (text == "ok")
        return CacheCondition::kSound;
    // A page the check could not get carries the result code of that read: "unable to get the page.
    // error code=N" (or "error code N" of a page that would not initialise). Pages that simply
    // failed to come are reported without a code.
    static const char *const kCodeMark = "error code";
    const size_t mark = text.find(kCodeMark);
    if (mark != std::string::npos) {
        size_t at = mark + std::strlen(kCodeMark);
        while (at < text.size() && (text[at] == '=' || text[at] == ' '))
            ++at;
        const char *digits = text.c_str() + at;
        char *endOfCode = nullptr;
        const long code = std::strtol(digits, &endOfCode, 10);
        if (endOfCode != digits && code != SQLITE_OK)
            return CacheConditionOfError(static_cast<int>(code));
    }
    for (const char *unread : {"failed to get page", "Failed to read ptrmap"})
        if (text.find(unread) != std::string::npos)
            return CacheCondition::kUnreadable;
    return CacheCondition::kDamaged;
}

RDEWriter::CacheCondition RDEWriter::CacheConditionOfFailedWrite(const XException &e) {
    // Whatever else stopped the write, the cache was left as it was before it.
    const auto *sqlError = dynamic_cast<const sqlite::SqlError *>(&e);
    return sqlError && CacheConditionOfError(sqlError->GetCode()) == CacheCondition::kLocked
               ? CacheCondition::kLocked
               : CacheCondition::kUnwritable;
}

void RDEWriter::FailAttendanceCache(CacheCondition condition, const XString &path, const XString &reason) {
    const char *state = condition == CacheCondition::kLocked ? " is locked by another program: "
                        : condition == CacheCondition::kUnwritable
                            ? " could not be written, and was left as it is: "
                            : " could not be read, and was left as it is: ";
    const XString message = XString("Attendance: The attendance cache ") + path + state + reason;
    // A step of a configuration change that fails here is told once, as the change's failure.
    if (m_changeStepRunning)
        throw XException(message.GetText(), 0);
    JobErrorPath(LogLevel::kError, message);
}

void RDEWriter::FailAttendanceCacheOpen(const XString &path, const XException &e) {
    const auto *sqlError = dynamic_cast<const sqlite::SqlError *>(&e);
    FailAttendanceCache(sqlError ? CacheConditionOfError(sqlError->GetCode()) : CacheCondition::kUnreadable,
                        path, e.what());
}

void RDEWriter::RefuseAttendanceCacheObstacle(const XFileSpec &file, bool linksRemovable) {
    const XString obstacle = FindAttendanceCacheObstacle(file, linksRemovable);
    if (!obstacle.IsEmpty())
        FailAttendanceCache(CacheCondition::kUnreadable, PathOf(file), obstacle);
}

void RDEWriter::OpenAttendanceCacheFile(sqlite::Database &database, const XFileSpec &file, int flags,
                                        bool immutable) {
    // SQLite would follow a link at any of the cache's names, and wait at a FIFO there: each is looked
    // at right before the open, which then refuses a link that took a name's place in between.
    const XString obstacle = FindAttendanceCacheObstacle(file);
    if (!obstacle.IsEmpty())
        throw XException(obstacle.GetText());
    std::u16string path;
    const XString unseen = FindSqliteOpenPath(file, kAttendanceCacheOwnNames, path);
    if (!unseen.IsEmpty())
        throw XException(unseen.GetText(), static_cast<int>(win32::GetLastError()));
    if (!immutable) {
        database.OpenWithPassphrase(win32::Utf16ToUtf8(path).c_str(), nullptr, flags);
        return;
    }
    // A URI names the file: only the characters that would end its path or start an escape are
    // escaped.
    std::string uri = "file:";
    for (const char c : win32::Utf16ToUtf8(path)) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    uri += "?immutable=1";
    database.OpenWithPassphrase(uri.c_str(), nullptr, flags | SQLITE_OPEN_URI);
}

bool RDEWriter::LockAttendanceCacheFile(sqlite::Database &lock, const XFileSpec &file) {
    const XString path = PathOf(file);
    // Nothing in the file's place is no cache another program could be using; what its caller removes
    // or moves aside next must still be the folder's own.
    if (GetFileEntryKind(file) == FileEntryKind::Missing) {
        RefuseAttendanceCacheObstacle(file, false);
        return false;
    }
    try {
        // Read-write without create: the file is there, and a lock is all that is asked of it.
        OpenAttendanceCacheFile(lock, file, kCacheOpenFlags & ~SQLITE_OPEN_CREATE);
    } catch (const XException &e) {
        FailAttendanceCacheOpen(path, e);
    }
    return TakeAttendanceCacheWriteLock(lock, path);
}

bool RDEWriter::TakeAttendanceCacheWriteLock(sqlite::Database &lock, const XString &path) {
    try {
        lock.Execute("begin exclusive transaction");
    } catch (const sqlite::SqlError &e) {
        lock.Close();
        const CacheCondition condition = CacheConditionOfError(e.GetCode());
        // SQLite reads a file's header under a shared lock, before it asks for the write lock, and
        // shares it with another program's reader, or with a writer whose write is still pending: a file
        // it finds damaged is free only when no other program holds a lock on it.
        if (condition == CacheCondition::kDamaged) {
            RefuseAttendanceCacheHeldElsewhere(path, e.what());
            return false;
        }
        FailAttendanceCache(condition, path, e.what());
    }
    return true;
}

void RDEWriter::RefuseAttendanceCacheHeldElsewhere(const XString &path, const XString &damage) {
    RefuseCacheHeldByAnotherProgram(path, "It is damaged (" + damage + ")", "it is set aside");
}

void RDEWriter::RefuseCacheHeldByAnotherProgram(const XString &path, const XString &state,
                                                const char *action) {
    // SQLite's unix VFS locks the bytes of the file from its pending byte at 1 GiB on: the pending
    // byte, the reserved byte, then the 510 bytes of the shared range. In WAL mode every connection
    // keeps a read lock there while it is open, and takes its locks of the log in the -shm file, from
    // byte 120: the writer's, the checkpointer's, the recovery's, the five readers' marks, then the
    // byte each open connection keeps a read lock on. In that mode SQLite gives the write lock beside
    // another program's reader, so these bytes are asked whatever SQLite said.
    static const struct {
        const char *suffix;
        std::uint64_t offset;
        std::uint64_t length;
        bool always; // a file SQLite keeps only in WAL mode is asked where it is there
    } kLockRanges[] = {
        {"", 0x40000000, 1 + 1 + 510, true},
        {"-shm", 120, 8 + 1, false},
    };
    bool locked = false;
    for (const auto &range : kLockRanges) {
        const std::u16string file = win32::AnsiToUtf16((path + range.suffix).GetText());
        if (!range.always && win32::GetEntryType(file.c_str()) == win32::EntryType::kMissing)
            continue;
        if (!win32::IsLockedByAnotherProcess(file.c_str(), range.offset, range.length, &locked))
            FailAttendanceCache(CacheCondition::kUnreadable, path,
                                state + ", and whether another program holds it could not be asked: " +
                                    win32::FormatErrorMessage(win32::GetLastError()).c_str());
        if (locked)
            break;
    }
    if (locked)
        FailAttendanceCache(CacheCondition::kLocked, path,
                            state + ", and " + action + " only once no other program holds it.");
}

XString RDEWriter::FindAttendanceCacheDamage(sqlite::Database &database, const XString &path) {
    XString damage;
    try {
        sqlite::Query query(database);
        query.Prepare("PRAGMA quick_check(1)");
        if (query.Step()) {
            const char *result = query.StringColumn(0);
            const CacheCondition condition = CacheConditionOfCheckRow(result);
            if (condition == CacheCondition::kUnreadable || condition == CacheCondition::kLocked)
                FailAttendanceCache(condition, path, result);
            if (condition == CacheCondition::kDamaged)
                damage = result ? result : "no result";
        }
    } catch (const sqlite::SqlError &e) {
        const CacheCondition condition = CacheConditionOfError(e.GetCode());
        if (condition != CacheCondition::kDamaged)
            FailAttendanceCache(condition, path, e.what());
        damage = e.what();
    }
    return damage;
}

void RDEWriter::RefuseUnusableAttendanceCache(const XFileSpec &file) {
    RefuseAttendanceCacheObstacle(file, false);
    const XString path = PathOf(file);
    // A cache that is not there yet is made now, where the change would make it: a folder the run may
    // not write is found before anything is deleted, not after.
    const XFileSpec cacheFolder = AttendanceCacheFolderOf(file);
    if (GetFileEntryKind(cacheFolder) == FileEntryKind::Missing) {
        try {
            cacheFolder.Create();
        } catch (const XException &e) {
            FailAttendanceCache(CacheCondition::kUnwritable, path, e.what());
        }
    }
    const XString unwritable = FindUnwritableAttendanceCacheFile(file);
    if (!unwritable.IsEmpty())
        FailAttendanceCache(CacheCondition::kUnwritable, path, unwritable);
    sqlite::Database look;
    look.ShareBusyTimeout(m_attDatabase);
    try {
        OpenAttendanceCacheFile(look, file, kCacheOpenFlags & ~SQLITE_OPEN_CREATE);
    } catch (const XException &e) {
        FailAttendanceCacheOpen(path, e);
    }
    XString damage = FindAttendanceCacheDamage(look, path);
    if (damage.IsEmpty())
        damage = FindAttendanceCacheWriteDamage(look, path);
    if (damage.IsEmpty())
        return;
    // The open sets a damaged cache aside under its write lock (CheckAttendanceDatabase), and only
    // where no other program holds the file: both are asked here too, so that such a program fails
    // the run before anything is deleted.
    look.Close();
    RefuseAttendanceCacheHeldElsewhere(path, damage);
    try {
        OpenAttendanceCacheFile(look, file, kCacheOpenFlags & ~SQLITE_OPEN_CREATE);
    } catch (const XException &e) {
        FailAttendanceCacheOpen(path, e);
    }
    if (TakeAttendanceCacheWriteLock(look, path))
        look.Execute("rollback transaction");
    // The open sets a damaged cache aside, under new names in its folder, and makes a new one there:
    // a folder that takes no new name would fail the change only once everything is deleted.
    const XString obstacle = FindSetAsideObstacle(file);
    if (!obstacle.IsEmpty())
        FailAttendanceCache(CacheCondition::kUnwritable, path,
                            "It is damaged (" + damage +
                                "), and its folder takes no new name to set it aside under: " + obstacle);
}

XString RDEWriter::FindAttendanceCacheWriteDamage(sqlite::Database &look, const XString &path) {
    // The change drops tables here and the run then writes its rows under the cache's write lock. A
    // read shows neither a program that holds the file (a reader, a writer that has not committed)
    // nor a folder that takes no journal, so the lock is taken and a write is made that needs the
    // journal: the value the file holds is written back, and rolled back with the rest.
    try {
        look.Execute("begin exclusive transaction");
        sqlite::Query version(look);
        version.Prepare("PRAGMA user_version");
        const char *value = version.Step() ? version.StringColumn(0) : nullptr;
        const int number = value ? std::atoi(value) : 0;
        version.Finalize();
        look.ExecuteF("PRAGMA user_version = %d", number);
        look.Execute("rollback transaction");
    } catch (const sqlite::SqlError &e) {
        if (CacheConditionOfError(e.GetCode()) == CacheCondition::kDamaged)
            return e.what();
        FailAttendanceCache(CacheConditionOfFailedWrite(e), path, e.what());
    }
    return XString();
}

void RDEWriter::CheckAttendanceDatabase(const XFileSpec &file) {
    const XString path = PathOf(file);
    const XString damage = FindAttendanceCacheDamage(m_attDatabase, path);
    if (damage.IsEmpty())
        return;

    // The file is set aside under its write lock, and only where no other program holds it: in WAL
    // mode the lock is had beside a reader.
    sqlite::Database asideLock;
    asideLock.ShareBusyTimeout(m_attDatabase);
    CloseAttendanceDatabase();
    RefuseAttendanceCacheHeldElsewhere(path, damage);
    LockAttendanceCacheFile(asideLock, file);

    JobLogPath(LogLevel::kError, "Attendance: The cache file is damaged (" + damage + "): " + path,
               "SetAttendanceDatabase");
    // The damaged file and its journal are kept for a look later; SQLite must not find that journal
    // beside the new file.
    XDateTime now;
    now.SetNow();
    const XString aside = XString(".") + now.Format("YYYYMMDDHHNNSS") + ".corrupt";
    for (const char *suffix : kAttendanceCacheSuffixes) {
        const XString from = path + suffix;
        const std::u16string source = win32::AnsiToUtf16(from.GetText());
        if (win32::GetFileAttributesW(source.c_str()) == win32::INVALID_FILE_ATTRIBUTES)
            continue;
        const XString to = from + aside;
        const std::u16string target = win32::AnsiToUtf16(to.GetText());
        if (!win32::MoveFileExW(source.c_str(), target.c_str(),
                                win32::MOVEFILE_REPLACE_EXISTING | win32::MOVEFILE_WRITE_THROUGH)) {
            const win32::DWORD error = win32::GetLastError();
            XException::Raise(static_cast<int>(error),
                              "Attendance: The damaged cache file %s could not be moved aside: %s",
                              from.GetText(), win32::FormatErrorMessage(error).c_str());
        }
        JobLogPath(LogLevel::kInformational, "Attendance: Damaged cache file kept as " + to,
                   "SetAttendanceDatabase");
    }
    asideLock.Close();
    try {
        OpenAttendanceCacheFile(m_attDatabase, file, kCacheOpenFlags);
    } catch (const XException &e) {
        FailAttendanceCacheOpen(path, e);
    }
    m_attReadWholeYear = true;
    emit writeWarning("attendance",
                      AnsiText(("The attendance cache " + path + " was damaged; it was set aside as " + path +
                                aside + " and the whole school year is read again.")
                                   .GetText()));
}
