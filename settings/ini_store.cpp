#include "ini_store.h"

#include "spine/traced.h"
#include "platform/profile_file.h"
#include "platform/registry.h"

namespace modINI {

QString INIRead(const QString& section, const QString& key, const QString& file) {
    Traced proc("modINI.INIRead");
    QString value;
    proc.step([&] { value = platform::profile::readString(section, key, file, 255); });
    return value;
}

bool INIWrite(const QString& section, const QString& key, const QString& value,
              const QString& file) {
    Traced proc("modINI.INIWrite");
    bool written = false;
    proc.step([&] {
        platform::profile::writeString(section, key, value, file);
        written = true;
    });
    return written;
}

QString Registry_Read(const QString& keyPath, const QString& valueName) {
    Traced proc("modINI.Registry_Read");
    try {
        return platform::registry::readValue(keyPath, valueName);
    } catch (...) {
        return {}; // registry reads ignore their errors
    }
}

} // namespace modINI

namespace modFunctions {

QString RegKeyRead(const QString& fullValuePath) {
    Traced proc("modFunctions.RegKeyRead");
    try {
        return platform::registry::readValue(fullValuePath);
    } catch (...) {
        return {};
    }
}

} // namespace modFunctions
