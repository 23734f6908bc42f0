/*
 * Checks the tip-of-the-day dialog against a TIPOFDAY.TXT in a temporary program folder. It covers
 * how the file splits into tips, how Next picks among them, and what shows when the file is
 * missing, empty or one of the hostile files the helpers make. It also checks how the startup
 * checkbox reads and writes its setting in a settings file of the test's own. Scripted dialogs
 * stand in for message boxes, with answers set before each dialog is built.
 */
#include "platform/testing/env_guard.h"
#include "platform/testing/hostile_files.h"
#include "platform/testing/scripted_dialogs.h"
#include "settings/ini_store.h"
#include "spine/program_values.h"
#include "windows/frm_tip.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using platform::testing::ScriptedDialogs;

// A program folder of its own with a settings file and, optionally, tips.
class TipTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the global settings path at this test's own file, so setting reads and writes
        // stay within the test.
        program().settingsFile = home.filePath(QStringLiteral("Quorvane.ini"));
    }

    // Writes the bytes as given, line endings included; the file is closed when the QFile leaves
    // scope.
    void writeTips(const QByteArray& content) {
        QFile file(home.filePath(QStringLiteral("TIPOFDAY.TXT")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QTemporaryDir home;
    // The guard is built from home.path(), so home must stay declared before it: members are
    // initialised in declaration order.
    platform::testing::EnvGuard homeVariable{"QUORVANE_HOME", home.path()};
    ScriptedDialogs dialogs;
};

TEST_F(TipTest, EveryLineIsATipAndNextPicksAmongThemOnly) {
    // Three lines give three tips, the empty middle one kept and no extra tip after the final
    // CRLF.
    writeTips("first\r\n\r\nthird\r\n");
    frmTip tip;
    EXPECT_EQ(tip.tips(),
              (QStringList{QStringLiteral("first"), QString(), QStringLiteral("third")}));
    QSet<int> seen;
    // currentTip is 1-based, so tip n shows tips().at(n - 1). 300 draws make it all but certain
    // that each of the three turns up.
    for (int i = 0; i < 300; ++i) {
        tip.Toolbar_ButtonClick(QStringLiteral("Next"));
        ASSERT_GE(tip.currentTip(), 1);
        ASSERT_LE(tip.currentTip(), 3);
        EXPECT_EQ(tip.lblTipText->text(), tip.tips().at(tip.currentTip() - 1));
        seen.insert(tip.currentTip());
    }
    EXPECT_EQ(seen.size(), 3) << "every tip can come up";
    EXPECT_EQ(dialogs.asked.size(), 0);
}

TEST_F(TipTest, OneTipAlwaysShowsThatTip) {
    writeTips("Only tip");
    frmTip tip;
    for (int i = 0; i < 20; ++i) {
        tip.NextTip();
        EXPECT_EQ(tip.lblTipText->text(), QStringLiteral("Only tip"));
    }
}

TEST_F(TipTest, MissingAndEmptyFiles) {
    {
        frmTip tip;
        // With no file, the not-found text shows, names the file twice and survives NextTip.
        EXPECT_EQ(tip.lblTipText->text(), frmTip::notFoundText());
        EXPECT_EQ(frmTip::notFoundText().count(QStringLiteral("TIPOFDAY.TXT")), 2);
        EXPECT_TRUE(frmTip::notFoundText().contains(QStringLiteral("? \r\n\r\nCreate")));
        tip.NextTip();
        EXPECT_EQ(tip.lblTipText->text(), frmTip::notFoundText());
    }
    // An empty file differs from a missing one: there are no tips, and the label keeps its
    // design-time text.
    writeTips("");
    frmTip tip;
    EXPECT_TRUE(tip.tips().isEmpty());
    EXPECT_EQ(tip.lblTipText->text(), frmTip::designText());
}

TEST_F(TipTest, ATipFileThatIsNoSmallFileIsRefusedByName) {
    const QString path = home.filePath(QStringLiteral("TIPOFDAY.TXT"));
    for (const auto& hostile : platform::testing::HostileFiles) {
        SCOPED_TRACE(hostile.name);
        ASSERT_TRUE(platform::testing::makeHostile(hostile.kind, path));
        // Earlier messages are cleared and Ignore is scripted anew for each kind of file.
        dialogs.asked.clear();
        dialogs.answer(platform::Ignore);
        frmTip tip;
        ASSERT_EQ(dialogs.asked.size(), 1);
        // The refusal names the full path followed by a space, then the kind-specific wording, and
        // no tips are loaded.
        EXPECT_TRUE(dialogs.asked[0].text.contains(QStringLiteral("The tip file ") + path +
                                                   QLatin1Char(' ')));
        EXPECT_TRUE(dialogs.asked[0].text.contains(QLatin1String(hostile.says)))
            << dialogs.asked[0].text.toStdString();
        EXPECT_TRUE(tip.tips().isEmpty());
        EXPECT_EQ(tip.lblTipText->text(), frmTip::notFoundText());
    }
}

TEST_F(TipTest, CheckBoxFollowsAndWritesTheSettingAtOnce) {
    const QString file = program().settingsFile;
    {
        // An absent setting counts as checked. Toggling writes 0 or 1 straight into the settings
        // file while the dialog is still open.
        frmTip tip; // no value yet: checked
        EXPECT_EQ(tip.chkLoadTipsAtStartup->checkState(), Qt::Checked);
        tip.chkLoadTipsAtStartup->setChecked(false);
        EXPECT_EQ(
            modINI::INIRead(QStringLiteral("Options"), QStringLiteral("ShowTipsAtStartup"), file),
            QStringLiteral("0"));
    }
    frmTip reopened;
    EXPECT_EQ(reopened.chkLoadTipsAtStartup->checkState(), Qt::Unchecked);
    reopened.chkLoadTipsAtStartup->setChecked(true);
    EXPECT_EQ(modINI::INIRead(QStringLiteral("Options"), QStringLiteral("ShowTipsAtStartup"), file),
              QStringLiteral("1"));
}

TEST_F(TipTest, NonNumericSettingIsAHandledError) {
    // A value that is not a number makes loading raise one message naming the form-load routine;
    // Ignore lets construction finish.
    modINI::INIWrite(QStringLiteral("Options"), QStringLiteral("ShowTipsAtStartup"),
                     QStringLiteral("often"), program().settingsFile);
    dialogs.answer(platform::Ignore);
    frmTip tip;
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_TRUE(dialogs.asked.front().text.contains(QStringLiteral("Quorvane.frmTip.Form_Load")));
}

TEST_F(TipTest, OkClosesTheWindow) {
    writeTips("a\r\n");
    frmTip tip;
    tip.show();
    // An unknown button key is ignored; only OK hides and accepts the dialog.
    tip.Toolbar_ButtonClick(QStringLiteral("Elsewhere"));
    EXPECT_TRUE(tip.isVisible());
    tip.Toolbar_ButtonClick(QStringLiteral("OK"));
    EXPECT_FALSE(tip.isVisible());
    EXPECT_EQ(tip.result(), QDialog::Accepted);
}

TEST_F(TipTest, EnterAndEscapeCloseTheActiveWindow) {
    writeTips("a\r\n");
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        frmTip tip;
        tip.show();
        tip.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&tip));
        // Keys go to the focused widget, falling back to the dialog itself, as a user's key press
        // would.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                    : static_cast<QWidget*>(&tip),
                        key);
        EXPECT_FALSE(tip.isVisible()) << key;
    }
}

} // namespace
