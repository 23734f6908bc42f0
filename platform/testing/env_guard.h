#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace platform::testing {

// Sets an environment variable for the lifetime of the guard, then restores
// it (or removes it again).
class EnvGuard {
public:
    EnvGuard(const char* name, const QString& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), saved_(qgetenv(name)) {
        qputenv(name, value.toLocal8Bit());
    }
    ~EnvGuard() {
        if (had_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray saved_;
};

} // namespace platform::testing
