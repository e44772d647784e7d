// Level filtering and printf-style entries of the foundation logs.
#include "xlog.h"

#include "xexception.h"

#include "xstringhelpers.h"

namespace {

const char *const kLevelNames[] = {"Proprietary", "Verbose", "Debug", "Time",  "Info", "Progress",
                                   "Note",        "Warning", "Error", "Fatal", "None"};

} // namespace

const char *LogLevelName(int level) {
    const int count = int(sizeof kLevelNames / sizeof kLevelNames[0]);
    return level >= 0 && level < count ? kLevelNames[level] : "Unknown";
}

void XLog::Start() { Stop(); }

void XLog::Log(int level, const char *text) {
    if (!text)
        text = "";
    if (level >= m_displayLevel)
        Write(level, text);
    if (level >= m_throwLevel)
        throw XException(text, 0);
}

void XLog::Logf(int level, const char *format, ...) {
    va_list args;
    va_start(args, format);
    try {
        Logv(level, format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}

void XLog::Logv(int level, const char *format, va_list args) {
    // A buffer of its own per call rather than one shared by the process: the text is the same,
    // and an entry formatted while another is being written cannot overwrite it.
    char text[kMaxFormattedLength + 1];
    int n = FormatCLocaleV(text, sizeof text, format ? format : "", args);
    if (n < 0)
        text[0] = '\0';
    Log(level, text);
}
