/*
 * Composes the support mail without any window. CurrentMailFacts asks the program, machine and
 * settings probes for their values. SupportMail then joins three parts: a subject chosen by the
 * log's kind, an HTML body built from those facts, and two attachments, which are the log and the
 * companion path derived from it, each with its own MIME type. MailServerSetting and MailSender
 * read trimmed settings, and the sender falls back to user@host when no "From" value is saved.
 */
#include "support_mail.h"

#include "diagnostics/probes.h"
#include "log_folder.h"
#include "platform/machine.h"
#include "platform/profile_file.h"
#include "platform/program_info.h"
#include "settings/server_addresses.h"
#include "settings/settings_keys.h"

namespace logviewer {
namespace {

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// Trimming means a value made only of blanks counts as empty, so MailServerSetting returns "" and
// MailSender takes its fallback.
QString mailSetting(const settings::Setting& setting) {
    return settings::read(setting).trimmed();
}

} // namespace

MailFacts CurrentMailFacts() {
    MailFacts facts;
    facts.productName = program_info::productName();
    facts.companyName = program_info::companyName();
    facts.version = program_info::fullVersion();
    facts.userName = modLogging::UserName();
    facts.computerName = modLogging::ComputerName();
    facts.domainName = modLogging::DomainName();
    facts.ipAddress = modLogging::getIP();
    // QUrl::resolved treats the relative path in the usual way: it replaces the last path segment
    // of the website address unless that path ends in a slash, in which case it is appended below
    // it.
    facts.bannerUrl = settings::serverAddress(settings::Server::Website)
                          .resolved(QUrl(QStringLiteral("images/banner.jpg")))
                          .toString();
    return facts;
}

QString ProperCase(const QString& text) {
    QString result = text;
    bool wordStart = true;
    // The loop edits the copy in place by reference. Every white-space character starts a new word
    // and is kept as it is, so "ADMIN  USER" gives "Admin  User" with both blanks. Any other
    // character that follows a non-space is lowered, so "o'NEIL" gives "O'neil".
    for (QChar& c : result) {
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return result;
}

QString SupportMailSubject(const QString& logPath, const QString& productName) {
    return productName + (IsErrorLog(logPath) ? QStringLiteral(" - Error Log")
                                              : QStringLiteral(" - Session Log"));
}

QString SupportMailBody(const QString& fileDate, const MailFacts& facts) {
    const QString product = escaped(facts.productName);
    // Every value is escaped, including the banner URL inside the src attribute. The product name
    // is escaped once and used three times: in the alt text, in the sentence and in the
    // application paragraph.
    return QStringLiteral("<p><img src=\"") + escaped(facts.bannerUrl) +
           QStringLiteral("\" alt=\"") + product + QStringLiteral("\"></p>") +
           QStringLiteral("<p>Gidday</p>") +
           QStringLiteral("<p>Please find attached log files generated at ") + escaped(fileDate) +
           QStringLiteral(" by ") + product + QStringLiteral(" from ") +
           escaped(facts.companyName) + QStringLiteral(".</p>") +
           QStringLiteral("<p>Kind regards</p>") + QStringLiteral("<p>") +
           escaped(ProperCase(facts.userName)) + QStringLiteral("</p>") +
           QStringLiteral("<p><b>Application Information</b>") +
           QStringLiteral("<br>Application Name: ") + product +
           QStringLiteral("<br>Application Version: ") + escaped(facts.version) +
           QStringLiteral("<p><b>System Information</b>") +
           QStringLiteral("<br>Sent from the computer: ") + escaped(facts.computerName) +
           QStringLiteral("<br>In the domain: ") + escaped(facts.domainName) +
           QStringLiteral("<br>With the IP Address: ") + escaped(facts.ipAddress) +
           QStringLiteral("</p>");
}

platform::mail::Message SupportMail(const QString& logPath, const QString& fileDate,
                                    const QString& to, const QString& from,
                                    const MailFacts& facts) {
    platform::mail::Message message;
    message.from = from;
    message.to = to;
    message.subject = SupportMailSubject(logPath, facts.productName);
    message.htmlBody = SupportMailBody(fileDate, facts);
    // The companion path is derived from the log's own file name, and MimeType is asked separately
    // for each path, so the log and its companion can carry different types.
    const QString companion = CompanionPath(logPath);
    message.attachments = {{logPath, MimeType(logPath)}, {companion, MimeType(companion)}};
    return message;
}

QString MailServerSetting() {
    return mailSetting(settings::key::MailServer);
}

QString MailSender() {
    const QString from = mailSetting(settings::key::MailFrom);
    if (!from.isEmpty())
        return from;
    // With no sender in the settings, the address is built from the login name and the host name,
    // and an empty host name is replaced by "localhost".
    QString host = platform::machine::hostName();
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    return platform::machine::userName() + QLatin1Char('@') + host;
}

} // namespace logviewer
