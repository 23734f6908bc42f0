/*
 * Builds an evidence pack in a hidden staging folder beside the target, and renames it into place
 * only in publish. The target therefore never holds half a pack. The staging folder is locked with
 * flock for the whole run, which lets removeUnfinishedPacks tell a folder that another run is
 * still writing from one that a cut-short run left behind.
 */
#include "pack_folder.h"

#include "platform/system_error.h"
#include "report_console.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace report {

namespace {

const QString StagingMark = QStringLiteral(".quorvane-evidence-");

// errno is read here, so this must be called straight after the failing system call, before
// anything else can change it.
QString systemError() {
    return systemErrorText(errno);
}

// Holds an open descriptor of folder, locked, for as long as the run lasts:
// the system lets go of it when the process ends, however it ends.
int lockFolder(const QString& folder, bool wait) {
    // O_NOFOLLOW refuses a symbolic link at the path itself, and O_CLOEXEC keeps the descriptor,
    // and so the lock, out of programs this process starts.
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Without wait, LOCK_NB makes a lock held elsewhere fail at once instead of blocking.
    if (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether folder holds plain files only, as an unfinished pack does.
bool holdsFilesOnly(const QString& folder) {
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    return std::all_of(entries.begin(), entries.end(),
                       [](const QFileInfo& entry) { return entry.isFile() && !entry.isSymLink(); });
}

} // namespace

void removeUnfinishedPacks(const QString& parent, const QString& targetName) {
    // For the target audit, ours matches staging names such as .audit.quorvane-evidence-a1B2c3,
    // and earlier matches names such as .audit-Xy12Ab.
    const QRegularExpression ours(
        QStringLiteral("^\\..+%1[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(StagingMark)));
    const QRegularExpression earlier(
        QStringLiteral("^\\.%1-[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(targetName)));
    const QStringList names =
        QDir(parent).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!ours.match(name).hasMatch() && !earlier.match(name).hasMatch())
            continue;
        const QString path = parent + QLatin1Char('/') + name;
        struct stat st {};
        // lstat reports a link as itself, so only real directories owned by this effective user
        // can be removed.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        const int lock = lockFolder(path, false);
        if (lock < 0)
            continue; // a run is writing it
        // A folder holding a subfolder or a link is left alone, since an unfinished pack holds
        // neither.
        if (holdsFilesOnly(path) && QDir(path).removeRecursively())
            errorStream() << "quorvane-report: removed " << terminalSafe(path)
                          << ", an unfinished evidence pack left by a run that was cut short"
                          << Qt::endl;
        ::close(lock);
    }
}

PackFolder::PackFolder(const QString& target)
    : target_(QDir::cleanPath(QDir(target).absolutePath())) {
    const QFileInfo info(target_);
    struct stat st {};
    if (::lstat(QFile::encodeName(target_).constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            fail(QStringLiteral("%1 is not a folder: an evidence pack goes into a new or "
                                "empty folder")
                     .arg(target),
                 WrongArgument);
        if (!QDir(target_).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                   QDir::System))
            fail(QStringLiteral("%1 is not empty: an evidence pack goes into a new or empty "
                                "folder, and nothing is overwritten")
                     .arg(target),
                 WrongArgument);
        existed_ = true;
        // 07777 keeps the permission bits together with setuid, setgid and sticky, so that publish
        // can give the same bits to the pack.
        mode_ = st.st_mode & 07777;
        group_ = st.st_gid;
    }
    const QString parent = info.absolutePath();
    if (!QDir().mkpath(parent))
        fail(QStringLiteral("the folder %1 could not be made").arg(parent));
    // Leftovers are cleared before this run's staging folder is made; that folder's own name
    // matches ours, for example /data/.audit.quorvane-evidence-k3P9zQ for the target /data/audit.
    removeUnfinishedPacks(parent, info.fileName());
    staging_ = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/.") + info.fileName() +
                                               StagingMark + QStringLiteral("XXXXXX"));
    if (!staging_->isValid())
        fail(QStringLiteral("%1: %2").arg(parent, staging_->errorString()));
    lock_ = lockFolder(staging_->path(), true);
    if (lock_ < 0)
        fail(QStringLiteral("%1: %2").arg(staging_->path(), systemError()));
}

PackFolder::~PackFolder() {
    // The staging folder is removed first, while the lock is still held; after publish,
    // auto-removal is off and the folder is kept.
    staging_.reset();
    if (lock_ >= 0)
        ::close(lock_);
}

QString PackFolder::file(const QString& name) const {
    return staging_->filePath(name);
}

void PackFolder::publish() {
    const QByteArray staging = QFile::encodeName(staging_->path());
    mode_t mode = mode_;
    if (!existed_) {
        // umask can only be read by setting it, so it is set to 0 and put straight back; with a
        // mask of 022, a new pack gets 0755.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0777 & ~mask;
    } else if (::chown(staging.constData(), static_cast<uid_t>(-1), group_) != 0) {
        // Only the owner's own groups can be given; the mode still holds.
    }
    if (::chmod(staging.constData(), mode) != 0)
        fail(QStringLiteral("%1: %2").arg(staging_->path(), systemError()));
    // rename replaces the target only when it is missing or an empty folder, which the constructor
    // checked.
    if (::rename(staging.constData(), QFile::encodeName(target_).constData()) != 0)
        fail(QStringLiteral("the pack could not be put in %1: %2").arg(target_, systemError()));
    // The folder now sits at target_, so QTemporaryDir must not remove it when it is destroyed.
    staging_->setAutoRemove(false);
}

} // namespace report
