// The application object: identity, the parameter registry with its requirement sets, the command
// handlers as virtual operations and the output signals through which every host line and log line
// leaves the program.
#pragma once

#include <QDomElement>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class CommandKeyword;
class LogManager;
class ParamRecord;

// One row of a table of parameters that share a group; each is registered with an empty default.
struct ParamRow {
    const CommandKeyword *key;
    const QString *type;
    const char *name;
    const char *help;
};

// The warning, and the status message, of a command whose required parameters are missing.
inline constexpr const char *kRequiredParameterMissing = "Required parameter missing.";

// The canned-answer cases a validate number chooses. The number itself is the command's exit code,
// and every number not named here answers with "start_progress" 0 and "end_progress".
namespace ValidateMode {
// "params" and "version" do their real work; "test" and "run" send a canned successful answer.
constexpr int kRealAnswer = 0;
// A failed answer: "params" reports a missing parameter, "test" an invalid one, "version" only
// opens its progress ("start_progress" 1).
constexpr int kFailure = 1;
// Nothing at all.
constexpr int kSilent = 2;
// "start_progress" 0 only, never ended.
constexpr int kProgressStarted = 3;
// "params": the group or the parameter does not exist.
constexpr int kUnknownParameter = 4;
} // namespace ValidateMode

class AppBase : public QObject {
    Q_OBJECT
public:
    AppBase();
    ~AppBase() override;

    virtual void cleanupApp() = 0;
    virtual int finishApp(int code, QString folder, QString message);
    // False, after an "error" line, when a status file could not be put in place. Both files are
    // written ahead, then put in place between holdStatusChange and releaseStatusChange.
    virtual bool writeStatusFiles(int code, QString folder, QString message);
    // Around the renames and removals of the end-of-command files in folder: false when they are to be
    // left alone (another run holds the folder and keeps its files). Nothing to hold by default.
    virtual bool holdStatusChange(const QString &folder);
    virtual void releaseStatusChange();
    // Removes the end-of-command files of an earlier command from folder (nothing when it is empty).
    void removeStatusFiles(const QString &folder);
    // The end of a command refused before its handler: the status file says "Failed" with message,
    // and the finished marker is removed, so no earlier result outlives the refusal. False, after an
    // "error" line, when the status file could not be put in place (then it is removed too).
    bool writeRefusalStatus(const QString &folder, const QString &message);
    virtual void setupAppInfo();
    virtual ParamRecord *addParam(QString group, QString paramkey, QString paramname, QString type,
                                  QString help, QString defaultValue);
    virtual int checkParams(QStringList keys);
    virtual int checkParam(QString key);
    virtual int commandHelp();
    virtual int commandParams(QString &message);
    virtual int runExtract(int flags) = 0;
    virtual int commandTest(QString group, QString &message);
    virtual int commandVersion();
    virtual int commandDefaults();
    virtual int testConnection(QString group, QString &message) = 0;
    virtual int loadList(QString paramkey) = 0;
    virtual int loadBridgeList(QString paramkey);
    virtual int loadDistrictList(QString paramkey);
    virtual int loadSchoolList(QString paramkey);
    virtual int loadYearList(QString paramkey);
    virtual int resultHelp(int n);
    virtual int resultParams(int n, QString &message);
    virtual int resultTest(int n, QString group, QString &message);
    virtual int resultExtract(int n);
    virtual int resultVersion(int n);
    virtual int resultDefaults(int n);
    virtual int resultOther(int n);
    virtual void loadSchoolConf(QDomElement element);
    virtual void appProblem(QString message);
    virtual QString configSubFolder();
    virtual void endSchoolConf();
    virtual void addStandardParams();
    virtual QString AppDataPath();

    // The toolkit's message handler: parser warnings become a log line and a host warning line.
    static void qMessageOutput(QtMsgType type, const QMessageLogContext &context, const QString &text);
    // While app is set, the first warning or error of the message channel reaches
    // app->commandLineRefused, once: the option parser issues one only when it refuses the command
    // line, and it ends the process at once for a lone "--".
    static void setParsingApp(AppBase *app);

    int undefinedMethod(QString name);

    // Registry.
    ParamRecord *setParam(QString group, QString paramkey, QString paramname, QString type, QString help,
                          QString defaultValue);
    void addRequirement(QString name, QStringList keys);
    void addDependency(QString name, QString other);
    int checkRequirements(QString name);

