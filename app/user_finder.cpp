/*
 * Shows the given users as ID and name rows in a modal dialog whose list narrows as text is typed
 * in the search field. The constructor fills the list and highlights the current user's row, or
 * else the first row. narrow hides the rows that do not match and moves the highlight. accept
 * takes the highlighted row only while it is shown and stores its ID for chosenId; otherwise it
 * keeps the dialog open with a message in the status label. The event filter passes the list's
 * navigation keys from the search field to the list.
 */
#include "app/user_finder.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

UserFinder::UserFinder(const QList<UserPicker::User>& users, const QString& currentId,
                       QWidget* parent)
    : QDialog(parent), txtSearch(new QLineEdit(this)), lstUsers(new QTreeWidget(this)),
      lblStatus(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Finder - Users"));
    txtSearch->setPlaceholderText(QStringLiteral("Type to narrow the list"));
    txtSearch->setClearButtonEnabled(true);
    txtSearch->setAccessibleName(QStringLiteral("Find a user"));
    lstUsers->setAccessibleName(QStringLiteral("Users"));
    lstUsers->setColumnCount(2);
    lstUsers->setHeaderLabels({QStringLiteral("User ID"), QStringLiteral("User Name")});
    lstUsers->setRootIsDecorated(false);
    lstUsers->setUniformRowHeights(true);
    lstUsers->setAllColumnsShowFocus(true);
    lstUsers->header()->setStretchLastSection(true);
    QTreeWidgetItem* current = nullptr;
    for (const UserPicker::User& user : users) {
        auto* item = new QTreeWidgetItem(lstUsers, {user.id, user.name});
        // When several users share the current ID, the last of their rows is kept; with no rows at
        // all, the highlight set below stays empty.
        if (user.id == currentId)
            current = item;
    }
    // Something is always highlighted while rows are shown: OK takes it.
    lstUsers->setCurrentItem(current ? current : lstUsers->topLevelItem(0));
    lstUsers->resizeColumnToContents(0);
    lblStatus->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtSearch);
    layout->addWidget(lstUsers, 1);
    layout->addWidget(lblStatus);
    layout->addWidget(buttons);
    resize(460, 380);

    // The arrow and page keys move through the list while the typing goes on.
    txtSearch->installEventFilter(this);
    connect(txtSearch, &QLineEdit::textChanged, this, &UserFinder::narrow);
    connect(lstUsers, &QTreeWidget::itemDoubleClicked, this, &UserFinder::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &UserFinder::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &UserFinder::reject);
    txtSearch->setFocus();
}

void UserFinder::narrow(const QString& text) {
    QTreeWidgetItem* first = nullptr;
    for (int i = 0; i < lstUsers->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lstUsers->topLevelItem(i);
        // Matches anywhere in the ID or the name, ignoring case: typing sm shows both an ID SMITHJ
        // and a name Ann Smithers, and empty text shows every row.
        const bool shown = text.isEmpty() || item->text(0).contains(text, Qt::CaseInsensitive) ||
                           item->text(1).contains(text, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown && !first)
            first = item;
    }
    lblStatus->clear();
    // An empty box keeps a highlight that is still shown, such as the original user after the text
    // is cleared; otherwise the first shown row is taken, or none when every row is hidden.
    if (!text.isEmpty() || !shownCurrent())
        lstUsers->setCurrentItem(first);
    if (QTreeWidgetItem* current = lstUsers->currentItem())
        lstUsers->scrollToItem(current);
}

QTreeWidgetItem* UserFinder::shownCurrent() const {
    QTreeWidgetItem* item = lstUsers->currentItem();
    return item && !item->isHidden() ? item : nullptr;
}

void UserFinder::accept() {
    QTreeWidgetItem* item = shownCurrent();
    if (!item) {
        lblStatus->setText(
            QStringLiteral("No user is shown to choose: change the text, or press Cancel."));
        txtSearch->setFocus();
        return;
    }
    chosenId_ = item->text(0);
    QDialog::accept();
}

bool UserFinder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtSearch && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The key event itself goes to the list, and returning true keeps the search field
            // from handling it as well.
            QCoreApplication::sendEvent(lstUsers, event);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
