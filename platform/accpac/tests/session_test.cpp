/*
 * Runs, against each backend from backends(), the path from a sign-on to a joined session:
 * recordSignon writes the sign-on into the scratch company through openSignon, which fills in the
 * record's sign-on ID and token, then saves that record as JSON at path, and join reads it back
 * through a fresh SessionManager. A join only finds something after a sign-on has been recorded,
 * so each test records before joining. SetUp fills AS0003 with five users, AS0001 with group rows
 * and the resources they grant, and AS0002 with which user holds which group, and these rows
 * decide the right checks. Other tests cover active applications, views, forged or ended records,
 * a company without SIGNONS, and the reasons an open fails.
 */
#include "platform/accpac/password.h"
#include "platform/accpac/schema.h"
#include "platform/accpac/session.h"
#include "platform/accpac/signon_record.h"
#include "platform/accpac/signon_table.h"
#include "platform/run_error.h"
#include "test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace accpac;
using accpac::testing::ScratchCompany;

namespace {

class SessionTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        company = std::make_unique<ScratchCompany>(GetParam());
        company->addCompany(QStringLiteral("SAMLTD"));
        // Five users; ADMIN, CLERK, SUPER, GLONLY and NOBODY are the ones the right checks below
        // go through.
        company->insert(
            QStringLiteral("AS0003"),
            {{QStringLiteral("ADMIN"), QStringLiteral("Administrator"), QStringLiteral("")},
             {QStringLiteral("CLERK"), QStringLiteral("Only users"), QStringLiteral("")},
             {QStringLiteral("SUPER"), QStringLiteral("Both rights"), QStringLiteral("")},
             {QStringLiteral("GLONLY"), QStringLiteral("Right in the wrong module"),
              QStringLiteral("")},
             {QStringLiteral("NOBODY"), QStringLiteral("No authorisation"), QStringLiteral("")}});
        // Rows with an empty resource name a group; the others grant a resource to it: USERADM
        // gives ASUSERS, SECADM gives ASUSERS and ASGROUPS under AS, and a GL SECADM row gives
        // ASGROUPS under GL only.
        company->insert(QStringLiteral("AS0001"),
                        {{QStringLiteral("AS"), QStringLiteral("62A"), QStringLiteral("USERADM"),
                          QStringLiteral(""), QStringLiteral("User admins")},
                         {QStringLiteral("AS"), QStringLiteral("62A"), QStringLiteral("USERADM"),
                          QStringLiteral("ASUSERS"), QStringLiteral("")},
                         {QStringLiteral("AS"), QStringLiteral("62A"), QStringLiteral("SECADM"),
                          QStringLiteral(""), QStringLiteral("Security admins")},
                         {QStringLiteral("AS"), QStringLiteral("62A"), QStringLiteral("SECADM"),
                          QStringLiteral("ASUSERS"), QStringLiteral("")},
                         {QStringLiteral("AS"), QStringLiteral("62A"), QStringLiteral("SECADM"),
                          QStringLiteral("ASGROUPS"), QStringLiteral("")},
                         {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("SECADM"),
                          QStringLiteral("ASGROUPS"), QStringLiteral("")}});
        // CLERK gets AS USERADM, SUPER AS SECADM, GLONLY the GL SECADM group; NOBODY and ADMIN get
        // no row.
        company->insert(
            QStringLiteral("AS0002"),
            {{QStringLiteral("CLERK"), QStringLiteral("AS"), QStringLiteral("USERADM")},
             {QStringLiteral("SUPER"), QStringLiteral("AS"), QStringLiteral("SECADM")},
             {QStringLiteral("GLONLY"), QStringLiteral("GL"), QStringLiteral("SECADM")}});
        record.database = company->address();
        record.userId = QStringLiteral("ADMIN");
        // A fixed date, so the joined session's date can be checked exactly.
        record.sessionDate = QDate(2026, 3, 14);
        record.signedOnAt = QDateTime::currentDateTimeUtc();
        // The record file lives inside the temporary directory, removed with the fixture.
        path = runtime.filePath(QStringLiteral("accpac/signon.json"));
    }

    // A new manager per call keeps no state between joins. signonId is in and out: 0 joins the
    // sign-on in the record and returns its ID; a nonzero ID that is not that sign-on joins
    // nothing and comes back 0.
    Session join(int& signonId) {
        SessionManager manager;
        manager.setRecordPath(path);
        Session session;
        manager.createSession(QString(), signonId, session);
        return session;
    }

    // As accpac-signon does: the sign-on recorded in the company, then its record.
    void recordSignon(const char* user) {
        // Only the user changes; the database, date and time set in SetUp are shared by every
        // sign-on of the fixture.
        record.userId = QString::fromLatin1(user);
        signon::openSignon(company->db(), record);
        signon::writeRecord(record, path);
    }

    Session signOn(const char* user) {
        recordSignon(user);
        int id = 0;
        return join(id);
    }

    QTemporaryDir runtime;
    QString path;
    SignonRecord record;
    std::unique_ptr<ScratchCompany> company;
};

