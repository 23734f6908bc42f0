#pragma once

#include <QDialog>
#include <QIcon>
#include <QMap>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolBar;

// "Options": the start-up flags, the CSV byte-order mark, the support e-mail
// address and the mail settings of the settings file, edited in place and written by Save. Close
// drops what was not saved.
class frmOptions final : public QDialog {
    Q_OBJECT

public:
    explicit frmOptions(QWidget* parent = nullptr);

    // Writes every setting of the window, in a fixed order. A plainly
    // malformed e-mail address is refused before anything is written. Returns
    // whether everything was written; the status bar says which it was.
    bool SaveMe();
    // Sends a short test message through the mail server in the box, from the
    // sender in the box (the user at this computer when empty) to the support
    // address, or to the sender when there is none. Nothing is saved.
    void cmdTestMail_Click();
    void Toolbar_ButtonClick(const QString& key);

    // The text of the status bar's first panel.
    QString statusText() const;

    static QString savedText();

    QToolBar* Toolbar = nullptr;
    QMap<QString, QIcon> ImageList;
    QGroupBox* fraStartup = nullptr;
    QCheckBox* chkSplash = nullptr;
    QCheckBox* chkTips = nullptr;
    QCheckBox* chkMaximised = nullptr;
    QCheckBox* chkAutoUpdate = nullptr;
    QGroupBox* fraExport = nullptr;
    QCheckBox* chkCsvBom = nullptr;
    QGroupBox* fraSupport = nullptr;
    QLabel* lblEmail = nullptr;
    QLineEdit* txtEmail = nullptr;
    QGroupBox* fraMail = nullptr;
    QLabel* lblMailServer = nullptr;
    QLineEdit* txtMailServer = nullptr;
    QLabel* lblMailFrom = nullptr;
    QLineEdit* txtMailFrom = nullptr;
    QPushButton* cmdTestMail = nullptr;
    // How long the test mail may take, connection included.
    int testMailTimeoutMs = 30000;
    QStatusBar* StatusBar = nullptr;

private:
    void createControls();
    void Form_Load();
    bool addressesAcceptable();
    bool writeSettings();
    void setStatus(const QString& text);

    QLabel* statusPanel_ = nullptr;
};
