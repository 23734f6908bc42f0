#include "logs_fixture.h"
#include "logviewer/support_mail.h"
#include "platform/mail.h"
#include "platform/run_error.h"
#include "platform/testing/env_guard.h"
#include "platform/testing/hostile_files.h"
#include "platform/testing/smtp_peers.h"

#include <QElapsedTimer>
#include <QJsonArray>

namespace {

using logs_test::SilentPort;
using logs_test::SmtpSink;

logviewer::MailFacts sampleFacts() {
    logviewer::MailFacts facts;
    facts.productName = QStringLiteral("Quorvane");
    facts.companyName = QStringLiteral("Velmora Software");
    facts.version = QStringLiteral("2026.1.0.1");
    facts.userName = QStringLiteral("ADMIN USER");
    facts.computerName = QStringLiteral("desk<1>");
    facts.domainName = QStringLiteral("example.test");
    facts.ipAddress = QStringLiteral("192.0.2.7");
    facts.bannerUrl = QStringLiteral("https://www.example.test/images/banner.jpg");
    return facts;
}

// Every byte value, so that any re-encoding of an attachment shows.
QByteArray allBytes(char first) {
    QByteArray bytes;
    bytes.append(first);
    for (int i = 0; i < 512; ++i)
        bytes.append(char(i % 256));
    return bytes;
}

TEST(SupportMailText, ProperCaseSubjectAndTheSevenPiecesInOrder) {
    const std::pair<const char*, const char*> names[] = {{"ADMIN USER", "Admin User"},
                                                         {"mary o'neil", "Mary O'neil"},
                                                         {"jSMITH", "Jsmith"},
                                                         {"", ""}};
    for (const auto& [name, proper] : names)
        EXPECT_EQ(logviewer::ProperCase(QString::fromLatin1(name)), QString::fromLatin1(proper));

    EXPECT_EQ(logviewer::SupportMailSubject(QStringLiteral("/l/QV-Error-20260102-090000.log"),
                                            QStringLiteral("Quorvane")),
              QStringLiteral("Quorvane - Error Log"));
    EXPECT_EQ(logviewer::SupportMailSubject(QStringLiteral("/Errors/QV-Session-1.log"),
                                            QStringLiteral("Quorvane")),
              QStringLiteral("Quorvane - Session Log"));

    EXPECT_EQ(logviewer::SupportMailBody(QStringLiteral("2026/01/02 09:00:00"), sampleFacts()),
              QStringLiteral(
                  "<p><img src=\"https://www.example.test/images/banner.jpg\" alt=\"Quorvane\"></p>"
                  "<p>Gidday</p>"
                  "<p>Please find attached log files generated at 2026/01/02 09:00:00 by Quorvane "
                  "from Velmora Software.</p>"
                  "<p>Kind regards</p>"
                  "<p>Admin User</p>"
                  "<p><b>Application Information</b><br>Application Name: Quorvane"
                  "<br>Application Version: 2026.1.0.1"
                  "<p><b>System Information</b><br>Sent from the computer: desk&lt;1&gt;"
                  "<br>In the domain: example.test<br>With the IP Address: 192.0.2.7</p>"));
}

class SupportMailTest : public logs_test::LogsTest {};

TEST_F(SupportMailTest, AnSmtpServerReceivesTheLogAndItsCompanionByteForByte) {
    SmtpSink server;
    ASSERT_GT(server.port(), 0) << "the test SMTP server did not start";
    struct Case {
        const char* log;
        const char* companion;
        const char* companionType;
        const char* subject;
    };
    const Case cases[] = {
        {"QV-Error-20260102-090000.log", "QV-Error-20260102-090000.bmp", "image/bmp",
         "Quorvane - Error Log"},
        {"QV-Session-20260103-080000.log", "QV-Session-20260103-080000.rtf", "application/rtf",
         "Quorvane - Session Log"},
    };
    const QByteArray logText = "Error Number: 53\r\nDescription: File not found\r\n";
    for (const Case& c : cases) {
        writeFile(logPath(QString::fromLatin1(c.log)), logText);
        writeFile(logPath(QString::fromLatin1(c.companion)), allBytes(c.companion[3]));
    }
    for (const Case& c : cases) {
        const platform::mail::Message message = logviewer::SupportMail(
            logPath(QString::fromLatin1(c.log)), QStringLiteral("2026/01/02 09:00:00"),
            QStringLiteral("support@example.test"), QStringLiteral("admin@desk.example.test"),
            sampleFacts());
        platform::mail::send(server.url(), message, 10000);
    }
    const QList<QJsonObject> received = server.messages(2);
    ASSERT_EQ(received.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.log);
        const QJsonObject mail = received[i];
        const QJsonObject headers = mail[QStringLiteral("headers")].toObject();
        EXPECT_EQ(mail[QStringLiteral("mail_from")].toString(),
                  QStringLiteral("admin@desk.example.test"));
        EXPECT_EQ(mail[QStringLiteral("rcpt_tos")].toArray(),
                  QJsonArray({QStringLiteral("support@example.test")}));
        EXPECT_EQ(headers[QStringLiteral("Subject")].toString(), QString::fromLatin1(c.subject));
        EXPECT_TRUE(headers[QStringLiteral("To")].toString().contains(
            QStringLiteral("support@example.test")));
        EXPECT_TRUE(
            QDateTime::fromString(headers[QStringLiteral("Date")].toString(), Qt::RFC2822Date)
                .isValid())
            << headers[QStringLiteral("Date")].toString().toStdString();
        EXPECT_TRUE(headers[QStringLiteral("Message-ID")].toString().endsWith(
            QStringLiteral("@desk.example.test>")));
        EXPECT_EQ(mail[QStringLiteral("html")].toString(),
                  logviewer::SupportMailBody(QStringLiteral("2026/01/02 09:00:00"), sampleFacts()));

        const QJsonArray attachments = mail[QStringLiteral("attachments")].toArray();
        ASSERT_EQ(attachments.size(), 2);
        const QJsonObject log = attachments[0].toObject();
        const QJsonObject companion = attachments[1].toObject();
        EXPECT_EQ(log[QStringLiteral("filename")].toString(), QString::fromLatin1(c.log));
        EXPECT_EQ(log[QStringLiteral("type")].toString(), QStringLiteral("text/plain"));
        EXPECT_EQ(QByteArray::fromBase64(log[QStringLiteral("data")].toString().toLatin1()),
                  logText);
        EXPECT_EQ(companion[QStringLiteral("filename")].toString(),
                  QString::fromLatin1(c.companion));
        EXPECT_EQ(companion[QStringLiteral("type")].toString(),
                  QString::fromLatin1(c.companionType));
        EXPECT_EQ(QByteArray::fromBase64(companion[QStringLiteral("data")].toString().toLatin1()),
                  allBytes(c.companion[3]));
    }
}

