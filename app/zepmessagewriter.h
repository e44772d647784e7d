// The one writer of the host protocol: every answer the host reads, apart from the usage text and
// the console log lines, is one line printed by a slot of this class. It formats and does not decide;
// the commands choose which lines to send. Fields are joined by TAB, each line ends in "\n" and the
// stream is flushed at once. A TAB, CR or LF inside a field becomes a blank, so a line always has
// its full number of fields.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class ZEPMessageWriter : public QObject {
    Q_OBJECT
public:
    // The process-wide writer, created on the first call.
    static ZEPMessageWriter *instance();

    // A writer of its own (tests use it); it prints to the same standard streams.
    ZEPMessageWriter();
    ~ZEPMessageWriter() override;

    // The "missing" lines held back, oldest first.
    const QStringList &heldBack() const { return m_heldBack; }

public slots:
    void outVersion(const QString &alias, const QString &version, const QString &minversion,
                    const QString &vname, const QString &guide);
    void outParams(const QString &paramkey, const QString &type, const QString &paramname,
                   const QString &help, const QString &defaultValue);
    void outHiddenParam(const QString &paramkey, const QString &paramvalue, const QString &defaultValue);
    // type must be one of "list", "bridgelist", "school_list", "district_list", "year_list"; any other
    // becomes the error line keyed "list" with "List type not set up.".
    void outList(const QString &type, const QString &paramvalue, const QString &displaykey,
                 const QString &displayname, const QString &defaultValue);
    void outTree(const QString &paramvalue, const QString &displaykey, const QString &parentkey,
                 const QString &displayname, const QString &defaultValue);
    void outHidden(const QString &paramkey, const QString &type, const QString &paramname,
                   const QString &help, const QString &defaultValue);
    void outFile(const QString &paramkey, const QString &extension, const QString &defaultValue);
    void outNumber(const QString &paramkey, const QString &extension, const QString &defaultValue);
    void outDate(const QString &paramkey, const QString &startdate, const QString &enddate,
                 const QString &defaultValue);
    // Prints "test", group, success, message: the group comes before the result.
    void outTest(const QString &success, const QString &group, const QString &message);
    void outStatus(const QString &success, const QString &date, const QString &message);
    void outManage(const QString &success, const QString &message);
    // progress_type alone when the total is -1, else progress_type and the total in decimal.
    void outProgress(const QString &progress_type, int progress_total = -1);
    // "inc_progress" / "warn_progress" and the message; the keyword alone when the message is empty.
    void outProgress_increment(const QString &progress_message = QString());
    void outProgress_warning(const QString &progress_message = QString());
    void outSetting(const QString &progress_type, int progress_total = -1);
    void outSetting_increment(const QString &setting_type, const QString &group, const QString &key,
                              const QString &value);
    void outSetting_increment(const QString &setting_type, const QString &group, const QString &key,
                              const QString &value, const QString &grouping);
    // Releases the held-back lines on standard error, then prints "warning" on standard output.
    void outWarning(const QString &key, const QString &message);
    // Holds back "missing", paramkey, message unless the same line is held already.
    void outMissing(const QString &paramkey, const QString &message);
    // Releases the held-back lines, then prints "error", all on standard error.
    void outError(const QString &key, const QString &message);
    // Drops the held-back lines without printing them.
    void clearMessages();

private:
    void releaseHeldBack();

    QStringList m_heldBack;
};

// Connects the seventeen message signals that the application object and the worker both have to the
// writer's slot of the same role.
template <class Sender> void connectSharedMessageSignals(Sender *sender, ZEPMessageWriter *writer) {
    using W = ZEPMessageWriter;
    QObject::connect(sender, &Sender::writeVersion, writer, &W::outVersion);
    QObject::connect(sender, &Sender::writeParams, writer, &W::outParams);
    QObject::connect(sender, &Sender::writeHiddenParam, writer, &W::outHiddenParam);
    QObject::connect(sender, &Sender::writeList, writer, &W::outList);
    QObject::connect(sender, &Sender::writeFile, writer, &W::outFile);
    QObject::connect(sender, &Sender::writeNumber, writer, &W::outNumber);
    QObject::connect(sender, &Sender::writeDate, writer, &W::outDate);
    QObject::connect(sender, &Sender::writeTest, writer, &W::outTest);
    QObject::connect(sender, &Sender::writeProgress, writer, &W::outProgress);
    QObject::connect(sender, &Sender::writeProgressIncrement, writer, &W::outProgress_increment);
    QObject::connect(sender, &Sender::writeProgressWarning, writer, &W::outProgress_warning);
    QObject::connect(sender, &Sender::writeSetting, writer, &W::outSetting);
    QObject::connect(sender, &Sender::writeSettingIncrement, writer,
                     QOverload<const QString &, const QString &, const QString &, const QString &>::of(
                         &W::outSetting_increment));
    QObject::connect(sender, &Sender::writeWarning, writer, &W::outWarning);
    QObject::connect(sender, &Sender::writeMissing, writer, &W::outMissing);
    QObject::connect(sender, &Sender::writeError, writer, &W::outError);
    QObject::connect(sender, &Sender::clearMessages, writer, &W::clearMessages);
}
