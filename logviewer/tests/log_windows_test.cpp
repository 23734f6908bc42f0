/*
 * Tests the three log windows through their widgets: frmLogs, with its filter options, grid,
 * status panels and toolbar; frmLogDetails, which shows a log's text and screenshot; and
 * frmSession, which shows the running output. Tests replace showChild to inspect each child dialog
 * instead of running it. They script the answers of error dialogs through dialogs and read what
 * errorsAsked recorded. The mail tests talk to a local SMTP sink or to a port that refuses or
 * never answers.
 */
#include "diagnostics/output_pane.h"
#include "logs_fixture.h"
#include "logviewer/frm_log_details.h"
#include "logviewer/frm_logs.h"
#include "logviewer/frm_session.h"
#include "logviewer/log_folder.h"
#include "platform/testing/hostile_files.h"
#include "platform/testing/smtp_peers.h"
#include "platform/testing/window_checks.h"
#include "security/table_model.h"
#include "settings/settings_keys.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

namespace {

using logs_test::at;

// The error log's companion is the .bmp screenshot with the same base name, and the session log's
// companion is the .rtf file.
const QString SessionLog = QStringLiteral("QV-Session-20260101-100000.log");
const QString ErrorLog = QStringLiteral("QV-Error-20260102-090000.log");
const QString OtherLog = QStringLiteral("other.log");

class LogWindowsTest : public logs_test::LogsTest {
protected:
    // A session log (oldest), an error log (newest) with their companions, a
    // log of no known kind, and a file that is no log.
    void writeSampleFolder(bool companions = true) {
        // The files are written with CRLF endings, and the windows are expected to show them with
        // bare line feeds.
        writeFile(logPath(SessionLog), "Session text\r\n", at(2026, 1, 1, 10, 0, 0));
        writeFile(logPath(ErrorLog), "Error Number: 53\r\n", at(2026, 1, 2, 9, 0, 0));
        writeFile(logPath(OtherLog), "other", at(2025, 12, 31, 8, 0, 0));
        writeFile(logPath(QStringLiteral("notes.txt")), "not a log");
        if (companions) {
            writeFile(logPath(QStringLiteral("QV-Session-20260101-100000.rtf")), "{\\rtf1}");
            // A real 40×30 BMP is saved so that the details window can load it and the test can
            // compare the picture's size.
            QImage screenshot(40, 30, QImage::Format_RGB32);
            screenshot.fill(Qt::darkCyan);
            ASSERT_TRUE(
                screenshot.save(logPath(QStringLiteral("QV-Error-20260102-090000.bmp")), "BMP"));
        }
    }

    // Fixing the sender means the SMTP test can compare the envelope sender exactly.
    void configureMail(const QString& server, const QString& support) {
        setOption(settings::key::MailServer, server);
        setOption(settings::key::SupportEmail, support);
        setOption(settings::key::MailFrom, QStringLiteral("me@example.test"));
    }

