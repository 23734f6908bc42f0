/*
 * Runs the program's start-up in a temporary program folder named by QUORVANE_HOME and checks what
 * it leaves behind: the settings file with its defaults filled in, the logs folder, the program
 * values, and how many splash windows opened. runMain calls modStartup::Main while a timer closes
 * each modal window with Escape, then pumps events so that the main window's first activation
 * completes. One test runs the real event loop to see its exit status instead. CheckFolderTest
 * sets QUORVANE_REGISTRY to an ini file holding an install location and checks where CheckFolder
 * puts the logs folder.
 */
#include "app/frm_main.h"
#include "app/startup.h"
#include "platform/testing/env_guard.h"
#include "platform/testing/scripted_dialogs.h"
#include "spine/program_values.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using platform::testing::ScriptedDialogs;

// Returns an empty string when the file cannot be opened, so a missing settings file fails any
// comparison with expected content.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// An ASSERT in a void helper returns only from the helper; the calling test goes on after a failed
// open.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Runs the start-up sequence in a program folder of its own. A splash window
// that opens is closed by a key press, as a user would; the test counts them.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // Cleared in SetUp and TearDown so that a registry file set by a CheckFolder test does not
        // carry into the next test.
        qunsetenv("QUORVANE_REGISTRY");
    }
    void TearDown() override {
        qunsetenv("QUORVANE_REGISTRY");
        QApplication::closeAllWindows();
        // Runs pending deleteLater deletions so that windows from one test are destroyed before
        // the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void runMain() {
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ++splashesClosed;
                // Escape goes through the splash's own key handling, the way a user would close
                // it.
                QTest::keyClick(modal, Qt::Key_Escape);
            }
        });
        closer.start(20);
        modStartup::Main();
        closer.stop();
        // Let the main window's first activation run.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    QString settingsPath() const { return home.filePath(QStringLiteral("Quorvane.ini")); }

    QTemporaryDir home;
    platform::testing::EnvGuard homeVariable{"QUORVANE_HOME", home.path()};
    ScriptedDialogs dialogs;
    int splashesClosed = 0;
};

TEST_F(StartupTest, FirstStartWritesTheFourDefaultsAndTheLogsFolder) {
    runMain();
    // The four keys are expected in this order, each line ending in CRLF.
    EXPECT_EQ(readAll(settingsPath()), QStringLiteral("[Options]\r\nSplashScreen=1\r\n"
                                                      "ShowTipsAtStartup=1\r\nStartMaximised=0\r\n"
                                                      "AutoUpdateCheck=0\r\n"));
    EXPECT_TRUE(QDir(home.filePath(QStringLiteral("Logs"))).exists());
    EXPECT_EQ(program().logsFolder, home.filePath(QStringLiteral("Logs")));
    EXPECT_EQ(program().settingsFile, settingsPath());
    EXPECT_EQ(program().programVersion, QStringLiteral("2026.1"));
    EXPECT_EQ(splashesClosed, 1);
}

TEST_F(StartupTest, ExistingKeysAreKeptAndSplashZeroShowsNoSplash) {
    // The comment line and both existing keys keep their places; the empty AutoUpdateCheck gets 0
    // where it stands, and the two missing keys are added after them.
    writeFile(settingsPath(), "; kept\r\n[Options]\r\nSplashScreen=0\r\nAutoUpdateCheck=\r\n");
    runMain();
    EXPECT_EQ(readAll(settingsPath()),
              QStringLiteral("; kept\r\n[Options]\r\nSplashScreen=0\r\nAutoUpdateCheck=0\r\n"
                             "ShowTipsAtStartup=1\r\nStartMaximised=0\r\n"));
    EXPECT_EQ(splashesClosed, 0);
}

TEST_F(StartupTest, SplashOnlyWhenTheSettingReadsAsOne) {
    // 1.5 does not count as one, so no splash opens.
    writeFile(settingsPath(), "[Options]\r\nSplashScreen=1.5\r\n");
    runMain();
    EXPECT_EQ(splashesClosed, 0);
}

