/*
 * Creates a throwaway company database and sign-on environment for tests, then restores the
 * process environment when the object goes away. The constructor points XDG_RUNTIME_DIR at an
 * owner-only folder in the temporary directory, creates the database with its schema, and seeds
 * the company, application, user, group-right and membership tables. signOn and signOff write and
 * remove the sign-on record through the shared sign-on code, and each first resets the global
 * session state. The destructor resets that state and releases the database before putting the
 * environment variable back.
 */
#include "signed_on_company.h"

#include "platform/accpac/database.h"
#include "platform/accpac/schema.h"
#include "platform/accpac/signon_record.h"
#include "platform/accpac/signon_table.h"
#include "security/accpac_connection.h"

#include <QDir>
#include <QFile>

namespace security::testing {

namespace {
// Converts UTF-8 literals into one table row; an empty literal gives an empty column value.
QStringList row(std::initializer_list<const char*> values) {
    QStringList list;
    for (const char* value : values)
        list << QString::fromUtf8(value);
    return list;
}
} // namespace

SignedOnCompany::SignedOnCompany() {
    // The flag and the value are both kept because an unset variable and an empty one differ, and
    // the destructor restores whichever held.
    hadRuntimeDir_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    previousRuntimeDir_ = qgetenv("XDG_RUNTIME_DIR");
    const QString runtime = dir_.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // Qt's QStandardPaths expects the runtime directory to have owner-only permissions and warns
    // otherwise.
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // This is set before any sign-on call, so the record path resolves inside the temporary
    // folder.
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());

    databasePath_ = dir_.filePath(QStringLiteral("samltd.sqlite"));
    db_ = accpac::CompanyDatabase::open(databasePath_, accpac::CompanyDatabase::Mode::Create);
    // The schema must exist before the inserts below, which fill columns by position.
    accpac::schema::create(*db_);
    insert(QStringLiteral("COMPANY"), {row({"SAMLTD", "Sample Company Ltd.", "6.5A", "1", "2",
                                            "/opt/accpac/programs", "/srv/accpac/shared"})});
    insert(QStringLiteral("APPLICATIONS"),
           {row({"1", "AS", "62A", "AS", "00"}), row({"2", "GL", "65A", "GL", "00"}),
            row({"3", "AR", "65A", "AR", "00"}), row({"4", "GX", "65A", "GX", "01"}),
            row({"5", "AP", "65A", "AP", "00"})});
    insert(QStringLiteral("AS0003"),
           {row({"ADMIN", "Administrator", ""}), row({"ALICE", "Alice Archer", ""}),
            row({"BOB", "Bob Baker", ""}), row({"CAROL", "Carol Chen", ""}),
            row({"DAVE", "Dave Dunn", ""})});
    // A row with an empty resource names a group and its description. A row with a resource grants
    // that resource to the group: ADMINS gets ASGROUPS and ASUSERS, and USERS gets ASUSERS.
    insert(QStringLiteral("AS0001"), {row({"AS", "62A", "ADMINS", "", "System administrators"}),
                                      row({"AS", "62A", "ADMINS", "ASGROUPS", ""}),
                                      row({"AS", "62A", "ADMINS", "ASUSERS", ""}),
                                      row({"AS", "62A", "USERS", "", "User maintenance"}),
                                      row({"AS", "62A", "USERS", "ASUSERS", ""})});
    // Memberships: each row ties a user to an application's group.
    insert(QStringLiteral("AS0002"),
           {row({"CAROL", "AS", "ADMINS"}), row({"DAVE", "AS", "USERS"})});
}

SignedOnCompany::~SignedOnCompany() {
    // The session state is cleared while the database object still lives, and only then is the
    // database released.
    modACCPAC::Reset();
    db_.reset();
    if (hadRuntimeDir_)
        qputenv("XDG_RUNTIME_DIR", previousRuntimeDir_);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

void SignedOnCompany::insert(const QString& table, const QList<QStringList>& rows) {
    accpac::schema::insert(*db_, table, rows);
}

void SignedOnCompany::exec(const QString& sql) {
    db_->exec(sql, QStringLiteral("test fixture"));
}

int SignedOnCompany::signOn(const QString& userId) {
    modACCPAC::Reset();
    accpac::SignonRecord record;
    record.database = databasePath_;
    record.userId = userId;
    // The session date is fixed while the sign-on time is the current UTC time.
    record.sessionDate = QDate(2026, 3, 14);
    record.signedOnAt = QDateTime::currentDateTimeUtc();
    // The record is read back for signonId only after both calls, so the ID set during the sign-on
    // becomes the result.
    accpac::signon::openSignon(*db_, record);
    accpac::signon::writeRecord(record);
    return record.signonId;
}

void SignedOnCompany::signOff() {
    modACCPAC::Reset();
    accpac::signon::removeRecord();
}

QString SignedOnCompany::recordPath() const {
    return accpac::signon::recordPath();
}

} // namespace security::testing
