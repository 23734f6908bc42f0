/*
 * Tests the main window with no signed-on session, each in a temporary program folder that the
 * fixture names through QUORVANE_HOME and uses for the settings file and the Logs folder. The
 * settings point the update feed at a closed local port, so connection checks fail at once. Tests
 * reach widgets through frmMain::Testing::controls and the status and output surface through
 * Testing::surface. ScriptedDialogs collects the messages asked and the URLs opened instead of
 * showing them. With no session, the window's first activation reports an error and closes, so
 * tests that need loaded images call showUntilClosed first, and CloseCounter counts close events
 * through an event filter.
 */
#include "app/frm_main.h"
#include "app/frm_main_surface.h"
#include "app/user_picker.h"
#include "diagnostics/output_pane.h"
#include "platform/program_info.h"
#include "platform/run_error.h"
#include "platform/testing/env_guard.h"
#include "platform/testing/scripted_dialogs.h"
#include "settings/server_addresses.h"
#include "spine/program_values.h"
#include "updates/frm_updates.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSet>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

namespace {

using platform::testing::ScriptedDialogs;

// Counts the close events a window receives.
class CloseCounter final : public QObject {
public:
    // The counter does not own the window; it only watches it. Qt drops the filter when the
    // counter is destroyed, and the tests declare it after the window so it goes first.
    explicit CloseCounter(QWidget* window) { window->installEventFilter(this); }
    int count = 0;

protected:
    // Counts each Close event and passes it on. The base eventFilter returns false, so the window
    // still handles, and may refuse, the close; count therefore measures close requests, not
    // accepted closes.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// Each test runs with an empty program folder of its own.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here ends SetUp, and gtest then skips the test body, so no test runs
        // against a folder that does not exist.
        ASSERT_TRUE(folder.isValid());
        // The guard is held in an optional so it is made only after the folder is known valid and
        // is undone in TearDown, before the fixture's members are destroyed.
        home.emplace("QUORVANE_HOME", folder.path());
        // The connection check of the session log asks a closed local port.
        writeFile(QStringLiteral("Quorvane.ini"),
                  "[Servers]\r\nUpdateFeed=http://127.0.0.1:1/\r\n");
        // Settings and logs go to the temporary folder. SetUp does not create Logs, and the
        // close-box test relies on that to show no session log was written.
        program().settingsFile = folder.filePath(QStringLiteral("Quorvane.ini"));
        program().logsFolder = folder.filePath(QStringLiteral("Logs"));
    }
    void TearDown() override { home.reset(); }

