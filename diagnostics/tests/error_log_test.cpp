/*
 * Tests the error handling of traced procedures and the file helpers, using the records fixture's
 * fake dialogs, screen, clock and output pane. ReadSplashFlag fails inside a chosen step a set
 * number of times, and each test queues the dialog answers the handling will receive. The tests
 * then check the procedure's progress, the error log files and their layout, the screenshots, the
 * system-log datagram, the pane text and the message log. SetUp writes the bad settings value and
 * replaces the program-end hook; TearDown restores the hook.
 */
#include "records_fixture.h"
#include "settings/settings_keys.h"
#include "spine/traced.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstring>
#include <gmock/gmock.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace records_test;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Thrown by the replaced program-end hook, so an Abort answer does not end the test process.
struct ProgramEnded {};

// A traced procedure of three steps whose middle step reads a settings flag
// that is not a number.
struct ReadSplashFlag {
    // The steps that actually ran, in order, including each retry of the middle step.
    QStringList ran;
    // How many more times the middle step must fail. Each run of that step decrements it.
    int failuresLeft = 0;

    // Before, read, after: the tests learn from ran whether a step was retried, skipped or
    // stopped.
    void run() {
        Traced proc("modTest.ReadSplashFlag");
        proc.step([&] { ran << QStringLiteral("before"); });
        // The settings file holds SplashScreen=abc, which the tests expect to be reported as error
        // 13, "Type mismatch".
        proc.step([&] {
            ran << QStringLiteral("read");
            // Post-decrement: with 2, the first read fails (2 > 0) and so does the second (1 > 0).
            // A third would pass.
            if (failuresLeft-- > 0)
                settings::flagValue(settings::readOption(settings::SplashScreen));
        });
        proc.step([&] { ran << QStringLiteral("after"); });
    }
};

class ErrorLogTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        // Written before each test, so every ReadSplashFlag run reads the same non-numeric flag.
        writeSettings("[Options]\r\nSplashScreen=abc\r\n");
        // The previous hook is kept so TearDown can restore it for the tests that follow.
        previousEnd_ = modErrorHandler::SetProgramEnd([] { throw ProgramEnded{}; });
    }
    void TearDown() override {
        modErrorHandler::SetProgramEnd(previousEnd_);
        RecordsTest::TearDown();
    }

    // Files only, sorted by name, so the order of several error logs follows their time-stamped
    // names.
    QStringList filesIn(const QString& folder, const QString& pattern) const {
        return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
    }

    modErrorHandler::ProgramEnd previousEnd_;
};

