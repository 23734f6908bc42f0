/*
 * Tests the session log's header, summary and footer writers against one shared output pane, using
 * the fixture's records of dialogs asked, pointer changes, settings file and clock. Local TCP
 * servers take the place of the update feed and the address-echo page. LocalWebServer answers and
 * records requests, SilentServer accepts connections and never replies, and closedPort gives a
 * port nothing listens on. TestHost hands the writers the pane, collects their status texts and
 * supplies session facts built by demoSession. SessionLogTest swaps in a stopwatch that advances
 * 1234 ms per reading and a program end that throws, and restores both in TearDown.
 */
#include "diagnostics/probes.h"
#include "diagnostics/session_log.h"
#include "platform/program_info.h"
#include "records_fixture.h"
#include "settings/server_addresses.h"
#include "spine/memory_status.h"
#include "spine/stopwatch.h"
#include "spine/traced.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBlock>
#include <functional>
#include <gmock/gmock.h>
#include <memory>

namespace {

using namespace records_test;
using ::testing::HasSubstr;
using ::testing::Not;

// Both rules are 80 characters wide. The header, summary and footer checks compare whole lines
// against them, so a change of rule width in the writers breaks every such comparison.
const QString EqualsRule = QString(80, QLatin1Char('='));
const QString DashRule = QString(80, QLatin1Char('-'));

// A small HTTP server on 127.0.0.1 that answers the connection check and the
// address-echo page, and keeps the requests it saw. It runs on the test's
// thread: the synchronous GET processes its events while it waits.
class LocalWebServer {
public:
    // Port 0 lets the system pick a free port, which base reads back through serverPort; whether
    // listen succeeded is checked in SessionLogTest::SetUp through listening().
    LocalWebServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        // Drains every pending connection on each signal, since several may queue behind one
        // newConnection. Each socket gets its own shared buffer, so a request that arrives in
        // pieces is joined before it is answered.
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    // A GET carries no body, so the blank line ending the headers marks a whole
                    // request; until it arrives, reads only accumulate.
                    if (buffer->contains("\r\n\r\n"))
                        answer(socket, *buffer);
                });
                // With the socket as context object the connection dies with the socket, and
                // deleteLater frees each socket once the client or the server closes it.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    bool listening() const { return server_.isListening(); }
    // The trailing slash lets settings append a page name, as useSettings does with "ip".
    QString base() const {
        return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort());
    }

    // Raw request bytes, headers included, in arrival order; the footer test reads the first to
    // check the connection-check GET and its Ranges header.
    QList<QByteArray> requests;
    std::function<void()> onRequest; // called as each request arrives

private:
    // Records the request and runs onRequest before any reply is written, so the hook sees state
    // at the instant of the request. The path is the second space-separated token, so "GET /ip
    // HTTP/1.1" gives "/ip"; a request with fewer tokens yields an empty path and a 404.
    void answer(QTcpSocket* socket, const QByteArray& request) {
        requests.append(request);
        if (onRequest)
            onRequest();
        const QByteArray path = request.split(' ').value(1);
        QByteArray status = "200 OK";
        QByteArray body;
        if (path == "/changelogs/ping.txt")
            body = "pong\n";
        else if (path == "/ip")
            body = "<html><body>Current IP Address: 203.0.113.7</body></html>";
        else
            status = "404 Not Found";
        // Content-Length plus Connection: close let the client finish reading without waiting for
        // more; a 404 sends length 0 and no body.
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Qt sends bytes still buffered by write before closing, so the reply is not cut off.
        socket->disconnectFromHost();
    }

    QTcpServer server_;
};

// A server that takes connections and never answers.
class SilentServer {
public:
    // Whatever arrives is appended to received, so a test can see which paths were requested even
    // though no answer is ever sent.
    SilentServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { received += socket->readAll(); });
        });
    }
    QString base() const {
        return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort());
    }
    QByteArray received;

private:
    QTcpServer server_;
};

