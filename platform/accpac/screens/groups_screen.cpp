/*
 * Maintains the security groups of one application at a time: an application picker, that
 * application's groups, and a form with the group id, the description and a checklist of the
 * application's resources. Choosing an application loads resources_ and the group list; positionOn
 * reads one group into current_, or readies a new record under the id asked for. isDirty compares
 * the form with current_, save adds or changes through the GroupMaintenance editor, and
 * deleteRecord asks first and names the users who would lose an authorisation. updating_ marks
 * selection changes made by the code, and shownApplication_ lets a refused leave put the combo
 * back.
 */
#include "platform/accpac/screens/groups_screen.h"

#include "platform/dialogs.h"
#include "platform/program_info.h"
#include "platform/run_error.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace accpac {

using namespace maintenance;

GroupsScreen::GroupsScreen(const Session& session, QWidget* parent)
    : MaintenanceScreen(session, QStringLiteral("Security Groups"), parent) {
    cmbApplication = new QComboBox(body());
    groupList = list({QStringLiteral("Group ID"), QStringLiteral("Description")}, body());
    groupList->setAccessibleName(QStringLiteral("Security groups"));
    txtGroupID = idEdit(ProfileIdWidth, body());
    txtDescription = new QLineEdit(body());
    txtDescription->setMaxLength(DescriptionWidth);
    resourceList =
        list({QStringLiteral("Resource ID"), QStringLiteral("Resource Description")}, body());

    auto* top = new QFormLayout;
    top->addRow(QStringLiteral("&Application:"), cmbApplication);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Group &ID:"), txtGroupID);
    form->addRow(QStringLiteral("&Description:"), txtDescription);
    auto* right = new QVBoxLayout;
    right->addLayout(form);
    auto* granted = new QLabel(QStringLiteral("&Resources granted:"), body());
    granted->setBuddy(resourceList);
    resourceList->setAccessibleName(QStringLiteral("Resources granted"));
    right->addWidget(granted);
    right->addWidget(resourceList, 1);
    auto* columns = new QHBoxLayout;
    columns->addWidget(groupList, 2);
    columns->addLayout(right, 3);
    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addLayout(columns, 1);

    cmdNew = addButton(QStringLiteral("&New"));
    cmdSave = addButton(QStringLiteral("&Save"));
    cmdSave->setDefault(true);
    cmdDelete = addButton(QStringLiteral("De&lete"));
    onClick(cmdNew, [this] { newRecord(); });
    onClick(cmdSave, [this] { save(); });
    onClick(cmdDelete, [this] { deleteRecord(); });
    connect(cmbApplication, &QComboBox::currentIndexChanged, this,
            &GroupsScreen::onApplicationChosen);
    connect(groupList, &QTreeWidget::currentItemChanged, this, &GroupsScreen::onGroupSelection);

    // Fields are set in key order. PGMID picks the first application with that id, and PGMVER
    // picks again by id and version. keyApplicationFound_ records whether that worked, so
    // PROFILEID and RESOURCEID are never looked up in whatever application happened to be shown.
    auto* source =
        new DataSource(QStringLiteral("dsCSSEC"),
                       {QStringLiteral("PGMID"), QStringLiteral("PGMVER"),
                        QStringLiteral("PROFILEID"), QStringLiteral("RESOURCEID")},
                       [this](const QString& field, const QString& value) {
                           DataSource& ds = dataSources().item(QStringLiteral("dsCSSEC"));
                           const QString key = keyValue(value);
                           if (field == QLatin1String("PGMID")) {
                               keyApplicationFound_ = selectApplication(key);
                           } else if (field == QLatin1String("PGMVER")) {
                               keyApplicationFound_ = selectApplication(
                                   keyValue(ds.field(QStringLiteral("PGMID")).value()), key);
                           } else if (!keyApplicationFound_) {
                               return; // the status line already says which application is missing
                           } else if (field == QLatin1String("PROFILEID")) {
                               positionOn(key);
                           } else {
                               selectResource(key);
                           }
                       });
    dataSources().add(std::unique_ptr<DataSource>(source));

    if (database()) {
        editor_ = openEditor<GroupMaintenance>();
        if (editor_)
            attempt([&] { applications_ = editor_->applications(); });
    }
    {
        // Adding the first item moves the combo's index from -1 to 0 and emits
        // currentIndexChanged; the guard stops onApplicationChosen from running then, so it runs
        // once, below.
        QScopedValueRollback<bool> guard(updating_, true);
        for (const Application& app : applications_)
            cmbApplication->addItem(QStringLiteral("%1 %2").arg(app.pgmId, app.pgmVer));
    }
    const bool edit = editable();
    txtDescription->setReadOnly(!edit);
    cmdNew->setEnabled(edit);
    cmdSave->setEnabled(edit);
    // With no applications the form is left as an empty new record.
    if (!applications_.isEmpty())
        onApplicationChosen(0);
    else
        display(std::nullopt);
    // The first group of the first application, or an empty record ready for a new one.
    if (QTreeWidgetItem* first = groupList->topLevelItem(0))
        positionOn(first->text(0));
    showReadOnly(QStringLiteral("ASGROUPS"), QStringLiteral("security groups"));
    setMinimumSize(720, 420);
}

