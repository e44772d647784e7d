// The writer of the import folder: the table protocol, the master RDE file, the RDU update files and
// the steps that bracket a run. The state file and the attendance cache live in rdewriterstate.cpp.
#include "rdewriter.h"

#include "importfoldernames.h"

#include "app/keywords.h"
#include "exportvalue.h"
#include "libraries/core/xexception.h"
#include "libraries/core/xfile.h"
#include "libraries/core/xfolderiterator.h"
#include "libraries/core/xtextfile.h"
#include "schoolconfigentry.h"
#include "zepexpcustomfield.h"
#include "zepexpheader.h"

#include "platform/win32/win32error.h"
#include "platform/win32/win32file.h"
#include "platform/win32/win32text.h"
#include "platform/win32/win32time.h"

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

namespace {

// The rule line of the master and update files: 91 slashes.
const char *const kRuleLine =
    "///////////////////////////////////////////////////////////////////////////////////////////\r\n";
const char *const kImportSectionTitle = "// Import Files and Headers\r\n//\r\n\r\n";
const char *const kBlankFieldName = "**Blank FieldName**";
const char *const kStampPattern = "YYYYMMDDHHNNSS";
// The next second after the stamp: waits for the clock to pass it, or counts on by itself when the
// clock stands still (a frozen clock never reaches the next second).
XDateTime NextSecond(const XDateTime &stamp) {
    const XString current = stamp.Format(kStampPattern);
    if (!win32::IsTestClockSet()) {
        const int ms = stamp.GetTime().Get() % 1000;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 - ms));
        XDateTime now;
        now.SetNow();
        while (now.Format(kStampPattern) == current) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            now.SetNow();
        }
        return now;
    }
    XDateTime next(stamp);
    next.SetTime(XTime(stamp.GetTime().Get() - stamp.GetTime().Get() % 1000));
    next.Add(0, 0, 0, 0, 0, 1, 0);
    return next;
}

} // namespace

RDEWriter::RDEWriter()
    : m_dateFormat("mm/dd/yyyy"), m_timeFormat("HH:NN:SS AA"), m_dateTimeFormat("mm/dd/yyyy HH:NN:SS AA"),
      m_dailyHeaderNames(1, CompareXStrings), m_periodHeaderNames(1, CompareXStrings), m_columnSpecs(5),
      m_headers(5), m_masterFile(XFileSpec::kUnknownCode, XFileSpec::kUnknownCode),
      m_masterFolder(XFileSpec::kUnknownCode, XFileSpec::kUnknownCode),
      m_securityFile(XFileSpec::kUnknownCode, XFileSpec::kUnknownCode),
      m_globalCacheFolder(XFileSpec::kUnknownCode, XFileSpec::kUnknownCode) {
    m_dailyHeaderNames.Add(new XString("AttTimeFrameRef"));
}

RDEWriter::~RDEWriter() {
    XDateTime now;
    now.SetNow();
    JobLog(LogLevel::kInformational, now.Format("dd/mm/yyyy|hh:nn:ss") + " RDE Writer Desctructor start");
    m_dailyHeaderNames.DeleteAll();
    m_periodHeaderNames.DeleteAll();
    DeleteHeaders();
    m_currentColumn = nullptr;
    m_columnSpecs.DeleteAll();
    now.SetNow();
    JobLog(LogLevel::kInformational, now.Format("dd/mm/yyyy|hh:nn:ss") + " RDE Writer Destructor end");
}

// ---------------------------------------------------------------------------------------------------
// Table protocol

void RDEWriter::RequireCurrentHeader(const char *operation) const {
    if (!m_currentHeader)
        throw XException(
            (XString(operation) + ": no export table is open (StartTable was not called)").GetText());
}

void RDEWriter::StartTable(const XString &title, const XString &fileName, bool safeInclude) {
    PutJobText(XString("Reading ") + title + "...");
    m_currentTableTitle = title;
    auto *header = new ZEPExpHeader(title, fileName, safeInclude);
    m_headers.Append(header);
    m_currentHeader = header;
}

