/*
 * Builds and drives the modal update window: the constructor lays out the toolbar, version labels,
 * warning, change-log box, progress bar and status bar, then runs Form_Load, which asks the feed
 * for a later release and fills the labels from the outcome. The Download button saves the
 * installer through an InstallerDownload the window owns. That download reports back through the
 * DownloadView overrides at the end of the file, which feed the status panel and progress bar.
 * Closing through Close, or any way that reaches reject(), cancels that download first.
 * OfferUpdate is the static entry that checks silently and opens the window only after a Yes.
 */
#include "frm_updates.h"

#include "platform/dialogs.h"
#include "platform/enter_key.h"
#include "platform/http.h"
#include "platform/keyed_toolbar.h"
#include "platform/window_icons.h"
#include "spine/traced.h"
#include "update_addresses.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStringDecoder>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Shared by the initial status text and the no-update outcome, so both show the same word.
const QString Ready = QStringLiteral("Ready");
// button() and Form_Load find toolbar actions by comparing their objectName with these keys, and
// the same keys index ImageList, so a key must match in all three places.
const QString DownloadKey = QStringLiteral("Download");
const QString CloseKey = QStringLiteral("Close");

// The change log is UTF-8 text; an older file may be in Latin-1.
QString decodeText(const QByteArray& bytes) {
    // Stateless decoding reads the bytes as one block; any invalid sequence sets hasError, and
    // then the whole text is read again as Latin-1, which maps every byte to a character and so
    // cannot fail.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return text;
}

} // namespace

// The download is built in the initializer list with this window as its view, so it exists before
// Form_Load runs; the cast picks the private DownloadView base, which only the class itself can
// reach.
frmUpdates::frmUpdates(QWidget* parent, UpdateWindowOptions options)
    : QDialog(parent), options_(options),
      download_(std::make_unique<updates::InstallerDownload>(
          static_cast<updates::DownloadView&>(*this), options.download)) {
    setWindowTitle(QStringLiteral("Update Check"));
    setModal(true);

    // Icons are only stored here by key; Form_Load applies them to the toolbar actions.
    ImageList.insert(DownloadKey, glyphIcon(QColor(0x2e, 0x6d, 0xb4), QStringLiteral("\u2193")));
    ImageList.insert(CloseKey, glyphIcon(QColor(0x9a, 0x3a, 0x3a), QStringLiteral("\u2715")));

    // Both actions report clicks through the lambda to Toolbar_ButtonClick with their key; Close
    // also answers Escape and the keypad Enter.
    Toolbar = newKeyedToolbar(this,
                              {{DownloadKey,
                                QStringLiteral("Download the update"),
                                QKeySequence(Qt::ALT | Qt::Key_D),
                                {}},
                               {CloseKey,
                                QStringLiteral("Close the screen"),
                                QKeySequence(Qt::ALT | Qt::Key_C),
                                {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Enter)}}},
                              [this](const QString& key) { Toolbar_ButtonClick(key); });
    // Relies on Close being the last action listed above; reordering the list would hand this to
    // Download.
    triggerOnEnter(Toolbar->actions().constLast()); // Close

    lblInstalled = new QLabel(QStringLiteral("&Installed Version:"), this);
    lblCurrent = new QLabel(QStringLiteral("Available Version:"), this);
    lblIVersion = new QLabel(this);
    lblCVersion = new QLabel(this);
    // The available version is selectable with the mouse only, since no label leads the keyboard
    // to it.
    lblCVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Alt+I reaches the installed version only if it takes the focus: the
    // keyboard can then select and copy it, and a screen reader reads it.
    lblIVersion->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    lblInstalled->setBuddy(lblIVersion);

    lblUpdate = new QLabel(this);
    QFont messageFont = lblUpdate->font();
    messageFont.setBold(true);
    lblUpdate->setFont(messageFont);

    imgWarning = new QLabel(this);
    imgWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    imgWarning->setAlignment(Qt::AlignTop);
    lblWarning = new QLabel(this);
    lblWarning->setWordWrap(true);
    lblWarning->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Read-only, and filled only through insertPlainText in ReadChangeLog.
    rtbChangeLog = new QTextEdit(this);
    rtbChangeLog->setReadOnly(true);
    rtbChangeLog->setAcceptRichText(false);
    rtbChangeLog->setLineWrapMode(QTextEdit::WidgetWidth);
    rtbChangeLog->setAccessibleName(QStringLiteral("Change log"));

    ProgressBar = new QProgressBar(this);
    // A percent scale, matching the 0 to 100 values DownloadProgress receives.
    ProgressBar->setRange(0, 100);
    ProgressBar->setAccessibleName(QStringLiteral("Download"));

    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(true);
    // The one status text panel; setStatusText and statusPanelText both go through it. Stretch 1
    // gives it the width the progress bar leaves once AttachProgBar adds that bar as a permanent
    // widget.
    panel1_ = new QLabel(Ready, StatusBar);
    StatusBar->addWidget(panel1_, 1);

    auto* versions = new QGridLayout;
    versions->addWidget(lblInstalled, 0, 0);
    versions->addWidget(lblIVersion, 0, 1);
    versions->addWidget(lblCurrent, 1, 0);
    versions->addWidget(lblCVersion, 1, 1);
    versions->setColumnStretch(1, 1);
    auto* warning = new QHBoxLayout;
    warning->addWidget(imgWarning);
    warning->addWidget(lblWarning, 1);
    auto* body = new QVBoxLayout;
    body->addLayout(versions);
    body->addWidget(lblUpdate);
    body->addLayout(warning);
    body->addWidget(rtbChangeLog, 1);
    body->addWidget(ProgressBar);
    // The toolbar goes in as the layout's menu bar so it spans the top above the body; the change
    // log takes all spare height through stretch 1.
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(Toolbar);
    layout->addLayout(body, 1);
    layout->addWidget(StatusBar);
    layout->setContentsMargins(8, 0, 8, 0);
    resize(600, 440);

    // The constructor does not return until the feed check, and when a release is found the change
    // log read, has finished.
    Form_Load();
}

