/*
 * Decides where an output goes and moves it there. OutputTarget::inspect resolves a path to
 * standard output, a stream (device, FIFO or socket) or a regular file, following links by hand.
 * OutputFile then writes through a QFile wrapped around one descriptor. Regular-file targets, and
 * streams under Staging::Always, go to a mkostemp temporary that commit renames over the target or
 * copies to the stream; StraightToStreams streams get a descriptor to the target itself. Every
 * temporary is recorded in a fixed table of slots, which a SIGINT, SIGTERM or SIGHUP handler
 * unlinks before letting the signal end the process. A commitAsNew that finds its name taken
 * leaves the output open; otherwise commit, commitAsNew or discard finishes it, and the destructor
 * then does nothing.
 */
#include "output_target.h"

#include "platform/run_error.h"
#include "platform/system_error.h"

#include <QDir>
#include <QFileInfo>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

QString nativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString systemReason(int errnoValue) {
    return systemErrorText(errnoValue);
}

[[noreturn]] void raiseFor(int number, const QString& name, const QString& reason) {
    raiseError(number, QStringLiteral("Cannot write %1: %2").arg(name, reason));
}

// Temporary files to remove when a signal ends the process. The handler may
// only use what is safe in a signal handler: fixed slots and unlink().
struct PendingSlot {
    // Claimed with compare_exchange, so two threads never take the same slot.
    std::atomic<bool> taken{false};
    // Set only after the path is fully copied, so the handler never unlinks a half-written name;
    // cleared before taken is released.
    std::atomic<bool> ready{false};
    char path[PATH_MAX] = {};
};
// A temporary made while all sixteen slots are in use is still written, but is not removed on a
// signal.
std::array<PendingSlot, 16> pending;

constexpr std::array<int, 3> cleanupSignals = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removePendingAndDie(int signal) {
    for (PendingSlot& slot : pending)
        if (slot.ready.load())
            ::unlink(slot.path);
    // The handler was reset on entry (SA_RESETHAND): the signal now does what
    // it would have done, and the exit status says so.
    ::raise(signal);
}

void installCleanupHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int signal : cleanupSignals) {
            struct sigaction current {};
            // A signal whose disposition cannot be read is left untouched.
            if (::sigaction(signal, nullptr, &current) != 0)
                continue;
            // Leave handlers the program set, and signals it ignores, alone.
            if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)
                continue;
            struct sigaction cleanup {};
            cleanup.sa_handler = removePendingAndDie;
            sigemptyset(&cleanup.sa_mask);
            // SA_RESETHAND restores the default action on entry and SA_NODEFER keeps the signal
            // unblocked inside the handler, so the raise() at its end is delivered at once and
            // ends the process.
            cleanup.sa_flags = SA_RESETHAND | SA_NODEFER;
            ::sigaction(signal, &cleanup, nullptr);
        }
    });
}

// The cleanup signals held off while a temporary file is made and recorded,
// so that none can come between the two.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : cleanupSignals)
            sigaddset(&held, signal);
        // previous_ keeps this thread's earlier mask, so the destructor restores exactly it,
        // including signals that were already blocked.
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

void rememberPending(const QByteArray& path) {
    installCleanupHandlers();
    // The memcpy below copies size()+1 bytes, the name and its terminating NUL, so a name of
    // PATH_MAX bytes or more is not recorded at all.
    if (path.size() >= PATH_MAX)
        return;
    for (PendingSlot& slot : pending) {
        bool expected = false;
        if (slot.taken.compare_exchange_strong(expected, true)) {
            std::memcpy(slot.path, path.constData(), static_cast<size_t>(path.size()) + 1);
            slot.ready.store(true);
            return;
        }
    }
}

void forgetPending(const QByteArray& path) {
    for (PendingSlot& slot : pending)
        if (slot.ready.load() && path == slot.path) {
            slot.ready.store(false);
            slot.taken.store(false);
            return;
        }
}

// Makes a temporary file from a mkstemp pattern (owner-only until committed)
// and records it for the signal handler.
int makeTemporary(QByteArray& pattern, const QString& name) {
    SignalsHeld held;
    // mkostemp puts the name it made in place of the XXXXXX in pattern and creates the file with
    // mode 0600.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        raiseWriteError(errno, name);
    // The signals are held while the name is recorded, so a signal that arrives now waits until
    // the name is in a slot and cannot leave an unrecorded temporary behind.
    rememberPending(pattern);
    return fd;
}

