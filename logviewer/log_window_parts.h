#pragma once

#include "platform/keyed_toolbar.h"

#include <QString>
#include <functional>

class QStatusBar;
class QTextEdit;
class QToolBar;
class QWidget;

// Pieces the log windows share.
namespace logviewer {

// The keyed toolbar of the log windows, with their picture size.
QToolBar* newToolbar(QWidget* parent, const QList<ToolbarButton>& buttons,
                     const std::function<void(const QString&)>& onClick);

// A read-only text box for a log: no wrapping, fixed-pitch font, named for
// a screen reader.
QTextEdit* newLogTextBox(QWidget* parent);

// A status bar whose only panel reads "Ready".
QStatusBar* newReadyStatusBar(QWidget* parent);

} // namespace logviewer
