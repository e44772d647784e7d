// Records what an object of the application framework (a worker, AppTaskBase, or the application,
// AppBase) sends to the log and the host, one line per signal in the order sent:
//   "log" TAB level TAB message TAB source, "start_progress" TAB total (and the other progress types,
//   with the total when it is not -1), "inc_progress" TAB message, "warn_progress" TAB message,
//   "error" / "missing" / "warning" TAB key TAB message, "test" TAB group TAB success TAB message,
//   list type TAB key TAB display key TAB display name TAB default, "clear".
// The lines are kept as bytes (Latin-1, as the host reads them) and as texts; the log lines also as
// fields and as "level message" (UTF-8), and the progress steps (progress types without their totals,
// "inc_progress" TAB message) on their own. Needs the app layer.
#pragma once

#include "app/appbase.h"
#include "app/apptaskbase.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace testsupport {

struct LogLine {
    int level;
    std::string message;
    std::string source;
};

template <class Emitter> class SignalRecorderOf {
public:
    explicit SignalRecorderOf(Emitter &sender) : m_sender(&sender) {
        Connect(&Emitter::writeLog, [this](int level, QString message, QString source) {
            log.push_back({level, Bytes(message), Bytes(source)});
            levelMessages.push_back(std::to_string(level) + " " + message.toStdString());
            Add({"log", QString::number(level), message, source});
        });
        Connect(&Emitter::writeProgress, [this](QString type, int total) {
            progress.push_back(Bytes(type));
            Add(total == -1 ? QStringList{type} : QStringList{type, QString::number(total)});
        });
        Connect(&Emitter::writeProgressIncrement, [this](QString message) {
            progress.push_back("inc_progress\t" + Bytes(message));
            Add({"inc_progress", message});
        });
        Connect(&Emitter::writeProgressWarning, [this](QString message) { Add({"warn_progress", message}); });
        Connect(&Emitter::writeError, [this](QString key, QString message) { Add({"error", key, message}); });
        Connect(&Emitter::writeMissing, [this](QString key, QString message) {
            Add({"missing", key, message});
        });
        Connect(&Emitter::writeWarning, [this](QString key, QString message) {
            Add({"warning", key, message});
        });
        Connect(&Emitter::writeTest, [this](QString success, QString group, QString message) {
            Add({"test", group, success, message});
        });
        Connect(&Emitter::writeList,
                [this](QString type, QString key, QString displayKey, QString displayName, QString def) {
                    Add({type, key, displayKey, displayName, def});
                });
        Connect(&Emitter::clearMessages, [this]() { Add({"clear"}); });
    }
    explicit SignalRecorderOf(Emitter *sender) : SignalRecorderOf(*sender) {}

    // The sender may outlive the recorder (and logs in its destructor).
    ~SignalRecorderOf() {
        for (const QMetaObject::Connection &connection : m_connections)
            QObject::disconnect(connection);
    }
    SignalRecorderOf(const SignalRecorderOf &) = delete;
    SignalRecorderOf &operator=(const SignalRecorderOf &) = delete;

    // The recorded lines that begin with prefix, in order.
    std::vector<std::string> With(const std::string &prefix) const {
        std::vector<std::string> result;
        for (const std::string &line : lines) {
            if (line.compare(0, prefix.size(), prefix) == 0)
                result.push_back(line);
        }
        return result;
    }
    // The messages logged at a level, in order.
    std::vector<std::string> Logged(int level) const {
        std::vector<std::string> result;
        for (const LogLine &line : log) {
            if (line.level == level)
                result.push_back(line.message);
        }
        return result;
    }
    bool Has(const std::string &line) const { return IndexOf(line) >= 0; }
    // Position of the first line equal to line, -1 when there is none.
    int IndexOf(const std::string &line) const {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] == line)
                return static_cast<int>(i);
        }
        return -1;
    }
    void Clear() {
        lines.clear();
        texts.clear();
        log.clear();
        levelMessages.clear();
        progress.clear();
    }

    // The recorded texts without the log lines.
    QStringList host() const {
        QStringList result;
        for (const QString &line : texts)
            if (!line.startsWith("log\t"))
                result.append(line);
        return result;
    }
    // The messages of the recorded log lines of one level, as texts.
    QStringList logs(int level) const {
        QStringList result;
        const QString prefix = "log\t" + QString::number(level) + "\t";
        for (const QString &line : texts)
            if (line.startsWith(prefix))
                result.append(line.mid(prefix.size()).section('\t', 0, 0));
        return result;
    }

    std::vector<std::string> lines;
    QStringList texts;
    std::vector<LogLine> log;
    std::vector<std::string> levelMessages;
    std::vector<std::string> progress;

private:
    template <class Signal, class Slot> void Connect(Signal signal, Slot slot) {
        m_connections.push_back(QObject::connect(m_sender, signal, slot));
    }
    void Add(const QStringList &fields) {
        const QString line = fields.join("\t");
        texts.append(line);
        lines.push_back(Bytes(line));
    }
    static std::string Bytes(const QString &text) { return text.toLatin1().toStdString(); }

    Emitter *m_sender = nullptr;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace testsupport
