#pragma once

#include "platform/accpac/maintenance.h"

#include <optional>

namespace accpac {

// One authorisation of a user (AS0002): a security group of an application.
struct Authorisation {
    QString pgmId;
    QString profileId;
    bool operator==(const Authorisation&) const = default;
    bool operator<(const Authorisation& o) const {
        return pgmId != o.pgmId ? pgmId < o.pgmId : profileId < o.profileId;
    }
};

// The edit logic of the user authorisations screen. A user's authorisations
// are saved together in one transaction: the user must exist, each new one
// must name an application of the company and a group of that application's
// version, and the user's authorisations must still be the ones the screen
// read (err::RecordConflict). Changes need the right "ASGROUPS".
class AuthMaintenance {
public:
    AuthMaintenance(std::shared_ptr<CompanyDatabase> db, const QString& signedOnUser);

    bool canEdit() const { return canEdit_; }

    // Every user (ID and name), in key order.
    QList<QStringList> users();
    QList<maintenance::Application> applications();
    // The groups (ID and description) of an application version.
    QList<QStringList> groups(const maintenance::Application& app);
    // The user's authorisations in key order (empty for an unknown user).
    QList<Authorisation> authorisations(const QString& userId);

    // Replaces the user's authorisations asRead by wanted; returns them as
    // now stored.
    QList<Authorisation> save(const QString& userId, const QList<Authorisation>& asRead,
                              const QList<Authorisation>& wanted);

    // Removes authorisations of several users in one transaction, each
    // user's row locked as save() locks it. Returns, in the order given,
    // whether each was there to remove: one already gone is left as it is.
    QList<bool> revoke(const QList<std::pair<QString, Authorisation>>& userAuthorisations);

private:
    std::shared_ptr<CompanyDatabase> db_;
    bool canEdit_ = false;
};

} // namespace accpac
