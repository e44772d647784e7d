// The level names, the translation of foundation levels, the standard streams and the one-line rule
// of host and console lines.
#include "keywords.h"

#include "libraries/core/xlog.h"

#include <QTextStream>

#include <cstdio>

namespace {

struct LevelNameRow {
    int level;
    const char *name;
};

// Padded to 13 characters; level 6 has no name of its own.
const LevelNameRow kLevelNames[] = {
    {-1, "None         "}, {0, "Emergency    "}, {1, "Alert        "}, {2, "Critical     "},
    {3, "Error        "},  {4, "Warning      "}, {5, "Progress     "}, {6, ""},
    {7, "Informational"},  {8, "Debug        "}, {9, "Proprietary  "},
};

struct FoundationLevelRow {
    int foundation;
    LogLevel::Level framework;
};

// Every level of the foundation's scale with its framework level, in the foundation's order.
const FoundationLevelRow kFoundationLevels[] = {
    {XLog::kProprietary, LogLevel::kProprietary},
    {XLog::kVerbose, LogLevel::kDebug},
    {XLog::kDebug, LogLevel::kDebug},
    {XLog::kTime, LogLevel::kInformational},
    {XLog::kInfo, LogLevel::kInformational},
    {XLog::kProgress, LogLevel::kProgress},
    {XLog::kNote, LogLevel::kInformational},
    {XLog::kWarning, LogLevel::kWarning},
    {XLog::kError, LogLevel::kError},
    {XLog::kFatal, LogLevel::kCritical},
    {XLog::kNone, LogLevel::kNone},
};

// An output stream that writes UTF-8 whatever the locale, so LANG=C gives the same bytes.
QTextStream &utf8Stream(QTextStream &stream) {
    stream.setCodec("UTF-8");
    return stream;
}

} // namespace

QString LogLevel::name(int level) {
    for (const LevelNameRow &row : kLevelNames)
        if (row.level == level)
            return QString::fromLatin1(row.name);
    return QString();
}

LogLevel::Level LogLevel::fromFoundation(int foundationLevel) {
    for (const FoundationLevelRow &row : kFoundationLevels)
        if (row.foundation == foundationLevel)
            return row.framework;
    return kNone;
}

QTextStream &LogKeyword::consoleStream() {
    static QTextStream stream(stdout, QIODevice::WriteOnly);
    static QTextStream &ready = utf8Stream(stream);
    return ready;
}

QTextStream &StdStreams::in() {
    static QTextStream stream(stdin, QIODevice::ReadOnly);
    static QTextStream &ready = utf8Stream(stream);
    return ready;
}

QTextStream &StdStreams::out() {
    static QTextStream stream(stdout, QIODevice::WriteOnly);
    static QTextStream &ready = utf8Stream(stream);
    return ready;
}

QTextStream &StdStreams::err() {
    static QTextStream stream(stderr, QIODevice::WriteOnly);
    static QTextStream &ready = utf8Stream(stream);
    return ready;
}

QString oneLineField(const QString &text) {
    QString field = text;
    for (QChar &c : field)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return field;
}