// A port nothing listens on.
quint16 closedPort() {
    // Binds a free port and releases it at once; a connection to the returned port is then refused
    // rather than left waiting, unless something else claims the port in between.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// accpac returns facts by value on each call, so tests set facts before calling a writer. Left
// default-constructed, facts give no session section in the footer test's expectations.
class TestHost final : public SessionLogHost {
public:
    explicit TestHost(OutputPane& pane) : pane_(pane) {}
    void setStatus(const QString& text) override { statuses.append(text); }
    OutputPane& pane() override { return pane_; }
    AccpacFacts accpac() const override { return facts; }

    AccpacFacts facts;
    QStringList statuses;

private:
    OutputPane& pane_;
};

// A signonId of 0 gives a session that is opened but not signed on; the footer test then expects
// empty product and database series lines.
AccpacFacts demoSession(bool remote, int signonId = 7) {
    AccpacFacts facts;
    facts.opened = true;
    facts.signonId = signonId;
    facts.companyName = QStringLiteral("Sample Company Inc.");
    facts.companyId = QStringLiteral("SAMINC");
    facts.userId = QStringLiteral("ADMIN");
    facts.sessionDate = QDate(2024, 1, 31);
    facts.version = QStringLiteral("6.5");
    facts.productSeries = 4;
    facts.databaseSeries = 2;
    facts.programsPath = QStringLiteral("/opt/accpac");
    facts.sharedDataPath = QStringLiteral("/srv/accpac/shared");
    facts.remote = remote;
    facts.serverName = QStringLiteral("dbhost");
    return facts;
}

class SessionLogTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        ASSERT_TRUE(web_.listening());
        // Any path that would end the program raises an exception instead, failing the test rather
        // than exiting; the previous handler is kept for TearDown.
        previousEnd_ = modErrorHandler::SetProgramEnd([] { throw std::runtime_error("ended"); });
        ProgramValues& values = program();
        values.activationTime = QStringLiteral("00:00:01.250");
        values.startupTime = QStringLiteral("00:00:02.500");
        values.excelVersion = QStringLiteral("7.4");
        values.outlookVersion = QStringLiteral("Not installed");
        values.accessVersion = QStringLiteral("Not installed");
        values.wordVersion = QStringLiteral("7.4");
        // Clearing the SQL Server version makes the footer write "Not installed" for it, as the
        // footer test expects.
        values.sqlServerVersion.clear();
        values.pervasiveVersion = QStringLiteral("13.30");
        // The program's own stopwatch is kept so TearDown can put it back.
        savedWatch_ = std::move(values.stopWatch);
        // A millisecond clock that moves on by 1234 ms at every reading.
        values.stopWatch = std::make_unique<CStopWatch>([this] { return ticks_ += 1234; });
    }
    // Restores in the reverse order of SetUp, before the base fixture tears down.
    void TearDown() override {
        program().stopWatch = std::move(savedWatch_);
        modErrorHandler::SetProgramEnd(previousEnd_);
        RecordsTest::TearDown();
    }

    // IPEcho always points at the local server's ip page, so only the update feed varies between
    // calls. An empty logTimers writes "LogTimers=" with no value.
    void useSettings(const QString& logTimers, const QString& updateFeed) {
        writeSettings(QStringLiteral("[Options]\r\nLogTimers=%1\r\n[Servers]\r\nUpdateFeed=%2\r\n"
                                     "IPEcho=%3ip\r\nWebsite=https://www.example.test/\r\n")
                          .arg(logTimers, updateFeed, web_.base())
                          .toUtf8());
    }

    // The pane's paragraph whose text starts with the given text.
    QTextBlock paragraph(const QString& start) const {
        // Returns the first match in document order, or an invalid block if none matches, which
        // callers check with isValid.
        for (QTextBlock block = document_.begin(); block.isValid(); block = block.next())
            if (block.text().startsWith(start))
                return block;
        return {};
    }

    LocalWebServer web_;
    qint64 ticks_ = 0;
    std::unique_ptr<CStopWatch> savedWatch_;
    modErrorHandler::ProgramEnd previousEnd_;
};

