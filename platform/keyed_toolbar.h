#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <functional>

class QToolBar;
class QWidget;

// One button of a window's toolbar: its key is its caption and object name.
struct ToolbarButton {
    QString key;
    QString tooltip; // the key when empty
    QKeySequence shortcut;
    // Keys the window itself gives this command (Esc closes a dialog, Enter
    // chooses its default): not shortcuts of the button, but named with them.
    QList<QKeySequence> windowKeys;
};

// The toolbar of the program's windows: text under the picture, one action
// per button, and a click calls onClick with the button's key. Each tooltip
// ends with the keys that reach its button: "Download the update (Alt+D)".
QToolBar* newKeyedToolbar(QWidget* parent, const QList<ToolbarButton>& buttons,
                          const std::function<void(const QString&)>& onClick);
