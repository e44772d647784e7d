// The configuration change: what a run whose settings differ from the stored ones discards, step by
// step in the order a failure or a kill between them can leave, and the rule that decides whether a
// table of the global folder's attendance cache, which its consumer took lately, survives the change.
#include "rdewriter.h"

#include "attendancecachefiles.h"
#include "attendancecacherecord.h"
#include "attendancecacheschema.h"
#include "globalcachetablerule.h"
#include "importfoldernames.h"
#include "libraries/core/xexception.h"
#include "libraries/core/xfilespec.h"
#include "libraries/core/xfolderiterator.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"
#include "schoolconfigentry.h"

#include "platform/win32/win32file.h"
#include "platform/win32/win32text.h"

#include <QString>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>

namespace {

// The entry of the folder with that name, as a folder spec. A symbolic link named so is still only
// removed itself by XFileSpec::Delete, so a deletion never reaches beyond the import folder.
XFileSpec FolderEntry(const XFileSpec &folder, const char *name) {
    XFileSpec entry(folder);
    entry.AppendFolder(name);
    return entry;
}

// A row read but not marked as sent: a run that stopped between its update file and its marks left it,
// and that file may hold it.
bool HoldsUnsentRow(sqlite::Database &cache, const AttendanceCacheSchema &schema) {
    sqlite::Query unsent(cache);
    unsent.Prepare(schema.SelectUnsentRow().GetText());
    return unsent.Step();
}

} // namespace

void RDEWriter::ChangeConfiguration() {
    // The steps are ordered by what a failure or a kill between them leaves. The look at the caches
    // changes nothing of the folder's state. The state file is reset before anything else goes: a
    // failure there leaves the folder as it was, for a run with the old settings to go on with, and
    // once anything is gone the reset file, which lacks most entries (or no file, without a global
    // folder), makes every later run change the configuration again, whatever its settings. The
    // global cache's tables are dropped last, and only then does the state file record the new
    // masking.
    sqlite::Database removalLock;
    removalLock.ShareBusyTimeout(m_attDatabase);
    LookAtAttendanceCaches(removalLock);
    FindLastSentAttendance(removalLock);

    // Only a removal of the update files themselves is cured by removing them by hand.
    static const char *const kUpdateFilesFailure =
        "Error: Failed while trying to remove RDU Files.\n Please manually remove all .rdu files from the Import Directory, and try extracting again.\n";
    static const char *const kChangeFailure =
        "Error: Failed while trying to remove the files of the last export.\n";
    struct Step {
        std::function<void()> run;
        const char *failure;
    };
    const Step steps[] = {
        {[this] { ResetSchoolConfig(); }, kChangeFailure},
        {[this] { DeleteUpdateFiles(); }, kUpdateFilesFailure},
        {[this] { DeleteAttendanceFolders(); }, kChangeFailure},
        {[this, &removalLock] { DeleteImportFolderCache(removalLock); }, kChangeFailure},
        {[this] { DropGlobalAttendanceTables(); }, kChangeFailure},
    };
    // While a step runs, the cache's errors are left to it (FailAttendanceCache).
    struct StepRunning {
        bool &flag;
        explicit StepRunning(bool &running) : flag(running) { flag = true; }
        ~StepRunning() { flag = false; }
    };
    for (const Step &step : steps) {
        // The cache's error is told within the change's, as a critical line; the run's end logs the
        // same text again as its error.
        try {
            const StepRunning running(m_changeStepRunning);
            step.run();
        } catch (const XException &e) {
            JobErrorPath(LogLevel::kCritical, step.failure + XString(e.what()) + "\nExiting Extractor.", "");
        }
    }
}

