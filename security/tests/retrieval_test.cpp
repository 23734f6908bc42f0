/*
 * Drives modADO::FillSecurity, which builds the user-by-resource security matrix, through a
 * RecordingHost that stands in for the window and records progress, panel text, output and summary
 * calls. SetUp writes a five-application modules.dat, loads group records (AS0001), user-to-group
 * links (AS0002) and resources (AS0022), signs on, creates the security and catalogue tables and
 * reads the catalogue before any retrieval. The matrix() helper flattens each table row so results
 * compare against FullMatrix, the default range's expected rows. Tests cover range and module
 * narrowing, code-point ordering, the Ignore, Retry and Abort answers to failing records, the
 * filters left on the catalogue tables, CSV streaming and filter quoting.
 */
#include "platform/testing/env_guard.h"
#include "platform/testing/scripted_dialogs.h"
#include "security/accpac_connection.h"
#include "security/matrix_csv.h"
#include "security/module_catalogue.h"
#include "security/retrieval.h"
#include "security/security_tables.h"
#include "security/testing/signed_on_company.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using platform::testing::ScriptedDialogs;
using security::testing::SignedOnCompany;

// A window without a window: records what the retrieval shows.
class RecordingHost final : public RetrievalHost {
public:
    QString fromUser() const override { return from; }
    QString toUser() const override { return to; }
    const ModuleSelector& moduleSelector() const override { return modules; }
    // Each show or hide is appended, so the order of calls can be checked, for example {true,
    // false} for a run that ends.
    void setProgressVisible(bool visible) override { visibility << visible; }
    // Keeps the latest percentage per bar, indexed by the Bar value, and counts any value outside
    // 0 to 100 so a test can require none.
    void setProgress(Bar bar, float percent) override {
        last[static_cast<int>(bar)] = percent;
        if (percent < 0.0f || percent > 100.0f)
            ++outOfRange;
    }
    // Panels are numbered from 1. Panel 1 text goes into status only when it differs from the last
    // entry, so repeated updates with one text appear once.
    void setPanel(int index, const QString& text) override {
        panels[index - 1] = text;
        if (index == 1 && (status.isEmpty() || status.back() != text))
            status << text;
    }
    // The retrieval reads panels back through this; the expected output shows panels 2 and 3
    // copied into it.
    QString panel(int index) const override { return panels[index - 1]; }
    void setRowCommandsEnabled(bool enabled) override { commandsEnabled = enabled; }
    void appendOutput(const QString& text) override { output += text; }
    void logSummary() override { ++summaries; }

    QString from;
    // With from left empty, this upper bound takes in every user ID used here, so the default run
    // covers all users.
    QString to = QStringLiteral("ZZZZZZZZ");
    ModuleChoices modules;
    QList<bool> visibility;
    // -1 marks a bar that was never set.
    float last[3] = {-1, -1, -1};
    int outOfRange = 0;
    // Preloaded with the totals the window would show, because the retrieval copies panels 2 and 3
    // into its output.
    QString panels[4] = {QString(), QStringLiteral("Total Users\t\t\t: 5"),
                         QStringLiteral("Total Modules\t\t\t: 4"), QString()};
    QStringList status; // the texts panel 1 showed, in order
    bool commandsEnabled = false;
    QString output;
    int summaries = 0;
};

// One matrix row as "User|Group|App|Version|AppName|Resource|Description".
QStringList matrix() {
    // Fields 2 and 4, the user's name and the group's description, are left out, leaving row
    // number, user, group, application, application name, version, resource and description.
    MemoryTable& table = modADO::securityTable();
    QStringList rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        QStringList fields;
        for (int field = 0; field < 10; ++field)
            if (field != 2 && field != 4) // user and group names are checked apart
                fields << table.valueAt(row, field).toString();
        rows << fields.join(QLatin1Char('|'));
    }
    return rows;
}

