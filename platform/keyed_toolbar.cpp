/*
 * Builds a window's toolbar from ToolbarButton values: one action per button, captioned and named
 * by its key, with an optional shortcut and a tooltip naming every key that reaches it.
 */
#include "platform/keyed_toolbar.h"

#include <QAction>
#include <QToolBar>

namespace {

// The text followed by the keys in brackets; the text alone without a key.
QString toolTipWithKeys(const QString& text, const QList<QKeySequence>& keys) {
    // Empty sequences are skipped, so a button with no shortcut and no window keys gets the bare
    // text.
    QStringList names;
    for (const QKeySequence& key : keys)
        if (!key.isEmpty())
            names << key.toString(QKeySequence::NativeText);
    if (names.isEmpty())
        return text;
    // Text "Close" with Esc among the keys gives "Close (Esc)"; several keys are joined by commas
    // in the platform's native spelling.
    return QStringLiteral("%1 (%2)").arg(text, names.join(QStringLiteral(", ")));
}

} // namespace

QToolBar* newKeyedToolbar(QWidget* parent, const QList<ToolbarButton>& buttons,
                          const std::function<void(const QString&)>& onClick) {
    auto* toolbar = new QToolBar(parent);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (const ToolbarButton& button : buttons) {
        QAction* action = toolbar->addAction(button.key);
        action->setObjectName(button.key);
        if (!button.shortcut.isEmpty())
            action->setShortcut(button.shortcut);
        // The shortcut goes first in the list even when it is empty; toolTipWithKeys drops it
        // then.
        action->setToolTip(toolTipWithKeys(button.tooltip.isEmpty() ? button.key : button.tooltip,
                                           QList{button.shortcut} + button.windowKeys));
        // The key and onClick are copied into the lambda, so a click does not rely on the button
        // list outliving this call. The connection ends with the toolbar.
        const QString key = button.key;
        QObject::connect(action, &QAction::triggered, toolbar, [onClick, key] { onClick(key); });
    }
    return toolbar;
}
