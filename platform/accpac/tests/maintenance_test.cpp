/*
 * Tests the user, group and authorisation editors against a small company on each backend. They
 * cover adding, changing and removing records, the rules that refuse edits, and that a refused,
 * conflicting, locked or half-failed edit leaves every row as it was. SetUp fills users (AS0003),
 * group headers and grants (AS0001), resources (AS0022) and authorisations (AS0002). It then opens
 * a second connection for the editors, while the fixture's own connection plays another user
 * editing meanwhile. contents() snapshots every row as text, and fileBytes() adds a hash of the
 * SQLite file, so "unchanged" is a plain comparison.
 */
#include "platform/accpac/auth_maintenance.h"
#include "platform/accpac/group_maintenance.h"
#include "platform/accpac/password.h"
#include "platform/accpac/schema.h"
#include "platform/accpac/user_maintenance.h"
#include "platform/run_error.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>
#include <functional>
#include <gtest/gtest.h>

using namespace accpac;
using accpac::maintenance::Application;
using accpac::testing::ScratchCompany;

namespace {

// Program ID and version pairs, as group lookups take them.
const Application GL65{QStringLiteral("GL"), QStringLiteral("65A")};
const Application AR65{QStringLiteral("AR"), QStringLiteral("65A")};

// A small company; the editors work through a connection of their own, and
// the fixture's connection plays the other user who edits meanwhile.
class MaintenanceTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        company = std::make_unique<ScratchCompany>(GetParam());
        company->addCompany();
        company->insert(
            QStringLiteral("AS0003"),
            {{QStringLiteral("ADMIN"), QStringLiteral("Administrator"), QStringLiteral("")},
             {QStringLiteral("ALICE"), QStringLiteral("Alice Archer"), QStringLiteral("")},
             {QStringLiteral("BOB"), QStringLiteral("Bob Baker"), QStringLiteral("")},
             {QStringLiteral("CAROL"), QStringLiteral("Carol Chen"), QStringLiteral("")}});
        // Each group has one header row with an empty RESOURCEID that carries its description,
        // plus one row per granted resource. Only AS SECADM grants ASGROUPS and ASUSERS: CAROL,
        // its member, may edit, and BOB, who only has GL MANAGER, may not. GL CLERK exists as both
        // 65A and 62A.
        company->insert(QStringLiteral("AS0001"),
                        {{QStringLiteral("AS"), QStringLiteral("62A"), QStringLiteral("SECADM"),
                          QStringLiteral(""), QStringLiteral("Security admins")},
                         {QStringLiteral("AS"), QStringLiteral("62A"), QStringLiteral("SECADM"),
                          QStringLiteral("ASGROUPS"), QStringLiteral("")},
                         {QStringLiteral("AS"), QStringLiteral("62A"), QStringLiteral("SECADM"),
                          QStringLiteral("ASUSERS"), QStringLiteral("")},
                         {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("CLERK"),
                          QStringLiteral(""), QStringLiteral("G/L Clerks")},
                         {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("CLERK"),
                          QStringLiteral("GL0001"), QStringLiteral("")},
                         {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("MANAGER"),
                          QStringLiteral(""), QStringLiteral("G/L Managers")},
                         {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("MANAGER"),
                          QStringLiteral("GL0001"), QStringLiteral("")},
                         {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("MANAGER"),
                          QStringLiteral("GL0002"), QStringLiteral("")},
                         {QStringLiteral("GL"), QStringLiteral("62A"), QStringLiteral("CLERK"),
                          QStringLiteral(""), QStringLiteral("Old clerks")},
                         {QStringLiteral("AR"), QStringLiteral("65A"), QStringLiteral("CLERK"),
                          QStringLiteral(""), QStringLiteral("A/R Clerks")},
                         {QStringLiteral("AR"), QStringLiteral("65A"), QStringLiteral("CLERK"),
                          QStringLiteral("AR0001"), QStringLiteral("")}});
        // GL0003 and AR0002 are granted by no group, so the add and change tests can grant them.
        company->insert(QStringLiteral("AS0022"),
                        {{QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("GL0001"),
                          QStringLiteral("Accounts")},
                         {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("GL0002"),
                          QStringLiteral("Journals")},
                         {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("GL0003"),
                          QStringLiteral("Budgets")},
                         {QStringLiteral("AR"), QStringLiteral("65A"), QStringLiteral("AR0001"),
                          QStringLiteral("Customers")},
                         {QStringLiteral("AR"), QStringLiteral("65A"), QStringLiteral("AR0002"),
                          QStringLiteral("Invoices")}});
        // An authorisation names a program ID and a group ID, with no version. ADMIN has no row
        // here, yet the tests that edit as ADMIN expect no PermissionDenied.
        company->insert(QStringLiteral("AS0002"),
                        {{QStringLiteral("CAROL"), QStringLiteral("AS"), QStringLiteral("SECADM")},
                         {QStringLiteral("ALICE"), QStringLiteral("GL"), QStringLiteral("CLERK")},
                         {QStringLiteral("ALICE"), QStringLiteral("AR"), QStringLiteral("CLERK")},
                         {QStringLiteral("BOB"), QStringLiteral("GL"), QStringLiteral("MANAGER")}});
        // A separate CompanyDatabase, so the editors' statements and transactions never share the
        // fixture's connection.
        own = CompanyDatabase::open(company->address());
    }

    // Every row of every table, as text: what "unchanged" is measured against.
    QString contents() {
        QString out;
        for (const TableDef& t : schema::tables()) {
            QSqlQuery q(company->db().database());
            // Every column is in the ORDER BY, so two snapshots of the same rows are equal however
            // the backend stores them.
            EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY %2")
                                   .arg(t.name, t.columns.join(QStringLiteral(", ")))));
            while (q.next()) {
                out += t.name;
                for (int i = 0; i < t.columns.size(); ++i)
                    out += QLatin1Char('|') + q.value(i).toString();
                out += QLatin1Char('\n');
            }
        }
        return out;
    }
    // The SQLite file's bytes (empty on PostgreSQL).
    QByteArray fileBytes() {
        QFile f(company->address());
        // Only the SHA-256 of the file is kept. On PostgreSQL, or when the file cannot be opened,
        // both snapshots are empty and equal. On SQLite the comparison also catches a write to the
        // file that contents() would not show.
        if (GetParam() != "sqlite" || !f.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
    // Runs sql on the fixture's connection, outside whatever the editors' connection is doing.
    void other(const QString& sql) { company->db().exec(sql, QStringLiteral("other user")); }

    std::unique_ptr<ScratchCompany> company;
    std::shared_ptr<CompanyDatabase> own;
};

// Gives the RunError number an edit throws, or 0 when it succeeds. Any other exception is not
// caught.
int errorOf(const std::function<void()>& edit) {
    try {
        edit();
    } catch (const RunError& e) {
        return e.number();
    }
    return 0;
}

TEST_P(MaintenanceTest, UsersAreAddedChangedAndDeletedWithTheirAuthorisations) {
    UserMaintenance users(own, QStringLiteral("CAROL"));
    ASSERT_TRUE(users.canEdit());
    // add returns the stored record, password hash included, and it must equal what user() reads
    // back.
    const UserRecord erin =
        users.add(QStringLiteral("ERIN"), QStringLiteral("Erin East"), QStringLiteral("s3cret"));
    auto stored = users.user(QStringLiteral("ERIN"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, erin);
    EXPECT_TRUE(verifyPassword(stored->passwordHash, QStringLiteral("s3cret")));
    EXPECT_FALSE(verifyPassword(stored->passwordHash, QStringLiteral("other")));

    // A new name keeps the password; a new password replaces it; an empty one removes it.
    users.change(*stored, QStringLiteral("Erin Eastwood"), std::nullopt);
    // std::nullopt leaves the password alone, so the hash must still be the one add stored.
    stored = users.user(QStringLiteral("ERIN"));
    EXPECT_EQ(stored->userName, QStringLiteral("Erin Eastwood"));
    EXPECT_EQ(stored->passwordHash, erin.passwordHash);
    users.change(*stored, stored->userName, QStringLiteral("n3w"));
    stored = users.user(QStringLiteral("ERIN"));
    EXPECT_TRUE(verifyPassword(stored->passwordHash, QStringLiteral("n3w")));
    // An empty QString, unlike std::nullopt, clears the password.
    users.change(*stored, stored->userName, QString());
    stored = users.user(QStringLiteral("ERIN"));
    EXPECT_FALSE(stored->hasPassword());

    const auto alice = users.user(QStringLiteral("ALICE"));
    // Removing a user also removes their AS0002 rows, which a separate AuthMaintenance checks.
    users.remove(*alice);
    EXPECT_FALSE(users.user(QStringLiteral("ALICE")));
    EXPECT_TRUE(AuthMaintenance(own, QStringLiteral("CAROL"))
                    .authorisations(QStringLiteral("ALICE"))
                    .isEmpty());
    QStringList ids;
    for (const UserRecord& u : users.users())
        ids << u.userId;
    // users() comes back in ascending ID order: ALICE is gone and ERIN added.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("ADMIN"), QStringLiteral("BOB"),
                                QStringLiteral("CAROL"), QStringLiteral("ERIN")}));
}