// Every handling leaves its own error log with the answer's response line and
// a screenshot taken after the question; the procedure obeys the answer.
TEST_F(ErrorLogTest, EachHandlingLeavesAnErrorLogWithItsAnswerAndAScreenshot) {
    // answers is the queue of dialog replies, failures is how many reads fail, responses is the
    // response line of each log, and ran is the expected progress.
    struct Case {
        const char* name;
        std::vector<int> answers;
        int failures;
        QStringList responses;
        QStringList ran;
    };
    // Retry reruns the failing step and Abort stops before "after". In each case, one log appears
    // for each question asked.
    const std::vector<Case> cases = {
        {"ignore",
         {platform::Ignore},
         1,
         {QStringLiteral("vbIgnore")},
         {QStringLiteral("before"), QStringLiteral("read"), QStringLiteral("after")}},
        {"retry then ignore",
         {platform::Retry, platform::Ignore},
         2,
         {QStringLiteral("vbRetry"), QStringLiteral("vbIgnore")},
         {QStringLiteral("before"), QStringLiteral("read"), QStringLiteral("read"),
          QStringLiteral("after")}},
        {"abort",
         {platform::Abort},
         1,
         {QStringLiteral("vbAbort")},
         {QStringLiteral("before"), QStringLiteral("read")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty logs folder and cleared fakes, so the counts belong to
        // that case alone.
        QDir(program().logsFolder).removeRecursively();
        dialogs_.asked.clear();
        screen_.shots.clear();
        screen_.questionsAsked.clear();
        step_ = 1; // every handling in a second of its own
        // One answer is queued for each expected question. The assert below checks that no more
        // questions were asked than answers queued.
        for (int answer : c.answers)
            dialogs_.answer(answer);

        ReadSplashFlag procedure;
        procedure.failuresLeft = c.failures;
        procedure.run();

        EXPECT_EQ(procedure.ran, c.ran);
        // After the run, even one cut short by Abort, the trace stack must be empty and not
        // suspended.
        EXPECT_EQ(modStack::Depth(), 0);
        EXPECT_FALSE(modStack::Suspended);
        ASSERT_EQ(dialogs_.asked.size(), c.answers.size());
        // With step_ = 1, each handling falls in its own second and so writes its own log, which
        // is why the number of logs matches the number of responses.
        const QStringList logs = filesIn(program().logsFolder, QStringLiteral("QV-Error-*.log"));
        ASSERT_EQ(logs.size(), c.responses.size());
        for (qsizetype i = 0; i < logs.size(); ++i) {
            const QString path = QDir(program().logsFolder).filePath(logs[i]);
            const QString text = QString::fromUtf8(readAll(path));
            EXPECT_THAT(text.toStdString(), StartsWith("Last Trace:        [Stack 00000 of 00000] "
                                                       "modTest.ReadSplashFlag\r\n"
                                                       "== Software Details ==\r\n"));
            EXPECT_THAT(text.toStdString(),
                        HasSubstr("Module/Function:   Quorvane.modTest.ReadSplashFlag\r\n"));
            EXPECT_THAT(text.toStdString(), HasSubstr("Error Number:      13\r\n"
                                                      "Error Description: Type mismatch\r\n"));
            // The log must end with the response line, which names the answer given to that
            // handling.
            EXPECT_TRUE(
                text.endsWith(QStringLiteral("\r\nstrReponse:          ") + c.responses[i] + CrLf))
                << text.right(60).toStdString();
            // The screenshot lies beside the log and was taken after the question.
            const QString bmp = path.left(path.size() - 4) + QStringLiteral(".bmp");
            EXPECT_TRUE(screen_.shots.contains(bmp)) << bmp.toStdString();
            EXPECT_FALSE(QImage(bmp).isNull());
        }
        // Each screenshot records how many questions had been asked when it was taken, so the
        // value i + 1 shows that shot i followed question i.
        EXPECT_EQ(screen_.questionsAsked.size(), logs.size());
        for (qsizetype i = 0; i < screen_.questionsAsked.size(); ++i)
            EXPECT_EQ(screen_.questionsAsked[i], i + 1);
    }
}

// Two errors in the same second share one file, the second report after a line
// of 125 "-" with line ends around it; each asked its own question.
TEST_F(ErrorLogTest, ASecondErrorInTheSameSecondIsAppendedAfterASeparator) {
    // With step_ = 0 the fake clock stays in one second, so both handlings use the same file name.
    step_ = 0;
    dialogs_.answer(platform::Retry).answer(platform::Ignore);
    ReadSplashFlag procedure;
    procedure.failuresLeft = 2;
    procedure.run();

    ASSERT_EQ(dialogs_.asked.size(), 2);
    const QStringList logs = filesIn(program().logsFolder, QStringLiteral("*.log"));
    ASSERT_EQ(logs, QStringList{QStringLiteral("QV-Error-20240131-142530.log")});
    const QString text =
        QString::fromUtf8(readAll(QDir(program().logsFolder).filePath(logs.first())));
    // The separator is two CRLFs, 125 dashes and a CRLF, so splitting on it must give exactly the
    // two reports.
    const QString separator = CrLf + CrLf + QString(125, QLatin1Char('-')) + CrLf;
    // The first report ends at the separator with no line break, and the second ends with CRLF.
    const QStringList reports = text.split(separator);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports[0].endsWith(QStringLiteral("strReponse:          vbRetry")));
    EXPECT_TRUE(reports[1].startsWith(QStringLiteral("Last Trace:        ")));
    EXPECT_TRUE(reports[1].endsWith(QStringLiteral("strReponse:          vbIgnore\r\n")));
    EXPECT_TRUE(QFileInfo::exists(
        QDir(program().logsFolder).filePath(QStringLiteral("QV-Error-20240131-142530.bmp"))));
}

// The report's lines, labels and blank lines, with and without a stack.
TEST_F(ErrorLogTest, ReportHasTheFixedLayout) {
    // These values are set directly in program(), as the start-up probes would, so the report
    // shows known text.
    program().osName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    program().processorInfo = QStringLiteral("CPU X, 6, GenuineIntel");
    program().excelVersion = QStringLiteral("7.4");
    program().outlookVersion = QStringLiteral("Not installed");
    modErrorHandler::ErrorEvent event{RunError(53, QStringLiteral("File not found")),
                                      42,
                                      QStringLiteral("frmUpdates.CloseMe"),
                                      QString(),
                                      platform::Buttons::AbortRetryIgnore,
                                      now_,
                                      QString()};

    // Split on CRLF, so an empty entry in expectedStarts stands for a blank line between sections.
    const QStringList lines = modErrorHandler::ErrorReport(event).split(CrLf);
    const QStringList expectedStarts = {
        QStringLiteral("== Software Details =="),
        QStringLiteral("Software Name:     Quorvane"),
        QStringLiteral("App Executable:    quorvane"),
        QStringLiteral("App Path:          ") + home(),
        QStringLiteral(""),
        QStringLiteral("== Computer Details =="),
        QStringLiteral("Processor Info:    CPU X, 6, GenuineIntel"),
        QStringLiteral("OS Name:           Debian GNU/Linux 12 (bookworm)"),
        QStringLiteral("Computer\\User:     "),
        QStringLiteral("Computer Date:     ") + modErrorHandler::GeneralDate(now_),
        QStringLiteral(""),
        QStringLiteral("== Connection Details =="),
        QStringLiteral("IP Address:        "),
        QStringLiteral("Domain Name:       "),
        QStringLiteral(""),
        QStringLiteral("== Memory Details =="),
        QStringLiteral("Total Memory:      "),
        QStringLiteral("Available Memory:  "),
        QStringLiteral("Memory Load:       "),
        QStringLiteral(""),
        QStringLiteral("== Office Details =="),
        QStringLiteral("Excel Version:     7.4"),
        QStringLiteral("Outlook Version:   Not installed"),
        QStringLiteral(""),
        QStringLiteral("== Error Details =="),
        QStringLiteral("Module/Function:   Quorvane.frmUpdates.CloseMe"),
        QStringLiteral("Line Number:       42"),
        QStringLiteral("Error Number:      53"),
        QStringLiteral("Error Description: File not found"),
    };
    // Checking the count first makes the index checks below safe and catches any extra or missing
    // lines.
    ASSERT_EQ(lines.size(), expectedStarts.size()) << lines.join(QLatin1Char('\n')).toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].startsWith(expectedStarts[i])) << i << ": " << lines[i].toStdString();
        // A prefix of "" matches any line, so a blank line has to be checked for emptiness
        // separately.
        if (expectedStarts[i].isEmpty()) {
            EXPECT_TRUE(lines[i].isEmpty());
        }
    }
    // Index 8 is the "Computer\User" line, whose machine-dependent value must still contain the
    // backslash.
    EXPECT_TRUE(lines[8].contains(QLatin1Char('\\')));
    EXPECT_TRUE(lines[18].endsWith(QLatin1Char('%')));

    // With a stack the trace comes first, its lines aligned under the label and
    // "== Software Details ==" directly after them; details end the report.
    event.stackTrace = QStringLiteral("[Stack 00001 of 00001] modStartup.Main\r\n") +
                       QString(19, QLatin1Char(' ')) +
                       QStringLiteral("[Stack 00000 of 00001] frmUpdates.CloseMe was called by "
                                      "modStartup.Main");
    event.details = QStringLiteral("While closing");
    const QStringList withStack = modErrorHandler::ErrorReport(event).split(CrLf);
    // Three lines more: two trace lines first, and the details line last.
    ASSERT_EQ(withStack.size(), lines.size() + 3);
    EXPECT_EQ(withStack[0],
              QStringLiteral("Last Trace:        [Stack 00001 of 00001] modStartup.Main"));
    EXPECT_TRUE(
        withStack[1].startsWith(QString(19, QLatin1Char(' ')) + QStringLiteral("[Stack 00000")));
    EXPECT_EQ(withStack[2], QStringLiteral("== Software Details =="));
    EXPECT_EQ(withStack.last(), QStringLiteral("While closing"));
}

