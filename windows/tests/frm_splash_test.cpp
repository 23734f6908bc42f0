/*
 * Checks the splash dialog built against an empty program folder: the built-in layout's label
 * texts, fonts and picture-sized window, and the reduced layout that a banner.jpg in that folder
 * brings. It also covers the single critical report an unreadable banner raises, and closing by
 * key press or by timer. Each test points the home variable at a fresh temporary folder and
 * records dialogs through ScriptedDialogs, so tests assert on what was asked instead of showing
 * message boxes.
 */
#include "platform/program_info.h"
#include "platform/testing/env_guard.h"
#include "platform/testing/scripted_dialogs.h"
#include "windows/frm_splash.h"

#include <QDate>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

using platform::testing::ScriptedDialogs;

// Each test runs with an empty program folder of its own.
class SplashTest : public ::testing::Test {
protected:
    // The folder is checked first and the guard is built only afterwards, which is why it sits in
    // an optional.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        home.emplace("QUORVANE_HOME", folder.path());
    }
    void TearDown() override { home.reset(); }

    QString bannerPath() const { return folder.filePath(QStringLiteral("banner.jpg")); }

    // Writes a solid-colour JPEG of the given size as the banner. A failed save returns only from
    // this helper, so the calling test carries on unless it checks for a fatal failure.
    void writeBanner(QSize size) const {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(QColor(0x40, 0x80, 0xc0));
        ASSERT_TRUE(picture.save(bannerPath(), "JPG"));
    }

    QTemporaryDir folder;
    std::optional<platform::testing::EnvGuard> home;
    ScriptedDialogs dialogs;
};

QString expectedVersionLine() {
    return QStringLiteral("Version ") + program_info::fullVersion();
}

TEST_F(SplashTest, BuiltInLayoutShowsTheProgramFacts) {
    frmSplash splash;

    // The version line must be "Version " followed by four dotted numbers whose third part is 0.
    EXPECT_TRUE(expectedVersionLine().contains(
        QRegularExpression(QStringLiteral("^Version \\d+\\.\\d+\\.0\\.\\d+$"))));
    const struct {
        QLabel* label;
        QString text;
    } cases[] = {
        {splash.lblWarning, QStringLiteral("Loading ...")},
        {splash.lblCompanyProduct, QStringLiteral("Velmora Software")},
        {splash.lblProductName, QStringLiteral("Quorvane")},
        {splash.lblDesc, program_info::fileDescription()},
        {splash.lblVersion, expectedVersionLine()},
        {splash.lblUtilities, QStringLiteral("(Velmora Utilities - Version: ") +
                                  program_info::fullVersion() + QStringLiteral(")")},
        {splash.lblCopyright,
         QStringLiteral("Copyright © 2004 - %1 Velmora Software").arg(QDate::currentDate().year())},
    };
    // isVisibleTo judges each label against the dialog, so the check holds before the dialog
    // itself is ever shown.
    for (const auto& c : cases) {
        EXPECT_EQ(c.label->text(), c.text);
        EXPECT_TRUE(c.label->isVisibleTo(&splash)) << c.text.toStdString();
    }

    ASSERT_FALSE(splash.Image1->pixmap().isNull());
    // With no banner, the window takes exactly the built-in picture's size.
    EXPECT_EQ(splash.size(), splash.Image1->pixmap().size());
    EXPECT_TRUE(dialogs.asked.isEmpty());
}

TEST_F(SplashTest, LabelsCarryTheirDesignFonts) {
    frmSplash splash;
    const struct {
        QLabel* label;
        const char* family;
        qreal points;
        bool bold;
    } cases[] = {
        {splash.lblCompanyProduct, "Arial", 15.75, true},
        {splash.lblProductName, "Arial", 18, true},
        {splash.lblDesc, "Arial", 14.25, true},
        {splash.lblVersion, "Arial", 12, true},
        {splash.lblUtilities, "MS Sans Serif", 8.25, true},
        {splash.lblWarning, "Arial", 8.25, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label->text().toStdString());
        EXPECT_EQ(c.label->font().family(), QString::fromLatin1(c.family));
        EXPECT_DOUBLE_EQ(c.label->font().pointSizeF(), c.points);
        EXPECT_EQ(c.label->font().bold(), c.bold);
    }
    EXPECT_EQ(splash.lblUtilities->palette().color(QPalette::WindowText), QColor(Qt::white));
}

