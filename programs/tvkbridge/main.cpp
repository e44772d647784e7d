// The program tvkbridge: one command per start, answered in host message lines; the exit code is the
// command's result.
#include "bridges/tvk/bridgebase.h"
#include "bridges/tvk/expengine.h"
#include "libraries/sqlitewrapper/cpp/database.h"

#include <QCoreApplication>

#include <clocale>

int main(int argc, char **argv) {
    sqlite::Database::DisableMemoryStatistics();
    QCoreApplication application(argc, argv);
    // The toolkit has set the user's locale; number text must not depend on it.
    setlocale(LC_NUMERIC, "C");
    ZEPConfig::setEngineFactory([]() -> AppTaskBase * { return new ExpEngine(); });
    BridgeBase bridge;
    return bridge.processCommandLine(argc, argv);
}
