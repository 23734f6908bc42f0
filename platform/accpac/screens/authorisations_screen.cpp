/*
 * Edits which security group each application grants a user, with users on the left and the chosen
 * user's rows on the right, above an application and group picker. positionOn reads a user's rows
 * through the AuthMaintenance editor, and display keeps them in asRead_ as the baseline and fills
 * the list. Add, change and remove touch only the rows on screen until save hands the editor both
 * the rows as read and the working rows. The updating_ flag is set while the code itself moves a
 * selection, so the selection handlers ignore those moves.
 */
#include "platform/accpac/screens/authorisations_screen.h"

#include "platform/run_error.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace accpac {

using namespace maintenance;

AuthorisationsScreen::AuthorisationsScreen(const Session& session, QWidget* parent)
    : MaintenanceScreen(session, QStringLiteral("User Authorisations"), parent) {
    userList = list({QStringLiteral("User ID"), QStringLiteral("User Name")}, body());
    userList->setAccessibleName(QStringLiteral("Users"));
    lblUser = new QLabel(body());
    authList = list(
        {QStringLiteral("Application"), QStringLiteral("Group ID"), QStringLiteral("Description")},
        body());
    cmbApplication = new QComboBox(body());
    cmbGroup = new QComboBox(body());
    cmdAdd = new QPushButton(QStringLiteral("&Add"), body());
    cmdChange = new QPushButton(QStringLiteral("C&hange"), body());
    cmdRemove = new QPushButton(QStringLiteral("&Remove"), body());

    // Only Save, made the default button below, should answer Enter, not whichever row button has
    // focus.
    for (QPushButton* button : {cmdAdd, cmdChange, cmdRemove})
        button->setAutoDefault(false);
    authList->setAccessibleName(QStringLiteral("Authorisations"));
    auto* pick = new QFormLayout;
    pick->addRow(QStringLiteral("A&pplication:"), cmbApplication);
    pick->addRow(QStringLiteral("&Group:"), cmbGroup);
    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(cmdAdd);
    rowButtons->addWidget(cmdChange);
    rowButtons->addWidget(cmdRemove);
    rowButtons->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(lblUser);
    right->addWidget(authList, 1);
    right->addLayout(pick);
    right->addLayout(rowButtons);
    auto* layout = new QHBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(userList, 2);
    layout->addLayout(right, 3);

    cmdSave = addButton(QStringLiteral("&Save"));
    cmdSave->setDefault(true);
    onClick(cmdSave, [this] { save(); });
    onClick(cmdAdd, [this] { addRow(); });
    onClick(cmdChange, [this] { changeRow(); });
    onClick(cmdRemove, [this] { removeRow(); });
    connect(userList, &QTreeWidget::currentItemChanged, this,
            &AuthorisationsScreen::onUserSelection);
    connect(authList, &QTreeWidget::currentItemChanged, this,
            &AuthorisationsScreen::onRowSelection);
    connect(cmbApplication, &QComboBox::currentIndexChanged, this,
            &AuthorisationsScreen::fillGroups);

    // Setting USERID on dsASUSER passes the value through keyValue and shows that user, as a click
    // in the user list would.
    auto* source = new DataSource(
        QStringLiteral("dsASUSER"), {QStringLiteral("USERID")},
        [this](const QString&, const QString& value) { positionOn(keyValue(value)); });
    dataSources().add(std::unique_ptr<DataSource>(source));

    // Without a database no editor is opened, so the user and application lists stay empty and the
    // screen stays on "Choose a user.".
    if (database()) {
        editor_ = openEditor<AuthMaintenance>();
        if (editor_)
            attempt([&] { applications_ = editor_->applications(); });
        reloadUsers();
    }
    for (const Application& app : applications_)
        cmbApplication->addItem(QStringLiteral("%1 %2").arg(app.pgmId, app.pgmVer));
    // Clears the rows and disables editing before any user is shown; with no users this is the
    // final state.
    display(QString(), {});
    if (QTreeWidgetItem* first = userList->topLevelItem(0))
        positionOn(first->text(0));
    showReadOnly(QStringLiteral("ASGROUPS"), QStringLiteral("authorisations"));
    setMinimumSize(720, 420);
}

