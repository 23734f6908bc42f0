/*
 * Creates files that only their owner may read and write. createPrivateFile makes an empty one
 * that must not exist yet. writePrivateFileAtomically writes the full content into a hidden
 * mkostemp file beside the path, syncs it and renames it over the path. Both report failure as an
 * errno value rather than raising, and both set the mode with fchmod after creation, so the umask
 * cannot change it.
 */
#include "platform/private_file.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int createPrivateFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    int fd = -1;
    // O_EXCL with O_NOFOLLOW fails on anything already at path, a symbolic link included, instead
    // of opening it.
    do
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    S_IRUSR | S_IWUSR);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    // A umask that takes the owner's own bits away would leave a file its
    // owner cannot write.
    const int result = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

int writePrivateFileAtomically(const QString& path, const QByteArray& content) {
    const QFileInfo info(path);
    const QByteArray temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") +
                                              info.fileName() + QStringLiteral(".XXXXXX"));
    QByteArray name = temp;
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    const auto failed = [&](int error) {
        ::close(fd);
        ::unlink(name.constData());
        return error;
    };
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        return failed(errno);
    qsizetype written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written,
                                  static_cast<size_t>(content.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing without an error would loop for ever, so it is reported as
        // EIO.
        if (n <= 0)
            return failed(n < 0 ? errno : EIO);
        written += n;
    }
    // Syncing before the rename means the new name never points at content that is only in memory.
    if (::fsync(fd) != 0)
        return failed(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(name.constData());
        return error;
    }
    if (::rename(name.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(name.constData());
        return error;
    }
    // The rename itself reaches the disk with the folder.
    const int folder =
        ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    // A folder that cannot be opened or synced is not an error, because the file is already in
    // place.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
}

} // namespace platform
