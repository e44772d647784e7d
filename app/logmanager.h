// The process-wide log (minimal first form; the console and file channels follow).
#pragma once

#include <QObject>
#include <QString>

class LogManager : public QObject {
    Q_OBJECT
public:
    static LogManager* defaultInstance();

public slots:
    void log(int logLevel, QString message, QString method);

private:
    LogManager() = default;
};