TEST_P(MaintenanceTest, GroupsAreAddedChangedAndDeleted) {
    GroupMaintenance groups(own, QStringLiteral("CAROL"));
    ASSERT_TRUE(groups.canEdit());
    // AS0001 holds four program and version pairs, AS 62A, GL 65A, GL 62A and AR 65A, which
    // matches this count.
    EXPECT_EQ(groups.applications().size(), 4);
    const GroupRecord added = groups.add({QStringLiteral("GL"),
                                          QStringLiteral("65A"),
                                          QStringLiteral("AUDIT"),
                                          QStringLiteral("Auditors"),
                                          {QStringLiteral("GL0003"), QStringLiteral("GL0001")}});
    EXPECT_EQ(groups.group(GL65, QStringLiteral("AUDIT")), added);
    // The resources were given as GL0003, GL0001 but come back sorted.
    EXPECT_EQ(added.resources, (QStringList{QStringLiteral("GL0001"), QStringLiteral("GL0003")}));

    const GroupRecord changed = groups.change(added, QStringLiteral("Internal auditors"),
                                              {QStringLiteral("GL0002"), QStringLiteral("GL0003")});
    EXPECT_EQ(groups.group(GL65, QStringLiteral("AUDIT")), changed);
    EXPECT_EQ(changed.resources, (QStringList{QStringLiteral("GL0002"), QStringLiteral("GL0003")}));

    groups.remove(changed);
    EXPECT_FALSE(groups.group(GL65, QStringLiteral("AUDIT")));
    QStringList ids;
    for (const GroupRecord& g : groups.groups(GL65))
        ids << g.profileId + QLatin1Char(':') + g.resources.join(QLatin1Char(','));
    // After the removal only the two 65A groups from SetUp remain, each listed with its resources
    // joined.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("CLERK:GL0001"),
                                QStringLiteral("MANAGER:GL0001,GL0002")}));
}