void RDEWriter::LookAtAttendanceCaches(sqlite::Database &removalLock) {
    // The cache is removed under its write lock, taken before anything else goes: a program that
    // reads or writes the cache keeps the folder's whole state, and the run fails with the cache's
    // error. The lock is held until the file is gone.
    const XFileSpec cacheFile = AttendanceCacheFileBelow(m_rdeFolder);
    // A linked cache folder is not followed: only the link is removed. Below a folder of its own, a
    // link at one of the cache's names, or a second name of a file elsewhere, is removed as a name
    // too, but only where no cache file of the folder's own is there to lock: the lock is an open,
    // and SQLite would follow the link, write through the other name, or wait at a FIFO. Whatever
    // else stands in the way fails the change before anything goes.
    bool lockCacheFile = false;
    if (GetFileEntryKind(AttendanceCacheFolderOf(cacheFile)) != FileEntryKind::Link) {
        lockCacheFile = HoldsOwnAttendanceCacheFile(cacheFile);
        RefuseAttendanceCacheObstacle(cacheFile, !lockCacheFile);
        CloseAttendanceDatabase();
    }
    // The global folder's cache, where the change goes on, must be made, written and locked there
    // once this folder's state is gone: a change that found out only then would have deleted
    // everything for nothing. It is tried before this folder's cache is locked, which may be that
    // file.
    std::string named;
    const XString unusable = ChooseGlobalCacheFolder(named);
    if (!m_globalCacheFolder.IsEmpty())
        RefuseUnusableAttendanceCache(AttendanceCacheFileBelow(m_globalCacheFolder));
    else if (!unusable.IsEmpty())
        FallBackFromGlobalFolder(unusable, named);
    if (lockCacheFile) {
        // In WAL mode SQLite gives the write lock beside another program's reader, which keeps the
        // file's lock bytes and those of its -shm file: they are asked first.
        XFileSpec shm(cacheFile);
        shm.SetName(XString(kAttendanceCacheFile) + "-shm");
        if (GetFileEntryKind(shm) != FileEntryKind::Missing)
            RefuseCacheHeldByAnotherProgram(XString(cacheFile.GetPath()),
                                            "It is in write-ahead (WAL) mode, where another program's reader "
                                            "does not keep this run from its write lock",
                                            "it is removed");
        LockAttendanceCacheFile(removalLock, cacheFile);
    }
}

void RDEWriter::ResetSchoolConfig() {
    JobLog(LogLevel::kDebug, "Changed FileName to SchoolConfig", "");
    // Without a global folder the change leaves nothing a later run needs: the caches it could
    // have filled under this run's keys are the import folder's, which every change removes.
    if (m_globalFolder.IsEmpty()) {
        XFileSpec stateFile(m_rdeFolder);
        stateFile.SetName(kSchoolConfigFileName);
        stateFile.Delete();
        JobLog(LogLevel::kDebug, "Deleted SchoolConfig", "");
        return;
    }
    // The import folder's cache goes in every change, so the global folder's is the only one whose
    // rows outlive it, and they hold the keys of the masking the state file records: that masking is
    // kept until the global cache's tables are dropped (DropGlobalAttendanceTables).
    WriteGlobalCacheSchoolConfig(StoredSchoolConfigValue(m_schoolConfig, "LastMaskStudents"),
                                 StoredSchoolConfigValue(m_schoolConfig, "LastMaskStaff"));
    JobLog(LogLevel::kDebug, "Replaced SchoolConfig, keeping the global folder and the masking of its cache",
           "");
}

void RDEWriter::DeleteUpdateFiles() {
    JobLog(LogLevel::kDebug, "DeleteUpdateFiles: Assigned import folder", "");
    XFileSpec(m_rdeFolder).DeleteFiles("*.rdu", nullptr);
    JobLog(LogLevel::kDebug, "Deleted rdu files", "");
}

