/*
 * Drives the Options window against a settings file of its own in a temporary folder, with
 * scripted answers standing in for message boxes. The cases check that loading fills each box
 * without writing, and that Save writes every setting in a fixed order and reports a failed write.
 * They check that a malformed address stops the save before any write and that Close drops edits.
 * They also cover the test mail going through the server in the box and each Alt key reaching one
 * control.
 */
#include "platform/testing/scripted_dialogs.h"
#include "platform/testing/smtp_peers.h"
#include "platform/testing/window_checks.h"
#include "settings/frm_options.h"
#include "spine/program_values.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

using platform::testing::ScriptedDialogs;

// A settings file of its own in an empty folder.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The run's settings file is pointed at the temporary folder before any window is built,
        // because building the window reads it.
        program().settingsFile = file();
    }
    // Clearing it keeps later tests from reading a folder that goes away with this fixture.
    void TearDown() override { program().settingsFile.clear(); }

    QString file() const { return folder.filePath(QStringLiteral("Quorvane.ini")); }

    // The bytes go in as given, so "\r\n" line ends match the expected texts exactly.
    void writeIni(const QByteArray& content) const {
        QFile ini(file());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(content);
    }
    // As text, so that a difference shows as a readable diff.
    std::string readIni() const {
        QFile ini(file());
        // A missing file reads as "(no file)", so a case can expect that the file was never
        // created.
        return ini.open(QIODevice::ReadOnly) ? ini.readAll().toStdString() : "(no file)";
    }

    // Finds a toolbar action by its object name, the key the window gives each button; null when
    // no action has that name.
    static QAction* button(frmOptions& options, const char* key) {
        for (QAction* action : options.Toolbar->actions())
            if (action->objectName() == QLatin1String(key))
                return action;
        return nullptr;
    }

    QTemporaryDir folder;
    // Each test's message boxes are answered from this script and recorded in asked.
    ScriptedDialogs dialogs;
};