    static int gridRows(const frmLogs& logs) { return logs.grdLogs->model()->rowCount(); }
};

TEST_F(LogWindowsTest, TheEmailButtonNeedsAMailServerAndASupportAddress) {
    struct Case {
        const char* server;
        const char* support;
        bool enabled;
        const char* tooltip;
    };
    // Email is enabled only when both values are set. When both are missing, the tooltip names the
    // missing support address first.
    const Case cases[] = {
        {"", "", false, "Support email address not saved"},
        {"smtp://127.0.0.1:25", "", false, "Support email address not saved"},
        {"", "support@example.test", false, "Mail server not configured"},
        {"smtp://127.0.0.1:25", "support@example.test", true, "Email to Velmora Software (Ctrl+E)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.server) + " / " + c.support);
        configureMail(QString::fromLatin1(c.server), QString::fromLatin1(c.support));
        // A new window is built for each case, because the button's state and tooltip are read
        // from the settings while the window is being built.
        const frmLogs logs;
        QAction* email = logs.button(QStringLiteral("Email"));
        EXPECT_EQ(email->isEnabled(), c.enabled);
        EXPECT_EQ(email->toolTip(), QString::fromLatin1(c.tooltip));
    }
    EXPECT_TRUE(errorsAsked().isEmpty());
}

TEST_F(LogWindowsTest, TheListFollowsTheFilterWithCountsCaptionsAndButtons) {
    writeSampleFolder();
    frmLogs logs;
    EXPECT_EQ(logs.windowTitle(), QStringLiteral("Logs"));
    EXPECT_TRUE(logs.optAll->isChecked());
    // The list starts empty and is built only when the window is activated.
    EXPECT_EQ(gridRows(logs), 0);
    logs.show(); // its activation builds the list
    ASSERT_TRUE(QTest::qWaitForWindowActive(&logs));
    QCoreApplication::processEvents();
    // The three rows are both program logs and other.log; notes.txt is not a log.
    EXPECT_EQ(gridRows(logs), 3);
    EXPECT_EQ(logs.panel(1), QStringLiteral("Ready"));
    EXPECT_EQ(logs.panel(2), QStringLiteral("Total: 3"));
    EXPECT_EQ(logs.panel(3), QStringLiteral("Session: 2"));
    EXPECT_EQ(logs.panel(4), QStringLiteral("Error: 1"));
    const QAbstractItemModel* grid = logs.grdLogs->model();
    QStringList captions;
    for (int column = 0; column < grid->columnCount(); ++column)
        captions << grid->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Type"), QStringLiteral("Date"),
                                     QStringLiteral("Name"), QStringLiteral("Size")}));
    // The newest file, the error log, is row 0 and is selected from the start.
    EXPECT_EQ(grid->index(0, 2).data().toString(), logPath(ErrorLog)) << "newest first";
    EXPECT_EQ(logs.selectedLogPath(), logPath(ErrorLog));
    EXPECT_TRUE(logs.button(QStringLiteral("Open"))->isEnabled());
    EXPECT_TRUE(logs.button(QStringLiteral("Clear"))->isEnabled());

    logs.optErrors->click();
    EXPECT_EQ(gridRows(logs), 1);
    EXPECT_EQ(logs.panel(2), QStringLiteral("Total: 1"));
    EXPECT_EQ(logs.panel(3), QStringLiteral("Session: 0"));
    EXPECT_EQ(logs.panel(4), QStringLiteral("Error: 1"));

    logs.optSession->click();
    // other.log is counted as a session log under All, but the Session filter does not list it.
    EXPECT_EQ(gridRows(logs), 1) << "only names matching *-Session-*.log";
    EXPECT_EQ(logs.selectedLogPath(), logPath(SessionLog));

    // With the files deleted, switching the filter rebuilds the list from the folder, and an empty
    // list disables Open and Clear.
    for (const QString& name : {SessionLog, ErrorLog, OtherLog})
        ASSERT_TRUE(QFile::remove(logPath(name)));
    logs.optAll->click();
    EXPECT_EQ(gridRows(logs), 0);
    EXPECT_EQ(logs.panel(2), QStringLiteral("Total: 0"));
    EXPECT_EQ(logs.panel(3), QStringLiteral("Session: 0"));
    EXPECT_EQ(logs.panel(4), QStringLiteral("Error: 0"));
    EXPECT_FALSE(logs.button(QStringLiteral("Open"))->isEnabled());
    EXPECT_FALSE(logs.button(QStringLiteral("Clear"))->isEnabled());
    EXPECT_TRUE(errorsAsked().isEmpty());
}

