#pragma once

#include <functional>

class QAction;
class QWidget;

// The program's small windows carry their commands on toolbars, which have no
// default button: these give Enter (both keys) to a command by hand.

// Enter anywhere in the action's window triggers it.
void triggerOnEnter(QAction* action);

// Enter while widget has the focus calls onEnter; for a grid whose Enter acts
// on the current row, as a double click does.
void callOnEnter(QWidget* widget, const std::function<void()>& onEnter);