// Builds the exact pane text expected right after LogHeader. The session-date line goes through
// the same GeneralDate formatter as the writer, so only the moment must agree, not the format.
QString header(bool timers) {
    QString text = EqualsRule + CrLf + QStringLiteral("Quorvane Session Log: Version: 2026.1.0.") +
                   QString::number(program_info::revision()) + CrLf + EqualsRule + CrLf +
                   QStringLiteral("Session Date\t\t\t: ") +
                   modErrorHandler::GeneralDate(QDateTime(QDate(2024, 1, 31), QTime(14, 25, 30))) +
                   CrLf + DashRule + CrLf;
    // The timing lines carry the activation and startup values set in SetUp.
    if (timers)
        text += QStringLiteral("Activation Time\t\t\t: 00:00:01.250 (hh:mm:ss)\r\n") + DashRule +
                CrLf + QStringLiteral("Startup Time\t\t\t: 00:00:02.500 (hh:mm:ss)\r\n") +
                DashRule + CrLf;
    return text;
}

// The header is the whole pane after LogHeader; its timing lines appear only
// when "LogTimers" reads exactly "1"; the summary is two rules with the
// elapsed time between them only then.
TEST_F(SessionLogTest, HeaderAndSummaryFollowLogTimers) {
    // Matches two-digit hour, minute and second fields with three-digit milliseconds, anchored to
    // one whole line.
    const QRegularExpression elapsed(
        QStringLiteral("^Elapsed Time\t\t\t: \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\(hh:mm:ss\\)$"));
    struct Case {
        QString setting;
        bool timers;
    };
    // Only the exact text "1" turns timers on: an empty value, "0" and "yes" all leave them off.
    for (const Case& c : {Case{QString(), false}, Case{QStringLiteral("0"), false},
                          Case{QStringLiteral("1"), true}, Case{QStringLiteral("yes"), false}}) {
        SCOPED_TRACE(c.setting.toStdString());
        useSettings(c.setting, web_.base());
        TestHost host(pane_);
        // The leftover line checks that LogHeader rewrites the pane, since the pane must then
        // equal the header exactly.
        pane_.insert(QStringLiteral("left over from an earlier activation\r\n"));

        modLogging::LogHeader(host);
        EXPECT_EQ(pane_.plainText(), header(c.timers));
        EXPECT_EQ(host.statuses, QStringList({QStringLiteral("Logging Header Information ..."),
                                              QStringLiteral("Ready")}));

        pane_.insert(QStringLiteral("Total Rows\t\t: 12\r\n"));
        modLogging::LogSummary(host);
        // Splits what follows the header. Without timers the rest is "Total Rows\t\t: 12", dash
        // rule, dash rule and a trailing CrLf, giving 4 parts, the last empty; with timers the
        // elapsed line sits between the rules, giving 5.
        const QStringList summary = pane_.plainText().mid(header(c.timers).size()).split(CrLf);
        ASSERT_EQ(summary.size(), c.timers ? 5 : 4) << summary.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(summary[1], DashRule);
        if (c.timers) {
            EXPECT_TRUE(elapsed.match(summary[2]).hasMatch()) << summary[2].toStdString();
        }
        EXPECT_EQ(summary[summary.size() - 2], DashRule);
        EXPECT_EQ(summary.last(), QString());
    }
    // The title block is bold at 10 points in the whole box's font, Arial.
    const QTextBlock title = paragraph(QStringLiteral("Quorvane Session Log"));
    ASSERT_TRUE(title.isValid());
    EXPECT_EQ(title.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(title.begin().fragment().charFormat().fontPointSize(), 10.0);
    EXPECT_EQ(document_.defaultFont().families().value(0), QStringLiteral("Arial"));
    EXPECT_NE(
        paragraph(QStringLiteral("Session Date")).begin().fragment().charFormat().fontWeight(),
        QFont::Bold);
}

// The footer's sections for a demo company, with and without the network,
// with an opened local or remote session or none; the files saved.
TEST_F(SessionLogTest, FooterReportsTheRunAndSavesBothFiles) {
    enum class Network { Up, ClosedPort };
    enum class Session { None, Local, Remote, NotSignedOn };
    struct Case {
        const char* name;
        bool timers;
        Network network;
        Session session;
    };
    const std::vector<Case> cases = {
        {"connected, local session", false, Network::Up, Session::Local},
        {"timers, no connection, remote session", true, Network::ClosedPort, Session::Remote},
        {"no session", false, Network::Up, Session::None},
        {"opened without sign-on", true, Network::ClosedPort, Session::NotSignedOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the folder makes every case prove that saving creates it again.
        QDir(program().logsFolder).removeRecursively(); // created again when saving
        // Cleared so the network check below sees only this case's requests.
        web_.requests.clear();
        useSettings(c.timers ? QStringLiteral("1") : QStringLiteral("0"),
                    c.network == Network::Up
                        ? web_.base()
                        : QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()));
        TestHost host(pane_);
        switch (c.session) {
        case Session::None:
            break;
        case Session::Local:
            host.facts = demoSession(false);
            break;
        case Session::Remote:
            host.facts = demoSession(true);
            break;
        case Session::NotSignedOn:
            host.facts = demoSession(false, 0);
            break;
        }
        // The moment is fixed in each case so the file names checked below are the same every
        // time.
        now_ = QDateTime(QDate(2024, 1, 31), QTime(14, 25, 30));
        step_ = 0;

        modLogging::LogHeader(host);
        modLogging::LogFooter(host);

        EXPECT_TRUE(dialogs_.asked.isEmpty()) << dialogs_.asked.value(0).text.toStdString();
        const QString text = pane_.plainText();
        const QStringList lines = text.split(CrLf);
        const auto has = [&](const QString& line) { return lines.contains(line); };

        // Sections in order; every heading but the first after an empty line.
        QStringList headings;
        // The first heading follows the header's dash rule and every later one an empty line;
        // lines[i - 1] is valid because header lines always precede the first heading.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].startsWith(QStringLiteral("== "))) {
                headings << lines[i];
                const QString before = headings.size() > 1 ? QString() : DashRule;
                EXPECT_EQ(lines[i - 1], before) << lines[i].toStdString();
            }
        }
        QStringList expectedHeadings = {
            QStringLiteral("== Software Details =="), QStringLiteral("== Computer Details =="),
            QStringLiteral("== Memory Details =="), QStringLiteral("== Connection Details ==")};
        // The session section appears only when the host supplies an opened session.
        if (c.session != Session::None)
            expectedHeadings << QStringLiteral("== ACCPAC Details ==");
        expectedHeadings << QStringLiteral("== Database Details ==")
                         << QStringLiteral("== Crystal Details ==")
                         << QStringLiteral("== MS Office Details ==");
        EXPECT_EQ(headings, expectedHeadings);

        EXPECT_TRUE(has(QStringLiteral("Product Name\t\t: Quorvane")));
        EXPECT_TRUE(has(QStringLiteral("Executable\t\t\t: quorvane")));
        EXPECT_TRUE(has(QStringLiteral("Logs Folder\t\t\t: ") + program().logsFolder));
        EXPECT_TRUE(has(QStringLiteral("Acronym\t\t\t: QV")));
        EXPECT_TRUE(has(QStringLiteral("Physical Memory")));
        EXPECT_TRUE(has(QStringLiteral("Pagefile Memory")));
        // The expected load comes from the same memoryStatus object the footer reads, so both
        // figures agree.
        EXPECT_TRUE(has(QStringLiteral("Memory Load\t\t: ") +
                        QString::number(program().memoryStatus->Load()) + QStringLiteral("%")));
        EXPECT_TRUE(has(QStringLiteral("MS-SQL Version\t\t: Not installed")));
        EXPECT_TRUE(has(QStringLiteral("Pervasive Version\t\t: 13.30")));
        EXPECT_TRUE(has(QStringLiteral("Excel Version\t\t\t: 7.4")));
        EXPECT_TRUE(has(QStringLiteral("Word Version\t\t\t: 7.4")));

        if (c.network == Network::Up) {
            ASSERT_FALSE(web_.requests.isEmpty());
            EXPECT_THAT(web_.requests.first().toStdString(),
                        HasSubstr("GET /changelogs/ping.txt HTTP/1.1\r\n"));
            EXPECT_THAT(web_.requests.first().toStdString(), HasSubstr("Ranges: bytes:0-\r\n"));
            EXPECT_TRUE(has(QStringLiteral("External IP Address\t\t: 203.0.113.7")));
        } else {
            // The echo page stays unrequested even though IPEcho points at a live server, so a
            // failed connection check alone decides the external address line.
            EXPECT_TRUE(web_.requests.isEmpty()); // the echo page is not asked either
            EXPECT_TRUE(has(QStringLiteral("External IP Address\t\t: No network connection")));
        }
        // The machine's own address, as the error log shows it, whether or
        // not the maker's site answers.
        EXPECT_TRUE(has(QStringLiteral("IP Address\t\t\t: ") + modLogging::IPAddressText()));

        if (c.session != Session::None) {
            const bool signedOn = c.session != Session::NotSignedOn;
            EXPECT_TRUE(has(QStringLiteral("Company Name\t\t: Sample Company Inc.")));
            EXPECT_TRUE(has(QStringLiteral("Company ID\t\t\t: SAMINC")));
            EXPECT_TRUE(has(QStringLiteral("User\t\t\t\t: ADMIN")));
            EXPECT_TRUE(has(QStringLiteral("Session Date\t\t\t: 31/01/2024")));
            EXPECT_TRUE(has(QStringLiteral("Version\t\t\t: 6.5")));
            EXPECT_TRUE(has(signedOn ? QStringLiteral("Product Series\t\t: Corporate Series")
                                     : QStringLiteral("Product Series\t\t: ")));
            EXPECT_TRUE(has(signedOn ? QStringLiteral("Database Series\t\t: Microsoft SQL")
                                     : QStringLiteral("Database Series\t\t: ")));
            EXPECT_TRUE(has(QStringLiteral("Shared Data Path\t\t: /srv/accpac/shared")));
            const bool remote = c.session == Session::Remote;
            EXPECT_TRUE(has(remote ? QStringLiteral("Remote Connection\t\t: Yes")
                                   : QStringLiteral("Remote Connection\t\t: No")));
            // The server name line appears exactly when the session is remote.
            EXPECT_EQ(has(QStringLiteral("Server Name\t\t\t: dbhost")), remote);
        }
        // This status is expected in every case, with or without a session.
        EXPECT_TRUE(host.statuses.contains(QStringLiteral("Logging ACCPAC Details ...")));

        // Matches a dash rule, the logging time with optional milliseconds, then the closing
        // equals rule.
        const QRegularExpression loggingTime(
            QStringLiteral("\r\n-{80}\r\nLogging Time\t\t\t: \\d\\d:\\d\\d:\\d\\d(\\.\\d{3})? "
                           "\\(hh:mm:ss\\)\r\n={80}"));
        EXPECT_EQ(loggingTime.match(text).hasMatch(), c.timers);
        // Checked separately so that a malformed logging-time line cannot pass in the cases
        // without timers.
        EXPECT_EQ(text.contains(QStringLiteral("Logging Time")), c.timers);
        EXPECT_TRUE(
            text.endsWith(EqualsRule + CrLf +
                          QStringLiteral("This Session Log was created by Quorvane from Velmora "
                                         "Software\r\nWebsite: https://www.example.test/\r\n") +
                          EqualsRule));

        // Both files, named from the moment of saving, in the created folder.
        const QString base = program().logsFolder + QStringLiteral("/QV-Session-20240131-142530");
        // The saved log must equal the pane's whole record, not only the current pane text.
        const QByteArray saved = readAll(base + QStringLiteral(".log"));
        // The session's record: the pane's title block, what earlier cases of
        // this one pane wrote after theirs, then this case's lines.
        EXPECT_EQ(saved, pane_.recordText().toUtf8());
        EXPECT_TRUE(saved.endsWith(text.right(400).toUtf8()));
        EXPECT_TRUE(saved.endsWith(EqualsRule.toLatin1()));
        // The file ends on the rule with no newline, and every line feed belongs to a CrLf pair,
        // so no bare LF is written.
        EXPECT_FALSE(saved.endsWith("\n"));
        EXPECT_EQ(saved.count("\n"), saved.count("\r\n"));
        EXPECT_TRUE(readAll(base + QStringLiteral(".rtf")).startsWith("{\\rtf1"));
    }
}

