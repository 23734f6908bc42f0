#pragma once

#include "platform/accpac/maintenance.h"

#include <optional>

namespace accpac {

// One user of the company (AS0003) as read.
struct UserRecord {
    QString userId;
    QString userName;
    QString passwordHash; // never shown; compared to see whether the row changed
    bool hasPassword() const { return !passwordHash.isEmpty(); }
    bool operator==(const UserRecord&) const = default;
};

// The edit logic of the users screen. Every change is one transaction that
// first checks the entry, then compares the row with the one the screen read
// (err::RecordConflict when another connection changed or removed it), then
// writes. Changes need the right "ASUSERS" (err::PermissionDenied without).
class UserMaintenance {
public:
    UserMaintenance(std::shared_ptr<CompanyDatabase> db, const QString& signedOnUser);

    bool canEdit() const { return canEdit_; }

    // Every user, in key order.
    QList<UserRecord> users();
    std::optional<UserRecord> user(const QString& userId);

    // Adds a user; an empty password leaves the user without one.
    UserRecord add(const QString& userId, const QString& userName, const QString& password);
    // Writes a new name, and a new password when one is given (an empty one
    // removes it), over the record as read. ADMIN keeps its name, and only
    // ADMIN sets its password.
    UserRecord change(const UserRecord& asRead, const QString& userName,
                      const std::optional<QString>& newPassword);
    // Deletes the user with their authorisations; never ADMIN, nor the user
    // who is signed on.
    void remove(const UserRecord& asRead);

private:
    void checkRight() const;
    std::optional<UserRecord> lockedRow(maintenance::WriteTransaction& tx, const QString& userId);

    std::shared_ptr<CompanyDatabase> db_;
    QString signedOnUser_;
    bool canEdit_ = false;
};

} // namespace accpac
