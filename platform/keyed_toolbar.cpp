#include "platform/keyed_toolbar.h"

#include <QAction>
#include <QToolBar>

QToolBar* newKeyedToolbar(QWidget* parent, const QList<ToolbarButton>& buttons,
                          const std::function<void(const QString&)>& onClick) {
    auto* toolbar = new QToolBar(parent);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (const ToolbarButton& button : buttons) {
        QAction* action = toolbar->addAction(button.key);
        action->setObjectName(button.key);
        action->setToolTip(button.tooltip.isEmpty() ? button.key : button.tooltip);
        if (!button.shortcut.isEmpty())
            action->setShortcut(button.shortcut);
        const QString key = button.key;
        QObject::connect(action, &QAction::triggered, toolbar, [onClick, key] { onClick(key); });
    }
    return toolbar;
}