class RetrievalTest : public ::testing::Test {
protected:
    // AS0001 rows are application, version, group, resource and description; a row with an empty
    // resource is the group's header and carries its description.
    void SetUp() override {
        QFile modulesFile(home.filePath(QStringLiteral("modules.dat")));
        ASSERT_TRUE(modulesFile.open(QIODevice::WriteOnly));
        modulesFile.write("AS,Administrative Services\r\nGL,General Ledger\r\nAR,Accounts "
                          "Receivable\r\nAP,Accounts Payable\r\nGX,Second Ledger\r\n");
        modulesFile.close();

        // GLZZZ has no AS0022 resource, so its rows read "Unknown Resource"; GLOLD is at 60A
        // rather than 65A and yields no row.
        company.insert(QStringLiteral("AS0001"),
                       {{QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("GLCLERK"),
                         QStringLiteral(""), QStringLiteral("Ledger clerks")},
                        {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("GLCLERK"),
                         QStringLiteral("GLACCT"), QStringLiteral("")},
                        {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("GLCLERK"),
                         QStringLiteral("GLBATCH"), QStringLiteral("")},
                        {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("GLCLERK"),
                         QStringLiteral("GLZZZ"), QStringLiteral("")},
                        {QStringLiteral("GL"), QStringLiteral("60A"), QStringLiteral("GLCLERK"),
                         QStringLiteral("GLOLD"), QStringLiteral("")},
                        {QStringLiteral("AR"), QStringLiteral("65A"), QStringLiteral("ARCLERK"),
                         QStringLiteral(""), QStringLiteral("Receivables clerks")},
                        {QStringLiteral("AR"), QStringLiteral("65A"), QStringLiteral("ARCLERK"),
                         QStringLiteral("ARCUST"), QStringLiteral("")},
                        {QStringLiteral("AR"), QStringLiteral("65A"), QStringLiteral("ARCLERK"),
                         QStringLiteral("GLACCT"), QStringLiteral("")}});
        // ADMIN holds groups too, but is never part of the matrix.
        company.insert(QStringLiteral("AS0002"),
                       {{QStringLiteral("ALICE"), QStringLiteral("GL"), QStringLiteral("GLCLERK")},
                        {QStringLiteral("ALICE"), QStringLiteral("AR"), QStringLiteral("ARCLERK")},
                        {QStringLiteral("BOB"), QStringLiteral("GL"), QStringLiteral("GLCLERK")},
                        {QStringLiteral("ADMIN"), QStringLiteral("AS"), QStringLiteral("ADMINS")}});
        // AR uses the resource ID GLACCT too, for something else: its rows
        // must take AR's description, not the GL one found first.
        company.insert(QStringLiteral("AS0022"),
                       {{QStringLiteral("AS"), QStringLiteral("62A"), QStringLiteral("ASUSERS"),
                         QStringLiteral("Users")},
                        {QStringLiteral("AS"), QStringLiteral("62A"), QStringLiteral("ASGROUPS"),
                         QStringLiteral("Security groups")},
                        {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("GLACCT"),
                         QStringLiteral("Accounts")},
                        {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("GLBATCH"),
                         QStringLiteral("Batches")},
                        {QStringLiteral("AR"), QStringLiteral("65A"), QStringLiteral("ARCUST"),
                         QStringLiteral("Customers")},
                        {QStringLiteral("AR"), QStringLiteral("65A"), QStringLiteral("GLACCT"),
                         QStringLiteral("Ledger link")}});
        // The security and catalogue tables are created only after the session opens, and
        // ReadModules fills host.modules, which is the selector the retrieval reads.
        company.signOn();
        modACCPAC::ACCPAC_Login();
        ASSERT_TRUE(modACCPAC::SessionOpened());
        modADO::CreateSecurity();
        modADO::CreateModules();
        modADO::CreateProfiles();
        modADO::CreateResources();
        modADO::ReadModules(host.modules);
        // No dialog here means the catalogue loaded cleanly, so any dialog later comes from the
        // retrieval.
        ASSERT_EQ(dialogs.asked.size(), 0);
    }

    QTemporaryDir home;
    platform::testing::EnvGuard homeVariable{"QUORVANE_HOME", home.path()};
    SignedOnCompany company;
    ScriptedDialogs dialogs;
    RecordingHost host;
};