void removeTemporary(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    // The file is unlinked before it is forgotten. A signal in between only unlinks a name that is
    // already gone, whereas the other order could leave the file.
    forgetPending(native);
}

mode_t currentUmask() {
    // /proc tells it without changing it; umask() is the fallback.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        // The line reads like "Umask:\t0022". After the six-byte label the rest is trimmed and
        // parsed in base 8, giving 022, which turns 0666 into 0644 in placeStaged.
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return static_cast<mode_t>(mask);
            }
    }
    // umask() can only be read by setting it, so it is set to 022 and at once put back to what it
    // returned.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Read-only by the mode bits as well as by access(): root may write anything,
// but a file nobody may write is still not to be replaced.
bool readOnly(const QByteArray& path, const struct stat& st) {
    // ENOENT means there is no file to protect, so only the mode bits decide then.
    if (::access(path.constData(), W_OK) != 0 && errno != ENOENT)
        return true;
    // For the owner only the owner's write bit counts: a 0464 file owned by the effective user is
    // read-only although its group may write it. For root, access() succeeds, so a 0444 file owned
    // by someone else is caught by the last test.
    if (st.st_uid == ::geteuid())
        return (st.st_mode & S_IWUSR) == 0;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

void writeAll(int fd, const char* data, qint64 size, const QString& name) {
    while (size > 0) {
        // write() may take fewer bytes than asked. The loop advances past what it took and retries
        // after a signal interruption.
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            raiseWriteError(errno, name);
        }
        data += n;
        size -= n;
    }
}

