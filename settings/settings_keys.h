#pragma once

#include <QString>
#include <array>

// The keys of the settings file, with the defaults start-up writes.
namespace settings {

inline const QString OptionsSection = QStringLiteral("Options");

inline const QString SplashScreen = QStringLiteral("SplashScreen");
inline const QString ShowTipsAtStartup = QStringLiteral("ShowTipsAtStartup");
inline const QString StartMaximised = QStringLiteral("StartMaximised");
inline const QString AutoUpdateCheck = QStringLiteral("AutoUpdateCheck");
inline const QString SupportEmail = QStringLiteral("SupportEmail");
inline const QString LogTimers = QStringLiteral("LogTimers");
// Where the window's export puts its workbooks; empty: the documents folder.
inline const QString ExportFolder = QStringLiteral("ExportFolder");

// Section "Mail": the server logs are mailed through ("smtp://host:port" or
// "smtps://host:port") and the sender's address (the user at this computer
// when empty). Neither has a default written at start-up.
inline const QString MailSection = QStringLiteral("Mail");
inline const QString MailServer = QStringLiteral("Server");
inline const QString MailFrom = QStringLiteral("From");

struct Default {
    QString key;
    QString value;
};

// Written at start-up, in this order, where the key reads as empty.
inline const std::array<Default, 4> StartupDefaults = {{
    {SplashScreen, QStringLiteral("1")},
    {ShowTipsAtStartup, QStringLiteral("1")},
    {StartMaximised, QStringLiteral("0")},
    {AutoUpdateCheck, QStringLiteral("0")},
}};

// Reads a flag the way the numeric readers do: the text taken as a number
// (blanks around it allowed, "01" is 1). Text that is not a number is a run
// error 13, type mismatch; empty text is 0.
int flagValue(const QString& text);

// Whether a flag is on: its text, taken as a number, equals 1. "01" and " 1"
// are on; "1.5", "2" and empty text are off. Text that is not a number is a
// run error 13, as for flagValue.
bool isFlagOn(const QString& text);

// The settings file of this run (program().settingsFile).
QString settingsFile();

// Reads a key of section "Options" of the settings file.
QString readOption(const QString& key);

// Reads a key of section "Options" that is used whole (ExportFolder): see
// modINI::INIReadWhole.
QString readWholeOption(const QString& key);

} // namespace settings