TEST_F(SupportMailTest, RefusedAndSilentServersAreRunErrorsWithinTheTimeOut) {
    writeFile(logPath(QStringLiteral("QV-Session-1.log")), "log");
    writeFile(logPath(QStringLiteral("QV-Session-1.rtf")), "{\\rtf1}");
    const platform::mail::Message message = logviewer::SupportMail(
        logPath(QStringLiteral("QV-Session-1.log")), QString(),
        QStringLiteral("support@example.test"), QStringLiteral("me@example.test"), sampleFacts());
    struct Case {
        bool listening;
        const char* says;
    };
    for (const Case& c :
         {Case{false, "refused the connection"}, Case{true, "did not answer within 1 seconds"}}) {
        SCOPED_TRACE(c.says);
        const SilentPort port(c.listening);
        QElapsedTimer clock;
        clock.start();
        try {
            platform::mail::send(port.url(), message, 1000);
            ADD_FAILURE() << "sent to a server that cannot take it";
        } catch (const RunError& error) {
            EXPECT_EQ(error.number(), err::NetworkFailure);
            EXPECT_TRUE(error.description().contains(QString::fromLatin1(c.says)))
                << error.description().toStdString();
            EXPECT_TRUE(error.description().contains(port.url()));
        }
        EXPECT_LT(clock.elapsed(), 15000) << "the time-out bounds the wait";
    }
}

TEST_F(SupportMailTest, ALoginOfNetrcNeverTravelsInClear) {
    writeFile(logPath(QStringLiteral("QV-Session-1.log")), "log");
    writeFile(logPath(QStringLiteral("QV-Session-1.rtf")), "{\\rtf1}");
    const platform::mail::Message message = logviewer::SupportMail(
        logPath(QStringLiteral("QV-Session-1.log")), QString(),
        QStringLiteral("support@example.test"), QStringLiteral("me@example.test"), sampleFacts());
    platform::testing::EnvGuard userHome("HOME", home(QStringLiteral("user")));
    ASSERT_TRUE(QDir().mkpath(home(QStringLiteral("user"))));
    const QString netrc = home(QStringLiteral("user/.netrc"));
    struct Case {
        const char* name;
        QByteArray netrc; // empty: no file
        bool sent;
    };
    const Case cases[] = {
        {"a login for the server", "machine 127.0.0.1 login me password secret\n", false},
        {"a default login", "default login me password secret\n", false},
        {"a login for another server", "machine mail.example.test login me password s\n", true},
        {"no netrc", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(netrc);
        if (!c.netrc.isEmpty())
            writeFile(netrc, c.netrc);
        // A careless server: it offers AUTH but no STARTTLS.
        const SmtpSink server(true);
        ASSERT_GT(server.port(), 0) << "the test SMTP server did not start";
        try {
            platform::mail::send(server.url(), message, 10000);
            EXPECT_TRUE(c.sent);
        } catch (const RunError& error) {
            EXPECT_FALSE(c.sent) << error.description().toStdString();
            EXPECT_TRUE(error.description().contains(
                QStringLiteral("offers no encrypted connection (STARTTLS)")))
                << error.description().toStdString();
        }
        EXPECT_EQ(server.messages(c.sent ? 1 : 0, c.sent ? 10000 : 0).size(), c.sent ? 1 : 0);
        EXPECT_TRUE(server.logins().isEmpty()) << "no login was given in clear";
    }

    // A netrc that is a named pipe would leave the transport waiting for ever.
    ASSERT_TRUE(platform::testing::makeHostile(platform::testing::Hostile::NamedPipe, netrc));
    try {
        platform::mail::send(SilentPort(false).url(), message, 1000);
        ADD_FAILURE() << "sent";
    } catch (const RunError& error) {
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("The netrc file ") + netrc))
            << error.description().toStdString();
    }
}