TEST_F(LogWindowsTest, OpeningAnErrorLogShowsItsTextAndScreenshotASessionLogOnlyItsText) {
    writeSampleFolder();
    frmLogs logs;
    // Calling Form_Activate directly builds the list without showing the window.
    logs.Form_Activate();
    QStringList shown;
    // The replaced hook receives each child dialog instead of running it modally. An ASSERT inside
    // the lambda returns only from the lambda.
    logs.showChild = [&](QDialog& child) {
        auto* details = qobject_cast<frmLogDetails*>(&child);
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(details->windowTitle(), QStringLiteral("Log Details"));
        shown << details->lblFile->text();
        const bool error = details->lblFile->text().endsWith(ErrorLog);
        // Tab 1 holds the screenshot, and it is visible only when the opened file is the error
        // log.
        EXPECT_EQ(details->Tabs->isTabVisible(1), error);
        EXPECT_EQ(details->txtLog->toPlainText(),
                  error ? QStringLiteral("Error Number: 53\n") : QStringLiteral("Session text\n"));
        if (error) {
            EXPECT_TRUE(details->Image1->hasScaledContents()) << "stretched to the picture box";
            EXPECT_EQ(details->Image1->pixmap().size(), QSize(40, 30));
        }
    };
    // A double click opens the selected row (the newest, the error log).
    Q_EMIT logs.grdLogs->doubleClicked(logs.grdLogs->model()->index(0, 0));
    logs.grdLogs->setCurrentIndex(logs.grdLogs->model()->index(1, 0));
    logs.Toolbar_ButtonClick(QStringLiteral("Open"));
    EXPECT_EQ(shown, (QStringList{logPath(ErrorLog), logPath(SessionLog)}));
    // Opening a log rebuilds the list, and the selected row must still be the session log
    // afterwards.
    EXPECT_EQ(logs.selectedLogPath(), logPath(SessionLog)) << "the list is rebuilt, the row kept";

    // Enter on the grid opens the current row too; elsewhere in the window it does not.
    logs.show();
    logs.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&logs));
    logs.grdLogs->setFocus();
    // Return on the grid opens the current row, but Enter on the option button must not, so the
    // session log appears in the list only one more time.
    QTest::keyClick(logs.grdLogs, Qt::Key_Return);
    logs.optAll->setFocus();
    QTest::keyClick(logs.optAll, Qt::Key_Enter);
    EXPECT_EQ(shown, (QStringList{logPath(ErrorLog), logPath(SessionLog), logPath(SessionLog)}));
    EXPECT_TRUE(errorsAsked().isEmpty());
}

TEST_F(LogWindowsTest, AVanishedLogOrScreenshotIsARunErrorAndCreatesNothing) {
    writeFile(logPath(ErrorLog), "still here"); // its screenshot is missing
    // Answers are queued before the window is built. Ignore lets the load go on without the
    // missing screenshot.
    dialogs.answer(platform::Ignore);
    {
        const frmLogDetails details(nullptr, logPath(ErrorLog));
        EXPECT_EQ(details.txtLog->toPlainText(), QStringLiteral("still here"))
            << "Ignore goes on with the text";
        EXPECT_TRUE(details.Image1->pixmap().isNull());
    }
    ASSERT_EQ(errorsAsked().size(), 1);
    // The error report names the procedure that failed and carries the error number.
    EXPECT_TRUE(errorsAsked()[0].contains(QStringLiteral("frmLogDetails.Form_Load")));
    EXPECT_TRUE(errorsAsked()[0].contains(QStringLiteral("Error Number: 53")));

    dialogs.asked.clear();
    const QString vanished = logPath(SessionLog);
    // Retry reads the missing file again, which fails again and asks a second time; Ignore then
    // leaves the text empty.
    dialogs.answer(platform::Retry).answer(platform::Ignore);
    const frmLogDetails details(nullptr, vanished);
    EXPECT_TRUE(details.txtLog->toPlainText().isEmpty());
    ASSERT_EQ(errorsAsked().size(), 2) << "Retry asks again while the file is still missing";
    EXPECT_TRUE(errorsAsked()[0].contains(QStringLiteral("frmLogDetails.ReadLog")));
    EXPECT_TRUE(errorsAsked()[0].contains(vanished));
    EXPECT_FALSE(QFile::exists(vanished)) << "opening a missing log creates no file";
}