TEST_P(MaintenanceTest, DeletingAGroupInUseSaysSoOrRemovesItsAuthorisations) {
    GroupMaintenance groups(own, QStringLiteral("ADMIN"));
    // Another version of GL CLERK remains, so ALICE's authorisation still has a group.
    EXPECT_TRUE(groups.usersLeftWithout(*groups.group(GL65, QStringLiteral("CLERK"))).isEmpty());

    const GroupRecord manager = *groups.group(GL65, QStringLiteral("MANAGER"));
    // BOB's only authorisation is GL MANAGER, and no other version of that group exists, so
    // deleting it would leave him without one.
    EXPECT_EQ(groups.usersLeftWithout(manager), QStringList{QStringLiteral("BOB")});
    const QString before = contents();
    try {
        // Without a list of users whose authorisations go too, remove refuses with GroupInUse,
        // names the user and writes nothing.
        groups.remove(manager);
        FAIL() << "a group in use was deleted";
    } catch (const RunError& e) {
        EXPECT_EQ(e.number(), err::GroupInUse);
        EXPECT_TRUE(e.description().contains(QLatin1String("BOB")))
            << e.description().toStdString();
    }
    EXPECT_EQ(contents(), before);

    // A list that also names CAROL, who holds no GL MANAGER authorisation, is refused as
    // RecordConflict and writes nothing.
    EXPECT_EQ(errorOf([&] {
                  groups.remove(manager, {QStringLiteral("BOB"), QStringLiteral("CAROL")});
              }),
              err::RecordConflict);
    EXPECT_EQ(contents(), before);
    // With the list matching usersLeftWithout, the group and BOB's authorisation are removed
    // together.
    groups.remove(manager, {QStringLiteral("BOB")});
    EXPECT_FALSE(groups.group(GL65, QStringLiteral("MANAGER")));
    EXPECT_TRUE(AuthMaintenance(own, QStringLiteral("ADMIN"))
                    .authorisations(QStringLiteral("BOB"))
                    .isEmpty());
}

