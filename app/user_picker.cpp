#include "user_picker.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

UserPicker::UserPicker(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), finder_(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(edit_, 1);
    layout->addWidget(finder_);

    edit_->setMinimumWidth(edit_->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWWWW")));
    finder_->setText(QStringLiteral("…"));
    finder_->setToolTip(QStringLiteral("Find a user"));
    // The list of users comes with the ACCPAC session; until then there is
    // nothing to pick from.
    finder_->setEnabled(false);
    setFocusProxy(edit_);

    connect(edit_, &QLineEdit::textChanged, this, &UserPicker::valueChanged);
}

QString UserPicker::value() const {
    return edit_->text();
}

void UserPicker::setValue(const QString& userId) {
    edit_->setText(userId);
}