TEST_F(SplashTest, CustomBannerLeavesOnlyThePictureAndTheVersion) {
    // A 620 x 260 banner replaces the picture, and the window shrinks to fit it.
    writeBanner(QSize(620, 260));
    frmSplash splash;

    EXPECT_EQ(splash.Image1->pixmap().size(), QSize(620, 260));
    EXPECT_EQ(splash.Image1->pos(), QPoint(0, 0));
    EXPECT_EQ(splash.size(), QSize(620, 260));
    EXPECT_EQ(splash.lblVersion->text(), expectedVersionLine());

    // The version label's place scales with the horizontal logical DPI. At 96 dpi, 7920 * 96 /
    // 1440 = 528 and 2230 * 96 / 1440 = 148.67, which rounds to 149.
    const int dpi = splash.logicalDpiX();
    EXPECT_EQ(splash.lblVersion->pos(),
              QPoint(qRound(7920 * dpi / 1440.0), qRound(2230 * dpi / 1440.0)));

    const QList<QLabel*> visible = {splash.Image1, splash.lblVersion};
    // Every child label except the picture and the version line must be hidden.
    for (QLabel* label : splash.findChildren<QLabel*>())
        EXPECT_EQ(label->isVisibleTo(&splash), visible.contains(label))
            << label->text().toStdString();
    EXPECT_TRUE(dialogs.asked.isEmpty());
}

TEST_F(SplashTest, UnreadableBannerIsReportedOnce) {
    QFile corrupt(bannerPath());
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write("this is not a picture");
    corrupt.close();
    // The answer is scripted before construction, because the report is raised while the dialog
    // loads.
    dialogs.answer(platform::Abort);

    frmSplash splash;

    // The one report must be critical, offer abort, retry and ignore, and name the load routine
    // and error number 481.
    ASSERT_EQ(dialogs.asked.size(), 1);
    const platform::Message& report = dialogs.asked.front();
    EXPECT_EQ(report.icon, platform::Icon::Critical);
    EXPECT_EQ(report.buttons, platform::Buttons::AbortRetryIgnore);
    EXPECT_TRUE(report.text.contains(QStringLiteral("frmSplash.Form_Load")));
    EXPECT_TRUE(report.text.contains(QStringLiteral("Error Number: 481")));
    // Abort leaves the loading: the custom layout was never applied.
    EXPECT_TRUE(splash.lblWarning->isVisibleTo(&splash));
}

TEST_F(SplashTest, KeyPressClosesAtOnceAndStopsTheTimer) {
    frmSplash splash;
    // The timer starts only once the dialog is shown, with a 5000 ms interval.
    EXPECT_FALSE(splash.tmrSplash->isActive());
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    EXPECT_TRUE(splash.tmrSplash->isActive());
    EXPECT_EQ(splash.tmrSplash->interval(), 5000);

    // One space key press must hide and accept the dialog and stop the timer before it fires.
    QTest::keyClick(&splash, Qt::Key_Space);

    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(splash.result(), QDialog::Accepted);
    EXPECT_FALSE(splash.tmrSplash->isActive());
}

TEST_F(SplashTest, TimerClosesTheWindowOnce) {
    frmSplash splash;
    int closings = 0;
    QObject::connect(&splash, &QDialog::accepted, [&] { ++closings; });
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    splash.tmrSplash->setInterval(20); // restarts the running timer

    // After the window hides, a further 100 ms wait gives a stray second timeout the chance to
    // fire; accepted must still have been emitted just once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !splash.isVisible(); }, 2000));
    QTest::qWait(100);
    EXPECT_EQ(closings, 1);
    EXPECT_FALSE(splash.tmrSplash->isActive());
}

TEST_F(SplashTest, OpensCentredOnItsScreen) {
    frmSplash splash;
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    ASSERT_NE(splash.screen(), nullptr);
    const QPoint screenCentre = splash.screen()->availableGeometry().center();
    // The frame's centre must lie within 2 pixels (Manhattan distance) of the available screen
    // area's centre, allowing for rounding.
    EXPECT_LE((splash.frameGeometry().center() - screenCentre).manhattanLength(), 2);
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    // Runs the timer handler directly instead of waiting out the interval.
    splash.tmrSplash_Timer();
}

} // namespace
