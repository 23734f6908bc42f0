/*
 * Tests MemoryTable, the in-memory table with fixed-width text fields. It covers padding and
 * cutting of text, when a row is committed and counted, filter expressions, indexes that follow
 * rows added later, rows appended by interned value ids, findRow lookups, error numbers for
 * operations made in the wrong state, and stable multi-key sorting. The fixture defines Name (text
 * 10), Grp (text 8) and N (integer) and opens the table. walk() moves the cursor through the
 * visible rows, and errorNumberOf turns a RunError into its number.
 */
#include "security/memory_table.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Type = MemoryTable::FieldType;

struct Person {
    const char* name;
    const char* group;
    int number;
};

// Name (text 10), Grp (text 8), N (integer), filled with people.
class MemoryTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        table.appendField(QStringLiteral("Name"), Type::Text, 10);
        table.appendField(QStringLiteral("Grp"), Type::Text, 8);
        table.appendField(QStringLiteral("N"), Type::Integer);
        table.open();
    }

    // Fills a row by field name through the addNew, setValue and update cycle.
    void add(const Person& p) {
        table.addNew();
        table.setValue(QStringLiteral("Name"), QString::fromUtf8(p.name));
        table.setValue(QStringLiteral("Grp"), QString::fromUtf8(p.group));
        table.setValue(QStringLiteral("N"), p.number);
        table.update();
    }

    void add(const std::vector<Person>& people) {
        for (const Person& p : people)
            add(p);
    }

    // N of the visible rows, walked from the first to the end.
    std::vector<int> walk() {
        // Leaves the cursor at EOF, so tests that read afterwards must move it first.
        std::vector<int> numbers;
        for (table.moveFirst(); !table.eof(); table.moveNext())
            numbers.push_back(table.value(QStringLiteral("N")).toInt());
        return numbers;
    }

    MemoryTable table;
};

// Returns 0 when the action throws nothing; exceptions that are not RunError pass through.
int errorNumberOf(const std::function<void()>& action, QString* description = nullptr) {
    try {
        action();
    } catch (const RunError& error) {
        if (description != nullptr)
            *description = error.description();
        return error.number();
    }
    return 0;
}

TEST_F(MemoryTableTest, TextIsPaddedToItsWidthAndCutWhenLonger) {
    struct Case {
        QString stored;
        QString readBack; // value(): padded
        QString unpadded; // valueAt(): as a view shows it
    };
    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 code units
    // Width 10 throughout: "ABCDEFGHI" plus the smiley is 11 code units, so the pair would
    // straddle the limit and is dropped, leaving one blank of padding. "ABCDEFGH" plus the smiley
    // is exactly 10 and is kept.
    const std::vector<Case> cases = {
        {QStringLiteral("AB"), QStringLiteral("AB        "), QStringLiteral("AB")},
        {QStringLiteral(""), QStringLiteral("          "), QStringLiteral("")},
        {QStringLiteral("ABCDEFGHIJ"), QStringLiteral("ABCDEFGHIJ"), QStringLiteral("ABCDEFGHIJ")},
        {QStringLiteral("ABCDEFGHIJKLMN"), QStringLiteral("ABCDEFGHIJ"),
         QStringLiteral("ABCDEFGHIJ")},
        {QStringLiteral("AB   "), QStringLiteral("AB        "), QStringLiteral("AB")},
        {QStringLiteral("  AB"), QStringLiteral("  AB      "), QStringLiteral("  AB")},
        {QStringLiteral("ABCDEFGH  XY"), QStringLiteral("ABCDEFGH  "), QStringLiteral("ABCDEFGH")},
        {QString::fromUtf8("Zoë Ærø"), QString::fromUtf8("Zoë Ærø   "),
         QString::fromUtf8("Zoë Ærø")},
        // A surrogate pair straddling the width is dropped whole, never split.
        {QStringLiteral("ABCDEFGHI") + smiley, QStringLiteral("ABCDEFGHI "),
         QStringLiteral("ABCDEFGHI")},
        {QStringLiteral("ABCDEFGH") + smiley, QStringLiteral("ABCDEFGH") + smiley,
         QStringLiteral("ABCDEFGH") + smiley},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        table.addNew();
        table.setText(0, c.stored);
        // N is set on every row so that each row is complete and the integer reads back as -7.
        table.setInt(2, -7);
        table.update();
        EXPECT_EQ(table.value(0), QVariant(c.readBack));
        EXPECT_EQ(table.text(0), c.readBack);
        EXPECT_EQ(table.valueAt(table.rowCount() - 1, 0), QVariant(c.unpadded));
        EXPECT_EQ(table.value(1), QVariant(QString(8, u' '))) << "an unset text field is blank";
        EXPECT_EQ(table.value(2), QVariant(-7));
        EXPECT_EQ(table.text(2), QStringLiteral("-7"));
    }
}

