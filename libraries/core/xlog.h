// The level-filtering base of the foundation logs: an entry at or above the display level is
// written, and an entry at or above the throw level then ends the caller with an XException.
#pragma once

#include "ilog.h"

// "Proprietary" (0), "Verbose", "Debug", "Time", "Info", "Progress", "Note", "Warning", "Error",
// "Fatal", "None" (10); "Unknown" for any other level.
const char *LogLevelName(int level);

class XLog : public ILog {
public:
    static constexpr int kProprietary = 0;
    static constexpr int kVerbose = 1;
    static constexpr int kDebug = 2;
    static constexpr int kTime = 3;
    static constexpr int kInfo = 4;
    static constexpr int kProgress = 5;
    static constexpr int kNote = 6;
    static constexpr int kWarning = 7;
    static constexpr int kError = 8;
    static constexpr int kFatal = 9;
    static constexpr int kNone = 10;

    // Formatted entries are cut to this many characters.
    static constexpr int kMaxFormattedLength = 2048;

    void Start() override;
    // Writes the entry through Write when level >= the display level; then throws
    // XException(text, 0) when level >= the throw level. A null text is "".
    void Log(int level, const char *text) override;
    __attribute__((format(printf, 3, 4))) void Logf(int level, const char *format, ...) override;
    void Logv(int level, const char *format, va_list args) override;

    int GetDisplayLevel() const { return m_displayLevel; }
    void SetDisplayLevel(int level) { m_displayLevel = level; }
    int GetThrowLevel() const { return m_throwLevel; }
    void SetThrowLevel(int level) { m_throwLevel = level; }

protected:
    virtual void Write(int level, const char *text) = 0;

private:
    int m_displayLevel = kInfo;
    int m_throwLevel = kFatal;
};
