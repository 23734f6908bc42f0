// The main window as a user meets it: what activates it, what the keyboard
// reaches, one command at a time, and what the grid and the pane show.
#include "app/frm_audit_results.h"
#include "app/frm_maintenance.h"
#include "app/tests/signed_on_window.h"
#include "app/user_picker.h"
#include "history/frm_snapshots.h"
#include "platform/accpac/screens/users_screen.h"
#include "platform/qt_dialogs.h"
#include "platform/testing/window_checks.h"
#include "security/memory_table.h"
#include "security/security_tables.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QHostAddress>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The summary's first line; its presence in the pane means a retrieval summary is still shown.
const QString Summary = QStringLiteral("Module\t\t\t\t: All");

// Answers real message boxes as a user would, by clicking the button with
// the given text, once each opens.
class MessageBoxClicker {
public:
    // Every 20 ms, looks for an active modal QMessageBox and clicks the first button whose text,
    // with '&' removed, equals buttonText. Ticks with no box do nothing, and the timer stops when
    // the clicker is destroyed, so scope it around the command it answers.
    explicit MessageBoxClicker(const QString& buttonText) {
        QObject::connect(&timer_, &QTimer::timeout, [this, buttonText] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (QAbstractButton* button : box->buttons())
                if (button->text().remove(QLatin1Char('&')) == buttonText) {
                    ++clicked;
                    button->click();
                    return;
                }
        });
        timer_.start(20);
    }
    int clicked = 0;

private:
    QTimer timer_;
};

TEST_F(SignedOnMainTest, OnlyTheFirstDisplayAndProgramWindowsActivateTheWindow) {
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    frmMain::Surface& surface = frmMain::Testing::surface(window);
    showAndSettle(window);
    ASSERT_TRUE(ui.txtOutput->toPlainText().contains(QStringLiteral("Quorvane")));

    // A real message box, answered: the summary that follows it stays.
    {
        // Inside this block, real Qt message boxes replace the scripted ones, and the clicker
        // answers the Filter's warning with Yes.
        platform::QtDialogs real;
        platform::DialogsGuard guard(&real);
        MessageBoxClicker yes(QStringLiteral("Yes"));
        window.mnuReset_Click();
        EXPECT_EQ(yes.clicked, 1);
    }
    // Leaves time for the activation that the closing box causes; the summary must survive it.
    QTest::qWait(100);
    EXPECT_TRUE(ui.txtOutput->toPlainText().contains(Summary));

    // Another application's window and back: neither the pane nor the totals
    // are touched.
    company.insert(QStringLiteral("AS0003"),
                   {{QStringLiteral("ERIN"), QStringLiteral("Erin East"), QStringLiteral("")}});
    // A user was just added to the company. Switching to another top-level window and back must
    // not recount, so panel 2 stays at 5.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Another application"));
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::qWait(50);
    EXPECT_TRUE(ui.txtOutput->toPlainText().contains(Summary));
    EXPECT_EQ(surface.panel(2), QStringLiteral("Total Users\t\t\t: 5"));

    // A modal window of the program: its return counts the users again and
    // writes the header afresh.
    startClosingModalWindows();
    // With modal windows being closed as they open, the tip window returns, and its return
    // recounts the users (now 6) and writes a header that replaces the summary.
    window.mnuTip_Click();
    closer.stop();
    EXPECT_EQ(surface.panel(2), QStringLiteral("Total Users\t\t\t: 6"));
    EXPECT_FALSE(ui.txtOutput->toPlainText().contains(Summary));
}

TEST_F(SignedOnMainTest, F5OpensTheFinderOfTheFieldWithTheFocus) {
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    showAndSettle(window);
    // Runs the same check for both user fields.
    for (UserPicker* picker : {ui.fecFromUser, ui.fecToUser}) {
        window.activateWindow(); // back from the finder the last round opened
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        picker->edit()->setFocus();
        // Focus moves only once the window is active, so the key is sent after focus has arrived.
        ASSERT_TRUE(QTest::qWaitFor([&] { return picker->edit()->hasFocus(); }));
        modalTitles.clear();
        startClosingModalWindows();
        QTest::keyClick(picker->edit(), Qt::Key_F5);
        closer.stop();
        // F5 opens exactly one modal window, the user finder.
        EXPECT_EQ(modalTitles, QStringList{QStringLiteral("Finder - Users")});
    }
}

