/*
 * Finds, reads, writes and removes the per-user sign-on record, a JSON file, and draws new sign-on
 * IDs. readRecord refuses the record when it or its folder belongs to another user or is writable
 * by group or others, or when the record is readable by them, and only then parses and validates
 * its fields. A missing path gives an untouched result, a refused or invalid one gives Rejected
 * with a reason, and only a complete record gives Found. writeRecord makes the folder mode 0700
 * and owned by this user, writes a 0600 temporary file, syncs it and renames it over the record,
 * so readers see either the old file or the whole new one.
 */
#include "platform/accpac/signon_record.h"

#include "platform/accpac/password.h"
#include "platform/run_error.h"
#include "platform/system_error.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace accpac::signon {

namespace {

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

// Why a file or folder cannot be trusted, or empty when it can.
QString untrusted(const struct stat& st, const QString& what, const QString& path) {
    // Ownership is compared with the effective user ID, the same one writeRecord checks its folder
    // against.
    if (st.st_uid != geteuid())
        return QStringLiteral("the sign-on %1 %2 belongs to another user").arg(what, path);
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("the sign-on %1 %2 can be changed by other users").arg(what, path);
    return {};
}

// The record's token signs its user on like a password: one that others can
// read is refused as one they can change is.
QString readableByOthers(const struct stat& st, const QString& path) {
    // Applied to the record file only; the folder is checked just for ownership and write access.
    if (st.st_mode & (S_IRGRP | S_IROTH))
        return QStringLiteral("the sign-on record %1 can be read by other users (its token "
                              "works as a password): sign on again")
            .arg(path);
    return {};
}

QString systemError(int e) {
    return systemErrorText(e);
}

} // namespace

QString recordPath() {
    // A relative XDG_RUNTIME_DIR is invalid and ignored, as the XDG base
    // directory rules say: it would put the record wherever the program runs.
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    // For example, with XDG_RUNTIME_DIR unset the text is empty, not absolute, and the record is
    // $HOME/.cache/accpac/signon.json.
    const QString base =
        QDir::isAbsolutePath(runtime) ? runtime : QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/accpac/signon.json");
}

int newSignonId() {
    if (sodium_init() < 0)
        throw RunError(
            err::CannotCreateComponent,
            QStringLiteral("The random number source (libsodium) cannot be initialised"));
    // randombytes_uniform gives 0 to 0x7ffffffe, so the ID is 1 to 2147483647 and never 0, which
    // readRecord treats as invalid and createSession as "any sign-on".
    return static_cast<int>(randombytes_uniform(0x7fffffffu)) + 1;
}

ReadResult readRecord(const QString& path) {
    ReadResult result;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // lstat does not follow links, so a symbolic link at the path is refused below as not a
    // regular file.
    if (lstat(native.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return result; // no sign-on
        result.status = ReadResult::Status::Rejected;
        result.reason = QStringLiteral("the sign-on record %1 cannot be read: %2")
                            .arg(path, systemError(errno));
        return result;
    }
    // Set up front so every early return below is a rejection; only the end sets Found.
    result.status = ReadResult::Status::Rejected;
    if (!S_ISREG(st.st_mode)) {
        result.reason = QStringLiteral("the sign-on record %1 is not a regular file").arg(path);
        return result;
    }
    result.reason = untrusted(st, QStringLiteral("record"), path);
    if (result.reason.isEmpty())
        result.reason = readableByOthers(st, path);
    if (!result.reason.isEmpty())
        return result;
    struct stat folder {};
    const QString dir = folderOf(path);
    // The folder is checked only when stat succeeds; a failed folder stat does not refuse the
    // record.
    if (stat(QFile::encodeName(dir).constData(), &folder) == 0) {
        result.reason = untrusted(folder, QStringLiteral("folder"), dir);
        if (!result.reason.isEmpty())
            return result;
    }

    // O_NOFOLLOW makes the open fail if the path became a symbolic link after the lstat checks.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        result.reason = QStringLiteral("the sign-on record %1 cannot be read: %2")
                            .arg(path, systemError(errno));
        return result;
    }
    QByteArray content;
    char chunk[4096];
    // Reading stops once 64 KiB is reached, so at most 65536 + 4095 bytes are kept; a longer file
    // is cut off and then fails to parse.
    while (content.size() < 64 * 1024) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        content.append(chunk, n);
    }
    ::close(fd);

    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(content, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        result.reason = QStringLiteral("the sign-on record %1 is damaged (%2)")
                            .arg(path, parseError.error != QJsonParseError::NoError
                                           ? parseError.errorString()
                                           : QStringLiteral("not a JSON object"));
        return result;
    }
    const QJsonObject o = doc.object();
    SignonRecord& r = result.record;
    r.database = o.value(QLatin1String("database")).toString();
    r.userId = o.value(QLatin1String("user")).toString();
    r.sessionDate =
        QDate::fromString(o.value(QLatin1String("sessionDate")).toString(), Qt::ISODate);
    // JSON numbers arrive as doubles. Only whole values 1 to 2147483647 are kept, and the range
    // test runs before the int cast, so 12.5, 0 or 3e10 all become 0 and are listed as missing.
    const double id = o.value(QLatin1String("signonId")).toDouble(0);
    r.signonId =
        (id >= 1 && id <= 2147483647.0 && id == static_cast<int>(id)) ? static_cast<int>(id) : 0;
    r.signedOnAt =
        QDateTime::fromString(o.value(QLatin1String("signedOnAt")).toString(), Qt::ISODate);
    r.token = o.value(QLatin1String("token")).toString();
    QStringList missing;
    if (r.database.isEmpty())
        missing << QStringLiteral("database");
    if (r.userId.isEmpty())
        missing << QStringLiteral("user");
    if (!r.sessionDate.isValid())
        missing << QStringLiteral("sessionDate");
    if (r.signonId == 0)
        missing << QStringLiteral("signonId");
    if (!isToken(r.token))
        missing << QStringLiteral("token");
    // A record lacking only the token key is reported as an earlier format; a token key present
    // but invalid counts as damage.
    if (missing == QStringList{QStringLiteral("token")} && !o.contains(QLatin1String("token"))) {
        // Written by a version that kept no token: whole, but no longer enough.
        result.reason = QStringLiteral("the sign-on record %1 was written by an earlier version "
                                       "and cannot be used: sign on again")
                            .arg(path);
        return result;
    }
    if (!missing.isEmpty()) {
        result.reason = QStringLiteral("the sign-on record %1 is damaged (missing or invalid: %2)")
                            .arg(path, missing.join(QStringLiteral(", ")));
        return result;
    }
    result.status = ReadResult::Status::Found;
    result.reason.clear();
    return result;
}

