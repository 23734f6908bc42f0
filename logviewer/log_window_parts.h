#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QStatusBar;
class QTextEdit;
class QToolBar;
class QWidget;

// Pieces the log windows share.
namespace logviewer {

// A toolbar with one button per key: each button's key is its text, tooltip
// and object name, and a click calls onClick with the key.
QToolBar* newToolbar(QWidget* parent, const QStringList& keys,
                     const std::function<void(const QString&)>& onClick);

// A read-only text box for a log: no wrapping, fixed-pitch font.
QTextEdit* newLogTextBox(QWidget* parent);

// A status bar whose only panel reads "Ready".
QStatusBar* newReadyStatusBar(QWidget* parent);

} // namespace logviewer