void RDEWriter::DeleteAttendanceFolders() {
    // The two attendance folders of the import folder, each with the log lines that trace it.
    struct AttendanceFolder {
        const char *name;
        const char *before;
        const char *appended;
        const char *found;
        const char *deleted;
    };
    static const AttendanceFolder attendanceFolders[] = {
        {"PAT", "Got Parent Folder", "Appended PAT", "Found PAT Folder", "Deleted PAT Folder"},
        {"DAT", "Reset RDE Folder", "Appended DAT Folder", "Found DAT Folder", "Deleted DAT Folder"},
    };
    for (const AttendanceFolder &entry : attendanceFolders) {
        JobLog(LogLevel::kDebug, entry.before, "");
        XFileSpec sub = FolderEntry(m_rdeFolder, entry.name);
        JobLog(LogLevel::kDebug, entry.appended, "");
        if (sub.Exists()) {
            JobLog(LogLevel::kDebug, entry.found, "");
            sub.Delete();
            JobLog(LogLevel::kDebug, entry.deleted, "");
        }
    }

    struct Prefix {
        const char *pattern;
        const char *assigned;
        const char *iterating;
        const char *deleted;
    };
    // The AATD entries are deleted without a line of their own.
    static const Prefix prefixes[] = {
        {"AATP*", "Assigned AATP Iterator", "Iterating AATP Folder", "Deleted AATP Folder"},
        {"AATD*", "Assigned AATD Iterator", nullptr, nullptr},
    };
    for (const Prefix &prefix : prefixes) {
        // The folder is listed whole when the walk starts, so deleting while walking is safe. A
        // link comes as a file and is removed itself.
        XFolderIterator it(m_rdeFolder, prefix.pattern, XFolderIterator::kFiles | XFolderIterator::kFolders);
        JobLog(LogLevel::kDebug, prefix.assigned, "");
        XFileSpec entry;
        for (bool has = it.First(entry); has; has = it.Next(entry)) {
            if (prefix.iterating)
                JobLog(LogLevel::kDebug, prefix.iterating, "");
            entry.Delete();
            if (prefix.deleted)
                JobLog(LogLevel::kDebug, prefix.deleted, "");
        }
    }
}

void RDEWriter::DeleteImportFolderCache(sqlite::Database &removalLock) {
    DeleteAttendanceDatabase();
    removalLock.Close();
}

XString RDEWriter::ChooseGlobalCacheFolder(std::string &named) {
    XString reason;
    m_globalCacheFolder = FindGlobalCacheFolder(m_globalFolder, LongestGlobalFolderPath(),
                                                LongestGlobalFolderBytes(), reason, &named);
    return reason;
}

void RDEWriter::FallBackFromGlobalFolder(const XString &reason, const std::string &named) {
    // The log, which is UTF-8, names the folder the value leads to whole; the host's line and the
    // status file are Windows-1252 text, where a name beyond it would read as another folder.
    const XString valueText = m_globalFolder + ": ";
    const QString namedReason = AnsiText(valueText) + QString::fromUtf8(named.c_str());
    // The cache there holds its rows under the keys of the recorded masking, and only a change that
    // reaches it drops them: a masking change that went on without it would record the new masking,
    // and a later change there would keep tables taken lately with the old keys beside the new ones.
    if (m_maskingChanged) {
        const char *const start =
            "The global folder of the attendance cache, GlobalFolderValue in SchoolConfig.xml, names no folder this run can use, and its cache may hold attendance under the key masking (--maskstu, --maskstaff) that this run changes, which only a change that reaches it can drop; so this run changed nothing: ";
        const char *const end =
            " Make the folder reachable, or correct the setting in SchoolConfig.xml, and run again.";
        emit writeLog(LogLevel::kError, start + namedReason + end, QString(""));
        throw XException((start + valueText + reason + end).GetText(), 0);
    }
    // The administrator's setting stays as it is, and the next change tries it again: a folder that is
    // away for a night (a share not mounted) must not stop the school's runs. The district's consumer
    // misses the school's attendance meanwhile, so the host is told.
    const char *const start =
        "The global folder of the attendance cache, GlobalFolderValue in SchoolConfig.xml, names no folder this run can use, so this run keeps the attendance cache in the import folder: ";
    const char *const end = " The setting is kept; correct it in SchoolConfig.xml to the district's folder.";
    emit writeLog(LogLevel::kWarning, QString("Attendance: ") + start + namedReason + end, QString(""));
    emit writeWarning("attendance", AnsiText(start + valueText + reason + end));
}