int openStream(const OutputTarget& target) {
    if (target.kind() == OutputTarget::Kind::StandardOutput)
        return STDOUT_FILENO;
    const QByteArray native = QFile::encodeName(target.filePath());
    struct stat st {};
    // stat follows links, so a link to a socket is used too. A Unix-domain socket cannot be opened
    // with open(), so it is connected to as a stream socket.
    if (::stat(native.constData(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path must keep room for the NUL that the zeroed address supplies, so a name as long
        // as the array is refused with ENAMETOOLONG.
        if (fd < 0 || static_cast<size_t>(native.size()) >= sizeof(address.sun_path))
            raiseWriteError(fd < 0 ? errno : ENAMETOOLONG, target.displayName());
        std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            const int error = errno;
            ::close(fd);
            raiseWriteError(error, target.displayName());
        }
        return fd;
    }
    int fd;
    // There is no O_CREAT or O_TRUNC, because a stream target already exists and is written as it
    // is. The open is retried while a signal interrupts it, since opening a FIFO for writing waits
    // for a reader.
    do
        fd = ::open(native.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        raiseWriteError(errno, target.displayName());
    return fd;
}

} // namespace

void writeStandardOutput(QByteArrayView bytes) {
    writeAll(STDOUT_FILENO, bytes.data(), bytes.size(), QStringLiteral("standard output"));
}

void raiseWriteError(int errnoValue, const QString& name) {
    raiseFor(fileErrorNumber(errnoValue, name), name, systemReason(errnoValue));
}

OutputTarget OutputTarget::inspect(const QString& path, Use use) {
    OutputTarget target;
    target.path_ = path;
    // "-" means standard output only when replacing; for NewFile it is an ordinary file name.
    if (path == QLatin1String("-") && use == Use::Replace) {
        target.kind_ = Kind::StandardOutput;
        target.exists_ = true;
        struct stat st {};
        // Standard output's device and inode let sameAs() see that "-" and a named path are one
        // file, as when standard output is redirected into it. If fstat fails, both stay 0.
        if (::fstat(STDOUT_FILENO, &st) == 0) {
            target.device_ = st.st_dev;
            target.inode_ = st.st_ino;
        }
        return target;
    }
    if (path.isEmpty())
        raiseError(err::PathNotFound, QStringLiteral("No output file was given"));

    // Follow links by hand, so that a link to a file not yet there is followed too.
    QString file = QFileInfo(path).absoluteFilePath();
    struct stat st {};
    bool exists = false;
    // The walk runs only for Replace. Each pass lstat()s one name: a missing name ends it with
    // exists false, a non-link ends it with exists true, and a link is replaced by its target.
    for (int hops = 0; use == Use::Replace; ++hops) {
        const QByteArray native = QFile::encodeName(file);
        if (::lstat(native.constData(), &st) != 0) {
            if (errno != ENOENT)
                raiseWriteError(errno, nativePath(path));
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            break;
        }
        // The hop limit ends a cycle of links with ELOOP instead of looping for ever.
        if (hops == 40)
            raiseWriteError(ELOOP, nativePath(path));
        const QString link = QFile::symLinkTarget(file); // absolute, one hop resolved
        if (link.isEmpty())
            raiseWriteError(EINVAL, nativePath(path));
        file = link;
    }
    target.filePath_ = QDir::cleanPath(file);
    if (use == Use::NewFile)
        exists = ::lstat(QFile::encodeName(file).constData(), &st) == 0;
    target.exists_ = exists;
    // A missing name, or any NewFile target, needs only an existing folder. The folder and
    // read-only checks below apply to what is there when replacing.
    if (!exists || use == Use::NewFile) {
        const QString folder = QFileInfo(target.filePath_).absolutePath();
        struct stat folderStat {};
        if (::stat(QFile::encodeName(folder).constData(), &folderStat) != 0 ||
            !S_ISDIR(folderStat.st_mode))
            raiseFor(err::PathNotFound, nativePath(path),
                     QStringLiteral("the folder %1 does not exist").arg(nativePath(folder)));
        if (exists) {
            target.device_ = st.st_dev;
            target.inode_ = st.st_ino;
        }
        return target;
    }
    target.device_ = st.st_dev;
    target.inode_ = st.st_ino;
    if (S_ISDIR(st.st_mode))
        raiseFor(err::PathFileAccessError, nativePath(path),
                 QStringLiteral("it is a folder, not a file"));
    if (readOnly(QFile::encodeName(target.filePath_), st))
        raiseFor(err::PermissionDenied, nativePath(path), QStringLiteral("the file is read-only"));
    // Something existing that is not regular is a Stream; a missing name keeps the default File
    // kind.
    target.kind_ = S_ISREG(st.st_mode) ? Kind::File : Kind::Stream;
    return target;
}

bool OutputTarget::sameAs(const OutputTarget& other) const {
    // Two standard outputs are the same without looking at device numbers.
    if (kind_ == Kind::StandardOutput && other.kind_ == Kind::StandardOutput)
        return true;
    // Two existing files are the same when device and inode match, which covers links and hard
    // links. Two missing names are the same only by equal cleaned paths, and an existing file
    // never equals a missing one.
    if (exists_ && other.exists_)
        return device_ == other.device_ && inode_ == other.inode_;
    return !exists_ && !other.exists_ && filePath_ == other.filePath_;
}

QString OutputTarget::displayName() const {
    return kind_ == Kind::StandardOutput ? QStringLiteral("standard output") : nativePath(path_);
}

OutputFile::OutputFile(OutputTarget target, Staging staging, const QString& scratchFolder)
    : target_(std::move(target)) {
    // StandardOutput and Stream targets under StraightToStreams are written directly; everything
    // else is staged.
    const bool straight =
        target_.kind() != OutputTarget::Kind::File && staging == Staging::StraightToStreams;
    if (straight) {
        fd_ = openStream(target_);
    } else {
        QString pattern;
        if (target_.kind() == OutputTarget::Kind::File) {
            const QFileInfo info(target_.filePath());
            // For "/data/report.csv" the pattern is "/data/.report.csv.XXXXXX", beside the target,
            // so the final rename stays on one file system.
            pattern =
                info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".XXXXXX"));
        } else {
            const QString folder = scratchFolder.isEmpty() ? QDir::tempPath() : scratchFolder;
            pattern = QDir(folder).absoluteFilePath(QStringLiteral("quorvane-output-XXXXXX"));
        }
        QByteArray native = QFile::encodeName(pattern);
        fd_ = makeTemporary(native, target_.displayName());
        // native now holds the name mkostemp chose. A non-empty staging_ is what marks the output
        // as staged from here on.
        staging_ = QFile::decodeName(native);
    }
    // DontCloseHandle leaves fd_ to this class: discard() closes it, and never when it is standard
    // output.
    device_.open(fd_, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::finishStaging() {
    device_.close();
    // fsync puts the staged content on disk before it is renamed or copied. EINVAL and EROFS,
    // which come from files that cannot be synced, are not failures.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
        raiseWriteError(errno, target_.displayName());
}

void OutputFile::copyStagedToStream() {
    const QByteArray native = QFile::encodeName(staging_);
    const int in = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        raiseWriteError(errno, target_.displayName());
    // The stream is opened only after the whole content is staged, so its reader receives the
    // output only once it is complete.
    const int out = openStream(target_);
    const auto closeBoth = [&] {
        ::close(in);
        // Standard output belongs to the whole process, so it is never closed here.
        if (out != STDOUT_FILENO)
            ::close(out);
    };
    try {
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                raiseWriteError(errno, target_.displayName());
            if (n == 0)
                break;
            writeAll(out, buffer.data(), n, target_.displayName());
        }
    } catch (...) {
        closeBoth();
        throw;
    }
    closeBoth();
}