    // Writes into the temporary folder; WriteOnly truncates any earlier content. An ASSERT inside
    // a void helper returns only from the helper, so a failed open reports a failure while the
    // calling test carries on.
    void writeFile(const QString& name, const QByteArray& content) const {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Shows the window and waits until its first activation has closed it
    // (there is no ACCPAC session in these tests).
    static bool showUntilClosed(frmMain& window) {
        window.show();
        // qWaitFor runs the event loop until the predicate holds, or returns false after 3000 ms,
        // so a window that never closes fails the caller's ASSERT instead of hanging.
        return QTest::qWaitFor([&] { return !window.isVisible(); }, 3000);
    }

    QTemporaryDir folder;
    std::optional<platform::testing::EnvGuard> home;
    // Collects every message the window asks in asked and every URL it opens in opened; each test
    // starts with both empty.
    ScriptedDialogs dialogs;
};

// Checks the menu bar against a table: the order of the top-level menus, each title, and for each
// entry the exact action, its caption with mnemonic and its shortcut. A null member stands for a
// separator.
TEST_F(MainWindowTest, MenuTreeHasItsCaptionsAndShortcuts) {
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    struct Entry {
        QAction* member; // nullptr: a separator
        const char* caption;
        const char* shortcut;
    };
    const struct {
        QMenu* menu;
        const char* title;
        QList<Entry> entries;
    } menus[] = {
        {ui.mnuFile,
         "&File",
         {{ui.mnuReset, "&Filter", "Ctrl+R"},
          {nullptr, "", ""},
          {ui.mnuUser, "&User", ""},
          {ui.mnuGroup, "&Group", ""},
          {ui.mnuAuth, "&Auth", ""},
          {nullptr, "", ""},
          {ui.mnuExport, "&Export", ""},
          {ui.mnuExportShown, "Export &shown rows", ""},
          {ui.mnuPrint, "&Print...", "Ctrl+P"},
          {ui.mnuPrintPreview, "Print Pre&view...", ""},
          {nullptr, "", ""},
          {ui.mnuLogs, "&Logs", ""},
          {nullptr, "", ""},
          {ui.mnuClose, "&Close", ""}}},
        {ui.mnuAudit,
         "A&udit",
         {{ui.mnuKeepSnapshot, "Keep &snapshot", ""},
          {ui.mnuCompare, "&Compare with snapshot...", ""},
          {ui.mnuDuties, "Check &duties", ""},
          {nullptr, "", ""},
          {ui.mnuAccessReview, "&Access review...", ""}}},
        {ui.mnuSettings, "&Settings", {{ui.mnuOptions, "&Options", ""}}},
        {ui.mnuHelp,
         "&Help",
         {{ui.mnuContents, "&Contents", "F1"},
          {nullptr, "", ""},
          {ui.mnuSupport, "&Support", ""},
          {ui.mnuTip, "&Tip of the Day", ""},
          {nullptr, "", ""},
          {ui.mnuUpdates, "Check for &Updates", ""},
          {nullptr, "", ""},
          {ui.mnuAbout, "&About", ""}}},
    };

    const QList<QAction*> bar = window.menuBar()->actions();
    // The counts are asserted before the loops, so indexing never runs past either list.
    ASSERT_EQ(bar.size(), static_cast<qsizetype>(std::size(menus)));
    for (std::size_t m = 0; m < std::size(menus); ++m) {
        SCOPED_TRACE(menus[m].title);
        // Each menu-bar action's menu() is the menu placed at that position, which checks order as
        // well as presence.
        EXPECT_EQ(bar[static_cast<qsizetype>(m)]->menu(), menus[m].menu);
        EXPECT_EQ(menus[m].menu->title(), QString::fromLatin1(menus[m].title));
        const QList<QAction*> actions = menus[m].menu->actions();
        ASSERT_EQ(actions.size(), menus[m].entries.size());
        for (qsizetype i = 0; i < actions.size(); ++i) {
            const Entry& expected = menus[m].entries[i];
            SCOPED_TRACE(i);
            if (!expected.member) {
                EXPECT_TRUE(actions[i]->isSeparator());
                continue;
            }
            EXPECT_EQ(actions[i], expected.member);
            EXPECT_EQ(actions[i]->text(), QString::fromLatin1(expected.caption));
            // An empty shortcut string makes an empty QKeySequence, so entries listed without a
            // shortcut must have none at all.
            EXPECT_EQ(actions[i]->shortcut(), QKeySequence(QString::fromLatin1(expected.shortcut)));
        }
    }
}

TEST_F(MainWindowTest, ToolbarButtonsCarryKeysTipsAndDistinctImages) {
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    // The images are attached while loading, which this triggers; the wait ends when the window
    // closes itself.
    ASSERT_TRUE(showUntilClosed(window)); // loading attaches the images

    const struct {
        const char* key; // nullptr: a separator
        const char* toolTip;
    } buttons[] = {
        {"Filter", "Filter the data"},
        {nullptr, nullptr},
        {"User", "Open the ACCPAC User screen"},
        {"Group", "Open the ACCPAC Security Group screen"},
        {"Auth", "Open the ACCPAC User Authorisation screen"},
        {nullptr, nullptr},
        {"Export", "Export"},
        {nullptr, nullptr},
        {"Options", "Module options"},
        {"Logs", "View the processing logs"},
        {nullptr, nullptr},
        {"Close", "Close the module"},
    };
    // Twelve toolbar actions are expected: eight buttons and four separators.
    const QList<QAction*> actions = ui.Toolbar->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(buttons)));
    QSet<QByteArray> pictures;
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const auto& expected = buttons[i];
        SCOPED_TRACE(i);
        if (!expected.key) {
            EXPECT_TRUE(actions[i]->isSeparator());
            continue;
        }
        const QString key = QString::fromLatin1(expected.key);
        // The button's text is its dispatch key, the same string Toolbar_ButtonClick receives.
        EXPECT_EQ(actions[i]->text(), key);
        EXPECT_EQ(actions[i]->toolTip(), QString::fromLatin1(expected.toolTip));
        ASSERT_FALSE(actions[i]->icon().isNull());
        // Equal cache keys mean the button shows the icon stored under its key in ImageList, not
        // merely a copy of it.
        EXPECT_EQ(actions[i]->icon().cacheKey(), ui.ImageList.value(key).cacheKey());
        // Renders each icon at 32 by 32 and stores its raw pixel bytes, so identical pictures
        // collapse into one set entry.
        const QImage picture = actions[i]->icon().pixmap(32, 32).toImage();
        pictures.insert(
            QByteArray(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes()));
    }
    // The table has eight non-separator buttons (Filter, User, Group, Auth, Export, Options, Logs,
    // Close), so eight distinct byte arrays means no two images match.
    EXPECT_EQ(pictures.size(), 8); // no two buttons look alike
    EXPECT_EQ(ui.Toolbar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

// Panel 1 is set to Busy first, so a reset to Ready would show up.
TEST_F(MainWindowTest, ToolbarDispatchesOnlyKnownKeys) {
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    frmMain::Surface& surface = frmMain::Testing::surface(window);
    CloseCounter closes(&window);
    surface.setPanel(1, QStringLiteral("Busy"));

    // Empty, wrongly cased, menu-only and unknown keys must all be ignored: no close, no message,
    // no opened URL and no panel change.
    for (const QString& key : {QString(), QStringLiteral("close"), QStringLiteral("Contents"),
                               QStringLiteral("Support"), QStringLiteral("Nope")})
        window.Toolbar_ButtonClick(key);
    EXPECT_EQ(closes.count, 0);
    EXPECT_TRUE(dialogs.asked.isEmpty());
    EXPECT_TRUE(dialogs.opened.isEmpty());
    EXPECT_EQ(surface.panel(1), QStringLiteral("Busy"));

    // Finds the action by object name, which must equal its key.
    QAction* close = ui.Toolbar->findChild<QAction*>(QStringLiteral("Close"));
    ASSERT_NE(close, nullptr);
    // Triggering the real action goes through the toolbar's dispatch and closes the window exactly
    // once.
    close->trigger();
    EXPECT_EQ(closes.count, 1);
}

TEST_F(MainWindowTest, StartsWithItsDesignState) {
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorvane"));
    EXPECT_EQ(ui.lblModule->text(), QStringLiteral("&Module"));
    EXPECT_EQ(ui.lblModule->buddy(), ui.cmbModule);
    EXPECT_EQ(ui.fecFromUser->value(), QString());
    EXPECT_EQ(ui.fecToUser->value(), QStringLiteral("ZZZZZZZZ"));
    EXPECT_TRUE(ui.txtOutput->isReadOnly());
    // Row heights in the grid are fixed, not resized to their contents.
    EXPECT_EQ(ui.dgSecurity->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);

    const struct {
        QProgressBar* bar;
        const char* text;
    } bars[] = {{ui.prgUsers, "Users"}, {ui.prgModules, "Modules"}, {ui.prgResources, "Resources"}};
    // Each retrieval bar shows its caption as its format, runs from 0 to 100 and starts hidden.
    for (const auto& b : bars) {
        EXPECT_EQ(b.bar->format(), QString::fromLatin1(b.text));
        EXPECT_EQ(b.bar->minimum(), 0);
        EXPECT_EQ(b.bar->maximum(), 100);
        // isVisibleTo checks visibility relative to the window, so this holds even though the
        // window is never shown.
        EXPECT_FALSE(b.bar->isVisibleTo(&window)) << b.text;
    }
}

TEST_F(MainWindowTest, StatusBarHasFourPanels) {
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    frmMain::Surface& surface = frmMain::Testing::surface(window);
    // The status bar's four QLabel children are its panels, numbered 1 to 4 through the surface.
    EXPECT_EQ(ui.StatusBar->findChildren<QLabel*>().size(), 4);
    // Panel 1 starts at Ready and the other three start empty.
    EXPECT_EQ(surface.panel(1), QStringLiteral("Ready"));
    for (int i = 2; i <= 4; ++i)
        EXPECT_EQ(surface.panel(i), QString()) << i;

    const QString users = QStringLiteral("Total Users\t\t\t: 12");
    // Setting one panel leaves the others as they were.
    surface.setPanel(2, users);
    EXPECT_EQ(surface.panel(2), users);
    EXPECT_EQ(surface.panel(1), QStringLiteral("Ready"));

    // Numbers just outside 1 to 4, on both sides, throw RunError.
    for (const int outside : {0, 5})
        EXPECT_THROW(surface.setPanel(outside, QStringLiteral("x")), RunError) << outside;

    // A busy text in panel 1 makes the update command's reset to Ready visible.
    surface.setPanel(1, QStringLiteral("Retrieving Security for ADMIN"));
    // The update window finds the feed unreachable; close it once it shows.
    QTimer closer;
    // Every 20 ms, closes any visible update window, so the test continues past the update
    // command.
    QObject::connect(&closer, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* updates = qobject_cast<frmUpdates*>(widget); updates && updates->isVisible())
                updates->CloseMe();
        }
    });
    closer.start(20);
    window.mnuUpdates_Click();
    // After the update command, panel 1 reads Ready again.
    EXPECT_EQ(surface.panel(1), QStringLiteral("Ready"));
}

