#include "qt_dialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

namespace platform {
namespace {

QMessageBox::Icon toQt(Icon icon) {
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonChoice {
    QMessageBox::StandardButton qt;
    Answer answer;
};

QList<ButtonChoice> buttonsOf(Buttons buttons) {
    switch (buttons) {
    case Buttons::OK:
        return {{QMessageBox::Ok, OK}};
    case Buttons::OKCancel:
        return {{QMessageBox::Ok, OK}, {QMessageBox::Cancel, Cancel}};
    case Buttons::AbortRetryIgnore:
        return {{QMessageBox::Abort, Abort},
                {QMessageBox::Retry, Retry},
                {QMessageBox::Ignore, Ignore}};
    case Buttons::YesNoCancel:
        return {{QMessageBox::Yes, Yes}, {QMessageBox::No, No}, {QMessageBox::Cancel, Cancel}};
    case Buttons::YesNo:
        return {{QMessageBox::Yes, Yes}, {QMessageBox::No, No}};
    case Buttons::RetryCancel:
        return {{QMessageBox::Retry, Retry}, {QMessageBox::Cancel, Cancel}};
    }
    return {{QMessageBox::Ok, OK}};
}

// The error question: Abort, Retry and Ignore in that order whatever the
// desktop's button layout, each answering to its letter, and no way out of
// the box but one of them (no escape button, no close button).
int askAbortRetryIgnore(QMessageBox& box, const Message& message) {
    const struct {
        const char* text;
        Answer answer;
    } choices[] = {{"&Abort", Abort}, {"&Retry", Retry}, {"&Ignore", Ignore}};
    QList<QPair<QAbstractButton*, Answer>> buttons;
    for (const auto& choice : choices) {
        // One role for all three keeps them in the order they were added.
        QPushButton* button =
            box.addButton(QString::fromLatin1(choice.text), QMessageBox::ActionRole);
        buttons.push_back({button, choice.answer});
        const Answer wanted = message.defaultButton == NoAnswer ? Retry : message.defaultButton;
        if (choice.answer == wanted)
            box.setDefaultButton(button);
    }
    box.setEscapeButton(static_cast<QAbstractButton*>(nullptr));
    box.setWindowFlags((box.windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                       ~Qt::WindowCloseButtonHint);
    for (;;) {
        box.exec();
        if (QCoreApplication::closingDown())
            return Abort;
        for (const auto& [button, answer] : buttons)
            if (box.clickedButton() == button)
                return answer;
    }
}

// Openers still running when the wait ended: an opener that starts the
// application in the foreground runs as long as it does. Deleting a QProcess
// would end it, so each is kept until it finishes by itself, even past the
// program's end (the list itself is never destroyed).
QList<QProcess*>& runningOpeners() {
    static auto* openers = new QList<QProcess*>;
    return *openers;
}

void keepUntilFinished(QProcess* opener) {
    runningOpeners().append(opener);
    QObject::connect(opener, &QProcess::finished, opener, [opener] {
        runningOpeners().removeOne(opener);
        opener->deleteLater();
    });
}

} // namespace

int QtDialogs::ask(const Message& message) {
    QMessageBox box(toQt(message.icon), message.title, message.text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    if (message.buttons == Buttons::AbortRetryIgnore)
        return askAbortRetryIgnore(box, message);
    const QList<ButtonChoice> choices = buttonsOf(message.buttons);
    for (const ButtonChoice& choice : choices) {
        QAbstractButton* button = box.addButton(choice.qt);
        if (choice.answer == message.defaultButton)
            box.setDefaultButton(static_cast<QPushButton*>(button));
    }
    // Yes/No boxes cannot be dismissed without a choice.
    const bool hasEscape = message.buttons == Buttons::OK || message.buttons == Buttons::OKCancel ||
                           message.buttons == Buttons::YesNoCancel ||
                           message.buttons == Buttons::RetryCancel;
    if (!hasEscape)
        box.setEscapeButton(static_cast<QAbstractButton*>(nullptr));
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const ButtonChoice& choice : choices)
        if (clicked && box.standardButton(clicked) == choice.qt)
            return choice.answer;
    // Closed without a button (only possible where an escape button exists).
    return choices.size() == 1 ? choices.front().answer : Cancel;
}

QString QtDialogs::saveFileName(const SaveFileRequest& request) {
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), request.title,
                                        request.suggestedName, request.filter);
}

QString QtDialogs::openFileName(const OpenFileRequest& request) {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), request.title, request.folder,
                                        request.filter);
}

bool QtDialogs::open(const QUrl& target) {
    // The desktop's opener answers by its exit status whether an application
    // took the target; a started opener alone proves nothing.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty() || !target.isValid())
        return false;
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments(
        {target.isLocalFile() ? target.toLocalFile() : target.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);

    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(process, &QProcess::errorOccurred, &loop,
                     [&loop](QProcess::ProcessError) { loop.quit(); });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    process->start();
    limit.start(openerWaitMs_);
    // The window keeps painting, but takes no input while the opener answers.
    if (process->state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    QGuiApplication::restoreOverrideCursor();
    QObject::disconnect(process, nullptr, &loop, nullptr);

    if (process->state() == QProcess::NotRunning) {
        const bool opened = process->error() == QProcess::UnknownError &&
                            process->exitStatus() == QProcess::NormalExit &&
                            process->exitCode() == 0;
        delete process;
        return opened;
    }
    if (process->state() == QProcess::Starting) {
        delete process; // it never got going within the wait
        return false;
    }
    // Still running after the wait without having failed: it has started
    // the application and stays with it.
    keepUntilFinished(process);
    return true;
}

void QtScreen::setBusyPointer(bool busy) {
    if (busy) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        return;
    }
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

bool QtScreen::saveScreenshot(const QString& bmpPath) {
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return false;
    const QPixmap picture = primary->grabWindow(0);
    return !picture.isNull() && picture.save(bmpPath, "BMP");
}

} // namespace platform