TEST_F(SignedOnMainTest, EveryMenuEntryAnswersItsMnemonic) {
    // The settings turn off the startup tip, set an export folder and point the update feed and
    // support page at local ports.
    writeSettings("[Options]\r\nShowTipsAtStartup=0\r\nExportFolder=" + home.path().toUtf8() +
                  "\r\n[Servers]\r\nUpdateFeed=http://127.0.0.1:1/\r\n"
                  "Support=http://127.0.0.1:9/support/\r\n");
    write(QStringLiteral("Quorvane.html"), "<html></html>");
    write(QStringLiteral("TIPOFDAY.TXT"), "A tip\r\n");
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    showAndSettle(window);
    dialogs.answer(platform::Yes);
    // Runs a Filter first so the commands that need rows are enabled.
    window.mnuReset_Click(); // rows, so the row commands are enabled

    const struct {
        char menu;
        char entry;
        QAction* action;
    } entries[] = {
        {'F', 'F', ui.mnuReset},        {'F', 'U', ui.mnuUser},    {'F', 'G', ui.mnuGroup},
        {'F', 'A', ui.mnuAuth},         {'F', 'E', ui.mnuExport},  {'F', 'L', ui.mnuLogs},
        {'U', 'S', ui.mnuKeepSnapshot}, {'U', 'C', ui.mnuCompare}, {'U', 'D', ui.mnuDuties},
        {'U', 'A', ui.mnuAccessReview}, {'S', 'O', ui.mnuOptions}, {'H', 'C', ui.mnuContents},
        {'H', 'S', ui.mnuSupport},      {'H', 'T', ui.mnuTip},     {'H', 'U', ui.mnuUpdates},
        {'H', 'A', ui.mnuAbout},        {'F', 'C', ui.mnuClose}, // last: it closes the window
    };
    startClosingModalWindows();
    // Alt plus the menu letter opens the popup, then the entry letter must trigger that one action
    // once and close the popup.
    for (const auto& e : entries) {
        SCOPED_TRACE(std::string{"Alt+"} + e.menu + ", " + e.entry);
        // Each round starts from the main window, because the previous entry may have opened
        // another window.
        window.activateWindow(); // back from the window the last entry opened
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ui.dgSecurity->setFocus();
        QTest::qWait(20); // the previous command's menu closes
        QSignalSpy triggered(e.action, &QAction::triggered);
        QTest::keyClick(&window, Qt::Key(e.menu), Qt::AltModifier);
        (void)QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->actions().contains(e.action));
        QTest::keyClick(menu, Qt::Key(e.entry));
        EXPECT_EQ(triggered.count(), 1);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
    closer.stop();
    // Close is listed last, so the window is hidden only at the end.
    EXPECT_FALSE(window.isVisible());
}

// An administrator opens the maintenance screens at once, before any Filter:
// with no row to position them on, each shows its first record.
TEST_F(SignedOnMainTest, TheMaintenanceScreensOpenBeforeAnyFilter) {
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    showAndSettle(window);
    // Before a Filter, Export is disabled, but the maintenance screens are not.
    EXPECT_FALSE(ui.mnuExport->isEnabled()) << "nothing to export before a Filter";
    QStringList seen;
    QTimer looker;
    // Polls every 20 ms for a modal window whose title already has the company prefix. It records
    // the title and, for a Users screen, the user ID it shows, then closes the window.
    QObject::connect(&looker, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The caption gains the company once the screen has opened.
        if (!modal || !modal->windowTitle().startsWith(QLatin1String("SAMLTD - ")))
            return;
        seen << modal->windowTitle();
        if (auto* host = qobject_cast<frmMaintenance*>(modal))
            if (auto* users = host->screenAs<accpac::UsersScreen>())
                seen << users->txtUserID->text();
        modal->close();
    });
    looker.start(20);
    for (const char* key : {"User", "Group", "Auth"}) {
        window.activateWindow(); // back from the screen the last round opened
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QAction* command = ui.Toolbar->findChild<QAction*>(QString::fromLatin1(key));
        ASSERT_NE(command, nullptr) << key;
        EXPECT_TRUE(command->isEnabled()) << key;
        // Clicks the toolbar's button widget rather than triggering the action, so the real click
        // path is used.
        QTest::mouseClick(ui.Toolbar->widgetForAction(command), Qt::LeftButton);
    }
    looker.stop();
    // Only the Users screen adds a field value: ADMIN, its first record. No message is asked,
    // since no Filter ran.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("SAMLTD - Users"), QStringLiteral("ADMIN"),
                                 QStringLiteral("SAMLTD - Security Groups"),
                                 QStringLiteral("SAMLTD - User Authorisations")}));
    EXPECT_TRUE(dialogs.asked.isEmpty());
}