    // Access. The maps are looked up with insertion, so a reference stays bound to its entry.
    QString &paramValue(const QString &key);
    bool &switchValue(const QString &key);
    QString optionValueAt(int i);
    bool switchValueAt(int i);
    ParamRecord *paramRecordByKey(const QString &key) const;
    ParamRecord *paramRecord(const QString &key) const;
    QList<ParamRecord *> *groupParams(const QString &group) const;
    const QStringList &switchNames() const { return m_switchNames; }
    const QStringList &optionNames() const { return m_optionNames; }
    const QMap<QString, QString> &paramValues() const { return m_values; }

    int listParamValues(ParamRecord *record, QString &message);
    int writeFileValues(ParamRecord *record);
    int writeNumberValues(ParamRecord *record);
    int writeDateValues(ParamRecord *record);

    void setLogStyle(LogManager *log, QString value);
    void LogHeader(QString text);

    // Masks these texts (the secrets of the command line) in every message of the Qt message channel.
    static void setSecretTexts(const QStringList &secrets);
    // A key with every "encode" removed: the key an encoded value is decoded into.
    static QString derivedKey(const QString &key);

    // The validate number of the current command line: true when "validate" holds a decimal integer.
    bool validateNumber(int *n);

signals:
    void writeLog(int logLevel, QString message, QString method);
    void writeVersion(QString alias, QString version, QString minversion, QString vname, QString guide);
    void writeParams(QString paramkey, QString type, QString paramname, QString help, QString defaultValue);
    void writeHiddenParam(QString paramkey, QString paramvalue, QString defaultValue);
    void writeList(QString type, QString paramkey, QString displaykey, QString displayname,
                   QString defaultValue);
    void writeTree(QString paramkey, QString displaykey, QString parentkey, QString displayname,
                   QString defaultValue);
    void writeHidden(QString paramkey, QString type, QString paramname, QString help, QString defaultValue);
    void writeFile(QString paramkey, QString extension, QString defaultValue);
    void writeNumber(QString paramkey, QString extension, QString defaultValue);
    void writeDate(QString paramkey, QString startdate, QString enddate, QString defaultValue);
    void writeTest(QString success, QString group, QString message);
    void writeStatus(QString success, QString date, QString message);
    void writeManage(QString success, QString message);
    void writeProgress(QString progress_type, int progress_total = -1);
    void writeProgressIncrement(QString progress_message = QString());
    void writeProgressWarning(QString progress_message = QString());
    void writeSetting(QString setting_type, int setting_total = -1);
    void writeSettingIncrement(QString setting_type, QString group, QString key, QString value);
    void writeSettingIncrementGrouping(QString setting_type, QString group, QString key, QString value,
                                       QString grouping);
    void writeWarning(QString key, QString message);
    void writeMissing(QString paramkey, QString message);
    void writeError(QString key, QString message);
    void clearMessages();

protected:
    // The parser refused the command line for reason (a masked text), before any handler ran; the
    // values it had read until then are set.
    virtual void commandLineRefused(const QString &reason);
    // The bytes by which the value "path" names its file or folder; its text's UTF-8 here. A name that
    // is not UTF-8 lost bytes in its text, and only the command line's own bytes still name it.
    virtual QByteArray pathBytes();
    // "start_progress" 0, then "end_progress".
    void startEndProgress();
    // The three sample entries of a list type; false for a type that is no list.
    bool writeSampleList(const QString &type, const QString &paramkey);
    // A test whose parameters are not valid: its "fail" line, then "end_progress".
    void endInvalidTest(const QString &group, QString &message);
    // The validate-mode answer shared by defaults, run and other commands.
    int defaultResult(int n);
    // The identity every application object starts with (the finished marker apart): the program's
    // build constants.
    void setIdentityDefaults();
    // addParam for every row, in table order.
    void addParams(const QString &group, const ParamRow *begin, const ParamRow *end);
    // The registration steps shared by addParam and its override; source names the log lines.
    ParamRecord *registerParam(const QString &group, const QString &paramkey, QString paramname,
                               const QString &type, const QString &help, const QString &defaultValue,
                               const QString &source);

    QString appTitle_;
    QString appType_;
    QString appShortName_;
    QString oldShortName_;
    QString appVersion_;
    QString appFrameworkVersion_;
    QString appMinVersion_;
    QString appAlias_;
    QString appUserGuideFileName_;
    QString appFinishedFile_;
    QString appBuildDate_;
    QString m_runStyle;
    QString m_programPath;
    LogManager *m_namedLog = nullptr;
    LogManager *m_defaultLog = nullptr;
    QStringList m_switchNames;
    QStringList m_optionNames;
    QMap<QString, QString> m_values;
    QMap<QString, bool> m_switches;
    QMap<QString, QList<ParamRecord *> *> m_groups;
    QMap<QString, ParamRecord *> m_records;
    QMap<QString, QList<QStringList>> m_requirements;
    QMap<QString, QStringList> m_dependencies;
};