// The retrieval, the export and the session log each have their own way to
// set panel 1, write into the pane and move the users bar; every way lands on
// the same control.
TEST_F(MainWindowTest, EachHostCallReachesTheOneControlItNames) {
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    frmMain::Surface& surface = frmMain::Testing::surface(window);
    // One surface bound as all three host interfaces; a call through any of them must reach the
    // same widget.
    RetrievalHost& retrieval = surface;
    SessionLogHost& sessionLog = surface;
    modExport::ExportView& exportView = surface;
    // Reads the status bar's first label directly, so the panel accessor and the visible text are
    // both checked.
    const auto shownActivity = [&] {
        return ui.StatusBar->findChildren<QLabel*>().front()->text();
    };

    const std::pair<const char*, std::function<void(const QString&)>> activities[] = {
        {"retrieval", [&](const QString& text) { retrieval.setPanel(1, text); }},
        {"session log", [&](const QString& text) { sessionLog.setStatus(text); }},
        {"export", [&](const QString& text) { exportView.setStatusText(text); }},
    };
    // Each way of setting the activity text replaces the previous one; panel 1 and the label must
    // both show the newest text.
    for (const auto& [who, set] : activities) {
        const QString text = QStringLiteral("Activity of the ") + QString::fromLatin1(who);
        set(text);
        EXPECT_EQ(retrieval.panel(1), text) << who;
        EXPECT_EQ(shownActivity(), text) << who;
    }

    // The three writers append in the order called. The expected plain text has \n where each call
    // wrote \r\n, so order and line breaks are checked together.
    retrieval.appendOutput(QStringLiteral("From the retrieval\r\n"));
    exportView.insertOutput(QStringLiteral("From the export\r\n"));
    sessionLog.pane().insert(QStringLiteral("From the session log\r\n"));
    EXPECT_TRUE(ui.txtOutput->toPlainText().endsWith(
        QStringLiteral("From the retrieval\nFrom the export\nFrom the session log\n")))
        << ui.txtOutput->toPlainText().toStdString();

    // The bars take their values at a repaint, at most one per 50 ms.
    retrieval.setProgressVisible(true);
    // The wait passes the 50 ms repaint limit after the bars are shown, so the next value is taken
    // at once.
    QTest::qWait(60);
    retrieval.setProgress(RetrievalHost::Bar::Modules, 30);
    EXPECT_EQ(ui.prgModules->value(), 30);
    // Setting the Modules bar leaves the Users bar at 0.
    EXPECT_EQ(ui.prgUsers->value(), 0);
    QTest::qWait(60);
    // The export's single bar is the retrieval's Users bar: 70 lands there while Modules keeps 30.
    exportView.setBarValue(70);
    EXPECT_EQ(ui.prgUsers->value(), 70);
    EXPECT_EQ(ui.prgModules->value(), 30);
    // The bars are hidden again before the window is destroyed.
    retrieval.setProgressVisible(false);
}

