#pragma once

#include <QDialog>
#include <QIcon>
#include <QMap>

class QStatusBar;
class QTextDocument;
class QTextEdit;
class QToolBar;

// "Session Details": the session log of the running session as the main
// window's output pane holds it now, before any file of it exists. Read-only:
// the window shows a copy and never changes the pane.
class frmSession final : public QDialog {
    Q_OBJECT

public:
    // sessionText: the pane's document (not owned); nullptr shows nothing.
    frmSession(QWidget* parent, const QTextDocument* sessionText);

    void Toolbar_ButtonClick(const QString& key);
    void CloseMe();

    QToolBar* Toolbar = nullptr;
    QMap<QString, QIcon> ImageList;
    QTextEdit* txtLog = nullptr;
    QStatusBar* StatusBar = nullptr;

private:
    void Form_Load(const QTextDocument* sessionText);
};
