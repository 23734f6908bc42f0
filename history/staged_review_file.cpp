/*
 * Stages a review file under a hidden name tagged with the process ID beside its target, and
 * renames it into place when place is called; the destructor removes a staged file that was never
 * placed. The constructor resolves the path through OutputTarget, and only a regular file target
 * is staged. For any other target, writePath stays the path as given, and place and the destructor
 * do nothing. Creating a stage first removes staged files that were left by processes that no
 * longer exist.
 */
#include "history/staged_review_file.h"

#include "platform/output_target.h"
#include "platform/run_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace history {

namespace {

const QString StagingStart = QStringLiteral(".quorvane-review-");

// Staged files of starts that ended without placing them.
void removeLeftBehind(const QString& folder) {
    // Skips names with no usable ID and this process's own files. A file is removed only when
    // kill(pid, 0) fails with ESRCH; any other failure, such as a process of another user, keeps
    // the file.
    static const QRegularExpression staged(QStringLiteral("^\\.quorvane-review-(\\d+)-"));
    const QDir dir(folder);
    const QStringList names = dir.entryList(QStringList{StagingStart + QLatin1Char('*')},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QRegularExpressionMatch m = staged.match(name);
        bool ok = false;
        const qint64 pid = m.hasMatch() ? m.captured(1).toLongLong(&ok) : 0;
        if (!ok || pid <= 0 || pid == qint64(::getpid()))
            continue;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QFile::remove(dir.filePath(name));
    }
}

} // namespace

QString StagedReviewFile::stagingPrefix(qint64 pid) {
    return StagingStart + QString::number(pid) + QLatin1Char('-');
}

// For a target out.csv and process 4321, the write path is the hidden prefix, then 4321-, then
// out.csv, in the target's own folder.
StagedReviewFile::StagedReviewFile(const QString& path) : writePath_(path) {
    const platform::OutputTarget target = platform::OutputTarget::inspect(path);
    if (target.kind() != platform::OutputTarget::Kind::File)
        return;
    target_ = target.filePath();
    const QFileInfo file(target_);
    removeLeftBehind(file.path());
    // The name keeps the file's own at its end, so that its kind (.csv) shows.
    writePath_ = file.dir().filePath(stagingPrefix(::getpid()) + file.fileName());
    // Clears a file of the same name left by an earlier process that had this ID.
    QFile::remove(writePath_);
}

StagedReviewFile::~StagedReviewFile() {
    if (!target_.isEmpty() && !placed_)
        QFile::remove(writePath_);
}

// Copies the mode of the file being replaced, then renames within the same folder. placed_ is set
// only after a successful rename, so a failure leaves the staged file for the destructor to
// remove.
void StagedReviewFile::place() {
    if (target_.isEmpty() || placed_)
        return;
    const QFileInfo replaced(target_);
    if (replaced.exists())
        QFile::setPermissions(writePath_, replaced.permissions());
    if (::rename(QFile::encodeName(writePath_).constData(),
                 QFile::encodeName(target_).constData()) != 0)
        platform::raiseWriteError(errno, target_);
    placed_ = true;
}

} // namespace history
