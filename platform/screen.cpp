/*
 * Keeps the one Screen in use, which is a do-nothing NoScreen by default; installScreen swaps it
 * and returns the previous one, or nullptr when that was the default.
 */
#include "screen.h"

namespace platform {
namespace {

class NoScreen final : public Screen {
public:
    void setBusyPointer(bool) override {}
    bool saveScreenshot(const QString&) override { return false; }
};

NoScreen noScreen;
Screen* installed = &noScreen;

} // namespace

Screen& screen() {
    return *installed;
}

Screen* installScreen(Screen* implementation) {
    Screen* previous = installed;
    installed = implementation ? implementation : &noScreen;
    return previous == &noScreen ? nullptr : previous;
}

} // namespace platform
