/*
 * Exercises the update window against the fixture's local HTTP server, which serves the release
 * feed, the change log and the installer, while the fixture's dialogs object records each question
 * and save request and returns scripted answers. Building a frmUpdates runs the check at once:
 * each test serves its answers first, constructs the window with quick() options and then inspects
 * labels, buttons, status text and the dialog record. Download tests go on to call DownloadIt or
 * the toolbar handler, and the start-up test drives the static OfferUpdate.
 */
#include "update_fixture.h"
#include "updates/frm_updates.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <string_view>

namespace {

// Adds routes for the change log and for the installer of a given version to the fixture, and
// counts the requests the server received for a target.
class UpdateWindowTest : public UpdateFixture {
protected:
    // Shortened timeouts, 2 s for the feed and 300 ms for a stalled download, so that failure
    // cases end quickly instead of waiting out the normal limits.
    static UpdateWindowOptions quick() {
        UpdateWindowOptions options;
        options.feedTimeoutMs = 2000;
        options.download.stallTimeoutMs = 300;
        return options;
    }
    // The false closes the connection once the answer is sent; the true passed to ok() keeps a
    // Content-Length, since ok(body, false) is the form without one.
    void serveChangeLog(const QByteArray& text) {
        server.route("/changelogs/qv-changelog.txt",
                     {LocalHttpServer::ok(text, true, "text/plain"), false});
    }
    // The installer is fetched from this path with the offered version in the file name, so each
    // test that downloads must route it for that exact version.
    void serveInstaller(const QString& version, const QByteArray& answer) {
        server.route("/arsrepo/accpac/qv-setup-" + version.toUtf8() + ".deb", {answer, false});
    }
    // Counts only requests for exactly this target, which lets a test prove the change log was
    // fetched once, or never.
    int requestsFor(const QByteArray& target) const { return server.targets.count(target); }
};

// The change log's CRLF line ends must arrive as plain \n, its UTF-8 bytes e2 80 93 as the en dash
// U+2013, and the <b> tags as literal text, so the log is shown as plain text rather than HTML.
TEST_F(UpdateWindowTest, LaterReleaseIsOfferedWithItsChangeLog) {
    serveFeed(feed(release(1)));
    serveChangeLog("Version " + release(1).toUtf8() +
                   "\r\n- Faster filter \xe2\x80\x93 and <b>fixes</b>\r\n");
    frmUpdates window(nullptr, quick());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Update Check"));
    EXPECT_EQ(window.lblIVersion->text(), program_info::fullVersion());
    EXPECT_EQ(window.lblCVersion->text(), release(1));
    EXPECT_TRUE(window.lblCVersion->font().bold());
    // A later release is shown bold and in pure red.
    EXPECT_EQ(window.lblCVersion->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(window.lblUpdate->text(),
              QStringLiteral("There is an update available for this product!"));
    EXPECT_TRUE(window.lblWarning->text().startsWith(
        QStringLiteral("Installation of the update may require special access!")));
    EXPECT_EQ(window.statusPanelText(), QStringLiteral("Update available!"));
    EXPECT_TRUE(window.button(QStringLiteral("Download"))->isEnabled());
    EXPECT_FALSE(window.checkFailed());
    EXPECT_EQ(window.rtbChangeLog->toPlainText(),
              QStringLiteral("Version ") + release(1) +
                  QStringLiteral("\n- Faster filter \u2013 and <b>fixes</b>\n"));
    EXPECT_EQ(requestsFor("/changelogs/qv-changelog.txt"), 1);
    // The progress bar stays hidden until a download starts, and the check itself asks no
    // question.
    EXPECT_TRUE(window.ProgressBar->isHidden());
    EXPECT_EQ(dialogs.asked.size(), 0);
}

// Each block builds its own window; a missing or stalled change log must not take away the offer
// or disable Download.
TEST_F(UpdateWindowTest, ChangeLogProblemsLeaveTheOfferStanding) {
    serveFeed(feed(release(1)));
    {
        SCOPED_TRACE("no change log on the server");
        frmUpdates window(nullptr, quick());
        // A 404 becomes a sentence in the change log box, not a dialog.
        EXPECT_EQ(window.rtbChangeLog->toPlainText(),
                  QStringLiteral("The change log is not available (the server answered 404)."));
        EXPECT_EQ(dialogs.asked.size(), 0);
        EXPECT_EQ(window.statusPanelText(), QStringLiteral("Update available!"));
    }
    {
        SCOPED_TRACE("change log never comes");
        // Only a status line is sent and the connection stays open, so the read ends when
        // feedTimeoutMs runs out, lowered to 300 ms here; the error dialog names ReadChangeLog,
        // and answering Ignore lets the window go on with an empty log.
        server.route("/changelogs/qv-changelog.txt", {"HTTP/1.1 200 OK\r\n", true});
        dialogs.answer(platform::Ignore);
        UpdateWindowOptions options = quick();
        options.feedTimeoutMs = 300;
        frmUpdates window(nullptr, options);
        ASSERT_EQ(dialogs.asked.size(), 1);
        EXPECT_TRUE(dialogs.asked[0].text.contains(
            QStringLiteral("Module/Function: Quorvane.frmUpdates.ReadChangeLog")));
        EXPECT_TRUE(window.rtbChangeLog->toPlainText().isEmpty());
        EXPECT_EQ(window.lblCVersion->text(), release(1));
        EXPECT_TRUE(window.button(QStringLiteral("Download"))->isEnabled());
    }
}

TEST_F(UpdateWindowTest, SameOrEarlierReleaseOffersNothing) {
    // Step 0 serves the running release and step -1 an earlier one; both must hide the change log
    // and the warning image.
    for (const int step : {0, -1}) {
        SCOPED_TRACE(step);
        serveFeed(feed(release(step)));
        frmUpdates window(nullptr, quick());
        EXPECT_EQ(window.lblCVersion->text(), QStringLiteral("No update available"));
        EXPECT_EQ(window.statusPanelText(), QStringLiteral("Ready"));
        EXPECT_FALSE(window.button(QStringLiteral("Download"))->isEnabled());
        EXPECT_TRUE(window.rtbChangeLog->isHidden());
        EXPECT_TRUE(window.imgWarning->isHidden());
    }
    // Counted over both windows: no change log is requested when nothing is offered.
    EXPECT_EQ(requestsFor("/changelogs/qv-changelog.txt"), 0);
    EXPECT_EQ(dialogs.asked.size(), 0);
}

TEST_F(UpdateWindowTest, UnreachableMalformedOrHugeFeedShowsTheConnectionError) {
    // Three different feed failures must end in the same error state, with no dialog.
    for (const char* feedIs : {"malformed", "larger than 1 MB", "unreachable"}) {
        SCOPED_TRACE(feedIs);
        // feedIs is a const char*, so comparing through string_view compares contents rather than
        // pointers; the malformed feed stops before its closing tags, and the large one is a valid
        // feed padded with MaxFeedBytes spaces, which is over the limit on length alone.
        if (feedIs == std::string_view("malformed"))
            serveFeed("<updates><update><version>9999.0.0.0</version>");
        else if (feedIs == std::string_view("larger than 1 MB"))
            serveFeed(feed(release(1)) + QByteArray(updates::MaxFeedBytes, ' '));
        else
            pointAt(unreachable());
        frmUpdates window(nullptr, quick());
        EXPECT_TRUE(window.checkFailed());
        EXPECT_EQ(window.lblCVersion->text(), QStringLiteral("Error connecting!"));
        EXPECT_TRUE(window.lblCVersion->font().bold());
        EXPECT_EQ(window.statusPanelText(), QStringLiteral("Error connecting!"));
        EXPECT_EQ(
            window.lblWarning->text(),
            QStringLiteral("We encountered an unexpected error while trying to identify the "
                           "available release of the product.\r\n\r\nPlease try again later"));
        EXPECT_FALSE(window.button(QStringLiteral("Download"))->isEnabled());
    }
    EXPECT_EQ(dialogs.asked.size(), 0);
}

TEST_F(UpdateWindowTest, DownloadSavesTheInstallerWhereTheUserChooses) {
    const QString version = release(1);
    // The feed is built from these same bytes, so the served installer matches what the feed
    // describes.
    QByteArray bytes(2500, 'x');
    serveFeed(feed(version, bytes));
    serveChangeLog("changes");
    serveInstaller(version, LocalHttpServer::ok(bytes));
    const QString chosen = home.filePath(QStringLiteral("chosen.deb"));
    dialogs.fileName(chosen);

    frmUpdates window(nullptr, quick());
    window.Toolbar_ButtonClick(QStringLiteral("Download"));

    ASSERT_EQ(dialogs.saveRequests.size(), 1);
    // The save dialog suggests the installer's own file name and filters for .deb files.
    EXPECT_TRUE(dialogs.saveRequests[0].suggestedName.endsWith(QStringLiteral("/qv-setup-") +
                                                               version + QStringLiteral(".deb")));
    EXPECT_TRUE(dialogs.saveRequests[0].filter.contains(QStringLiteral("*.deb")));
    QFile saved(chosen);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), bytes);
    EXPECT_EQ(window.statusPanelText(), QStringLiteral("Download completed!"));
    // After completing, the bar stays at 100 but is hidden, and it lives in the status bar.
    EXPECT_EQ(window.ProgressBar->value(), 100);
    EXPECT_TRUE(window.ProgressBar->isHidden());
    EXPECT_EQ(window.ProgressBar->parentWidget(), static_cast<QWidget*>(window.StatusBar));
    EXPECT_FALSE(window.button(QStringLiteral("Download"))->isEnabled());
    EXPECT_EQ(dialogs.asked.size(), 0);
}

