// The export worker base: the import folder, the job log through which the writer, the data-access
// layer and the bridge report, the progress total of a run, and the entry that runs one extraction
// inside the run's one exception guard.
#pragma once

#include "app/apptaskbase.h"
#include "app/keywords.h"
#include "libraries/core/xdate.h"
#include "libraries/core/xfilespec.h"
#include "libraries/core/xstring.h"
#include "libraries/core/xvector.h"

#include <QMap>
#include <QString>

class XTextFile;

class BridgeTaskBase : public AppTaskBase {
    Q_OBJECT
public:
    BridgeTaskBase();
    ~BridgeTaskBase() override;

    int GetProgressSize(int flags) override;
    bool LoadList(const QString &a, const QString &b, const QString &c, const QString &d) override;

    // Progress also sends the text as a progress line, ProgressWarning as a progress warning; every
    // level then goes to the log. The level is a named one: a bare number does not compile here.
    void JobLog(LogLevel::Level level, const XString &message, const XString &source = XString());
    // JobLog, then throws XException(message, 0).
    [[noreturn]] void JobError(LogLevel::Level level, const XString &message,
                               const XString &source = XString());
    // JobLog and JobError of a message that names a file or a folder: it is shown as the text its
    // bytes spell (AnsiText), so that a path reads as it is named.
    void JobLogPath(LogLevel::Level level, const XString &message, const XString &source = XString());
    [[noreturn]] void JobErrorPath(LogLevel::Level level, const XString &message,
                                   const XString &source = XString());
    // A progress line, also logged as Informational.
    void PutJobText(const XString &text);

    // Creates the folder with its parents and makes it the import folder; on failure logs why and
    // reports the "file" error line, and leaves the import folder as it was. The framework calls it
    // before it locks the folder of a run, so that a folder that cannot be made is told as such.
    bool SetRDEFolder(const QString &folder, const QString &unreachable = QString()) override;
    // A folder whose absolute path has a character that Windows-1252 lacks, or is too long to leave
    // room for every name a run makes below it (LongestImportFolderPath, and in bytes of UTF-8 for the
    // names SQLite opens, LongestImportFolderBytes), is refused, never made into another folder; so is
    // one below which the log file's name that the school value makes has no room (LongestLogFileName).
    QString CheckRDEFolder(const QString &folder, const RunFileNames &names = RunFileNames()) override;
    int CalculateProgressSize(int flags, int setup, int lookups, int import, int daily, int period,
                              const XFileSpec &folder);

    const XFileSpec &GetRDEFolder() const { return m_rdeFolder; }
    // The value of a parameter of the running extraction; "" when it is missing or no run is going.
    XString RunValue(const char *key) const;

public slots:
    bool StartExecution(QMap<QString, QString> values, int flags);

protected:
    // The import folder: an absolute folder spec once a run has set it.
    XFileSpec m_rdeFolder;
    // The open update file; owned by whoever created it, null while none is open.
    XTextFile *m_updateFile = nullptr;
    // The date and the date-time of the last export, as read from "SchoolConfig.xml".
    XDate m_updateDate;
    XDateTime m_updateDateTime;
    // The "SchoolConfig.xml" entries, sorted by element name; the vector owns them.
    XVector m_schoolConfig;
    // Run texts the bridge sets for the writer: the creator name of the pragma block, and the
    // school, district and school year recorded in "SchoolConfig.xml".
    XString m_creatorName;
    XString m_schoolNumber;
    XString m_district;
    XString m_schoolYear;
    // The masking settings recorded there too: the source columns whose values replace the student
    // and the staff keys, empty when that masking is off.
    XString m_studentMask;
    XString m_staffMask;
    // The moment of the last pragma block written.
    XDateTime m_exportDate;

private:
    // The signals of JobLog, with the message already turned into text.
    void EmitJobLog(LogLevel::Level level, const QString &text, const XString &source);
};
