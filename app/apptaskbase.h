// The worker base: the export engine derives from it. It reports only through its signals, which the
// application object connects to the log and the host message writer.
#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include "runfilenames.h"

class LogManager;

// The bits of the flags word that a run hands to GetProgressSize and Execute: what the run exports.
namespace RunFlag {
constexpr int kTables = 0x01;     // the export tables (with the master file)
constexpr int kAttendance = 0x02; // the attendance update
constexpr int kAll = -1;          // every part
} // namespace RunFlag

class AppTaskBase : public QObject {
    Q_OBJECT
public:
    AppTaskBase();
    ~AppTaskBase() override;

    virtual int GetProgressSize(int flags);
    virtual bool Execute(QMap<QString, QString> values, int flags);
    // No caller passes arguments and no override reads them.
    virtual bool LoadList(const QString &a, const QString &b, const QString &c, const QString &d);
    virtual AppTaskBase *Create();
    // Creates the import folder a run is to fill and tells of one that cannot be made; false then. A
    // folder whose path names none (unreachable is the kernel's reason, not null) is told as one that
    // cannot be made, and nothing is made. A worker without an import folder makes nothing.
    virtual bool SetRDEFolder(const QString &folder, const QString &unreachable = QString());
    // Why folder cannot be the import folder of a run, as the text the run is refused with; null when
    // it can. Asked before anything of the run touches the folder. A worker without an import folder
    // takes any folder. names are the framework's names of the run's files there.
    virtual QString CheckRDEFolder(const QString &folder, const RunFileNames &names = RunFileNames());

    bool NotSetUp(const QString &method);
    void StartProgress(int total);
    void EndProgress();

signals:
    void writeLog(int loglevel, QString message, QString method);
    void writeVersion(QString alias, QString version, QString minversion, QString vname, QString guide);
    void writeParams(QString paramkey, QString type, QString paramname, QString help, QString defaultValues);
    void writeHiddenParam(QString paramkey, QString paramvalue, QString defaultValue);
    void writeList(QString type, QString paramkey, QString displaykey, QString displayname,
                   QString defaultValue);
    void writeTree(QString paramkey, QString displaykey, QString parentKey, QString displayname,
                   QString defaultValue);
    void writeHidden(QString paramkey, QString type, QString paramname, QString help, QString defaultValue);
    void writeFile(QString paramkey, QString extension, QString defaultValue);
    void writeNumber(QString paramkey, QString extension, QString defaultValue);
    void writeDate(QString paramkey, QString startdate, QString enddate, QString defaultValue);
    void writeTest(QString success, QString group, QString message);
    void writeStatus(QString success, QString group, QString message);
    void writeManage(QString success, QString message);
    void writeProgress(QString progress_type, int progress_total = -1);
    void writeProgressIncrement(QString progress_message = QString());
    void writeProgressWarning(QString progress_message = QString());
    void writeSetting(QString setting_type, int setting_total = -1);
    void writeSettingIncrement(QString setting_type, QString group, QString key, QString value);
    void writeWarning(QString key, QString message);
    void writeMissing(QString paramkey, QString message);
    void writeError(QString key, QString message);
    void clearMessages();

protected:
    LogManager *m_log;
    // Step counts the progress total is computed from (set by the engine), and the last total sent.
    int m_setupSize = 0;
    int m_lookupSize = 0;
    int m_importSize = 0;
    int m_periodAttSize = 0;
    int m_dailyAttSize = 0;
    int m_progressTotal = 0;
    // The parameter values of the running extraction; null outside a run.
    const QMap<QString, QString> *m_runValues = nullptr;
};