AuthorisationsScreen::~AuthorisationsScreen() = default;

void AuthorisationsScreen::reloadUsers() {
    // The guard stops the clear and the inserts from reaching onUserSelection, and it is restored
    // on every return path.
    QScopedValueRollback<bool> guard(updating_, true);
    userList->clear();
    if (!editor_)
        return;
    attempt([&] {
        for (const QStringList& user : editor_->users())
            new QTreeWidgetItem(userList, user);
    });
    userList->resizeColumnToContents(0);
}

// Runs on every application change; each group's id is stored as item data, which chosen() reads
// and onRowSelection finds with findData.
void AuthorisationsScreen::fillGroups() {
    cmbGroup->clear();
    const int i = cmbApplication->currentIndex();
    if (!editor_ || i < 0 || i >= applications_.size())
        return;
    attempt([&] {
        for (const QStringList& g : editor_->groups(applications_[i]))
            cmbGroup->addItem(QStringLiteral("%1 - %2").arg(g[0], g[1]), g[0]);
    });
}

// Looks up the description by asking the editor for the groups of the first application with that
// pgmId; an unknown application or group leaves the description blank.
void AuthorisationsScreen::setRow(QTreeWidgetItem* item, const Authorisation& a) {
    item->setText(0, a.pgmId);
    item->setText(1, a.profileId);
    QString description;
    for (int i = 0; i < applications_.size() && editor_; ++i) {
        if (applications_[i].pgmId != a.pgmId)
            continue;
        for (const QStringList& g : editor_->groups(applications_[i])) {
            if (g[0] == a.profileId)
                description = g[1];
        }
        break;
    }
    item->setText(2, description);
}

// asRead_ becomes the baseline isDirty compares against. A user missing from the list clears the
// list selection but is still kept in userId_.
void AuthorisationsScreen::display(const QString& userId, const QList<Authorisation>& rows) {
    QScopedValueRollback<bool> guard(updating_, true);
    userId_ = userId;
    asRead_ = rows;
    authList->clear();
    attempt([&] {
        for (const Authorisation& a : rows)
            setRow(new QTreeWidgetItem(authList), a);
    });
    QString name;
    if (QTreeWidgetItem* item = findItem(userList, userId)) {
        name = item->text(1);
        userList->setCurrentItem(item);
    } else {
        userList->setCurrentItem(nullptr);
    }
    lblUser->setText(userId.isEmpty()
                         ? QStringLiteral("Choose a user.")
                         : QStringLiteral("Authorisations of %1 %2").arg(userId, name));
    updateButtons();
}

// Editing needs write access and a shown user; Change and Remove also need a selected row.
void AuthorisationsScreen::updateButtons() {
    const bool user = editable() && !userId_.isEmpty();
    const bool row = user && authList->currentItem() != nullptr;
    cmdAdd->setEnabled(user);
    cmdChange->setEnabled(row);
    cmdRemove->setEnabled(row);
    cmdSave->setEnabled(user);
    cmbApplication->setEnabled(user);
    cmbGroup->setEnabled(user);
}

// When leaving is refused, the selection is put back on the shown user under the guard, so this
// handler does not run again.
void AuthorisationsScreen::onUserSelection() {
    if (updating_)
        return;
    QTreeWidgetItem* item = userList->currentItem();
    const QString id = item ? item->text(0) : QString();
    if (id == userId_)
        return;
    if (!mayLeaveRecord()) {
        QScopedValueRollback<bool> guard(updating_, true);
        userList->setCurrentItem(findItem(userList, userId_));
        return;
    }
    positionOn(id);
}

// The buttons follow the selection even while display runs. Setting cmbApplication refills
// cmbGroup through fillGroups before findData searches it; a group that is no longer listed gives
// -1 and clears the group choice.
void AuthorisationsScreen::onRowSelection() {
    updateButtons();
    QTreeWidgetItem* item = authList->currentItem();
    if (updating_ || !item)
        return;
    for (int i = 0; i < applications_.size(); ++i) {
        if (applications_[i].pgmId == item->text(0)) {
            cmbApplication->setCurrentIndex(i);
            cmbGroup->setCurrentIndex(cmbGroup->findData(item->text(1)));
            break;
        }
    }
}

