/*
 * Tests the CSV writer for memory tables: quoting, the guard against formula-like cells, the raw
 * option, when a byte-order mark is written, which rows are written and in what order, and that
 * adding rows in blocks gives the same bytes as adding them one by one. csvOf builds a two-field
 * table, applies any filter and sort, writes it into an in-memory buffer, and checks that the
 * returned count equals the bytes produced.
 */
#include "security/matrix_csv.h"
#include "security/matrix_sink.h"
#include "security/memory_table.h"
#include "spine/program_values.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using Type = MemoryTable::FieldType;

// One row of the csvOf table: the text field, then the integer.
struct Cell {
    const char* text;
    int number;
};

// Writes a two-field table (a text field and an integer) holding cells.
QByteArray csvOf(std::initializer_list<Cell> cells, const security::CsvOptions& options,
                 const QString& filter = {}, const QString& order = {},
                 const QString& name = QStringLiteral("Name, \"full\"")) {
    MemoryTable table;
    // Width 12 makes the long UTF-8 case cut. The default name holds a comma and quotes, so the
    // header itself needs quoting.
    table.appendField(name, Type::Text, 12);
    table.appendField(QStringLiteral("N"), Type::Integer);
    table.open();
    for (const Cell& cell : cells) {
        table.addNew();
        table.setText(0, QString::fromUtf8(cell.text));
        table.setInt(1, cell.number);
        table.update();
    }
    // An empty filter or order leaves every row in insertion order.
    table.setFilter(filter);
    table.sort(order);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const qint64 written = security::writeCsv(table, buffer, options);
    EXPECT_EQ(written, bytes.size());
    return bytes;
}

// Trace of the long value: G,r,ü,ß,e, blank, €, blank, the two code units of 𝄞, blank, l make 12,
// giving "Grüße € 𝄞 l". For -"x",y the apostrophe is added first, then the whole field is quoted
// for its quotes and comma.
TEST(MatrixCsv, WritesTheStoredBytesQuotedAndNeutralisedWhereNeeded) {
    const std::initializer_list<Cell> cells = {
        {"plain   ", -7},                     // padding dropped
        {"a,b", 0},                           // comma: quoted
        {"say \"hi\"", 1},                    // quotes doubled
        {"two\nlines", 2},                    // line break: quoted
        {"=SUM(A1)", 3},                      // formula: apostrophe
        {"-\"x\",y", 4},                      // formula that also needs quoting
        {"\tTab", 5},                         // TAB starts a formula
        {"a=b", 6},                           // only the first character counts
        {"'x", 8},                            // the guard itself: doubled, so it reads back
        {"", 7},                              // empty
        {"Grüße € 𝄞 long value", 2147483647}, // UTF-8 kept, cut to 12 code units
    };
    // The name is quoted for its comma, and its inner quotes are doubled.
    const QByteArray header = "\"Name, \"\"full\"\"\",N\r\n";
    EXPECT_EQ(csvOf(cells, {}), header + "plain,-7\r\n"
                                         "\"a,b\",0\r\n"
                                         "\"say \"\"hi\"\"\",1\r\n"
                                         "\"two\nlines\",2\r\n"
                                         "'=SUM(A1),3\r\n"
                                         "\"'-\"\"x\"\",y\",4\r\n"
                                         "'\tTab,5\r\n"
                                         "a=b,6\r\n"
                                         "''x,8\r\n"
                                         ",7\r\n"
                                         "Grüße € 𝄞 l,2147483647\r\n");
    security::CsvOptions raw;
    // raw drops only the apostrophe guard; a value with quotes and a comma is still quoted.
    raw.raw = true;
    EXPECT_EQ(csvOf({{"=SUM(A1)", 3}, {"-\"x\",y", 4}, {"'x", 8}}, raw),
              header + "=SUM(A1),3\r\n\"-\"\"x\"\",y\",4\r\n'x,8\r\n");
}

// The byte-order mark is there when asked for, or when the setting says so
// and nothing was asked; never by default.
TEST(MatrixCsv, ByteOrderMarkWhenAskedOrSet) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Quorvane.ini"));
    // Points the program at a settings file in the temporary folder, so the cases control the
    // setting; it is cleared at the end.
    program().settingsFile = ini;
    // An explicit request decides whether the mark is written; the setting applies only when
    // nothing is asked, and with no file there is no mark.
    const struct {
        const char* setting; // the settings file; nullptr: none
        std::optional<bool> asked;
        bool mark;
    } cases[] = {
        {nullptr, std::nullopt, false},
        {"[Options]\r\nCsvBom=0\r\n", std::nullopt, false},
        {"[Options]\r\nCsvBom=1\r\n", std::nullopt, true},
        {"[Options]\r\nCsvBom=1\r\n", false, false},
        {nullptr, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "no file") + ", asked " +
                     (c.asked ? (*c.asked ? "yes" : "no") : "nothing"));
        // Removing the file first means a case with no setting really has no file left from the
        // case before.
        QFile::remove(ini);
        if (c.setting) {
            QFile file(ini);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.setting);
        }
        security::CsvOptions options;
        options.bom = c.asked;
        const QByteArray rows = "Name,N\r\nx,1\r\n";
        EXPECT_EQ(csvOf({{"x", 1}}, options, {}, {}, QStringLiteral("Name")),
                  (c.mark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + rows);
    }
    program().settingsFile.clear();
}

