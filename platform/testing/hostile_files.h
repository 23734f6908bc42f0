#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <sys/stat.h>
#include <unistd.h>

// Things put where a program expects a small file of its own, for the tests
// of every reader of such files: each used to hang a reader or make it take
// gigabytes.
namespace platform::testing {

enum class Hostile { NamedPipe, DevZeroLink, Folder, SparseFile };

struct HostileCase {
    const char* name;
    Hostile kind;
    const char* says; // part of the refusal's text
};

inline constexpr HostileCase HostileFiles[] = {
    {"named pipe", Hostile::NamedPipe, "is a named pipe (FIFO), not a file"},
    {"link to /dev/zero", Hostile::DevZeroLink, "is a device, not a file"},
    {"folder", Hostile::Folder, "is a folder, not a file"},
    {"sparse 3 GB file", Hostile::SparseFile, "is larger than"},
};

// Removes whatever is at path: file, link, named pipe or folder.
inline void removeAnything(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        ::unlink(QFile::encodeName(path).constData());
}

// Puts the hostile thing at path, in place of what was there. False when it
// could not be made.
inline bool makeHostile(Hostile kind, const QString& path) {
    removeAnything(path);
    const QByteArray native = QFile::encodeName(path);
    switch (kind) {
    case Hostile::NamedPipe:
        return ::mkfifo(native.constData(), 0600) == 0;
    case Hostile::DevZeroLink:
        return ::symlink("/dev/zero", native.constData()) == 0;
    case Hostile::Folder:
        return QDir().mkdir(path);
    case Hostile::SparseFile: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(qint64(3) << 30);
    }
    }
    return false;
}

} // namespace platform::testing