GroupsScreen::~GroupsScreen() = default;

// Returns an empty Application when the combo has no selection.
Application GroupsScreen::application() const {
    const int i = cmbApplication->currentIndex();
    return i >= 0 && i < applications_.size() ? applications_[i] : Application{};
}

// An empty pgmVer matches any version. The result is whether the combo really moved, because
// onApplicationChosen can refuse to leave unsaved edits and set the index back.
bool GroupsScreen::selectApplication(const QString& pgmId, const QString& pgmVer) {
    for (int i = 0; i < applications_.size(); ++i) {
        if (applications_[i].pgmId == pgmId &&
            (pgmVer.isEmpty() || applications_[i].pgmVer == pgmVer)) {
            cmbApplication->setCurrentIndex(i);
            return cmbApplication->currentIndex() == i;
        }
    }
    setStatus(QStringLiteral("The company has no application %1 %2.").arg(pgmId, pgmVer).trimmed());
    return false;
}

// Ignoring the index already shown keeps the guarded restore below from looping. resources_ is
// cleared first so a failed read leaves an empty checklist rather than the previous application's.
// It is loaded before display, which builds the checklist from it.
void GroupsScreen::onApplicationChosen(int index) {
    if (updating_ || index == shownApplication_)
        return;
    if (!mayLeaveRecord()) {
        QScopedValueRollback<bool> guard(updating_, true);
        cmbApplication->setCurrentIndex(shownApplication_);
        return;
    }
    shownApplication_ = index;
    resources_.clear();
    if (editor_)
        attempt([&] { resources_ = editor_->resources(application()); });
    reloadGroups();
    display(std::nullopt);
    setStatus(QString());
}

void GroupsScreen::reloadGroups() {
    // Clearing and refilling the list moves its current item; the guard keeps onGroupSelection out
    // of it.
    QScopedValueRollback<bool> guard(updating_, true);
    groupList->clear();
    if (!editor_)
        return;
    attempt([&] {
        for (const GroupRecord& g : editor_->groups(application()))
            new QTreeWidgetItem(groupList, {g.profileId, g.description});
    });
    groupList->resizeColumnToContents(0);
}

// A null record means a new group, with newId put into the id field. The id can be edited only for
// a new group on a writable screen, because an existing group changes only its description and
// resources.
void GroupsScreen::display(const std::optional<GroupRecord>& record, const QString& newId) {
    QScopedValueRollback<bool> guard(updating_, true);
    current_ = record;
    txtGroupID->setText(record ? record->profileId : newId);
    txtGroupID->setReadOnly(record.has_value() || !editable());
    txtDescription->setText(record ? record->description : QString());
    resourceList->clear();
    const QStringList granted = record ? record->resources : QStringList();
    for (const ResourceEntry& r : resources_) {
        auto* item = new QTreeWidgetItem(resourceList, {r.resourceId, r.description});
        item->setCheckState(0, granted.contains(r.resourceId) ? Qt::Checked : Qt::Unchecked);
        if (!editable())
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    }
    // A grant of a resource the list lacks is kept and shown as such.
    for (const QString& id : granted) {
        if (findItem(resourceList, id))
            continue;
        auto* item =
            new QTreeWidgetItem(resourceList, {id, QStringLiteral("(not in the resource list)")});
        item->setCheckState(0, Qt::Checked);
        if (!editable())
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    }
    resourceList->resizeColumnToContents(0);
    cmdDelete->setEnabled(editable() && record.has_value());
    groupList->setCurrentItem(record ? findItem(groupList, record->profileId) : nullptr);
}

void GroupsScreen::onGroupSelection() {
    if (updating_)
        return;
    QTreeWidgetItem* item = groupList->currentItem();
    const QString id = item ? item->text(0) : QString();
    if (current_ && current_->profileId == id)
        return;
    if (!mayLeaveRecord()) {
        display(current_);
        return;
    }
    positionOn(id);
}

// Asks before leaving only when the form has changes and a different group is requested.
void GroupsScreen::positionOn(const QString& profileId) {
    if (!editor_)
        return;
    if (isDirty() && !(current_ && current_->profileId == profileId) && !mayLeaveRecord())
        return;
    std::optional<GroupRecord> found;
    if (!attempt([&] { found = editor_->group(application(), profileId); }))
        return;
    // A missing group becomes a new record with that id filled in. An empty id gives a blank
    // record and no message.
    display(found, found ? QString() : profileId);
    setStatus(found || profileId.isEmpty()
                  ? QString()
                  : QStringLiteral("There is no security group %1 of %2 %3; enter a new one.")
                        .arg(profileId, application().pgmId, application().pgmVer));
}