TEST_F(SupportMailTest, AttachmentNamesCannotAddHeadersAndOnlyFilesAreAttached) {
    const SmtpSink server;
    ASSERT_GT(server.port(), 0) << "the test SMTP server did not start";
    const QString hostileName = QStringLiteral("QV-Session-1\r\nX-Injected: yes\r\n\"q\\.log");
    writeFile(logPath(hostileName), "log");
    platform::mail::Message message;
    message.from = QStringLiteral("me@example.test");
    message.to = QStringLiteral("support@example.test");
    message.subject = QStringLiteral("Names");
    message.attachments = {{logPath(hostileName), QStringLiteral("text/plain")}};
    platform::mail::send(server.url(), message, 10000);
    const QList<QJsonObject> received = server.messages(1);
    ASSERT_EQ(received.size(), 1);
    EXPECT_FALSE(
        received[0][QStringLiteral("headers")].toObject().contains(QStringLiteral("X-Injected")));
    const QJsonArray attachments = received[0][QStringLiteral("attachments")].toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].toObject()[QStringLiteral("filename")].toString(),
              QStringLiteral("QV-Session-1__X-Injected: yes___q_.log"));
    EXPECT_EQ(QByteArray::fromBase64(
                  attachments[0].toObject()[QStringLiteral("data")].toString().toLatin1()),
              QByteArray("log"));

    for (const auto& hostile : platform::testing::HostileFiles) {
        SCOPED_TRACE(hostile.name);
        const QString path = logPath(QStringLiteral("QV-Session-2.log"));
        ASSERT_TRUE(platform::testing::makeHostile(hostile.kind, path));
        message.attachments = {{path, QStringLiteral("text/plain")}};
        try {
            platform::mail::send(server.url(), message, 10000);
            ADD_FAILURE() << "sent";
        } catch (const RunError& error) {
            EXPECT_TRUE(error.description().startsWith(QStringLiteral("The file to attach ") +
                                                       path + QLatin1Char(' ')));
            EXPECT_TRUE(error.description().contains(QLatin1String(hostile.says)))
                << error.description().toStdString();
        }
    }
    EXPECT_EQ(server.messages(1).size(), 1) << "nothing more was sent";
}

TEST_F(SupportMailTest, BadInputIsRefusedBeforeAnythingIsSent) {
    writeFile(logPath(QStringLiteral("QV-Error-1.log")), "log"); // its screenshot is missing
    platform::mail::Message message = logviewer::SupportMail(
        logPath(QStringLiteral("QV-Error-1.log")), QString(),
        QStringLiteral("support@example.test"), QStringLiteral("me@example.test"), sampleFacts());
    const SilentPort refused(false);
    struct Case {
        const char* server;
        const char* to;
        int number;
    };
    const Case cases[] = {
        {"", "support@example.test", err::InvalidProcedureCall},
        {"http://mail.example.test", "support@example.test", err::InvalidProcedureCall},
        {"smtp://me:secret@mail.example.test", "support@example.test", err::InvalidProcedureCall},
        {nullptr, "support@example.test\r\nBcc: someone@example.test", err::InvalidProcedureCall},
        {nullptr, "not an address", err::InvalidProcedureCall},
        {nullptr, "support@example.test", err::FileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        message.to = QString::fromLatin1(c.to);
        const QString server = c.server ? QString::fromLatin1(c.server) : refused.url();
        try {
            platform::mail::send(server, message, 1000);
            ADD_FAILURE() << "sent";
        } catch (const RunError& error) {
            EXPECT_EQ(error.number(), c.number) << error.description().toStdString();
        }
    }
    EXPECT_EQ(platform::mail::serverUrl(QStringLiteral(" mail.example.test ")),
              QStringLiteral("smtp://mail.example.test"));
    EXPECT_EQ(platform::mail::serverUrl(QStringLiteral("smtps://mail.example.test:465")),
              QStringLiteral("smtps://mail.example.test:465"));
}

} // namespace