TEST_F(MemoryTableTest, RowsKeepInsertionOrderAndCountOnlyOnceCommitted) {
    // The retrieval's way of numbering: the new row's number is the count once it is added.
    for (const char* name : {"CAROL", "ALICE", "BOB"}) {
        table.addNew();
        table.setValue(QStringLiteral("Name"), QString::fromLatin1(name));
        EXPECT_EQ(table.value(QStringLiteral("Name")).toString().trimmed(),
                  QString::fromLatin1(name))
            << "the row being added is readable";
        // The row count before update() plus one is the number of the row being added.
        table.setValue(QStringLiteral("N"), table.rowCount() + 1);
        EXPECT_EQ(table.rowCount(), table.integer(2) - 1) << "not counted before update()";
        table.update();
        EXPECT_EQ(table.integer(2), table.rowCount()) << "the committed row is current";
    }
    EXPECT_THAT(walk(), ElementsAreArray({1, 2, 3}));
    table.moveFirst();
    EXPECT_EQ(table.text(0), QStringLiteral("CAROL     "));
    // Positions are 1-based: position 3 is the third row.
    table.setAbsolutePosition(3);
    EXPECT_EQ(table.text(0), QStringLiteral("BOB       "));
    EXPECT_EQ(table.absolutePosition(), 3);

    // A row left uncommitted is committed by the next addNew(), as a move away would.
    table.addNew();
    table.setText(0, u"DAVE");
    table.addNew();
    table.setText(0, u"EVE");
    EXPECT_EQ(table.rowCount(), 4);
    table.moveFirst();
    EXPECT_EQ(table.rowCount(), 5);
}

struct FilterCase {
    const char* expression;
    std::vector<int> numbers; // N of the matching rows, in order
};

// Lets gtest print a case as its expression in failure messages.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << '"' << c.expression << '"';
}

class FilterTest : public MemoryTableTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterTest, SelectsTheMatchingRowsAndGoesToTheFirst) {
    // The data includes a leading blank, a quote in a name and "And" inside a value, to test the
    // parser's edges.
    add({{"ALICE", "ADMINS", 1},
         {"BOB", "USERS", 2},
         {"CAROL", "USERS", 3},
         {"O'HARA", "USERS", 4},
         {"BOB", "ADMINS", 5},
         {"A And B", "GUESTS", 6},
         {" BOB", "USERS", 7}});
    const FilterCase& c = GetParam();
    SCOPED_TRACE(c.expression);
    table.setFilter(QString::fromUtf8(c.expression));

    EXPECT_EQ(table.rowCount(), int(c.numbers.size()));
    // With no match the cursor is at BOF and EOF at once, and the position is 0.
    if (c.numbers.empty()) {
        EXPECT_TRUE(table.eof());
        EXPECT_TRUE(table.bof());
        EXPECT_EQ(table.absolutePosition(), 0);
    } else {
        EXPECT_EQ(table.absolutePosition(), 1);
        EXPECT_EQ(table.integer(2), c.numbers.front()) << "the first match is current";
    }
    EXPECT_THAT(walk(), ElementsAreArray(c.numbers));

