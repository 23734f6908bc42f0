#include "program_info.h"

#include <QDir>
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

QString programFolder() {
    const QString home = qEnvironmentVariable("QUORVANE_HOME");
    QString folder = home.isEmpty()
                         ? QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()
                         : QDir(home).absolutePath();
    if (home.isEmpty())
        folder = QFileInfo(folder).absolutePath();
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

} // namespace program_info