// The real event loop, as main() runs it: without a sign-on the window says
// so, closes, and the loop ends with a status that says the program failed.
TEST_F(StartupTest, WithoutASignOnTheMainWindowSaysSoAndTheProgramEnds) {
    writeFile(settingsPath(), "[Options]\r\nSplashScreen=0\r\n");
    modStartup::Main();
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-1); });
    safety.start(5000);
    // The safety timer would end the loop with -1 after five seconds, so ExitNoSession shows that
    // the window ended the loop itself.
    EXPECT_EQ(QApplication::exec(), frmMain::ExitNoSession);
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked.front().title, QStringLiteral("Error"));
    EXPECT_EQ(dialogs.asked.front().text,
              QStringLiteral("You must be logged into ACCPAC to use Quorvane"));
    EXPECT_EQ(dialogs.asked.front().icon, platform::Icon::Critical);
    // Every top-level widget, the splash included, must be hidden once the loop ends.
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className();
}

TEST_F(StartupTest, MachineFactsAreGathered) {
    writeFile(settingsPath(), "[Options]\r\nSplashScreen=0\r\n");
    runMain();
    EXPECT_FALSE(program().computerName.isEmpty());
    EXPECT_FALSE(program().processorInfo.isEmpty());
    // No service pack on this platform: the name ends in the blank before it.
    EXPECT_TRUE(program().osName.endsWith(QLatin1Char(' ')));
    EXPECT_FALSE(program().activationTime.isEmpty());
}

TEST_F(StartupTest, NonNumericSplashSettingIsAHandledError) {
    writeFile(settingsPath(), "[Options]\r\nSplashScreen=yes\r\n");
    // Ignore is queued for the error dialog so that start-up goes on after the error.
    dialogs.answer(platform::Ignore);
    runMain();
    ASSERT_GE(dialogs.asked.size(), 1);
    // The error text names the routine where the error happened, along with its number.
    EXPECT_TRUE(dialogs.asked.front().text.contains(QStringLiteral("Quorvane.modStartup.Main")));
    EXPECT_TRUE(dialogs.asked.front().text.contains(QStringLiteral("Error Number: 13")));
    EXPECT_EQ(splashesClosed, 0);
}

class CheckFolderTest : public StartupTest {
protected:
    void useRegistry(const QString& installLocation) {
        const QString path = home.filePath(QStringLiteral("registry.ini"));
        // The file holds the uninstall key with one InstallLocation value, which is the location
        // CheckFolder reads.
        writeFile(path, QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\"
                                       "CurrentVersion\\Uninstall\\Corvanth]\r\n"
                                       "InstallLocation=%1\r\n")
                            .arg(installLocation)
                            .toUtf8());
        qputenv("QUORVANE_REGISTRY", path.toLocal8Bit());
    }
};

TEST_F(CheckFolderTest, SiblingProductsFolderIsShared) {
    const QString sibling = home.filePath(QStringLiteral("Corvanth"));
    ASSERT_TRUE(QDir().mkdir(sibling));
    useRegistry(sibling);
    modFunctions::CheckFolder();
    // The logs folder goes under the install location from the registry file, not under the
    // program's own folder.
    EXPECT_EQ(program().logsFolder, sibling + QStringLiteral("/Logs"));
    EXPECT_TRUE(QDir(sibling + QStringLiteral("/Logs")).exists());
    EXPECT_EQ(dialogs.asked.size(), 0);
}

TEST_F(CheckFolderTest, RemovedSiblingFolderIsAHandledError) {
    // Names a folder that is never created.
    useRegistry(home.filePath(QStringLiteral("gone")));
    dialogs.answer(platform::Ignore);
    modFunctions::CheckFolder();
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_TRUE(dialogs.asked.front().text.contains(QStringLiteral("modFunctions.CheckFolder")));
    EXPECT_TRUE(dialogs.asked.front().text.contains(QStringLiteral("Error Number: 76")));
}

} // namespace