    table.setFilter(QString());
    EXPECT_EQ(table.rowCount(), 7) << "an empty filter shows every row again";
}

// Trailing blanks are ignored even past the field width, but a value longer than the width with
// other characters never matches, so it is not cut to fit. N='3' compares the integer by its text.
INSTANTIATE_TEST_SUITE_P(
    Expressions, FilterTest,
    ::testing::Values(FilterCase{"Name='BOB'", {2, 5}},
                      FilterCase{"Name='BOB' And Grp='USERS'", {2}},
                      FilterCase{"name='BOB' and GRP='ADMINS'", {5}},
                      FilterCase{"Name = 'BOB'  AND  Grp = 'ADMINS'", {5}},
                      FilterCase{"Name='BOB     '", {2, 5}},      // padding blanks ignored
                      FilterCase{"Name='BOB          '", {2, 5}}, // past the width, but blanks
                      FilterCase{"Name=' BOB'", {7}},             // leading blanks count
                      FilterCase{"Name='bob'", {}},               // case-sensitive
                      FilterCase{"Name='O''HARA'", {4}}, FilterCase{"Name='A And B'", {6}},
                      FilterCase{"Name='ALICE' And Grp='USERS'", {}},
                      FilterCase{"Name='NOBODY'", {}},
                      FilterCase{"Name='BOBBOBBOBBOB'", {}}, // longer than the field
                      FilterCase{"N='3'", {3}}, FilterCase{"Grp='USERS' And N='7'", {7}},
                      FilterCase{"   ", {1, 2, 3, 4, 5, 6, 7}}));

TEST_F(MemoryTableTest, RowsAddedLaterAreFoundByFilters) {
    add({{"BOB", "USERS", 1}, {"ALICE", "USERS", 2}});
    // Filtering on Name first builds that field's index, so the later adds must keep it up to
    // date.
    table.setFilter(QStringLiteral("Name='BOB'")); // builds the index of Name
    table.setFilter(QStringLiteral("Name='ZOE'")); // a value no row holds yet

    add({"ZOE", "USERS", 3});
    EXPECT_EQ(table.rowCount(), 1) << "a new row matching the filter joins it";
    EXPECT_EQ(table.integer(2), 3);
    add({"BOB", "GUESTS", 4});
    EXPECT_EQ(table.rowCount(), 1) << "a new row not matching stays out";
    EXPECT_EQ(table.integer(2), 3) << "and the current row stays";

    table.setFilter(QStringLiteral("Name='BOB'"));
    EXPECT_THAT(walk(), ElementsAreArray({1, 4})) << "the index follows the rows added";
    table.setFilter(QStringLiteral("Grp='GUESTS' And Name='BOB'"));
    EXPECT_THAT(walk(), ElementsAreArray({4}));
}

