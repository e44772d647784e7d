// The writer of the import folder: the table protocol that turns each export table into a per-table
// file (or a section of the update file), the master RDE file, the RDU update files, the run's
// lifecycle, and the state file and attendance cache that let a later run export only what changed.
// The records come through the pure operations at the bottom of the virtual list, which the
// data-access layer supplies.
#pragma once

#include "attendancecacheschema.h"
#include "bridgetaskbase.h"
#include "columnspec.h"
#include "libraries/core/workqueue.h"
#include "libraries/core/xdate.h"
#include "libraries/core/xfilereplacement.h"
#include "libraries/core/xfilespec.h"
#include "libraries/core/xinstant.h"
#include "libraries/core/xstring.h"
#include "libraries/core/xvector.h"
#include "libraries/core/xversion.h"
#include "libraries/sqlitewrapper/cpp/database.h"
#include "libraries/sqlitewrapper/cpp/query.h"
#include "zepexpcustomfieldlist.h"

#include <functional>
#include <memory>
#include <vector>

class DataAccessField;
class XException;
class XFile;
class XTextFile;
class ZEPExpHeader;

class RDEWriter : public BridgeTaskBase {
public:
    RDEWriter();
    ~RDEWriter() override;

    // --- table protocol ---
    // Opens an export table: progress line "Reading <title>...", a new header that becomes current.
    void StartTable(const XString &title, const XString &fileName, bool safeInclude = false);
    // Appends the column name to the current header (when not null) and offers the source field as a
    // custom field (when not null). Raises XException without a current table.
    void AddHeaderField(const char *columnName, const char *sourceField = nullptr,
                        const char *title = nullptr, const char *kind = nullptr, const char *extra = nullptr);
    // Appends one column spec to the current table. Raises XException without a current table.
    void AddColumnSpec(DataAccessField *field, const XString &text,
                       ColumnConverter converter = ColumnConverter(), int command = 0);
    // Deletes the column specs, then empties the query model.
    void ClearColumnSpecs();
    // Writes the current table's records; returns the number of records that passed the filter.
    int WriteTable(RowFilter filter = RowFilter(), const XString &leadingText = XString());
    // Logs the end of the table and forgets the current header (the header list keeps it).
    void EndTable();
    // The import folder with the file name set, type 'TEXT', creator 'ttxt'.
    void MakeTextFileSpec(XFileSpec &spec, const XString &fileName) const;
    // Opens file for writing on the temporary name of the import folder's file fileName. It gets its
    // final name with the other export files of the table step (FinishImport), so a run that fails
    // or is killed first leaves the earlier file, or none, never one cut short.
    void OpenExportFile(XTextFile &file, const XString &fileName);
    // Puts the export files written so far in place: each synced, then renamed over its final
    // name, then the folder synced once. A failure throws XException; the files not yet in place
    // are removed.
    void PublishExportFiles();
    // Removes the export files not yet in place; never throws (it runs while a failure unwinds).
    void DiscardExportFiles();
    // The frame of a section of the update file, from the current header.
    void WriteCurrentHeaderLines(XFile &file);
    void WriteCurrentEndMarker(XFile &file);

    const XString &GetCurrentTableTitle() const { return m_currentTableTitle; }
    // Null outside a table.
    ZEPExpHeader *GetCurrentHeader() const { return m_currentHeader; }
    // The column being written; null outside a write.
    ColumnSpec *GetCurrentColumn() const { return m_currentColumn; }
    const XVector &GetHeaders() const { return m_headers; }
    const ZEPExpCustomFieldList &GetCustomFields() const { return m_customFields; }

    // --- master file and update file ---
    void WriteMasterFile();
    void WriteFileHeader(XFile &file);
    void WritePragmas(XFile &file);
    void WritePragmaLine(XFile &file, const XString &line);
    void WriteTiming(XFile &file);
    void OpenUpdateFile(XTextFile *file);
    void WriteUpdatePragma(XFile &file);
    bool IsUpdateMode() const { return m_updateMode; }
    // Gives up an update file that did not reach its final name: closes and removes it and forgets
    // the export marks of its rows, so the next run exports them again. Nothing when none is
    // pending; never throws (it runs while a failure unwinds).
    void AbandonUpdateFile();