TEST(MatrixCsv, WritesTheVisibleRowsInTheirOrder) {
    // The filter N='1' keeps the first and third rows, matching an integer by its text; Name DESC
    // then puts c before b.
    EXPECT_EQ(csvOf({{"b", 1}, {"a", 2}, {"c", 1}}, {}, QStringLiteral("N='1'"),
                    QStringLiteral("Name DESC"), QStringLiteral("Name")),
              QByteArray("Name,N\r\nc,1\r\nb,1\r\n"));
}

// Rows added as blocks are the bytes of the same rows added one by one: with
// a block that recurs (its bytes kept), one added once, and a start part-way
// through, guarded and raw; a layout that does not lead with the row number
// takes the rows one by one.
TEST(MatrixCsv, BlocksWriteTheBytesOfTheirRows) {
    // The same fields either led by the row number or ending with it. Only the number-first layout
    // can take a block at once; the other adds its rows one by one.
    const auto layoutOf = [](bool numberFirst) {
        auto table = std::make_unique<MemoryTable>();
        if (numberFirst)
            table->appendField(QStringLiteral("LineNo"), Type::Integer);
        table->appendField(QStringLiteral("User"), Type::Text, 6);
        table->appendField(QStringLiteral("Group"), Type::Text, 12);
        table->appendField(QStringLiteral("Resource"), Type::Text, 8);
        if (!numberFirst)
            table->appendField(QStringLiteral("LineNo"), Type::Integer);
        table->open();
        return table;
    };
    const auto values = [](std::initializer_list<const char*> texts) {
        QList<QString> list;
        for (const char* text : texts)
            list << QString::fromUtf8(text);
        return list;
    };
    // Three two-value records: a group and a resource each. They hold values needing quotes, a
    // guard, padding removal, a cut and a line break.
    const security::MatrixBlock shared(2, 2,
                                       values({"Clerks, \"GL\"", "=CMD()", "Clerks, \"GL\"",
                                               "plain   ", "Grüße € 𝄞 long", "x\r\ny"}),
                                       true);
    // Two records.
    const security::MatrixBlock once(2, 2, values({"'quoted", "-1", "", ""}), false);
    const QString alice = QStringLiteral("ALICE");
    const QString bob = QStringLiteral("@BOB too long");
    struct Add {
        const QString* user;
        const security::MatrixBlock* block;
        qsizetype from;
    };
    // Rows total 3 + 3 + 2 + 1 = 9, because the last add starts at the third record of shared.
    const std::vector<Add> adds = {
        {&alice, &shared, 0}, {&bob, &shared, 0}, {&alice, &once, 0}, {&bob, &shared, 2}};

    for (const bool numberFirst : {true, false}) {
        for (const bool raw : {false, true}) {
            SCOPED_TRACE(std::string(numberFirst ? "number first" : "number last") +
                         (raw ? ", raw" : ", guarded"));
            const auto layout = layoutOf(numberFirst);
            security::CsvOptions options;
            options.raw = raw;
            QByteArray byRow;
            QByteArray byBlock;
            {
                QBuffer device(&byRow);
                device.open(QIODevice::WriteOnly);
                security::CsvStream stream(*layout, device, options);
                for (const Add& add : adds)
                    for (qsizetype i = add.from; i < add.block->count(); ++i) {
                        const QString* record = add.block->record(i);
                        const QStringView row[] = {{}, *add.user, record[0], record[1]};
                        stream.addRow(row);
                    }
                stream.finish();
            }
            {
                QBuffer device(&byBlock);
                device.open(QIODevice::WriteOnly);
                security::CsvStream stream(*layout, device, options);
                for (const Add& add : adds) {
                    const QStringView leading[] = {{}, *add.user};
                    qsizetype next = add.from;
                    // addRows moves next to the block's end, as checked below.
                    stream.addRows(leading, *add.block, next);
                    EXPECT_EQ(next, add.block->count());
                }
                EXPECT_EQ(stream.rowCount(), 9);
                stream.finish();
            }
            if (numberFirst) {
                // Row 9 is the third record of shared for the second user. "@BOB too long" is cut
                // to 6 as "@BOB t" and guarded for its @. The group is cut to 12. "x\r\ny" fits in
                // 8 and is quoted for its line break.
                EXPECT_TRUE(byBlock.endsWith(raw ? "\r\n9,@BOB t,Grüße € 𝄞 l,\"x\r\ny\"\r\n"
                                                 : "\r\n9,'@BOB t,Grüße € 𝄞 l,\"x\r\ny\"\r\n"))
                    << byBlock.constData();
            }
            // The main claim: both paths give identical bytes in every layout and mode.
            EXPECT_EQ(byBlock, byRow);
        }
    }
}

} // namespace