TEST_F(MainWindowTest, WithoutSessionTheWindowReportsOnceAndCloses) {
    frmMain window;
    CloseCounter closes(&window);

    // With no session, the first activation asks once and closes once.
    ASSERT_TRUE(showUntilClosed(window));
    // The extra 100 ms lets any late activation arrive before the counts are checked.
    QTest::qWait(100); // any late activation must not ask again

    ASSERT_EQ(dialogs.asked.size(), 1);
    const platform::Message& message = dialogs.asked.front();
    EXPECT_EQ(message.title, QStringLiteral("Error"));
    EXPECT_EQ(message.text, QStringLiteral("You must be logged into ACCPAC to use Quorvane"));
    EXPECT_EQ(message.icon, platform::Icon::Critical);
    EXPECT_EQ(message.buttons, platform::Buttons::OK);
    EXPECT_EQ(closes.count, 1);
}

// A message box re-activates the window it covered when it closes: inside its
// own event loop or just after it. Neither activation may ask again.
class ReactivatingDialogs final : public platform::Dialogs {
public:
    // While this object lives, its guard puts it in place of the fixture's ScriptedDialogs.
    explicit ReactivatingDialogs(QWidget* window) : window_(window), guard_(this) {}
    int ask(const platform::Message&) override {
        ++asked;
        // sendEvent delivers one activation at once, while the message is still being asked, and
        // postEvent queues a second for after ask returns; Qt takes ownership of the posted event
        // and deletes it.
        QEvent inside(QEvent::WindowActivate);
        QCoreApplication::sendEvent(window_, &inside);
        QCoreApplication::postEvent(window_, new QEvent(QEvent::WindowActivate));
        // Answers as though the user pressed OK.
        return platform::OK;
    }
    // Gives no file name and reports every open as successful.
    QString saveFileName(const platform::SaveFileRequest&) override { return {}; }
    bool open(const QUrl&) override { return true; }
    int asked = 0;

private:
    QWidget* window_;
    platform::DialogsGuard guard_;
};