TEST_P(MaintenanceTest, AuthorisationsAreAddedChangedAndRemoved) {
    AuthMaintenance auths(own, QStringLiteral("CAROL"));
    ASSERT_TRUE(auths.canEdit());
    const auto alice = auths.authorisations(QStringLiteral("ALICE"));
    // Authorisations come back sorted by program ID, AR before GL.
    EXPECT_EQ(alice, (QList<Authorisation>{{QStringLiteral("AR"), QStringLiteral("CLERK")},
                                           {QStringLiteral("GL"), QStringLiteral("CLERK")}}));
    // Remove AR CLERK, change GL CLERK to GL MANAGER, add AS SECADM.
    const QList<Authorisation> wanted{{QStringLiteral("GL"), QStringLiteral("MANAGER")},
                                      {QStringLiteral("AS"), QStringLiteral("SECADM")}};
    // save takes the list read earlier as well as the wanted one, and returns what is stored,
    // sorted with AS before GL. The race test below shows it compares the earlier list with the
    // rows.
    EXPECT_EQ(auths.save(QStringLiteral("ALICE"), alice, wanted),
              (QList<Authorisation>{{QStringLiteral("AS"), QStringLiteral("SECADM")},
                                    {QStringLiteral("GL"), QStringLiteral("MANAGER")}}));
    EXPECT_EQ(auths.authorisations(QStringLiteral("ALICE")),
              (QList<Authorisation>{{QStringLiteral("AS"), QStringLiteral("SECADM")},
                                    {QStringLiteral("GL"), QStringLiteral("MANAGER")}}));
    // Only the GL 65A groups are listed, as ID and description, so the 62A CLERK is left out.
    EXPECT_EQ(auths.groups(GL65),
              (QList<QStringList>{{QStringLiteral("CLERK"), QStringLiteral("G/L Clerks")},
                                  {QStringLiteral("MANAGER"), QStringLiteral("G/L Managers")}}));
}

// Revocations of several users go in one transaction; one already gone is
// reported, not an error, and revoking again removes nothing more.
TEST_P(MaintenanceTest, AuthorisationsOfSeveralUsersAreRevokedTogether) {
    AuthMaintenance auths(own, QStringLiteral("CAROL"));
    const QList<std::pair<QString, Authorisation>> revocations{
        {QStringLiteral("ALICE"), {QStringLiteral("AR"), QStringLiteral("CLERK")}},
        {QStringLiteral("ALICE"), {QStringLiteral("GL"), QStringLiteral("MANAGER")}},
        {QStringLiteral("NOBODY"), {QStringLiteral("GL"), QStringLiteral("CLERK")}},
        {QStringLiteral("ALICE"), {QStringLiteral("GL"), QStringLiteral("CLERK")}}};
    // Results pair with the input in order. AR CLERK exists, so true. ALICE never had GL MANAGER.
    // NOBODY is not a user. GL CLERK exists, so true.
    EXPECT_EQ(auths.revoke(revocations), (QList<bool>{true, false, false, true}));
    EXPECT_TRUE(auths.authorisations(QStringLiteral("ALICE")).isEmpty());
    EXPECT_EQ(auths.revoke(revocations), (QList<bool>{false, false, false, false}));

    const auto before = contents();
    // BOB lacks the rights, so the batch is refused with PermissionDenied, although it would
    // remove nothing.
    EXPECT_EQ(errorOf([&] { AuthMaintenance(own, QStringLiteral("BOB")).revoke(revocations); }),
              err::PermissionDenied);
    EXPECT_EQ(contents(), before);
}

