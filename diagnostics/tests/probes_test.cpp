/*
 * Tests the diagnostic probes that report the machine's external IP, processors, office and
 * reporting software, mail setup and databases. The probes read their inputs from places the tests
 * redirect: the settings file named by program(), environment variables pointing at a registry
 * overrides file, a cpuinfo file or an office folder, and a local HTTP server standing in for the
 * echo service. ScriptedDialogs captures any question a probe would put to the user, so the tests
 * can check that probes stay silent or ask exactly once. Pure helpers such as the page parser and
 * the version shortener are checked against tables of cases.
 */
#include "diagnostics/probe_helpers.h"
#include "diagnostics/probes.h"
#include "platform/testing/env_guard.h"
#include "platform/testing/scripted_dialogs.h"
#include "spine/program_values.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using platform::testing::ScriptedDialogs;

// ASSERT_TRUE in a void helper only returns from the helper. The calling test carries on, with the
// failure already recorded.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

using platform::testing::EnvGuard;

// A temporary folder with a settings file that program() points at.
class ProbesTest : public ::testing::Test {
protected:
    // Each test writes its own settings into the temporary folder. The previous path is kept for
    // TearDown because program() is shared by the whole process.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        savedSettings_ = program().settingsFile;
        program().settingsFile = path(QStringLiteral("settings.ini"));
    }
    void TearDown() override { program().settingsFile = savedSettings_; }

    QString path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    QString savedSettings_;
};

// Answers one HTTP request on 127.0.0.1 with a fixed page, from its own
// thread, so the probe's synchronous request can be served whatever it does
// while waiting. Gives up after a few seconds without a client.
class OneShotHttpServer {
public:
    // The port comes back from the server thread through a promise. Listening on port 0 lets the
    // system pick a free port, and 0 is passed on when listen fails. The constructor blocks on the
    // future until the port is known, so url() is usable as soon as construction ends.
    explicit OneShotHttpServer(const QByteArray& body) {
        std::promise<quint16> port;
        std::future<quint16> portReady = port.get_future();
        // The lambda is mutable because set_value is a non-const call on the promise moved into
        // it.
        thread_ = std::thread([this, body, port = std::move(port)]() mutable {
            QTcpServer server;
            port.set_value(server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0);
            // Waits up to ten seconds for a client. If none comes, or listening failed, the thread
            // ends with no request recorded.
            if (!server.isListening() || !server.waitForNewConnection(10000))
                return;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            // Reads until the blank line that ends the headers, or until five seconds pass with no
            // data. A request body is not waited for.
            while (!request_.contains("\r\n\r\n") && socket->waitForReadyRead(5000))
                request_ += socket->readAll();
            // Content-Length and Connection: close tell the client where the page ends and that
            // the connection will not be reused.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->waitForBytesWritten(5000);
            socket->disconnectFromHost();
            // Waits for the client to close only while the socket is still connected, so the
            // thread ends with the exchange finished.
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(5000);
        });
        port_ = portReady.get();
    }
    // Joining here keeps a running server thread from being destroyed while joinable, which would
    // end the program through std::terminate.
    ~OneShotHttpServer() { join(); }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }
    // Joins first, so request_ is read only after the server thread has finished writing it. As a
    // result the call blocks until the exchange is over or its timeouts run out.
    QByteArray request() {
        join();
        return request_;
    }

private:
    void join() {
        if (thread_.joinable())
            thread_.join();
    }

    std::thread thread_;
    quint16 port_ = 0;
    QByteArray request_;
};

TEST(ExternalIPParsing, TakesTheTextAfterAddressUpToCommaOrTag) {
    const struct {
        const char* page;
        const char* expected;
    } cases[] = {
        {"<html><body>Current IP Address: 10.1.2.3</body></html>", "10.1.2.3"},
        {"Address: 10.1.2.3, 10.9.9.9<br>", "10.1.2.3"},
        {"Address: 10.1.2.3<br>a, b", "10.1.2.3<br>a"}, // a comma anywhere later wins
        {"Address: 10.1.2.3", "Error"},
        {"Current IP Address: 10.1.2.3\n", "Error"},
        {"<html><body>no address here</body></html>", "Error"},
        {"", "Error"},
        {"Address: <br>", ""},
    };
    // The text after "Address: " is taken up to the first later comma if there is one, otherwise
    // up to the first '<'. With neither, the result is "Error". A newline does not end the
    // address, and "Address: <br>" gives an empty string rather than "Error".
    for (const auto& c : cases)
        EXPECT_EQ(modLogging::ParseExternalIP(QString::fromLatin1(c.page)),
                  QString::fromLatin1(c.expected))
            << c.page;
}

