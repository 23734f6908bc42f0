/*
 * Wraps the platform profile-file and registry calls behind the modINI and modFunctions entry
 * points, each inside a Traced scope named after its routine. INIRead and INIWrite run the
 * platform call inside proc.step and hand back what it left behind. INIReadWhole reads the full
 * text, refuses it with a run error when it is too long or holds a NUL, and lets those errors
 * reach its caller. The two registry reads turn any exception into an empty string.
 */
#include "ini_store.h"

#include "platform/profile_file.h"
#include "platform/registry.h"
#include "platform/run_error.h"
#include "spine/traced.h"

#include <limits>

namespace modINI {

QString INIRead(const QString& section, const QString& key, const QString& file) {
    Traced proc("modINI.INIRead");
    QString value;
    // value is left empty unless the step's call returns a text.
    proc.step(
        [&] { value = platform::profile::readString(section, key, file, MaxValueLength + 1); });
    return value;
}

QString INIReadWhole(const QString& section, const QString& key, const QString& file) {
    Traced proc("modINI.INIReadWhole");
    // This reads with no practical limit so that an over-long value can be seen and refused rather
    // than silently cut. For example, a 300-character path gives a run error naming 300 and 254.
    const QString value =
        platform::profile::readString(section, key, file, std::numeric_limits<int>::max());
    if (value.size() > MaxValueLength)
        raiseError(err::InvalidProcedureCall,
                   QStringLiteral("The setting [%1] %2 in %3 is %4 characters long; at most %5 "
                                  "are read, so it is not used. Shorten it.")
                       .arg(section, key, file)
                       .arg(value.size())
                       .arg(MaxValueLength));
    // A path or an address with a NUL would be cut there by every system call.
    if (value.contains(QChar(0)))
        raiseError(err::InvalidProcedureCall,
                   QStringLiteral("The setting [%1] %2 in %3 holds a NUL character, so it is not "
                                  "used. Remove it.")
                       .arg(section, key, file));
    return value;
}

bool INIWrite(const QString& section, const QString& key, const QString& value,
              const QString& file) {
    Traced proc("modINI.INIWrite");
    bool written = false;
    proc.step([&] {
        platform::profile::writeString(section, key, value, file);
        // This is set only after writeString returns, so a write that throws inside the step
        // leaves the result false.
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
        // The whole path is handed to the platform call as one string, so splitting it into root,
        // key and value name happens there.
        return platform::registry::readValue(fullValuePath);
    } catch (...) {
        return {};
    }
}

} // namespace modFunctions