void GroupsScreen::selectResource(const QString& resourceId) {
    // An empty or unknown resource id clears the selection.
    QTreeWidgetItem* item = resourceId.isEmpty() ? nullptr : findItem(resourceList, resourceId);
    resourceList->setCurrentItem(item);
    if (item)
        resourceList->scrollToItem(item);
}

// Keeps the failed save's message across the reload. If the group no longer exists, now stays
// empty and the form becomes a new record.
void GroupsScreen::reread(const QString& profileId) {
    const QString why = statusText();
    reloadGroups();
    std::optional<GroupRecord> now;
    attempt([&] { now = editor_->group(application(), profileId); });
    display(now);
    setStatus(why);
}

void GroupsScreen::newRecord() {
    if (!mayLeaveRecord())
        return;
    display(std::nullopt);
    setStatus(QString());
    txtGroupID->setFocus();
}

QStringList GroupsScreen::checkedResources() const {
    QStringList out;
    for (int i = 0; i < resourceList->topLevelItemCount(); ++i) {
        if (resourceList->topLevelItem(i)->checkState(0) == Qt::Checked)
            out << resourceList->topLevelItem(i)->text(0);
    }
    return out;
}

bool GroupsScreen::isDirty() const {
    if (!editable())
        return false;
    // The checked ids are sorted, but current_->resources is compared as stored, so it must be
    // sorted the same way to match.
    QStringList checked = checkedResources();
    checked.sort();
    if (current_)
        return txtDescription->text() != current_->description || checked != current_->resources;
    // A new record counts as changed as soon as any field holds something, even just a typed id.
    return !txtGroupID->text().isEmpty() || !txtDescription->text().isEmpty() || !checked.isEmpty();
}

bool GroupsScreen::save() {
    if (!isDirty()) {
        setStatus(QStringLiteral("There are no changes to save."));
        return true;
    }
    if (!editor_)
        return false;
    std::optional<GroupRecord> saved;
    // Both flags are taken before the save, because display(saved) replaces current_.
    const bool wasNew = !current_;
    const bool renamed = current_ && current_->description != txtDescription->text();
    const bool done = attempt([&] {
        if (current_) {
            saved = editor_->change(*current_, txtDescription->text(), checkedResources());
        } else {
            const Application app = application();
            saved = editor_->add({app.pgmId, app.pgmVer, txtGroupID->text(), txtDescription->text(),
                                  checkedResources()});
        }
    });
    if (!done) {
        // Only a change to an existing group rereads on conflict; a failed add keeps what was
        // typed.
        if (current_ && lastErrorNumber() == err::RecordConflict)
            reread(current_->profileId);
        return false;
    }
    reloadGroups();
    display(saved);
    QString text = QStringLiteral("Security group %1 saved. A new Filter shows the change.")
                       .arg(saved->profileId);
    // The program reads the group descriptions once, when it starts.
    if (wasNew || renamed)
        text += QStringLiteral(" The matrix shows a new or changed group description after %1 "
                               "is restarted.")
                    .arg(program_info::productName());
    setStatus(text);
    return true;
}

void GroupsScreen::deleteRecord() {
    if (!editor_ || !current_)
        return;
    // A copy is kept because display(std::nullopt) clears current_ while the group is still needed
    // for the message and status.
    const GroupRecord group = *current_;
    // Defaults to No, so Enter does not delete.
    auto confirm = [&](const QString& text) {
        platform::Message message;
        message.title = QStringLiteral("Security Groups");
        message.text = text;
        message.icon = platform::Icon::Warning;
        message.buttons = platform::Buttons::YesNo;
        message.defaultButton = platform::No;
        return ask(message) == platform::Yes;
    };
    QStringList users;
    if (!attempt([&] { users = editor_->usersLeftWithout(group); }))
        return;
    const QString name = QStringLiteral("security group %1 of %2 %3")
                             .arg(group.profileId, group.pgmId, group.pgmVer);
    // With users, the message gives their count and names, e.g. "2 users are authorised to it
    // (…)".
    const bool confirmed =
        users.isEmpty()
            ? confirm(QStringLiteral("Delete %1?").arg(name))
            : confirm(QStringLiteral("The %1 is in use: %2 %3 authorised to it (%4).\n\nDelete the "
                                     "group and remove these authorisations?")
                          .arg(name)
                          .arg(users.size())
                          .arg(users.size() == 1 ? QStringLiteral("user is")
                                                 : QStringLiteral("users are"))
                          .arg(users.join(QStringLiteral(", "))));
    if (!confirmed)
        return;
    // Authorisations added since the question are not removed unasked.
    if (!attempt([&] { editor_->remove(group, users); })) {
        if (lastErrorNumber() == err::RecordConflict)
            reread(group.profileId);
        return;
    }
    reloadGroups();
    display(std::nullopt);
    setStatus(QStringLiteral("Security group %1 deleted.").arg(group.profileId));
}

} // namespace accpac
