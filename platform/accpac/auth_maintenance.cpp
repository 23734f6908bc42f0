#include "platform/accpac/auth_maintenance.h"

#include "platform/accpac/database.h"
#include "platform/accpac/session.h"
#include "platform/run_error.h"

#include <algorithm>

namespace accpac {

using namespace maintenance;

namespace {

const QString selectAuthorisations = QStringLiteral(
    "SELECT PGMID, PROFILEID FROM AS0002 WHERE USERID = ? ORDER BY PGMID, PROFILEID");

QList<Authorisation> toAuthorisations(const QList<QStringList>& rows) {
    QList<Authorisation> out;
    for (const QStringList& row : rows)
        out << Authorisation{row[0], row[1]};
    return out;
}

QList<Authorisation> sorted(QList<Authorisation> list) {
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

AuthMaintenance::AuthMaintenance(std::shared_ptr<CompanyDatabase> db, const QString& signedOnUser)
    : db_(std::move(db)), canEdit_(userHoldsRight(*db_, signedOnUser, QStringLiteral("ASGROUPS"))) {
}

QList<QStringList> AuthMaintenance::users() {
    return readRows(*db_, QStringLiteral("SELECT USERID, USERNAME FROM AS0003 ORDER BY USERID"), {},
                    QStringLiteral("Reading the users"));
}

QList<Application> AuthMaintenance::applications() {
    return maintenance::applications(*db_);
}

QList<QStringList> AuthMaintenance::groups(const Application& app) {
    return readRows(*db_,
                    QStringLiteral("SELECT PROFILEID, PROFDESC FROM AS0001 WHERE PGMID = ? AND "
                                   "PGMVER = ? AND RESOURCEID = '' ORDER BY PROFILEID"),
                    {app.pgmId, app.pgmVer}, QStringLiteral("Reading the security groups"));
}

QList<Authorisation> AuthMaintenance::authorisations(const QString& userId) {
    return toAuthorisations(
        readRows(*db_, selectAuthorisations, {userId}, QStringLiteral("Reading authorisations")));
}

QList<Authorisation> AuthMaintenance::save(const QString& userId,
                                           const QList<Authorisation>& asRead,
                                           const QList<Authorisation>& wanted) {
    if (!canEdit_)
        throw RunError(err::PermissionDenied,
                       QStringLiteral("You do not hold the right ASGROUPS: authorisations can be "
                                      "viewed but not changed."));
    const QList<Authorisation> before = sorted(asRead);
    const QList<Authorisation> after = sorted(wanted);
    if (std::adjacent_find(after.begin(), after.end()) != after.end())
        reject(QStringLiteral("An authorisation is listed twice."));
    // The version of each application decides which groups it has.
    const QList<Application> apps = applications();
    auto versionOf = [&](const QString& pgmId) -> std::optional<QString> {
        for (const Application& a : apps) {
            if (a.pgmId == pgmId)
                return a.pgmVer;
        }
        return std::nullopt;
    };

    WriteTransaction tx(*db_, QStringLiteral("Saving the authorisations of %1").arg(userId));
    // The user's row is the lock every change to their authorisations takes.
    if (tx.rows(QStringLiteral("SELECT USERID FROM AS0003 WHERE USERID = ?") + tx.lockSuffix(),
                {userId})
            .isEmpty())
        reject(QStringLiteral("There is no user %1.").arg(userId));
    if (sorted(toAuthorisations(tx.rows(selectAuthorisations + tx.lockSuffix(), {userId}))) !=
        before)
        conflict(QStringLiteral("The authorisations of %1 were changed by someone else since you "
                                "read them.")
                     .arg(userId));
    for (const Authorisation& a : after) {
        if (before.contains(a))
            continue; // unchanged rows are not checked again
        const auto version = versionOf(a.pgmId);
        if (!version)
            reject(QStringLiteral("%1 is not an application of the company.").arg(a.pgmId));
        // The group may not go away before the authorisation is written.
        if (tx.rows(QStringLiteral("SELECT PROFILEID FROM AS0001 WHERE PGMID = ? AND PGMVER = ? "
                                   "AND PROFILEID = ? AND RESOURCEID = ''") +
                        tx.shareSuffix(),
                    {a.pgmId, *version, a.profileId})
                .isEmpty())
            reject(QStringLiteral("Application %1 %2 has no security group %3.")
                       .arg(a.pgmId, *version, a.profileId));
    }
    for (const Authorisation& a : before) {
        if (!after.contains(a))
            tx.run(QStringLiteral(
                       "DELETE FROM AS0002 WHERE USERID = ? AND PGMID = ? AND PROFILEID = ?"),
                   {userId, a.pgmId, a.profileId});
    }
    for (const Authorisation& a : after) {
        if (!before.contains(a))
            tx.run(QStringLiteral("INSERT INTO AS0002 (USERID, PGMID, PROFILEID) VALUES (?, ?, ?)"),
                   {userId, a.pgmId, a.profileId});
    }
    tx.commit();
    return after;
}

QList<bool>
AuthMaintenance::revoke(const QList<std::pair<QString, Authorisation>>& userAuthorisations) {
    if (!canEdit_)
        throw RunError(err::PermissionDenied,
                       QStringLiteral("You do not hold the right ASGROUPS: authorisations can be "
                                      "viewed but not changed."));
    WriteTransaction tx(
        *db_, QStringLiteral("Removing %1 authorisations").arg(userAuthorisations.size()));
    QStringList locked;
    QList<bool> removed;
    for (const auto& [userId, a] : userAuthorisations) {
        if (!locked.contains(userId)) {
            tx.rows(QStringLiteral("SELECT USERID FROM AS0003 WHERE USERID = ?") + tx.lockSuffix(),
                    {userId});
            locked << userId;
        }
        const bool there =
            !tx.rows(QStringLiteral("SELECT PROFILEID FROM AS0002 WHERE USERID = ? AND PGMID = ? "
                                    "AND PROFILEID = ?") +
                         tx.lockSuffix(),
                     {userId, a.pgmId, a.profileId})
                 .isEmpty();
        if (there)
            tx.run(QStringLiteral(
                       "DELETE FROM AS0002 WHERE USERID = ? AND PGMID = ? AND PROFILEID = ?"),
                   {userId, a.pgmId, a.profileId});
        removed << there;
    }
    tx.commit();
    return removed;
}

} // namespace accpac