TEST_P(MaintenanceTest, RejectedEditsLeaveTheDatabaseUnchanged) {
    // The editors acting as CAROL hold the SECADM rights; those acting as BOB hold neither ASUSERS
    // nor ASGROUPS.
    UserMaintenance users(own, QStringLiteral("CAROL"));
    GroupMaintenance groups(own, QStringLiteral("CAROL"));
    AuthMaintenance auths(own, QStringLiteral("CAROL"));
    UserMaintenance usersWithoutRight(own, QStringLiteral("BOB"));
    GroupMaintenance groupsWithoutRight(own, QStringLiteral("BOB"));
    AuthMaintenance authsWithoutRight(own, QStringLiteral("BOB"));
    const UserRecord admin = *users.user(QStringLiteral("ADMIN"));
    const UserRecord alice = *users.user(QStringLiteral("ALICE"));
    const UserRecord carol = *users.user(QStringLiteral("CAROL"));
    const GroupRecord clerk = *groups.group(GL65, QStringLiteral("CLERK"));
    const auto aliceAuths = auths.authorisations(QStringLiteral("ALICE"));
    auto group = [](const QString& app, const QString& id, QStringList resources) {
        // Every group built here is version 65A with description x; only the application, ID and
        // resources vary.
        return GroupRecord{app, QStringLiteral("65A"), id, QStringLiteral("x"), resources};
    };
    auto authsOf = [&](const QString& user, QList<Authorisation> wanted) {
        // user and wanted are copied because the edit runs after this lambda returns. Each edit
        // reads the current authorisations itself, so only the wanted list can make it fail.
        return [&, user, wanted] { auths.save(user, auths.authorisations(user), wanted); };
    };
    // 61 characters, refused below as a user name.
    const QString tooLong(61, QLatin1Char('n'));
    struct Case {
        const char* what;
        std::function<void()> edit;
        int error;
    };
    const Case cases[] = {
        {"lower-case user ID",
         [&] { users.add(QStringLiteral("erin"), QStringLiteral("Erin"), QStringLiteral("")); },
         err::InvalidEntry},
        {"user ID too long",
         [&] {
             // Nine characters, refused as a user ID.
             users.add(QStringLiteral("ABCDEFGHI"), QStringLiteral("Long"), QStringLiteral(""));
         },
         err::InvalidEntry},
        {"user ID with a blank",
         [&] { users.add(QStringLiteral("ER IN"), QStringLiteral("Erin"), QStringLiteral("")); },
         err::InvalidEntry},
        {"existing user",
         [&] { users.add(QStringLiteral("ALICE"), QStringLiteral("Again"), QStringLiteral("pw")); },
         err::InvalidEntry},
        {"user name too long", [&] { users.change(alice, tooLong, std::nullopt); },
         err::InvalidEntry},
        {"delete ADMIN", [&] { users.remove(admin); }, err::InvalidEntry},
        {"rename ADMIN", [&] { users.change(admin, QStringLiteral("Root"), std::nullopt); },
         err::InvalidEntry},
        {"ADMIN's password by another",
         [&] { users.change(admin, admin.userName, QStringLiteral("x")); }, err::InvalidEntry},
        {"delete oneself", [&] { users.remove(carol); }, err::InvalidEntry},
        {"no ASUSERS",
         [&] {
             // BOB has no ASUSERS right, so even a valid add is refused with PermissionDenied.
             usersWithoutRight.add(QStringLiteral("ERIN"), QStringLiteral("Erin"),
                                   QStringLiteral(""));
         },
         err::PermissionDenied},
        {"group of an unknown application",
         [&] { groups.add(group(QStringLiteral("ZZ"), QStringLiteral("NEW"), {})); },
         err::InvalidEntry},
        {"lower-case group ID",
         [&] { groups.add(group(QStringLiteral("GL"), QStringLiteral("new"), {})); },
         err::InvalidEntry},
        {"group ID too long",
         [&] { groups.add(group(QStringLiteral("GL"), QStringLiteral("ABCDEFGHIJK"), {})); },
         err::InvalidEntry},
        {"existing group",
         [&] { groups.add(group(QStringLiteral("GL"), QStringLiteral("CLERK"), {})); },
         err::InvalidEntry},
        {"resource not of the application",
         [&] {
             // AR0001 belongs to AR, so a GL group may not grant it.
             groups.add(
                 group(QStringLiteral("GL"), QStringLiteral("NEW"), {QStringLiteral("AR0001")}));
         },
         err::InvalidEntry},
        {"resource granted twice",
         [&] {
             // The duplicate GL0002 makes the change invalid even though both resources exist.
             groups.change(
                 clerk, QStringLiteral("x"),
                 {QStringLiteral("GL0001"), QStringLiteral("GL0002"), QStringLiteral("GL0002")});
         },
         err::InvalidEntry},
        {"no ASGROUPS", [&] { groupsWithoutRight.change(clerk, QStringLiteral("x"), {}); },
         err::PermissionDenied},
        {"group in use", [&] { groups.remove(*groups.group(AR65, QStringLiteral("CLERK"))); },
         err::GroupInUse},
        {"authorisation to an unknown group",
         authsOf(QStringLiteral("ALICE"), {{QStringLiteral("GL"), QStringLiteral("NOSUCH")}}),
         err::InvalidEntry},
        {"authorisation to a group the application lacks",
         authsOf(QStringLiteral("BOB"), {{QStringLiteral("GX"), QStringLiteral("CLERK")}}),
         err::InvalidEntry},
        {"authorisation to an unknown application",
         authsOf(QStringLiteral("BOB"), {{QStringLiteral("ZZ"), QStringLiteral("CLERK")}}),
         err::InvalidEntry},
        {"authorisation listed twice",
         authsOf(QStringLiteral("BOB"), {{QStringLiteral("GL"), QStringLiteral("CLERK")},
                                         {QStringLiteral("GL"), QStringLiteral("CLERK")}}),
         err::InvalidEntry},
        {"authorisations of an unknown user",
         [&] {
             auths.save(QStringLiteral("NOBODY"), {},
                        {{QStringLiteral("GL"), QStringLiteral("CLERK")}});
         },
         err::InvalidEntry},
        {"no ASGROUPS for authorisations",
         [&] { authsWithoutRight.save(QStringLiteral("ALICE"), aliceAuths, {}); },
         err::PermissionDenied},
    };
    // Every case is compared with the same snapshot, so a case that did write would also show in
    // every later case.
    const QString before = contents();
    const QByteArray bytes = fileBytes();
    for (const Case& c : cases) {
        // The << c.what names the failing case, since all cases share one loop.
        EXPECT_EQ(errorOf(c.edit), c.error) << c.what;
        EXPECT_EQ(contents(), before) << c.what;
        EXPECT_EQ(fileBytes(), bytes) << c.what;
    }
}

