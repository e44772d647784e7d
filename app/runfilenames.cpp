// The names of a run's own files, from the run's values.
#include "runfilenames.h"

#include "commandkeyword.h"
#include "logmanager.h"

#include <cstring>

namespace {

// Characters a log-file prefix keeps; every other character becomes "_".
const char *const kPrefixPunctuation = ",^&'@{}[]$=!-#()%.+~_";

// Works on one UTF-16 unit at a time, so the length stays the same: "A/B 1" becomes "A_B_1".
QString SafePrefix(const QString &prefix) {
    QString result = prefix;
    for (QChar &c : result) {
        ushort u = c.unicode();
        // Zero is excluded because strchr would match the terminator, and units from 128 up
        // because the cast to char could yield a listed character, as U+012D gives '-'.
        bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                    (u > 0 && u < 128 && std::strchr(kPrefixPunctuation, char(u)) != nullptr);
        if (!keep)
            c = QLatin1Char('_');
    }
    return result;
}

const char *const kTypeKey = "appType_";
const char *const kFinishedFileKey = "appFinishedFile_";
const char *const kShortNameKey = "appShortName_";

} // namespace

RunFileNames RunFileNames::ForRun(const QMap<QString, QString> &values) {
    RunFileNames names;
    if (values.contains(kTypeKey))
        names.statusFile = values.value(kTypeKey) + kStatusFileSuffix;
    // A key present with an empty value still replaces the default.
    names.finishedFile = values.value(kFinishedFileKey, names.finishedFile);
    names.shortName = values.value(kShortNameKey, names.shortName);
    // The name carries today's date, so a call after midnight gives another one.
    names.logFile = LogManager::fileNameFor(LogPrefix(values));
    return names;
}

QString RunFileNames::LogPrefix(const QMap<QString, QString> &values) {
    // Without a school value the prefix ends in "-".
    return SafePrefix(values.value(kShortNameKey, RunFileNames().shortName) + "-" +
                      values.value(Keyword::kSchool2));
}
