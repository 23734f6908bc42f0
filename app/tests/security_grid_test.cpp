/*
 * Tests SecurityGrid over a MemoryTableModel filled with the sample matrix: sorting from header
 * clicks, the find bar's filters and questions, the cell context menu, the frozen left columns,
 * Ctrl+C copying and the link from the grid's current row back to the table. SetUp wires the table
 * into the model and the model into the grid, with the find bar placed above the grid in one
 * window. shownLines reads the "#" column of whatever model the grid currently shows, so each
 * expectation is a list of line numbers in display order. find picks a scope, clears the text and
 * types it key by key, as a user would.
 */
#include "app/find_bar.h"
#include "app/matrix_view_model.h"
#include "app/security_grid.h"
#include "security/table_model.h"
#include "security/testing/sample_matrix.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The fourth caption ends in a space, but the copy test expects a plain "Group" header, so the
// copied caption is written without it.
const char* const Captions[] = {"#",           "User ID",      "User Name",   "Group ",
                                "Group Name",  "Module ID",    "Module Name", "Version",
                                "Resource ID", "Resource Name"};

class SecurityGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        security::testing::fillSampleMatrix(table);
        model.setTable(&table);
        // One caption for each of the ten matrix columns, with "#" in column 0.
        for (int c = 0; c < 10; ++c)
            model.setHeaderCaption(c, QString::fromLatin1(Captions[c]));
        auto* layout = new QVBoxLayout(&window);
        grid = new SecurityGrid(&window);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
        grid->verticalHeader()->hide(); // as in the main window: "#" numbers the rows
        layout->addWidget(grid->findBar());
        layout->addWidget(grid);
        grid->setModel(&model);
        window.resize(700, 300);
    }

    // The line numbers the grid shows, top to bottom.
    QList<int> shownLines() const {
        QList<int> lines;
        // Reads through grid->model() and not through the table model, because the grid can show a
        // view model that sorts and filters in front of it.
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            lines << grid->model()->index(row, 0).data().toInt();
        return lines;
    }

    FindBar& bar() const { return *grid->findBar(); }

    // Scope index 0 means all columns, 1 plus a column index means that column, and 11 onward are
    // the questions.
    void find(int scopeIndex, const QString& text) {
        bar().cmbColumn->setCurrentIndex(scopeIndex);
        bar().txtFind->clear();
        QTest::keyClicks(bar().txtFind, text);
    }

    MemoryTable table;
    MemoryTableModel model;
    QWidget window;
    SecurityGrid* grid = nullptr;
};

TEST_F(SecurityGridTest, HeaderClicksSortAndReverseAndTheNumberColumnRestoresTheOrder) {
    // Records each summary text the grid sends for the resources panel.
    QSignalSpy panel(grid, &SecurityGrid::resourcesPanelChanged);
    struct Click {
        int section;
        QList<int> lines;
    };
    const Click clicks[] = {
        {2, {5, 6, 7, 4, 1, 2, 3}}, // User Name
        {2, {1, 2, 3, 4, 5, 6, 7}}, // again: reversed, equal names keep their order
        {8, {3, 2, 4, 1, 5, 7, 6}}, // Resource ID
        {0, {1, 2, 3, 4, 5, 6, 7}}, // "#": the retrieval order
        {0, {7, 6, 5, 4, 3, 2, 1}},
    };
    for (const Click& click : clicks) {
        Q_EMIT grid->horizontalHeader()->sectionClicked(click.section);
        EXPECT_EQ(shownLines(), click.lines) << "section " << click.section;
    }
    // The frozen columns' header sorts too, and the table never moves.
    Q_EMIT grid->frozenView()->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(shownLines(), (QList<int>{5, 6, 7, 4, 1, 2, 3}));
    EXPECT_EQ(grid->horizontalHeader()->sortIndicatorSection(), 1);
    // Sorting changes only the view's order, so the table's first row is still MWILSON.
    EXPECT_EQ(table.valueAt(0, 1).toString(), QStringLiteral("MWILSON"));
    ASSERT_FALSE(panel.isEmpty());
    // With no filter the summary gives only the total of seven rows.
    EXPECT_EQ(panel.last().at(0).toString(), QStringLiteral("Total Resources\t\t: 7"));
}

