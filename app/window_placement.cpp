#include "window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

// The window manager's frame is known only once the window is shown: room
// for a title bar and borders of the usual sizes.
constexpr int FrameWidth = 16;
constexpr int FrameHeight = 48;

} // namespace

void placeOnScreen(QWidget& window, QSize design, QSize minimum) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window.setMinimumSize(minimum);
        window.resize(design);
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize room(std::max(1, area.width() - FrameWidth),
                     std::max(1, area.height() - FrameHeight));
    window.setMinimumSize(minimum.boundedTo(room));
    const QSize size = design.boundedTo(room).expandedTo(window.minimumSize());
    window.resize(size);
    // move() places the frame's corner: centre the frame, not only the inside.
    const QSize framed(size.width() + FrameWidth, size.height() + FrameHeight);
    window.move(area.x() + std::max(0, (area.width() - framed.width()) / 2),
                area.y() + std::max(0, (area.height() - framed.height()) / 2));
}