void RDEWriter::AddHeaderField(const char *columnName, const char *sourceField, const char *title,
                               const char *kind, const char *extra) {
    RequireCurrentHeader("RDEWriter::AddHeaderField");
    if (columnName)
        m_currentHeader->AddField(columnName);
    if (sourceField)
        m_customFields.Add(sourceField, title, kind, extra);
}

void RDEWriter::AddColumnSpec(DataAccessField *field, const XString &text, ColumnConverter converter,
                              int command) {
    RequireCurrentHeader("RDEWriter::AddColumnSpec");
    m_columnSpecs.Append(new ColumnSpec(field, text, std::move(converter), command));
}

void RDEWriter::ClearColumnSpecs() {
    m_currentColumn = nullptr;
    m_columnSpecs.DeleteAll();
    ClearQuery();
}

void RDEWriter::ColumnCommand(DataAccessField *) {}

int RDEWriter::WriteTable(RowFilter filter, const XString &leadingText) {
    RequireCurrentHeader("RDEWriter::WriteTable");
    ZEPExpHeader &header = *m_currentHeader;
    const XString fileName = header.GetFileName();

    JobLog(LogLevel::kDebug, "Opening Table");
    OpenTable();
    JobLog(LogLevel::kDebug, XString("Writing ") + fileName);

    int count = 0;
    std::unique_ptr<XTextFile> tableFile;
    XTextFile *target = nullptr;
    XString failure;
    const XString where = " while writing file [" + fileName + "] with query: ";
    try {
        OpenTableTarget(header, tableFile, target);
        // The leading text is the table's own preamble (its line breaks are meant), so it goes out as
        // given; only record values are flattened.
        if (!leadingText.IsEmpty()) {
            target->Write(leadingText);
            target->EndLine();
        }
        WriteRecords(*target, filter, count);
        CloseTableTarget(header, *target, count);
    } catch (const XException &e) {
        failure = XString("Failed with error [") + e.what() + "]" + where;
    } catch (const char *text) {
        failure = XString("Failed with error [") + text + "]" + where;
    } catch (...) {
        failure = "Failed with unknown error" + where;
    }

    m_currentColumn = nullptr;
    if (!failure.IsEmpty())
        FailTable(target, count, failure);

    JobLog(LogLevel::kDebug, XString("Wrote ") + fileName);
    return count;
}

void RDEWriter::OpenTableTarget(ZEPExpHeader &header, std::unique_ptr<XTextFile> &tableFile,
                                XTextFile *&target) {
    if (m_updateMode) {
        JobLog(LogLevel::kDebug, "Writing RDU File");
        if (!m_updateFile)
            throw XException("RDEWriter::WriteTable: no update file is open");
        // The target is known before the header lines go out, so a failure among them still gives up
        // the update file.
        target = m_updateFile;
        header.WriteHeaderLines(*target);
        JobLog(LogLevel::kDebug, "Wrote Current Header");
        return;
    }
    JobLog(LogLevel::kDebug, "Writing RDE File");
    tableFile.reset(new XTextFile('\t', "", "", "", 0));
    OpenExportFile(*tableFile, header.GetFileName());
    JobLog(LogLevel::kDebug, "Opened RDE FIle");
    target = tableFile.get();
}

void RDEWriter::WriteRecords(XTextFile &target, const RowFilter &filter, int &count) {
    JobLog(LogLevel::kDebug, "Generating RDE Entries");
    for (bool has = GetFirstRecord(); has; has = NextRecord()) {
        if (filter && !filter())
            continue;
        if (count == 0) {
            JobLog(LogLevel::kDebug, "Generating First RDE Entry");
            JobLog(LogLevel::kDebug, "Line Passed Filter");
        }
        ++count;
        // The first record traces each of its columns.
        WriteRecord(target, count == 1);
    }
    // A result that broke off is no whole table.
    RaiseReadFailure();
}