// Each case rebuilds the file, opens a fresh window, checks every box, and then checks that the
// file bytes are unchanged.
TEST_F(OptionsTest, LoadsEveryControlFromTheFile) {
    const struct {
        const char* name;
        QByteArray ini;
        Qt::CheckState splash, tips, maximised, update, csvBom;
        const char* email;
        const char* server;
        const char* from;
    } cases[] = {
        {"after a first start",
         "[Options]\r\nSplashScreen=1\r\nShowTipsAtStartup=1\r\nStartMaximised=0\r\n"
         "AutoUpdateCheck=0\r\n",
         Qt::Checked, Qt::Checked, Qt::Unchecked, Qt::Unchecked, Qt::Unchecked, "", "", ""},
        {"no file at all", QByteArray(), Qt::Unchecked, Qt::Unchecked, Qt::Unchecked, Qt::Unchecked,
         Qt::Unchecked, "", "", ""},
        {"a stored 2 is grey, blanks and leading zeros are numbers",
         "[Options]\r\nSplashScreen=2\r\nShowTipsAtStartup= 01\r\nStartMaximised=1\r\n"
         "AutoUpdateCheck=\r\nSupportEmail=help@velmora.example\r\nCsvBom=1\r\n"
         "[Mail]\r\nServer=smtp.velmora.example\r\nFrom=qv@acme.example\r\n",
         Qt::PartiallyChecked, Qt::Checked, Qt::Checked, Qt::Unchecked, Qt::Checked,
         "help@velmora.example", "smtp.velmora.example", "qv@acme.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is removed first, so "no file at all" really has none and no case sees the
        // previous one's file.
        QFile::remove(file());
        if (!c.ini.isNull())
            writeIni(c.ini);
        frmOptions options;
        EXPECT_EQ(options.chkSplash->checkState(), c.splash);
        EXPECT_EQ(options.chkTips->checkState(), c.tips);
        EXPECT_EQ(options.chkMaximised->checkState(), c.maximised);
        EXPECT_EQ(options.chkAutoUpdate->checkState(), c.update);
        EXPECT_EQ(options.chkCsvBom->checkState(), c.csvBom);
        // Only a box loaded with 2 is tristate; 0 or 1 gives a two-state box.
        EXPECT_EQ(options.chkSplash->isTristate(), c.splash == Qt::PartiallyChecked);
        EXPECT_EQ(options.txtEmail->text(), QString::fromLatin1(c.email));
        EXPECT_EQ(options.txtMailServer->text(), QString::fromLatin1(c.server));
        EXPECT_EQ(options.txtMailFrom->text(), QString::fromLatin1(c.from));
        EXPECT_EQ(options.statusText(), QStringLiteral("Ready"));
        EXPECT_EQ(readIni(), c.ini.isNull() ? "(no file)" : c.ini.toStdString())
            << "loading writes";
    }
    EXPECT_TRUE(dialogs.asked.isEmpty());
}

// "yes" is not a number and gives 13; "3" and "-1" are numbers no box can show and give the other
// number listed.
TEST_F(OptionsTest, AValueNoBoxCanShowIsAHandledErrorOfItsOwnBox) {
    const struct {
        const char* value;
        int errorNumber;
    } cases[] = {{"yes", 13}, {"3", 380}, {"-1", 380}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        writeIni("[Options]\r\nSplashScreen=1\r\nShowTipsAtStartup=" + QByteArray(c.value) +
                 "\r\nStartMaximised=1\r\nAutoUpdateCheck=1\r\nSupportEmail=a@b.example\r\n");
        dialogs.asked.clear();
        // Ignore answers the single report, and loading goes on past the bad box.
        dialogs.answer(platform::Ignore);
        frmOptions options;
        ASSERT_EQ(dialogs.asked.size(), 1);
        EXPECT_TRUE(dialogs.asked.front().text.contains(QStringLiteral("frmOptions.Form_Load")));
        EXPECT_TRUE(dialogs.asked.front().text.contains(
            QStringLiteral("Error Number: %1").arg(c.errorNumber)));
        // Ignore goes on with the other boxes.
        EXPECT_EQ(options.chkAutoUpdate->checkState(), Qt::Checked);
        EXPECT_EQ(options.chkMaximised->checkState(), Qt::Checked);
        EXPECT_EQ(options.txtEmail->text(), QStringLiteral("a@b.example"));
    }
}

// Save appends the window's keys after those already in the file, keeps the comment line and other
// keys and sections, and leaves the window open.
TEST_F(OptionsTest, SaveWritesEverySettingInItsOrderAndStaysOpen) {
    writeIni("; kept as it is\r\n[Options]\r\nSplashScreen=2\r\nLogTimers=1\r\n"
             "[Servers]\r\nWebsite=http://127.0.0.1:9/\r\n");
    frmOptions options;
    options.show();
    options.chkTips->setChecked(true);
    options.chkAutoUpdate->setChecked(true);
    options.chkCsvBom->setChecked(true);
    options.txtEmail->setText(QStringLiteral("help@velmora.example"));

    // Triggering the toolbar action tests the button's wiring, not only SaveMe.
    button(options, "Save")->trigger();

    // The grey box is saved back as 2; the mail section is left out while empty.
    EXPECT_EQ(readIni(), std::string("; kept as it is\r\n[Options]\r\nSplashScreen=2\r\n"
                                     "LogTimers=1\r\nShowTipsAtStartup=1\r\nAutoUpdateCheck=1\r\n"
                                     "StartMaximised=0\r\nSupportEmail=help@velmora.example\r\n"
                                     "CsvBom=1\r\n[Servers]\r\nWebsite=http://127.0.0.1:9/\r\n"));
    EXPECT_EQ(options.statusText(), QStringLiteral("Options saved!"));
    EXPECT_TRUE(options.isVisible());

    // On the second save, Server and From are now set, so a Mail section is added at the end of
    // the file, while the cleared address stays as an empty SupportEmail key.
    options.txtEmail->clear();
    options.txtMailServer->setText(QStringLiteral("smtp.velmora.example"));
    options.txtMailFrom->setText(QStringLiteral("qv@acme.example"));
    EXPECT_TRUE(options.SaveMe());
    const QByteArray saved =
        "; kept as it is\r\n[Options]\r\nSplashScreen=2\r\nLogTimers=1\r\nShowTipsAtStartup=1\r\n"
        "AutoUpdateCheck=1\r\nStartMaximised=0\r\nSupportEmail=\r\nCsvBom=1\r\n[Servers]\r\n"
        "Website=http://127.0.0.1:9/\r\n[Mail]\r\nServer=smtp.velmora.example\r\n"
        "From=qv@acme.example\r\n";
    EXPECT_EQ(readIni(), saved.toStdString());

    // Close after Save closes without a further write.
    options.chkSplash->setChecked(false);
    button(options, "Close")->trigger();
    EXPECT_FALSE(options.isVisible());
    EXPECT_EQ(readIni(), saved.toStdString());
    EXPECT_TRUE(dialogs.asked.isEmpty());
}

// Starting with no file, the expected text gives the write order: AutoUpdateCheck comes before
// StartMaximised, and there is no Mail section.
TEST_F(OptionsTest, SaveFromAnEmptyFileShowsTheOrderOfTheWrites) {
    frmOptions options;
    ASSERT_TRUE(options.SaveMe());
    EXPECT_EQ(readIni(), std::string("[Options]\r\nSplashScreen=0\r\nShowTipsAtStartup=0\r\n"
                                     "AutoUpdateCheck=0\r\nStartMaximised=0\r\nSupportEmail=\r\n"
                                     "CsvBom=0\r\n"));
}

// "Elsewhere" is a key no button has, so it must neither close the window nor write.
TEST_F(OptionsTest, CloseWithoutSaveLeavesTheFileAlone) {
    const QByteArray ini = "[Options]\r\nSplashScreen=1\r\n";
    writeIni(ini);
    frmOptions options;
    options.show();
    options.chkSplash->setChecked(false);
    options.txtEmail->setText(QStringLiteral("x@y.example"));
    options.Toolbar_ButtonClick(QStringLiteral("Elsewhere"));
    EXPECT_TRUE(options.isVisible());
    options.Toolbar_ButtonClick(QStringLiteral("Close"));
    EXPECT_FALSE(options.isVisible());
    EXPECT_EQ(readIni(), ini.toStdString());
}

TEST_F(OptionsTest, AFailedWriteIsNotReportedAsSaved) {
    // The settings folder has gone away since the window opened.
    program().settingsFile = folder.filePath(QStringLiteral("gone/Quorvane.ini"));
    // Loading from the missing file fills the boxes without a report, and the save then fails at
    // its first write.
    frmOptions options;
    options.chkSplash->setChecked(true);
    dialogs.answer(platform::Ignore);

    EXPECT_FALSE(options.SaveMe());

    // One report from the store; the other writes are not attempted.
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_TRUE(dialogs.asked.front().text.contains(QStringLiteral("modINI.INIWrite")));
    // The report comes from the store's write routine, not from the window.
    EXPECT_TRUE(dialogs.asked.front().text.contains(QStringLiteral("Error Number: 76")));
    EXPECT_NE(options.statusText(), QStringLiteral("Options saved!"));
    EXPECT_EQ(options.statusText(),
              QStringLiteral("Options NOT saved! The settings file could not be written: ") +
                  program().settingsFile);
    // The failed save created neither the folder nor the file.
    EXPECT_FALSE(QFile::exists(program().settingsFile));
}

// Each case breaks one address box and checks the warning, an untouched file, an unchanged status
// and focus moved back to the broken box.
TEST_F(OptionsTest, AMalformedAddressIsRefusedBeforeAnythingIsWritten) {
    const QByteArray ini = "[Options]\r\nSplashScreen=1\r\nSupportEmail=old@velmora.example\r\n";
    const struct {
        // A pointer to member picks which line edit the case fills.
        QLineEdit* frmOptions::*box;
        const char* text;
        const char* says;
    } cases[] = {
        {&frmOptions::txtEmail, "support.velmora.example",
         "The support e-mail address \"support.velmora.example\" is not a valid e-mail "
         "address: it has no \"@\"."},
        {&frmOptions::txtMailFrom, "qv@acme example",
         "The sender address of the mail settings \"qv@acme example\" is not a valid e-mail "
         "address: it contains a blank."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        writeIni(ini);
        dialogs.asked.clear();
        frmOptions options;
        options.show();
        // Unchecking splash makes a change that would show in the file if any write happened.
        options.chkSplash->setChecked(false);
        (options.*c.box)->setText(QString::fromLatin1(c.text));

        EXPECT_FALSE(options.SaveMe());

        ASSERT_EQ(dialogs.asked.size(), 1);
        EXPECT_EQ(dialogs.asked.front().icon, platform::Icon::Warning);
        EXPECT_TRUE(dialogs.asked.front().text.startsWith(QString::fromLatin1(c.says)))
            << dialogs.asked.front().text.toStdString();
        EXPECT_TRUE(dialogs.asked.front().text.contains(QStringLiteral("Nothing was saved.")));
        EXPECT_EQ(readIni(), ini.toStdString());
        // The status stays Ready: the refusal is told only in the warning.
        EXPECT_EQ(options.statusText(), QStringLiteral("Ready"));
        EXPECT_EQ(options.focusWidget(), options.*c.box);
    }
}

// A box loaded grey from a stored 2 leaves the grey state on its first click and then toggles.
TEST_F(OptionsTest, ClickingAGreyBoxMakesItAPlainOne) {
    writeIni("[Options]\r\nStartMaximised=2\r\n");
    frmOptions options;
    options.show();
    // The clicks give checked, unchecked, checked, so grey never comes back.
    for (const Qt::CheckState next : {Qt::Checked, Qt::Unchecked, Qt::Checked}) {
        options.chkMaximised->click();
        EXPECT_EQ(options.chkMaximised->checkState(), next);
    }
}

} // namespace

namespace {

// The test mail goes through the server in the box, unsaved, to the support
// address; a refused server is a handled error and the file stays as it was.
TEST_F(OptionsTest, TestMailGoesThroughTheServerInTheBoxWithoutSaving) {
    writeIni("[Options]\r\nSupportEmail=help@example.test\r\n");
    // The file is captured here so the end can show that neither the sent nor the refused mail
    // wrote anything.
    const std::string before = readIni();
    logs_test::SmtpSink sink;
    // A port of 0 would mean the sink is not listening.
    ASSERT_GT(sink.port(), 0);
    frmOptions options;
    options.txtMailServer->setText(sink.url());
    options.txtMailFrom->setText(QStringLiteral("admin@example.test"));
    options.cmdTestMail->click();
    const QList<QJsonObject> received = sink.messages();
    ASSERT_EQ(received.size(), 1);
    // The support address is looked for anywhere in the received message's JSON, not in one field.
    EXPECT_TRUE(QJsonDocument(received.front()).toJson().contains("help@example.test"));
    EXPECT_EQ(options.statusText(), QStringLiteral("Test mail sent to help@example.test"));

    // The server given here is one that refuses the mail, and Abort answers the single report it
    // raises.
    logs_test::SilentPort refused(false);
    options.txtMailServer->setText(refused.url());
    dialogs.answer(platform::Abort);
    options.cmdTestMail->click();
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_TRUE(
        dialogs.asked.front().text.contains(QStringLiteral("frmOptions.cmdTestMail_Click")));
    // After the refused send the status reads Ready again, not the earlier "Test mail sent" line.
    EXPECT_EQ(options.statusText(), QStringLiteral("Ready"));
    EXPECT_EQ(readIni(), before);
}

// Alt+T ticks "Show Tip of the Day?": it was also the key of "Send test
// mail", and Qt then only moves the focus between the two. Every Alt key
// reaches one control, every control has a name, and the keys are shown.
TEST_F(OptionsTest, EachAltKeyReachesOneControlAndTheKeysAreShown) {
    // The tip box starts unchecked so that Alt+T has something to change.
    writeIni("[Options]\r\nShowTipsAtStartup=0\r\n");
    frmOptions options;
    options.show();
    options.activateWindow();
    // Key presses go only to the active window, so the test waits until it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&options));
    // Focus starts in the address box, so ending on the tip box shows that Alt+T both moved focus
    // and ticked it.
    options.txtEmail->setFocus();
    QTest::keyClick(options.txtEmail, Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return options.chkTips->isChecked(); }, 1000));
    EXPECT_EQ(QApplication::focusWidget(), options.chkTips);

    // Each check returns an empty string when it finds no clash, no unnamed control and no key
    // missing from the manual.
    EXPECT_EQ(platform::testing::clashingAltKeys(&options), "");
    EXPECT_EQ(platform::testing::unnamedControls(&options), "");
    // The tooltips spell out the shortcuts, so the keys are shown to the user.
    EXPECT_EQ(button(options, "Save")->toolTip(), QStringLiteral("Save the options (Ctrl+S)"));
    EXPECT_EQ(button(options, "Close")->toolTip(),
              QStringLiteral("Close without saving (Alt+C, Esc)"));
    EXPECT_EQ(platform::testing::keysMissingFromManual(&options, QStringLiteral("keys-options")),
              "");
    EXPECT_TRUE(dialogs.asked.isEmpty());
}

} // namespace