// A screen reader names every control of the main window and of the results
// window; each Alt key reaches one control, and the manual lists every key.
TEST_F(SignedOnMainTest, EveryControlHasANameAndEachAltKeyOneControl) {
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    showAndSettle(window);
    // An empty, open table with one text field of width 10 serves both tabs of the results window.
    MemoryTable none;
    none.appendField(QStringLiteral("Rule"), MemoryTable::FieldType::Text, 10);
    none.open();
    // The tab captions carry the mnemonics &D and &u, which the Alt-key checks include.
    frmAuditResults results(&window, QStringLiteral("Duty conflicts"), QStringLiteral("None."),
                            {{QStringLiteral("&Details"), &none, false, {}, {}, {}},
                             {QStringLiteral("By &user"), &none, false, {}, {}, {}}});
    const struct {
        QWidget* window;
        const char* table;
    } windows[] = {{&window, "keys-main"}, {&results, "keys-results"}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.table);
        // Each helper returns an empty string when it has nothing to report, so a failure prints
        // its findings.
        EXPECT_EQ(platform::testing::unnamedControls(w.window), "");
        EXPECT_EQ(platform::testing::clashingAltKeys(w.window), "");
        EXPECT_EQ(platform::testing::keysMissingFromManual(w.window, QString::fromLatin1(w.table)),
                  "");
    }
}

// The audit commands over the matrix of the last Filter: a snapshot kept in
// the program folder's history, and the duty rules' conflicts in a window.
TEST_F(SignedOnMainTest, AuditCommandsKeepASnapshotAndShowConflicts) {
    // Copies the example duty rules from the source tree, named by QUORVANE_SOURCE_DIR, into the
    // program folder.
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("QUORVANE_SOURCE_DIR") +
                                QStringLiteral("/data/sod-rules-example.csv"),
                            home.filePath(QStringLiteral("sod-rules-example.csv"))));
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    showAndSettle(window);
    // Keeping a snapshot needs the rows of a Filter, which runs next.
    EXPECT_FALSE(ui.mnuKeepSnapshot->isEnabled()) << "nothing to keep before a Filter";
    dialogs.answer(platform::Yes);
    window.mnuReset_Click();

    // Creates the history database in the program folder and reports the first snapshot of the
    // company.
    window.mnuKeepSnapshot_Click();
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("QuorvaneHistory.sqlite"))));
    EXPECT_TRUE(ui.txtOutput->toPlainText().contains(QStringLiteral("Snapshot 1 of SAMLTD")));

    modalTitles.clear();
    startClosingModalWindows();
    // Check duties opens one modal window; the only question asked stays the Filter's.
    window.mnuDuties_Click();
    closer.stop();
    EXPECT_EQ(modalTitles, QStringList{QStringLiteral("Duty conflicts")});
    EXPECT_EQ(dialogs.asked.size(), 1) << "only the Filter's question";
}

