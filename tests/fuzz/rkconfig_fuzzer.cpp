// Fuzz target of the "defaults" command's reading of Rookwarden's "RKConfig.xml": the input is the file
// the host names in "path", read by the bridge's application object, which answers 0 or 1 and a
// setting block per school.
#include "fuzzsupport.h"

#include "bridges/tvk/bridgebase.h"

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

void Silent(QtMsgType, const QMessageLogContext &, const QString &) {}

BridgeBase *bridge = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    qInstallMessageHandler(Silent);
    // The host lines of every input would only slow the fuzzer down; its own reports go to stderr.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    static QCoreApplication application(*argc, *argv);
    bridge = new BridgeBase();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = fuzz::Folder() + "RKConfig.xml";
    fuzz::WriteFile(path, data, size);
    bridge->paramValue("path") = QString::fromStdString(path);
    int blocks = 0, ends = 0;
    QMetaObject::Connection started = QObject::connect(
        bridge, &AppBase::writeSetting, [&](QString kind) { ++(kind == "start_setting" ? blocks : ends); });
    const int result = bridge->commandDefaults();
    QObject::disconnect(started);
    FUZZ_CHECK(result == 0 || result == 1, "defaults answered neither 0 nor 1");
    FUZZ_CHECK(blocks == ends, "a setting block was not closed");
    FUZZ_CHECK(result == 0 || blocks == 0, "a failed read sent setting blocks");
    return 0;
}
