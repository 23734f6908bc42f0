#pragma once

#include <QString>
#include <QUrl>

// Where the release feed, the change log and the installers are, and what a
// downloaded installer is called. The bases come from section "Servers" of
// the settings file (UpdateFeed, Downloads).
namespace updates {

// The product's stream on the release server; every caller asks for it.
inline constexpr int UpdateStream = 29;

// The release feed of a stream.
QUrl feedAddress(int updateStream);

// The product's change log: "changelogs/qv-changelog.txt" under the feed's base.
QUrl changeLogAddress();

// The installer's file name for a release: "qv-setup-2019.2.0.0.deb". This
// platform installs software from Debian packages, so the installer is one.
QString installerFileName(const QString& version);

// The file-dialog filter that goes with installerFileName.
QString installerFilter();

// The installer of a release in the download repository:
// "arsrepo/accpac/qv-setup-<version>.deb" under the Downloads base.
QUrl installerAddress(const QString& version);

} // namespace updates