// Every activation writes the pane anew, but the saved log keeps what the
// whole session wrote: the latest title block, then every block in order
// (an error report among them), then the footer.
TEST_F(SessionLogTest, SavedLogKeepsEveryBlockThoughThePaneIsWrittenAnew) {
    // A closed update port keeps the footer from waiting on the network.
    useSettings(QStringLiteral("0"), QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()));
    TestHost host(pane_);
    now_ = QDateTime(QDate(2024, 1, 31), QTime(14, 25, 30));
    step_ = 0;

    modLogging::LogHeader(host);
    pane_.insert(QStringLiteral("Filter one\r\n"));
    modLogging::LogSummary(host);
    modLogging::LogHeader(host); // back from a maintenance screen
    pane_.insert(QStringLiteral("Snapshot kept\r\n"));
    // Text set directly on the pane, bypassing insert, must still reach the saved log in its
    // place.
    pane_.setPlainText(pane_.plainText() + QStringLiteral("Error report\r\n"));
    modLogging::LogHeader(host);
    modLogging::LogHeader(host); // nothing written between two activations
    pane_.insert(QStringLiteral("Review applied\r\n"));
    modLogging::LogFooter(host);

    const QString pane = pane_.plainText();
    EXPECT_TRUE(pane.contains(QStringLiteral("Review applied")));
    EXPECT_FALSE(pane.contains(QStringLiteral("Filter one"))) << "the pane is written anew";

    const QString base = program().logsFolder + QStringLiteral("/QV-Session-20240131-142530");
    const QString saved = QString::fromUtf8(readAll(base + QStringLiteral(".log")));
    // Four LogHeader calls still leave one title block in the saved log.
    EXPECT_EQ(saved.count(QStringLiteral(" Session Log: Version: ")), 1);
    // Each line must be found after the previous one. std::max keeps the search point from moving
    // back to -1 when a line is missing, so the later lines are still checked.
    qsizetype at = saved.indexOf(QStringLiteral("Session Date"));
    for (const char* line : {"Filter one", "Snapshot kept", "Error report", "Review applied",
                             "== Software Details ==", "This Session Log was created by"}) {
        const qsizetype next = saved.indexOf(QString::fromLatin1(line), at);
        EXPECT_GT(next, at) << line << " in order";
        at = std::max(at, next);
    }
    EXPECT_TRUE(saved.endsWith(EqualsRule));
    const QByteArray rtf = readAll(base + QStringLiteral(".rtf"));
    for (const char* line : {"Filter one", "Snapshot kept", "Review applied"})
        EXPECT_TRUE(rtf.contains(line)) << line;
}

