#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace accpac {
class CompanyDatabase;
}

namespace security::testing {

// A small company database in a temporary folder, a sign-on record for it in a
// private runtime folder (XDG_RUNTIME_DIR points there while the object
// lives), and nothing signed on yet: call signOn() and then
// modACCPAC::ACCPAC_Login(), or let the main window do it.
class SignedOnCompany {
public:
    // Creates the company: COMPANY row "SAMLTD", applications in this order
    // (code, version, selector): AS 62A 00, GL 65A 00, AR 65A 00, GX 65A 01,
    // AP 65A 00. Users ADMIN, ALICE, BOB, CAROL (with the ASUSERS and ASGROUPS
    // rights through the AS group ADMINS), DAVE (ASUSERS only).
    SignedOnCompany();
    ~SignedOnCompany();

    const QString& databasePath() const { return databasePath_; }
    accpac::CompanyDatabase& db() { return *db_; }
    void insert(const QString& table, const QList<QStringList>& rows);
    void exec(const QString& sql);

    // Signs userId on as accpac-signon does (a sign-on recorded in the company
    // and its record) and forgets any earlier session; returns the sign-on ID.
    int signOn(const QString& userId = QStringLiteral("ADMIN"));
    // Removes the sign-on record.
    void signOff();
    QString recordPath() const;

    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString databasePath_;
    QByteArray previousRuntimeDir_;
    bool hadRuntimeDir_ = false;
    std::shared_ptr<accpac::CompanyDatabase> db_;
};

} // namespace security::testing
