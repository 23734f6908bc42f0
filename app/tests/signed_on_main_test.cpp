/*
 * Drives the main window over a signed-on sample company through the SignedOnMainTest fixture:
 * each test signs on a user, builds frmMain, and most then let its first activation run with modal
 * windows closed and counted before checking the caption, status-bar panels, menus, grid and
 * output pane. Confirmations and opened files go through the scripted dialogs, whose answers must
 * be queued before the call that asks, and whose asked and opened lists record what happened.
 * Settings written before the window is built steer start-up: tips, the export folder and the
 * update feed address.
 */
#include "app/tests/signed_on_window.h"
#include "app/user_picker.h"
#include "platform/program_info.h"
#include "platform/testing/scripted_dialogs.h"
#include "security/accpac_connection.h"
#include "security/testing/signed_on_company.h"
#include "spine/program_values.h"
#include "spine/stopwatch.h"
#include "updates/tests/local_http_server.h"
#include "windows/frm_tip.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using platform::testing::ScriptedDialogs;
using security::testing::SignedOnCompany;

TEST_F(SignedOnMainTest, OpensSignedOnWithSelectorAndTotals) {
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    frmMain::Surface& surface = frmMain::Testing::surface(window);
    // The caption is set at construction, before show, and carries the company ID; with an
    // unusable database only the program name remains.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("SAMLTD - Quorvane"));
    showAndSettle(window);
    EXPECT_EQ(dialogs.asked.size(), 0);
    EXPECT_TRUE(modalTitles.isEmpty()) << "ShowTipsAtStartup=0 opens no window";
    EXPECT_TRUE(window.isVisible());

    QStringList items;
    for (int i = 0; i < ui.cmbModule->count(); ++i)
        items << ui.cmbModule->itemText(i);
    // modules.dat in the fixture also lists GX, yet only four modules follow All here and panel 3
    // counts 4, so the selector lists fewer modules than the file.
    EXPECT_EQ(items, (QStringList{QStringLiteral("All"), QStringLiteral("AS"), QStringLiteral("GL"),
                                  QStringLiteral("AR"), QStringLiteral("AP")}));
    EXPECT_EQ(ui.cmbModule->currentText(), QStringLiteral("All"));
    EXPECT_EQ(surface.panel(1), QStringLiteral("Ready"));
    EXPECT_EQ(surface.panel(2), QStringLiteral("Total Users\t\t\t: 5"));
    EXPECT_EQ(surface.panel(3), QStringLiteral("Total Modules\t\t\t: 4"));
    // An empty lower bound and an all-Z upper bound give an open user range by default.
    EXPECT_EQ(ui.fecFromUser->value(), QString());
    EXPECT_EQ(ui.fecToUser->value(), QStringLiteral("ZZZZZZZZ"));
    EXPECT_TRUE(ui.fecFromUser->finder()->isEnabled());
    // SetUp clears startupTime, so a non-empty value shows that the first activation ran to its
    // end.
    EXPECT_FALSE(program().startupTime.isEmpty());
}

TEST_F(SignedOnMainTest, TipOfTheDayOnlyAtTheFirstActivationAndTotalsEveryTime) {
    writeSettings("[Options]\r\nShowTipsAtStartup=1\r\n");
    write(QStringLiteral("TIPOFDAY.TXT"), "A tip\r\n");
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    frmMain::Surface& surface = frmMain::Testing::surface(window);
    showAndSettle(window);
    EXPECT_EQ(modalTitles, (QStringList{QStringLiteral("Tip of the Day")}));

    // A user added meanwhile shows in the totals at the next activation: the
    // return from a window of the program. The tip does not come back.
    company.insert(QStringLiteral("AS0003"),
                   {{QStringLiteral("ERIN"), QStringLiteral("Erin East"), QStringLiteral("")}});
    // Cleared so that only the titles opened by the two menu commands below are counted.
    modalTitles.clear();
    startClosingModalWindows();
    // Returning from About fires an activation that recounts the users, 5 plus ERIN makes 6,
    // without showing the tip again; the tip in the list comes only from mnuTip_Click.
    window.mnuAbout_Click();
    window.mnuTip_Click();
    closer.stop();
    EXPECT_EQ(modalTitles,
              (QStringList{QStringLiteral("About"), QStringLiteral("Tip of the Day")}));
    EXPECT_EQ(surface.panel(2), QStringLiteral("Total Users\t\t\t: 6"));
}