// A service that is down or silent costs Close at most the footer's network
// budget, under the wait cursor, and its line says so; nothing is asked and
// no error report lands in the log.
TEST_F(SessionLogTest, UnreachableServicesAreLinesOfTheLogNotErrors) {
    SilentServer silent;
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
    struct Case {
        const char* name;
        QString updateFeed;
        QString ipEcho;
        QString ipLine;
        QString externalLine;
    };
    const QString noConnection = QStringLiteral("No network connection");
    // A live update feed with a refused or silent echo page gives "Error" on the external line. A
    // silent update feed gives "No network connection", with the machine's own address still
    // written.
    const Case cases[] = {
        {"echo refused", web_.base(), refused, QString(), QStringLiteral("Error")},
        {"echo silent", web_.base(), silent.base(), QString(), QStringLiteral("Error")},
        // The machine's own address, whether or not the maker's site answers.
        {"update host silent", silent.base(), web_.base() + QStringLiteral("ip"),
         modLogging::IPAddressText(), noConnection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(QStringLiteral("[Options]\r\nLogTimers=0\r\n[Servers]\r\nUpdateFeed=%1\r\n"
                                     "IPEcho=%2\r\n")
                          .arg(c.updateFeed, c.ipEcho)
                          .toUtf8());
        // Pane and pointer record are reset so each case is judged on its own output.
        pane_.clear();
        screen_.pointer.clear();
        QList<bool> pointerAtRequest;
        // value(0) is false when nothing has been recorded yet, so a request sent before the wait
        // cursor is set counts as not busy.
        web_.onRequest = [&] { pointerAtRequest << screen_.pointer.value(0); };
        TestHost host(pane_);

        QElapsedTimer clock;
        clock.start();
        modLogging::LogFooter(host);
        // A hang guard: the old wait for a silent update host alone was 20 s.
        EXPECT_LT(clock.elapsed(), modLogging::FooterNetworkBudgetMs + 5000);

        EXPECT_TRUE(dialogs_.asked.isEmpty()) << dialogs_.asked.value(0).text.toStdString();
        const QString text = pane_.plainText();
        EXPECT_FALSE(text.contains(QStringLiteral("Error Number"))) << "no report in the log";
        const QStringList lines = text.split(CrLf);
        if (!c.ipLine.isEmpty()) {
            EXPECT_TRUE(lines.contains(QStringLiteral("IP Address\t\t\t: ") + c.ipLine));
        }
        EXPECT_TRUE(lines.contains(QStringLiteral("External IP Address\t\t: ") + c.externalLine));
        // The wait cursor is set once and restored once around the whole footer.
        EXPECT_EQ(screen_.pointer, (QList<bool>{true, false})) << "the wait cursor, then back";
        for (const bool busy : pointerAtRequest)
            EXPECT_TRUE(busy);
        web_.onRequest = nullptr;
    }
    // Across the cases the silent server received both the connection check and a GET of its root,
    // where the echo page points.
    EXPECT_TRUE(silent.received.contains("GET /changelogs/ping.txt "));
    EXPECT_TRUE(silent.received.contains("GET / "));
}

// Headings are bold; section lines at 200 twips, memory figures at 400.
TEST_F(SessionLogTest, FooterFormatsHeadingsAndIndents) {
    useSettings(QStringLiteral("0"), QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()));
    TestHost host(pane_);
    modLogging::LogHeader(host);
    modLogging::LogFooter(host);

    const auto boldOf = [](const QTextBlock& block) {
        return block.begin().fragment().charFormat().fontWeight() == QFont::Bold;
    };
    const auto twipsOf = [](const QTextBlock& block) {
        // Scaling by 15 turns the margin back into twips; qRound absorbs the fraction, so a margin
        // of about 13.33 gives 200 and about 26.67 gives 400.
        return qRound(block.blockFormat().leftMargin() * 15);
    };
    struct Case {
        const char* start;
        bool bold;
        int twips;
    };
    for (const Case& c : {Case{"== Software Details ==", true, 0}, Case{"Product Name", false, 200},
                          Case{"Physical Memory", false, 200}, Case{"Total Memory", false, 400},
                          Case{"== Memory Details ==", true, 0}, Case{"Word Version", false, 200},
                          Case{"This Session Log was created", true, 0}}) {
        const QTextBlock block = paragraph(QString::fromLatin1(c.start));
        ASSERT_TRUE(block.isValid()) << c.start;
        EXPECT_EQ(boldOf(block), c.bold) << c.start;
        EXPECT_EQ(twipsOf(block), c.twips) << c.start;
    }
}