// A right removed after the Filter (as the Auth screen or another program
// would) shows in Compare: the audit commands read the company again, and the
// result says when it was read.
TEST_F(SignedOnMainTest, CompareReadsTheCompanyAsItIsNow) {
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    showAndSettle(window);
    dialogs.answer(platform::Yes);
    window.mnuReset_Click();
    window.mnuKeepSnapshot_Click();
    ASSERT_TRUE(ui.txtOutput->toPlainText().contains(QStringLiteral("Snapshot 1 of SAMLTD")));
    // The shared security table's row count after the Filter and snapshot.
    const int before = modADO::securityTable().rowCount();
    // Removes DAVE's rights directly in the company database, outside the window.
    company.exec(QStringLiteral("DELETE FROM AS0002 WHERE USERID = 'DAVE'"));

    QString summary;
    QTimer driver;
    // Drives both modal windows in turn: in the snapshot list, selects the first entry and presses
    // Compare; in the results window, reads the summary and closes it.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* snapshots = qobject_cast<frmSnapshots*>(modal)) {
            snapshots->list()->setCurrentItem(snapshots->list()->topLevelItem(0));
            snapshots->compareButton()->click();
        } else if (auto* results = qobject_cast<frmAuditResults*>(modal)) {
            summary = results->lblSummary->text();
            results->close();
        }
    });
    driver.start(20);
    window.mnuCompare_Click();
    driver.stop();

    // The compare read the company again into the same shared table, so the drop in its row count
    // is the number of rights removed; DAVE must have held some.
    const int removed = before - modADO::securityTable().rowCount();
    ASSERT_GT(removed, 0);
    EXPECT_TRUE(summary.contains(QStringLiteral("0 rows added, %1 rows removed").arg(removed)))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("The company was read at ")))
        << summary.toStdString();
}

TEST_F(SignedOnMainTest, FieldLabelsTakeTheFocusToTheirFieldWithAlt) {
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    showAndSettle(window);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const struct {
        Qt::Key key;
        QWidget* field;
    } labels[] = {
        {Qt::Key_R, ui.fecFromUser->edit()},
        {Qt::Key_T, ui.fecToUser->edit()},
        {Qt::Key_M, ui.cmbModule},
        {Qt::Key_R, ui.fecFromUser->edit()}, // back from another field
    };
    for (const auto& l : labels) {
        // Each Alt key goes to whatever has focus and must move focus to its label's field; the
        // last entry comes back from the module combo.
        QTest::keyClick(QApplication::focusWidget(), l.key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), l.field) << char(l.key);
    }
    // Typed text lands in the from-field, which shows focus reached its editor.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("AB"));
    EXPECT_EQ(ui.fecFromUser->value(), QStringLiteral("AB"));
}

TEST_F(SignedOnMainTest, AltFAlwaysOpensTheFileMenu) {
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    showAndSettle(window);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_EQ(popup, ui.mnuFile) << "attempt " << i;
        // The first Escape closes the popup and the second leaves the menu bar's keyboard mode, so
        // each Alt+F starts from the same state.
        QTest::keyClick(popup, Qt::Key_Escape);
        QTest::keyClick(window.menuBar(), Qt::Key_Escape);
    }
}

// A small HTTP server that answers the connection check late.
class SlowServer {
public:
    // Listens on a free localhost port. Each connection gets a fixed HTTP 200 reply with the body
    // "pong" after delayMs, then is disconnected.
    explicit SlowServer(int delayMs) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this, delayMs] {
            QTcpSocket* socket = server_.nextPendingConnection();
            // The socket is the timer's context, so the reply is dropped if the socket is
            // destroyed first.
            QTimer::singleShot(delayMs, socket, [socket] {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n"
                              "\r\npong");
                socket->disconnectFromHost();
            });
        });
    }
    QByteArray url() const {
        // Builds the URL from the port the listen call was given.
        return "http://127.0.0.1:" + QByteArray::number(server_.serverPort()) + "/";
    }

private:
    QTcpServer server_;
};

