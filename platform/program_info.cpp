/*
 * Reports the build's version constants and finds the folder the running executable lives in.
 */
#include "program_info.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace program_info {

QString productName() {
    return QString::fromLatin1(version_info::ProductName);
}
QString companyName() {
    return QString::fromLatin1(version_info::CompanyName);
}
QString fileDescription() {
    return QString::fromLatin1(version_info::FileDescription);
}
QString executableName() {
    return QString::fromLatin1(version_info::ExecutableName);
}
int major() {
    return version_info::Major;
}
int minor() {
    return version_info::Minor;
}
int revision() {
    return version_info::Revision;
}

QString fullVersion() {
    return QStringLiteral("%1.%2.0.%3").arg(major()).arg(minor()).arg(revision());
}

QString folderOfExecutable(QString linkTarget) {
    const QLatin1String deleted(" (deleted)");
    // "/opt/q/bin/quorvane (deleted)" yields the folder "/opt/q/bin".
    if (linkTarget.endsWith(deleted))
        linkTarget.chop(deleted.size());
    return QFileInfo(linkTarget).absolutePath(); // no trailing separator but for "/"
}

QString executableFolder() {
    // Computed on the first call only; later calls return the same text even if the file has since
    // been replaced.
    static const QString folder =
        folderOfExecutable(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    return folder;
}

QString programFolder() {
    const QString home = qEnvironmentVariable("QUORVANE_HOME");
    if (home.isEmpty())
        return executableFolder();
    // A relative QUORVANE_HOME is resolved against the current working directory.
    return QDir(home).absolutePath(); // cleaned: no trailing separator
}

} // namespace program_info
