#pragma once

#include "log_folder.h"
#include "platform/mail.h"

#include <QDialog>
#include <QIcon>
#include <QMap>
#include <QString>
#include <array>
#include <functional>

class MemoryTableModel;
class QAction;
class QGroupBox;
class QLabel;
class QRadioButton;
class QStatusBar;
class QTableView;
class QTextDocument;
class QToolBar;
class Traced;

// "Logs": the session and error logs of the logs folder, newest first,
// filtered by kind. Opens one log or the running session's log, mails the
// selected log to support and deletes the listed logs. Modal over the main
// window; the list is rebuilt at every activation and change of filter.
class frmLogs final : public QDialog {
    Q_OBJECT

public:
    // sessionText: the main window's output pane, which "Current" shows (not
    // owned). nullptr: the program's installed output pane, if any.
    explicit frmLogs(QWidget* parent = nullptr, QTextDocument* sessionText = nullptr);
    ~frmLogs() override;

    // Dispatches a toolbar button by its key; other keys do nothing.
    void Toolbar_ButtonClick(const QString& key);
    // Rebuilds the list, the counts and the buttons' states.
    void RefreshLogs();
    void OpenLog();
    void OpenCurrent();
    void ClearLogs();
    void CloseLogs();
    // What an activation does: the list, then the toolbar's pictures.
    void Form_Activate();

    // The path the "Open" button shows: the FileName of the selected row.
    // A run error when the list is empty.
    QString selectedLogPath() const;

    // Panels 1 to 4 of the status bar.
    QString panel(int index) const;
    // The toolbar button of a key.
    QAction* button(const QString& key) const;

    // How the detail windows are shown: modally (exec) unless a test puts a
    // function in here that looks at the window and returns.
    std::function<void(QDialog&)> showChild;
    // The longest a mail to support may take.
    int mailTimeoutMs = platform::mail::DefaultTimeoutMs;

    QToolBar* Toolbar = nullptr;
    QMap<QString, QIcon> ImageList;
    QGroupBox* fraFilter = nullptr;
    QRadioButton* optAll = nullptr;
    QRadioButton* optSession = nullptr;
    QRadioButton* optErrors = nullptr;
    QTableView* grdLogs = nullptr;
    QStatusBar* StatusBar = nullptr;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    // Runs the mail's steps under the toolbar procedure's handling.
    void EmailLogs(Traced& caller);
    void grdLogs_DblClick();
    void setPanel(int index, const QString& text);
    void setListCommandsEnabled(bool enabled);
    // Binds the grid to the log table and selects the row of path (the
    // first row when the path is no longer listed).
    void bindGrid(const QString& path);
    logviewer::LogFilter filter() const;
    QTextDocument* sessionDocument() const;

    QString folder_;
    QTextDocument* sessionText_ = nullptr;
    MemoryTableModel* model_ = nullptr;
    std::array<QLabel*, 4> panels_{};
    // True while a command or a listing runs: activations that our own
    // message boxes cause do not rebuild the list under it.
    bool busy_ = false;
    // True while a mail is on its way: the window stays open meanwhile.
    bool sending_ = false;
    bool activatedOnce_ = false;
};
