/*
 * Checks the About window against a scripted dialogs service, which records opened addresses and
 * asked messages instead of showing them. The texts are compared for two fixed clock years. The
 * Website button is driven through a temporary settings file, both when the desktop opens the
 * address and when it refuses. Enter, Return and Escape are each checked to close the window. The
 * last test compares the toolbar tooltips and runs the shared checks for shortcut keys, control
 * names and the manual's key list.
 */
#include "platform/program_info.h"
#include "platform/testing/scripted_dialogs.h"
#include "platform/testing/window_checks.h"
#include "spine/program_values.h"
#include "windows/frm_about.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

using platform::testing::ScriptedDialogs;

// Any time within the year would do; the last second of the year still gives that year.
frmAbout::Clock fixedYear(int year) {
    return [year] { return QDateTime(QDate(year, 12, 31), QTime(23, 59, 59)); };
}

TEST(AboutTest, TextsFollowTheVersionAndTheClock) {
    ScriptedDialogs dialogs;
    // 2004 makes both ends of the range equal, "2004 - 2004", while 2031 tests a later year.
    for (const int year : {2004, 2031}) {
        SCOPED_TRACE(year);
        frmAbout about(nullptr, fixedYear(year));
        EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
        EXPECT_EQ(about.lblProductName->text(), QStringLiteral("Quorvane"));
        EXPECT_EQ(about.lblDesc->text(), program_info::fileDescription());
        EXPECT_FALSE(about.lblDesc->text().isEmpty());
        EXPECT_EQ(about.lblVersion->text(), QStringLiteral("Version: %1.%2.0.%3")
                                                .arg(program_info::major())
                                                .arg(program_info::minor())
                                                .arg(program_info::revision()));
        EXPECT_EQ(about.lblCopyright->text(),
                  QStringLiteral("Copyright (c) 2004 - %1 Velmora Software").arg(year));
        EXPECT_EQ(about.lblWarning->text(), frmAbout::warningText());
        EXPECT_TRUE(about.lblWarning->text().contains(QStringLiteral("copyright")));
    }
    // Building the window must raise no message.
    EXPECT_TRUE(dialogs.asked.isEmpty());
}

class AboutWebsiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The Website button reads its address from the Servers section of this settings file.
        program().settingsFile = folder.filePath(QStringLiteral("Quorvane.ini"));
        QFile ini(program().settingsFile);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Servers]\r\nWebsite=http://127.0.0.1:9/velmora/\r\n");
    }
    // Clearing the path keeps later tests off the temporary file, which the folder removes.
    void TearDown() override { program().settingsFile.clear(); }

    // Finds a toolbar button by its object name; returns null when none matches.
    static QAction* button(frmAbout& about, const char* key) {
        for (QAction* action : about.Toolbar->actions())
            if (action->objectName() == QLatin1String(key))
                return action;
        return nullptr;
    }

    QTemporaryDir folder;
    ScriptedDialogs dialogs;
};

TEST_F(AboutWebsiteTest, WebsiteOpensTheSiteAndLeavesTheWindowOpen) {
    frmAbout about;
    about.show();
    button(about, "Website")->trigger();

    ASSERT_EQ(dialogs.opened.size(), 1);
    EXPECT_EQ(dialogs.opened.front(), QUrl(QStringLiteral("http://127.0.0.1:9/velmora/")));
    EXPECT_TRUE(about.isVisible());
    EXPECT_TRUE(dialogs.asked.isEmpty());

    // An unknown key must leave the window open.
    about.Toolbar_ButtonClick(QStringLiteral("Elsewhere"));
    EXPECT_TRUE(about.isVisible());
    button(about, "Close")->trigger();
    EXPECT_FALSE(about.isVisible());
}

TEST_F(AboutWebsiteTest, ABrowserThatDoesNotOpenIsReportedWithTheAddress) {
    // The scripted desktop refuses to open the address, so the window must report it under the
    // title Website and stay open.
    dialogs.openAccepted = false;
    frmAbout about;
    about.show();
    about.Toolbar_ButtonClick(QStringLiteral("Website"));

    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked.front().title, QStringLiteral("Website"));
    EXPECT_TRUE(dialogs.asked.front().text.contains(QStringLiteral("http://127.0.0.1:9/velmora/")));
    EXPECT_TRUE(about.isVisible());
}

TEST(AboutTest, EnterAndEscapeClose) {
    ScriptedDialogs dialogs;
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        frmAbout about(nullptr, fixedYear(2030));
        about.show();
        about.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
        QWidget* focus = QApplication::focusWidget();
        // The key goes to the focused control, or to the window itself when nothing has focus.
        QTest::keyClick(focus != nullptr ? focus : &about, key);
        EXPECT_FALSE(about.isVisible()) << key;
    }
    EXPECT_TRUE(dialogs.asked.isEmpty());
}

// The keys of the window are named in its tooltips and the manual, each Alt
// key reaches one control, and every control has a name.
TEST(AboutTest, KeysAreShownAndEveryControlIsNamed) {
    ScriptedDialogs dialogs;
    frmAbout about(nullptr, fixedYear(2030));
    QStringList tooltips;
    for (QAction* action : about.Toolbar->actions())
        tooltips << action->toolTip();
    EXPECT_EQ(tooltips,
              (QStringList{QStringLiteral("Close this window (Alt+C, Esc, Enter)"),
                           QStringLiteral("Open the Velmora Software web site (Alt+W)")}));
    // Each check returns an empty string when it finds nothing wrong.
    EXPECT_EQ(platform::testing::toolbarKeysMissingFromTooltips(&about), "");
    EXPECT_EQ(platform::testing::clashingAltKeys(&about), "");
    EXPECT_EQ(platform::testing::unnamedControls(&about), "");
    EXPECT_EQ(platform::testing::keysMissingFromManual(&about, QStringLiteral("keys-about")), "");
}

} // namespace
