/*
 * Tests MatrixView sorting and finding over the sample matrix, and the question helpers that pick
 * rows by application, resource, group or user. The fixture fills the sample table and binds the
 * view. lines() turns the view's 0-based table rows into 1-based numbers, while the question tests
 * compare 0-based rows directly. A last test checks that the view holds a row list only when its
 * order differs from the table's or its reverse.
 */
#include "security/matrix_questions.h"
#include "security/matrix_view.h"
#include "security/testing/sample_matrix.h"

#include <gtest/gtest.h>

namespace {

using security::Condition;
using security::MatrixView;
using security::Question;
using security::RowFilter;

// Field indexes of the sample matrix; the description column, which has no name here, is ResID +
// 1.
enum Field { LineNo, UserID, UserName, SecGrpID, SecGrpName, AppID, AppName, AppVersion, ResID };

class MatrixViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        security::testing::fillSampleMatrix(table);
        view.setTable(&table);
    }

    // The shown rows as line numbers (table row + 1).
    std::vector<int> lines() const {
        std::vector<int> shown;
        for (int row : view.shownRows())
            shown.push_back(row + 1);
        return shown;
    }

    MemoryTable table;
    MatrixView view;
};

TEST_F(MatrixViewTest, SortsStablyEitherWayAndLineNumberRestoresTheRetrievalOrder) {
    struct Case {
        const char* name;
        int field;
        bool descending;
        std::vector<int> lines;
    };
    // For the resource ID case, ARINV (3) sorts before GLACCT (2, 4), then GLBATCH (1, 5, 7), then
    // GLBATCH2 (6); ties keep table order. The user ID case places the lower-case ID between the
    // upper-case ones, so case is ignored.
    const Case cases[] = {
        {"user name, ties in table order", UserName, false, {5, 6, 7, 4, 1, 2, 3}},
        {"user name descending, ties still in table order", UserName, true, {1, 2, 3, 4, 5, 6, 7}},
        {"user ID ignores case", UserID, false, {5, 6, 7, 4, 1, 2, 3}},
        {"resource ID", ResID, false, {3, 2, 4, 1, 5, 7, 6}},
        {"line number descending", LineNo, true, {7, 6, 5, 4, 3, 2, 1}},
        {"line number restores the retrieval order", LineNo, false, {1, 2, 3, 4, 5, 6, 7}},
        {"no sort", -1, false, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.setSort(c.field, c.descending);
        EXPECT_EQ(lines(), c.lines);
        // Sorting never changes how many rows there are.
        EXPECT_EQ(view.totalRows(), 7);
    }
    // The table itself is never reordered.
    EXPECT_EQ(table.valueAt(0, UserID).toString(), QStringLiteral("MWILSON"));
}

TEST_F(MatrixViewTest, FindKeepsTheRowsContainingTheTextWhateverTheCase) {
    // anyOf makes a row match when any one listed field contains the text.
    const auto contains = [](std::vector<int> fields, const char* text) {
        RowFilter filter;
        filter.anyOf = true;
        for (int field : fields)
            filter.conditions.push_back(Condition{field, QString::fromUtf8(text), false});
        return filter;
    };
    const std::vector<int> all = {LineNo, UserID,  UserName,   SecGrpID, SecGrpName,
                                  AppID,  AppName, AppVersion, ResID,    ResID + 1};
    struct Case {
        const char* name;
        RowFilter filter;
        std::vector<int> lines;
    };
    // "N DA" matches across the space between a first and last name, with case ignored. "3"
    // matches only row 3, because no text in the sample holds a 3.
    const Case cases[] = {
        {"an ID column", contains({UserID}, "clark"), {4}},
        {"a name column, in the middle", contains({UserName}, "N DA"), {5, 6, 7}},
        {"a description with accents", contains({ResID + 1}, "üNÏ"), {7}},
        {"the line-number column", contains({LineNo}, "6"), {6}},
        {"letters never match a number", contains({LineNo}, "x"), {}},
        {"all columns", contains(all, "batch"), {1, 5, 6, 7}},
        {"all columns, line numbers too", contains(all, "3"), {3}},
        {"no match", contains(all, "payroll"), {}},
        {"empty text keeps every row", contains(all, ""), {1, 2, 3, 4, 5, 6, 7}},
        {"cleared", RowFilter{}, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.setFilter(c.filter);
        EXPECT_EQ(lines(), c.lines);
        EXPECT_EQ(view.rowCount(), int(c.lines.size()));
    }

    // Found rows follow the sort, and a changed table is found again.
    view.setFilter(contains({UserName}, "AR"));
    view.setSort(ResID, true);
    EXPECT_EQ(lines(), (std::vector<int>{1, 2, 4, 3}));
    security::testing::addMatrixRow(
        table, {"ZED", "Zed Harper", "X", "X", "GL", "General Ledger", "71A", "GLZZZ", "Zzz"});
    view.refresh();
    EXPECT_EQ(lines(), (std::vector<int>{8, 1, 2, 4, 3}));
    EXPECT_EQ(view.totalRows(), 8);
}

TEST_F(MatrixViewTest, QuestionsKeepExactlyTheAskedIds) {
    struct Case {
        const char* name;
        Question question;
        const char* text;
        std::vector<int> rows;
    };
    // WhoHas trims the text and ignores case but needs both parts exactly. Row 5 is left out as
    // GLBATCH2, and row 6 as AR's GLBATCH.
    const Case cases[] = {
        {"who has a resource: not another application's, not a longer ID",
         Question::WhoHas,
         " gl : glbatch ",
         {0, 4}},
        {"members of a group", Question::GroupMembers, "AR:ARCLERK", {2, 6}},
        {"everything a user can do", Question::UserRights, "BCLARK", {3}},
        {"an unknown user", Question::UserRights, "NOBODY", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(security::answerQuestion(table, c.question, QString::fromLatin1(c.text)), c.rows);
    }
    // Several questions at once: all must hold.
    EXPECT_EQ(security::answerQuestions(table, {{Question::UserRights, QStringLiteral("ADAVIS")},
                                                {Question::WhoHas, QStringLiteral("GL:GLBATCH")}}),
              (std::vector<int>{4}));
    EXPECT_EQ(security::answerQuestions(table, {}).size(), 7U);
    // A WhoHas text without both an application and a resource around a colon gives no filter.
    for (const char* bad : {"GLBATCH", ":GLBATCH", "GL:", ""})
        EXPECT_FALSE(security::questionFilter(table, Question::WhoHas, QString::fromLatin1(bad)))
            << bad;
    // A group question without the colon form is an error rather than an empty answer.
    EXPECT_THROW(security::answerQuestion(table, Question::GroupMembers, QStringLiteral("GL")),
                 RunError);
    EXPECT_EQ(security::questionText(Question::WhoHas, QStringLiteral("GL "), QStringLiteral("X")),
              QStringLiteral("GL:X"));
}

TEST_F(MatrixViewTest, HoldsNothingWhileShowingTheTableAsItIs) {
    // An unsorted, unfiltered view stays under 512 bytes.
    const std::size_t idle = view.memoryBytes();
    EXPECT_LT(idle, 512U);
    view.setSort(LineNo, true);
    EXPECT_EQ(view.memoryBytes(), idle) << "a reversed table needs no row list";
    view.setSort(UserID, false);
    // A sort by user ID needs a list of at least seven 32-bit row indexes.
    EXPECT_GE(view.memoryBytes(), idle + 7 * sizeof(std::uint32_t));
    view.setTable(nullptr);
    EXPECT_EQ(view.rowCount(), 0);
}

} // namespace