TEST_F(SecurityGridTest, FindBarKeepsMatchingRowsAndEscapeShowsAllAgain) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    grid->setFocus();
    // Ctrl+F shows the find bar and moves focus into its text box.
    QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(bar().isVisible());
    EXPECT_TRUE(bar().txtFind->hasFocus());

    QSignalSpy panel(grid, &SecurityGrid::resourcesPanelChanged);
    struct Case {
        const char* name;
        int scope; // 0 all columns, 1 + column, 11.. the questions
        const char* text;
        QList<int> lines;
    };
    const Case cases[] = {
        {"all columns", 0, "batch", {1, 5, 6, 7}},
        {"the number column", 1, "6", {6}},
        {"an ID column, any case", 2, "Clark", {4}},
        {"a name column", 3, "ann d", {5, 6, 7}},
        {"a description", 10, "ÜNÏ", {7}},
        {"no match", 0, "payroll", {}},
        {"who has this resource", 11, "GL:GLBATCH", {1, 5}},
        {"an unfinished question", 11, "GL:", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        find(c.scope, QString::fromUtf8(c.text));
        EXPECT_EQ(shownLines(), c.lines);
        // While a filter is on, the summary shows the number of shown rows over the total, for
        // example 4 / 7 for "batch".
        EXPECT_EQ(panel.last().at(0).toString(),
                  QStringLiteral("Total Resources\t\t: %1 / 7").arg(c.lines.size()));
    }
    find(2, QStringLiteral("DAVIS"));
    // Escape clears the text, puts the scope back to All columns, hides the bar and shows every
    // row again.
    QTest::keyClick(bar().txtFind, Qt::Key_Escape);
    EXPECT_FALSE(bar().isVisible());
    EXPECT_TRUE(bar().txtFind->text().isEmpty());
    EXPECT_EQ(bar().cmbColumn->currentText(), QStringLiteral("All columns"));
    EXPECT_EQ(shownLines(), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(panel.last().at(0).toString(), QStringLiteral("Total Resources\t\t: 7"));
}

// A resource's code finds nothing in the columns (they show its name): the
// bar offers the question that answers it, and taking the offer asks it.
TEST_F(SecurityGridTest, ResourceCodeThatFindsNothingOffersWhoHas) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    bar().open();
    struct Case {
        const char* name;
        int scope;
        const char* text;
        bool hint;
    };
    const Case cases[] = {
        {"a resource code in all columns", 0, "GL:GLCREATEBT", true},
        {"in one column", 9, "GL:GLBATCH", true},
        {"plain text that finds nothing", 0, "payroll", false},
        {"a code that a column shows", 0, "batch", false},
        {"asked as the question", 11, "GL:GLCREATEBT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        find(c.scope, QString::fromUtf8(c.text));
        EXPECT_EQ(bar().lblHint->isVisible(), c.hint);
    }
    find(0, QStringLiteral("GL:GLBATCH"));
    ASSERT_TRUE(bar().lblHint->isVisible());
    EXPECT_TRUE(bar().lblHint->text().contains(QStringLiteral("Who has this resource?")));
    // Taking the hint's "ask" link switches the scope to the question, keeps the text and hides
    // the hint.
    Q_EMIT bar().lblHint->linkActivated(QStringLiteral("ask"));
    EXPECT_EQ(bar().cmbColumn->currentText(),
              QStringLiteral("Who has this resource? (module:resource)"));
    EXPECT_EQ(shownLines(), (QList<int>{1, 5}));
    EXPECT_FALSE(bar().lblHint->isVisible());
}

TEST_F(SecurityGridTest, ContextMenuAsksTheQuestionOfTheCellThroughTheFindBar) {
    Q_EMIT grid->horizontalHeader()->sectionClicked(2); // sorted: row 0 is line 5
    struct Case {
        int column;
        const char* entry;
        const char* scope;
        const char* text;
        QList<int> lines;
    };
    const Case cases[] = {
        {8,
         "Who has this &resource?",
         "Who has this resource? (module:resource)",
         "GL:GLBATCH",
         {5, 1}},
        {9,
         "Who has this &resource?",
         "Who has this resource? (module:resource)",
         "GL:GLBATCH",
         {5, 1}},
        {3,
         "&Members of this group",
         "Members of this group (module:group)",
         "GL:GLADMIN",
         {5, 6, 1, 2}},
        {1,
         "&Everything this user can do",
         "Everything this user can do (user ID)",
         "ADAVIS",
         {5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Closing and clearing the bar first means the previous question no longer filters row 0.
        bar().clearAndClose();
        QMenu* menu = grid->cellMenu(grid->model()->index(0, c.column));
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> actions = menu->actions();
        // Actions are the question, a separator and Copy, in that order.
        ASSERT_EQ(actions.size(), 3); // the question, a line, Copy
        EXPECT_EQ(actions[0]->text(), QString::fromLatin1(c.entry));
        EXPECT_EQ(actions[2]->text(), QStringLiteral("&Copy"));
        // Triggering the question opens the bar with that scope and text filled in, and the rows
        // are filtered at once.
        actions[0]->trigger();
        EXPECT_FALSE(bar().isHidden());
        EXPECT_EQ(bar().cmbColumn->currentText(), QString::fromLatin1(c.scope));
        EXPECT_EQ(bar().txtFind->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(shownLines(), c.lines);
    }
    // Other cells offer only Copy.
    EXPECT_EQ(grid->cellMenu(grid->model()->index(0, 5))->actions().size(), 1);
}

TEST_F(SecurityGridTest, FrozenColumnsStayLeftAndFollowTheVerticalScroll) {
    // Three hundred extra rows make the vertical scroll bar long enough to scroll halfway.
    for (int i = 0; i < 300; ++i)
        security::testing::addMatrixRow(
            table, {"U", "User", "G", "Group", "GL", "General Ledger", "71A", "R", "Resource"});
    model.resetFromTable();
    for (int c = 0; c < 10; ++c)
        grid->setColumnWidth(c, 120 + c);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTableView* frozen = grid->frozenView();
    EXPECT_TRUE(frozen->isVisible());
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(frozen->isColumnHidden(c), c >= SecurityGrid::FrozenColumns) << c;
    // The frozen view is exactly as wide as the first three columns: 120 + 121 + 122 = 363.
    EXPECT_EQ(frozen->width(), 120 + 121 + 122);
    EXPECT_EQ(frozen->columnWidth(2), 122);

    const auto follows = [&](const char* when) {
        SCOPED_TRACE(when);
        // Scrolling the main grid halfway must move the frozen view to the same scroll value and
        // the same rows.
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 2);
        EXPECT_GT(grid->verticalScrollBar()->value(), 0);
        EXPECT_EQ(frozen->verticalScrollBar()->value(), grid->verticalScrollBar()->value());
        EXPECT_EQ(frozen->rowAt(10), grid->rowAt(10));
        grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
        EXPECT_GT(grid->horizontalScrollBar()->value(), 0);
        // A full horizontal scroll leaves the frozen view at the grid's left frame edge with its
        // own horizontal scroll still at 0.
        EXPECT_EQ(frozen->x(), grid->frameWidth()) << "still at the left edge";
        EXPECT_EQ(frozen->horizontalScrollBar()->value(), 0);
        grid->horizontalScrollBar()->setValue(0);
    };
    follows("as bound");
    // The find replaces the view model, so the same checks run again to show the frozen view
    // followed the new model.
    bar().findInColumn(1, QStringLiteral("U")); // a find resets the view model
    follows("after a find");
    EXPECT_TRUE(frozen->isColumnHidden(5));
    // Both views share one selection model, so a selection in either shows in the other.
    EXPECT_EQ(frozen->selectionModel(), grid->selectionModel());
}

TEST_F(SecurityGridTest, CtrlCCopiesTheSelectedRowsWithCaptionsAsTabSeparatedText) {
    Q_EMIT grid->horizontalHeader()->sectionClicked(2); // shown: 5 6 7 4 1 2 3
    QApplication::clipboard()->setText(QStringLiteral("before"));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    // With no selection, Ctrl+C leaves the clipboard as it was.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before")) << "no selection";

    grid->selectionModel()->select(grid->model()->index(4, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid->selectionModel()->select(grid->model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    const QString expected = QString::fromUtf8(
        "#\tUser ID\tUser Name\tGroup\tGroup Name\tModule ID\tModule Name\tVersion\tResource "
        "ID\tResource Name\n"
        "7\tADAVIS\tAnn Davis\tARCLERK\tAR clerks\tAR\tAccounts Receivable\t71A\tGLBATCH\tÜnïcode "
        "batches\n"
        "1\tMWILSON\tMary Wilson\tGLADMIN\tGL administrators\tGL\tGeneral "
        "Ledger\t71A\tGLBATCH\tPost "
        "batches\n");
    // Comparing UTF-8 bytes also checks that the accented resource name is copied exactly.
    EXPECT_EQ(QApplication::clipboard()->text().toUtf8(), expected.toUtf8());
}

// The row at hand for the maintenance screens is the row the user picked.
TEST_F(SecurityGridTest, TheTablesCurrentRowFollowsTheGridsCurrentRow) {
    Q_EMIT grid->horizontalHeader()->sectionClicked(8); // shown: 3 2 4 1 5 7 6
    bar().findInColumn(1, QStringLiteral("MWILSON"));   // shown: 3 2 1
    // The rows are visited out of order to show that the table moves backward as well as forward.
    for (const auto& [shownRow, line] : {std::pair{0, 3}, std::pair{2, 1}, std::pair{1, 2}}) {
        grid->setCurrentIndex(grid->model()->index(shownRow, 4));
        // The table's position is the line number of the picked row, even while the view is sorted
        // and filtered.
        EXPECT_EQ(table.absolutePosition(), line);
        // The table's unpadded Resource ID matches the text the grid shows in that row.
        EXPECT_EQ(table.unpaddedText(8), grid->model()->index(shownRow, 8).data().toString());
    }
}

} // namespace