void RDEWriter::DropGlobalAttendanceTables() {
    // A global cache that is not used keeps its rows and their keys; the change that left it so kept
    // the masking (FallBackFromGlobalFolder), so the recorded masking is still theirs.
    // A change into another cache than the global folder's is a send that no table there holds.
    if (m_globalCacheFolder.IsEmpty()) {
        m_lastSent = RunToken();
        return;
    }
    // The cache stays open: the rest of the run writes its rows there, and marks them there. A table
    // survives only as GlobalCacheTableRule says (NeedsCacheRefresh).
    SetAttendanceDatabase(m_globalCacheFolder);
    // The cache's own record of the masking of its rows speaks for them whatever folder the state
    // file's masking was recorded for.
    m_globalCacheOtherMasking = m_maskingChanged || HoldsOtherMasking(m_attDatabase);
    const AttendanceCacheSchema *const tables[] = {&AttendanceCacheSchema::Period(),
                                                   &AttendanceCacheSchema::Daily()};
    for (const AttendanceCacheSchema *schema : tables)
        DropAttTable(schema->Table());
    // A table kept holds the folder's latest send. Once none is left, the latest send names no table,
    // whatever was known of it: the entry takes this run's token, which only the tables this run makes
    // or marks will hold. So a change into another global folder, whose tables this folder's earlier
    // change did not mark, leaves no token that the tables of the first folder hold.
    if (std::none_of(std::begin(tables), std::end(tables), [this](const AttendanceCacheSchema *schema) {
            return SQLiteTableExists(m_attDatabase, schema->Table());
        }))
        m_lastSent = RunToken();
    if (!m_maskingChanged)
        return;
    // The tables of the old keys are gone, and no row of the new keys is written yet: from here on
    // the global cache may take this run's keys, and a later run under other masking, the old one
    // included, must drop them. Until this file is in place the recorded masking is the old one, so
    // that a change that fails before makes the next run under the new masking drop the tables.
    WriteGlobalCacheSchoolConfig(m_studentMask, m_staffMask);
    JobLog(LogLevel::kDebug, "Replaced SchoolConfig, recording the new masking of the global cache", "");
}

void RDEWriter::WriteGlobalCacheSchoolConfig(const XString &studentMask, const XString &staffMask) {
    // The global folder is the administrator's setting, which no run computes: a change that fails
    // from here on must leave it to the next run, which then repeats the change there. The file is
    // replaced whole, so a kill leaves the old one or this one; lacking the other entries, it reads
    // as a change.
    WriteSchoolConfigEntries(studentMask, staffMask, false);
}

bool RDEWriter::NeedsCacheRefresh(const XString &table) {
    GlobalCacheTableRule::Facts facts;
    facts.now = XInstant::Now();
    facts.sameMasking = !m_globalCacheOtherMasking;
    facts.lastSent = m_lastSent;
    // Under another masking nothing else counts.
    if (facts.sameMasking) {
        try {
            sqlite::Query query(m_attDatabase);
            query.PrepareF("SELECT UPDATED FROM UPDATECONFIG WHERE ELEMENT=%Q", table.GetText());
            JobLog(LogLevel::kProprietary, XString("UpdateConfig Query: ") + query.GetSql(), "");
            // The last row read wins.
            while (query.Step()) {
                const char *text = query.StringColumn("UPDATED");
                facts.takeRow = true;
                facts.takeText = text ? text : "";
            }
        } catch (const XException &e) {
            // Among others, no UPDATECONFIG table: the cache was never taken.
            JobLog(LogLevel::kDebug, XString("Check SQLite Update Date: ") + e.what(), "");
            return true;
        }
        facts.take.Parse(facts.takeText.GetText(), true);
        facts.zoneLoaded = XInstant::IsLocalZoneLoaded();
        if (const AttendanceCacheSchema *schema = AttendanceCacheSchema::Find(table)) {
            try {
                const AttendanceCacheRecord record = AttendanceCacheRecord::Read(m_attDatabase, *schema);
                facts.recorded = record.IsRecorded();
                facts.made = record.Made();
                facts.marked = record.Marked();
                facts.token = record.Token();
                facts.recordedTakeKnown = record.IsTakeKnown();
                facts.recordedTakeRow = record.HadTake();
                facts.recordedTakeText = record.TakeText();
                facts.unsentRows = HoldsUnsentRow(m_attDatabase, *schema);
            } catch (const XException &e) {
                JobLog(LogLevel::kDebug,
                       "Attendance: The record of " + table + " could not be read: " + e.what(), "");
            }
        }
    }
    const XString reason = GlobalCacheTableRule::ReasonToMakeAnew(facts);
    if (reason.IsEmpty())
        return false;
    if (facts.takeRow)
        JobLog(LogLevel::kInformational,
               "Attendance: " + table + " of the global cache is made anew: " + reason + ".", "");
    return true;
}

