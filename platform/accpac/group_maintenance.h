#pragma once

#include "platform/accpac/maintenance.h"

#include <optional>

namespace accpac {

// One resource of an application version (AS0022).
struct ResourceEntry {
    QString resourceId;
    QString description;
};

// One security group (AS0001): its header record and the resources it grants.
struct GroupRecord {
    QString pgmId;
    QString pgmVer;
    QString profileId;
    QString description;
    QStringList resources; // in key order
    bool operator==(const GroupRecord&) const = default;
};

// The edit logic of the security groups screen: one transaction per change,
// the entry checked first (the application is the company's, the ID fits, a
// newly granted resource is one of the application's), the group compared with
// the one the screen read (err::RecordConflict). Changes need the right
// "ASGROUPS" (err::PermissionDenied without).
class GroupMaintenance {
public:
    GroupMaintenance(std::shared_ptr<CompanyDatabase> db, const QString& signedOnUser);

    bool canEdit() const { return canEdit_; }

    QList<maintenance::Application> applications();
    // The resources of an application version, in key order.
    QList<ResourceEntry> resources(const maintenance::Application& app);
    // The groups of an application version, in key order.
    QList<GroupRecord> groups(const maintenance::Application& app);
    std::optional<GroupRecord> group(const maintenance::Application& app, const QString& profileId);

    GroupRecord add(const GroupRecord& group);
    GroupRecord change(const GroupRecord& asRead, const QString& description,
                       const QStringList& resources);
    // The users whose authorisations would point at no group once this one is
    // gone (none when another version of the group remains).
    QStringList usersLeftWithout(const GroupRecord& group);
    // Deletes the group. Users left without it (usersLeftWithout) lose their
    // authorisations to it in the same transaction when they are exactly
    // usersToUnauthorise, as the user was asked; none asked: err::GroupInUse
    // naming them; others than asked: err::RecordConflict.
    void remove(const GroupRecord& asRead, const QStringList& usersToUnauthorise = {});

private:
    void checkRight() const;
    std::optional<GroupRecord> readGroup(const QString& sql, const GroupRecord& key,
                                         maintenance::WriteTransaction* tx);
    void checkResources(const maintenance::Application& app, const QStringList& wanted,
                        const QStringList& granted);

    std::shared_ptr<CompanyDatabase> db_;
    bool canEdit_ = false;
};

} // namespace accpac
