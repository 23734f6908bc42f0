#pragma once

#include <QSize>

class QWidget;

// Gives a main window its design size and minimum, each cut down to the
// available area of the window's screen (the desktop's panels left out, and
// room kept for the title bar and borders the window manager adds), and
// centres the window on that area. Call before the window is first shown.
void placeOnScreen(QWidget& window, QSize design, QSize minimum);