XString RDEWriter::LatestSendInImportCache(sqlite::Database &cache, XString &unknown) {
    XString sent;
    try {
        XInstant latest;
        for (const AttendanceCacheSchema *schema :
             {&AttendanceCacheSchema::Daily(), &AttendanceCacheSchema::Period()}) {
            if (!SQLiteTableExists(cache, schema->Table()))
                continue;
            const AttendanceCacheRecord record = AttendanceCacheRecord::Read(cache, *schema);
            if (!record.IsRecorded()) {
                unknown = XString(schema->Table()) +
                          " has no record of the instant its rows were last marked as sent";
                return XString();
            }
            if (HoldsUnsentRow(cache, *schema)) {
                unknown = XString(schema->Table()) +
                          " holds rows read but not marked as sent, which an update file may hold";
                return XString();
            }
            if (!record.Marked().IsSet() || (latest.IsSet() && !(record.Marked() > latest)))
                continue;
            latest = record.Marked();
            sent = record.Token();
            if (sent.IsEmpty()) {
                unknown = XString(schema->Table()) + " has no token of the run that last marked its rows";
                return XString();
            }
        }
    } catch (const XException &e) {
        unknown = e.what();
        return XString();
    }
    return sent;
}

void RDEWriter::FindLastSentAttendance(sqlite::Database &removalLock) {
    // Without a global folder no cache outlives the change, and the state file keeps nothing of it.
    if (m_globalFolder.IsEmpty())
        return;
    // The state file holds the latest send of runs that ended well, and the one a change that stopped
    // after the import folder's cache was gone carried over. Every change removes that cache, so marks
    // found there were sent after the last change, by a run that stopped before its state file: no
    // clock is needed to tell them later.
    const XFileSpec cacheFile = AttendanceCacheFileBelow(m_rdeFolder);
    const XFileSpec cacheFolder = AttendanceCacheFolderOf(cacheFile);
    XString unknown;
    if (removalLock.IsOpen()) {
        const XString sent = LatestSendInImportCache(removalLock, unknown);
        if (!sent.IsEmpty())
            m_lastSent = sent;
    } else if (GetFileEntryKind(cacheFolder) == FileEntryKind::Link ||
               (GetFileEntryKind(cacheFolder) != FileEntryKind::Missing &&
                GetFileEntryKind(cacheFile) != FileEntryKind::Missing)) {
        // A damaged cache, or one that is not the folder's own: the change removes it unread.
        unknown = "it could not be read";
    }
    if (unknown.IsEmpty())
        return;
    m_lastSent = XString();
    JobLogPath(LogLevel::kInformational,
               "Attendance: What runs without a change sent from the attendance cache " +
                   XString(cacheFile.GetPath()) + " is not known (" + unknown +
                   "): the global cache's tables are made anew.",
               "");
}
