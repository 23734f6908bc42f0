// The snapshot chooser and the marking of compared rows.

#include "history/change_marking_model.h"
#include "history/compare.h"
#include "history/frm_snapshots.h"
#include "platform/testing/env_guard.h"
#include "platform/testing/scripted_dialogs.h"
#include "platform/testing/window_checks.h"
#include "security/table_model.h"

#include <QFont>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace history;

// Two snapshots of one company are kept through the store, then the window must list them newest
// first with the newest chosen, and remove one only on the second click of Forget, since the first
// question is answered No.
TEST(frmSnapshots, ListsNewestFirstAndForgetsAfterTheQuestion) {
    QTemporaryDir home;
    // The guard points the home variable at the empty temporary folder for the whole test, and the
    // store below is opened at the default address that the window then loads from.
    platform::testing::EnvGuard guard("QUORVANE_HOME", home.path());
    platform::testing::ScriptedDialogs dialogs;
    {
        // The store lives only inside this block, so it is gone before the window loads the
        // snapshots.
        HistoryStore store(HistoryStore::defaultAddress());
        MatrixRows matrix;
        matrix.append({QStringLiteral("U1"), QStringLiteral("User"), QStringLiteral("G"),
                       QStringLiteral("Group"), QStringLiteral("GL"), QStringLiteral("Ledger"),
                       QStringLiteral("65A"), QStringLiteral("GLPOST"), QStringLiteral("Post")});
        // The two times differ in month, and their first seven characters, the year and month,
        // become the folder of each database path, so the rows differ in the Database column.
        for (const char* when : {"2026-10-01T08:00:00Z", "2026-11-01T08:00:00Z"}) {
            SnapshotInfo info;
            info.takenAt = QDateTime::fromString(QString::fromLatin1(when), Qt::ISODate);
            info.companyId = QStringLiteral("SAMLTD");
            // Two databases holding the same company are told apart.
            info.companyDatabase =
                QStringLiteral("/srv/%1/samltd.sqlite").arg(QLatin1String(when).left(7));
            store.keep(info, matrix);
        }
    }
    frmSnapshots window;
    window.loadSnapshots();
    // Ids count up from 1 in an empty history, so id 2, kept second, heads the list when the
    // newest is first.
    ASSERT_EQ(window.list()->topLevelItemCount(), 2);
    EXPECT_EQ(window.list()->topLevelItem(0)->text(0), QStringLiteral("2"));
    const QTreeWidgetItem* newest = window.list()->topLevelItem(0);
    // The last column is the database, which is what tells apart two snapshots of the same company
    // ID.
    EXPECT_EQ(window.list()->headerItem()->text(newest->columnCount() - 1),
              QStringLiteral("Database"));
    EXPECT_EQ(newest->text(newest->columnCount() - 1),
              QStringLiteral("/srv/2026-11/samltd.sqlite"));
    // Loading chooses the top item by itself, and a chosen snapshot is what enables Compare.
    ASSERT_TRUE(window.chosen());
    EXPECT_EQ(window.chosen()->id, 2);
    EXPECT_TRUE(window.compareButton()->isEnabled());

    // Answers are used in the order queued: the first click's question gets No and nothing goes,
    // and the second click's gets Yes and snapshot 2 is removed, leaving id 1.
    dialogs.answer(platform::No).answer(platform::Yes);
    window.forgetButton()->click();
    EXPECT_EQ(window.list()->topLevelItemCount(), 2);
    window.forgetButton()->click();
    ASSERT_EQ(window.list()->topLevelItemCount(), 1);
    EXPECT_EQ(window.list()->topLevelItem(0)->text(0), QStringLiteral("1"));
    EXPECT_EQ(dialogs.asked.size(), 2);
    EXPECT_EQ(dialogs.asked[0].title, QStringLiteral("Warning"));

    // Each check returns an empty string when it finds nothing, so whatever it does find is
    // printed in the failure.
    EXPECT_EQ(platform::testing::clashingAltKeys(&window), "");
    EXPECT_EQ(platform::testing::unnamedControls(&window), "");
    EXPECT_EQ(platform::testing::keysMissingFromManual(&window, QStringLiteral("keys-snapshots")),
              "");

    // An empty list must leave nothing chosen and Compare disabled, so that no compare can start
    // without a snapshot.
    window.setSnapshots({});
    EXPECT_FALSE(window.chosen());
    EXPECT_FALSE(window.compareButton()->isEnabled());
}

// Two one-row matrices that differ only in the user compare to one Removed row for BOB and one
// Added row for CAROL.
TEST(ChangeMarkingModel, MarksAddedAndRemovedRows) {
    MatrixRows older, newer;
    older.append({QStringLiteral("BOB"), QStringLiteral("Bob"), QStringLiteral("G"),
                  QStringLiteral("Group"), QStringLiteral("GL"), QStringLiteral("Ledger"),
                  QStringLiteral("65A"), QStringLiteral("GLPOST"), QStringLiteral("Post")});
    newer.append({QStringLiteral("CAROL"), QStringLiteral("Carol"), QStringLiteral("G"),
                  QStringLiteral("Group"), QStringLiteral("GL"), QStringLiteral("Ledger"),
                  QStringLiteral("65A"), QStringLiteral("GLPOST"), QStringLiteral("Post")});
    MemoryTable table;
    // The comparison table keeps the nine matrix columns and puts the Change text in column 9.
    fillComparisonTable(compareMatrices(older, newer), table);
    MemoryTableModel source;
    source.setTable(&table);
    // The marking model sits over the table model and changes only how rows look, not their text.
    ChangeMarkingModel marked;
    marked.setSourceModel(&source);
    ASSERT_EQ(marked.rowCount(), 2);
    // The removed row comes first here; only it is struck out, and its background must differ from
    // the added row's.
    EXPECT_EQ(marked.index(0, 9).data().toString(), Removed);
    EXPECT_TRUE(marked.index(0, 0).data(Qt::FontRole).value<QFont>().strikeOut());
    EXPECT_FALSE(marked.index(1, 0).data(Qt::FontRole).value<QFont>().strikeOut());
    EXPECT_NE(marked.index(0, 3).data(Qt::BackgroundRole),
              marked.index(1, 3).data(Qt::BackgroundRole));
    EXPECT_EQ(marked.index(1, 0).data().toString(), QStringLiteral("CAROL"));
}
