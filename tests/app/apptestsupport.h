// Test support for the application framework: an application object with the TVK connection and
// school groups, and a recorder of everything it emits.
#pragma once

#include "appbase.h"
#include "keywords.h"
#include "zepconfig.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

// A toolkit application object for the tests that need one (the program folder, file paths).
inline QCoreApplication &testApplication() {
    static int argc = 1;
    static char name[] = "apptest";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The signals of an application object as host-like lines: "kind<TAB>field...". Log lines are
// "log<TAB>level<TAB>message<TAB>source".
class Recorder {
public:
    explicit Recorder(AppBase *app) {
        auto add = [this](QStringList fields) { lines.append(fields.join("\t")); };
        QObject::connect(app, &AppBase::writeLog, [add](int level, QString message, QString method) {
            add({"log", QString::number(level), message, method});
        });
        QObject::connect(app, &AppBase::writeMissing, [add](QString key, QString message) {
            add({"missing", key, message});
        });
        QObject::connect(app, &AppBase::writeWarning, [add](QString key, QString message) {
            add({"warning", key, message});
        });
        QObject::connect(app, &AppBase::writeError, [add](QString key, QString message) {
            add({"error", key, message});
        });
        QObject::connect(app, &AppBase::writeTest, [add](QString success, QString group, QString message) {
            add({"test", group, success, message});
        });
        QObject::connect(app, &AppBase::writeProgress, [add](QString type, int total) {
            add(total == -1 ? QStringList{type} : QStringList{type, QString::number(total)});
        });
        QObject::connect(app, &AppBase::writeProgressIncrement, [add](QString message) {
            add({"inc_progress", message});
        });
        QObject::connect(app, &AppBase::writeList,
                         [add](QString type, QString key, QString dkey, QString dname, QString def) {
                             add({type, key, dkey, dname, def});
                         });
        QObject::connect(app, &AppBase::clearMessages, [add]() { add({"clear"}); });
    }

    // The recorded lines without the log lines.
    QStringList host() const {
        QStringList result;
        for (const QString &line : lines)
            if (!line.startsWith("log\t"))
                result.append(line);
        return result;
    }
    // The messages of the recorded log lines of one level.
    QStringList logs(int level) const {
        QStringList result;
        const QString prefix = "log\t" + QString::number(level) + "\t";
        for (const QString &line : lines)
            if (line.startsWith(prefix))
                result.append(line.mid(prefix.size()).section('\t', 0, 0));
        return result;
    }

    QStringList lines;
};

// ZEPConfig with the TVK bridge's connection and school groups, and a connection test that can be
// replaced.
class TestApp : public ZEPConfig {
public:
    explicit TestApp(bool withBridgeParams = true) {
        appFinishedFile_ = "finished_bridge.tmp";
        setupAppInfo();
        if (!withBridgeParams)
            return;
        addParam("connection", "dsn", "ODBC DSN", ParamType::kEdit, "", "");
        addParam("connection", "user", "Username", ParamType::kEdit, "", "");
        addParam("connection", "pwdencode", "Password", ParamType::kPassword, "", "");
        addParam("school", "district", "District", ParamType::kDistrictList, "", "");
        addParam("school", "school", "School Number", ParamType::kSchoolList, "", "");
        addParam("school", "dsnlabel", "A label", ParamType::kLabel, "", "");
        addRequirement("school", {"school", "district"});
        addDependency("school", "connection");
        addRequirement("connection", {"dsn", "user", "pwd"});
        addRequirement("connection", {"dsn", "user", "pwdencode"});
    }

    int testConnection(QString group, QString &message) override {
        return onTest ? onTest(group, message) : 0;
    }

    // Runs a command line (program name first) through processCommandLine.
    int run(QStringList args) {
        args.prepend("tvkbridge");
        QList<QByteArray> bytes;
        for (const QString &a : args)
            bytes.append(a.toUtf8());
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        return processCommandLine(int(bytes.size()), argv.data());
    }

    std::function<int(QString, QString &)> onTest;
};
