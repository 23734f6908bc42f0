#include "user_picker.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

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

void UserPicker::setUserSource(std::function<QList<User>()> source) {
    source_ = std::move(source);
    finder_->setEnabled(static_cast<bool>(source_));
    finderShortcut_->setEnabled(static_cast<bool>(source_));
    finder_->setToolTip(QStringLiteral("Find a user (F5)"));
}

void UserPicker::find() {
    if (!source_)
        return;
    QDialog finder(this);
    finder.setWindowTitle(QStringLiteral("Finder - Users"));
    auto* search = new QLineEdit(&finder);
    search->setPlaceholderText(QStringLiteral("Type to narrow the list"));
    search->setClearButtonEnabled(true);
    auto* list = new QTreeWidget(&finder);
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("User ID"), QStringLiteral("User Name")});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->header()->setStretchLastSection(true);
    for (const User& user : source_()) {
        auto* item = new QTreeWidgetItem(list, {user.id, user.name});
        if (user.id == value())
            list->setCurrentItem(item);
    }
    list->resizeColumnToContents(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &finder);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
    auto* layout = new QVBoxLayout(&finder);
    layout->addWidget(search);
    layout->addWidget(list, 1);
    layout->addWidget(buttons);
    finder.resize(460, 380);

    connect(search, &QLineEdit::textChanged, &finder, [list](const QString& text) {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            item->setHidden(!text.isEmpty() && !item->text(0).contains(text, Qt::CaseInsensitive) &&
                            !item->text(1).contains(text, Qt::CaseInsensitive));
        }
    });
    connect(list, &QTreeWidget::itemDoubleClicked, &finder, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, &finder, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &finder, &QDialog::reject);
    search->setFocus();
    if (finder.exec() == QDialog::Accepted && list->currentItem())
        setValue(list->currentItem()->text(0));
}
