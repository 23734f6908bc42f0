/*
 * Maintains the company's users: a list of IDs and names on the left and an edit form on the right
 * for one record. Choosing a list row, setting the data source's USERID field or calling
 * positionOn looks the user up through editor_ and fills the form with display, which also sets
 * current_ as the baseline that isDirty compares against. display and reloadList raise updating_,
 * so list changes they make are not taken as the user choosing a row. save and deleteRecord run
 * the editor call inside attempt, then reload the list and redisplay; on err::RecordConflict,
 * reread shows the stored state instead. editor_ exists only when database() returns a database,
 * and every editing method returns early without it.
 */
#include "platform/accpac/screens/users_screen.h"

#include "platform/dialogs.h"
#include "platform/run_error.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTreeWidget>

namespace accpac {

using namespace maintenance;

UsersScreen::UsersScreen(const Session& session, QWidget* parent)
    : MaintenanceScreen(session, QStringLiteral("Users"), parent) {
    // Column 0 holds the user ID; onListSelection and findItem read the ID back from that column.
    userList = list({QStringLiteral("User ID"), QStringLiteral("User Name")}, body());
    userList->setAccessibleName(QStringLiteral("Users"));
    txtUserID = idEdit(UserIdWidth, body());
    txtUserName = new QLineEdit(body());
    txtUserName->setMaxLength(UserNameWidth);
    lblPassword = new QLabel(body());
    txtPassword = new QLineEdit(body());
    txtPassword->setEchoMode(QLineEdit::Password);
    txtConfirm = new QLineEdit(body());
    txtConfirm->setEchoMode(QLineEdit::Password);
    chkNoPassword = new QCheckBox(QStringLiteral("&Remove the password"), body());

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("User &ID:"), txtUserID);
    form->addRow(QStringLiteral("User Na&me:"), txtUserName); // Alt+N is New
    form->addRow(QStringLiteral("Password:"), lblPassword);
    form->addRow(QStringLiteral("New &password:"), txtPassword);
    form->addRow(QStringLiteral("Con&firm password:"), txtConfirm);
    form->addRow(QString(), chkNoPassword);
    auto* layout = new QHBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(userList, 1);
    layout->addLayout(form, 1);

    cmdNew = addButton(QStringLiteral("&New"));
    cmdSave = addButton(QStringLiteral("&Save"));
    cmdSave->setDefault(true);
    cmdDelete = addButton(QStringLiteral("&Delete"));
    onClick(cmdNew, [this] { newRecord(); });
    onClick(cmdSave, [this] { save(); });
    onClick(cmdDelete, [this] { deleteRecord(); });
    // currentItemChanged also fires when display selects a row and when reloadList clears the
    // list; onListSelection ignores those through updating_.
    connect(userList, &QTreeWidget::currentItemChanged, this, &UsersScreen::onListSelection);
    connect(chkNoPassword, &QCheckBox::toggled, this, [this](bool on) {
        txtPassword->setEnabled(!on);
        txtConfirm->setEnabled(!on);
    });

    // USERID positions on the key value, which shows a new record when there is no such user; any
    // other field name is written, trimmed, into the name box.
    auto* source = new DataSource(QStringLiteral("dsASUSER"),
                                  {QStringLiteral("USERID"), QStringLiteral("USERNAME")},
                                  [this](const QString& field, const QString& value) {
                                      if (field == QLatin1String("USERID"))
                                          positionOn(keyValue(value));
                                      else
                                          txtUserName->setText(value.trimmed());
                                  });
    // The data source list takes ownership of the source through the unique_ptr.
    dataSources().add(std::unique_ptr<DataSource>(source));

    // Without a database editor_ stays null, the list stays empty and the form below falls back to
    // a blank new record.
    if (database()) {
        editor_ = openEditor<UserMaintenance>();
        reloadList();
    }
    // These settings follow the right checked by editable(); display then makes the ID box
    // read-only again for every existing record.
    const bool edit = editable();
    for (QLineEdit* e : {txtUserID, txtUserName, txtPassword, txtConfirm})
        e->setReadOnly(!edit);
    chkNoPassword->setEnabled(edit);
    cmdNew->setEnabled(edit);
    cmdSave->setEnabled(edit);
    cmdDelete->setEnabled(edit);
    // The first user, or an empty record ready for a new one.
    if (QTreeWidgetItem* first = userList->topLevelItem(0))
        positionOn(first->text(0));
    else
        display(std::nullopt);
    showReadOnly(QStringLiteral("ASUSERS"), QStringLiteral("users"));
    setMinimumSize(640, 360);
}

UsersScreen::~UsersScreen() = default;

void UsersScreen::reloadList() {
    if (!editor_)
        return;
    // updating_ stays true until this method returns, so clearing and refilling the list cannot
    // trigger positioning.
    QScopedValueRollback<bool> guard(updating_, true);
    userList->clear();
    attempt([&] {
        for (const UserRecord& user : editor_->users())
            new QTreeWidgetItem(userList, {user.userId, user.userName});
    });
    userList->resizeColumnToContents(0);
}