TEST_P(SessionTest, JoinsTheSignonAndReportsTheCompany) {
    recordSignon("ADMIN");
    int id = 0;
    const Session s = join(id);
    ASSERT_TRUE(s.isOpened()) << s.lastError().toStdString();
    EXPECT_GT(record.signonId, 0);
    EXPECT_EQ(id, record.signonId);
    EXPECT_EQ(s.signonId(), record.signonId);
    EXPECT_EQ(s.companyId(), QStringLiteral("SAMLTD"));
    EXPECT_EQ(s.companyName(), QStringLiteral("Sample Company Ltd."));
    EXPECT_EQ(s.userId(), QStringLiteral("ADMIN"));
    EXPECT_EQ(s.sessionDate(), QDate(2026, 3, 14));
    EXPECT_EQ(s.appVersion(), QStringLiteral("6.5A"));
    EXPECT_EQ(s.productSeries(), 1);
    EXPECT_EQ(s.databaseSeries(), 2);
    EXPECT_EQ(s.programsPath(), QStringLiteral("/opt/accpac/programs"));
    EXPECT_EQ(s.sharedDataPath(), QStringLiteral("/srv/accpac/shared"));
    EXPECT_FALSE(s.remoteConnection()); // a file, or a server on 127.0.0.1
    EXPECT_EQ(s.serverName(), QString());
    EXPECT_TRUE(s.lastError().isEmpty());

    // A sign-on ID that is not the open one joins nothing.
    int other = record.signonId == 1 ? 2 : record.signonId - 1;
    EXPECT_FALSE(join(other).isOpened());
    EXPECT_EQ(other, 0);
}

TEST_P(SessionTest, ActiveApplicationsByIndexAndByCode) {
    const DBLink link = signOn("ADMIN").openDBLink(DBLinkType::Company, 0);
    // Four applications, in the order AS, GL, AR, GX.
    ASSERT_EQ(link.activeApplicationCount(), 4);
    QStringList codes;
    for (int i = 0; i < link.activeApplicationCount(); ++i)
        codes << link.activeApplication(i).appId;
    EXPECT_EQ(codes, (QStringList{QStringLiteral("AS"), QStringLiteral("GL"), QStringLiteral("AR"),
                                  QStringLiteral("GX")}));
    const ActiveApplication& gx = link.activeApplication(QStringLiteral("GX"));
    EXPECT_EQ(gx.appVersion, QStringLiteral("65A"));
    EXPECT_EQ(gx.pgmId, QStringLiteral("GX"));
    EXPECT_EQ(gx.selector, QStringLiteral("01"));
    // Index 4 is one past the end and -1 before the start; lookup by code is case-sensitive, so
    // "gl" fails although "GL" is active.
    EXPECT_THROW(link.activeApplication(4), RunError);
    EXPECT_THROW(link.activeApplication(-1), RunError);
    EXPECT_THROW(link.activeApplication(QStringLiteral("gl")), RunError);
}

