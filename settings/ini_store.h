#pragma once

#include <QString>

// The settings store: one value of a profile (INI) file per call, and the
// registry reads. Nothing is cached; every call goes to the file.
namespace modINI {

// The value, or "" for a missing file, section or key; at most 254 characters.
QString INIRead(const QString& section, const QString& key, const QString& file);

// The longest value INIRead gives whole.
inline constexpr int MaxValueLength = 254;

// Reads a value of our own that is used whole: a path or a database address.
// Such a value cut to MaxValueLength would name something else, so a longer
// one is refused (run error 5 naming the key, its length and the file), as
// are one holding a NUL and a settings file that cannot be read. Nothing is
// asked: the error goes to the caller, so that a report stops instead of
// going on without it.
QString INIReadWhole(const QString& section, const QString& key, const QString& file);

// Writes one value at once. Returns false when the value could not be written
// (read-only file, missing folder, full disk); the failure has then been
// reported through the error handler.
bool INIWrite(const QString& section, const QString& key, const QString& value,
              const QString& file);

// Reads one registry value; "" when it is missing or cannot be read.
QString Registry_Read(const QString& keyPath, const QString& valueName);

} // namespace modINI

namespace modFunctions {

// Reads one registry value given by its full path (root, key path and value
// name joined by "\"); "" when it cannot be read. Never reports an error.
QString RegKeyRead(const QString& fullValuePath);

} // namespace modFunctions