// Rows run by user ID, then by the user's application links in order, then by resource ID; ALICE's
// AR GLACCT row takes AR's description, and ADMIN has no rows.
const QStringList FullMatrix = {
    QStringLiteral("1|ALICE|GLCLERK|GL|General Ledger|65A|GLACCT|Accounts"),
    QStringLiteral("2|ALICE|GLCLERK|GL|General Ledger|65A|GLBATCH|Batches"),
    QStringLiteral("3|ALICE|GLCLERK|GL|General Ledger|65A|GLZZZ|Unknown Resource"),
    QStringLiteral("4|ALICE|ARCLERK|AR|Accounts Receivable|65A|ARCUST|Customers"),
    QStringLiteral("5|ALICE|ARCLERK|AR|Accounts Receivable|65A|GLACCT|Ledger link"),
    QStringLiteral("6|BOB|GLCLERK|GL|General Ledger|65A|GLACCT|Accounts"),
    QStringLiteral("7|BOB|GLCLERK|GL|General Ledger|65A|GLBATCH|Batches"),
    QStringLiteral("8|BOB|GLCLERK|GL|General Ledger|65A|GLZZZ|Unknown Resource"),
    QStringLiteral("9|CAROL|ADMINS|AS|Administrative Services|62A|ASGROUPS|Security groups"),
    QStringLiteral("10|CAROL|ADMINS|AS|Administrative Services|62A|ASUSERS|Users"),
    QStringLiteral("11|DAVE|USERS|AS|Administrative Services|62A|ASUSERS|Users"),
};

TEST_F(RetrievalTest, DefaultRangeResolvesEveryUserButAdminInOrder) {
    modADO::FillSecurity(host);
    EXPECT_EQ(dialogs.asked.size(), 0);
    EXPECT_EQ(matrix(), FullMatrix);

    MemoryTable& table = modADO::securityTable();
    // The user's full name and the group's description sit in the fields matrix() skips.
    EXPECT_EQ(table.valueAt(0, 2).toString(), QStringLiteral("Alice Archer"));
    EXPECT_EQ(table.valueAt(0, 4).toString(), QStringLiteral("Ledger clerks"));
    // absolutePosition counts from 1, so 1 is the first row.
    EXPECT_EQ(table.absolutePosition(), 1) << "left on its first row";
    table.moveFirst();
    // text(1) pads the user ID to 10 characters.
    EXPECT_EQ(table.text(1), QStringLiteral("ALICE").leftJustified(10));

    EXPECT_TRUE(host.commandsEnabled);
    EXPECT_EQ(host.visibility, (QList<bool>{true, false}));
    // Bar 0 ends at 100, and no bar ever left 0 to 100.
    EXPECT_EQ(host.last[0], 100.0f);
    EXPECT_EQ(host.outOfRange, 0);
    EXPECT_EQ(host.panels[0], QStringLiteral("Ready"));
    // Panel 4 holds the row total, 11 for the full matrix.
    EXPECT_EQ(host.panels[3], QStringLiteral("Total Resources\t\t: 11"));
    // The output repeats panels 2 to 4, a blank line, then the range and module the run used.
    EXPECT_EQ(host.output, QStringLiteral("Total Users\t\t\t: 5\r\nTotal Modules\t\t\t: 4\r\n"
                                          "Total Resources\t\t: 11\r\n\r\nFrom User\t\t\t: \r\n"
                                          "To User\t\t\t\t: ZZZZZZZZ\r\nModule\t\t\t\t: All\r\n"));
    EXPECT_EQ(host.summaries, 1);
    const QString retrieving = QStringLiteral("Retrieving Security for ");
    // Panel 1 names each user, then each user and application in turn; BOB holds only GL, so he
    // gets one application line, and the run ends on Ready.
    EXPECT_EQ(host.status,
              (QStringList{retrieving + QStringLiteral("Alice Archer"),
                           retrieving + QStringLiteral("Alice Archer - General Ledger"),
                           retrieving + QStringLiteral("Alice Archer - Accounts Receivable"),
                           retrieving + QStringLiteral("Bob Baker"),
                           retrieving + QStringLiteral("Bob Baker - General Ledger"),
                           retrieving + QStringLiteral("Carol Chen"),
                           retrieving + QStringLiteral("Carol Chen - Administrative Services"),
                           retrieving + QStringLiteral("Dave Dunn"),
                           retrieving + QStringLiteral("Dave Dunn - Administrative Services"),
                           QStringLiteral("Ready")}));

    // A second run starts from an empty table: the same rows, numbered from 1.
    modADO::FillSecurity(host);
    // Rows are not appended to the first run's rows.
    EXPECT_EQ(matrix(), FullMatrix);
}