TEST_P(SessionTest, RightCheckFollowsTheAsGroups) {
    struct Case {
        const char* user;
        bool users;
        bool groups;
    };
    // GLONLY gets nothing because its SECADM group is under GL, and the resources are checked
    // under AS.
    const Case cases[] = {{"ADMIN", true, true},
                          {"CLERK", true, false},
                          {"SUPER", true, true},
                          {"GLONLY", false, false},
                          {"NOBODY", false, false}};
    for (const auto& c : cases) {
        const Session s = signOn(c.user);
        ASSERT_TRUE(s.isOpened()) << s.lastError().toStdString();
        const DBLink link = s.openDBLink(DBLinkType::Company, 0);
        EXPECT_EQ(link.checkRight(QStringLiteral("ASUSERS")), c.users) << c.user;
        EXPECT_EQ(link.checkRight(QStringLiteral("ASGROUPS")), c.groups) << c.user;
        // Only ADMIN holds a resource that no group grants.
        const bool admin = std::string(c.user) == "ADMIN";
        EXPECT_EQ(link.checkRight(QStringLiteral("' OR ''='")), admin) << c.user;
    }
}

TEST_P(SessionTest, ViewsOpenOnTheViewLink) {
    const DBLink views = signOn("ADMIN").openDBLink(DBLinkType::Views, 0);
    // AS0003 holds the five users from SetUp; the cap of 100 ends the loop even if fetch never
    // returns false.
    View users = views.openView(QStringLiteral("AS0003"));
    int count = 0;
    while (count < 100 && users.fetch())
        ++count;
    EXPECT_EQ(count, 5);
}

TEST_P(SessionTest, UnknownUserIsNotOpened) {
    // GHOST has no AS0003 row; the error must name the user, and a link on the unopened session
    // throws.
    const Session s = signOn("GHOST");
    EXPECT_FALSE(s.isOpened());
    EXPECT_TRUE(s.lastError().contains(QStringLiteral("GHOST")));
    EXPECT_THROW(s.openDBLink(DBLinkType::Company, 0), RunError);
}

// A record is only as good as its token: a sign-on ID and token made up, a
// token changed or moved to another user, and a sign-on that was ended join
// nothing; two sign-ons stand side by side.
TEST_P(SessionTest, OnlyTheTokenOfAnOpenSignonJoins) {
    recordSignon("CLERK");
    const SignonRecord clerk = record;
    struct Forgery {
        const char* name;
        std::function<void(SignonRecord&)> change;
    };
    // Each forgery changes one thing in the clerk's true record; the first also uses another
    // sign-on ID with a fresh token.
    const Forgery forgeries[] = {
        {"made up",
         [](SignonRecord& r) {
             r.userId = QStringLiteral("ADMIN");
             r.signonId = r.signonId == 1 ? 2 : r.signonId - 1;
             r.token = newToken();
         }},
        {"another token", [](SignonRecord& r) { r.token = newToken(); }},
        {"the clerk's token for ADMIN",
         [](SignonRecord& r) { r.userId = QStringLiteral("ADMIN"); }},
        // The session date is shown and logged as the company's: bound to the token.
        {"another session date",
         [](SignonRecord& r) { r.sessionDate = r.sessionDate.addDays(-1); }},
        {"another time of sign-on",
         [](SignonRecord& r) { r.signedOnAt = r.signedOnAt.addSecs(-3600); }},
    };
    for (const Forgery& f : forgeries) {
        // A fresh copy each time, so forgeries don't add up.
        SignonRecord forged = clerk;
        f.change(forged);
        signon::writeRecord(forged, path);
        int id = 0;
        const Session s = join(id);
        EXPECT_FALSE(s.isOpened()) << f.name;
        EXPECT_EQ(id, 0) << f.name;
        EXPECT_TRUE(s.lastError().contains(QStringLiteral("is not open")))
            << f.name << ": " << s.lastError().toStdString();
    }

    // signOn overwrites both the file and record with ADMIN's; writing the clerk's record back
    // still joins CLERK, so both sign-ons are open at once.
    const Session admin = signOn("ADMIN");
    EXPECT_EQ(admin.userId(), QStringLiteral("ADMIN"));
    signon::writeRecord(clerk, path);
    int id = 0;
    EXPECT_EQ(join(id).userId(), QStringLiteral("CLERK"));

    // Ending takes the token: a wrong one ends nothing.
    SignonRecord wrong = clerk;
    wrong.token = newToken();
    EXPECT_FALSE(signon::closeSignon(company->db(), wrong));
    EXPECT_TRUE(signon::closeSignon(company->db(), clerk));
    // A sign-on that is already ended cannot be ended twice.
    EXPECT_FALSE(signon::closeSignon(company->db(), clerk));
    EXPECT_FALSE(join(id).isOpened());
    // record was last set by signOn("ADMIN").
    signon::writeRecord(record, path); // ADMIN's, still open
    EXPECT_EQ(join(id).userId(), QStringLiteral("ADMIN"));
}

