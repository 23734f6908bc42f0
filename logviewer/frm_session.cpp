/*
 * Shows the running session's log in a modal window built from the shared logviewer parts: a
 * one-button toolbar, a log text box and a ready status bar. Form_Load puts the pictures on the
 * toolbar and swaps the text box's document for a clone of the given one. Close, the only command,
 * accepts the dialog through a Traced step.
 */
#include "frm_session.h"

#include "log_images.h"
#include "log_window_parts.h"
#include "platform/enter_key.h"
#include "spine/traced.h"

#include <QStatusBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

frmSession::frmSession(QWidget* parent, const QTextDocument* sessionText) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Session Details"));
    setModal(true);
    setSizeGripEnabled(true);

    ImageList = logImages();
    Toolbar = logviewer::newToolbar(this,
                                    {{QStringLiteral("Close"),
                                      {},
                                      {},
                                      {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Enter)}}},
                                    [this](const QString& key) { Toolbar_ButtonClick(key); });
    // Enter and Escape both trigger Close, so a single key dismisses the window.
    triggerOnEnter(Toolbar->actions().constFirst());
    txtLog = logviewer::newLogTextBox(this);
    StatusBar = logviewer::newReadyStatusBar(this);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(Toolbar);
    layout->addWidget(txtLog, 1);
    layout->addWidget(StatusBar);
    resize(760, 560);

    Form_Load(sessionText);
}

void frmSession::Form_Load(const QTextDocument* sessionText) {
    Traced proc("frmSession.Form_Load");
    proc.step([&] { applyToolbarImages(Toolbar, ImageList); });
    proc.step([&] {
        // A copy with the pane's formatting; the pane itself is left alone.
        if (sessionText != nullptr)
            txtLog->setDocument(sessionText->clone(txtLog));
    });
}

void frmSession::Toolbar_ButtonClick(const QString& key) {
    Traced proc("frmSession.Toolbar_ButtonClick");
    proc.step([&] {
        if (key == QLatin1String("Close"))
            CloseMe();
    });
}

void frmSession::CloseMe() {
    Traced proc("frmSession.CloseMe");
    proc.step([&] { accept(); });
}
