// The window's history commands over the security table: keep, compare with
// the table after a change, check duties, forget after the question.

#include "history/compare.h"
#include "history/window_commands.h"
#include "platform/testing/env_guard.h"
#include "platform/testing/scripted_dialogs.h"
#include "security/security_tables.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Appends one row to the security table and commits it with update(): column 0 gets a number from
// the table's row count, and the texts fill columns 1 onward in the order given, so each list must
// follow the table's column order from its second column.
void addRow(const QStringList& values) {
    MemoryTable& table = modADO::securityTable();
    table.addNew();
    table.setInt(0, table.rowCount() + 1);
    for (int i = 0; i < values.size(); ++i)
        table.setText(i + 1, values[i]);
    table.update();
}

} // namespace

// Runs the commands in the order the window uses them: keep a snapshot, change the table, compare,
// check duties, forget. QUORVANE_HOME points at a temporary folder so the history database is made
// there and goes with it, and the scripted dialogs supply the answers in advance.
TEST(WindowCommands, KeepCompareCheckAndForget) {
    QTemporaryDir home;
    platform::testing::EnvGuard guard("QUORVANE_HOME", home.path());
    platform::testing::ScriptedDialogs dialogs;
    modADO::CreateSecurity();
    addRow({QStringLiteral("ALICE"), QStringLiteral("Alice"), QStringLiteral("ADMINS"),
            QStringLiteral("Admins"), QStringLiteral("AS"), QStringLiteral("Admin"),
            QStringLiteral("62A"), QStringLiteral("ASUSERS"), QStringLiteral("Users")});
    addRow({QStringLiteral("ALICE"), QStringLiteral("Alice"), QStringLiteral("CLERK"),
            QStringLiteral("Clerks"), QStringLiteral("GL"), QStringLiteral("Ledger"),
            QStringLiteral("65A"), QStringLiteral("GLPOST"), QStringLiteral("Post")});
    addRow({QStringLiteral("BOB"), QStringLiteral("Bob"), QStringLiteral("CLERK"),
            QStringLiteral("Clerks"), QStringLiteral("GL"), QStringLiteral("Ledger"),
            QStringLiteral("65A"), QStringLiteral("GLPOST"), QStringLiteral("Post")});

    // The snapshot holds the whole security table; the selection's texts are only recorded with
    // it.
    const std::optional<history::SnapshotInfo> kept = modHistory::KeepSnapshot(
        {QStringLiteral("Sample"), {}, QStringLiteral("ZZZZZZZZ"), QStringLiteral("All")});
    ASSERT_TRUE(kept);
    // The store's default address follows QUORVANE_HOME.
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("QuorvaneHistory.sqlite"))));
    ASSERT_EQ(modHistory::ListSnapshots().size(), 1);

    // Bob leaves; Carol arrives.
    modADO::CreateSecurity();
    // The table is built again, so Alice's two rows match the kept ones exactly and only Bob's and
    // Carol's rows differ.
    addRow({QStringLiteral("ALICE"), QStringLiteral("Alice"), QStringLiteral("ADMINS"),
            QStringLiteral("Admins"), QStringLiteral("AS"), QStringLiteral("Admin"),
            QStringLiteral("62A"), QStringLiteral("ASUSERS"), QStringLiteral("Users")});
    addRow({QStringLiteral("ALICE"), QStringLiteral("Alice"), QStringLiteral("CLERK"),
            QStringLiteral("Clerks"), QStringLiteral("GL"), QStringLiteral("Ledger"),
            QStringLiteral("65A"), QStringLiteral("GLPOST"), QStringLiteral("Post")});
    addRow({QStringLiteral("CAROL"), QStringLiteral("Carol"), QStringLiteral("CLERK"),
            QStringLiteral("Clerks"), QStringLiteral("GL"), QStringLiteral("Ledger"),
            QStringLiteral("65A"), QStringLiteral("GLPOST"), QStringLiteral("Post")});
    MemoryTable changes;
    const std::optional<modHistory::ComparisonOutcome> compared =
        modHistory::CompareWithSnapshot(kept->id, changes);
    ASSERT_TRUE(compared);
    EXPECT_EQ(compared->added, 1);
    EXPECT_EQ(compared->removed, 1);
    // Column 0 is the user ID, the comparison table having no LineNo; removed Bob comes first and
    // added Carol second.
    ASSERT_EQ(changes.rowCount(), 2);
    const int change = changes.fieldIndex(history::ChangeColumn);
    EXPECT_EQ(changes.valueAt(0, 0).toString() + changes.valueAt(0, change).toString(),
              QStringLiteral("BOBRemoved"));
    EXPECT_EQ(changes.valueAt(1, 0).toString() + changes.valueAt(1, change).toString(),
              QStringLiteral("CAROLAdded"));

    const QString rules = home.filePath(QStringLiteral("rules.csv"));
    QFile file(rules);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Broken has only one side, so reading the rules asks about it, and the Ignore queued next
    // skips it, leaving one rule and one skipped. Admin posts sets AS:ASUSERS against GL:*, and
    // only Alice holds both ASUSERS and GLPOST, so she is the single conflict; column 2 is UserID.
    file.write("Rule,Severity,SideA,SideB\nAdmin posts,High,AS:ASUSERS,GL:*\nBroken,High,AS\n");
    file.close();
    dialogs.answer(platform::Ignore);
    MemoryTable conflicts;
    const std::optional<modHistory::DutiesOutcome> checked =
        modHistory::CheckDuties(rules, conflicts);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->rules, 1);
    EXPECT_EQ(checked->skipped, 1);
    ASSERT_EQ(conflicts.rowCount(), 1);
    EXPECT_EQ(conflicts.valueAt(0, 2).toString(), QStringLiteral("ALICE"));

    // The first question is answered No, so the snapshot stays; the second, Yes, removes it, and
    // the scripted dialogs must record nothing unexpected.
    dialogs.answer(platform::No).answer(platform::Yes);
    EXPECT_FALSE(modHistory::ForgetSnapshot(*kept));
    EXPECT_EQ(modHistory::ListSnapshots().size(), 1);
    EXPECT_TRUE(modHistory::ForgetSnapshot(*kept));
    EXPECT_TRUE(modHistory::ListSnapshots().isEmpty());
    EXPECT_EQ(dialogs.unexpected, 0);
}
