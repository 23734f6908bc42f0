#include "qt_dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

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

} // namespace

int QtDialogs::ask(const Message& message) {
    QMessageBox box(toQt(message.icon), message.title, message.text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    const QList<ButtonChoice> choices = buttonsOf(message.buttons);
    for (const ButtonChoice& choice : choices) {
        QAbstractButton* button = box.addButton(choice.qt);
        if (choice.answer == message.defaultButton)
            box.setDefaultButton(static_cast<QPushButton*>(button));
    }
    // Abort/Retry/Ignore and Yes/No boxes cannot be dismissed without a choice.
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

bool QtDialogs::open(const QUrl& target) {
    return QDesktopServices::openUrl(target);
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