// Rows appended by value id store what setText() stores, join the filter's
// matches as rows added one by one do, and a wrong row is refused whole.
TEST_F(MemoryTableTest, RowsAppendedByIdAreRowsLikeAnyOther) {
    add({"BOB", "USERS", 1});
    table.setFilter(QStringLiteral("Grp='USERS'"));
    // The id is that of the stored value after cutting and padding: "ZOE   and more" is stored as
    // "ZOE   and ", and "USERS  " and "USERS" share one id. An integer field has no id and gives
    // -1.
    const int zoe = table.internText(0, u"ZOE   and more");
    const int users = table.internText(1, u"USERS  ");
    const int guests = table.internText(1, u"GUESTS");
    EXPECT_EQ(table.internText(1, u"USERS"), users) << "the same stored value, the same id";
    EXPECT_EQ(table.internText(2, u"7"), -1) << "no id for an integer field";
    // The pending row is committed before the appended one, which gives the order BOB, ALICE, then
    // ZOE with USERS. The GUESTS row stays outside the filter.
    table.addNew(); // pending: committed before the appended row
    table.setText(0, u"ALICE");
    table.setText(1, u"USERS");
    table.setInt(2, 2);
    table.appendRow(std::vector<int>{zoe, users, 3});
    table.appendRow(std::vector<int>{zoe, guests, 4});
    EXPECT_THAT(walk(), ElementsAreArray({1, 2, 3}));
    table.setFilter(QString());
    table.setAbsolutePosition(3);
    EXPECT_EQ(table.text(0), QStringLiteral("ZOE   and "));
    EXPECT_EQ(table.unpaddedText(1), QStringLiteral("USERS"));

    // Rows refused: one id short, an id never interned, and -1. Nothing is added, so the count
    // stays 4.
    const std::vector<std::vector<int>> refused = {{zoe, users}, {zoe, 99, 5}, {-1, users, 5}};
    for (const std::vector<int>& row : refused)
        EXPECT_EQ(errorNumberOf([&] { table.appendRow(row); }), err::InvalidProcedureCall);
    EXPECT_EQ(table.rowCount(), 4);
}