// The entry is sent as one syslog datagram at error priority under the
// product name, without the response line.
TEST_F(ErrorLogTest, EventLogEntryIsSentToTheSystemLog) {
    const QString socketPath = home(QStringLiteral("syslog.sock"));
    // A local datagram socket bound under the test's home receives the entry in place of the
    // system log.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    // The name must be shorter than sun_path, so the zero-initialised address keeps a terminating
    // NUL.
    ASSERT_LT(encoded.size(), static_cast<qsizetype>(sizeof(address.sun_path)));
    std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The guard sets the environment variable that points the error handler at the bound socket.
    EnvGuard socketGuard("QUORVANE_SYSLOG_SOCKET", socketPath);

    dialogs_.answer(platform::Ignore);
    ReadSplashFlag procedure;
    procedure.failuresLeft = 1;
    procedure.run();

    QByteArray datagram(65536, '\0');
    // MSG_DONTWAIT: the datagram must already be waiting when run() returns; otherwise received is
    // not positive and the test fails.
    const ssize_t received =
        ::recv(fd, datagram.data(), static_cast<size_t>(datagram.size()), MSG_DONTWAIT);
    ::close(fd);
    ASSERT_GT(received, 0);
    datagram.truncate(received);
    const QString entry = QString::fromUtf8(datagram);
    // Facility user (1) * 8 + error (3).
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<11>\\w{3} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d "
                                                  "Quorvane\\[\\d+\\]: Last Trace:        "))
                    .match(entry)
                    .hasMatch())
        << entry.left(80).toStdString();
    EXPECT_THAT(entry.toStdString(), HasSubstr("Error Description: Type mismatch"));
    // The response line belongs only to the file and pane copies of the report.
    EXPECT_THAT(entry.toStdString(), Not(HasSubstr("strReponse")));
}

