#pragma once

#include <QDialog>
#include <QIcon>
#include <QMap>
#include <QString>

class QLabel;
class QStatusBar;
class QTabWidget;
class QTextEdit;
class QToolBar;

// "Log Details": one log file of the logs folder, read-only. Its text on the
// "Text" page and, for an error log, the screenshot taken with it on the
// "Image" page, stretched to the page.
class frmLogDetails final : public QDialog {
    Q_OBJECT

public:
    frmLogDetails(QWidget* parent, const QString& logPath);

    // Shows the text of the file in txtLog: its first MaxShownLogBytes when
    // it is larger, with a last line and the status bar saying so. A file
    // that does not exist, or is no regular file, is a run error naming it;
    // nothing is created.
    void ReadLog(const QString& strLogFileShow);
    void Toolbar_ButtonClick(const QString& key);
    void CloseMe();

    QToolBar* Toolbar = nullptr;
    QMap<QString, QIcon> ImageList;
    QLabel* lblFile = nullptr;
    QTabWidget* Tabs = nullptr;
    QTextEdit* txtLog = nullptr;
    QLabel* Image1 = nullptr;
    QStatusBar* StatusBar = nullptr;

private:
    void Form_Load();

    QString logPath_;
};