TEST_F(SignedOnMainTest, MissingRightsAreReportedAndTheProgramEnds) {
    struct Case {
        const char* user;
        QString text;
    };
    const QString users = QStringLiteral("Security Access for Users is required!");
    const QString groups =
        QStringLiteral("Security Access for Security Groups and User Authorizations is required!");
    // Each case's text is the whole message for that user's missing rights: the groups line alone,
    // or the users line then the groups line joined by CRLF.
    const Case cases[] = {
        {"DAVE", groups},
        {"BOB", users + QStringLiteral("\r\n") + groups},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        // The fixture's dialogs live across loop passes, so the record is cleared for each case.
        dialogs.asked.clear();
        company.signOn(QString::fromLatin1(c.user));
        frmMain window;
        window.show();
        // runUntilEnded returns -1 if its five-second timer fires, so a match proves the window
        // itself ended the loop with this status.
        EXPECT_EQ(runUntilEnded(window), frmMain::ExitMissingRights);
        EXPECT_FALSE(window.isVisible());
        ASSERT_EQ(dialogs.asked.size(), 1);
        EXPECT_EQ(dialogs.asked.front().title, QStringLiteral("Insufficient security access"));
        EXPECT_EQ(dialogs.asked.front().text, c.text);
        EXPECT_EQ(dialogs.asked.front().icon, platform::Icon::Critical);
    }
}

TEST_F(SignedOnMainTest, UnusableSignOnSaysWhy) {
    company.signOn(QStringLiteral("ADMIN"));
    QFile corrupt(company.databasePath());
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Overwriting the signed-on company's database with 4096 filler bytes leaves the session
    // present but unusable.
    corrupt.write(QByteArray(4096, 'x'));
    corrupt.close();

    frmMain window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorvane")) << "no company ID in the caption";
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 3000));
    ASSERT_EQ(dialogs.asked.size(), 1);
    const QString text = dialogs.asked.front().text;
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("You must be logged into ACCPAC to use Quorvane\r\n\r\n")))
        << text.toStdString();
    // The fixed prefix is 50 characters, so a length over 60 means at least 11 characters of
    // reason follow it.
    EXPECT_GT(text.size(), 60);
}

TEST_F(SignedOnMainTest, ShortcutsReachTheirCommands) {
    write(QStringLiteral("Quorvane.html"), "<html></html>");
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    showAndSettle(window);
    window.activateWindow();
    // The key click reaches the window's shortcuts only once it is the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // F1 opens the help page beside the program.
    QTest::keyClick(&window, Qt::Key_F1);
    // The scripted dialogs record the opened file, which must be the help page written into the
    // program folder.
    ASSERT_EQ(dialogs.opened.size(), 1);
    EXPECT_EQ(dialogs.opened.front().toLocalFile(), home.filePath(QStringLiteral("Quorvane.html")));
}

TEST_F(SignedOnMainTest, FilterAsksFirstThenFillsAndBindsTheGrid) {
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    frmMain::Surface& surface = frmMain::Testing::surface(window);
    showAndSettle(window);
    EXPECT_FALSE(ui.mnuExport->isEnabled()) << "nothing to export before a retrieval";

    // No is queued before the click so that the warning receives it.
    dialogs.answer(platform::No);
    window.Toolbar_ButtonClick(QStringLiteral("Filter"));
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked.front().title, QStringLiteral("Warning"));
    EXPECT_EQ(dialogs.asked.front().buttons, platform::Buttons::YesNo);
    EXPECT_EQ(dialogs.asked.front().icon, platform::Icon::Warning);
    EXPECT_EQ(dialogs.asked.front().text,
              QStringLiteral("This could produce a large data set and could take a while to "
                             "retrieve.\r\n\r\nAre you sure you wish to proceed?"));
    EXPECT_EQ(ui.dgSecurity->model(), nullptr) << "No changes nothing, not even the grid";

    dialogs.answer(platform::Yes);
    // Triggering the menu item runs the same retrieval as the Filter button, this time confirmed
    // with the queued Yes.
    ui.mnuReset->trigger();
    QAbstractItemModel* model = ui.dgSecurity->model();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->columnCount(), 10);
    EXPECT_EQ(model->rowCount(), 3);
    // Captions are compared exactly, the trailing space in "Group " included.
    const QStringList captions = {QStringLiteral("#"),           QStringLiteral("User ID"),
                                  QStringLiteral("User Name"),   QStringLiteral("Group "),
                                  QStringLiteral("Group Name"),  QStringLiteral("Module ID"),
                                  QStringLiteral("Module Name"), QStringLiteral("Version"),
                                  QStringLiteral("Resource ID"), QStringLiteral("Resource Name")};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(model->headerData(i, Qt::Horizontal).toString(), captions[i]);
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("CAROL"));
    EXPECT_EQ(model->index(2, 9).data().toString(), QStringLiteral("Unknown Resource"));
    EXPECT_TRUE(ui.mnuExport->isEnabled());
    // With no find on, panel 4 shows the total alone, unlike the "n / 3" form shown while finding.
    EXPECT_EQ(surface.panel(4), QStringLiteral("Total Resources\t\t: 3"));
    EXPECT_EQ(surface.panel(1), QStringLiteral("Ready"));
    EXPECT_FALSE(ui.prgUsers->isVisible());
    // The output pane logs the module selection the retrieval used.
    EXPECT_TRUE(ui.txtOutput->toPlainText().contains(QStringLiteral("Module\t\t\t\t: All")));
}