TEST_F(MainWindowTest, ActivationsCausedByTheMessageDoNotAskAgain) {
    frmMain window;
    CloseCounter closes(&window);
    ReactivatingDialogs reactivating(&window);

    ASSERT_TRUE(showUntilClosed(window));
    QTest::qWait(100);

    // Both the nested activation and the queued one must leave a single question and a single
    // close.
    EXPECT_EQ(reactivating.asked, 1);
    EXPECT_EQ(closes.count, 1);
}

TEST_F(MainWindowTest, ContentsOpensTheHelpPageOfTheProgramFolder) {
    // The page is written into the folder that QUORVANE_HOME names.
    writeFile(QStringLiteral("Quorvane.html"), "<html></html>");
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);

    ui.mnuContents->trigger();

    // Contents opens the page as a local file URL and asks nothing.
    ASSERT_EQ(dialogs.opened.size(), 1);
    EXPECT_EQ(dialogs.opened.front(),
              QUrl::fromLocalFile(folder.filePath(QStringLiteral("Quorvane.html"))));
    EXPECT_TRUE(dialogs.asked.isEmpty());
}

TEST_F(MainWindowTest, MissingHelpPageIsReportedAndNothingOpens) {
    frmMain window;

    // No help page exists in the temporary folder.
    window.mnuContents_Click();

    EXPECT_TRUE(dialogs.opened.isEmpty());
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked.front().title, QStringLiteral("Help"));
    // Neither QUORVANE_HOME nor the program's folder holds it: the message names
    // where the program's own copy belongs.
    EXPECT_TRUE(dialogs.asked.front().text.endsWith(program_info::executableFolder() +
                                                    QStringLiteral("/Quorvane.html")))
        << dialogs.asked.front().text.toStdString();
}

TEST_F(MainWindowTest, SupportOpensTheConfiguredSupportPage) {
    // The settings are rewritten with a Support address alone; the window reads it when the
    // command runs.
    writeFile(QStringLiteral("Quorvane.ini"),
              "[Servers]\r\nSupport=http://127.0.0.1:9/help-desk/\r\n");
    const QString previousSettings = program().settingsFile;
    program().settingsFile = folder.filePath(QStringLiteral("Quorvane.ini"));
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);

    ui.mnuSupport->trigger();
    // Restores the settings path only after the command has run.
    program().settingsFile = previousSettings;

    ASSERT_EQ(dialogs.opened.size(), 1);
    // The URL is compared exactly, trailing slash included.
    EXPECT_EQ(dialogs.opened.front(), QUrl(QStringLiteral("http://127.0.0.1:9/help-desk/")));
}

// The Close command, unlike the close box, writes the footer and saves the session log.
TEST_F(MainWindowTest, CloseCommandClosesTheWindow) {
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    CloseCounter closes(&window);
    ui.mnuClose->trigger();
    EXPECT_EQ(closes.count, 1);
    // The footer was written and the session log saved as text and rich text.
    const QStringList saved =
        QDir(folder.filePath(QStringLiteral("Logs"))).entryList({QStringLiteral("QV-Session-*")});
    ASSERT_EQ(saved.size(), 2) << saved.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(saved[0].endsWith(QStringLiteral(".log")));
    EXPECT_TRUE(saved[1].endsWith(QStringLiteral(".rtf")));
    QFile log(folder.filePath(QStringLiteral("Logs/") + saved[0]));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // The log ends with CRLF followed by a rule of 80 '=' characters.
    EXPECT_TRUE(text.endsWith("\r\n" + QByteArray(80, '=')));
    // The connection check hit the closed port set in SetUp, so the log records no network
    // connection.
    EXPECT_TRUE(text.contains("No network connection"));
}

TEST_F(MainWindowTest, ClosingByTheCloseBoxSavesNoSessionLog) {
    frmMain window;
    window.close();
    // The Logs folder, never created by SetUp, still does not exist.
    EXPECT_FALSE(QDir(folder.filePath(QStringLiteral("Logs"))).exists());
}

} // namespace
