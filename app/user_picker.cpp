#include "user_picker.h"

#include "app/user_finder.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QShortcut>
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
    // A label's Alt shortcut gives the focus only to a buddy that takes focus.
    setFocusPolicy(edit_->focusPolicy());

    // F5 opens the finder of the picker that has the focus. A shortcut on the
    // button itself would be shared by both pickers of the window, and Qt
    // treats a shortcut claimed twice as ambiguous.
    finderShortcut_ = new QShortcut(QKeySequence(Qt::Key_F5), this, this, &UserPicker::find,
                                    Qt::WidgetWithChildrenShortcut);
    finderShortcut_->setEnabled(false);

    connect(edit_, &QLineEdit::textChanged, this, &UserPicker::valueChanged);
    connect(finder_, &QToolButton::clicked, this, &UserPicker::find);
}

QString UserPicker::value() const {
    return edit_->text();
}

void UserPicker::setValue(const QString& userId) {
    edit_->setText(userId);
}

void UserPicker::setFieldName(const QString& name) {
    setAccessibleName(name);
    edit_->setAccessibleName(name);
    finder_->setAccessibleName(QStringLiteral("%1 finder").arg(name));
}

void UserPicker::setUserSource(std::function<QList<User>()> source) {
    source_ = std::move(source);
    finder_->setEnabled(static_cast<bool>(source_));
    finderShortcut_->setEnabled(static_cast<bool>(source_));
    finder_->setToolTip(QStringLiteral("Find a user (F5)"));
}

void UserPicker::find() {
    if (!source_)
        return;
    UserFinder finder(source_(), value(), this);
    if (finder.exec() == QDialog::Accepted)
        setValue(finder.chosenId());
}
