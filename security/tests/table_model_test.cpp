/*
 * Tests MemoryTableModel over a small MemoryTable of three rows and three columns: LineNo, UserID
 * and AppID. It covers the displayed values, the default and custom header captions, and how the
 * model picks up a filter and a sort after resetFromTable. It also covers a model with no table
 * and a model over a closed table. SetUp builds the same table before each test and attaches it to
 * the model last.
 */
#include "security/table_model.h"

#include <gtest/gtest.h>

namespace {

using Type = MemoryTable::FieldType;

class TableModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No width is given for the Integer field; only the text fields are given one.
        table.appendField(QStringLiteral("LineNo"), Type::Integer);
        table.appendField(QStringLiteral("UserID"), Type::Text, 10);
        table.appendField(QStringLiteral("AppID"), Type::Text, 6);
        table.open();
        const char* rows[][2] = {{"ADA", "GL"}, {"BOB", "AR"}, {"CY", "GL"}};
        for (const auto& row : rows) {
            table.addNew();
            // rowCount() does not yet count the row being added, so LineNo comes out 1, 2 and 3,
            // which the check on cell(2, 0) relies on.
            table.setInt(0, table.rowCount() + 1);
            table.setText(1, QString::fromLatin1(row[0]));
            table.setText(2, QString::fromLatin1(row[1]));
            table.update();
        }
        model.setTable(&table);
    }

    // Reads the default display role of one cell.
    QVariant cell(int row, int column) const { return model.data(model.index(row, column)); }

    MemoryTable table;
    MemoryTableModel model;
};

TEST_F(TableModelTest, ShowsTheVisibleRowsUnpaddedUnderItsCaptions) {
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(cell(1, 1), QVariant(QStringLiteral("BOB")));
    EXPECT_EQ(cell(2, 0), QVariant(3));
    // The model answers the display role only; an edit-role request yields an invalid QVariant.
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::EditRole).isValid());

    // Until a caption is set, the header shows the field name.
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("UserID"));
    model.setHeaderCaption(1, QStringLiteral("User ID"));
    model.setHeaderCaption(2, QStringLiteral("Group ")); // captions are kept as given
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("User ID"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Group "));

    // The filter keeps ADA (LineNo 1) and CY (LineNo 3), and the descending sort puts CY first.
    // The model only sees this after resetFromTable.
    table.setFilter(QStringLiteral("AppID='GL'"));
    table.sort(QStringLiteral("LineNo DESC"));
    model.resetFromTable();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(cell(0, 1), QVariant(QStringLiteral("CY")));
    EXPECT_EQ(cell(1, 1), QVariant(QStringLiteral("ADA")));
}

TEST_F(TableModelTest, DetachedOrClosedTableShowsNothing) {
    model.setTable(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    // With no table the header does not fail; it shows the section number counted from 1.
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("1"));

    model.setTable(&table);
    table.close();
    model.resetFromTable();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(cell(0, 1).isValid());
    table.open();
    // Reopening the table alone does not bring rows back into the model.
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
