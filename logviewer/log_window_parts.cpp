#include "log_window_parts.h"

#include "platform/keyed_toolbar.h"

#include <QAction>
#include <QFontDatabase>
#include <QLabel>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>

namespace logviewer {

QToolBar* newToolbar(QWidget* parent, const QStringList& keys,
                     const std::function<void(const QString&)>& onClick) {
    QList<ToolbarButton> buttons;
    for (const QString& key : keys)
        buttons.append({key, {}, {}});
    QToolBar* toolbar = newKeyedToolbar(parent, buttons, onClick);
    toolbar->setIconSize(QSize(24, 24));
    return toolbar;
}

QTextEdit* newLogTextBox(QWidget* parent) {
    auto* box = new QTextEdit(parent);
    box->setReadOnly(true);
    box->setLineWrapMode(QTextEdit::NoWrap);
    box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return box;
}

QStatusBar* newReadyStatusBar(QWidget* parent) {
    auto* bar = new QStatusBar(parent);
    bar->setSizeGripEnabled(false);
    auto* panel = new QLabel(QStringLiteral("Ready"), bar);
    panel->setObjectName(QStringLiteral("panel1"));
    bar->addWidget(panel, 1);
    return bar;
}

} // namespace logviewer
