/*
 * Answers registry queries on a system without a registry. Values come first from an override
 * profile file named by QUORVANE_REGISTRY, in which each section name is a key path, and otherwise
 * from a few machine facts under two fixed keys. Every key path, from callers and from section
 * names alike, passes through normalized before comparison. A failure to read the override file
 * makes it count as empty.
 */
#include "registry.h"

#include "machine.h"
#include "profile_file.h"
#include "run_error.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <algorithm>

namespace platform::registry {

namespace {

const QString LocalMachine = QStringLiteral("HKEY_LOCAL_MACHINE");
const QString CurrentVersion =
    QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
const QString ActiveComputerName = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName");

// A key path in the form used for comparing: the root spelled out, no
// trailing "\", case folded.
QString normalized(const QString& keyPath) {
    // " hklm\Software\" becomes "hkey_local_machine\software": trimmed, the trailing "\" removed,
    // the short root expanded, then case folded.
    static const QList<QPair<QString, QString>> roots = {
        {QStringLiteral("HKLM"), LocalMachine},
        {QStringLiteral("HKCU"), QStringLiteral("HKEY_CURRENT_USER")},
        {QStringLiteral("HKCR"), QStringLiteral("HKEY_CLASSES_ROOT")},
        {QStringLiteral("HKU"), QStringLiteral("HKEY_USERS")},
        {QStringLiteral("HKCC"), QStringLiteral("HKEY_CURRENT_CONFIG")},
    };
    QString path = keyPath.trimmed();
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    const qsizetype slash = path.indexOf(QLatin1Char('\\'));
    const QString root = slash < 0 ? path : path.left(slash);
    for (const auto& [shortName, longName] : roots) {
        if (root.compare(shortName, Qt::CaseInsensitive) == 0) {
            path.replace(0, root.size(), longName);
            break;
        }
    }
    return path.toCaseFolded();
}

// True when key is path itself or one of its parents.
bool isSelfOrParent(const QString& key, const QString& path) {
    // The added "\" stops a key ending in "\Current" from counting as a parent of one ending in
    // "\CurrentVersion".
    return path == key || path.startsWith(key + QLatin1Char('\\'));
}

QString overrideFile() {
    return qEnvironmentVariable("QUORVANE_REGISTRY");
}

// The sections of the override file that name the key, in file order.
QStringList overrideSections(const QString& key) {
    QStringList matching;
    const QString file = overrideFile();
    if (file.isEmpty())
        return matching;
    // Differently spelled sections can normalize to the same key; all of them are kept, in file
    // order.
    for (const QString& section : profile::sectionNames(file)) {
        if (normalized(section) == key)
            matching.append(section);
    }
    return matching;
}

// key must already be normalized; value names are compared case-folded, and anything unknown gives
// an empty text.
QString fact(const QString& key, const QString& valueName) {
    const QString name = valueName.toCaseFolded();
    if (key == CurrentVersion.toCaseFolded()) {
        if (name == QStringLiteral("productname"))
            return machine::osPrettyName();
        if (name == QStringLiteral("registeredowner"))
            return machine::userFullName();
    } else if (key == ActiveComputerName.toCaseFolded()) {
        if (name == QStringLiteral("computername"))
            return machine::hostName();
    }
    return {};
}

} // namespace

QString readValue(const QString& fullValuePath) {
    // The value name is the part after the last "\"; a path without any "\" has no key, so the
    // result is empty.
    const qsizetype slash = fullValuePath.lastIndexOf(QLatin1Char('\\'));
    if (slash < 0)
        return {};
    return readValue(fullValuePath.left(slash), fullValuePath.mid(slash + 1));
}

QString readValue(const QString& keyPath, const QString& valueName) {
    const QString key = normalized(keyPath);
    const QString name = valueName.trimmed();
    // An override file that cannot be read overrides nothing.
    try {
        // The first matching section that holds the name wins, even with an empty value;
        // readString's buffer size 32768 limits the value to 32767 characters.
        for (const QString& section : overrideSections(key)) {
            if (profile::hasKey(section, name, overrideFile()))
                return profile::readString(section, name, overrideFile(), 32768);
        }
    } catch (const RunError&) {
    }
    // Reached when no section holds the value or the file could not be read.
    return fact(key, name);
}

bool keyExists(const QString& rootName, const QString& keyPath) {
    try {
        // An empty keyPath asks about the root alone.
        const QString key =
            normalized(keyPath.isEmpty() ? rootName : rootName + QLatin1Char('\\') + keyPath);
        // Parents of the two fact keys also exist, so "HKLM\SYSTEM" is true without any override
        // file.
        if (isSelfOrParent(key, CurrentVersion.toCaseFolded()) ||
            isSelfOrParent(key, ActiveComputerName.toCaseFolded()))
            return true;
        const QString file = overrideFile();
        if (file.isEmpty())
            return false;
        const QStringList sections = profile::sectionNames(file);
        // A section at the key or anywhere below it makes the key exist.
        return std::any_of(sections.cbegin(), sections.cend(), [&](const QString& section) {
            return isSelfOrParent(key, normalized(section));
        });
    } catch (const RunError&) {
        return false;
    }
}

} // namespace platform::registry
