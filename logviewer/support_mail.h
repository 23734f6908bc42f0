#pragma once

#include "platform/mail.h"

#include <QString>

// The mail that takes a log and its companion file to support. Composing it
// is headless; the logs window sends it.
namespace logviewer {

// What the mail says about the program and the computer it comes from.
struct MailFacts {
    QString productName;
    QString companyName;
    QString version; // "major.minor.0.revision"
    QString userName;
    QString computerName;
    QString domainName;
    QString ipAddress;
    QString bannerUrl;
};

// The facts of this program and computer, asked of the probes now.
MailFacts CurrentMailFacts();

// First letter of each word upper case, the rest lower case ("ADMIN USER"
// gives "Admin User"). Words are separated by white space.
QString ProperCase(const QString& text);

// Product name + " - Error Log" for an error log, + " - Session Log" otherwise.
QString SupportMailSubject(const QString& logPath, const QString& productName);

// The HTML body: the banner paragraph, the greeting, when and by what the
// log was made (fileDate as the list shows it), the closing with the user's
// name, and the application and system paragraphs. The values are
// HTML-escaped; the application paragraph is left open, as it always was.
QString SupportMailBody(const QString& fileDate, const MailFacts& facts);

// The whole message: to support, from the sender, the log (text/plain) and
// its companion (image/bmp or application/rtf) attached.
platform::mail::Message SupportMail(const QString& logPath, const QString& fileDate,
                                    const QString& to, const QString& from, const MailFacts& facts);

// The mail server of the settings (section "Mail", key "Server"); "" when none.
QString MailServerSetting();
// The sender of the settings (section "Mail", key "From"), or the user at
// this computer when that is empty.
QString MailSender();

} // namespace logviewer
