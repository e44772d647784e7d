// Sets the process's time zone (TZ) for the life of the object, so that local times and their offsets
// from UTC are the same on every machine; the zone before it is restored afterwards.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace testsupport {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char *zone) {
        const char *before = std::getenv("TZ");
        m_hadZone = before != nullptr;
        if (before)
            m_before = before;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_hadZone)
            setenv("TZ", m_before.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    bool m_hadZone = false;
    std::string m_before;
};

} // namespace testsupport