void RDEWriter::WriteRecord(XTextFile &target, bool trace) {
    for (int i = 0; i < m_columnSpecs.GetCount(); ++i) {
        ColumnSpec *spec = m_columnSpecs.GetAtAs<ColumnSpec>(i);
        m_currentColumn = spec;
        // The name goes only into the trace lines.
        const XString fieldName = !trace             ? XString()
                                  : spec->GetField() ? spec->GetText()
                                                     : XString(kBlankFieldName);
        if (trace) {
            JobLog(LogLevel::kDebug, "Getting curColumns field...");
            JobLog(LogLevel::kProprietary, XString("Processing Field = ") + fieldName);
        }
        if (spec->HasConverter())
            WriteColumnValue(target, *spec, fieldName, trace);
        else
            RunColumnCommand(target, *spec, fieldName, trace);
    }
    m_currentColumn = nullptr;
    target.EndLine();
}

void RDEWriter::WriteColumnValue(XTextFile &target, const ColumnSpec &spec, const XString &fieldName,
                                 bool trace) {
    if (trace)
        JobLog(LogLevel::kDebug, "Getting valueStr");
    XString value = spec.GetConverter()();
    if (trace)
        JobLog(LogLevel::kDebug, "Got valueStr");
    target.WriteField(FlattenExportValue(std::move(value)));
    if (trace)
        JobLog(LogLevel::kProprietary, XString("Wrote = ") + fieldName);
}

void RDEWriter::RunColumnCommand(XTextFile &target, const ColumnSpec &spec, const XString &fieldName,
                                 bool trace) {
    if (trace) {
        JobLog(LogLevel::kDebug, "Getting command");
        JobLog(LogLevel::kDebug, "Got command");
    }
    switch (spec.GetCommand()) {
    case kColumnFixedText:
        target.WriteField(FlattenExportValue(spec.GetText()));
        break;
    case kColumnLineBreak:
        target.EndLine();
        break;
    case kColumnHook:
        ColumnCommand(spec.GetField());
        break;
    default:
        break;
    }
    if (trace) {
        JobLog(LogLevel::kDebug,
               XString("Wrote Default Value Command ") + XString(spec.GetCommand()) + " for " + fieldName);
        JobLog(LogLevel::kDebug, XString("Wrote the value = ") + spec.GetText());
    }
}

void RDEWriter::CloseTableTarget(ZEPExpHeader &header, XTextFile &target, int count) {
    if (m_updateMode) {
        JobLog(LogLevel::kDebug, "Writing rdu footer");
        header.WriteEndMarker(target);
        JobLog(LogLevel::kDebug, XString("Finished RDU File. Lines= ") + XString(count));
    } else {
        JobLog(LogLevel::kDebug, "Closing Table file");
        target.Close();
        JobLog(LogLevel::kDebug, XString("Closed Table File. Lines= ") + XString(count));
    }
}

void RDEWriter::FailTable(XTextFile *target, int count, const XString &failure) {
    // The target is closed before the run ends, so nothing half-open is left behind; a failed update
    // file is removed, so the rows it missed are exported by the next run.
    if (m_updateMode && target && target == m_updateFile) {
        AbandonUpdateFile();
    } else {
        if (target) {
            try {
                target->Close();
            } catch (...) {
                // The run fails with the table's failure; the file is given up below.
            }
        }
        // The run ends here: no file of it replaces an earlier one.
        DiscardExportFiles();
    }
    JobLog(LogLevel::kDebug, XString("Error writing line= ") + XString(count));
    FailWithQuery(failure);
}

void RDEWriter::FailWithQuery(const XString &failure) {
    XString query;
    try {
        query = BuildQuery();
    } catch (...) {
    }
    // The run ends here: a result still being read ahead must not outlive it.
    try {
        CloseQuery();
    } catch (...) {
    }
    // The failure names the file, and the query and the driver's texts are Windows-1252 as the source
    // was asked and answered in it.
    JobErrorPath(LogLevel::kCritical, failure + query);
}

void RDEWriter::EndTable() {
    JobLog(LogLevel::kDebug, XString("Finished ") + m_currentTableTitle + " table/query.");
    // The header list keeps the header for the master file; the table itself is closed.
    m_currentHeader = nullptr;
    m_currentColumn = nullptr;
}

