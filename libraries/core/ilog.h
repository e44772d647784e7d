// The foundation layer's own log interface, independent of the application's LogManager. Levels
// run from 0 (Proprietary) to 10 (None); see XLog for their names.
#pragma once

#include <cstdarg>

class ILog {
public:
    virtual ~ILog();
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool HasFile() const = 0;
    virtual void Log(int level, const char *text) = 0;
    __attribute__((format(printf, 3, 4))) virtual void Logf(int level, const char *format, ...) = 0;
    virtual void Logv(int level, const char *format, va_list args) = 0;
};
