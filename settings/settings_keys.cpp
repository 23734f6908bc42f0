#include "settings_keys.h"

#include "ini_store.h"
#include "platform/run_error.h"
#include "spine/program_values.h"

namespace settings {

int flagValue(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    if (!ok)
        raiseError(err::TypeMismatch);
    if (number > 2147483647.0 || number < -2147483648.0)
        raiseError(err::Overflow);
    return static_cast<int>(number);
}

bool isFlagOn(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    if (!ok)
        raiseError(err::TypeMismatch);
    return number == 1.0;
}

QString settingsFile() {
    return program().settingsFile;
}

QString readOption(const QString& key) {
    return modINI::INIRead(OptionsSection, key, settingsFile());
}

QString readWholeOption(const QString& key) {
    return modINI::INIReadWhole(OptionsSection, key, settingsFile());
}

} // namespace settings