TEST_F(RetrievalTest, RangeAndModuleNarrowTheMatrix) {
    struct Case {
        const char* name;
        QString from, to, module;
        QStringList rows;
    };
    // For "B" to "Bz", BOB is in range because 'O' (0x4F) sorts below 'z' (0x7A), while CAROL is
    // out because 'C' follows 'B'; an inverted range and a module nobody holds give no rows.
    const Case cases[] = {
        {"inclusive bounds", QStringLiteral("BOB"), QStringLiteral("CAROL"), QStringLiteral("All"),
         FullMatrix.mid(5, 5)},
        {"character-code order", QStringLiteral("B"), QStringLiteral("Bz"), QStringLiteral("All"),
         FullMatrix.mid(5, 3)},
        {"ADMIN is left out",
         QStringLiteral("ADMIN"),
         QStringLiteral("ADMIN"),
         QStringLiteral("All"),
         {}},
        {"one module", QStringLiteral(""), QStringLiteral("ZZZZZZZZ"), QStringLiteral("AR"),
         FullMatrix.mid(3, 2)},
        {"a module nobody holds",
         QStringLiteral(""),
         QStringLiteral("ZZZZZZZZ"),
         QStringLiteral("AP"),
         {}},
        {"from above to",
         QStringLiteral("DAVE"),
         QStringLiteral("ALICE"),
         QStringLiteral("All"),
         {}},
    };
    // Each case runs on the same fixture, so FillSecurity must empty the table before filling it
    // again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.from = c.from;
        host.to = c.to;
        host.modules.current = c.module;
        host.output.clear();
        modADO::FillSecurity(host);
        QStringList expected = c.rows;
        // Replaces the text before the first '|' with the position from 1, so "6|BOB|..." becomes
        // "1|BOB|...".
        for (int i = 0; i < expected.size(); ++i) // renumbered from 1
            expected[i] =
                QString::number(i + 1) + expected[i].mid(expected[i].indexOf(QLatin1Char('|')));
        EXPECT_EQ(matrix(), expected);
        // Row commands are enabled only when the matrix has rows.
        EXPECT_EQ(host.commandsEnabled, !expected.isEmpty());
        EXPECT_EQ(host.panels[3], QStringLiteral("Total Resources\t\t: %1").arg(expected.size()));
        EXPECT_TRUE(host.output.contains(QStringLiteral("From User\t\t\t: ") + c.from));
    }
    EXPECT_EQ(dialogs.asked.size(), 0);
}

TEST_F(RetrievalTest, TheRangeGoesByCodePointBeyondTheBmpToo) {
    // U+1F600 is the UTF-16 pair D83D DE00, below U+FFFD unit by unit but above
    // it by code point, which is how the views order users.
    const QString smiley = QString::fromUcs4(U"\U0001F600");
    // AS0003 adds a user whose ID is the smiley; the AS0002 row links it to ARCLERK.
    company.insert(QStringLiteral("AS0003"),
                   {{smiley, QStringLiteral("Smiley"), QStringLiteral("")}});
    company.insert(QStringLiteral("AS0002"),
                   {{smiley, QStringLiteral("AR"), QStringLiteral("ARCLERK")}});
    // The smiley is above U+FFFD by code point and a prefix of the upper bound, so it falls in
    // range; compared unit by unit, D83D is below FFFD and the user would drop out, while every
    // other user is below U+FFFD anyway.
    host.from = QString::fromUcs4(U"\uFFFD");
    host.to = smiley + smiley;
    modADO::FillSecurity(host);
    EXPECT_EQ(
        matrix(),
        (QStringList{
            QStringLiteral("1|%1|ARCLERK|AR|Accounts Receivable|65A|ARCUST|Customers").arg(smiley),
            QStringLiteral("2|%1|ARCLERK|AR|Accounts Receivable|65A|GLACCT|Ledger link")
                .arg(smiley)}));
}

