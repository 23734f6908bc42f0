/*
 * Opens the lock file and waits for an exclusive flock on it; closing the descriptor in the
 * destructor releases the lock.
 */
#include "file_lock.h"

#include "platform/run_error.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace report {

FileLock::FileLock(const QString& path) {
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                 S_IRUSR | S_IWUSR);
    if (fd_ < 0)
        raiseFileError(errno, path);
    // A signal that cuts the wait short only restarts it; any other error closes the descriptor
    // before raising.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int error = errno;
            ::close(fd_);
            raiseFileError(error, path);
        }
    }
}

FileLock::~FileLock() {
    ::close(fd_);
}

} // namespace report
