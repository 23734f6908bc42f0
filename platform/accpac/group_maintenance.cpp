/*
 * Edits security groups in AS0001, where a group is one header row with an empty RESOURCEID that
 * holds PROFDESC, plus one row for each granted resource with an empty PROFDESC. The listing reads
 * go through readRows outside any transaction. add, change and remove each follow the same order:
 * check the right and the entry first, open one WriteTransaction, re-read the group inside it with
 * readGroup, compare it with what the caller read, then write and commit. remove also asks
 * dependants which AS0002 authorisations would be left pointing at no group.
 */
#include "platform/accpac/group_maintenance.h"

#include "platform/accpac/database.h"
#include "platform/accpac/session.h"
#include "platform/run_error.h"

#include <QSet>
#include <algorithm>

namespace accpac {

using namespace maintenance;

namespace {

// Columns come back as RESOURCEID, PROFDESC, ordered by RESOURCEID, so readGroup gets the
// resources in key order and can compare them with a GroupRecord read earlier. The three
// placeholders are PGMID, PGMVER and PROFILEID, in that order.
const QString selectGroup =
    QStringLiteral("SELECT RESOURCEID, PROFDESC FROM AS0001 WHERE PGMID = ? AND PGMVER = ? AND "
                   "PROFILEID = ? ORDER BY RESOURCEID");

// Gives the context text of a transaction and the subject of its messages, e.g. profile ADMIN of
// AP 65A gives "Security group ADMIN of AP 65A".
QString groupName(const GroupRecord& g) {
    return QStringLiteral("Security group %1 of %2 %3").arg(g.profileId, g.pgmId, g.pgmVer);
}

} // namespace

// The right is looked up once, here. A grant or removal of ASGROUPS afterwards is only seen by a
// new GroupMaintenance.
GroupMaintenance::GroupMaintenance(std::shared_ptr<CompanyDatabase> db, const QString& signedOnUser)
    : db_(std::move(db)), canEdit_(userHoldsRight(*db_, signedOnUser, QStringLiteral("ASGROUPS"))) {
}

// Called first by add, change and remove. The reading methods never call it, so they work without
// the right.
void GroupMaintenance::checkRight() const {
    if (!canEdit_)
        throw RunError(err::PermissionDenied,
                       QStringLiteral("You do not hold the right ASGROUPS: security groups can be "
                                      "viewed but not changed."));
}

QList<Application> GroupMaintenance::applications() {
    return maintenance::applications(*db_);
}

QList<ResourceEntry> GroupMaintenance::resources(const Application& app) {
    QList<ResourceEntry> out;
    // Each row is {RSCID, RSCDESC}.
    for (const QStringList& row : readRows(
             *db_,
             QStringLiteral(
                 "SELECT RSCID, RSCDESC FROM AS0022 WHERE PGMID = ? AND PGMVER = ? ORDER BY RSCID"),
             {app.pgmId, app.pgmVer}, QStringLiteral("Reading the resources")))
        out << ResourceEntry{row[0], row[1]};
    return out;
}

QList<GroupRecord> GroupMaintenance::groups(const Application& app) {
    QList<GroupRecord> out;
    // Rows arrive ordered by PROFILEID, so the rows of one group are consecutive.
    for (const QStringList& row :
         readRows(*db_,
                  QStringLiteral("SELECT PROFILEID, RESOURCEID, PROFDESC FROM AS0001 WHERE PGMID = "
                                 "? AND PGMVER = ? ORDER BY PROFILEID, RESOURCEID"),
                  {app.pgmId, app.pgmVer}, QStringLiteral("Reading the security groups"))) {
        // Starts a new record whenever PROFILEID differs from the previous row's.
        if (out.isEmpty() || out.back().profileId != row[0])
            out << GroupRecord{app.pgmId, app.pgmVer, row[0], {}, {}};
        // Example: rows (ADMIN,'',Admins), (ADMIN,R1,''), (CLERK,R2,'') give ADMIN with
        // description Admins and [R1], and CLERK with an empty description and [R2]. A group with
        // no header row still appears, with an empty description.
        if (row[1].isEmpty())
            out.back().description = row[2];
        else
            out.back().resources << row[1];
    }
    return out;
}

// With tx, the lock suffix is appended so that, on PostgreSQL, the rows read stay locked until
// commit or rollback. Without tx, it is a plain read. sql must return RESOURCEID, PROFDESC and
// take the key in selectGroup's placeholder order.
std::optional<GroupRecord> GroupMaintenance::readGroup(const QString& sql, const GroupRecord& key,
                                                       WriteTransaction* tx) {
    const std::vector<QString> values{key.pgmId, key.pgmVer, key.profileId};
    const auto rows = tx ? tx->rows(sql + tx->lockSuffix(), values)
                         : readRows(*db_, sql, values, QStringLiteral("Reading a security group"));
    // No row at all, neither header nor resource, means the group does not exist.
    if (rows.isEmpty())
        return std::nullopt;
    GroupRecord g{key.pgmId, key.pgmVer, key.profileId, {}, {}};
    for (const QStringList& row : rows) {
        if (row[0].isEmpty())
            g.description = row[1];
        else
            g.resources << row[0];
    }
    return g;
}

std::optional<GroupRecord> GroupMaintenance::group(const Application& app,
                                                   const QString& profileId) {
    return readGroup(selectGroup, GroupRecord{app.pgmId, app.pgmVer, profileId, {}, {}}, nullptr);
}

// granted is what the group holds already. The first check lets an existing grant stay even when
// it is not in the application's resource list, but rejects any newly added unknown ID.
void GroupMaintenance::checkResources(const Application& app, const QStringList& wanted,
                                      const QStringList& granted) {
    QSet<QString> known;
    for (const ResourceEntry& r : resources(app))
        known.insert(r.resourceId);
    for (const QString& id : wanted) {
        // A grant the group already had stays, even when the resource list lacks it.
        if (!known.contains(id) && !granted.contains(id))
            reject(QStringLiteral("%1 has no resource %2.")
                       .arg(QStringLiteral("Application %1 %2").arg(app.pgmId, app.pgmVer), id));
    }
    // Duplicates show as a set smaller than the list: [R1, R1, R2] gives a set of 2 against a list
    // of 3.
    if (QSet<QString>(wanted.begin(), wanted.end()).size() != wanted.size())
        reject(QStringLiteral("A resource is granted twice."));
}

GroupRecord GroupMaintenance::add(const GroupRecord& group) {
    checkRight();
    checkId(QStringLiteral("Group ID"), group.profileId, ProfileIdWidth);
    checkText(QStringLiteral("description"), group.description, DescriptionWidth);
    // The application must be one of the company's, compared on both PGMID and PGMVER.
    const Application app{group.pgmId, group.pgmVer};
    if (!applications().contains(app))
        reject(QStringLiteral("Application %1 %2 is not an application of the company.")
                   .arg(group.pgmId, group.pgmVer));
    checkResources(app, group.resources, {});
    // The returned copy is sorted, as readGroup would later list the resources, so it can serve as
    // asRead for change or remove.
    GroupRecord record = group;
    std::sort(record.resources.begin(), record.resources.end());

    WriteTransaction tx(*db_, QStringLiteral("Adding %1").arg(groupName(group)));
    // Looked for inside the transaction, so the existence check and the inserts form one change.
    if (readGroup(selectGroup, group, &tx))
        reject(QStringLiteral("%1 already exists.").arg(groupName(group)));
    const QString insert = QStringLiteral("INSERT INTO AS0001 (PGMID, PGMVER, PROFILEID, "
                                          "RESOURCEID, PROFDESC) VALUES (?, ?, ?, ?, ?)");
    // The header row is written with an empty RESOURCEID and the description. Each resource row
    // gets an empty PROFDESC.
    tx.run(insert, {group.pgmId, group.pgmVer, group.profileId, QString(), group.description});
    for (const QString& id : record.resources)
        tx.run(insert, {group.pgmId, group.pgmVer, group.profileId, id, QString()});
    tx.commit();
    return record;
}

// asRead is the group as the screen read it. Its resources are passed as granted, so a kept grant
// need not still be in AS0022.
GroupRecord GroupMaintenance::change(const GroupRecord& asRead, const QString& description,
                                     const QStringList& resources) {
    checkRight();
    checkText(QStringLiteral("description"), description, DescriptionWidth);
    checkResources(Application{asRead.pgmId, asRead.pgmVer}, resources, asRead.resources);
    GroupRecord record = asRead;
    record.description = description;
    record.resources = resources;
    std::sort(record.resources.begin(), record.resources.end());

    WriteTransaction tx(*db_, QStringLiteral("Saving %1").arg(groupName(asRead)));
    // The group is re-read under the lock. Deletion, or any difference in description or
    // resources, ends the change before anything is written. Because conflict never returns, *now
    // is only reached with a value.
    const auto now = readGroup(selectGroup, asRead, &tx);
    if (!now)
        conflict(QStringLiteral("%1 was deleted by someone else.").arg(groupName(asRead)));
    if (*now != asRead)
        conflict(QStringLiteral("%1 was changed by someone else since you read it.")
                     .arg(groupName(asRead)));
    const std::vector<QString> key{asRead.pgmId, asRead.pgmVer, asRead.profileId};
    // Only the header row holds the description.
    tx.run(QStringLiteral("UPDATE AS0001 SET PROFDESC = ? WHERE PGMID = ? AND PGMVER = ? AND "
                          "PROFILEID = ? AND RESOURCEID = ''"),
           {description, key[0], key[1], key[2]});
    // Example: asRead [R1, R2] and the new list [R2, R3] delete R1 and insert R3, and leave R2's
    // row untouched.
    for (const QString& id : asRead.resources) {
        if (!record.resources.contains(id))
            tx.run(QStringLiteral("DELETE FROM AS0001 WHERE PGMID = ? AND PGMVER = ? AND "
                                  "PROFILEID = ? AND RESOURCEID = ?"),
                   {key[0], key[1], key[2], id});
    }
    for (const QString& id : record.resources) {
        if (!asRead.resources.contains(id))
            tx.run(QStringLiteral("INSERT INTO AS0001 (PGMID, PGMVER, PROFILEID, RESOURCEID, "
                                  "PROFDESC) VALUES (?, ?, ?, ?, '')"),
                   {key[0], key[1], key[2], id});
    }
    tx.commit();
    return record;
}

namespace {

// Users authorised to the group who would be left without it: authorisations
// name application and group but no version, so another version keeps them.
QStringList dependants(WriteTransaction* tx, CompanyDatabase& db, const GroupRecord& g) {
    // Counts the header rows of the same group ID in other versions of the application. One or
    // more means the authorisations still have a group.
    const QString others = QStringLiteral("SELECT COUNT(*) FROM AS0001 WHERE PGMID = ? AND "
                                          "PROFILEID = ? AND PGMVER <> ? AND RESOURCEID = ''");
    const QString users = QStringLiteral(
        "SELECT USERID FROM AS0002 WHERE PGMID = ? AND PROFILEID = ? ORDER BY USERID");
    // Reads inside tx when one is given, otherwise outside any transaction.
    const auto count = [&](const QString& sql, const std::vector<QString>& v) {
        return tx ? tx->rows(sql, v) : readRows(db, sql, v, QStringLiteral("Reading the users"));
    };
    // COUNT(*) always gives exactly one row, so front().front() is the count.
    if (count(others, {g.pgmId, g.profileId, g.pgmVer}).front().front().toLongLong() > 0)
        return {};
    QStringList out;
    // Users come in USERID order. remove compares this list with usersToUnauthorise element by
    // element, so the order matters.
    for (const QStringList& row : count(users, {g.pgmId, g.profileId}))
        out << row[0];
    return out;
}

} // namespace

// Read outside a transaction, so the answer can be out of date by the time remove runs. remove
// checks it again.
QStringList GroupMaintenance::usersLeftWithout(const GroupRecord& group) {
    return dependants(nullptr, *db_, group);
}

void GroupMaintenance::remove(const GroupRecord& asRead, const QStringList& usersToUnauthorise) {
    checkRight();
    WriteTransaction tx(*db_, QStringLiteral("Deleting %1").arg(groupName(asRead)));
    // Same re-read and comparison as in change, under the lock.
    const auto now = readGroup(selectGroup, asRead, &tx);
    if (!now)
        conflict(QStringLiteral("%1 was deleted by someone else.").arg(groupName(asRead)));
    if (*now != asRead)
        conflict(QStringLiteral("%1 was changed by someone else since you read it.")
                     .arg(groupName(asRead)));
    const QStringList users = dependants(&tx, *db_, asRead);
    // Skipped only when no one depends on the group and the caller named no one.
    if (!users.isEmpty() || !usersToUnauthorise.isEmpty()) {
        // Example: two dependants U1 and U2 with none asked give "... is in use: 2 users are
        // authorised to it (U1, U2)."
        if (usersToUnauthorise.isEmpty())
            throw RunError(err::GroupInUse,
                           QStringLiteral("%1 is in use: %2 %3 authorised to it (%4).")
                               .arg(groupName(asRead))
                               .arg(users.size())
                               .arg(users.size() == 1 ? QStringLiteral("user is")
                                                      : QStringLiteral("users are"))
                               .arg(users.join(QStringLiteral(", "))));
        // Also a conflict when users were named but no one depends on the group any more, since
        // the empty list differs from the list that was asked about.
        if (users != usersToUnauthorise)
            conflict(QStringLiteral("%1 has other users authorised to it than you were asked "
                                    "about (now %2).")
                         .arg(groupName(asRead), users.join(QStringLiteral(", "))));
        // Authorisations carry no version, so every AS0002 row for this PGMID and PROFILEID goes.
        tx.run(QStringLiteral("DELETE FROM AS0002 WHERE PGMID = ? AND PROFILEID = ?"),
               {asRead.pgmId, asRead.profileId});
    }
    // Removes the header and every resource row of this version only.
    tx.run(QStringLiteral("DELETE FROM AS0001 WHERE PGMID = ? AND PGMVER = ? AND PROFILEID = ?"),
           {asRead.pgmId, asRead.pgmVer, asRead.profileId});
    tx.commit();
}

} // namespace accpac
