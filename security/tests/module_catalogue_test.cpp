/*
 * Exercises the module catalogue loader against a signed-on sample company, whose modules.dat
 * lives in a temporary folder named by QUORVANE_HOME. Each fixture test signs the company on, logs
 * in through modACCPAC and creates the module, profile and resource tables before ReadModules
 * fills them, along with the selector items. Errors surface through ScriptedDialogs, whose queued
 * answers decide how ReadModules goes on after a bad line, a missing file or a catalogue that is
 * no small regular file. A last test, without the fixture, checks the login's session values and
 * its failures.
 */
#include "platform/testing/env_guard.h"
#include "platform/testing/hostile_files.h"
#include "platform/testing/scripted_dialogs.h"
#include "security/accpac_connection.h"
#include "security/module_catalogue.h"
#include "security/security_tables.h"
#include "security/testing/signed_on_company.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using platform::testing::ScriptedDialogs;
using security::testing::SignedOnCompany;

// Reads one field of each row as text in row-index order, so a whole column compares as a single
// list.
QStringList column(MemoryTable& table, int field) {
    QStringList values;
    for (int row = 0; row < table.rowCount(); ++row)
        values << table.valueAt(row, field).toString();
    return values;
}

// A signed-on sample company and a program folder holding modules.dat.
class CatalogueTest : public ::testing::Test {
protected:
    // The AS0022 rows are application, version, resource ID and description; later expectations
    // show GL's 60A row is left out while GX's resource is kept.
    void SetUp() override {
        company.insert(QStringLiteral("AS0022"),
                       {{QStringLiteral("AS"), QStringLiteral("62A"), QStringLiteral("ASUSERS"),
                         QStringLiteral("Users")},
                        {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("GLACCT"),
                         QStringLiteral("Accounts")},
                        {QStringLiteral("GL"), QStringLiteral("60A"), QStringLiteral("GLOLD"),
                         QStringLiteral("An older version")},
                        {QStringLiteral("GX"), QStringLiteral("65A"), QStringLiteral("GXRSC"),
                         QStringLiteral("Second data set")}});
        // Sign-on comes first because ACCPAC_Login needs the sign-on record; the AccpacLogin test
        // shows a login before it fails.
        company.signOn();
        modACCPAC::ACCPAC_Login();
        ASSERT_TRUE(modACCPAC::SessionOpened())
            << modACCPAC::connection().session.lastError().toStdString();
        // The tables must exist before ReadModules fills them.
        modADO::CreateModules();
        modADO::CreateProfiles();
        modADO::CreateResources();
    }