frmUpdates::~frmUpdates() = default;

// Linear search over the toolbar actions by object name; it returns null for an unknown key, and
// the callers in this file pass only DownloadKey.
QAction* frmUpdates::button(const QString& key) const {
    for (QAction* action : Toolbar->actions()) {
        if (action->objectName() == key)
            return action;
    }
    return nullptr;
}

QString frmUpdates::statusPanelText() const {
    return panel1_->text();
}

void frmUpdates::setStatusText(const QString& text) {
    panel1_->setText(text);
}

// The steps run in order: icons, hidden progress bar, installed version, then the check, whose
// checkFailed_ flag and return value pick one of three layouts.
void frmUpdates::Form_Load() {
    Traced proc("frmUpdates.Form_Load");
    proc.step([&] {
        for (QAction* action : Toolbar->actions())
            action->setIcon(ImageList.value(action->objectName()));
    });
    proc.step([&] { ProgressBar->setVisible(false); });
    proc.step([&] { lblIVersion->setText(updates::installedVersion()); });
    proc.step([&] { setStatusText(QStringLiteral("Checking for updates ...")); });
    // Starts false, so the outcome falls to the no-update layout unless CheckUpdate sets it.
    bool available = false;
    proc.step([&] { available = CheckUpdate(updates::UpdateStream); });
    proc.step([&] {
        // The failure flag is tested before available, so a failed check always shows as an error
        // and never as "No update available".
        if (checkFailed_) {
            QFont bold = lblCVersion->font();
            bold.setBold(true);
            lblCVersion->setFont(bold);
            lblCVersion->setText(QStringLiteral("Error connecting!"));
            lblWarning->setText(QStringLiteral("We encountered an unexpected error while trying to "
                                               "identify the available release of the product.") +
                                QStringLiteral("\r\n\r\nPlease try again later"));
            // After an error, Download stays disabled and the change log is not read.
            button(DownloadKey)->setEnabled(false);
            setStatusText(QStringLiteral("Error connecting!"));
        } else if (available) {
            lblCVersion->setText(updates::availableVersion());
            // Reached only after the available version has been written into lblCVersion, the text
            // DownloadIt later reads back to build the installer name and address.
            ReadChangeLog();
            QFont bold = lblCVersion->font();
            bold.setBold(true);
            lblCVersion->setFont(bold);
            QPalette red = lblCVersion->palette();
            red.setColor(QPalette::WindowText, QColor(255, 0, 0));
            lblCVersion->setPalette(red);
            lblUpdate->setText(QStringLiteral("There is an update available for this product!"));
            lblWarning->setText(QStringLiteral(
                "Installation of the update may require special access! You should NEVER "
                "attempt to install a product update without checking with your IT support "
                "personnel."));
            setStatusText(QStringLiteral("Update available!"));
        } else {
            // The warning icon and change log are hidden, while lblUpdate and lblWarning stay with
            // their empty text.
            setStatusText(Ready);
            imgWarning->setVisible(false);
            rtbChangeLog->setVisible(false);
            lblCVersion->setText(QStringLiteral("No update available"));
            button(DownloadKey)->setEnabled(false);
        }
    });
}