void RDEWriter::MakeTextFileSpec(XFileSpec &spec, const XString &fileName) const {
    // Without an import folder the name would land in the root folder.
    if (m_rdeFolder.IsEmpty())
        throw XException("RDEWriter: the import folder is not set");
    spec = m_rdeFolder;
    spec.SetName(fileName);
    spec.SetType(MakeFileCode("TEXT"));
    spec.SetCreator(MakeFileCode("ttxt"));
}

void RDEWriter::OpenExportFile(XTextFile &file, const XString &fileName) {
    XFileSpec spec;
    MakeTextFileSpec(spec, fileName);
    m_exportFiles.Open(file, spec);
}

void RDEWriter::PublishExportFiles() { m_exportFiles.Commit(); }

void RDEWriter::DiscardExportFiles() {
    try {
        m_exportFiles.Discard();
    } catch (...) {
    }
}

void RDEWriter::WriteCurrentHeaderLines(XFile &file) {
    RequireCurrentHeader("RDEWriter::WriteCurrentHeaderLines");
    m_currentHeader->WriteHeaderLines(file);
}

void RDEWriter::WriteCurrentEndMarker(XFile &file) {
    RequireCurrentHeader("RDEWriter::WriteCurrentEndMarker");
    m_currentHeader->WriteEndMarker(file);
}

void RDEWriter::DeleteHeaders() {
    m_currentHeader = nullptr;
    DeleteObjectVector(m_headers);
}

// ---------------------------------------------------------------------------------------------------
// Master file

int RDEWriter::FinishImport() {
    JobLog(LogLevel::kDebug, "Begin Finish Import", "RDEWriter::FinishImport");
    WriteMasterFile();
    // The table files and the master file replace the earlier ones together, the master file last.
    PublishExportFiles();
    return 0;
}

void RDEWriter::WriteMasterFile() {
    XFileSpec spec;
    MakeTextFileSpec(spec, RunValue("appShortName_") + ".RDE");
    XTextFile file('\t'); // a text file, for its buffered writes
    OpenExportFile(file, spec.GetName());
    WriteFileHeader(file);
    WritePragmas(file);
    file.Write(kRuleLine);
    file.Write("// Custom Fields \r\n//\r\n\r\n");
    m_customFields.WriteAll(file);
    file.Write("\r\n");
    file.Write(kRuleLine);
    file.Write(kImportSectionTitle);
    for (int i = 0; i < m_headers.GetCount(); ++i)
        m_headers.GetAtAs<ZEPExpHeader>(i)->WriteIndexEntry(file);
    WriteTiming(file);
    file.Close();
}

void RDEWriter::WriteFileHeader(XFile &file) {
    const XString title = FlattenExportValue(RunValue("appTitle_"));
    const XString type = FlattenExportValue(RunValue("appType_"));
    XDate buildDate;
    buildDate.Parse("MMM DD YYYY HH:NN:SS", RunValue("appBuildDate_").GetText());
    XDateTime now;
    now.SetNow();

    XString text(kRuleLine);
    text += XString("// ") + title + "\r\n";
    text += XString("// ") + type + "\r\n";
    text += XString("// ") + FlattenExportValue(RunValue("appVersion_")) + "\r\n";
    text += XString("// ") + buildDate.Format("MMM DD, YYYY") + "\r\n";
    text += "// \r\n";
    text += XString("// Generated : ") + now.Format("MMM DD, YYYY HH:NN:SS") + "\r\n";
    text += kRuleLine;
    text += "\r\n";
    text += kRuleLine;
    text += kRuleLine;
    text += "\r\n";
    text += kRuleLine;
    text += "// WARNING!\r\n";
    text += XString("// This file is generated automatically by the ") + title + "(" + type + ") \r\n";
    text += "//  Do not edit this file directly. \r\n";
    text += kRuleLine;
    text += "\r\n";
    file.Write(text);
}

void RDEWriter::WritePragmaLine(XFile &file, const XString &line) { file.Write(line + "\r\n\r\n"); }