    // ASSERT in a void helper only returns from the helper, so a failed open leaves the test
    // running without a file; the QFile closes at scope end, so the bytes are on disk before
    // ReadModules reads them.
    void writeModules(const QByteArray& content) {
        QFile file(home.filePath(QStringLiteral("modules.dat")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Declared before homeVariable so the folder exists when QUORVANE_HOME is pointed at it;
    // members are destroyed in reverse, so the variable is restored before the folder is removed.
    QTemporaryDir home;
    platform::testing::EnvGuard homeVariable{"QUORVANE_HOME", home.path()};
    SignedOnCompany company;
    ScriptedDialogs dialogs;
    ModuleChoices selector;
};

TEST_F(CatalogueTest, LoadsNamesSelectorGroupsAndResources) {
    // Fields are trimmed and anything past the second is dropped, so "  GL , General Ledger
    // ,ignored" gives GL and General Ledger.
    writeModules(
        "AS,Administrative Services\r\n  GL , General Ledger ,ignored\r\nAR,Receivables\r\n");
    modADO::ReadModules(selector);
    EXPECT_EQ(dialogs.asked.size(), 0);

    MemoryTable& modules = modADO::moduleTable();
    ASSERT_EQ(modules.rowCount(), 3) << "a final line break adds no row";
    EXPECT_EQ(column(modules, 0),
              (QStringList{QStringLiteral("AS"), QStringLiteral("GL"), QStringLiteral("AR")}));
    EXPECT_EQ(column(modules, 1),
              (QStringList{QStringLiteral("Administrative Services"),
                           QStringLiteral("General Ledger"), QStringLiteral("Receivables")}));
    // Moving to the second row puts GL's record under text(), which pads the name to 60
    // characters.
    modules.moveFirst();
    modules.moveNext();
    EXPECT_EQ(modules.text(1), QStringLiteral("General Ledger").leftJustified(60));

    // "All" and the selector-"00" applications in the company's order.
    EXPECT_EQ(selector.items,
              (QStringList{QStringLiteral("All"), QStringLiteral("AS"), QStringLiteral("GL"),
                           QStringLiteral("AR"), QStringLiteral("AP")}));

    // Only the groups' header records are profiles.
    EXPECT_EQ(column(modADO::profileTable(), 0),
              (QStringList{QStringLiteral("ADMINS"), QStringLiteral("USERS")}));
    // Field 2 of a profile holds the group's description, taken from its header record.
    EXPECT_EQ(
        column(modADO::profileTable(), 2),
        (QStringList{QStringLiteral("System administrators"), QStringLiteral("User maintenance")}));

    // Resources of every active application at its version, "01" selectors too.
    EXPECT_EQ(column(modADO::resourceTable(), 0),
              (QStringList{QStringLiteral("ASUSERS"), QStringLiteral("GLACCT"),
                           QStringLiteral("GXRSC")}));
}

TEST_F(CatalogueTest, BadLinesAndAMissingFileAreReportedAndTheRestLoads) {
    // The second line has no comma, and the last line has no line break but still loads.
    writeModules("AS,Administrative Services\r\nGL General Ledger\r\nAR,Receivables");
    dialogs.answer(platform::Ignore);
    modADO::ReadModules(selector);
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_TRUE(dialogs.asked.front().text.contains(QStringLiteral("Line 2 of modules.dat")));
    EXPECT_EQ(column(modADO::moduleTable(), 0),
              (QStringList{QStringLiteral("AS"), QStringLiteral("AR")}));

    // Removing the file and recreating the table makes the second read start with no rows.
    QFile::remove(home.filePath(QStringLiteral("modules.dat")));
    modADO::CreateModules();
    dialogs.asked.clear();
    dialogs.answer(platform::Ignore);
    ModuleChoices again;
    modADO::ReadModules(again);
    ASSERT_EQ(dialogs.asked.size(), 1);
    // The missing file is reported with error number 53, yet the selector is still filled from the
    // company and the module table stays empty.
    EXPECT_TRUE(dialogs.asked.front().text.contains(QStringLiteral("Error Number: 53")));
    EXPECT_EQ(again.items,
              (QStringList{QStringLiteral("All"), QStringLiteral("AS"), QStringLiteral("GL"),
                           QStringLiteral("AR"), QStringLiteral("AP")}));
    EXPECT_EQ(modADO::moduleTable().rowCount(), 0);
}

TEST_F(CatalogueTest, ACatalogueThatIsNoSmallFileIsRefusedByName) {
    const QString path = home.filePath(QStringLiteral("modules.dat"));
    // Each hostile kind is written at the modules.dat path and answered with Abort; the message
    // must name the path followed by a space and the kind's own text.
    for (const auto& hostile : platform::testing::HostileFiles) {
        SCOPED_TRACE(hostile.name);
        ASSERT_TRUE(platform::testing::makeHostile(hostile.kind, path));
        // Recreated for each kind so rows loaded under one kind cannot count toward the next.
        modADO::CreateModules();
        dialogs.asked.clear();
        dialogs.answer(platform::Abort);
        ModuleChoices choices;
        modADO::ReadModules(choices);
        ASSERT_EQ(dialogs.asked.size(), 1);
        EXPECT_TRUE(dialogs.asked.front().text.contains(QStringLiteral("The module catalogue ") +
                                                        path + QLatin1Char(' ')));
        EXPECT_TRUE(dialogs.asked.front().text.contains(QLatin1String(hostile.says)))
            << dialogs.asked.front().text.toStdString();
        EXPECT_EQ(modADO::moduleTable().rowCount(), 0);
    }
}

TEST_F(CatalogueTest, ModuleListFollowsTheSelector) {
    ModuleChoices choice;
    choice.addItem(QStringLiteral("All"));
    // "All" expands to the active applications in the company's order.
    modADO::BuildModules(choice);
    EXPECT_EQ(modADO::moduleList(), (QStringList{QStringLiteral("AS"), QStringLiteral("GL"),
                                                 QStringLiteral("AR"), QStringLiteral("AP")}));

    // A code that is no active application is passed through as a one-entry list.
    choice.current = QStringLiteral("ZZ"); // not active: taken as it is
    modADO::BuildModules(choice);
    EXPECT_EQ(modADO::moduleList(), (QStringList{QStringLiteral("ZZ")}));
    // BuildModules only sets the list; the security table stays empty, while the counts come from
    // the sample company: 4 modules, 5 users.
    EXPECT_EQ(modADO::securityTable().rowCount(), 0);
    EXPECT_EQ(modADO::CountModules(), 4);
    EXPECT_EQ(modADO::CountUsers(), 5);
}

TEST(AccpacLogin, SessionValuesAndFailures) {
    SignedOnCompany company;
    // Before signOn there is no sign-on record, so the session stays closed and signonId remains
    // 0.
    modACCPAC::ACCPAC_Login();
    EXPECT_FALSE(modACCPAC::SessionOpened()) << "no sign-on record yet";
    EXPECT_EQ(modACCPAC::connection().signonId, 0);

    company.signOn(QStringLiteral("CAROL"));
    modACCPAC::ACCPAC_Login();
    ASSERT_TRUE(modACCPAC::SessionOpened());
    const accpac::Session& session = modACCPAC::connection().session;
    // Signing on as CAROL yields the SAMLTD company, sign-on ID 4242, a local session and a
    // company link that grants ASGROUPS.
    EXPECT_EQ(session.companyId(), QStringLiteral("SAMLTD"));
    EXPECT_EQ(session.userId(), QStringLiteral("CAROL"));
    EXPECT_EQ(modACCPAC::connection().signonId, 4242);
    EXPECT_FALSE(session.remoteConnection());
    EXPECT_TRUE(modACCPAC::connection().companyLink.checkRight(QStringLiteral("ASGROUPS")));

    QFile::remove(company.databasePath());
    // Reset comes before the login so the check sees a fresh attempt against the removed database,
    // not the session opened above.
    modACCPAC::Reset();
    modACCPAC::ACCPAC_Login();
    EXPECT_FALSE(modACCPAC::SessionOpened());
    EXPECT_FALSE(modACCPAC::connection().session.lastError().isEmpty());
}

} // namespace
