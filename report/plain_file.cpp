/*
 * Opens and reads files that must be plain files, without following a link at the last part of the
 * path and without blocking on a pipe. openPlainFile checks the type on the open descriptor and
 * hands it to a QFile. readPlainFile builds on it to read a whole file under a size limit.
 * isPlainFolder is the same test for folders, by lstat. Each failure sets why to a short phrase
 * written to follow the path in a message.
 */
#include "plain_file.h"

#include "platform/system_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace report {

std::unique_ptr<QFile> openPlainFile(const QString& path, QString* why) {
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a
    // writer. It changes nothing for a plain file.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a link, which is
        // why that error gets its own wording.
        if (error == ENOENT)
            *why = QStringLiteral("is missing");
        else if (error == ELOOP)
            *why = QStringLiteral("is a link, not a plain file");
        else
            *why = QStringLiteral("cannot be read: %1").arg(systemErrorText(error));
        return nullptr;
    }
    struct stat st {};
    // The type is taken from the descriptor already open, so it is the type of the file that will
    // be read, not of whatever the path names later.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *why = QStringLiteral("is not a plain file");
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *why = QStringLiteral("cannot be read: %1").arg(file->errorString());
        return nullptr;
    }
    return file;
}

std::optional<QByteArray> readPlainFile(const QString& path, qint64 limit, QString* why) {
    const std::unique_ptr<QFile> file = openPlainFile(path, why);
    if (!file)
        return std::nullopt;
    // The size is checked before reading and again after. Reading limit + 1 bytes shows a file
    // that grew past the limit in between: with a limit of 100, a read of 101 bytes is refused.
    if (file->size() > limit) {
        *why = QStringLiteral("is larger than %1 bytes").arg(limit);
        return std::nullopt;
    }
    QByteArray bytes = file->read(limit + 1);
    if (bytes.size() > limit) {
        *why = QStringLiteral("is larger than %1 bytes").arg(limit);
        return std::nullopt;
    }
    if (file->error() != QFileDevice::NoError) {
        *why = QStringLiteral("cannot be read: %1").arg(file->errorString());
        return std::nullopt;
    }
    return bytes;
}

bool isPlainFolder(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace report