// An empty record gives a new-record form with newId in the ID box, which is editable only then
// and only on an editable screen. The password boxes and the remove option are always reset, so
// isDirty is false straight after. For example, showing ADMIN with a password enables "Remove the
// password" but leaves Delete disabled.
void UsersScreen::display(const std::optional<UserRecord>& record, const QString& newId) {
    QScopedValueRollback<bool> guard(updating_, true);
    current_ = record;
    txtUserID->setText(record ? record->userId : newId);
    txtUserID->setReadOnly(record.has_value() || !editable());
    txtUserName->setText(record ? record->userName : QString());
    lblPassword->setText(!record                 ? QStringLiteral("New user")
                         : record->hasPassword() ? QStringLiteral("This user has a password.")
                                                 : QStringLiteral("This user has no password."));
    txtPassword->clear();
    txtConfirm->clear();
    chkNoPassword->setChecked(false);
    chkNoPassword->setEnabled(editable() && record && record->hasPassword());
    cmdDelete->setEnabled(editable() && record && record->userId != QLatin1String("ADMIN"));
    // A new record clears the list selection because no row matches it.
    userList->setCurrentItem(record ? findItem(userList, record->userId) : nullptr);
}

void UsersScreen::onListSelection() {
    if (updating_)
        return;
    QTreeWidgetItem* item = userList->currentItem();
    const QString id = item ? item->text(0) : QString();
    // Choosing the row already shown does nothing and asks nothing.
    if (current_ && current_->userId == id)
        return;
    if (!mayLeaveRecord()) {
        // Selects current_'s row again so the list matches the form.
        display(current_); // back to the record still being edited
        return;
    }
    positionOn(id);
}

// Asks before leaving unsaved edits, except when the ID is the record already shown. A failed
// lookup changes nothing. For example, "JSMITH" with no such user leaves JSMITH in an editable ID
// box, with the status "There is no user JSMITH; enter a new one."; an empty ID gives a blank
// record and clears the status.
void UsersScreen::positionOn(const QString& userId) {
    if (!editor_)
        return;
    if (isDirty() && !(current_ && current_->userId == userId) && !mayLeaveRecord())
        return;
    std::optional<UserRecord> found;
    if (!attempt([&] { found = editor_->user(userId); }))
        return;
    display(found, found ? QString() : userId);
    setStatus(found || userId.isEmpty()
                  ? QString()
                  : QStringLiteral("There is no user %1; enter a new one.").arg(userId));
}

void UsersScreen::reread(const QString& userId) {
    // The status set by the failed attempt is kept and restored last, so the conflict message
    // stays visible. If the user is gone, now is empty and a blank record shows.
    const QString why = statusText();
    reloadList();
    std::optional<UserRecord> now;
    attempt([&] { now = editor_->user(userId); });
    display(now);
    setStatus(why);
}

void UsersScreen::newRecord() {
    if (!mayLeaveRecord())
        return;
    display(std::nullopt);
    setStatus(QString());
    txtUserID->setFocus();
}

// Three outcomes: an empty string when the password is to be removed, nothing when both boxes are
// empty (the password is kept), else the typed password. A mismatch goes to reject; save calls
// this only inside attempt.
std::optional<QString> UsersScreen::passwordEntry() const {
    if (chkNoPassword->isChecked())
        return QString();
    if (txtPassword->text().isEmpty() && txtConfirm->text().isEmpty())
        return std::nullopt;
    if (txtPassword->text() != txtConfirm->text())
        reject(QStringLiteral("The new password and its confirmation differ."));
    return txtPassword->text();
}

// A read-only screen is never dirty. For an existing record the ID cannot change, so only the name
// and password input count; for a new record any filled box counts.
bool UsersScreen::isDirty() const {
    if (!editable())
        return false;
    const bool password = !txtPassword->text().isEmpty() || !txtConfirm->text().isEmpty() ||
                          chkNoPassword->isChecked();
    if (current_)
        return password || txtUserName->text() != current_->userName;
    return password || !txtUserID->text().isEmpty() || !txtUserName->text().isEmpty();
}

// Returns true with nothing to save, so a caller treating true as "may proceed" carries on. A new
// user added with empty password boxes gets an empty password through value_or.
bool UsersScreen::save() {
    if (!isDirty()) {
        setStatus(QStringLiteral("There are no changes to save."));
        return true;
    }
    if (!editor_)
        return false;
    std::optional<UserRecord> saved;
    const bool done = attempt([&] {
        const std::optional<QString> password = passwordEntry();
        if (current_)
            saved = editor_->change(*current_, txtUserName->text(), password);
        else
            saved =
                editor_->add(txtUserID->text(), txtUserName->text(), password.value_or(QString()));
    });
    if (!done) {
        // On a conflict with an existing record, the edits are dropped and the stored record
        // shown; a failed add is left on screen.
        if (current_ && lastErrorNumber() == err::RecordConflict)
            reread(current_->userId);
        return false;
    }
    reloadList();
    display(saved);
    setStatus(QStringLiteral("User %1 saved.").arg(saved->userId));
    return true;
}

// The confirmation defaults to No, so pressing Enter does not delete.
void UsersScreen::deleteRecord() {
    if (!editor_ || !current_)
        return;
    platform::Message message;
    message.title = QStringLiteral("Users");
    message.text =
        QStringLiteral("Delete user %1 and the user's authorisations?").arg(current_->userId);
    message.icon = platform::Icon::Warning;
    message.buttons = platform::Buttons::YesNo;
    message.defaultButton = platform::No;
    if (ask(message) != platform::Yes)
        return;
    // The ID is copied because current_ is cleared by display and is needed for the message or
    // reread.
    const QString id = current_->userId;
    if (!attempt([&] { editor_->remove(*current_); })) {
        if (lastErrorNumber() == err::RecordConflict)
            reread(id);
        return;
    }
    reloadList();
    display(std::nullopt);
    setStatus(QStringLiteral("User %1 deleted.").arg(id));
}

} // namespace accpac