// Stores the failure flag for Form_Load and checkFailed(); Form_Load tests that flag first, so the
// returned value matters only when the check did not fail.
bool frmUpdates::CheckUpdate(int updateStream) {
    const updates::CheckResult result = updates::CheckUpdate(updateStream, options_.feedTimeoutMs);
    checkFailed_ = result.failed;
    return result.available;
}

// Inserting at the end and then moving to the start appends the text yet leaves the view at its
// first line.
void frmUpdates::ReadChangeLog() {
    Traced proc("frmUpdates.ReadChangeLog");
    proc.step([&] {
        const QUrl address = updates::changeLogAddress();
        const platform::http::Response response =
            platform::http::get(address, {}, options_.feedTimeoutMs);
        // Only a transfer that never completed raises; any HTTP answer, error statuses included,
        // goes on below.
        if (!response.transferred)
            raiseError(err::NetworkFailure,
                       QStringLiteral("Cannot read the change log %1: %2")
                           .arg(address.toDisplayString(), response.errorText));
        // A server that has no change log yet answers with a page of its own:
        // say so rather than show that page.
        const bool found = response.status >= 200 && response.status <= 299;
        rtbChangeLog->moveCursor(QTextCursor::End);
        // Example: a 404 answer puts "The change log is not available (the server answered 404)."
        // in the box instead of the server's page.
        rtbChangeLog->insertPlainText(
            found ? decodeText(response.body)
                  : QStringLiteral("The change log is not available (the server answered %1).")
                        .arg(response.status));
        rtbChangeLog->moveCursor(QTextCursor::Start);
    });
}

// Dispatches by key; an unknown key does nothing.
void frmUpdates::Toolbar_ButtonClick(const QString& key) {
    Traced proc("frmUpdates.Toolbar_ButtonClick");
    proc.step([&] {
        if (key == DownloadKey)
            DownloadIt();
        else if (key == CloseKey)
            CloseMe();
    });
}

// cancel() quits the download's waiting loop, so run() returns Cancelled and DownloadIt still
// hides the bar and clears the busy pointer after accept().
void frmUpdates::CloseMe() {
    Traced proc("frmUpdates.CloseMe");
    proc.step([&] {
        download_->cancel();
        accept();
    });
}

// Performs the same cancel as CloseMe, for closings that do not pass through the toolbar.
void frmUpdates::reject() {
    // Closing the window stops a download under way; its partial file goes.
    download_->cancel();
    QDialog::reject();
}

void frmUpdates::DownloadIt() {
    Traced proc("frmUpdates.DownloadIt");
    // A second click while run() waits in its loop would enter run() again, which raises for a
    // running download; returning here avoids that.
    if (download_->running())
        return;
    QString fileName;
    // If building the request fails, nothing else happens and Download stays enabled.
    if (!proc.step([&] {
            const QString name = updates::installerFileName(lblCVersion->text());
            const QString folder =
                QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
            platform::SaveFileRequest request;
            request.title = QStringLiteral("Save the update");
            // Example: a download folder of /home/u/Downloads suggests /home/u/Downloads/ followed
            // by the name; an empty folder suggests the bare name.
            request.suggestedName = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
            request.filter = updates::installerFilter();
            fileName = platform::dialogs().saveFileName(request);
        }))
        return;
    if (fileName.isEmpty())
        return; // the user cancelled the dialog: nothing to download

    // One download per opening of the window.
    button(DownloadKey)->setEnabled(false);
    // The busy pointer is cleared at the end whatever these steps do.
    proc.step([&] { modErrorHandler::SetBusyPointer(true); });
    proc.step([&] {
        ProgressBar->setValue(0);
        ProgressBar->setVisible(true);
    });
    // Moves the bar into the status bar on the first download only, with panel 2 and an inset of
    // 40 twips.
    proc.step([&] { AttachProgBar(ProgressBar, StatusBar, 2, 40); });
    // Both address and file name come from the version text Form_Load put in lblCVersion, so they
    // describe the release that was found.
    proc.step(
        [&] { DownloadFile(updates::installerAddress(lblCVersion->text()).toString(), fileName); });
    // Also after an Abort answer: the window must not stay busy.
    ProgressBar->setVisible(false);
    modErrorHandler::SetBusyPointer(false);
}