TEST_F(SignedOnMainTest, ACommandIssuedWhileAnotherWaitsDoesNothing) {
    // A 400 ms delay keeps the close's connection check waiting while the commands fire at 100 ms.
    SlowServer server(400);
    writeSettings("[Options]\r\nShowTipsAtStartup=0\r\n[Servers]\r\nUpdateFeed=" + server.url() +
                  "\r\nIPEcho=" + server.url() + "\r\n");
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    showAndSettle(window);

    // Close waits for the connection check; Filter and the tip come meanwhile.
    startClosingModalWindows();
    int issued = 0;
    // Fires while Close waits. The three commands must return without doing anything, and issued
    // shows the lambda ran.
    QTimer::singleShot(100, &window, [&] {
        ui.mnuReset->trigger();
        window.Toolbar_ButtonClick(QStringLiteral("Filter"));
        window.mnuTip_Click();
        ++issued;
    });
    window.mnuClose_Click();

    EXPECT_EQ(issued, 1);
    // Any question asked at all is a failure, printed with its title and text.
    for (const platform::Message& m : dialogs.asked)
        ADD_FAILURE() << m.title.toStdString() << ": " << m.text.toStdString();
    EXPECT_FALSE(window.isVisible());
    const QStringList saved =
        QDir(home.filePath(QStringLiteral("Logs"))).entryList({QStringLiteral("*.log")});
    // Close saved a single session log.
    ASSERT_EQ(saved.size(), 1);
    QFile log(home.filePath(QStringLiteral("Logs/") + saved.front()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QString::fromUtf8(log.readAll()).contains(Summary))
        << "no retrieval summary inside the footer";
    // No modal window opened, so the tip command did nothing.
    EXPECT_TRUE(modalTitles.isEmpty());
}

TEST_F(SignedOnMainTest, GridColumnsHoldTheirValuesAndThePaneColumnsLineUp) {
    // A user ID of wide letters checks that the grid's columns are wide enough.
    company.insert(QStringLiteral("AS0003"), {{QStringLiteral("WWWWMMMM"),
                                               QStringLiteral("Wide Walter"), QStringLiteral("")}});
    company.insert(QStringLiteral("AS0002"),
                   {{QStringLiteral("WWWWMMMM"), QStringLiteral("AS"), QStringLiteral("USERS")}});
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    showAndSettle(window);
    // Tab stops are set every half inch of the pane's logical resolution.
    EXPECT_DOUBLE_EQ(ui.txtOutput->tabStopDistance(), ui.txtOutput->logicalDpiX() / 2.0);

    dialogs.answer(platform::Yes);
    window.mnuReset_Click();

    // The summary's ": " columns line up (Arial's metrics, from Liberation
    // Sans). "Total Resources" is left out: its two tabs were counted for the
    // status bar, and at 96 dpi its label ends just short of the stop they need.
    QMap<QString, qreal> colons;
    // For each of the five listed labels, records the x position of ": " within its laid-out line.
    for (QTextBlock block = ui.txtOutput->document()->begin(); block.isValid();
         block = block.next()) {
        const QString label = block.text().section(QLatin1Char('\t'), 0, 0);
        if (!QStringList{QStringLiteral("Total Users"), QStringLiteral("Total Modules"),
                         QStringLiteral("From User"), QStringLiteral("To User"),
                         QStringLiteral("Module")}
                 .contains(label))
            continue;
        const qsizetype colon = block.text().indexOf(QStringLiteral(": "));
        colons[label] = block.layout()->lineForTextPosition(int(colon)).cursorToX(int(colon));
    }
    // All five labels must be found in the summary.
    ASSERT_EQ(colons.size(), 5);
    for (auto it = colons.cbegin(); it != colons.cend(); ++it)
        EXPECT_DOUBLE_EQ(it.value(), colons.first()) << it.key().toStdString();

    const QAbstractItemModel* model = ui.dgSecurity->model();
    ASSERT_NE(model, nullptr);
    const QFontMetrics metrics = ui.dgSecurity->fontMetrics();
    // Every cell's text must be strictly narrower than its column.
    for (int column = 0; column < model->columnCount(); ++column)
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString text = model->index(row, column).data().toString();
            EXPECT_LT(metrics.horizontalAdvance(text), ui.dgSecurity->columnWidth(column))
                << text.toStdString();
        }
}

} // namespace