// The pragma block, one row per line in the order the importer documents them. A row's value is the
// text after the directive ("" for a bare directive); values from the run are flattened so that none
// can break its line and start a directive of its own.
void RDEWriter::WritePragmas(XFile &file) {
    struct PragmaRow {
        const char *text;
        bool (*when)(const RDEWriter &w);
        XString (*value)(RDEWriter &w);
    };
    static const PragmaRow rows[] = {
        {"#pragma creator ", [](const RDEWriter &) { return true; },
         [](RDEWriter &w) {
             const XString creator = w.m_creatorName.IsEmpty() ? w.RunValue("appAlias_") : w.m_creatorName;
             return FlattenExportValue(creator).Quoted() + " " +
                    FlattenExportValue(w.RunValue("appVersion_")).Quoted();
         }},
        {"#pragma exportsource ", [](const RDEWriter &w) { return !w.m_exportSource.IsEmpty(); },
         [](RDEWriter &w) { return FlattenExportValue(w.m_exportSource).Quoted(); }},
        {"#pragma verify", [](const RDEWriter &w) { return w.m_verify; }, nullptr},
        {"#pragma exportdate ", [](const RDEWriter &) { return true; },
         [](RDEWriter &w) {
             w.m_exportDate.SetNow();
             return FlattenExportValue(w.m_exportDate.GetDate().Format(w.m_dateFormat)).Quoted();
         }},
        {"#pragma schoolname ", [](const RDEWriter &w) { return !w.m_schoolName.IsEmpty(); },
         [](RDEWriter &w) { return FlattenExportValue(w.m_schoolName).Quoted(); }},
        {"#pragma nameformat ", [](const RDEWriter &w) { return !w.m_nameFormat.IsEmpty(); },
         [](RDEWriter &w) { return FlattenExportValue(w.m_nameFormat).Quoted(); }},
        {"#pragma dateformat ", [](const RDEWriter &) { return true; },
         [](RDEWriter &w) { return FlattenExportValue(w.m_dateFormat).Quoted(); }},
        {"#pragma timeformat ", [](const RDEWriter &) { return true; },
         [](RDEWriter &w) { return FlattenExportValue(w.m_timeFormat).Quoted(); }},
        {"#pragma datetimeformat ", [](const RDEWriter &) { return true; },
         [](RDEWriter &w) { return FlattenExportValue(w.m_dateTimeFormat).Quoted(); }},
        {"#pragma gradesdontcreatesections", [](const RDEWriter &w) { return w.m_gradesDontCreateSections; },
         nullptr},
        {"#pragma attendancedoesntcreatedates",
         [](const RDEWriter &w) { return w.m_attendanceDoesntCreateDates; }, nullptr},
        {"#pragma termsarebins", [](const RDEWriter &w) { return w.m_termsAreBins; }, nullptr},
        // The importer dropped this setting; a writer configured with it must not produce a file.
        {nullptr, [](const RDEWriter &w) { return w.m_crsKeyInSecKey; },
         [](RDEWriter &w) -> XString {
             w.JobError(LogLevel::kCritical, "CrsKeyInSecKey Pragma is deprecated. Do not use!");
         }},
        {"#pragma maxexpectedtimeslots ", [](const RDEWriter &w) { return w.m_maxExpectedTimeSlots != 0; },
         [](RDEWriter &w) { return XString(w.m_maxExpectedTimeSlots).Quoted(); }},
        {"#pragma maxexpecteddays ", [](const RDEWriter &w) { return w.m_maxExpectedDays != 0; },
         [](RDEWriter &w) { return XString(w.m_maxExpectedDays).Quoted(); }},
        {"#pragma maxexpectedterms ", [](const RDEWriter &w) { return w.m_maxExpectedTerms != 0; },
         [](RDEWriter &w) { return XString(w.m_maxExpectedTerms).Quoted(); }},
        {"#pragma maxexpectedperiods ", [](const RDEWriter &w) { return w.m_maxExpectedPeriods != 0; },
         [](RDEWriter &w) { return XString(w.m_maxExpectedPeriods).Quoted(); }},
        {"#pragma maxexpectedbins ", [](const RDEWriter &w) { return w.m_maxExpectedBins != 0; },
         [](RDEWriter &w) { return XString(w.m_maxExpectedBins).Quoted(); }},
        {"#pragma quotes ", [](const RDEWriter &w) { return !w.m_quotes.IsEmpty(); },
         [](RDEWriter &w) { return FlattenExportValue(w.m_quotes); }},
        {"#pragma showinfo", [](const RDEWriter &w) { return w.m_showInfo; }, nullptr},
        {"#pragma minversion ", [](const RDEWriter &w) { return w.m_minVersion.Value() != 0; },
         [](RDEWriter &w) { return w.m_minVersion.Format(4).Quoted(); }},
    };
    for (const PragmaRow &row : rows) {
        if (!row.when(*this))
            continue;
        XString line(row.text);
        if (row.value)
            line += row.value(*this);
        WritePragmaLine(file, line);
    }
}