TEST_F(RetrievalTest, GroupWithoutHeaderIsReportedOnceAndIgnoreSkipsItsRecords) {
    // NOHEAD has resource records but no header row with an empty resource, so each of its records
    // fails with error 3021.
    company.insert(QStringLiteral("AS0001"),
                   {{QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("NOHEAD"),
                     QStringLiteral("GLACCT"), QStringLiteral("")},
                    {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("NOHEAD"),
                     QStringLiteral("GLBATCH"), QStringLiteral("")}});
    company.insert(QStringLiteral("AS0002"),
                   {{QStringLiteral("BOB"), QStringLiteral("GL"), QStringLiteral("NOHEAD")}});
    // Narrowing to BOB and GL limits the run to BOB's two groups, GLCLERK and NOHEAD.
    host.from = QStringLiteral("BOB");
    host.to = QStringLiteral("BOB");
    host.modules.current = QStringLiteral("GL");
    dialogs.answer(platform::Ignore);
    // After Ignore, FillSecurity still returns true, and GLCLERK's three rows are written.
    EXPECT_TRUE(modADO::FillSecurity(host));
    ASSERT_EQ(dialogs.asked.size(), 1) << "the second record fails the same way: not asked";
    EXPECT_EQ(dialogs.unexpected, 0);
    EXPECT_TRUE(dialogs.asked.front().text.contains(QStringLiteral("modADO.FillSecurity")));
    EXPECT_TRUE(dialogs.asked.front().text.contains(QStringLiteral("Error Number: 3021")));
    EXPECT_TRUE(
        dialogs.asked.front().text.contains(QStringLiteral("the security group NOHEAD of GL")));
    EXPECT_EQ(matrix().size(), 3) << "BOB's other group still resolves";
    // Both NOHEAD records are counted as skipped under GL, though only the first was asked about.
    EXPECT_TRUE(host.output.contains(QStringLiteral("Rows Skipped\t\t\t: 2 of GL, error 3021 "
                                                    "ignored\r\n")));
    EXPECT_EQ(host.panels[0], QStringLiteral("Ready"));
}

