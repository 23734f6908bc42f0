#pragma once

#include "version_info.h"

#include <QString>

// Facts about the running program: its version resource and where it lives.
namespace program_info {

QString productName();
QString companyName();
QString fileDescription();
QString executableName(); // the file name of the program, "quorvane"
int major();
int minor();
int revision();

// "major.minor.0.revision", the text the windows and the update check show.
QString fullVersion();

// The folder of the executable, without a trailing separator, resolved once,
// so that it stays right when a package upgrade replaces the file while the
// program runs.
QString executableFolder();

// The executable's folder, unless the environment variable QUORVANE_HOME
// names another folder (tests use it). Where the program's files are read and
// written is program_folders' choice.
QString programFolder();

// The folder of the executable named by the target of /proc/self/exe, which
// names a replaced or removed file with " (deleted)" after its path.
QString folderOfExecutable(QString linkTarget);

// The main window's tag text, which begins the names of the program's logs,
// the change log and downloaded installers.
inline const QString FilePrefix = QStringLiteral("QV");

} // namespace program_info