TEST_F(MemoryTableTest, FindRowMatchesAsTheFilterDoesAndLeavesTheViewAlone) {
    add({{"BOB", "USERS", 1},
         {"ALICE", "ADMINS", 2},
         {"BOB", "ADMINS", 3},
         {" BOB", "USERS", 4},
         {"O'HARA", "USERS", 5}});
    // After sort and filter the visible order is 5, 4, 1; moveNext() puts the cursor on 4 at
    // position 2.
    table.sort(QStringLiteral("N DESC"));
    table.setFilter(QStringLiteral("Grp='USERS'"));
    table.moveNext();
    using Key = MemoryTable::Key;
    struct Case {
        const char* what;
        std::initializer_list<Key> keys;
        int number; // N of the row found; 0 for none
    };
    const Case cases[] = {
        {"first in insertion order, whatever the sort", {{0, u"BOB"}}, 1},
        {"every key holds", {{0, u"BOB"}, {1, u"ADMINS"}}, 3},
        {"padding blanks ignored", {{1, u"ADMINS   "}, {0, u"BOB"}}, 3},
        {"leading blanks count", {{0, u" BOB"}}, 4},
        {"case-sensitive", {{0, u"bob"}}, 0},
        {"outside the filter", {{0, u"ALICE"}}, 2},
        {"a quote is a plain character", {{0, u"O'HARA"}}, 5},
        {"longer than the field", {{0, u"BOBBOBBOBBOB"}}, 0},
        {"an integer field", {{2, u"4"}, {1, u"USERS"}}, 4},
        {"no row holds both", {{0, u"ALICE"}, {1, u"USERS"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // findRow returns a 0-based table row in insertion order and ignores the filter and sort,
        // as the first and the outside-the-filter cases show.
        const int row = table.findRow(c.keys);
        if (c.number == 0) {
            EXPECT_EQ(row, -1);
            continue;
        }
        ASSERT_GE(row, 0);
        EXPECT_EQ(table.rowText(row, 2), QString::number(c.number));
        EXPECT_FALSE(table.rowText(row, 0).endsWith(u' ')) << "without padding";
    }
    EXPECT_EQ(table.filter(), QStringLiteral("Grp='USERS'"));
    EXPECT_EQ(table.absolutePosition(), 2) << "the cursor stays";
    EXPECT_THAT(walk(), ElementsAreArray({5, 4, 1}));

    add({"ZOE", "USERS", 6});
    EXPECT_EQ(table.rowText(table.findRow({{0, u"ZOE"}}), 2), QStringLiteral("6"))
        << "rows added after a lookup are found";
    // Text that is not a number for an integer key is InvalidProcedureCall. Field 7 does not
    // exist. Row 6 is past the six rows 0 to 5.
    EXPECT_EQ(errorNumberOf([&] { table.findRow({{2, u"four"}}); }), err::InvalidProcedureCall);
    EXPECT_EQ(errorNumberOf([&] { table.findRow({{7, u"X"}}); }), err::ItemNotFound);
    EXPECT_EQ(errorNumberOf([&] { table.rowText(6, 0); }), err::SubscriptOutOfRange);
}

TEST_F(MemoryTableTest, BadFilterIsAnErrorNamingTheExpressionAndKeepsTheFilter) {
    add({{"BOB", "USERS", 1}, {"ALICE", "USERS", 2}});
    table.setFilter(QStringLiteral("Name='BOB'"));
    // The list holds both parser faults and faults only the table sees: unknown fields, or a
    // non-number for N. All give the same error, and each leaves the previous filter and its
    // single row in place.
    for (const char* expression :
         {"Name=BOB", "Name='BOB", "Name='BOB' Grp='USERS'", "Name='BOB' And",
          "Name='BOB'And Grp='USERS'", "Name='BOB' Or Grp='USERS'", "='BOB'", "Name 'BOB'",
          "Name<>'BOB'", "N='one'", "Nickname='BOB'", "Name='BOB' And Nickname='B'"}) {
        SCOPED_TRACE(expression);
        QString description;
        EXPECT_EQ(
            errorNumberOf([&] { table.setFilter(QString::fromUtf8(expression)); }, &description),
            err::InvalidProcedureCall);
        EXPECT_THAT(description.toStdString(), HasSubstr(expression));
        EXPECT_EQ(table.filter(), QStringLiteral("Name='BOB'"));
        EXPECT_EQ(table.rowCount(), 1);
    }
}

TEST_F(MemoryTableTest, OperationsWithoutTheirStateAreErrors) {
    struct Case {
        const char* what;
        std::function<void(MemoryTable&)> action;
        int number;
    };
    const std::vector<Case> onEmpty = {
        {"read with no row", [](MemoryTable& t) { t.value(0); }, err::NoCurrentRecord},
        {"move past the end", [](MemoryTable& t) { t.moveNext(); }, err::NoCurrentRecord},
        {"unknown field name", [](MemoryTable& t) { t.value(QStringLiteral("Nope")); },
         err::ItemNotFound},
        {"field number out of range", [](MemoryTable& t) { t.value(3); }, err::ItemNotFound},
        {"set without addNew", [](MemoryTable& t) { t.setText(0, u"X"); },
         err::InvalidProcedureCall},
        {"text on an integer field",
         [](MemoryTable& t) {
             t.addNew();
             t.setText(2, u"twelve");
         },
         err::TypeMismatch},
        {"define while open",
         [](MemoryTable& t) { t.appendField(QStringLiteral("X"), Type::Text, 1); },
         err::ObjectOpen},
        {"open twice", [](MemoryTable& t) { t.open(); }, err::ObjectOpen},
        {"bad sort field", [](MemoryTable& t) { t.sort(QStringLiteral("Nope DESC")); },
         err::InvalidProcedureCall},
        {"bad sort direction", [](MemoryTable& t) { t.sort(QStringLiteral("Name DOWN")); },
         err::InvalidProcedureCall},
        {"count when closed",
         [](MemoryTable& t) {
             t.close();
             t.rowCount();
         },
         err::ObjectClosed},
        {"add when closed",
         [](MemoryTable& t) {
             t.close();
             t.addNew();
         },
         err::ObjectClosed},
    };
    for (const Case& c : onEmpty) {
        SCOPED_TRACE(c.what);
        // Closing and reopening gives each case an empty table.
        table.close();
        table.open();
        EXPECT_EQ(errorNumberOf([&] { c.action(table); }), c.number);
    }

    // Walking off the end, or a filter matching nothing, leaves no current row either.
    table.close();
    table.open();
    add({"BOB", "USERS", 1});
    table.moveFirst();
    table.moveNext();
    EXPECT_TRUE(table.eof());
    QString description;
    EXPECT_EQ(errorNumberOf([&] { table.value(0); }, &description), err::NoCurrentRecord);
    // The exact message text is checked.
    EXPECT_EQ(description, QStringLiteral("Either BOF or EOF is True, or the current record has "
                                          "been deleted. Requested operation requires a current "
                                          "record."));
    table.setFilter(QStringLiteral("Name='ALICE'"));
    EXPECT_EQ(errorNumberOf([&] { table.text(1); }), err::NoCurrentRecord);
}

TEST_F(MemoryTableTest, SortOrdersStablyByItsKeysAndKeepsTheFilter) {
    // Dates written year first, so that the text sorts as the time does; the
    // equal dates show that the sort is stable.
    add({{"2024/01/02", "A", 1},
         {"2024/03/01", "B", 2},
         {"2024/01/02", "A", 3},
         {"2023/12/31", "B", 4},
         {"2024/03/01", "A", 5},
         {"2024/01/02", "B", 6}});
    struct Case {
        const char* order;
        std::vector<int> numbers;
    };
    // Names are year-first dates, so the text sorts as the dates do. "Grp ASC, N DESC" gives A's
    // rows by N descending (5, 3, 1), then B's (6, 4, 2). Keywords ignore case, and the blank
    // after the comma is optional.
    const std::vector<Case> cases = {
        {"Name DESC", {2, 5, 1, 3, 6, 4}},
        {"Name", {4, 1, 3, 6, 2, 5}},
        {"Grp ASC, N DESC", {5, 3, 1, 6, 4, 2}},
        {"grp desc,name asc", {4, 6, 2, 1, 3, 5}},
        {"", {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        table.sort(QString::fromUtf8(c.order));
        EXPECT_THAT(walk(), ElementsAreArray(c.numbers));
    }

    table.sort(QStringLiteral("N DESC"));
    table.setFilter(QStringLiteral("Grp='A'"));
    EXPECT_THAT(walk(), ElementsAreArray({5, 3, 1}));
    // Row 0 of valueAt is the first visible row, here N 5.
    EXPECT_EQ(table.valueAt(0, 2), QVariant(5)) << "valueAt follows the visible order";
    table.sort(QString());
    EXPECT_THAT(walk(), ElementsAreArray({1, 3, 5})) << "the filter outlives the sort";
}

TEST_F(MemoryTableTest, SortKeepsInsertionOrderWithinTiesOfManyRows) {
    const char* dates[] = {"2024/05/01", "2023/01/09", "2024/11/30"};
    for (int n = 0; n < 300; ++n)
        add({dates[(n * 7) % 3], "", n});
    table.sort(QStringLiteral("Name DESC"));
    QString previousDate;
    int previousN = -1;
    int rows = 0;
    for (table.moveFirst(); !table.eof(); table.moveNext(), ++rows) {
        const QString date = table.text(0);
        const int n = table.integer(2);
        if (rows > 0) {
            ASSERT_LE(date, previousDate) << "row " << rows;
            if (date == previousDate) {
                ASSERT_GT(n, previousN) << "row " << rows;
            }
        }
        previousDate = date;
        previousN = n;
    }
    EXPECT_EQ(rows, 300);
}

TEST_F(MemoryTableTest, SortComparesTextAsPadded) {
    // "AB" padded is "AB" and blanks: above a tab, below a letter.
    add({{"AB", "", 1}, {"ABC", "", 2}, {"AB\t", "", 3}, {"A", "", 4}, {"AB D", "", 5}});
    table.sort(QStringLiteral("Name"));
    // Text compares padded to width. "A" is followed by blanks, which sort below B, so it comes
    // first. A tab sorts below a blank, so "AB" plus a tab precedes "AB". "AB D" has D where "AB"
    // has a blank, so it follows. "ABC" is last.
    EXPECT_THAT(walk(), ElementsAreArray({4, 3, 1, 5, 2}));
}

} // namespace
