#pragma once

#include <QString>

// The screen as the diagnostics use it: the mouse pointer and a picture of the
// whole screen. Headless programs keep the default, which does nothing.
namespace platform {

class Screen {
public:
    virtual ~Screen() = default;
    virtual void setBusyPointer(bool busy) = 0;
    // Saves a picture of the whole screen as a BMP file; false when there is
    // no screen or the file cannot be written.
    virtual bool saveScreenshot(const QString& bmpPath) = 0;
};

Screen& screen();
Screen* installScreen(Screen* implementation); // not owned; nullptr restores the default

} // namespace platform