// A logs folder that cannot be made is a run error of the saving step; the
// user is asked and nothing is saved.
TEST_F(SessionLogTest, UnwritableLogsFolderIsAnErrorOfTheSavingStep) {
    useSettings(QStringLiteral("0"), QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()));
    // An ordinary file named blocker makes any folder below it impossible to create.
    QFile blocker(home(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    program().logsFolder = home(QStringLiteral("blocker/Logs"));
    modErrorHandler::SetRecorder({}); // only the question
    // The queued answer ends the error question, which is checked to be the only dialog shown.
    dialogs_.answer(platform::Abort);
    TestHost host(pane_);

    modLogging::LogFooter(host);

    ASSERT_EQ(dialogs_.asked.size(), 1);
    EXPECT_THAT(dialogs_.asked[0].text.toStdString(),
                HasSubstr("Module/Function: Quorvane.frmMain.LogFooter"));
    EXPECT_THAT(dialogs_.asked[0].text.toStdString(), HasSubstr("Error Number: 76"));
    // The failed step leaves the logs folder uncreated.
    EXPECT_FALSE(QFileInfo::exists(program().logsFolder));
}

// The saved rich text, read back by a real RTF reader (unrtf, as HTML), shows
// the bold headings and the text.
TEST_F(SessionLogTest, SavedRichTextReadsBackInAnRtfReader) {
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    ASSERT_FALSE(unrtf.isEmpty()) << "unrtf is a test package (tools/setup/packages.sh)";
    useSettings(QStringLiteral("1"), QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()));
    TestHost host(pane_);
    host.facts = demoSession(true);
    modLogging::LogHeader(host);
    // Accented letters, braces, a backslash and the euro sign all need escaping in RTF; reading
    // them back as HTML entities proves they survive the round trip.
    pane_.insert(QStringLiteral("Café {crème} \\ 100 €\r\n"));
    modLogging::LogSummary(host);
    modLogging::LogFooter(host);

    const QString rtfPath =
        program().logsFolder + QStringLiteral("/QV-Session-20240131-142530.rtf");
    // The indents travel in the paragraph properties, in twips.
    const QByteArray rtf = readAll(rtfPath);
    // Paragraph indents are written as \li in twips, 200 for section lines and 400 for memory
    // figures, each paragraph's run at \fs20 and not bold.
    EXPECT_THAT(rtf.toStdString(), HasSubstr("\\pard\\li200\\f0 {\\fs20\\b0 Product Name\\tab"));
    EXPECT_THAT(rtf.toStdString(), HasSubstr("\\pard\\li400\\f0 {\\fs20\\b0 Total Memory\\tab"));
    QProcess reader;
    reader.start(unrtf, {QStringLiteral("--html"), rtfPath});
    ASSERT_TRUE(reader.waitForFinished(30000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QString html = QString::fromUtf8(reader.readAllStandardOutput());
    // Stripping the tags lets text that is split across HTML tags still match as plain text.
    const QString plain = QString(html).remove(QRegularExpression(QStringLiteral("<[^>]*>")));

    for (const char* heading :
         {"== Software Details ==", "== ACCPAC Details ==", "== MS Office Details =="})
        EXPECT_TRUE(QRegularExpression(QStringLiteral("<b>\\s*") +
                                       QRegularExpression::escape(QString::fromLatin1(heading)))
                        .match(html)
                        .hasMatch())
            << heading;
    EXPECT_THAT(html.toStdString(), HasSubstr("This Session Log was created by Quorvane"));
    EXPECT_THAT(html.toStdString(), HasSubstr("Caf&eacute; {cr&egrave;me} \\ 100 &euro;"));
    EXPECT_THAT(plain.toStdString(), HasSubstr("Server Name"));
    EXPECT_THAT(plain.toStdString(), HasSubstr("dbhost"));
    EXPECT_THAT(plain.toStdString(), HasSubstr("Product Name"));
}

} // namespace
