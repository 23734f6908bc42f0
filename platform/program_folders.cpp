/*
 * Decides from a snapshot of the process environment where the program reads and writes its files,
 * and makes the per-user folders it writes in. currentEnvironment gathers the executable's folder,
 * the installed data folder and the relevant variables; decide turns that snapshot into a Folders
 * value with no further reading of the process. The file and folder functions call current(),
 * which reads the environment again on every call, so nothing is cached here. prepare creates a
 * folder one level at a time and reports any failure through fail, which raises a RunError.
 */
#include "program_folders.h"

#include "platform/system_error.h"
#include "program_info.h"
#include "run_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace program_folders {
namespace {

// An XDG variable counts only when it names an absolute path; otherwise the
// default under the home folder applies.
QString baseFolder(const QString& variable, const QString& home, const QString& fallback) {
    // An empty or relative variable falls back: XDG_CONFIG_HOME "cfg" with home "/home/u" and
    // fallback ".config" gives "/home/u/.config".
    if (QDir::isAbsolutePath(variable))
        return QDir::cleanPath(variable);
    return QDir::cleanPath(home + QLatin1Char('/') + fallback);
}

// HOME, or the account's home folder when HOME is empty or relative.
QString homeFolder() {
    // An empty HOME is not absolute either, so it also falls through to the account database.
    const QString home = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(home))
        return home;
    // getpwuid can give no entry, or an entry without a folder; then the root folder is the last
    // resort.
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir)
        return QFile::decodeName(account->pw_dir);
    return QStringLiteral("/");
}

// For folder "/a/b/c" that failed while making "/a/b", the text ends "...: reason (at /a/b)"; the
// error number comes from fileErrorNumber, given errno and the level that failed.
[[noreturn]] void fail(const QString& what, const QString& folder, const QString& failedAt,
                       int errnoValue) {
    QString text = QStringLiteral("%1 %2: %3")
                       .arg(what, QDir::toNativeSeparators(folder), systemErrorText(errnoValue));
    if (failedAt != folder)
        text += QStringLiteral(" (at %1)").arg(QDir::toNativeSeparators(failedAt));
    raiseError(fileErrorNumber(errnoValue, failedAt), text);
}

} // namespace

Folders decide(const Environment& environment) {
    // An empty installedData is kept empty because emptiness is what marks the non-installed modes
    // below.
    const QString installedData = environment.installedData.isEmpty()
                                      ? QString()
                                      : QDir::cleanPath(environment.installedData);
    // The program's own data files: installed under <prefix>/share, or beside
    // the executable in the build tree.
    const QString programData =
        installedData.isEmpty() ? QDir::cleanPath(environment.executableFolder) : installedData;
    // QUORVANE_HOME takes priority over both the installed and the build-tree layout; a relative
    // value is resolved against the working directory.
    if (!environment.quorvaneHome.isEmpty()) {
        const QString home = QDir(environment.quorvaneHome).absolutePath();
        QStringList data{home};
        // Skips programData when it is the same folder as home, so that folder is not searched
        // twice.
        if (programData != home)
            data << programData;
        return {home, home, home, data};
    }
    // Build tree: settings, state, history and the single data folder are all the program's own
    // folder.
    if (installedData.isEmpty())
        return {programData, programData, programData, {programData}};
    // Installed: with home "/home/u" and no XDG variables this gives "/home/u/.config/quorvane",
    // "/home/u/.local/state/quorvane" and "/home/u/.local/share/quorvane" for settings, state and
    // history.
    const QString mine = QLatin1Char('/') + Name;
    const QString config =
        baseFolder(environment.configHome, environment.home, QStringLiteral(".config")) + mine;
    const QString state =
        baseFolder(environment.stateHome, environment.home, QStringLiteral(".local/state")) + mine;
    const QString data =
        baseFolder(environment.dataHome, environment.home, QStringLiteral(".local/share")) + mine;
    return {config, state, data, {config, installedData}};
}

Environment currentEnvironment() {
    Environment environment;
    environment.executableFolder = program_info::executableFolder();
    // The installed data folder is kept only when it exists as a folder; otherwise decide treats
    // the run as being from the build tree.
    const QString installedData =
        QDir(environment.executableFolder).filePath(QStringLiteral(QUORVANE_DATA_FROM_BIN));
    if (QFileInfo(installedData).isDir())
        environment.installedData = installedData;
    environment.quorvaneHome = qEnvironmentVariable("QUORVANE_HOME");
    environment.home = homeFolder();
    environment.configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    environment.stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    environment.dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    return environment;
}

Folders current() {
    // Rebuilds the environment on each call, so a change to a variable is seen by the next call.
    return decide(currentEnvironment());
}

QString settingsFile() {
    return current().settings + QLatin1Char('/') + program_info::productName() +
           QStringLiteral(".ini");
}

QString logsFolder() {
    return current().state + QStringLiteral("/Logs");
}

QString messageLogFolder() {
    return current().state + QStringLiteral("/MessageLog");
}

QString historyFile() {
    return current().history + QStringLiteral("/QuorvaneHistory.sqlite");
}

// In each layout decide builds, the last data folder is the program's own data, so a missing file
// is reported at that place.
QString findDataFile(const QString& name) {
    const QStringList folders = current().data;
    for (const QString& folder : folders) {
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo::exists(path))
            return path;
    }
    return folders.last() + QLatin1Char('/') + name;
}

// With data folders A, B and C this gives "X was not found in A, B or C"; with only A it gives "X
// was not found in A".
QString notFoundText(const QString& name) {
    QStringList folders = current().data;
    const QString last = folders.takeLast();
    return QStringLiteral("%1 was not found in %2")
        .arg(name, folders.isEmpty()
                       ? last
                       : folders.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last);
}

void prepare(const QString& folder) {
    // A relative folder is resolved against the working directory before it is split, and the path
    // is rebuilt from the root down.
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    // Each missing level is made in turn, so that a failure names where it
    // happened.
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        struct stat info {};
        const QByteArray name = QFile::encodeName(path);
        if (::stat(name.constData(), &info) == 0) {
            // A file standing where a folder level should be fails with ENOTDIR, named at that
            // level.
            if (!S_ISDIR(info.st_mode))
                fail(QStringLiteral("Cannot make the folder"), clean, path, ENOTDIR);
            continue;
        }
        // Any stat failure other than a missing entry, such as a permission error on a parent,
        // stops the walk there.
        if (const int error = errno; error != ENOENT)
            fail(QStringLiteral("Cannot make the folder"), clean, path, error);
        // Only newly made levels get owner-only rights; levels that already exist keep their
        // rights.
        if (::mkdir(name.constData(), S_IRWXU) != 0) {
            // EEXIST means another process made the level between the stat and the mkdir, which is
            // acceptable.
            if (const int error = errno; error != EEXIST)
                fail(QStringLiteral("Cannot make the folder"), clean, path, error);
        }
    }
    // errno is saved before fail builds its text, because building the text could change errno.
    if (::access(QFile::encodeName(clean).constData(), W_OK | X_OK) != 0) {
        const int error = errno;
        fail(QStringLiteral("Cannot write in the folder"), clean, clean, error);
    }
}

} // namespace program_folders
