#include "update_addresses.h"

#include "platform/program_info.h"
#include "settings/server_addresses.h"

namespace updates {
namespace {

const QString InstallerExtension = QStringLiteral(".deb");

// Resolves a relative reference against a base address, keeping the base's
// own path as a folder even when it lacks the final "/".
QUrl under(QUrl base, const QString& relative) {
    QString path = base.path();
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
        base.setPath(path);
    }
    return base.resolved(QUrl(relative));
}

} // namespace

QUrl feedAddress(int updateStream) {
    return under(settings::serverAddress(settings::Server::UpdateFeed),
                 QStringLiteral("index.php?option=com_ars&view=update&task=stream&format=xml&id=") +
                     QString::number(updateStream));
}

QUrl changeLogAddress() {
    // The file name is lower-cased: the server's names are.
    return under(settings::serverAddress(settings::Server::UpdateFeed),
                 (QStringLiteral("changelogs/") + program_info::FilePrefix +
                  QStringLiteral("-ChangeLog.txt"))
                     .toLower());
}

QString installerFileName(const QString& version) {
    return (program_info::FilePrefix + QStringLiteral("-setup-") + version + InstallerExtension)
        .toLower();
}

QString installerFilter() {
    return QStringLiteral("Installers (*") + InstallerExtension +
           QStringLiteral(");;All files (*)");
}

QUrl installerAddress(const QString& version) {
    return under(settings::serverAddress(settings::Server::Downloads),
                 QStringLiteral("arsrepo/accpac/") + installerFileName(version));
}

} // namespace updates
