#pragma once

#include "platform/accpac/group_maintenance.h"
#include "platform/accpac/screens/maintenance_screen.h"

class QComboBox;

namespace accpac {

// The security groups screen (AS2000): per application and version, the
// groups with their description and the resources they grant, offered from
// the application's resource list. Data source "dsCSSEC" with the key fields
// PGMID, PGMVER, PROFILEID and RESOURCEID: setting them in that order selects
// the application, then its version, then the group, then the resource.
// Read-only without the right "ASGROUPS".
class GroupsScreen final : public MaintenanceScreen {
    Q_OBJECT

public:
    explicit GroupsScreen(const Session& session, QWidget* parent = nullptr);
    ~GroupsScreen() override;

    bool isDirty() const override;
    bool save() override;
    // Selects the application version (the first version of pgmId when
    // pgmVer is empty); false when the company has no such application.
    bool selectApplication(const QString& pgmId, const QString& pgmVer = {});
    // Shows the group of the selected application, or a new record with that ID.
    void positionOn(const QString& profileId);
    // Marks a resource of the shown group as the current one (blank: none).
    void selectResource(const QString& resourceId);
    void newRecord();
    void deleteRecord();

    // The resources ticked in the list, in list order.
    QStringList checkedResources() const;

    QComboBox* cmbApplication = nullptr;
    QTreeWidget* groupList = nullptr;
    QLineEdit* txtGroupID = nullptr;
    QLineEdit* txtDescription = nullptr;
    QTreeWidget* resourceList = nullptr;
    QPushButton* cmdNew = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdDelete = nullptr;

private:
    maintenance::Application application() const;
    void onApplicationChosen(int index);
    void reloadGroups();
    void display(const std::optional<GroupRecord>& record, const QString& newId = {});
    void reread(const QString& profileId);
    void onGroupSelection();

    std::unique_ptr<GroupMaintenance> editor_;
    QList<maintenance::Application> applications_;
    QList<ResourceEntry> resources_; // of the selected application
    std::optional<GroupRecord> current_;
    int shownApplication_ = -1;
    // Whether the application set through the data source was found: a group
    // of another application is never shown in its place.
    bool keyApplicationFound_ = true;
    bool updating_ = false;
};

} // namespace accpac
