#include "diagnostics/error_log.h"
#include "platform/qt_dialogs.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Under a real X server: a window of one colour covering the screen, saved
// through the error log's screenshot step with the Qt screen, comes back in
// the .bmp at the screen's size and in that colour.
TEST(Screenshot, BmpHoldsTheScreen) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->geometry();
    const QColor colour(0x20, 0xa0, 0x60);

    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, colour);
    window.setPalette(palette);
    window.setGeometry(area);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));

    platform::QtScreen qtScreen;
    platform::Screen* previous = platform::installScreen(&qtScreen);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("QV-Error-20240131-142530.bmp"));

    // The window may need a few repaints before the server holds its pixels.
    const mode_t previousMask = ::umask(022);
    QImage picture;
    QElapsedTimer waited;
    waited.start();
    do {
        QTest::qWait(50);
        modErrorHandler::SaveScreenShot(path);
        picture = QImage(path, "BMP");
    } while ((picture.isNull() || picture.pixelColor(area.center()) != colour) &&
             waited.elapsed() < 5000);
    platform::installScreen(previous);
    ::umask(previousMask);

    ASSERT_FALSE(picture.isNull());
    // The screen may show anything: the picture is its owner's alone.
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(picture.size(), area.size() * screen->devicePixelRatio());
    int matching = 0;
    const int samples = 10;
    for (int i = 0; i < samples; ++i) {
        for (int j = 0; j < samples; ++j) {
            const QPoint at((2 * i + 1) * picture.width() / (2 * samples),
                            (2 * j + 1) * picture.height() / (2 * samples));
            matching += picture.pixelColor(at) == colour ? 1 : 0;
        }
    }
    EXPECT_EQ(matching, samples * samples);
}

} // namespace
