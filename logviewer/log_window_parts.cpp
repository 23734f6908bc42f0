/*
 * Builds the widgets that every log window shares: the keyed toolbar drawn at 24-pixel pictures, a
 * read-only log text box that does not wrap and uses the system fixed-pitch font, and a status bar
 * with a single stretching "Ready" panel.
 */
#include "log_window_parts.h"

#include <QAction>
#include <QFontDatabase>
#include <QLabel>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>

namespace logviewer {

QToolBar* newToolbar(QWidget* parent, const QList<ToolbarButton>& buttons,
                     const std::function<void(const QString&)>& onClick) {
    QToolBar* toolbar = newKeyedToolbar(parent, buttons, onClick);
    toolbar->setIconSize(QSize(24, 24));
    return toolbar;
}

QTextEdit* newLogTextBox(QWidget* parent) {
    auto* box = new QTextEdit(parent);
    box->setAccessibleName(QStringLiteral("Log text"));
    box->setReadOnly(true);
    box->setLineWrapMode(QTextEdit::NoWrap);
    box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return box;
}

QStatusBar* newReadyStatusBar(QWidget* parent) {
    auto* bar = new QStatusBar(parent);
    bar->setSizeGripEnabled(false);
    auto* panel = new QLabel(QStringLiteral("Ready"), bar);
    // The object name is how callers and tests find this panel later with findChild, as the log
    // details window test does when it reads the cut-log note.
    panel->setObjectName(QStringLiteral("panel1"));
    bar->addWidget(panel, 1);
    return bar;
}

} // namespace logviewer