TEST_F(LogWindowsTest, AHugeLogShowsItsStartAndSaysItIsCut) {
    writeFile(logPath(SessionLog), "Session text\r\n");
    // Resizing the log pads it to 300 MB with zero bytes.
    ASSERT_TRUE(QFile::resize(logPath(SessionLog), 300 * 1024 * 1024));
    const frmLogDetails details(nullptr, logPath(SessionLog));
    const QString shown = details.txtLog->toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Session text\n[The log is 300 MB; only its ")))
        << shown.left(200).toStdString();
    // The shown text stays within MaxShownLogBytes plus 1000 characters of room for the note.
    EXPECT_LE(shown.size(), logviewer::MaxShownLogBytes + 1000);
    const auto* panel = details.StatusBar->findChild<QLabel*>(QStringLiteral("panel1"));
    ASSERT_NE(panel, nullptr);
    // The cut-log note also appears in the status panel found by its object name.
    EXPECT_TRUE(panel->text().startsWith(QStringLiteral("[The log is 300 MB")));
    EXPECT_TRUE(errorsAsked().isEmpty());
}

TEST_F(LogWindowsTest, ALogOrScreenshotThatIsNoFileIsRefusedByName) {
    // Each hostile kind replaces both the log and its screenshot, and two Ignores answer the two
    // refusals. The screenshot is reported first and the log second, and each message quotes the
    // path and the kind's own wording.
    for (const auto& hostile : platform::testing::HostileFiles) {
        if (hostile.kind == platform::testing::Hostile::SparseFile)
            continue; // a large log is shown cut; a large screenshot is tried above
        SCOPED_TRACE(hostile.name);
        ASSERT_TRUE(platform::testing::makeHostile(hostile.kind, logPath(ErrorLog)));
        ASSERT_TRUE(platform::testing::makeHostile(
            hostile.kind, logPath(QStringLiteral("QV-Error-20260102-090000.bmp"))));
        dialogs.asked.clear();
        dialogs.answer(platform::Ignore).answer(platform::Ignore);
        const frmLogDetails details(nullptr, logPath(ErrorLog));
        ASSERT_EQ(errorsAsked().size(), 2);
        EXPECT_TRUE(errorsAsked()[0].contains(
            QStringLiteral("The screenshot of this error log %1 %2")
                .arg(logPath(QStringLiteral("QV-Error-20260102-090000.bmp")),
                     QLatin1String(hostile.says))))
            << errorsAsked()[0].toStdString();
        EXPECT_TRUE(
            errorsAsked()[1].contains(QStringLiteral("The log file %1 %2")
                                          .arg(logPath(ErrorLog), QLatin1String(hostile.says))))
            << errorsAsked()[1].toStdString();
        EXPECT_TRUE(details.txtLog->toPlainText().isEmpty());
    }
}

TEST_F(LogWindowsTest, CurrentShowsTheRunningSessionBeforeAnyFileExists) {
    QTextDocument document;
    OutputPane pane(&document);
    pane.setBold(true);
    pane.insert(QStringLiteral("Quorvane session\r\nUsers: 12"));
    // The session text comes from two sources. When a document is passed, the output pane is
    // uninstalled so that only that document can supply the text. When nullptr is passed, the
    // installed pane has to supply it. The previously installed pane is put back after each round.
    for (QTextDocument* given : {&document, static_cast<QTextDocument*>(nullptr)}) {
        OutputPane* previous = installOutputPane(given ? nullptr : &pane);
        frmLogs logs(nullptr, given);
        int shown = 0;
        logs.showChild = [&](QDialog& child) {
            auto* session = qobject_cast<frmSession*>(&child);
            ASSERT_NE(session, nullptr);
            EXPECT_EQ(session->windowTitle(), QStringLiteral("Session Details"));
            EXPECT_EQ(session->txtLog->toPlainText(),
                      QStringLiteral("Quorvane session\nUsers: 12"));
            EXPECT_TRUE(session->txtLog->isReadOnly());
            ++shown;
        };
        logs.Toolbar_ButtonClick(QStringLiteral("Current"));
        EXPECT_EQ(shown, 1);
        installOutputPane(previous);
    }
    // Showing the session leaves the document's text unchanged and writes no file into the logs
    // folder.
    EXPECT_EQ(document.toPlainText(), QStringLiteral("Quorvane session\nUsers: 12"));
    EXPECT_TRUE(filesInLogs().isEmpty());
    EXPECT_TRUE(errorsAsked().isEmpty());
}

TEST_F(LogWindowsTest, ClearDeletesTheFiltersProgramLogsWithTheirCompanionsAfterAYes) {
    // other.rtf only looks like other.log's companion, and the sibling has another prefix. Clear
    // must leave both of them, because it deletes only the program's own logs.
    const QString notes = QStringLiteral("other.rtf"); // other.log's companion: never touched
    const QString sibling = QStringLiteral("CV-Error-20260102-090000.log"); // a sibling's log
    const QSet<QString> all = {SessionLog, QStringLiteral("QV-Session-20260101-100000.rtf"),
                               ErrorLog,   QStringLiteral("QV-Error-20260102-090000.bmp"),
                               OtherLog,   QStringLiteral("notes.txt"),
                               notes,      sibling};
    struct Case {
        const char* name;
        // This pointer to member picks which option button to click for the case.
        QRadioButton* frmLogs::*option;
        bool companions;
        int answer;
        QSet<QString> left;
        int rowsLeft;
    };
    // Under All with Yes, other.log and the sibling stay listed, which makes 2 rows. The sibling's
    // "-Error-" name also keeps 1 row under Errors after the error log goes. Without companions,
    // the missing .bmp raises nothing. Answering No deletes nothing, and all 4 logs stay listed.
    const Case cases[] = {
        {"all",
         &frmLogs::optAll,
         true,
         platform::Yes,
         {OtherLog, QStringLiteral("notes.txt"), notes, sibling},
         2},
        {"session",
         &frmLogs::optSession,
         true,
         platform::Yes,
         {ErrorLog, QStringLiteral("QV-Error-20260102-090000.bmp"), OtherLog,
          QStringLiteral("notes.txt"), notes, sibling},
         0},
        {"errors without companions",
         &frmLogs::optErrors,
         false,
         platform::Yes,
         {SessionLog, OtherLog, QStringLiteral("notes.txt"), notes, sibling},
         1},
        {"all, answered No", &frmLogs::optAll, true, platform::No, all, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : filesInLogs())
            QFile::remove(logPath(name));
        writeSampleFolder(c.companions);
        writeFile(logPath(notes), "{\\rtf1 my notes}");
        writeFile(logPath(sibling), "a sibling product's log");
        dialogs.asked.clear();
        frmLogs logs;
        (logs.*c.option)->click();
        ASSERT_GT(gridRows(logs), 0);
        dialogs.answer(c.answer);
        logs.Toolbar_ButtonClick(QStringLiteral("Clear"));

        // The Yes/No question is the only dialog, so a missing companion raises no error dialog.
        ASSERT_EQ(dialogs.asked.size(), 1) << "only the question; a missing companion is no error";
        const platform::Message& question = dialogs.asked[0];
        EXPECT_EQ(question.title, QStringLiteral("Warning"));
        EXPECT_EQ(question.text, QStringLiteral("Are you sure you wish to delete the logs?"));
        EXPECT_EQ(question.icon, platform::Icon::Critical);
        EXPECT_EQ(question.buttons, platform::Buttons::YesNo);
        EXPECT_EQ(filesInLogs(), c.left);
        EXPECT_EQ(gridRows(logs), c.rowsLeft) << "the logs left stay listed";
        // Open and Clear are enabled exactly when rows remain after the list is rebuilt.
        EXPECT_EQ(logs.button(QStringLiteral("Open"))->isEnabled(), c.rowsLeft > 0);
        EXPECT_EQ(logs.button(QStringLiteral("Clear"))->isEnabled(), c.rowsLeft > 0);
    }
}

TEST_F(LogWindowsTest, EmailSendsTheSelectedLogAndSaysSo) {
    const logs_test::SmtpSink server;
    ASSERT_GT(server.port(), 0) << "the test SMTP server did not start";
    configureMail(server.url(), QStringLiteral("support@example.test"));
    frmLogs logs;
    logs.Form_Activate();
    ASSERT_TRUE(logs.button(QStringLiteral("Email"))->isEnabled());
    dialogs.answer(platform::Abort);
    // With nothing listed, Email raises an error for the toolbar procedure. Abort leaves the
    // status at "Ready".
    logs.Toolbar_ButtonClick(QStringLiteral("Email")); // an empty list: nothing to send
    ASSERT_EQ(errorsAsked().size(), 1);
    EXPECT_TRUE(errorsAsked()[0].contains(QStringLiteral(".frmLogs.Toolbar_ButtonClick\r\n")));
    EXPECT_EQ(logs.panel(1), QStringLiteral("Ready"));

    dialogs.asked.clear();
    writeSampleFolder();
    // Activating again lists the sample folder, so the newest row, the error log, is the one sent.
    // That gives the " - Error Log" subject and the date as the list shows it.
    logs.Form_Activate();
    logs.Toolbar_ButtonClick(QStringLiteral("Email"));
    EXPECT_TRUE(errorsAsked().isEmpty()) << errorsAsked().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(logs.panel(1), QStringLiteral("Logs emailed to support@example.test"));
    const QList<QJsonObject> received = server.messages(1);
    ASSERT_EQ(received.size(), 1);
    const QJsonObject headers = received[0][QStringLiteral("headers")].toObject();
    EXPECT_TRUE(
        headers[QStringLiteral("Subject")].toString().endsWith(QStringLiteral(" - Error Log")));
    EXPECT_EQ(received[0][QStringLiteral("mail_from")].toString(),
              QStringLiteral("me@example.test"));
    EXPECT_TRUE(received[0][QStringLiteral("html")].toString().contains(
        QStringLiteral("generated at 2026/01/02 09:00:00 by ")));
}

TEST_F(LogWindowsTest, AServerThatRefusesOrNeverAnswersIsAnErrorOfTheToolbarProcedure) {
    writeSampleFolder();
    // With false the port refuses the connection; with true it accepts and never answers, and
    // mailTimeoutMs bounds the wait to one second.
    for (const bool listening : {false, true}) {
        SCOPED_TRACE(listening ? "never answers" : "refuses");
        const logs_test::SilentPort port(listening);
        configureMail(port.url(), QStringLiteral("support@example.test"));
        dialogs.asked.clear();
        frmLogs logs;
        logs.mailTimeoutMs = 1000;
        logs.Form_Activate();
        // Retry sends again and fails again, and Abort then ends the attempt, which gives two
        // error dialogs.
        dialogs.answer(platform::Retry).answer(platform::Abort);
        logs.Toolbar_ButtonClick(QStringLiteral("Email"));
        ASSERT_EQ(errorsAsked().size(), 2) << "asked again after Retry, then left at Abort";
        EXPECT_TRUE(errorsAsked()[0].contains(QStringLiteral(".frmLogs.Toolbar_ButtonClick\r\n")));
        EXPECT_TRUE(
            errorsAsked()[0].contains(QStringLiteral("Error Number: %1").arg(err::NetworkFailure)));
        // After a failed send the panel still reads "Ready", not the "emailed" message.
        EXPECT_EQ(logs.panel(1), QStringLiteral("Ready")) << "nothing claims the logs went";
    }
}

// Each log window names its keys in its tooltips and in the manual, gives
// each Alt key to one control, and names every control.
TEST_F(LogWindowsTest, KeysAreShownAndEveryControlIsNamed) {
    writeSampleFolder();
    configureMail(QStringLiteral("smtp://127.0.0.1:25"), QStringLiteral("support@example.test"));
    frmLogs logs;
    QStringList tooltips;
    // The tooltips are read in toolbar order, and each one shows its key's shortcut.
    for (const char* key : {"Open", "Current", "Email", "Clear", "Close"})
        tooltips << logs.button(QString::fromLatin1(key))->toolTip();
    EXPECT_EQ(tooltips,
              (QStringList{QStringLiteral("Open (Ctrl+O)"), QStringLiteral("Current (Ctrl+U)"),
                           QStringLiteral("Email to Velmora Software (Ctrl+E)"),
                           QStringLiteral("Clear (Del)"), QStringLiteral("Close (Esc)")}));
    QTextDocument session;
    frmSession current(nullptr, &session);
    frmLogDetails details(nullptr, logPath(ErrorLog));
    const struct {
        QWidget* window;
        const char* table;
    } windows[] = {{&logs, "keys-logs"}, {&current, "keys-session"}, {&details, "keys-log"}};
    // Each window is checked against its own keys table in the manual, and every helper must
    // return "" when nothing is missing or clashing.
    for (const auto& w : windows) {
        SCOPED_TRACE(w.table);
        EXPECT_EQ(platform::testing::toolbarKeysMissingFromTooltips(w.window), "");
        EXPECT_EQ(platform::testing::clashingAltKeys(w.window), "");
        EXPECT_EQ(platform::testing::unnamedControls(w.window), "");
        EXPECT_EQ(platform::testing::keysMissingFromManual(w.window, QString::fromLatin1(w.table)),
                  "");
    }
    EXPECT_TRUE(errorsAsked().isEmpty());
}

} // namespace