void RDEWriter::WriteTiming(XFile &file) {
    m_endTime.SetNow();
    const XTime difference = m_endTime.GetTime() - m_startTime.GetTime();
    XString text("//  Timing \r\n");
    text += XString("//  Start: ") + m_startTime.GetTime().Format("hh:NN:SS") + "\r\n";
    text += XString("//  End: ") + m_endTime.GetTime().Format("hh:NN:SS") + "\r\n";
    text += XString("//  Difference: ") + difference.Format("hh:NN:SS") + "\r\n\r\n";
    file.Write(text);
}

// ---------------------------------------------------------------------------------------------------
// Update file

void RDEWriter::StartUpdateFile(XTextFile *file) {
    m_updateMode = true;
    m_startTime.SetNow();
    OpenUpdateFile(file);
}

void RDEWriter::OpenUpdateFile(XTextFile *file) {
    // The file is written under a temporary name that no "*.RDU" pattern matches ("<name>.tmp"), so
    // the importer never sees it before it is whole; the name is created anew, never through a link.
    // Two runs in one second would name the same file; the later one waits for the next second rather
    // than overwrite the updates of the other.
    XFileSpec spec;
    XFileSpec temp;
    XDateTime stamp;
    stamp.SetNow();
    for (;;) {
        MakeTextFileSpec(spec, XString("Update ") + stamp.Format(kStampPattern) + ".RDU");
        temp = XFileReplacement::TemporarySpec(spec);
        if (!spec.Exists()) {
            try {
                file->Open(temp, XFile::kWrite | XFile::kNew, false);
                break;
            } catch (const XException &) {
                if (file->GetLastError() != static_cast<int>(win32::ERROR_FILE_EXISTS))
                    throw;
            }
        }
        stamp = NextSecond(stamp);
    }
    m_updateFile = file;
    m_updateTempSpec = temp;
    m_updateFinalSpec = spec;
    WriteFileHeader(*file);
    WriteUpdatePragma(*file);
    file->Write(kRuleLine);
    file->Write(kImportSectionTitle);
}

void RDEWriter::WriteUpdatePragma(XFile &file) {
    XDateTime now;
    now.SetNow();
    WritePragmaLine(file, XString("#pragma update ") + now.Format(kStampPattern).Quoted());
    WritePragmas(file);
}

void RDEWriter::CloseUpdateFile() {
    if (!m_updateFile)
        return;
    WriteTiming(*m_updateFile);
    // Only a file whose bytes are on the disk gets its final name; a failure here leaves it
    // pending, for AbandonUpdateFile.
    m_updateFile->Sync();
    m_updateFile->Close();
    m_updateFile = nullptr;
    CommitAttendanceRows();
    PublishUpdateFile();
    // The rows of the file are marked exported only now that it is in place. A failure between the
    // rename and the commit leaves them unmarked, so the next run exports them once more.
    try {
        CommitAttendanceChanges();
    } catch (const XException &e) {
        JobErrorPath(LogLevel::kError,
                     XString("Attendance: The export marks of ") + m_updateFinalSpec.GetPath() +
                         " could not be saved; its rows are exported again by the next run: " + e.what());
    }
}