// The outcome run() returns is not used; results reach the user only through the view calls run()
// makes.
void frmUpdates::DownloadFile(const QString& sSourceUrl, const QString& sLocalFile) {
    Traced proc("frmUpdates.DownloadFile");
    // Checked against the digest of the feed that offered this release.
    proc.step([&] { download_->run(QUrl(sSourceUrl), sLocalFile, updates::feedSha256()); });
}

// Reached from run() through downloadProgress after each written chunk.
void frmUpdates::DownloadProgress(int percent) {
    Traced proc("frmUpdates.DownloadProgress");
    proc.step([&] { ProgressBar->setValue(percent); });
}

// Runs once per window; later calls stop at progressBarAttached_.
void frmUpdates::AttachProgBar(QProgressBar* progressBar, QStatusBar* statusBar, int panel,
                               int inset) {
    Traced proc("frmUpdates.AttachProgBar");
    proc.step([&] {
        if (progressBarAttached_)
            return;
        // The inset is in twips (1/1440 inch).
        const int margin = inset * statusBar->logicalDpiY() / 1440;
        // Reparenting moves the bar under the status bar, where addPermanentWidget places it to
        // the right of panel1_.
        progressBar->setParent(statusBar);
        progressBar->setTextVisible(true);
        progressBar->setMinimumWidth(200);
        progressBar->setMaximumHeight(std::max(8, statusBar->sizeHint().height() - 2 * margin));
        // Panel 1 is the status text; the bar follows it as panel 2.
        Q_UNUSED(panel);
        statusBar->addPermanentWidget(progressBar);
        progressBar->show();
        progressBarAttached_ = true;
    });
}

// Every other state, Error included, replaces the status text with transferStateText's wording.
void frmUpdates::Inet1_StateChanged(const updates::TransferEvent& event) {
    Traced proc("frmUpdates.Inet1_StateChanged");
    proc.step([&] {
        if (event.state != updates::TransferState::ResponseCompleted)
            setStatusText(updates::transferStateText(event));
    });
}

// The check runs before any window exists, so a failed check or no update never builds one.
bool frmUpdates::OfferUpdate(QWidget* parent, UpdateWindowOptions options) {
    Traced proc("frmUpdates.OfferUpdate");
    bool available = false;
    // If the check step fails, the user is not asked and false is returned.
    if (!proc.step([&] {
            available = updates::updateAvailable(updates::UpdateStream, options.feedTimeoutMs);
        }))
        return false;
    bool shown = false;
    if (available) {
        proc.step([&] {
            platform::Message question;
            question.title = QStringLiteral("Update Available");
            question.text = QStringLiteral("An update is available.\r\n\r\n"
                                           "Do you wish to download it now?");
            question.icon = platform::Icon::Information;
            question.buttons = platform::Buttons::YesNo;
            if (platform::dialogs().ask(question) != platform::Yes)
                return;
            // A local window: exec blocks until it closes, and the window and its download are
            // destroyed on return. Its constructor runs the feed check a second time.
            frmUpdates window(parent, options);
            window.exec();
            shown = true;
        });
    }
    return shown;
}

// InstallerDownload reaches the window through these DownloadView overrides, which only forward.
void frmUpdates::transferStateChanged(const updates::TransferEvent& event) {
    Inet1_StateChanged(event);
}

void frmUpdates::downloadProgress(int percent) {
    DownloadProgress(percent);
}

void frmUpdates::statusText(const QString& text) {
    setStatusText(text);
}

void frmUpdates::beep() {
    QApplication::beep();
}