void AuthorisationsScreen::positionOn(const QString& userId) {
    if (!editor_)
        return;
    // Re-reading the user already shown asks nothing, even with edits on screen.
    if (userId != userId_ && !mayLeaveRecord())
        return;
    QList<Authorisation> rows;
    // A failed read leaves the screen as it was.
    if (!attempt([&] { rows = editor_->authorisations(userId); }))
        return;
    // An empty id counts as known, so it shows no user and clears the status; an unknown id shows
    // no user and says so.
    const bool known = userId.isEmpty() || findItem(userList, userId);
    display(known ? userId : QString(), rows);
    setStatus(known ? QString() : QStringLiteral("There is no user %1.").arg(userId));
}

// Gives nothing unless both an application and a group are chosen; the group comes from item data,
// so it is the id and not the "id - description" text.
std::optional<Authorisation> AuthorisationsScreen::chosen() const {
    const int i = cmbApplication->currentIndex();
    if (i < 0 || i >= applications_.size() || cmbGroup->currentIndex() < 0)
        return std::nullopt;
    return Authorisation{applications_[i].pgmId, cmbGroup->currentData().toString()};
}

void AuthorisationsScreen::addRow() {
    const auto a = chosen();
    if (!a || userId_.isEmpty())
        return;
    // Duplicates are checked against the rows on screen, not against the database.
    if (working().contains(*a)) {
        setStatus(QStringLiteral("%1 is already authorised to %2 %3.")
                      .arg(userId_, a->pgmId, a->profileId));
        return;
    }
    auto* item = new QTreeWidgetItem(authList);
    attempt([&] { setRow(item, *a); });
    authList->setCurrentItem(item);
}

void AuthorisationsScreen::changeRow() {
    const auto a = chosen();
    QTreeWidgetItem* item = authList->currentItem();
    if (!a || !item)
        return;
    attempt([&] { setRow(item, *a); });
}

void AuthorisationsScreen::removeRow() {
    // Deleting a tree item also removes it from the list; with no current item this deletes a null
    // pointer, which does nothing.
    delete authList->currentItem();
    updateButtons();
}

QList<Authorisation> AuthorisationsScreen::working() const {
    QList<Authorisation> out;
    for (int i = 0; i < authList->topLevelItemCount(); ++i)
        out << Authorisation{authList->topLevelItem(i)->text(0),
                             authList->topLevelItem(i)->text(1)};
    return out;
}

QStringList AuthorisationsScreen::rows() const {
    QStringList out;
    for (const Authorisation& a : working())
        out << a.pgmId + QLatin1Char('/') + a.profileId;
    return out;
}

// Both lists are sorted so that order on screen does not matter: rows GL/CLERK, AR/MGR against
// AR/MGR, GL/CLERK compare equal. A duplicated row still counts as a change.
bool AuthorisationsScreen::isDirty() const {
    if (!editable() || userId_.isEmpty())
        return false;
    QList<Authorisation> now = working();
    QList<Authorisation> before = asRead_;
    std::sort(now.begin(), now.end());
    std::sort(before.begin(), before.end());
    return now != before;
}

bool AuthorisationsScreen::save() {
    if (!isDirty()) {
        setStatus(QStringLiteral("There are no changes to save."));
        return true;
    }
    if (!editor_ || userId_.isEmpty())
        return false;
    QList<Authorisation> saved;
    if (!attempt([&] { saved = editor_->save(userId_, asRead_, working()); })) {
        // On a record conflict the screen shows the database's current rows, dropping the edits,
        // but keeps the conflict message, which the reread and display could otherwise replace.
        // Other failures keep the edits.
        if (lastErrorNumber() == err::RecordConflict) {
            const QString why = statusText();
            QList<Authorisation> now;
            attempt([&] { now = editor_->authorisations(userId_); });
            display(userId_, now);
            setStatus(why);
        }
        return false;
    }
    // The rows the editor returns become the new baseline, so isDirty is false afterwards.
    display(userId_, saved);
    setStatus(QStringLiteral("The authorisations of %1 saved. A new Filter shows the change.")
                  .arg(userId_));
    return true;
}

} // namespace accpac