    // --- lifecycle ---
    void ClearRunData();
    void SetNameFormat(const XString &format) { m_nameFormat = format; }
    void SetDateFormat(const XString &format) { m_dateFormat = format; }
    const XString &GetDateFormat() const { return m_dateFormat; }
    const XString &GetTimeFormat() const { return m_timeFormat; }
    const XString &GetDateTimeFormat() const { return m_dateTimeFormat; }

    // Virtual operations, in slot order.
    // Hook for columns of command kind 4; nothing here.
    virtual void ColumnCommand(DataAccessField *field);
    virtual void StartWriter();
    virtual void FinishExtraction();
    virtual void StartImport();
    virtual int FinishImport();
    virtual void StartUpdateFile(XTextFile *file);
    virtual void CloseUpdateFile();
    // The record source, supplied by the data-access layer.
    virtual void FilterAttendance(const XDate &from, const XDate &to) = 0;
    virtual void ClearAttendanceFilter() = 0;
    virtual void ExportAttendanceCache() = 0;
    virtual bool OpenTable() = 0;
    virtual bool GetFirstRecord() = 0;
    virtual bool NextRecord() = 0;
    // GetFirstRecord and NextRecord answer false at the end and also where a move failed; a reader
    // whose records become export data calls this after its walk: it throws the failure that ended
    // the walk, and does nothing when the records simply ended.
    virtual void RaiseReadFailure() = 0;
    // Closes the current query (a result read ahead stops its reading thread).
    virtual void CloseQuery() = 0;
    virtual void ClearQuery() = 0;
    virtual XString BuildQuery() = 0;
    virtual XString GetDataSource() = 0;

    // --- state file and attendance cache (rdewriterstate.cpp; the configuration change and its rule in
    // rdewriterchange.cpp) ---
    // Builds this run's entries and writes "SchoolConfig.xml" into the import folder.
    void SaveSchoolConfig();
    // True when the stored settings differ from this run's (or the file is missing or incomplete);
    // logs each setting that changed and notes whether the masking did.
    bool ConfigurationChanged();
    // The same question asked ahead of the writer's start, for the progress total: nothing is logged
    // or kept.
    bool ConfigurationWillChange();
    // For an attendance-only run, which writes no table files: fails the run, before anything
    // changes, unless the state file records the table files' settings and this run's masking and
    // data source are the recorded ones. After ConfigurationChanged.
    void RefuseAttendanceOnlyRunOnOtherTables();
    // Discards what depends on the settings, for a run whose configuration changed: the update files,
    // the state file (replaced by one of only the global folder and a masking, when a global folder
    // is set), the attendance folders and the import folder's cache; then opens the global folder's
    // cache and drops its tables. A failure ends the run with its error, and leaves a state file that
    // makes the next run change the configuration again once anything is gone.
    void ChangeConfiguration();

    // Chooses and opens the cache file "Attendance/Attendance.db" below the folder. A cache that
    // cannot be opened, is locked or cannot be read fails the run with the cache's error.
    bool SetAttendanceDatabase(const XFileSpec &folder);
    // Closes the cache and deletes the import folder's cache file.
    void DeleteAttendanceDatabase();
    bool CreateAttTable(const XString &table);
    bool SQLiteTableExists(sqlite::Database &database, const XString &table);
    // Drops the cache table, with its record, unless it survives the configuration change
    // (NeedsCacheRefresh); evenIfTakenLately drops it anyway. A drop that fails, unless for a table that is
    // not there, fails the run with the cache's error.
    void DropAttTable(const XString &table, bool evenIfTakenLately = false);
    void StartAttTable(const XString &table, bool backToOverlap, bool endDateFlag);
    void BlankNewCodeInSQLiteDB(const XString &table, const XDate &date);
    void WriteAttendanceTable(const XDate &schoolStart, const XDate &schoolEnd, RowFilter filter,
                              bool includeToday);
    int UpdateAttRow(const XString &table, const XString &stdkey, const XDate &date, const XString &timeFrame,
                     const XString &header, const XString &code, const XString &reason,
                     const XString &excused, const XString &absent, const XString &tardy,
                     const XString &truant, const XString &discipline);
    int InsertAttRow(const XString &table, const XString &stdkey, const XDate &date, const XString &timeFrame,
                     const XString &header, const XString &code, const XString &reason,
                     const XString &excused, const XString &absent, const XString &tardy,
                     const XString &truant, const XString &discipline);
    // True unless the table of the global folder's cache survives the configuration change: the facts
    // of GlobalCacheTableRule, read from the cache (the consumer's take in UPDATECONFIG, the table's
    // record) and from the change (the masking, the folder's latest send), which decides.
    virtual bool NeedsCacheRefresh(const XString &table);
    // For a change with a global folder: looks for marks in the import folder's cache, open on
    // removalLock when it is the folder's own, before the change removes it. Every change removes that
    // cache, so marks there were sent after the last change: they replace m_lastSent with their token.
    // A cache there that cannot be read, or a table there without a record of its times (or a marked
    // one without a token), makes what was sent unknown.
    void FindLastSentAttendance(sqlite::Database &removalLock);
    // The latest send that the marks in the import folder's cache show: the token of its latest marks,
    // "" when it holds none, or "" with unknown set to why what it sent cannot be known.
    XString LatestSendInImportCache(sqlite::Database &cache, XString &unknown);
    // True when the cache holds an attendance table whose rows its record says were written under
    // another masking than this run's (a table without a record counts as written unmasked). A failed
    // read raises the SQLite error.
    bool HoldsOtherMasking(sqlite::Database &cache);
    // A global cache that a plain run cannot read the masking record of (obstacle names why, remedy what
    // would take it away): fails a run under a masking, and warns in one without.
    void RefuseUnreadGlobalCache(const XString &path, const XString &obstacle, const XString &remedy);
    // Fails a run under a masking, whether it changes the configuration or not, where the global folder
    // the state file names may hold a cache that the run cannot look into (a folder on the way that may
    // not be searched, a final path no path of this program holds), before anything changes; a change
    // of the masking is left to the change's own look.
    void RefuseHiddenGlobalFolder();
    // True when the run masks student or staff keys (--maskstu, --maskstaff).
    bool IsMasked() const { return !m_studentMask.IsEmpty() || !m_staffMask.IsEmpty(); }

