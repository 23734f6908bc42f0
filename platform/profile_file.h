#pragma once

#include <QString>
#include <QStringList>

// Windows profile (INI) files as the profile-string functions treat them:
// sections in square brackets, key=value lines; sections and keys match
// without regard to case and surrounding blanks; values are read trimmed of
// surrounding blanks (and of one pair of matching surrounding quotes); other
// sections, keys, comments and unknown lines survive a write untouched.
namespace platform::profile {

// The value of key in section of the file at path, cut to bufferSize - 1
// characters; "" when the file, section or key is missing. An existing file
// that cannot be read is a run error (70 permission denied).
QString readString(const QString& section, const QString& key, const QString& path,
                   int bufferSize = 255);

// Replaces the value of key (or adds the key at the end of its section, or
// the section at the end of the file); creates the file when missing. Keeps
// the file's line ends (CR LF for a new file). A write that cannot be made
// (read-only file, missing folder, disk full) throws a RunError with the
// matching number (70, 76, 61, 75) and nothing of the old file is lost.
void writeString(const QString& section, const QString& key, const QString& value,
                 const QString& path);

// True when the file holds the section (for the registry stand-in).
bool hasSection(const QString& section, const QString& path);

// The section names of the file, in order.
QStringList sectionNames(const QString& path);

// Whether the section holds the key, even with an empty value.
bool hasKey(const QString& section, const QString& key, const QString& path);

} // namespace platform::profile