// The three editors on the editors' own connection.
struct Editors {
    UserMaintenance users;
    GroupMaintenance groups;
    AuthMaintenance auths;
};

TEST_P(MaintenanceTest, AnEditRacingAnotherConnectionIsAConflictNotALostUpdate) {
    using Edit = std::function<void()>;
    struct Case {
        const char* what;
        // One editor of each kind, all acting as the same user on the editors' connection.
        std::function<Edit(Editors&)> read; // reads the record, returns the edit of it
        const char* otherEdit;
    };
    const Case cases[] = {
        {"user renamed meanwhile",
         [](Editors& e) -> Edit {
             const UserRecord bob = *e.users.user(QStringLiteral("BOB"));
             // bob is copied into the edit. e is captured by reference, which holds because
             // editors lives until the edit has run.
             return
                 [&e, bob] { e.users.change(bob, QStringLiteral("Robert Baker"), std::nullopt); };
         },
         "UPDATE AS0003 SET USERNAME = 'Bobby' WHERE USERID = 'BOB'"},
        {"user's password set meanwhile",
         [](Editors& e) -> Edit {
             const UserRecord bob = *e.users.user(QStringLiteral("BOB"));
             // Deleting must still notice that the password hash changed since bob was read.
             return [&e, bob] { e.users.remove(bob); };
         },
         "UPDATE AS0003 SET PASSWORDHASH = 'x' WHERE USERID = 'BOB'"},
        {"user deleted meanwhile",
         [](Editors& e) -> Edit {
             const UserRecord bob = *e.users.user(QStringLiteral("BOB"));
             // The row is gone by the time the change runs, which must be a conflict, not an
             // insert or a silent no-op.
             return [&e, bob] { e.users.change(bob, QStringLiteral("Robert"), std::nullopt); };
         },
         "DELETE FROM AS0003 WHERE USERID = 'BOB'"},
        {"resource granted meanwhile",
         [](Editors& e) -> Edit {
             const GroupRecord clerk = *e.groups.group(GL65, QStringLiteral("CLERK"));
             // The change passes the resources it read, so the GL0003 grant added meanwhile must
             // cause a conflict rather than be removed.
             return
                 [&e, clerk] { e.groups.change(clerk, QStringLiteral("Clerks"), clerk.resources); };
         },
         "INSERT INTO AS0001 VALUES ('GL', '65A', 'CLERK', 'GL0003', '')"},
        {"group described meanwhile",
         [](Editors& e) -> Edit {
             const GroupRecord clerk = *e.groups.group(GL65, QStringLiteral("CLERK"));
             // Only the description changed meanwhile, but remove must still refuse.
             return [&e, clerk] { e.groups.remove(clerk); };
         },
         "UPDATE AS0001 SET PROFDESC = 'Clerks' WHERE PGMID = 'GL' AND PGMVER = '65A' AND "
         "PROFILEID = 'CLERK' AND RESOURCEID = ''"},
        {"authorisation added meanwhile",
         [](Editors& e) -> Edit {
             const auto bob = e.auths.authorisations(QStringLiteral("BOB"));
             // Saving an empty list over the list read earlier would drop the AR CLERK row added
             // meanwhile.
             return [&e, bob] { e.auths.save(QStringLiteral("BOB"), bob, {}); };
         },
         "INSERT INTO AS0002 VALUES ('BOB', 'AR', 'CLERK')"},
    };
    for (const Case& c : cases) {
        // Reassigning company and own in SetUp drops the previous scratch company, so each race
        // starts clean.
        SetUp(); // a fresh company for each race
        const QString admin = QStringLiteral("ADMIN");
        Editors editors{UserMaintenance(own, admin), GroupMaintenance(own, admin),
                        AuthMaintenance(own, admin)};
        // The record is read before the other connection edits, so it is stale when edit runs.
        const Edit edit = c.read(editors);
        other(QString::fromLatin1(c.otherEdit));
        const QString afterOther = contents();
        try {
            edit();
            ADD_FAILURE() << c.what << ": the edit overwrote the other one";
        } catch (const RunError& e) {
            EXPECT_EQ(e.number(), err::RecordConflict) << c.what;
            EXPECT_TRUE(e.description().contains(QLatin1String("someone else"))) << c.what;
        }
        // The other connection's edit must be the only change.
        EXPECT_EQ(contents(), afterOther) << c.what;
    }
}