void writeRecord(const SignonRecord& record, const QString& path) {
    const QString dir = folderOf(path);
    const QByteArray nativeDir = QFile::encodeName(dir);
    // The folder's parent is made with default permissions; the folder itself is made 0700 just
    // below.
    if (!QDir().mkpath(QFileInfo(dir).absolutePath()))
        raiseFileError(errno, dir);
    if (::mkdir(nativeDir.constData(), 0700) != 0 && errno != EEXIST)
        raiseFileError(errno, dir);
    struct stat st {};
    if (lstat(nativeDir.constData(), &st) != 0)
        raiseFileError(errno, dir);
    // lstat again, so a link in place of the folder is refused like a folder of another user.
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        throw RunError(
            err::PermissionDenied,
            QStringLiteral("The sign-on folder %1 is not a folder of this user").arg(dir));
    // mkdir's mode is narrowed by the umask and an existing folder keeps its mode, so the mode is
    // forced to exactly 0700.
    if ((st.st_mode & 0777) != 0700 && ::chmod(nativeDir.constData(), 0700) != 0)
        raiseFileError(errno, dir);

    QJsonObject o;
    o.insert(QLatin1String("database"), record.database);
    o.insert(QLatin1String("user"), record.userId);
    o.insert(QLatin1String("sessionDate"), record.sessionDate.toString(Qt::ISODate));
    o.insert(QLatin1String("signonId"), record.signonId);
    o.insert(QLatin1String("signedOnAt"), record.signedOnAt.toUTC().toString(Qt::ISODate));
    o.insert(QLatin1String("token"), record.token);
    const QByteArray content = QJsonDocument(o).toJson(QJsonDocument::Indented);

    // The process ID keeps concurrent writers from sharing a temporary name; a leftover of this ID
    // is removed first, so O_EXCL fails only if the file reappears in between.
    const QString temp = path + QStringLiteral(".%1.tmp").arg(::getpid());
    const QByteArray nativeTemp = QFile::encodeName(temp);
    ::unlink(nativeTemp.constData());
    const int fd =
        ::open(nativeTemp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        raiseFileError(errno, temp);
    qsizetype written = 0;
    // Partial writes continue where they stopped and EINTR retries; any other failure removes the
    // temporary file.
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written,
                                  static_cast<size_t>(content.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int e = errno;
            ::close(fd);
            ::unlink(nativeTemp.constData());
            raiseFileError(e, path);
        }
        written += n;
    }
    // fchmod gives exactly 0600 whatever the umask did, and fsync puts the content on disk before
    // the rename makes it the record.
    if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0 || ::close(fd) != 0) {
        const int e = errno;
        ::unlink(nativeTemp.constData());
        raiseFileError(e, path);
    }
    if (::rename(nativeTemp.constData(), QFile::encodeName(path).constData()) != 0) {
        const int e = errno;
        ::unlink(nativeTemp.constData());
        raiseFileError(e, path);
    }
}

// Returns true when removed and false when there was no record; any other failure raises a file
// error.
bool removeRecord(const QString& path) {
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    raiseFileError(errno, path);
}

} // namespace accpac::signon