void RDEWriter::PublishUpdateFile() {
    const std::u16string from = win32::AnsiToUtf16(m_updateTempSpec.GetPath());
    const std::u16string to = win32::AnsiToUtf16(m_updateFinalSpec.GetPath());
    if (!win32::MoveFileExW(from.c_str(), to.c_str(), 0)) {
        const win32::DWORD error = win32::GetLastError();
        XException::Raise(static_cast<int>(error), "Could not rename the update file %s to %s: %s",
                          m_updateTempSpec.GetPath(), m_updateFinalSpec.GetPath(),
                          win32::FormatErrorMessage(error).c_str());
    }
    m_updateTempSpec = XFileSpec();
    // The new name must be on the disk before the marks are committed. A folder that cannot be
    // synced leaves the file in place, whole but perhaps not durable: its rows stay unmarked, so the
    // next run exports them again rather than lose them with a name the disk never kept.
    const XFileSpec folder = m_updateFinalSpec.GetParent();
    if (!win32::FlushFolderBuffers(folder.SystemPath().c_str())) {
        const win32::DWORD error = win32::GetLastError();
        XException::Raise(static_cast<int>(error),
                          "Could not sync the import folder %s after the update file was renamed to %s: %s",
                          folder.GetPath(), m_updateFinalSpec.GetPath(),
                          win32::FormatErrorMessage(error).c_str());
    }
}

void RDEWriter::AbandonUpdateFile() {
    try {
        if (m_updateFile) {
            m_updateFile->Close();
            m_updateFile = nullptr;
        }
        m_attMarks.clear();
        if (!m_updateTempSpec.IsEmpty()) {
            JobLogPath(LogLevel::kInformational,
                       XString("Removing the unfinished update file ") + m_updateTempSpec.GetPath());
            m_updateTempSpec.Delete();
            m_updateTempSpec = XFileSpec();
        }
        // The rows read so far stay in the cache, unmarked.
        CommitAttendanceChanges();
    } catch (const std::exception &e) {
        try {
            JobLogPath(LogLevel::kError, XString("Abandon update file: ") + e.what());
        } catch (...) {
        }
    } catch (...) {
    }
}

