#pragma once
// The process's local time zone set to a named zone for one scope, then
// back to what it was: local times are read through the C library, which
// follows TZ.
#include <QByteArray>

#include <cstdlib>
#include <ctime>

namespace vylatest {

class ScopedZone {
public:
    explicit ScopedZone(const char *zone) : had_(qEnvironmentVariableIsSet("TZ")), before_(qgetenv("TZ"))
    {
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone()
    {
        if (had_)
            setenv("TZ", before_.constData(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedZone(const ScopedZone &) = delete;
    ScopedZone &operator=(const ScopedZone &) = delete;

private:
    bool had_;
    QByteArray before_;
};

} // namespace vylatest
