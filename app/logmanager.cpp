#include "logmanager.h"

LogManager* LogManager::defaultInstance() {
    static LogManager* instance = new LogManager();
    return instance;
}

void LogManager::log(int, QString, QString) {}