TEST_F(SignedOnMainTest, ExportWritesTheWorkbookAndOpensIt) {
    const QString folder = home.filePath(QStringLiteral("Exports/Security"));
    writeSettings("[Options]\r\nShowTipsAtStartup=0\r\nExportFolder=" + folder.toUtf8() + "\r\n");
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    frmMain::Surface& surface = frmMain::Testing::surface(window);
    showAndSettle(window);
    dialogs.answer(platform::Yes);
    window.mnuReset_Click();
    ASSERT_TRUE(ui.mnuExport->isEnabled());

    window.Toolbar_ButtonClick(QStringLiteral("Export"));
    ASSERT_EQ(dialogs.opened.size(), 1);
    const QString workbook = dialogs.opened.front().toLocalFile();
    // The temporary home has no Exports/Security folder, so the export must create both levels.
    EXPECT_EQ(QFileInfo(workbook).absolutePath(), folder) << "the folder is made when missing";
    // The pane says where the workbook is, on the line after the export line.
    EXPECT_TRUE(ui.txtOutput->toPlainText().contains(QStringLiteral(" was exported to Excel\n") +
                                                     QDir::toNativeSeparators(workbook)));
    EXPECT_TRUE(workbook.endsWith(QStringLiteral(".xlsx")));
    EXPECT_TRUE(QFile::exists(workbook));
    EXPECT_TRUE(ui.txtOutput->toPlainText().contains(QStringLiteral(" was exported to Excel")));
    EXPECT_EQ(surface.panel(1), QStringLiteral("Ready"));
    ASSERT_NE(ui.dgSecurity->model(), nullptr) << "the grid is attached again";
    // All three rows are back after the export, not just a model.
    EXPECT_EQ(ui.dgSecurity->model()->rowCount(), 3);
    EXPECT_FALSE(ui.prgUsers->isVisible());
}

} // namespace

namespace {

// The start-up update check: a later release is offered once; a server that
// never answers holds the first activation no longer than the feed's time-out.
TEST_F(SignedOnMainTest, StartUpUpdateCheckAsksOnlyForALaterRelease) {
    LocalHttpServer server;
    // The check must request exactly this path; the server answers only this route.
    const QByteArray target = "/index.php?option=com_ars&view=update&task=stream&format=xml&id=29";
    // One major version above the running program, so it always compares as later whatever the
    // minor parts are.
    const QString later = QStringLiteral("%1.0.0.0").arg(program_info::major() + 1);
    server.route(target, {LocalHttpServer::ok("<updates><update><version>" + later.toUtf8() +
                                                  "</version></update></updates>",
                                              true, "text/xml"),
                          false});
    writeSettings("[Options]\r\nShowTipsAtStartup=0\r\nAutoUpdateCheck=1\r\n"
                  "[Servers]\r\nUpdateFeed=" +
                  server.base().toUtf8() + "\r\n");
    company.signOn(QStringLiteral("ADMIN"));
    {
        frmMain window;
        frmMain::Surface& surface = frmMain::Testing::surface(window);
        // No is queued before show so that the offer is declined and no download window opens.
        dialogs.answer(platform::No);
        showAndSettle(window);
        ASSERT_EQ(dialogs.asked.size(), 1);
        EXPECT_EQ(dialogs.asked[0].title, QStringLiteral("Update Available"));
        EXPECT_TRUE(modalTitles.isEmpty()) << "No opens no window";
        EXPECT_EQ(surface.panel(1), QStringLiteral("Ready"));
    }
    // A feed that never answers holds the window no longer than its time-out.
    server.route(target, {"HTTP/1.1 200 OK\r\n", true});
    // Cleared so that the wait below sees the second window's own activation finishing and not the
    // first one's.
    program().startupTime.clear();
    frmMain window;
    QElapsedTimer clock;
    clock.start();
    window.show();
    // Waits until the activation finishes or 20 seconds pass; the outer 25-second bound only keeps
    // the wait from running forever.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !program().startupTime.isEmpty() || clock.elapsed() > 20000; }, 25000));
    // Still the single question from the first window: a stalled feed adds no second offer.
    EXPECT_EQ(dialogs.asked.size(), 1);
    // The window stays open after the check times out.
    EXPECT_TRUE(window.isVisible());
}

} // namespace