// dialogs.asked grows across the blocks, 1 and then 2, and still stands at 2 at the end, so an
// invalid file and a cancelled save dialog ask nothing.
TEST_F(UpdateWindowTest, FailedOrInvalidDownloadsAreReportedAndWriteNothing) {
    const QString version = release(1);
    serveFeed(feed(version, QByteArray(2500, 'x')));
    serveChangeLog("changes");
    const QString chosen = home.filePath(QStringLiteral("chosen.deb"));
    {
        SCOPED_TRACE("cut midway");
        // 2500 bytes are announced but only 1200 are sent before the connection closes, which the
        // error must describe as stopped after 1200 of 2500.
        serveInstaller(version,
                       "HTTP/1.1 200 OK\r\nContent-Length: 2500\r\n\r\n" + QByteArray(1200, 'x'));
        // The save dialog returns chosen, and Abort answers the error dialog.
        dialogs.fileName(chosen).answer(platform::Abort);
        frmUpdates window(nullptr, quick());
        window.DownloadIt();
        ASSERT_EQ(dialogs.asked.size(), 1);
        EXPECT_TRUE(dialogs.asked[0].text.contains(
            QStringLiteral("Module/Function: Quorvane.frmUpdates.DownloadFile")));
        EXPECT_TRUE(dialogs.asked[0].text.contains(QStringLiteral("stopped after 1200 of 2500")));
        EXPECT_TRUE(window.statusPanelText().startsWith(QStringLiteral("Error ")));
        EXPECT_FALSE(QFile::exists(chosen));
        EXPECT_FALSE(window.button(QStringLiteral("Download"))->isEnabled());
        EXPECT_TRUE(window.ProgressBar->isHidden());
    }
    {
        SCOPED_TRACE("not the installer the feed describes");
        // Same length but different bytes, so only the SHA-256 comparison can catch it.
        serveInstaller(version, LocalHttpServer::ok(QByteArray(2500, 'y')));
        dialogs.fileName(chosen).answer(platform::Abort);
        frmUpdates window(nullptr, quick());
        window.DownloadIt();
        ASSERT_EQ(dialogs.asked.size(), 2);
        EXPECT_TRUE(dialogs.asked[1].text.contains(QStringLiteral("does not match the SHA-256")))
            << dialogs.asked[1].text.toStdString();
        EXPECT_EQ(window.statusPanelText(),
                  QStringLiteral("Error 0 The installer does not match its SHA-256"));
        EXPECT_FALSE(QFile::exists(chosen));
    }
    {
        SCOPED_TRACE("no Content-Length");
        // Without Content-Length the download reports Invalid File! and shows no dialog.
        serveInstaller(version, LocalHttpServer::ok(QByteArray(2500, 'x'), false));
        dialogs.fileName(chosen);
        frmUpdates window(nullptr, quick());
        window.DownloadIt();
        EXPECT_EQ(window.statusPanelText(), QStringLiteral("Invalid File!"));
        EXPECT_FALSE(QFile::exists(chosen));
    }
    {
        SCOPED_TRACE("save dialog cancelled");
        // No file name is scripted for this block, so the save dialog counts as cancelled and the
        // offer stays as it was.
        frmUpdates window(nullptr, quick());
        window.DownloadIt();
        EXPECT_EQ(window.statusPanelText(), QStringLiteral("Update available!"));
        EXPECT_TRUE(window.button(QStringLiteral("Download"))->isEnabled());
    }
    EXPECT_EQ(dialogs.asked.size(), 2);
}

