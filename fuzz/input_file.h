#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

// The fuzz input written to a file, for the parsers that take a path: one
// file of the given name in a folder of this run, rewritten for every input.
inline QString inputFile(const uint8_t* data, size_t size, const QString& name) {
    static QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort(); // a fuzz run without its file would test nothing
    return path;
}