void OutputFile::placeStaged(const QString& path, bool replace, bool* taken) {
    // The old file's identity, or the mode a new file gets.
    mode_t mode = 0666 & ~currentUmask();
    struct stat old {};
    const bool replacing = replace && ::stat(QFile::encodeName(path).constData(), &old) == 0;
    if (replacing) {
        // The old file's permission bits replace the umask mode, with setuid, setgid and sticky
        // included. Root also keeps the old owner, and a failed fchown is ignored.
        mode = old.st_mode & 07777;
        // Root keeps the owner too; anyone keeps the group where allowed.
        if (::fchown(fd_, ::geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1), old.st_gid) !=
            0) {
            // A group the user is not in: the file keeps the user's group.
        }
    }
    if (::fchmod(fd_, mode) != 0)
        raiseWriteError(errno, target_.displayName());
    const QByteArray from = QFile::encodeName(staging_);
    const QByteArray to = QFile::encodeName(path);
    // rename() replaces the target in one step, so a reader sees either the old file or the whole
    // new one.
    if (replace) {
        if (::rename(from.constData(), to.constData()) != 0)
            raiseWriteError(errno, nativePath(path));
    } else if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                           RENAME_NOREPLACE) != 0) {
        int error = errno;
        // A file system without renameat2: a hard link refuses a taken name too.
        if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
            // link() also fails with EEXIST on a taken name. On success the temporary name is
            // unlinked, so only the new name remains.
            error = ::link(from.constData(), to.constData()) == 0 ? 0 : errno;
            if (error == 0)
                ::unlink(from.constData());
        }
        // A taken name is not an error. staging_ stays set, so the caller may try another name and
        // discard still removes the temporary.
        if (error == EEXIST) {
            *taken = true;
            return;
        }
        if (error != 0)
            raiseWriteError(error, nativePath(path));
    }
    // After the rename the temporary name is gone. Forgetting it and clearing staging_ keep
    // discard() and the signal handler from unlinking the file that now holds the content.
    forgetPending(from);
    staging_.clear();
}

QString OutputFile::commit() {
    if (done_)
        raiseError(err::InvalidProcedureCall, QStringLiteral("The output is already complete"));
    try {
        // An empty staging_ means a stream written straight: the content is already there, and
        // only the QFile needs closing.
        if (staging_.isEmpty()) {
            device_.close();
        } else {
            finishStaging();
            if (target_.kind() == OutputTarget::Kind::File)
                placeStaged(target_.filePath(), true, nullptr);
            else
                copyStagedToStream();
        }
    } catch (...) {
        // Any failure drops the output, so the temporary is removed and the object is done before
        // the error travels on.
        discard();
        throw;
    }
    discard(); // closes what is left, removes a staged copy
    // A regular file reports its resolved path, so a link given by the caller reports its target.
    // A stream reports the path as given.
    return target_.kind() == OutputTarget::Kind::File ? target_.filePath() : target_.path();
}

bool OutputFile::commitAsNew(const QString& path) {
    // Only a staged regular-file output can be put at a new name.
    if (done_ || staging_.isEmpty() || target_.kind() != OutputTarget::Kind::File)
        raiseError(err::InvalidProcedureCall, QStringLiteral("The output cannot take a new name"));
    bool taken = false;
    try {
        finishStaging();
        placeStaged(path, false, &taken);
    } catch (...) {
        discard();
        throw;
    }
    // When the name was taken, the output stays open with its staged file, ready for another
    // commitAsNew or a later discard.
    if (!taken)
        discard();
    return !taken;
}

void OutputFile::discard() {
    // done_ makes discard safe to repeat, which lets commit and the destructor both call it.
    if (done_)
        return;
    device_.close();
    if (fd_ >= 0 && fd_ != STDOUT_FILENO)
        ::close(fd_);
    fd_ = -1;
    if (!staging_.isEmpty()) {
        // After a File commit staging_ is already empty here. After a stream commit it still names
        // the copied temporary, which is removed now.
        removeTemporary(staging_);
        staging_.clear();
    }
    done_ = true;
}

} // namespace platform
