/*
 * Gives both Return and the keypad's Enter to a command, either added to an action's shortcuts or
 * as shortcuts local to one widget.
 */
#include "platform/enter_key.h"

#include <QAction>
#include <QShortcut>
#include <QWidget>

namespace {

const QList<QKeySequence>& enterKeys() {
    static const QList<QKeySequence> keys{QKeySequence(Qt::Key_Return),
                                          QKeySequence(Qt::Key_Enter)};
    return keys;
}

} // namespace

// Appends to the action's shortcuts, so the ones it already had keep working.
void triggerOnEnter(QAction* action) {
    QList<QKeySequence> shortcuts = action->shortcuts();
    shortcuts += enterKeys();
    action->setShortcuts(shortcuts);
}

void callOnEnter(QWidget* widget, const std::function<void()>& onEnter) {
    for (const QKeySequence& key : enterKeys()) {
        // Each shortcut is a child of the widget and goes away with it; WidgetShortcut makes it
        // fire only while that widget has the focus.
        auto* shortcut = new QShortcut(key, widget);
        shortcut->setContext(Qt::WidgetShortcut);
        QObject::connect(shortcut, &QShortcut::activated, widget, onEnter);
    }
}
