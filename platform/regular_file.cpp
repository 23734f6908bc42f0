#include "regular_file.h"

#include "platform/system_error.h"
#include "run_error.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {
namespace {

QString named(const QString& what, const QString& path) {
    return QStringLiteral("The %1 %2").arg(what, QDir::toNativeSeparators(path));
}

[[noreturn]] void refuseMissing(const QString& path, const QString& what) {
    const bool folderExists = QFileInfo(path).absoluteDir().exists();
    raiseError(folderExists ? err::FileNotFound : err::PathNotFound,
               named(what, path) + (folderExists ? QStringLiteral(" does not exist")
                                                 : QStringLiteral(" does not exist (nor does its "
                                                                  "folder)")));
}

[[noreturn]] void refuseErrno(int error, const QString& path, const QString& what) {
    if (error == ENOENT || error == ENOTDIR)
        refuseMissing(path, what);
    const QString reason = systemErrorText(error);
    if (error == EACCES || error == EPERM)
        raiseError(err::PermissionDenied,
                   named(what, path) + QStringLiteral(" cannot be read: ") + reason);
    raiseError(err::PathFileAccessError,
               named(what, path) + QStringLiteral(" cannot be read: ") + reason);
}

// What a file that is not a regular file is, in words; empty for a regular file.
QString kindOf(mode_t mode) {
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("no regular file");
}

void refuseKind(const struct stat& st, const QString& path, const QString& what) {
    const QString kind = kindOf(st.st_mode);
    if (!kind.isEmpty())
        raiseError(err::PathFileAccessError,
                   named(what, path) + QStringLiteral(" is %1, not a file").arg(kind));
}

[[noreturn]] void refuseSize(qint64 size, qint64 maxBytes, const QString& path,
                             const QString& what) {
    raiseError(err::PathFileAccessError,
               named(what, path) + QStringLiteral(" is larger than %1 (it holds %2)")
                                       .arg(sizeText(maxBytes), sizeText(size)));
}

// An open descriptor of a regular file, with its size when opened.
struct Opened {
    int fd = -1;
    qint64 size = 0;
};

Opened openChecked(const QString& path, const QString& what) {
    if (path.isEmpty())
        raiseError(err::FileNotFound, QStringLiteral("No %1 was named").arg(what));
    const QByteArray native = QFile::encodeName(path);
    // Looked at before it is opened, so that no device is ever opened...
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        refuseErrno(errno, path, what);
    refuseKind(st, path, what);
    // ...and again once open, for what may have been put in its place: a named
    // pipe opened without O_NONBLOCK would wait for a writer.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        refuseErrno(errno, path, what);
    try {
        if (::fstat(fd, &st) != 0)
            refuseErrno(errno, path, what);
        refuseKind(st, path, what);
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            refuseErrno(errno, path, what);
    } catch (...) {
        ::close(fd);
        throw;
    }
    return {fd, qint64(st.st_size)};
}

std::unique_ptr<QFile> asQFile(const Opened& opened, const QString& path, const QString& what) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        raiseError(err::PathFileAccessError,
                   named(what, path) + QStringLiteral(" cannot be read: ") + file->errorString());
    }
    return file;
}

[[noreturn]] void refuseRead(const QFile& file, const QString& path, const QString& what) {
    raiseError(err::PathFileAccessError,
               named(what, path) + QStringLiteral(" cannot be read: ") + file.errorString());
}

// Up to limit bytes from the file's position; stops early at its end.
QByteArray readUpTo(QFile& file, qint64 limit, const QString& path, const QString& what) {
    QByteArray bytes;
    // A file that states its size is read as that size and one byte more (to
    // see that it ends there), so a small file costs what it holds; one that
    // states none (as those of /proc) or grows is read in blocks.
    const qint64 stated = std::clamp<qint64>(file.size() - file.pos() + 1, 1, limit);
    bytes.reserve(stated);
    constexpr qint64 Block = 256 * KiB;
    while (bytes.size() < limit) {
        const qint64 want =
            bytes.size() < stated ? stated - bytes.size() : std::min(Block, limit - bytes.size());
        const qsizetype had = bytes.size();
        bytes.resize(had + want);
        const qint64 got = file.read(bytes.data() + had, want);
        if (got < 0)
            refuseRead(file, path, what);
        bytes.resize(had + got);
        if (got == 0)
            break;
    }
    return bytes;
}

} // namespace

QString sizeText(qint64 bytes) {
    const QLocale c = QLocale::c();
    const auto scaled = [&](qint64 unit, const char* name) {
        QString number = c.toString(double(bytes) / double(unit), 'f', 1);
        if (number.endsWith(QLatin1String(".0")))
            number.chop(2);
        return number + QLatin1Char(' ') + QLatin1String(name);
    };
    if (bytes >= MiB)
        return scaled(MiB, "MB");
    if (bytes >= KiB)
        return scaled(KiB, "KB");
    return QStringLiteral("%1 bytes").arg(bytes);
}

std::unique_ptr<QFile> openRegularFile(const QString& path, qint64 maxBytes, const QString& what) {
    const Opened opened = openChecked(path, what);
    if (opened.size > maxBytes) {
        ::close(opened.fd);
        refuseSize(opened.size, maxBytes, path, what);
    }
    return asQFile(opened, path, what);
}

QByteArray readRegularFile(const QString& path, qint64 maxBytes, const QString& what) {
    const std::unique_ptr<QFile> file = openRegularFile(path, maxBytes, what);
    // One byte more than allowed tells a file that grew meanwhile (or one
    // that states no size, as those of /proc) from one that fits.
    QByteArray bytes = readUpTo(*file, maxBytes + 1, path, what);
    if (bytes.size() > maxBytes)
        refuseSize(std::max<qint64>(bytes.size(), file->size()), maxBytes, path, what);
    return bytes;
}

RegularFileReader::RegularFileReader(const QString& path, qint64 maxBytes, const QString& what)
    : file_(openRegularFile(path, maxBytes, what)), path_(path), what_(what), maxBytes_(maxBytes) {}

RegularFileReader::~RegularFileReader() = default;

qint64 RegularFileReader::read(char* into, qint64 size) {
    const qint64 got = file_->read(into, size);
    if (got < 0)
        refuseRead(*file_, path_, what_);
    total_ += got;
    if (total_ > maxBytes_)
        refuseSize(std::max<qint64>(total_, file_->size()), maxBytes_, path_, what_);
    return got;
}

FileStart readRegularFileStart(const QString& path, qint64 maxBytes, const QString& what) {
    const Opened opened = openChecked(path, what);
    const std::unique_ptr<QFile> file = asQFile(opened, path, what);
    FileStart start;
    start.bytes = readUpTo(*file, maxBytes + 1, path, what);
    start.size = std::max<qint64>(opened.size, start.bytes.size());
    if (start.bytes.size() > maxBytes)
        start.bytes.truncate(maxBytes);
    return start;
}

} // namespace platform::files