// Closes the update window once exec() shows it.
void closeUpdateWindowWhenShown() {
    // exec() blocks its caller, so the window is closed from a timer firing every 20 ms; the timer
    // has no parent and deletes itself once it has closed a window.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // The window may exist before it is shown, so only a visible frmUpdates is closed.
            if (auto* window = qobject_cast<frmUpdates*>(widget); window && window->isVisible()) {
                window->CloseMe();
                poll->deleteLater();
            }
        }
    });
    poll->start(20);
}

// OfferUpdate asks only when a later release exists; No returns false, and Yes opens the window
// and returns true.
TEST_F(UpdateWindowTest, StartUpOffersALaterReleaseAndOpensTheWindowOnYes) {
    serveFeed(feed(release(1)));
    serveChangeLog("changes");

    dialogs.answer(platform::No);
    EXPECT_FALSE(frmUpdates::OfferUpdate(nullptr, quick()));
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked[0].title, QStringLiteral("Update Available"));
    EXPECT_EQ(dialogs.asked[0].text,
              QStringLiteral("An update is available.\r\n\r\nDo you wish to download it now?"));
    EXPECT_EQ(dialogs.asked[0].icon, platform::Icon::Information);
    EXPECT_EQ(dialogs.asked[0].buttons, platform::Buttons::YesNo);

    dialogs.answer(platform::Yes);
    // Armed before the call, because OfferUpdate does not return until the window it opens has
    // been closed.
    closeUpdateWindowWhenShown();
    EXPECT_TRUE(frmUpdates::OfferUpdate(nullptr, quick()));
    EXPECT_EQ(dialogs.asked.size(), 2);

    // The same release and an unreachable feed both return false without asking, so the count
    // stays at 2.
    serveFeed(feed(release(0)));
    EXPECT_FALSE(frmUpdates::OfferUpdate(nullptr, quick()));
    pointAt(unreachable());
    EXPECT_FALSE(frmUpdates::OfferUpdate(nullptr, quick()));
    EXPECT_EQ(dialogs.asked.size(), 2) << "no question without a later release";
}

} // namespace