TEST(OfficeVersions, ShortVersionKeepsOneCharacterAfterThePoint) {
    const struct {
        const char* version;
        const char* expected;
    } cases[] = {
        {"16.0.0.4266", "16.0"}, {"9.0", "9.0"}, {"7.4.7.2", "7.4"}, {"12", "1"}, {"", ""},
        {"24.2", "24.2"},
    };
    // The cases fit keeping the characters up to one past the first point: "16.0.0.4266" gives
    // "16.0", and "12", with no point, keeps a single character.
    for (const auto& c : cases)
        EXPECT_EQ(modLogging::ShortVersion(QString::fromLatin1(c.version)),
                  QString::fromLatin1(c.expected))
            << c.version;
}

TEST(AdapterSelection, LastAdapterWinsWithItsFirstAddress) {
    using platform::machine::Adapter;
    // An empty list gives an empty string. Otherwise the last adapter is chosen and only its first
    // address is returned, so eth0's second address is never reported.
    EXPECT_EQ(modLogging::detail::lastAdapterAddress({}), QString());
    const Adapter eth0{QStringLiteral("eth0"),
                       {QStringLiteral("10.0.0.5"), QStringLiteral("fe80::1")}};
    const Adapter wlan0{QStringLiteral("wlan0"), {QStringLiteral("192.168.1.20")}};
    EXPECT_EQ(modLogging::detail::lastAdapterAddress({eth0}), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(modLogging::detail::lastAdapterAddress({eth0, wlan0}),
              QStringLiteral("192.168.1.20"));
}

TEST(ResponseText, Utf8OrElseLatin1) {
    // Bytes that are valid UTF-8 decode as UTF-8. The lone byte 0xE9 is not valid UTF-8, so the
    // body falls back to Latin-1, where that byte is é.
    EXPECT_EQ(modLogging::detail::decodeBody("Adresse: caf\xc3\xa9"),
              QStringLiteral("Adresse: café"));
    EXPECT_EQ(modLogging::detail::decodeBody("Adresse: caf\xe9"), QStringLiteral("Adresse: café"));
}

TEST_F(ProbesTest, ExternalIPFromTheConfiguredEchoServer) {
    OneShotHttpServer server("<html><head><title>Current IP Check</title></head>"
                             "<body>Current IP Address: 203.0.113.7</body></html>\r\n");
    // The probe finds the echo service through the IPEcho key of the [Servers] section in the
    // settings file.
    writeFile(program().settingsFile, "[Servers]\r\nIPEcho=" + server.url().toLatin1() + "\r\n");
    ScriptedDialogs dialogs;

    EXPECT_EQ(modLogging::GetExternalIP(), QStringLiteral("203.0.113.7"));
    // request() joins the server thread, so this waits for the exchange to end. The probe must
    // have sent a plain GET for the root path.
    EXPECT_TRUE(server.request().startsWith("GET / HTTP/1.1\r\n")) << server.request().constData();
    EXPECT_TRUE(dialogs.asked.isEmpty());
}

TEST_F(ProbesTest, FailedTransferIsReportedByTheFetchButNotByTheEchoProbe) {
    // A port that was just free: the connection is refused.
    quint16 port = 0;
    {
        // Listening and then closing again leaves a port that nothing is bound to, so a connection
        // to it is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    writeFile(program().settingsFile, "[Servers]\r\nIPEcho=" + url.toLatin1() + "\r\n");

    {
        ScriptedDialogs dialogs;
        // The single question is answered Ignore, after which ReturnHTML returns an empty string.
        // The message must name the procedure and the error number.
        dialogs.answer(platform::Ignore);
        EXPECT_EQ(modLogging::ReturnHTML(url), QString());
        ASSERT_EQ(dialogs.asked.size(), 1);
        EXPECT_TRUE(dialogs.asked.front().text.contains(QStringLiteral("modLogging.ReturnHTML")));
        EXPECT_TRUE(dialogs.asked.front().text.contains(QStringLiteral("Error Number: 35750")));
    }
    {
        // The echo probe answers "Error" for a service it cannot reach, and
        // asks nothing: the session log's line says it.
        ScriptedDialogs dialogs;
        EXPECT_EQ(modLogging::GetExternalIP(), QStringLiteral("Error"));
        EXPECT_TRUE(dialogs.asked.isEmpty());
    }
}

TEST_F(ProbesTest, CpuInfoOfTwoProcessors) {
    // QUORVANE_CPUINFO points the processor reader at a two-package sample under the source
    // folder. EnvGuard restores the variable when it goes out of scope.
    EnvGuard cpuinfo("QUORVANE_CPUINFO", qEnvironmentVariable("QUORVANE_SOURCE_DIR") +
                                             QStringLiteral("/diagnostics/tests/data/"
                                                            "cpuinfo_two_packages.txt"));
    const QList<platform::machine::Processor> processors = platform::machine::processors();
    ASSERT_EQ(processors.size(), 2);

    // Cleared so that the speed checked below must come from GetCPUInfo itself.
    program().processorSpeed.clear();
    const QString expected =
        QStringLiteral("Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz6, GenuineIntel"
                       "Intel(R) Xeon(R) Gold 6338 CPU @ 2.00GHz6, GenuineIntel");
    // Two calls must give the same text and leave processorDescription equal to the two
    // descriptions joined once. So a second call replaces the program values rather than appending
    // to them.
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(modErrorHandler::GetCPUInfo(), expected);
        EXPECT_EQ(program().processorDescription,
                  processors.at(0).description + processors.at(1).description);
        EXPECT_EQ(program().processorSpeed, QStringLiteral("3200 Mhz"));
    }
    EXPECT_TRUE(program().processorDescription.contains(QStringLiteral("Model 85")));
    EXPECT_TRUE(program().processorDescription.contains(QStringLiteral("Model 106")));
}

TEST_F(ProbesTest, BusinessObjectsNewestKeyWins) {
    const QString root = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\");
    const struct {
        QStringList keys;
        const char* expected;
    } cases[] = {
        {{}, "Not Installed"},
        {{QStringLiteral("Business Objects\\Suite 12.0")}, "2008 (32-bit)"},
        {{QStringLiteral("Business Objects\\Suite 12.0"),
          QStringLiteral("SAP BusinessObjects\\Suite XI 4.0")},
         "2011 (32-bit)"},
        {{QStringLiteral("Business Objects\\Suite 12.0"),
          QStringLiteral("Wow6432Node\\SAP BusinessObjects\\Suite XI 4.0")},
         "2011 (64-bit)"},
        {{QStringLiteral("Crystal Decisions\\9.0"), QStringLiteral("Crystal Decisions\\10.0")},
         "10"},
        {{QStringLiteral("Crystal Decisions\\9.0"), QStringLiteral("Business Objects\\Suite 11.5")},
         "XI Release 2 (32-bit)"},
    };
    const QString overrides = path(QStringLiteral("registry.ini"));
    EnvGuard registry("QUORVANE_REGISTRY", overrides);
    ScriptedDialogs dialogs;
    // Each key in a case becomes a section header under root in the overrides file, which is
    // rewritten for every case so earlier keys do not linger. The newest product present decides
    // the answer: a Suite XI 4.0 key beats Suite 12.0, Crystal Decisions 10.0 beats 9.0, Suite
    // 11.5 beats Crystal Decisions 9.0, and the Wow6432Node form of the key is reported as 64-bit.
    for (const auto& c : cases) {
        QByteArray text;
        for (const QString& key : c.keys)
            text += '[' + (root + key).toLatin1() + "]\r\n";
        writeFile(overrides, text);
        EXPECT_EQ(modLogging::GetBusinessObjVersion(), QString::fromLatin1(c.expected))
            << c.keys.join(QLatin1Char(';')).toStdString();
    }
    // No question is asked in any of the cases.
    EXPECT_TRUE(dialogs.asked.isEmpty());
    EXPECT_EQ(modLogging::GetCrystalVersion(), QStringLiteral("Not Installed"));
}

TEST_F(ProbesTest, OfficeApplicationsFromTheSuiteFolder) {
    const QString office = path(QStringLiteral("office"));
    ASSERT_TRUE(QDir().mkpath(office));
    // QUORVANE_OFFICE_DIR sends the probes to a folder the test fills with placeholder libraries.
    // By the cases, libsclo.so stands for Excel, libdbulo.so for Access and libswlo.so for Word.
    EnvGuard folder("QUORVANE_OFFICE_DIR", office);
    const QString notInstalled = QStringLiteral("Not installed");
    const QString data =
        qEnvironmentVariable("QUORVANE_SOURCE_DIR") + QStringLiteral("/diagnostics/tests/data/");
    // Debian's build: versionrc without a product version, bootstraprc with
    // its product key (copies of the packaged files). The suite's own builds
    // record MsiProductVersion in versionrc.
    enum class Version { None, Debian, Upstream };
    const struct {
        QStringList libraries;
        Version version;
        QString excel, access, word;
    } cases[] = {
        {{}, Version::Debian, notInstalled, notInstalled, notInstalled},
        {{QStringLiteral("libsclo.so"), QStringLiteral("libswlo.so"),
          QStringLiteral("libdbulo.so")},
         Version::Debian,
         QStringLiteral("7.4"),
         QStringLiteral("7.4"),
         QStringLiteral("7.4")},
        {{QStringLiteral("libsclo.so")},
         Version::Upstream,
         QStringLiteral("24.2"),
         notInstalled,
         notInstalled},
        {{QStringLiteral("libswlo.so")}, Version::None, notInstalled, notInstalled, QString()},
    };
    // In the last case libswlo.so is present but neither version file is, and Word is then
    // reported with an empty version rather than "Not installed".
    for (const auto& c : cases) {
        // The folder is emptied and rebuilt for each case, so files from one case cannot affect
        // the next.
        QDir(office).removeRecursively();
        QDir().mkpath(office);
        for (const QString& library : c.libraries)
            writeFile(office + QLatin1Char('/') + library, "ELF");
        if (c.version == Version::Debian) {
            for (const char* name : {"versionrc", "bootstraprc"})
                ASSERT_TRUE(
                    QFile::copy(data + QStringLiteral("libreoffice/") + QString::fromLatin1(name),
                                office + QLatin1Char('/') + QString::fromLatin1(name)));
        } else if (c.version == Version::Upstream) {
            writeFile(office + QStringLiteral("/versionrc"),
                      "[Version]\nbuildid=40(Build:2)\nMsiProductVersion=24.2.1.2\n");
        }
        const std::string label = c.libraries.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(modLogging::GetExcelVersion(), c.excel) << label;
        EXPECT_EQ(modLogging::GetAccessVersion(), c.access) << label;
        EXPECT_EQ(modLogging::GetWordVersion(), c.word) << label;
    }
}

TEST_F(ProbesTest, OutlookMeansAConfiguredMailServer) {
    // With no settings file written yet, no mail server is configured.
    EXPECT_EQ(modLogging::GetOutlookVersion(), QStringLiteral("Not installed")); // no file yet
    writeFile(program().settingsFile, "[Mail]\r\nServer=\r\n");
    EXPECT_EQ(modLogging::GetOutlookVersion(), QStringLiteral("Not installed"));
    writeFile(program().settingsFile, "[Mail]\r\nServer=smtp.example.test\r\n");
    EXPECT_EQ(modLogging::GetOutlookVersion(), QStringLiteral("Configured"));
    // An empty settings path reads the same as a missing file.
    program().settingsFile.clear();
    EXPECT_EQ(modLogging::GetOutlookVersion(), QStringLiteral("Not installed"));
}

TEST_F(ProbesTest, ComputerInfoAndDatabasesFromTheRegistry) {
    const QString overrides = path(QStringLiteral("registry.ini"));
    EnvGuard registry("QUORVANE_REGISTRY", overrides);
    // This folder is never created, so every office application reads "Not installed".
    EnvGuard office("QUORVANE_OFFICE_DIR", path(QStringLiteral("no-office")));
    EnvGuard cpuinfo("QUORVANE_CPUINFO", qEnvironmentVariable("QUORVANE_SOURCE_DIR") +
                                             QStringLiteral("/diagnostics/tests/data/"
                                                            "cpuinfo_two_packages.txt"));
    writeFile(
        overrides,
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n"
        "ProductName=Test OS 12\r\n"
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\"
        "ActiveComputerName]\r\n"
        "ComputerName=TESTPC\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSQLServer\\MSSQLServer\\CurrentVersion]\r\n"
        "CurrentVersion=15.0.2000.5\r\n");
    ScriptedDialogs dialogs;
    // A stale value shows that CheckDatabases overwrites it with an empty string when the
    // overrides hold no key for it.
    program().pervasiveVersion = QStringLiteral("stale");

    // GetComputerInfo fills the program values from the overrides: the computer name, the product
    // name as OS name, and the processor info from the cpuinfo sample.
    modLogging::GetComputerInfo();
    EXPECT_EQ(program().computerName, QStringLiteral("TESTPC"));
    EXPECT_EQ(program().osName, QStringLiteral("Test OS 12 ")); // no service pack: trailing blank
    EXPECT_TRUE(program().processorInfo.endsWith(QStringLiteral("6, GenuineIntel")));
    EXPECT_EQ(program().excelVersion, QStringLiteral("Not installed"));
    EXPECT_EQ(program().outlookVersion, QStringLiteral("Not installed"));
    EXPECT_EQ(program().accessVersion, QStringLiteral("Not installed"));
    EXPECT_EQ(program().wordVersion, QStringLiteral("Not installed"));

    modLogging::CheckDatabases();
    // The SQL Server version is the CurrentVersion value under the MSSQLServer key.
    EXPECT_EQ(program().sqlServerVersion, QStringLiteral("15.0.2000.5"));
    EXPECT_EQ(program().pervasiveVersion, QString());
    EXPECT_TRUE(dialogs.asked.isEmpty());
}

} // namespace
