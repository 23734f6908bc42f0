/*
 * Implements the typed accessors over the setting table. read picks INIRead or INIReadWhole by the
 * setting's Reading and applies its fallback. The flag helpers turn that text into a number or an
 * on/off answer. Every call goes to the file it is given, by default the run's settings file.
 * Writes go straight to the store, except that writeIfChanged first compares them with the stored
 * text.
 */
#include "settings_keys.h"

#include "ini_store.h"
#include "platform/run_error.h"
#include "spine/program_values.h"

#include <QDir>
#include <optional>

namespace settings {

const std::vector<const Setting*>& allSettings() {
    // The list is built once, on the first call, as a function-local static.
    static const std::vector<const Setting*> all = {
        &key::SplashScreen,  &key::ShowTipsAtStartup, &key::StartMaximised,   &key::AutoUpdateCheck,
        &key::SupportEmail,  &key::LogTimers,         &key::ExportFolder,     &key::CsvBom,
        &key::MailServer,    &key::MailFrom,          &key::HistoryDatabase,  &key::SodRules,
        &key::WebsiteServer, &key::SupportServer,     &key::UpdateFeedServer, &key::DownloadsServer,
        &key::IpEchoServer,
    };
    return all;
}

QString settingsFile() {
    return program().settingsFile;
}

QString read(const Setting& setting, const QString& file) {
    QString text;
    // An empty file name skips the read and leaves the text empty, so only the fallback can apply.
    if (!file.isEmpty())
        text = setting.reading == Reading::Whole
                   ? modINI::INIReadWhole(setting.section, setting.key, file)
                   : modINI::INIRead(setting.section, setting.key, file);
    // A null fallback means none. For example, SupportServer with a blank value returns its
    // fallback address, while SupportEmail with a blank value returns the blank text itself.
    if (!setting.fallback.isNull() && text.trimmed().isEmpty())
        return setting.fallback;
    return text;
}

QString readFilePath(const Setting& setting, const QString& file) {
    const QString text = read(setting, file).trimmed();
    if (!text.isEmpty() && !text.contains(QLatin1String("://")) && !QDir::isAbsolutePath(text))
        raiseError(err::InvalidProcedureCall,
                   QStringLiteral("The setting [%1] %2 in %3 is the relative path %4, which would "
                                  "be taken from the folder the program was started in; it is "
                                  "not used. Give the full path.")
                       .arg(setting.section, setting.key, file, text));
    return text;
}

bool isOn(const Setting& setting, const QString& file) {
    const QString text = read(setting, file);
    // ExactOne takes " 1" and "01" as off, where Flag takes both as on.
    return setting.reading == Reading::ExactOne ? text == QLatin1String("1") : isFlagOn(text);
}

int flagState(const Setting& setting, const QString& file) {
    return flagValue(read(setting, file));
}

bool write(const Setting& setting, const QString& value, const QString& file) {
    return modINI::INIWrite(setting.section, setting.key, value, file);
}

bool writeIfChanged(const Setting& setting, const QString& value, const QString& file) {
    // An equal value writes nothing, and that includes an empty value against a missing key, which
    // INIRead gives as "". The comparison is with the cut read, so a value longer than
    // MaxValueLength never matches and is always written.
    if (modINI::INIRead(setting.section, setting.key, file) == value)
        return true;
    return write(setting, value, file);
}

namespace {

// The number a flag's text holds; none for empty text. Text that is not a
// number is a run error 13, type mismatch.
std::optional<double> numberIn(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    if (!ok)
        raiseError(err::TypeMismatch);
    return number;
}

} // namespace

int flagValue(const QString& text) {
    const std::optional<double> number = numberIn(text);
    if (!number)
        return 0;
    // The range is checked before the cast, whose result would otherwise be undefined:
    // "3000000000" raises Overflow. The cast cuts toward zero, so "1.9" gives 1.
    if (*number > 2147483647.0 || *number < -2147483648.0)
        raiseError(err::Overflow);
    return static_cast<int>(*number);
}

bool isFlagOn(const QString& text) {
    const std::optional<double> number = numberIn(text);
    return number && *number == 1.0;
}

} // namespace settings