void RDEWriter::RemoveUnfinishedFiles() {
    // The temporary names of the update files, the table files, the master file, the state file and
    // the files of other commands, as the one way of replacing a file names them: none matches
    // "*.RDU", "*.rxf", a status file's name or a name the master file includes.
    struct Leftover {
        XString pattern;
        const char *text;
    };
    const Leftover leftovers[] = {
        {XFileReplacement::TemporaryPattern("Update *.RDU"),
         "Removing the unfinished update file of an earlier run: "},
        {XFileReplacement::TemporaryPattern("*.rxf"),
         "Removing the unfinished table file of an earlier run: "},
        {XFileReplacement::TemporaryPattern(RunValue("appShortName_") + ".RDE"),
         "Removing the unfinished master file of an earlier run: "},
        {XFileReplacement::TemporaryPattern(kSchoolConfigFileName),
         "Removing the unfinished state file of an earlier run: "},
        // The status files and the log's copy of commands that died while they wrote them: a command
        // writes under a name of its own, and none writes while a run holds the folder.
        {XFileReplacement::PrivateTemporaryPattern("*"),
         "Removing the unfinished file of an earlier command: "},
    };
    // A leftover matches none of the names the importer reads, so one that stays does no harm: it is
    // told, and the sweep goes on with the entries after it, a name too long to list among them (the
    // listing goes on past it).
    auto told = [this](const XException &e) {
        JobLogPath(LogLevel::kWarning, XString("Unfinished files could not be removed: ") + e.what());
    };
    for (const Leftover &leftover : leftovers) {
        try {
            XFolderIterator it(m_rdeFolder, leftover.pattern.GetText(), XFolderIterator::kFiles);
            XFileSpec entry;
            bool started = false;
            for (;;) {
                bool has = false;
                try {
                    has = started ? it.Next(entry) : it.First(entry);
                } catch (const XException &e) {
                    started = true;
                    told(e);
                    continue;
                }
                started = true;
                if (!has)
                    break;
                JobLogPath(LogLevel::kInformational, XString(leftover.text) + entry.GetPath());
                try {
                    entry.Delete();
                } catch (const XException &e) {
                    told(e);
                }
            }
        } catch (const XException &e) {
            told(e);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Lifecycle

void RDEWriter::RefuseUnholdableGlobalFolder() {
    // The setting is the administrator's: a run that went on without it would write it back empty, and
    // the school's cache would leave the district's folder; one that took the path it reads as would
    // write the cache into another folder. So the run stops before anything changes.
    static const char *const kUnholdableText =
        "The global folder of the attendance cache, GlobalFolderValue in SchoolConfig.xml, cannot be held whole by a path (Windows-1252 text of at most %1 characters, %2 bytes in UTF-8), so this run did not start and changed nothing: %3 Correct the setting in SchoolConfig.xml to the district's folder, and run again.";
    const int longest = LongestGlobalFolderPath();
    const int longestBytes = LongestGlobalFolderBytes();
    const XString shown = FindUnholdableGlobalFolder(m_rdeFolder, longest, longestBytes);
    if (shown.IsEmpty())
        return;
    const QString text =
        QString(kUnholdableText).arg(longest).arg(longestBytes).arg(QString::fromLatin1(shown.GetText()));
    JobErrorPath(LogLevel::kError, XString(text.toLatin1().constData()), "RDEWriter::StartWriter");
}

void RDEWriter::StartWriter() {
    JobLog(LogLevel::kInformational, "Starting RDE Writer");
    m_globalFolder = ReadSchoolConfigGlobalFolder(m_rdeFolder);
    RefuseUnholdableGlobalFolder();
    // The run's waits for the attendance cache, all together, take at most one busy timeout.
    m_attDatabase.RestartBusyTimeout();
    const bool changed = ConfigurationChanged();
    // New keys reach the table files only through the tables: an attendance-only run would send
    // attendance under keys that the receiving system's student and staff tables do not hold.
    if (!(m_runFlags & RunFlag::kTables))
        RefuseAttendanceOnlyRunOnOtherTables();
    // A run that fails at the global folder's cache leaves the import folder as it found it, the
    // unfinished files of an earlier run included: the look at that cache comes first.
    if (!changed)
        JobLog(LogLevel::kInformational, "Bridge Configuration Did Not Change.");
    RefuseHiddenGlobalFolder();
    if (!changed)
        ClearGlobalCacheOfOtherMasking();
    RemoveUnfinishedFiles();
    if (changed) {
        JobLog(LogLevel::kInformational, "Bridge Configuration Changed.");
        ChangeConfiguration();
        // What the old settings exported says nothing about the new ones: the next attendance read
        // starts from the beginning of the school year.
        m_updateDate.Clear();
        m_updateDateTime = XDateTime();
    }
    JobLogPath(LogLevel::kInformational, XString("Import Folder: ") + m_rdeFolder.GetPath());
}

void RDEWriter::StartImport() {
    static const char *const kSource = "RDEWriter::StartImport";
    JobLog(LogLevel::kInformational, "Starting Import", kSource);
    m_updateMode = false;
    m_startTime.SetNow();
    DiscardExportFiles();
    JobLog(LogLevel::kDebug, "Clear Headers", kSource);
    DeleteHeaders();
    JobLog(LogLevel::kDebug, "Clear Custom Field Lists", kSource);
    JobLog(LogLevel::kDebug, "Start Import finished", kSource);
}

void RDEWriter::FinishExtraction() {
    SaveSchoolConfig();
    DeleteHeaders();
    JobLog(LogLevel::kProgress, "Export complete.");
    emit writeProgress(MessageKind::kBridgeComplete, -1);
}

void RDEWriter::ClearRunData() { DeleteHeaders(); }