// The report joins the output pane's text after a blank line and ends with a
// 125-dash rule; later insertions follow it.
TEST_F(ErrorLogTest, ReportIsAddedToTheOutputPane) {
    // Bold and text already in the pane show that the report is joined to existing content.
    pane_.setBold(true);
    pane_.insert(QStringLiteral("Header\r\n"));
    dialogs_.answer(platform::Ignore);
    ReadSplashFlag procedure;
    procedure.failuresLeft = 1;
    procedure.run();
    pane_.insert(QStringLiteral("Summary"));

    const QString text = pane_.plainText();
    // One blank line separates the earlier text from the report.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Header\r\n\r\nLast Trace:        ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("strReponse:          vbIgnore\r\n\r\n") +
                              QString(125, QLatin1Char('-')) + QStringLiteral("\r\nSummary")))
        << text.right(200).toStdString();
}

// A logs folder that cannot be made: the failure goes to the message log, the
// question is still asked and its answer obeyed; the pane still gets the report.
TEST_F(ErrorLogTest, UnwritableLogsFolderGoesToTheMessageLogAndStillAsks) {
    // A plain file named "blocker" makes any folder under it impossible to create.
    QFile blocker(home(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Placing the logs folder inside that file makes every attempt to write an error log fail.
    program().logsFolder = home(QStringLiteral("blocker/Logs")); // a folder inside a file
    step_ = 1;
    dialogs_.answer(platform::Retry).answer(platform::Ignore);

    ReadSplashFlag procedure;
    procedure.failuresLeft = 2;
    procedure.run();

    // Both questions are still asked and answered, even though no log file could be written.
    EXPECT_EQ(dialogs_.asked.size(), 2);
    EXPECT_EQ(procedure.ran, QStringList({QStringLiteral("before"), QStringLiteral("read"),
                                          QStringLiteral("read"), QStringLiteral("after")}));
    // No error log was written, so no screenshot is taken.
    EXPECT_TRUE(screen_.shots.isEmpty());
    EXPECT_THAT(pane_.plainText().toStdString(), HasSubstr("strReponse:          vbIgnore"));

    const QStringList messageLogs =
        QDir(home(QStringLiteral("MessageLog"))).entryList({QStringLiteral("*")}, QDir::Files);
    // Only one message log exists, and its name is built from the machine name and the fake clock.
    ASSERT_EQ(messageLogs, QStringList{QStringLiteral("MessageLog-testpc-01312024.txt")});
    const QString text = QString::fromUtf8(
        readAll(home(QStringLiteral("MessageLog/MessageLog-testpc-01312024.txt"))));
    // The entries are split on a line of 20 dashes between CRLFs; one failed write per handling
    // gives two entries.
    const QStringList entries = text.split(QStringLiteral("\r\n--------------------\r\n"));
    ASSERT_EQ(entries.size(), 2) << text.toStdString();
    for (const QString& entry : entries) {
        EXPECT_TRUE(entry.startsWith(QStringLiteral("Message:     == Software Details ==\r\n")));
        EXPECT_THAT(entry.toStdString(), Not(HasSubstr("Last Trace")));
        EXPECT_THAT(entry.toStdString(), Not(HasSubstr("strReponse")));
        // In the message log, OS Name comes before Processor Info, unlike the error report.
        EXPECT_LT(entry.indexOf(QStringLiteral("OS Name:           ")),
                  entry.indexOf(QStringLiteral("Processor Info:    ")));
        EXPECT_THAT(entry.toStdString(),
                    HasSubstr("Module/Function:   Quorvane.modErrorHandler.WriteErrorLog\r\n"));
        EXPECT_THAT(entry.toStdString(), HasSubstr("Error Number:      76\r\n"));
        EXPECT_THAT(entry.toStdString(), HasSubstr("\r\nDate & Time: "));
    }
    // The message log ends with a line break, unlike the error report in the pane.
    EXPECT_TRUE(text.endsWith(CrLf));
}

// The file helpers in their Linux meaning.
TEST_F(ErrorLogTest, FileHelpers) {
    using namespace modErrorHandler;
    // Creates the folders and files the cases below expect: a nested folder, a file with an
    // extension and one without.
    QDir(home()).mkpath(QStringLiteral("plain/sub"));
    const auto touch = [&](const QString& name) {
        QFile file(home(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    touch(QStringLiteral("plain/README"));
    touch(QStringLiteral("plain/a.log"));

    struct Case {
        const char* name;
        bool actual;
        bool expected;
    };
    // Braced elements are evaluated in order, so "CreateFolder nested" makes x/y/z before
    // "CreateFolder existing" checks it with a trailing slash.
    const std::vector<Case> cases = {
        {"FileExists empty", FileExists(QString()), false},
        {"FileExists dot", FileExists(QStringLiteral(" . ")), false},
        {"FileExists dot dot", FileExists(QStringLiteral("  ..  ")), false},
        {"FileExists file", FileExists(home(QStringLiteral("plain/a.log"))), true},
        {"FileExists file without extension", FileExists(home(QStringLiteral("plain/README"))),
         true},
        {"FileExists other case", FileExists(home(QStringLiteral("plain/A.LOG"))), false},
        {"FileExists missing", FileExists(home(QStringLiteral("plain/b.log"))), false},
        {"FileExists folder", FileExists(home(QStringLiteral("plain/sub"))), true},
        {"FileExists pattern found", FileExists(home(QStringLiteral("plain/*.log"))), true},
        {"FileExists pattern not found", FileExists(home(QStringLiteral("plain/*.txt"))), false},
        {"DirectoryExists folder", DirectoryExists(home(QStringLiteral("plain"))), true},
        {"DirectoryExists with slash", DirectoryExists(home(QStringLiteral("plain/"))), true},
        {"DirectoryExists missing", DirectoryExists(home(QStringLiteral("none"))), false},
        {"DirectoryExists file", DirectoryExists(home(QStringLiteral("plain/a.log"))), false},
        {"IsDirectory folder", IsDirectory(home(QStringLiteral("plain"))), true},
        {"IsDirectory file", IsDirectory(home(QStringLiteral("plain/a.log"))), false},
        {"IsDirectory missing", IsDirectory(home(QStringLiteral("none"))), false},
        {"CreateFolder nested", CreateFolder(home(QStringLiteral("x/y/z"))), true},
        {"CreateFolder existing", CreateFolder(home(QStringLiteral("x/y/z/"))), true},
        {"CreateFolder inside a file", CreateFolder(home(QStringLiteral("plain/a.log/z"))), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
    // Confirms the nested creation really produced a folder, not just a true result.
    EXPECT_TRUE(QFileInfo(home(QStringLiteral("x/y/z"))).isDir());

    struct TextCase {
        QString actual;
        QString expected;
    };
    // The NUL in the middle shows StripTerminator cutting at the first NUL, not only at the end.
    const QString nulInside = QStringLiteral("abc") + QChar(u'\0') + QStringLiteral("def");
    const std::vector<TextCase> texts = {
        {AddSlash(QStringLiteral("/var/Logs")), QStringLiteral("/var/Logs/")},
        {AddSlash(QStringLiteral("/var/Logs/")), QStringLiteral("/var/Logs/")},
        {AddSlash(QString()), QString()},
        {GetFileTitle(QStringLiteral("/a/b.txt")), QStringLiteral("b.txt")},
        {GetFileTitle(QStringLiteral("b.txt")), QStringLiteral("b.txt")},
        {GetFileTitle(QStringLiteral("/a/")), QString()},
        {StripTerminator(QStringLiteral("plain")), QStringLiteral("plain")},
        {StripTerminator(nulInside), QStringLiteral("abc")},
        {StripTerminator(QString(QChar(u'\0'))), QString()},
    };
    for (const TextCase& c : texts)
        EXPECT_EQ(c.actual, c.expected);
    // None of the helpers may leave a trace entry on the stack.
    EXPECT_EQ(modStack::Depth(), 0);
}

} // namespace