TEST_P(MaintenanceTest, ARecordLockedByAnotherConnectionGivesAMessageAndWritesNothing) {
    UserMaintenance users(own, QStringLiteral("ADMIN"));
    const UserRecord bob = *users.user(QStringLiteral("BOB"));
    const QString before = contents();
    // The open transaction keeps BOB's row locked on the other connection until the ROLLBACK, so
    // the change must fail with DatabaseLocked.
    other(QStringLiteral("BEGIN"));
    other(QStringLiteral("UPDATE AS0003 SET USERNAME = 'Bobby' WHERE USERID = 'BOB'"));
    try {
        users.change(bob, QStringLiteral("Robert"), std::nullopt);
        ADD_FAILURE() << "the change went through a lock";
    } catch (const RunError& e) {
        EXPECT_EQ(e.number(), err::DatabaseLocked);
        EXPECT_TRUE(e.description().contains(QLatin1String("try again")))
            << e.description().toStdString();
    }
    // Rolling back releases the lock and undoes Bobby, so the rows must match the snapshot taken
    // before BEGIN.
    other(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(contents(), before);
}

TEST_P(MaintenanceTest, AFailureHalfwayWritesNothing) {
    // A trigger refuses one insert of the change, after other rows were written.
    if (GetParam() == "sqlite") {
        // RAISE(ABORT) fails the insert of a GL0003 grant while leaving any earlier inserts in
        // place.
        other(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON AS0001 WHEN NEW.RESOURCEID = 'GL0003' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    } else {
        // PostgreSQL triggers call a function, so the refusal is written as a PL/pgSQL function
        // first.
        other(QStringLiteral(
            "CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.RESOURCEID = 'GL0003' "
            "THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
        other(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON AS0001 FOR EACH ROW EXECUTE FUNCTION "
            "refuse()"));
    }
    GroupMaintenance groups(own, QStringLiteral("ADMIN"));
    const GroupRecord manager = *groups.group(GL65, QStringLiteral("MANAGER"));
    const QString before = contents();
    // The description and the removed grant are written before the refused insert.
    EXPECT_EQ(errorOf([&] {
                  // The trigger's refusal surfaces as DatabaseFailure, and every write made before
                  // it must be rolled back.
                  groups.change(manager, QStringLiteral("Managers"), {QStringLiteral("GL0003")});
              }),
              err::DatabaseFailure);
    EXPECT_EQ(contents(), before);
}

// Runs each test once per backend, naming each instance after the backend string.
INSTANTIATE_TEST_SUITE_P(Backends, MaintenanceTest,
                         ::testing::ValuesIn(accpac::testing::backends()),
                         [](const auto& info) { return info.param; });

} // namespace
