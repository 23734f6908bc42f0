/*
 * Shows one log file in a modal dialog: the constructor builds the toolbar, path label, Text and
 * Image pages and status bar, then Form_Load fills them. Form_Load sets the toolbar icons, hides
 * the Image page for a session log or loads the error log's companion screenshot, shows the path
 * and reads the text through ReadLog. Each handler is Traced and runs its work in proc.step calls.
 */
#include "frm_log_details.h"

#include "log_folder.h"
#include "log_images.h"
#include "log_window_parts.h"
#include "platform/enter_key.h"
#include "platform/regular_file.h"
#include "spine/traced.h"

#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A screenshot of the largest screens is some 100 MB as a BMP.
constexpr qint64 MaxScreenshotBytes = 256 * platform::files::MiB;

} // namespace

frmLogDetails::frmLogDetails(QWidget* parent, const QString& logPath)
    : QDialog(parent), logPath_(logPath) {
    setWindowTitle(QStringLiteral("Log Details"));
    setModal(true);
    setSizeGripEnabled(true);

    ImageList = logImages();
    Toolbar = logviewer::newToolbar(this, {QStringLiteral("Close")},
                                    [this](const QString& key) { Toolbar_ButtonClick(key); });
    // Enter triggers the first toolbar action, Close.
    triggerOnEnter(Toolbar->actions().constFirst());

    lblFile = new QLabel(this);
    lblFile->setTextFormat(Qt::PlainText);
    lblFile->setWordWrap(true);
    lblFile->setTextInteractionFlags(Qt::TextSelectableByMouse);

    txtLog = logviewer::newLogTextBox(this);
    Image1 = new QLabel(this);
    Image1->setScaledContents(true); // the screenshot is stretched to the page
    // An ignored size policy and a 1x1 minimum keep a large screenshot from growing the dialog;
    // the label takes the page's size instead.
    Image1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    Image1->setMinimumSize(1, 1);

    Tabs = new QTabWidget(this);
    Tabs->addTab(txtLog, QStringLiteral("&Text"));
    Tabs->addTab(Image1, QStringLiteral("&Image"));

    StatusBar = logviewer::newReadyStatusBar(this);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(Toolbar);
    layout->addWidget(lblFile);
    layout->addWidget(Tabs, 1);
    layout->addWidget(StatusBar);
    resize(760, 560);

    Form_Load();
}

void frmLogDetails::Form_Load() {
    Traced proc("frmLogDetails.Form_Load");
    proc.step([&] { applyToolbarImages(Toolbar, ImageList); });
    proc.step([&] {
        if (!logviewer::IsErrorLog(logPath_)) {
            // Index 1 is the Image page, added second.
            Tabs->setTabVisible(1, false); // a session log has no picture
            return;
        }
        const QString screenshot = logviewer::CompanionPath(logPath_);
        // Opening refuses a file over 256 MiB; a file the reader cannot decode gives a null
        // pixmap, which raises an error naming the path before any pixmap is set.
        const std::unique_ptr<QFile> file = platform::files::openRegularFile(
            screenshot, MaxScreenshotBytes, QStringLiteral("screenshot of this error log"));
        QImageReader reader(file.get());
        const QPixmap picture = QPixmap::fromImage(reader.read());
        if (picture.isNull())
            raiseError(err::InvalidProcedureCall,
                       QStringLiteral("The screenshot of this error log is not a picture: %1")
                           .arg(screenshot));
        Image1->setPixmap(picture);
    });
    proc.step([&] { lblFile->setText(logPath_); });
    proc.step([&] { ReadLog(logPath_); });
}

void frmLogDetails::ReadLog(const QString& strLogFileShow) {
    Traced proc("frmLogDetails.ReadLog");
    proc.step([&] {
        // Opened for reading only: a log that has gone stays gone. A huge log
        // shows its first megabytes, and says so.
        const logviewer::LogText log = logviewer::ReadLogText(strLogFileShow);
        txtLog->setPlainText(log.text);
        // Without a panel1 label the text still shows and only the status is left as it was.
        if (auto* panel = StatusBar->findChild<QLabel*>(QStringLiteral("panel1")))
            panel->setText(log.cut ? log.note : QStringLiteral("Ready"));
    });
}

void frmLogDetails::Toolbar_ButtonClick(const QString& key) {
    Traced proc("frmLogDetails.Toolbar_ButtonClick");
    proc.step([&] {
        // Close is the only key acted on.
        if (key == QLatin1String("Close"))
            CloseMe();
    });
}

void frmLogDetails::CloseMe() {
    Traced proc("frmLogDetails.CloseMe");
    // accept closes the dialog with an Accepted result.
    proc.step([&] { accept(); });
}