// A company made before sign-ons were recorded: no record joins until someone
// signs on, which gives the company its table.
TEST_P(SessionTest, AnOlderCompanyGainsTheSignonTableAtSignon) {
    // Drops the table so the company looks like one made before sign-ons were recorded.
    company->db().exec(QStringLiteral("DROP TABLE SIGNONS"), QStringLiteral("test"));
    record.userId = QStringLiteral("ADMIN");
    // An invented ID and token; the join must fail without creating SIGNONS.
    record.signonId = 99;
    record.token = newToken();
    signon::writeRecord(record, path);
    int id = 0;
    EXPECT_TRUE(join(id).lastError().contains(QStringLiteral("is not open")));
    EXPECT_FALSE(schema::hasTable(company->db(), QStringLiteral("SIGNONS")))
        << "joining changes nothing";

    // openSignon inside signOn creates the missing table.
    EXPECT_TRUE(signOn("ADMIN").isOpened());
    EXPECT_TRUE(schema::hasTable(company->db(), QStringLiteral("SIGNONS")));
}

INSTANTIATE_TEST_SUITE_P(Backends, SessionTest, ::testing::ValuesIn(accpac::testing::backends()));

// Failures of the sign-on itself: the session is not opened and says why.
TEST(SessionManager, NotOpenedWithAReason) {
    QTemporaryDir runtime;
    const QString path = runtime.filePath(QStringLiteral("accpac/signon.json"));
    SessionManager manager;
    manager.setRecordPath(path);
    // The manager's own identity before any session is made.
    EXPECT_EQ(manager.appId(), QStringLiteral("CS"));
    EXPECT_EQ(manager.appVersion(), QStringLiteral("62A"));
    EXPECT_EQ(manager.programName(), QStringLiteral("CS0001"));
    // Each attempt starts with ID 0 and a new session, checks it stays closed and 0, and hands
    // back the reason.
    auto attempt = [&] {
        int id = 0;
        Session s;
        manager.createSession(QString(), id, s);
        EXPECT_FALSE(s.isOpened());
        EXPECT_EQ(id, 0);
        return s.lastError();
    };

    // No record has been written at path yet.
    EXPECT_TRUE(attempt().contains(QStringLiteral("no ACCPAC sign-on")));

    SignonRecord r;
    r.userId = QStringLiteral("ADMIN");
    r.sessionDate = QDate(2026, 1, 2);
    r.signonId = 5;
    r.token = newToken();
    r.database = runtime.filePath(QStringLiteral("deleted.sqlite"));
    signon::writeRecord(r, path);
    EXPECT_TRUE(attempt().contains(QStringLiteral("does not exist")));
    // The failed open must not create the missing database file.
    EXPECT_FALSE(QFile::exists(r.database));

    r.database = runtime.filePath(QStringLiteral("corrupt.sqlite"));
    QFile corrupt(r.database);
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    // 4096 bytes of one repeated value, which no backend can read as a company.
    corrupt.write(QByteArray(4096, '\x7f'));
    corrupt.close();
    signon::writeRecord(r, path);
    EXPECT_TRUE(attempt().contains(QStringLiteral("not a company database")));

    // 0660 gives the record file's group read and write; the manager refuses a record others can
    // reach, and the record holds the token.
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0660), 0);
    EXPECT_TRUE(attempt().contains(QStringLiteral("other users")));
}

} // namespace