// One application missing from modules.dat fails every row of it: the user
// is asked once per application, and the summary says what was left out.
TEST_F(RetrievalTest, AMissingCatalogueEntryIsAskedAboutOncePerApplication) {
    // Only AS and AP are kept, so GL and AR have no catalogue line.
    QFile modulesFile(home.filePath(QStringLiteral("modules.dat")));
    ASSERT_TRUE(modulesFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    modulesFile.write("AS,Administrative Services\r\nAP,Accounts Payable\r\n");
    modulesFile.close();
    // Recreate, then read again, so the table holds only the two new lines; clearing asked drops
    // any dialog from this read.
    modADO::CreateModules();
    modADO::ReadModules(host.modules);
    dialogs.asked.clear();

    // One Ignore for GL and one for AR, since each application is asked about once.
    dialogs.answer(platform::Ignore).answer(platform::Ignore);
    EXPECT_TRUE(modADO::FillSecurity(host));
    ASSERT_EQ(dialogs.asked.size(), 2) << "GL once, AR once";
    EXPECT_TRUE(dialogs.asked[0].text.contains(QStringLiteral("the application GL has no line")));
    EXPECT_TRUE(dialogs.asked[1].text.contains(QStringLiteral("the application AR has no line")));
    EXPECT_EQ(matrix(), (QStringList{
                            QStringLiteral("1|CAROL|ADMINS|AS|Administrative Services|62A|ASGROUPS|"
                                           "Security groups"),
                            QStringLiteral("2|CAROL|ADMINS|AS|Administrative Services|62A|ASUSERS|"
                                           "Users"),
                            QStringLiteral("3|DAVE|USERS|AS|Administrative Services|62A|ASUSERS|"
                                           "Users"),
                        }));
    // ALICE's and BOB's three GL rows each, and ALICE's two AR rows.
    EXPECT_TRUE(host.output.contains(QStringLiteral("Rows Skipped\t\t\t: 6 of GL, error 3021 "
                                                    "ignored\r\n")));
    // GL's 6 skipped rows are ALICE's three plus BOB's three; AR's 2 are ALICE's.
    EXPECT_TRUE(host.output.contains(QStringLiteral("Rows Skipped\t\t\t: 2 of AR, error 3021 "
                                                    "ignored\r\n")));
    // The error text follows the last count line, carrying the context "the application AR has no
    // line in".
    EXPECT_TRUE(host.output.contains(QStringLiteral("ignored\r\nEither BOF or EOF is True, or the "
                                                    "current record has been deleted. Requested "
                                                    "operation requires a current record. (the "
                                                    "application AR has no line in ")));
    EXPECT_EQ(host.panels[3], QStringLiteral("Total Resources\t\t: 3"));
    EXPECT_EQ(host.summaries, 1);

    // The next retrieval asks again.
    dialogs.asked.clear();
    dialogs.answer(platform::Ignore).answer(platform::Ignore);
    host.output.clear();
    // The memory of what was asked lasts one retrieval, so a new run asks about both applications
    // again.
    EXPECT_TRUE(modADO::FillSecurity(host));
    EXPECT_EQ(dialogs.asked.size(), 2);
    EXPECT_TRUE(host.output.contains(QStringLiteral("Rows Skipped\t\t\t: 6 of GL")));
}

TEST_F(RetrievalTest, RetryTriesTheSameRecordAgain) {
    company.insert(QStringLiteral("AS0001"),
                   {{QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("NOHEAD"),
                     QStringLiteral("GLACCT"), QStringLiteral("")}});
    company.insert(QStringLiteral("AS0002"),
                   {{QStringLiteral("BOB"), QStringLiteral("GL"), QStringLiteral("NOHEAD")}});
    host.from = QStringLiteral("BOB");
    host.to = QStringLiteral("BOB");
    host.modules.current = QStringLiteral("GL");
    // Retry reads the same record again, which fails again; Ignore then skips it, so one record
    // causes two dialogs.
    dialogs.answer(platform::Retry).answer(platform::Ignore);
    modADO::FillSecurity(host);
    EXPECT_EQ(dialogs.asked.size(), 2) << "the one record, failing twice";
    EXPECT_EQ(dialogs.unexpected, 0);
    EXPECT_EQ(matrix().size(), 3);
    EXPECT_EQ(host.panels[0], QStringLiteral("Ready"));
}

// Abort leaves nothing that looks like a finished matrix: ALICE's GL rows
// resolved before the failing group are dropped, and the window's state is
// back to rest.
TEST_F(RetrievalTest, AbortLeavesNoPartOfAMatrixBehind) {
    // A full matrix first, so the abort has existing rows to clear.
    ASSERT_TRUE(modADO::FillSecurity(host)); // a complete matrix first
    ASSERT_EQ(matrix(), FullMatrix);
    company.insert(QStringLiteral("AS0001"),
                   {{QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("NOHEAD"),
                     QStringLiteral("GLACCT"), QStringLiteral("")}});
    company.insert(QStringLiteral("AS0002"),
                   {{QStringLiteral("ALICE"), QStringLiteral("GL"), QStringLiteral("NOHEAD")}});
    // Clears the recordings so that only the aborted run's calls are counted.
    host.visibility.clear();
    host.output.clear();
    host.summaries = 0;
    // Abort answers the first failure, ALICE's NOHEAD record, after her GL rows have already
    // resolved.
    dialogs.answer(platform::Abort);
    EXPECT_FALSE(modADO::FillSecurity(host));
    EXPECT_EQ(dialogs.asked.size(), 1);
    // Rows resolved before the abort are dropped, and commands are disabled as with an empty
    // result.
    EXPECT_EQ(modADO::securityTable().rowCount(), 0);
    EXPECT_FALSE(host.commandsEnabled);
    EXPECT_EQ(host.visibility, (QList<bool>{true, false}));
    EXPECT_EQ(host.panels[0], QStringLiteral("Ready"));
    EXPECT_EQ(host.panels[3], QString()) << "no total of a matrix that is not there";
    // The output opens with the abort sentence and then the range, and the summary is still logged
    // once.
    EXPECT_TRUE(host.output.startsWith(
        QStringLiteral("The retrieval was aborted; no rows are shown.\r\nFrom User\t\t\t: \r\n")));
    EXPECT_EQ(host.summaries, 1);
}

TEST_F(RetrievalTest, CatalogueTablesKeepTheFiltersOfTheLastRow) {
    MemoryTable* tables[] = {&modADO::moduleTable(), &modADO::profileTable(),
                             &modADO::resourceTable()};
    const QString before[] = {QStringLiteral("AppID='GL'"), QString(),
                              QStringLiteral("AppID='AR'")};
    // The test's own filters show whether a run with no rows touches any of them.
    for (int t = 0; t < 3; ++t)
        tables[t]->setFilter(before[t]);
    // DAVE above ALICE makes an empty range, so no lookup changes a filter.
    host.from = QStringLiteral("DAVE");
    host.to = QStringLiteral("ALICE");
    modADO::FillSecurity(host);
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(tables[t]->filter(), before[t]) << "no row, no filter changed";

    host.from.clear();
    host.to = QStringLiteral("CAROL");
    modADO::FillSecurity(host);
    // The last row up to CAROL is CAROL's ADMINS ASUSERS row, so each table keeps the filter of
    // that lookup and the resource table rests on the Users record.
    EXPECT_EQ(modADO::moduleTable().filter(), QStringLiteral("AppID='AS'"));
    EXPECT_EQ(modADO::profileTable().filter(), QStringLiteral("ProfileID='ADMINS' And AppID='AS'"));
    EXPECT_EQ(modADO::resourceTable().filter(),
              QStringLiteral("ResourceID='ASUSERS' And AppID='AS'"));
    EXPECT_EQ(modADO::resourceTable().unpaddedText(3), QStringLiteral("Users"));

    // BOB's last row comes from ALICE's group, resolved before: the same filters.
    host.to = QStringLiteral("BOB");
    // BOB's last row is GLCLERK's GLZZZ, so the profile and resource filters name it even though
    // ALICE's rows resolved that group first.
    modADO::FillSecurity(host);
    EXPECT_EQ(modADO::profileTable().filter(),
              QStringLiteral("ProfileID='GLCLERK' And AppID='GL'"));
    EXPECT_EQ(modADO::resourceTable().filter(),
              QStringLiteral("ResourceID='GLZZZ' And AppID='GL'"));
    EXPECT_EQ(dialogs.asked.size(), 0);
}

// A group two users hold is resolved once and written again for the second;
// one whose records fail is resolved for each, its failures skipped alike.
// Streamed as CSV, the matrix is the CSV of the table it fills.
TEST_F(RetrievalTest, StreamedCsvIsTheCsvOfTheTable) {
    company.insert(QStringLiteral("AS0001"),
                   {{QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("NOHEAD"),
                     QStringLiteral("GLACCT"), QStringLiteral("")}});
    // NOHEAD is linked to both ALICE and BOB, so each run skips one record per user, 2 in all,
    // while the full matrix stays unchanged.
    company.insert(QStringLiteral("AS0002"),
                   {{QStringLiteral("ALICE"), QStringLiteral("GL"), QStringLiteral("NOHEAD")},
                    {QStringLiteral("BOB"), QStringLiteral("GL"), QStringLiteral("NOHEAD")}});
    // Two Ignores cover the two runs: one dialog per retrieval.
    dialogs.answer(platform::Ignore).answer(platform::Ignore);
    ASSERT_TRUE(modADO::FillSecurity(host));
    EXPECT_EQ(matrix(), FullMatrix);
    QByteArray fromTable;
    {
        // The QBuffer writes into fromTable and is closed when the block ends.
        QBuffer device(&fromTable);
        device.open(QIODevice::WriteOnly);
        security::writeCsv(modADO::securityTable(), device);
    }
    const QString skipped = QStringLiteral("Rows Skipped\t\t\t: 2 of GL, error 3021 ignored\r\n");
    EXPECT_TRUE(host.output.contains(skipped)) << host.output.toStdString();

    host.output.clear();
    QByteArray streamed;
    {
        QBuffer device(&streamed);
        device.open(QIODevice::WriteOnly);
        // CsvStream writes rows as FillSecurity produces them, and finish() completes the output,
        // which must equal writeCsv's bytes from the finished table.
        security::CsvStream stream(modADO::securityTable(), device);
        ASSERT_TRUE(modADO::FillSecurity(host, stream));
        stream.finish();
    }
    EXPECT_EQ(streamed, fromTable);
    EXPECT_TRUE(host.output.contains(skipped));
    EXPECT_EQ(dialogs.asked.size(), 2) << "once a retrieval";
}

TEST(RetrievalFilters, QuoteTheirValues) {
    // Values are wrapped in double quotes, and an embedded quote is doubled, so A"B becomes
    // "A""B".
    EXPECT_EQ(modADO::AuthorisationFilter(QStringLiteral("ALICE"), QStringLiteral("GL")),
              QStringLiteral("USERID=\"ALICE\" And PGMID = \"GL\""));
    // RESOURCEID != "" leaves out the group's header record, whose resource is empty.
    EXPECT_EQ(
        modADO::GroupFilter(QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("A\"B")),
        QStringLiteral("PGMID=\"GL\" And PGMVER = \"65A\" And PROFILEID = \"A\"\"B\" And "
                       "RESOURCEID != \"\""));
}

} // namespace
