#pragma once

#include <QString>
#include <QStringList>

// Where the program keeps its files. Three ways of running decide it:
// - from the build tree (the executable's folder holds the data files):
//   everything in the executable's folder, as the tests and benchmarks expect;
// - installed (<prefix>/share/quorvane sits beside <prefix>/bin): nothing is
//   written beside the executable; the settings go to the user's config
//   folder, the logs to the state folder and the history to the data folder
//   (the XDG base directories), and data files are read from the user's
//   config folder first, then from <prefix>/share/quorvane;
// - QUORVANE_HOME set: that folder for everything, with the program's own data
//   (installed, or beside the executable) as the fallback for files it lacks.
namespace program_folders {

// The name of the folder the installed program owns under each XDG folder
// and under <prefix>/share.
inline const QString Name = QStringLiteral("quorvane");

// What the choice depends on, read from the process by current().
struct Environment {
    QString executableFolder;
    QString installedData; // <prefix>/share/quorvane when installed, else empty
    QString quorvaneHome;  // QUORVANE_HOME
    QString home;          // the user's home folder
    QString configHome;    // XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_DATA_HOME
    QString stateHome;
    QString dataHome;
};

struct Folders {
    QString settings; // holds Quorvane.ini
    QString state;    // holds Logs and MessageLog
    QString history;  // holds QuorvaneHistory.sqlite
    QStringList data; // read-only data files, searched in this order
};

// The folders for an environment; absolute, without a trailing separator.
// An XDG variable that is unset, empty or relative means its default under
// the home folder.
Folders decide(const Environment& environment);

// The environment of this process. The installed data folder is the data
// folder relative to the executable's, when it exists.
Environment currentEnvironment();
Folders current();

// The folders this process uses.
QString settingsFile(); // <settings>/Quorvane.ini
QString logsFolder();   // <state>/Logs
QString messageLogFolder();
QString historyFile(); // <history>/QuorvaneHistory.sqlite

// The first of the data folders holding the file name, else where the
// program's own copy belongs (the last data folder), so that a message about
// a missing file names the place it was expected.
QString findDataFile(const QString& name);
// "NAME was not found in FOLDER, FOLDER or FOLDER": the data folders looked in.
QString notFoundText(const QString& name);

// Makes a per-user folder that is missing (owner-only, with its parents) and
// checks that it can be written in. Raises a RunError naming the folder when
// it cannot be made or written: nothing is written anywhere else instead.
void prepare(const QString& folder);

} // namespace program_folders
