/*
 * Lists, adds, renames and deletes the users in AS0003 and sets or clears their password hashes,
 * on behalf of one signed-on user. The constructor decides once whether that user may edit, and
 * each editing method checks that first, then validates its input, opens a WriteTransaction and
 * rereads the row through lockedRow before writing and committing. Plain reads go straight to the
 * database with no transaction. Rows become UserRecords by column position, so every SELECT here
 * lists USERID, USERNAME, PASSWORDHASH in that order.
 */
#include "platform/accpac/user_maintenance.h"

#include "platform/accpac/database.h"
#include "platform/accpac/password.h"
#include "platform/accpac/session.h"
#include "platform/run_error.h"

namespace accpac {

using namespace maintenance;

namespace {

// Shared by user and lockedRow; lockedRow appends the transaction's lock suffix to this text, so
// nothing may follow the WHERE clause.
const QString selectUser =
    QStringLiteral("SELECT USERID, USERNAME, PASSWORDHASH FROM AS0003 WHERE USERID = ?");

// Takes columns by position; a row with fewer than three columns would be indexed out of range.
UserRecord toRecord(const QStringList& row) {
    return {row[0], row[1], row[2]};
}

} // namespace

// The right is looked up only here, so a right granted or withdrawn later takes effect only for a
// new UserMaintenance.
UserMaintenance::UserMaintenance(std::shared_ptr<CompanyDatabase> db, const QString& signedOnUser)
    : db_(std::move(db)), signedOnUser_(signedOnUser),
      canEdit_(userHoldsRight(*db_, signedOnUser, QStringLiteral("ASUSERS"))) {}

void UserMaintenance::checkRight() const {
    if (!canEdit_)
        throw RunError(err::PermissionDenied,
                       QStringLiteral("You do not hold the right ASUSERS: users can be viewed "
                                      "but not changed."));
}

QList<UserRecord> UserMaintenance::users() {
    QList<UserRecord> out;
    for (const QStringList& row : readRows(
             *db_,
             QStringLiteral("SELECT USERID, USERNAME, PASSWORDHASH FROM AS0003 ORDER BY USERID"),
             {}, QStringLiteral("Reading the users")))
        out << toRecord(row);
    return out;
}

std::optional<UserRecord> UserMaintenance::user(const QString& userId) {
    const auto rows = readRows(*db_, selectUser, {userId}, QStringLiteral("Reading a user"));
    if (rows.isEmpty())
        return std::nullopt;
    return toRecord(rows.front());
}

std::optional<UserRecord> UserMaintenance::lockedRow(WriteTransaction& tx, const QString& userId) {
    // Read through the transaction rather than db_, so the existence check or comparison that
    // follows and the write are in one transaction.
    const auto rows = tx.rows(selectUser + tx.lockSuffix(), {userId});
    if (rows.isEmpty())
        return std::nullopt;
    return toRecord(rows.front());
}

UserRecord UserMaintenance::add(const QString& userId, const QString& userName,
                                const QString& password) {
    checkRight();
    checkId(QStringLiteral("User ID"), userId, UserIdWidth);
    checkText(QStringLiteral("user name"), userName, UserNameWidth);
    // An empty password is stored as an empty hash, which hasPassword reports as no password.
    const UserRecord record{userId, userName,
                            password.isEmpty() ? QString() : hashPassword(password)};
    WriteTransaction tx(*db_, QStringLiteral("Adding user %1").arg(userId));
    // The duplicate check happens inside the transaction, before the INSERT, so a clash is
    // reported as a rejection.
    if (lockedRow(tx, userId))
        reject(QStringLiteral("User %1 already exists.").arg(userId));
    tx.run(QStringLiteral("INSERT INTO AS0003 (USERID, USERNAME, PASSWORDHASH) VALUES (?, ?, ?)"),
           {record.userId, record.userName, record.passwordHash});
    tx.commit();
    return record;
}

UserRecord UserMaintenance::change(const UserRecord& asRead, const QString& userName,
                                   const std::optional<QString>& newPassword) {
    checkRight();
    checkText(QStringLiteral("user name"), userName, UserNameWidth);
    // With asRead.userName "Administrator", passing "Admin" is rejected. Signed on as JSMITH,
    // passing newPassword "" is rejected, while passing std::nullopt with the same name is
    // accepted.
    if (asRead.userId == QLatin1String("ADMIN")) {
        // The system administrator stays as it is; only ADMIN sets its own password.
        if (userName != asRead.userName)
            reject(QStringLiteral("User ADMIN cannot be changed."));
        if (newPassword && signedOnUser_ != QLatin1String("ADMIN"))
            reject(QStringLiteral("Only ADMIN can set the password of ADMIN."));
    }
    UserRecord record = asRead;
    record.userName = userName;
    // std::nullopt keeps the hash as read, and an empty string clears it.
    if (newPassword)
        record.passwordHash = newPassword->isEmpty() ? QString() : hashPassword(*newPassword);
    WriteTransaction tx(*db_, QStringLiteral("Saving user %1").arg(asRead.userId));
    const auto now = lockedRow(tx, asRead.userId);
    if (!now)
        conflict(QStringLiteral("User %1 was deleted by someone else.").arg(asRead.userId));
    // The whole record is compared, hash included, so a password set elsewhere also counts as a
    // conflict.
    if (*now != asRead)
        conflict(QStringLiteral("User %1 was changed by someone else since you read it.")
                     .arg(asRead.userId));
    tx.run(QStringLiteral("UPDATE AS0003 SET USERNAME = ?, PASSWORDHASH = ? WHERE USERID = ?"),
           {record.userName, record.passwordHash, record.userId});
    tx.commit();
    return record;
}

void UserMaintenance::remove(const UserRecord& asRead) {
    checkRight();
    if (asRead.userId == QLatin1String("ADMIN"))
        reject(QStringLiteral("User ADMIN cannot be deleted."));
    // The comparison is exact, so the IDs must match character for character.
    if (asRead.userId == signedOnUser_)
        reject(QStringLiteral("You cannot delete the user you are signed on as (%1).")
                   .arg(asRead.userId));
    WriteTransaction tx(*db_, QStringLiteral("Deleting user %1").arg(asRead.userId));
    const auto now = lockedRow(tx, asRead.userId);
    if (!now)
        conflict(QStringLiteral("User %1 was deleted by someone else.").arg(asRead.userId));
    if (*now != asRead)
        conflict(QStringLiteral("User %1 was changed by someone else since you read it.")
                     .arg(asRead.userId));
    // Authorisations of a user who is gone would point at nobody.
    tx.run(QStringLiteral("DELETE FROM AS0002 WHERE USERID = ?"), {asRead.userId});
    // The user row goes after its AS0002 rows, and both deletes are committed together.
    tx.run(QStringLiteral("DELETE FROM AS0003 WHERE USERID = ?"), {asRead.userId});
    tx.commit();
}

} // namespace accpac