    // What a look at the cache found. Only damage (SQLite finds the file corrupt or not a database)
    // is healed by setting the file aside; a cache that could not be read, could not be written (or
    // made) or is locked stays as it is and fails the run.
    enum class CacheCondition { kSound, kDamaged, kUnreadable, kLocked, kUnwritable };
    // The condition a failed SQLite call with this (extended) result code shows.
    static CacheCondition CacheConditionOfError(int code);
    // The condition the first result row of "PRAGMA quick_check" shows: "ok", a report of damage, or
    // a page that could not be read, which carries the read's result code ("error code=N").
    static CacheCondition CacheConditionOfCheckRow(const char *row);
    // The condition of a cache that a write failed on with e: locked by another program, or else not
    // written.
    static CacheCondition CacheConditionOfFailedWrite(const XException &e);

    // What the run exports (RunFlag bits); the writer refuses what would leave the table files behind
    // the attendance. All until set.
    void SetRunFlags(int flags) { m_runFlags = flags; }

    // The export marks of one section of the update file: its rows get oldcode := newcode when the
    // update file is in place. written is the number of rows the section holds.
    void AddAttendanceMark(const XString &table, const XString &headerName, bool takesEmptyHeader,
                           int written);
    // A student whose rows a filtered export left out: no mark reaches them.
    void KeepAttendanceUnmarked(const XString &stdkey);
    // Sets the pending export marks and commits the run's cache changes in one transaction.
    void CommitAttendanceChanges();
    // Where a global folder is set, commits the rows the run stored, leaving the marks pending: before
    // an update file of them is put in place, so that a run that stops between the file and its marks
    // leaves its rows read but not marked in the cache, where the next change sees that they may have
    // been sent.
    void CommitAttendanceRows();

protected:
    // Ends the run with failure followed by the current query's text, after closing the query (a
    // result still read ahead must not outlive the run).
    [[noreturn]] void FailWithQuery(const XString &failure);
    // The columns of the current query with the cache field each feeds, resolved by header name.
    struct AttColumnPlan;
    void ResolveAttendanceColumns(AttColumnPlan &plan) const;
    // Gathers the current record's values by the resolved columns and stores it (a range of time
    // frames as one row per frame).
    void StoreAttendanceRecord(AttColumnPlan &plan);
    // Opens the run's one cache transaction unless it is open already, holding the cache's write lock
    // from the start; a cache that another program keeps locked past the busy timeout fails the run.
    void BeginAttendanceChanges();
    // Checks a newly opened cache; one that SQLite calls not a database, corrupt or malformed is
    // moved aside and replaced by an empty one, and the whole school year is read again.
    void CheckAttendanceDatabase(const XFileSpec &file);
    // The check of an open cache: its damage as the reason SQLite gave (the cache is to be set aside),
    // "" when it is sound. A cache that cannot be read, or is locked past the busy timeout, fails the
    // run with the cache's error for path.
    XString FindAttendanceCacheDamage(sqlite::Database &database, const XString &path);
    // Ends the run with the cache's error unless the cache file can be used as the rest of a change
    // of the configuration uses it: its names the folder's own, its folder and the file made when
    // missing, the file opened for writing and checked, and its write lock taken with a write that
    // needs the journal beside it, within what is left of the busy timeout; the write is rolled back
    // and the connection closed again. A damaged file, which the open sets aside under its write lock,
    // passes where that lock can be taken and its folder takes the new names setting it aside needs
    // (FindSetAsideObstacle). For a change of the
    // configuration, which opens the global folder's cache only once the folder's state is gone.
    void RefuseUnusableAttendanceCache(const XFileSpec &file);
    // The write of RefuseUnusableAttendanceCache on the open connection look: the damage SQLite
    // reported, "" when the write went through. Any other failure ends the run with the cache's error.
    XString FindAttendanceCacheWriteDamage(sqlite::Database &look, const XString &path);
    // For a change of the configuration: finds the folder the global folder leads to, where the change
    // goes on with its cache (m_globalCacheFolder, empty when there is none). Returns why the global
    // folder names no folder the run can use; "" when it does, or when none is set. named gets that
    // reason in UTF-8, with the name of the folder it leads to whole.
    XString ChooseGlobalCacheFolder(std::string &named);
    // For a change whose global folder names no folder the run can use, for reason: the change keeps
    // its cache in the import folder, and the host is told with a warning; a change of the masking,
    // whose old keys only a change that reaches the global cache can drop, fails instead. The log
    // names the folder as named (UTF-8), the host's line as reason.
    void FallBackFromGlobalFolder(const XString &reason, const std::string &named);
    // For a cache that SQLite found damaged (damage), before anything sets it aside: fails with the
    // cache locked by another program when another process holds it in any of SQLite's ways, a lock
    // on the file's lock bytes or, in WAL mode, on those of its -shm file. No connection of this
    // process may be open on the cache: the question opens and closes the files, and POSIX ends every
    // lock of a process on a file when it closes any descriptor of it.
    void RefuseAttendanceCacheHeldElsewhere(const XString &path, const XString &damage);
    // The same question for a cache in any state: state says what the cache is, action what is done
    // to it only once no other program holds it.
    void RefuseCacheHeldByAnotherProgram(const XString &path, const XString &state, const char *action);
    // Ends the run with the cache's error: locked by another program, unreadable, or unwritable.
    [[noreturn]] void FailAttendanceCache(CacheCondition condition, const XString &path,
                                          const XString &reason);
    // Ends the run with the cache's error for an open of the cache file at path that failed with e:
    // the condition of SQLite's result code, or unreadable.
    [[noreturn]] void FailAttendanceCacheOpen(const XString &path, const XException &e);
    // Ends the run with the cache's error when one of the cache's names below the file's folder is not
    // the folder's own (FindAttendanceCacheObstacle), before anything is opened or changed.
    void RefuseAttendanceCacheObstacle(const XFileSpec &file, bool linksRemovable);
    // Every open of the cache file: looks at its names first, then opens the file on the connection
    // with the flags, following no link. A name that is not the folder's own raises its description;
    // a failed open raises SQLite's error. With immutable, SQLite reads the file as it lies, asking no
    // lock and opening no file beside it: for a read where the file alone holds the cache.
    void OpenAttendanceCacheFile(sqlite::Database &database, const XFileSpec &file, int flags,
                                 bool immutable = false);
    // Takes the write lock of the cache file on the connection lock, waiting at most one busy
    // timeout, so that the file can be removed or replaced under no other program. False, with no
    // lock taken, when no file is there, or when SQLite finds the file damaged (then no other
    // program can be using it either). A locked or unreadable file, or one of the cache's names that
    // is not the folder's own (a link, a FIFO), fails the run.
    bool LockAttendanceCacheFile(sqlite::Database &lock, const XFileSpec &file);
    // The write lock of LockAttendanceCacheFile on the cache file open on the connection lock, named
    // path in its error. False, with the connection closed, when SQLite finds the file damaged; a
    // file that is locked or cannot be read fails the run.
    bool TakeAttendanceCacheWriteLock(sqlite::Database &lock, const XString &path);
    // The steps of ChangeConfiguration, in their order. The look: ends the run with the cache's error,
    // before anything changes, unless the import folder's cache can be removed (its write lock then
    // held on removalLock) and the global folder's cache used (ChooseGlobalCacheFolder,
    // RefuseUnusableAttendanceCache), or the change falls back from it (FallBackFromGlobalFolder).
    void LookAtAttendanceCaches(sqlite::Database &removalLock);
    // Replaces the state file by one of only the global folder and the masking the state file
    // records, or deletes it without a global folder.
    void ResetSchoolConfig();
    // Removes the update files, "*.rdu".
    void DeleteUpdateFiles();
    // Removes the attendance folders PAT and DAT and the entries AATP* and AATD*.
    void DeleteAttendanceFolders();
    // Removes the import folder's cache, then lets go of its lock.
    void DeleteImportFolderCache(sqlite::Database &removalLock);
    // Opens the global folder's cache, which the rest of the run uses, and drops its tables, however
    // lately their consumer took them when the masking changed; then the state file records the new
    // masking. Nothing without a global folder that is used.
    void DropGlobalAttendanceTables();
    // Writes the state file that a change of the configuration leaves while it goes on, and that
    // records whose keys the global folder's cache may hold: the global folder and that masking alone.
    // The reset keeps the recorded masking in it; the drop of the global cache's tables records the
    // new one.
    void WriteGlobalCacheSchoolConfig(const XString &studentMask, const XString &staffMask);
    // For a run that does not change the configuration: when the global folder names a usable folder
    // whose cache holds an attendance table under another masking than this run's (HoldsOtherMasking),
    // or a damaged one, drops its tables as a masking change would, and closes it again. A cache that
    // is locked past the busy timeout or cannot be read fails the run with the cache's error.
    void ClearGlobalCacheOfOtherMasking();
    // Runs change (statements that change a cache table and its record together) in a savepoint of
    // the cache: all of it or none.
    void ChangeAttendanceCacheRecorded(const std::function<void()> &change);
    // The one place the state file's entries are built, into an empty list: those a changed
    // configuration keeps until its run succeeds (the global folder, the masking of the keys that the
    // global folder's cache may hold, and the latest send there), and with wholeRun every entry of a
    // run that ended well. Nothing read at the start is merged in: the file says what the run knows.
    void BuildSchoolConfigEntries(XVector &entries, const XString &studentMask, const XString &staffMask,
                                  bool wholeRun);
    // Replaces SchoolConfig.xml whole with the entries BuildSchoolConfigEntries builds.
    void WriteSchoolConfigEntries(const XString &studentMask, const XString &staffMask, bool wholeRun);
    // The token of this run, made when first asked for: written into the records of the tables the
    // run makes or marks, and into the state file as the latest send once it marks rows.
    const XString &RunToken();
    // Finalizes the prepared cache statements (before the cache is closed, or after one failed).
    void ResetAttStatements();
    // Closes the cache, forgetting its statements, its open transaction and its pending marks.
    void CloseAttendanceDatabase();
    // UpdateAttRow into the current cache table; a row that cannot be stored fails the run.
    void StoreAttRow(const XString &stdkey, const XDate &date, const XString &timeFrame,
                     const XString &header, const XString &code, const XString &reason,
                     const XString &excused, const XString &absent, const XString &tardy,
                     const XString &truant, const XString &discipline);

public:
    // --- end of state file and attendance cache ---

protected:
    bool m_updateMode = false;
    XDateTime m_startTime;
    XDateTime m_endTime;
    XString m_exportSource;
    XString m_schoolName;
    XString m_nameFormat;
    XString m_dateFormat;
    XString m_timeFormat;
    XString m_dateTimeFormat;
    bool m_crsKeyInSecKey = false;
    bool m_verify = false;
    bool m_showInfo = false;
    bool m_gradesDontCreateSections = false;
    bool m_attendanceDoesntCreateDates = true;
    bool m_termsAreBins = false;
    XVersion m_minVersion;
    XString m_quotes;
    int m_maxExpectedTimeSlots = 0;
    int m_maxExpectedDays = 0;
    int m_maxExpectedPeriods = 0;
    int m_maxExpectedTerms = 0;
    int m_maxExpectedBins = 0;
    // The custom fields the tables declared, without duplicates by source field name.
    ZEPExpCustomFieldList m_customFields;
    // The number of conditions the last attendance filter appended to the query.
    int m_attFilterCount = 0;
    // The header warning of the attendance cache is given at most once per process.
    bool m_attHeaderWarning = true;
    XString m_currentTableTitle;
    // Time-frame header names met in the daily and the period attendance (owned XStrings, sorted).
    XVector m_dailyHeaderNames;
    XVector m_periodHeaderNames;
    // The current cache table ("DAILY_ATT" or "PERIOD_ATT") and its end-date flag.
    XString m_attTable;
    bool m_attEndDate = false;
    // The period tables read into the cache since the last export of the period attendance; the
    // progress total counts one section of that export for each.
    int m_periodTablesRead = 0;
    // The current table's column specs (owned, declaration order) and the one being written.
    XVector m_columnSpecs;
    ColumnSpec *m_currentColumn = nullptr;
    // One header per table opened since the last clearing (owned, opening order) and the current one.
    XVector m_headers;
    ZEPExpHeader *m_currentHeader = nullptr;
    // The attendance cache, opened on first use, and its file as the run names it (the path SQLite
    // was given has the links of the folders above the cache resolved).
    sqlite::Database m_attDatabase;
    XString m_attCacheFile;
    // The row statements of one cache table, prepared once and run with bound values; declared
    // after the database so that they are finalized before it closes.
    struct AttRowStatement {
        explicit AttRowStatement(sqlite::Database &db) : query(db) {}
        void Prepare(const AttendanceCacheSchema::Statement &statement);
        // Runs the statement again with the record's values; returns the rows it changed.
        int Run(sqlite::Database &database, const AttendanceCacheSchema::RowValues &values);
        sqlite::Query query;
        std::vector<AttendanceCacheSchema::Column> columns;
    };
    struct AttStatements {
        AttStatements(sqlite::Database &db, const XString &cacheTable)
            : table(cacheTable), updateNew(db), updateOld(db), insert(db), upsert(db) {}
        XString table;
        AttRowStatement updateNew;
        AttRowStatement updateOld;
        AttRowStatement insert;
        // Unprepared (hasUpsert false) on a table without the key as its primary key, whose
        // records then take the update and the insert.
        AttRowStatement upsert;
        bool hasUpsert = false;
    };
    std::unique_ptr<AttStatements> m_attStatements;
    // The statements of the table, prepared when the table differs from the last one's.
    AttStatements &AttStatementsFor(const XString &table);
    // Why a row did not go into the cache: the step ("Update Row" or "Insert Row"), its SQL and
    // SQLite's message; an empty step when the table is no cache table.
    struct AttRowFailure {
        const char *step = nullptr;
        XString sql;
        XString message;
    };
    // The statements of UpdateAttRow without its log lines, so that they can run on the cache
    // writer's thread; -1 on failure, with the statements finalized.
    int ApplyAttRow(const XString &table, const AttendanceCacheSchema::RowValues &values, bool emptyCode,
                    AttRowFailure &failure);
    int ApplyInsertRow(const XString &table, const AttendanceCacheSchema::RowValues &values, bool emptyCode,
                       AttRowFailure &failure);
    // Records the failure of the step (running names the statement that ran, null when none did) and
    // finalizes the statements; returns -1.
    int FailAttRowStep(const char *step, AttRowStatement AttStatements::*running, const XException &e,
                       AttRowFailure &failure);
    void LogAttRowFailure(const AttRowFailure &failure);
    // UpdateAttRow and InsertAttRow: the record's values by cache column, one of the two above, and
    // the failure's log lines.
    using ApplyRow = int (RDEWriter::*)(const XString &, const AttendanceCacheSchema::RowValues &, bool,
                                        AttRowFailure &);
    int ApplyAndLog(ApplyRow apply, const XString &table, const XString &stdkey, const XDate &date,
                    const XString &timeFrame, const XString &header, const XString &code,
                    const XString &reason, const XString &excused, const XString &absent,
                    const XString &tardy, const XString &truant, const XString &discipline);
    // One record on its way to the cache writer, its values owned.
    struct QueuedAttRow {
        XString stdkey, dateText, timeFrame, header, code, reason, excused, absent, tardy, truant, discipline;
    };
    // A queued record that the cache did not take.
    struct QueuedAttRowFailure {
        AttRowFailure failure;
        XString stdkey;
        XString dateText;
    };
    // While a table is read, its records are stored on a thread of their own, so that the cache's
    // B-tree work overlaps with reading and converting the next records; only that thread uses the
    // cache until FinishAttRows returns.
    std::unique_ptr<WorkQueue<QueuedAttRow>> m_attWriter;
    void StoreQueuedAttRow(QueuedAttRow &row);
    // Waits for the records queued; a record the cache did not take fails the run here.
    void FinishAttRows();
    [[noreturn]] void FailAttRow(const QueuedAttRowFailure &failure);
    // The run's cache changes (the rows read and the export marks) form one transaction that is
    // committed only after the update file holding the marked rows has its final name.
    bool m_attTransaction = false;
    struct AttendanceMark {
        XString table;
        XString headerName;
        bool takesEmptyHeader;
        int written;
    };
    std::vector<AttendanceMark> m_attMarks;
    bool m_attRefusedStudents = false;
    // Set when a damaged cache was replaced: the run reads the whole school year, as after a change
    // of the configuration.
    bool m_attReadWholeYear = false;
    // The update file while it is written under its temporary name, and the name it gets when whole.
    XFileSpec m_updateTempSpec;
    XFileSpec m_updateFinalSpec;
    // The table files and the master file, written under temporary names until the table step ends.
    XFileReplacement m_exportFiles;
    XFileSpec m_masterFile;
    XFileSpec m_masterFolder;
    XFileSpec m_securityFile;
    // The global folder of the attendance cache as the state file stores it (kept as it is, also when
    // it names no folder the run can use), and the folder a configuration change found it to lead to
    // (ChooseGlobalCacheFolder): empty when there is none.
    XString m_globalFolder;
    XFileSpec m_globalCacheFolder;
    // The token of this import folder's latest send, by any run into any cache ("" when it is not
    // known), kept in the state file where a global folder is set ("LastSentAttendance", missing when
    // it is not known). A change keeps a global table only while it is the table's (GlobalCacheTableRule).
    XString m_lastSent;
    XString m_runToken;
    // Set by the change's drop of the global tables: a table there may hold another masking's keys.
    bool m_globalCacheOtherMasking = false;
    // The attendance overlap in days, as read from "SchoolConfig.xml".
    XString m_overlap;
    // Set by ConfigurationChanged: the masking settings differ from the stored ones; the state file
    // holds every entry of a complete file; it does and its data source differs from this run's.
    bool m_maskingChanged = false;
    bool m_settingsRecorded = false;
    bool m_sourceChanged = false;
    // Set while a step of ChangeConfiguration runs, whose failure the change tells once, with its own
    // text around the step's: the cache's error is then not logged on its own (FailAttendanceCache).
    bool m_changeStepRunning = false;
    // RunFlag bits of the run (SetRunFlags).
    int m_runFlags = RunFlag::kAll;

private:
    // The steps of WriteTable: the target (the update file, or the table's own file, set as soon as
    // it is known), the records and their columns, the end of the target, and a failure.
    void OpenTableTarget(ZEPExpHeader &header, std::unique_ptr<XTextFile> &tableFile, XTextFile *&target);
    void WriteRecords(XTextFile &target, const RowFilter &filter, int &count);
    // One record's columns and line end; trace logs each column.
    void WriteRecord(XTextFile &target, bool trace);
    void WriteColumnValue(XTextFile &target, const ColumnSpec &spec, const XString &fieldName, bool trace);
    void RunColumnCommand(XTextFile &target, const ColumnSpec &spec, const XString &fieldName, bool trace);
    void CloseTableTarget(ZEPExpHeader &header, XTextFile &target, int count);
    // Closes or gives up the target and fails the run with the failure and the table's query.
    [[noreturn]] void FailTable(XTextFile *target, int count, const XString &failure);
    // Compares the stored entries with this run's settings; trace logs the changes and notes a
    // change of the masking.
    bool CompareConfiguration(const XVector &entries, bool trace);
    // True when the import folder holds a table file or a master file.
    bool HoldsTableFiles();
    // Removes the temporary files a killed run left behind: update files, export files, the state
    // file.
    void RemoveUnfinishedFiles();
    // Ends the run (JobError) when the state file's global folder is one that no path can hold whole.
    void RefuseUnholdableGlobalFolder();
    // Gives the closed, synced update file its final name and syncs the folder.
    void PublishUpdateFile();
    void DeleteHeaders();
    void RequireCurrentHeader(const char *operation) const;
};
