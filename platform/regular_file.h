#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <memory>

// Reading files that the program did not write itself: settings, lists,
// rules, matrices, logs. Only a regular file (a link to one is followed) of a
// known greatest size is read; a folder, named pipe, device or socket is
// refused before anything waits on it, and a file is measured before it is
// read. Every refusal is a RunError whose text names the file and says why:
//   53 / 76  it does not exist (76: nor does its folder);
//   70       it cannot be read;
//   75       it is not a regular file, or it is larger than maxBytes.
// `what` names the file in those texts ("rules file" gives "The rules file
// /x/r.csv is a named pipe (FIFO), not a file").
namespace platform::files {

inline constexpr qint64 KiB = 1024;
inline constexpr qint64 MiB = 1024 * KiB;

// The file opened for reading, positioned at its start.
std::unique_ptr<QFile> openRegularFile(const QString& path, qint64 maxBytes,
                                       const QString& what = QStringLiteral("file"));

// The whole file. A file that grows past maxBytes while it is read is
// refused as well.
QByteArray readRegularFile(const QString& path, qint64 maxBytes,
                           const QString& what = QStringLiteral("file"));

// A regular file read block by block, with the checks and refusals of
// readRegularFile, for readers that need not hold a large file whole.
class RegularFileReader {
public:
    RegularFileReader(const QString& path, qint64 maxBytes,
                      const QString& what = QStringLiteral("file"));
    ~RegularFileReader();
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;

    // Up to size bytes into `into`: how many, 0 at the end. A file that grows
    // past maxBytes while it is read is refused here.
    qint64 read(char* into, qint64 size);

private:
    std::unique_ptr<QFile> file_;
    QString path_;
    QString what_;
    qint64 maxBytes_;
    qint64 total_ = 0;
};

// The start of a file of any size: at most maxBytes of it, and its size, for
// viewers that show what they can of a large file.
struct FileStart {
    QByteArray bytes;
    qint64 size = 0; // the file's size when it was opened
    bool cut() const { return bytes.size() < size; }
};
FileStart readRegularFileStart(const QString& path, qint64 maxBytes,
                               const QString& what = QStringLiteral("file"));

// "4 MB", "512 KB", "100 bytes": a size as the refusals state it.
QString sizeText(qint64 bytes);

} // namespace platform::files
