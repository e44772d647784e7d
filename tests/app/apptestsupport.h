// Test support for the application framework: an application object with the TVK connection and
// school groups, and a recorder of everything it emits.
#pragma once

#include "app/appbase.h"
#include "app/keywords.h"
#include "app/zepconfig.h"

#include "support/signalrecorder.h"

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

// The signals of an application object as host-like lines (tests/support): "kind<TAB>field...". Log
// lines are "log<TAB>level<TAB>message<TAB>source".
using Recorder = testsupport::SignalRecorderOf<AppBase>;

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
