#pragma once

#include "installer_download.h"
#include "update_check.h"

#include <QDialog>
#include <QIcon>
#include <QMap>
#include <memory>

class QLabel;
class QProgressBar;
class QStatusBar;
class QTextEdit;
class QToolBar;

// How long the window's requests may take; tests shorten them.
struct UpdateWindowOptions {
    int feedTimeoutMs = updates::FeedTimeoutMs;
    updates::DownloadOptions download;
};

// "Update Check": asks the release feed whether a later release exists when it
// loads, shows the installed and available versions with the change log, and
// downloads the installer of a later release where the user chooses. The
// installer is only saved, never started.
class frmUpdates final : public QDialog, private updates::DownloadView {
    Q_OBJECT

public:
    explicit frmUpdates(QWidget* parent = nullptr, UpdateWindowOptions options = {});
    ~frmUpdates() override;

    // The main window's start-up step: checks silently and, when a later
    // release exists, asks "Update Available" and on Yes shows this window
    // modally. An unreachable server costs at most options.feedTimeoutMs.
    // Returns whether the window was shown.
    static bool OfferUpdate(QWidget* parent, UpdateWindowOptions options = {});

    bool CheckUpdate(int updateStream);
    void ReadChangeLog();
    void Toolbar_ButtonClick(const QString& key);
    void CloseMe();
    void DownloadIt();
    void DownloadFile(const QString& sSourceUrl, const QString& sLocalFile);
    void DownloadProgress(int percent);
    void AttachProgBar(QProgressBar* progressBar, QStatusBar* statusBar, int panel, int inset);
    void Inet1_StateChanged(const updates::TransferEvent& event);

    // The text of the first status panel.
    QString statusPanelText() const;
    bool checkFailed() const { return checkFailed_; }

    QToolBar* Toolbar = nullptr;
    QMap<QString, QIcon> ImageList;
    QLabel* lblInstalled = nullptr;
    QLabel* lblCurrent = nullptr;
    QLabel* lblIVersion = nullptr;
    QLabel* lblCVersion = nullptr;
    QLabel* lblUpdate = nullptr;
    QLabel* imgWarning = nullptr;
    QLabel* lblWarning = nullptr;
    QTextEdit* rtbChangeLog = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QStatusBar* StatusBar = nullptr;

    QAction* button(const QString& key) const;

protected:
    void reject() override;

private:
    void Form_Load();
    void setStatusText(const QString& text);

    // The download's view.
    void transferStateChanged(const updates::TransferEvent& event) override;
    void downloadProgress(int percent) override;
    void statusText(const QString& text) override;
    void beep() override;

    UpdateWindowOptions options_;
    QLabel* panel1_ = nullptr;
    bool checkFailed_ = false;
    bool progressBarAttached_ = false;
    std::unique_ptr<updates::InstallerDownload> download_;
};
