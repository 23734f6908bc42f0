#pragma once

#include <QString>
#include <vector>

// Every setting of the settings file, in one table: where it lives, how it
// is read, the default start-up writes and who writes it. Callers read and
// write through the typed accessors below, never by section and key.
namespace settings {

// How the text of a setting is taken.
enum class Reading {
    Text,     // as it stands, cut to 254 characters like every profile read
    Whole,    // a path or an address: refused when longer than 254 characters
    Flag,     // a number: on when it equals 1 ("01" and " 1" are on)
    ExactOne, // on only when the text is exactly "1" (the session log's timers)
};

struct Setting {
    QString section;
    QString key;
    Reading reading;
    // Written at start-up where the key reads as empty; null: none written.
    QString startupDefault;
    // Taken when the key reads as empty (the server addresses); null: "".
    QString fallback;
    // Who writes it, for the reader of this table.
    const char* writtenBy;
};

namespace key {
inline const Setting SplashScreen{QStringLiteral("Options"),
                                  QStringLiteral("SplashScreen"),
                                  Reading::Flag,
                                  QStringLiteral("1"),
                                  {},
                                  "start-up; the Options window"};
inline const Setting ShowTipsAtStartup{QStringLiteral("Options"),
                                       QStringLiteral("ShowTipsAtStartup"),
                                       Reading::Flag,
                                       QStringLiteral("1"),
                                       {},
                                       "start-up; the Options window; the tip window"};
inline const Setting StartMaximised{QStringLiteral("Options"),
                                    QStringLiteral("StartMaximised"),
                                    Reading::Flag,
                                    QStringLiteral("0"),
                                    {},
                                    "start-up; the Options window"};
inline const Setting AutoUpdateCheck{QStringLiteral("Options"),
                                     QStringLiteral("AutoUpdateCheck"),
                                     Reading::Flag,
                                     QStringLiteral("0"),
                                     {},
                                     "start-up; the Options window"};
inline const Setting SupportEmail{
    QStringLiteral("Options"), QStringLiteral("SupportEmail"), Reading::Text, {}, {},
    "the Options window"};
inline const Setting LogTimers{
    QStringLiteral("Options"),   QStringLiteral("LogTimers"), Reading::ExactOne, {}, {},
    "the administrator, by hand"};
// Where the window's export puts its workbooks; empty: the documents folder.
inline const Setting ExportFolder{
    QStringLiteral("Options"),   QStringLiteral("ExportFolder"), Reading::Whole, {}, {},
    "the administrator, by hand"};
// CSV files begin with a UTF-8 byte-order mark, so that a spreadsheet opening
// one by double click reads its accents right; off: without one, for programs.
inline const Setting CsvBom{
    QStringLiteral("Options"), QStringLiteral("CsvBom"), Reading::Flag, {}, {},
    "the Options window"};
// The server logs are mailed through ("smtp://host:port" or "smtps://host:port").
inline const Setting MailServer{
    QStringLiteral("Mail"), QStringLiteral("Server"), Reading::Whole, {}, {}, "the Options window"};
// The sender's address; empty: the user at this computer.
inline const Setting MailFrom{
    QStringLiteral("Mail"), QStringLiteral("From"), Reading::Whole, {}, {}, "the Options window"};
// The audit history's database (SQLite file or postgresql:// URL).
inline const Setting HistoryDatabase{
    QStringLiteral("History"),   QStringLiteral("Database"), Reading::Whole, {}, {},
    "the administrator, by hand"};
// The duty rules the window and --sod "" check.
inline const Setting SodRules{
    QStringLiteral("History"),   QStringLiteral("SodRules"), Reading::Whole, {}, {},
    "the administrator, by hand"};
inline const Setting WebsiteServer{QStringLiteral("Servers"),
                                   QStringLiteral("Website"),
                                   Reading::Text,
                                   {},
                                   QStringLiteral("https://www.velmorasoftware.com/"),
                                   "the administrator, by hand"};
inline const Setting SupportServer{QStringLiteral("Servers"),
                                   QStringLiteral("Support"),
                                   Reading::Text,
                                   {},
                                   QStringLiteral("https://www.velmorasoftware.com/support/"),
                                   "the administrator, by hand"};
inline const Setting UpdateFeedServer{QStringLiteral("Servers"),
                                      QStringLiteral("UpdateFeed"),
                                      Reading::Text,
                                      {},
                                      QStringLiteral("https://www.velmorasoftware.com/"),
                                      "the administrator, by hand"};
inline const Setting DownloadsServer{QStringLiteral("Servers"),
                                     QStringLiteral("Downloads"),
                                     Reading::Text,
                                     {},
                                     QStringLiteral("https://www.velmorasoftware.com/"),
                                     "the administrator, by hand"};
inline const Setting IpEchoServer{QStringLiteral("Servers"),
                                  QStringLiteral("IPEcho"),
                                  Reading::Text,
                                  {},
                                  QStringLiteral("http://checkip.dyndns.org/"),
                                  "the administrator, by hand"};
} // namespace key

// Every setting, in the order start-up writes the defaults.
const std::vector<const Setting*>& allSettings();

// The settings file of this run (program().settingsFile).
QString settingsFile();

// The text of a setting: Text cut to 254 characters, Whole refused when
// longer (a run error naming the key and the file), the fallback for an
// empty value.
QString read(const Setting& setting, const QString& file = settingsFile());

// A setting that names a file (the history database, the duty rules), read
// as read() does and trimmed; a relative path is refused with a run error
// naming the key, as it would be taken from whatever folder the program was
// started in. An address with a scheme (postgresql://...) stands as it is.
QString readFilePath(const Setting& setting, const QString& file = settingsFile());

// Whether a flag is on, by its reading: Flag takes the text as a number
// (run error 13 for text that is not one), ExactOne compares with "1".
bool isOn(const Setting& setting, const QString& file = settingsFile());

// A flag's stored state as a number: empty text is 0, text that is not a
// number a run error 13 (the check boxes show 0, 1 or grey for 2).
int flagState(const Setting& setting, const QString& file = settingsFile());

// Writes a setting; false when it could not be written (reported through the
// error handler).
bool write(const Setting& setting, const QString& value, const QString& file = settingsFile());

// Writes a setting only when the file holds another value, so that an
// optional section is never added empty; false as for write().
bool writeIfChanged(const Setting& setting, const QString& value,
                    const QString& file = settingsFile());

// The rules behind the flag readings, for text already read.
int flagValue(const QString& text);
bool isFlagOn(const QString& text);

} // namespace settings
