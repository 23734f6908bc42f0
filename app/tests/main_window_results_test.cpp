// What the main window shows of a retrieval, an export and the start: the
// summary in view, the totals, the bars inside the window, the window on the
// screen, and a start that meets a locked database.
#include "app/tests/signed_on_window.h"
#include "diagnostics/output_pane.h"
#include "platform/dialogs.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>
#include <QTextEdit>

namespace {

// Whether the widget lies wholly inside the window's client area.
bool insideWindow(const QWidget& widget, const QWidget& window) {
    const QRect area(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    return window.rect().contains(area);
}

class MainWindowResultsTest : public SignedOnMainTest {
protected:
    // ALICE holds a GL group of two resources, so her rows come before
    // CAROL's and DAVE's AS rows.
    void addLedgerClerk() {
        company.insert(QStringLiteral("AS0001"),
                       {{QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("GLCLERK"),
                         QString(), QStringLiteral("Ledger clerks")},
                        {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("GLCLERK"),
                         QStringLiteral("GLACCT"), QString()},
                        {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("GLCLERK"),
                         QStringLiteral("GLBATCH"), QString()}});
        company.insert(QStringLiteral("AS0002"), {{QStringLiteral("ALICE"), QStringLiteral("GL"),
                                                   QStringLiteral("GLCLERK")}});
    }
};

// modules.dat without AS: every AS row fails the same way. The user is asked
// once; Ignore leaves the AS rows out and the summary says how many and why.
// Abort on a later Filter leaves the grid empty and the window at rest.
TEST_F(MainWindowResultsTest, AMissingCatalogueEntryIsAskedOnceAndAbortLeavesNoPartialMatrix) {
    write(QStringLiteral("modules.dat"), "GL,General Ledger\r\nAR,Accounts Receivable\r\n");
    addLedgerClerk();
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    frmMain::Surface& surface = frmMain::Testing::surface(window);
    showAndSettle(window);

    dialogs.answer(platform::Yes).answer(platform::Ignore);
    window.mnuReset_Click();
    ASSERT_EQ(dialogs.asked.size(), 2) << "the warning and one error question";
    EXPECT_TRUE(dialogs.asked[1].text.contains(QStringLiteral("the application AS has no line")));
    ASSERT_NE(ui.dgSecurity->model(), nullptr);
    EXPECT_EQ(ui.dgSecurity->model()->rowCount(), 2) << "ALICE's GL rows";
    EXPECT_EQ(surface.panel(4), QStringLiteral("Total Resources\t\t: 2"));
    EXPECT_TRUE(ui.txtOutput->toPlainText().contains(
        QStringLiteral("Rows Skipped\t\t\t: 3 of AS, error 3021 ignored\n")));
    EXPECT_TRUE(ui.mnuExport->isEnabled());

    dialogs.asked.clear();
    dialogs.answer(platform::Yes).answer(platform::Abort);
    window.mnuReset_Click();
    ASSERT_EQ(dialogs.asked.size(), 2);
    EXPECT_EQ(ui.dgSecurity->model(), nullptr) << "ALICE's rows alone are not shown";
    EXPECT_EQ(surface.panel(1), QStringLiteral("Ready"));
    EXPECT_EQ(surface.panel(4), QString());
    for (QProgressBar* bar : {ui.prgUsers, ui.prgModules, ui.prgResources})
        EXPECT_FALSE(bar->isVisible()) << bar->format().toStdString();
    EXPECT_FALSE(ui.mnuExport->isEnabled());
    EXPECT_TRUE(ui.mnuUser->isEnabled()) << "the screens need no rows";
    EXPECT_TRUE(ui.txtOutput->toPlainText().contains(
        QStringLiteral("The retrieval was aborted; no rows are shown.")));
}

// After a summary the pane shows its end, where the summary is; panel 4 is
// empty until the first Filter and keeps its count while an export detaches
// the grid.
TEST_F(MainWindowResultsTest, ThePaneShowsTheSummaryAndPanelFourTheCount) {
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    frmMain::Surface& surface = frmMain::Testing::surface(window);
    showAndSettle(window);
    EXPECT_EQ(surface.panel(4), QString()) << "no retrieval yet";

    // Earlier output fills the pane well beyond its height.
    for (int i = 0; i < 300; ++i)
        surface.appendOutput(QStringLiteral("Earlier line %1\r\n").arg(i));
    QScrollBar* scroll = ui.txtOutput->verticalScrollBar();
    scroll->setValue(0);
    dialogs.answer(platform::Yes);
    window.mnuReset_Click();
    QApplication::processEvents();
    EXPECT_GT(scroll->value(), 0);
    EXPECT_EQ(ui.txtOutput->textCursor().position(), surface.pane().insertionPoint());
    EXPECT_TRUE(ui.txtOutput->viewport()->rect().contains(ui.txtOutput->cursorRect()));
    const QTextCursor summary =
        ui.txtOutput->document()->find(QStringLiteral("Module\t\t\t\t: All"));
    ASSERT_FALSE(summary.isNull());
    EXPECT_TRUE(ui.txtOutput->viewport()->rect().intersects(ui.txtOutput->cursorRect(summary)))
        << "the summary's lines are in view";

    // The panel as the export leaves it to the desktop, mid-way.
    class Opener final : public platform::Dialogs {
    public:
        explicit Opener(const frmMain::Surface& surface) : surface_(surface) {}
        int ask(const platform::Message&) override { return platform::OK; }
        QString saveFileName(const platform::SaveFileRequest&) override { return {}; }
        bool open(const QUrl&) override {
            panelWhileOpening = surface_.panel(4);
            return true;
        }
        QString panelWhileOpening;

    private:
        const frmMain::Surface& surface_;
    } opener(surface);
    writeSettings("[Options]\r\nShowTipsAtStartup=0\r\nExportFolder=" +
                  home.filePath(QStringLiteral("Exports")).toUtf8() + "\r\n");
    {
        platform::DialogsGuard guard(&opener);
        scroll->setValue(0);
        window.mnuExport_Click();
    }
    EXPECT_EQ(opener.panelWhileOpening, QStringLiteral("Total Resources\t\t: 3"));
    EXPECT_EQ(surface.panel(4), QStringLiteral("Total Resources\t\t: 3"));
    EXPECT_TRUE(ui.txtOutput->viewport()->rect().contains(ui.txtOutput->cursorRect()))
        << "the export's line is in view";
}

// The window fits the screen's available area and starts centred on it; at
// its minimum size the export's bar and the status-bar totals fit inside.
TEST_F(MainWindowResultsTest, TheWindowFitsTheScreenAndItsMinimumShowsEverything) {
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    frmMain::Surface& surface = frmMain::Testing::surface(window);
    const QRect area = window.screen()->availableGeometry();
    EXPECT_LE(window.width(), area.width());
    EXPECT_LE(window.height(), area.height());
    EXPECT_LE(window.minimumWidth(), area.width());
    EXPECT_LE(window.minimumHeight(), area.height());
    showAndSettle(window);
    EXPECT_TRUE(area.contains(window.frameGeometry())) << "frame inside the available area";
    const QPoint offCentre = window.frameGeometry().center() - area.center();
    EXPECT_LE(offCentre.manhattanLength(), 40);

    window.resize(window.minimumSize());
    QApplication::processEvents();
    surface.setPanel(1, QStringLiteral("Retrieving Security for Administrator - General Ledger"));
    surface.setPanel(2, QStringLiteral("Total Users\t\t\t: 12345"));
    surface.setPanel(3, QStringLiteral("Total Modules\t\t\t: 123"));
    surface.setPanel(4, QStringLiteral("Total Resources\t\t: 1234567 / 1234567"));
    surface.setBarVisible(true);
    surface.setBarWidth(8000); // the export's working width
    window.centralWidget()->layout()->activate();
    ui.StatusBar->layout()->activate();
    QApplication::processEvents();

    EXPECT_TRUE(insideWindow(*ui.prgUsers, window));
    EXPECT_GE(ui.prgUsers->width(), ui.prgUsers->minimumSizeHint().width());
    EXPECT_EQ(window.size(), window.minimumSize()) << "the bar does not widen the window";
    const QList<QLabel*> panels = ui.StatusBar->findChildren<QLabel*>();
    for (QLabel* panel : panels) {
        if (panel->text().startsWith(QStringLiteral("Total"))) {
            EXPECT_GE(panel->width(), panel->sizeHint().width()) << panel->text().toStdString();
            EXPECT_TRUE(insideWindow(*panel, window)) << panel->text().toStdString();
        }
    }
    surface.setBarVisible(false);
    surface.setBarWidth(2500);

    // The retrieval's three bars fit beside the fields as well.
    surface.setProgressVisible(true);
    window.centralWidget()->layout()->activate();
    for (QProgressBar* bar : {ui.prgUsers, ui.prgModules, ui.prgResources})
        EXPECT_TRUE(insideWindow(*bar, window)) << bar->format().toStdString();
    EXPECT_TRUE(insideWindow(*ui.dgSecurity, window)) << "the grid is not cut either";
    surface.setProgressVisible(false);
}

// A company database another program holds locked at the start is named as
// such, and the program ends with the status quorvane-report gives it.
TEST_F(MainWindowResultsTest, ALockedDatabaseAtTheStartSaysSo) {
    company.signOn(QStringLiteral("ADMIN"));
    {
        QSqlDatabase locker =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        locker.setDatabaseName(company.databasePath());
        ASSERT_TRUE(locker.open());
        QSqlQuery lock(locker);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        {
            frmMain window;
            window.show();
            EXPECT_EQ(runUntilEnded(window), frmMain::ExitDatabaseLocked);
            ASSERT_EQ(dialogs.asked.size(), 1);
            const QString text = dialogs.asked.front().text;
            EXPECT_TRUE(text.startsWith(
                QStringLiteral("The company database is locked by another program")))
                << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("You must be logged into ACCPAC")));
        }
        lock.exec(QStringLiteral("ROLLBACK"));
        locker.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
}

} // namespace
