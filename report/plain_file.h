#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>
#include <optional>

// The files of an evidence pack are read only when they are plain files: a
// link (even to a plain file), a folder, a named pipe, a device or a socket
// is refused. The type is checked on the descriptor, opened without following
// links and without waiting, so that nothing outside the pack is read and
// nothing can hold the read up.
namespace report {

// The file opened for reading; null, with why saying what is wrong ("is
// missing", "is not a plain file"), when it cannot be read.
std::unique_ptr<QFile> openPlainFile(const QString& path, QString* why);

// The whole file when it is a plain file of at most limit bytes; nothing,
// with why, otherwise.
std::optional<QByteArray> readPlainFile(const QString& path, qint64 limit, QString* why);

// Whether path is a folder itself, not a link to one.
bool isPlainFolder(const QString& path);

} // namespace report
