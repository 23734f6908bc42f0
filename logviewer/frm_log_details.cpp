#include "frm_log_details.h"

#include "log_folder.h"
#include "log_images.h"
#include "log_window_parts.h"
#include "platform/enter_key.h"
#include "spine/traced.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Logs are written as UTF-8; older ones in a single-byte code page.
QString decode(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return text;
}

} // namespace

frmLogDetails::frmLogDetails(QWidget* parent, const QString& logPath)
    : QDialog(parent), logPath_(logPath) {
    setWindowTitle(QStringLiteral("Log Details"));
    setModal(true);
    setSizeGripEnabled(true);

    ImageList = logImages();
    Toolbar = logviewer::newToolbar(this,
                                    {{QStringLiteral("Close"),
                                      {},
                                      {},
                                      {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Enter)}}},
                                    [this](const QString& key) { Toolbar_ButtonClick(key); });
    triggerOnEnter(Toolbar->actions().constFirst());

    lblFile = new QLabel(this);
    lblFile->setTextFormat(Qt::PlainText);
    lblFile->setWordWrap(true);
    lblFile->setTextInteractionFlags(Qt::TextSelectableByMouse);

    txtLog = logviewer::newLogTextBox(this);
    Image1 = new QLabel(this);
    Image1->setScaledContents(true); // the screenshot is stretched to the page
    Image1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    Image1->setMinimumSize(1, 1);

    Tabs = new QTabWidget(this);
    Tabs->setAccessibleName(QStringLiteral("Log"));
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
            Tabs->setTabVisible(1, false); // a session log has no picture
            return;
        }
        const QString screenshot = logviewer::CompanionPath(logPath_);
        if (!QFileInfo(screenshot).isFile())
            raiseError(err::FileNotFound,
                       QStringLiteral("The screenshot of this error log does not exist: %1")
                           .arg(screenshot));
        const QPixmap picture(screenshot);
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
        // Opened for reading only: a log that has gone stays gone.
        if (!QFileInfo(strLogFileShow).isFile())
            raiseError(err::FileNotFound,
                       QStringLiteral("The log file does not exist: %1").arg(strLogFileShow));
        QFile file(strLogFileShow);
        if (!file.open(QIODevice::ReadOnly))
            raiseError(err::PermissionDenied, QStringLiteral("The log file %1 cannot be read: %2")
                                                  .arg(strLogFileShow, file.errorString()));
        txtLog->setPlainText(decode(file.readAll()));
    });
}

void frmLogDetails::Toolbar_ButtonClick(const QString& key) {
    Traced proc("frmLogDetails.Toolbar_ButtonClick");
    proc.step([&] {
        if (key == QLatin1String("Close"))
            CloseMe();
    });
}

void frmLogDetails::CloseMe() {
    Traced proc("frmLogDetails.CloseMe");
    proc.step([&] { accept(); });
}
