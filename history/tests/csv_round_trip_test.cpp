// The report's own CSV read back for --compare: every value comes back as it
// was written, formula guards and all, and a file that is not UTF-8 is
// refused at its line instead of being compared.

#include "history/compare.h"
#include "history/csv_reader.h"
#include "history/matrix_rows.h"
#include "platform/run_error.h"
#include "security/matrix_csv.h"
#include "security/matrix_sink.h"
#include "security/security_tables.h"
#include "security/testing/sample_matrix.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace history;
using namespace Qt::Literals::StringLiterals;

namespace {

// Values a spreadsheet would run, values that start with the guard itself,
// and text that only looks close to one (each fits the narrowest column).
const char* const Hostile[] = {
    "=HYPER(1)", "+1", "-2", "@SUM(A1)", "\tTab", "\rReturn", "'apos", "''two",
    "'=guarded", "'",  "=",  "a=b",      "it's",  "plain",    "a,b",   "say \"hi\"",
};

// Each row's values joined by '|', readable in a failure message.
std::vector<std::string> texts(const MatrixRows& m) {
    std::vector<std::string> out;
    for (const Row& row : m.rows()) {
        QStringList r;
        for (quint32 v : row)
            r << m.text(v);
        out.push_back(r.join(u'|').toStdString());
    }
    return out;
}

std::vector<std::string> texts(const MatrixRuns& runs) {
    MatrixRows rows;
    rows.setValues(runs.dictionary().values());
    runs.each([&](const Row& row) { rows.appendRow(row); });
    return texts(rows);
}

} // namespace

TEST(CsvRoundTrip, OurCsvReadsBackExactlyWhatWasWritten) {
    MemoryTable table;
    security::testing::defineMatrix(table);
    std::vector<std::string> written;
    for (const char* value : Hostile) {
        // The value in every column, so that each column's reading is checked;
        // twice, as the matrix repeats values row after row and the stream
        // writes a repeated value from the bytes it made of it the first time.
        security::testing::MatrixRow row;
        row.fill(value);
        for (int copy = 0; copy < 2; ++copy) {
            security::testing::addMatrixRow(table, row);
            written.push_back(QStringList(9, QString::fromUtf8(value)).join(u'|').toStdString());
        }
    }
    QTemporaryDir dir;
    struct Writer {
        const char* name;
        std::function<void(QIODevice&, const security::CsvOptions&)> write;
    };
    const Writer writers[] = {
        {"whole table",
         [&](QIODevice& device, const security::CsvOptions& options) {
             security::writeCsv(table, device, options);
         }},
        {"row by row",
         [&](QIODevice& device, const security::CsvOptions& options) {
             security::CsvStream stream(table, device, options);
             for (int row = 0; row < table.rowCount(); ++row) {
                 std::array<QString, 10> values;
                 std::array<QStringView, 10> views;
                 for (int field = 0; field < 10; ++field) {
                     values[size_t(field)] = table.valueAt(row, field).toString();
                     views[size_t(field)] = values[size_t(field)];
                 }
                 stream.addRow(views);
             }
             stream.finish();
         }},
    };
    // With a byte-order mark, as a spreadsheet wants it, the file reads back the same.
    for (const auto& [writer, bom] : {std::pair{writers[0], false}, std::pair{writers[1], false},
                                      std::pair{writers[0], true}, std::pair{writers[1], true}}) {
        SCOPED_TRACE(std::string(writer.name) + (bom ? ", byte-order mark" : ""));
        const QString path = dir.filePath(QStringLiteral("matrix.csv"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            writer.write(file, security::CsvOptions{.bom = bom});
        }
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.peek(3) == "\xEF\xBB\xBF", bom);
            QStringList header;
            ASSERT_TRUE(CsvReader(file.readAll()).next(header));
            EXPECT_EQ(header.value(0), QStringLiteral("LineNo")); // the mark is not read as text
        }
        const MatrixRows read = readMatrixCsv(path);
        EXPECT_EQ(texts(read), written);
        const Comparison same = compareMatrices(read, fromTable(table));
        EXPECT_EQ(same.added, 0);
        EXPECT_EQ(same.removed, 0);
    }
}

TEST(CsvRoundTrip, CompareInputThatIsNotUtf8IsRefusedWithItsLine) {
    const QByteArray header = "UserID,UserName,SecGrpID,SecGrpName,AppID,AppName,AppVersion,"
                              "ResID,ResDesc\r\n";
    const QByteArray good = "U,N,G,GN,A,AN,1,R,RD\r\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        int line;
    };
    const Case cases[] = {
        {"Latin-1 letter", header + good + "U,Ren\xE9,G,GN,A,AN,1,R,RD\r\n", 3},
        {"stray byte", header + "U,N,G,GN,A,AN,1,R,\xFF\r\n", 2},
        {"overlong slash", header + good + good + "U,N,G,\xC0\xAF,A,AN,1,R,RD\r\n", 4},
        {"encoded surrogate", header + good + "U,N,G,GN,A,AN,1,R,\xED\xA0\x80\r\n", 3},
        {"sequence cut at the end", header + good + "U,N,G,GN,A,AN,1,R,\xE2\x82", 3},
        {"in the header", "UserID,\xFE" + header.mid(6) + good, 1},
        {"quoted over lines", header + good + "U,\"two\nlines \x80\",G,GN,A,AN,1,R,RD\r\n", 3},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("old.csv"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        try {
            readMatrixCsv(path);
            ADD_FAILURE() << "compared text that is not UTF-8";
        } catch (const RunError& error) {
            EXPECT_TRUE(error.description().contains(
                QStringLiteral("Line %1 is not UTF-8 text").arg(c.line)))
                << error.description().toStdString();
            EXPECT_TRUE(error.description().startsWith(path)) << error.description().toStdString();
        }
    }
}

// Rows taken straight from the retrieval are the rows the security table
// would give: cut to each field's size, trailing blanks dropped, repeats
// shared; so a snapshot's hash does not depend on the way it was taken.
TEST(MatrixRowsSink, HoldsWhatTheTableWouldHold) {
    modADO::CreateSecurity();
    MatrixRows direct;
    MatrixRowsSink rows(direct);
    security::TableSink table(modADO::securityTable());
    security::TeeSink both(table, rows);
    const QString longName = QString(70, QLatin1Char('n')) + QStringLiteral("tail");
    const QString values[][10] = {
        {{},
         u"U1"_s,
         u"User One  "_s,
         u"G"_s,
         u"Group"_s,
         u"GL"_s,
         u"Ledger"_s,
         u"65A"_s,
         u"R1"_s,
         u"Desc"_s},
        {{},
         u"U1"_s,
         u"User One  "_s,
         u"G"_s,
         u"Group"_s,
         u"GL"_s,
         u"Ledger"_s,
         u"65A"_s,
         u"R2"_s,
         u"Desc "_s},
        {{}, u"U2"_s, longName, u"G"_s, u"Group"_s, u"GL"_s, u"Ledger"_s, u"65A"_s, u"R1"_s, {}},
        {{},
         u"U2"_s,
         longName,
         u"G"_s,
         u"Group"_s,
         u"AP"_s,
         u"Payables"_s,
         u"65A"_s,
         u"R1"_s,
         u" lead"_s},
    };
    for (const auto& row : values) {
        std::array<QStringView, 10> view;
        for (std::size_t i = 0; i < view.size(); ++i)
            view[i] = row[i];
        both.addRow(view);
    }
    const MatrixRows fromTheTable = fromTable(modADO::securityTable());
    EXPECT_EQ(texts(direct), texts(fromTheTable));
    EXPECT_EQ(rowsSha256(direct), rowsSha256(fromTheTable));
    EXPECT_EQ(direct.text(direct.rows()[2], UserName).size(), 60);

    // The same texts given as blocks: one that recurs, for two users, and one
    // added once; held as rows, and as runs; then a row of its own.
    modADO::CreateSecurity();
    MatrixRows byBlock;
    MatrixRowsSink blockRows(byBlock);
    security::TableSink blockTable(modADO::securityTable());
    const auto recordsOf = [&](std::initializer_list<int> rowsTaken) {
        QList<QString> records;
        for (const int r : rowsTaken)
            for (int field = 3; field < 10; ++field)
                records << values[r][field];
        return records;
    };
    const security::MatrixBlock shared(3, 7, recordsOf({0, 1}), true);
    const security::MatrixBlock once(3, 7, recordsOf({3}), false);
    MatrixRows byRow; // the same rows added one by one
    MatrixRowsSink rowRows(byRow);
    MatrixRuns runs;
    MatrixRowsSink runRows(runs);
    for (const auto& [user, block] :
         {std::pair{0, &shared}, std::pair{2, &shared}, std::pair{2, &once}}) {
        const QStringView leading[] = {{}, values[user][1], values[user][2]};
        qsizetype intoRows = 0;
        qsizetype intoTable = 0;
        qsizetype intoRuns = 0;
        blockRows.addRows(leading, *block, intoRows);
        blockTable.addRows(leading, *block, intoTable);
        runRows.addRows(leading, *block, intoRuns);
        EXPECT_EQ(intoRows, block->count());
        EXPECT_EQ(intoTable, block->count());
        EXPECT_EQ(intoRuns, block->count());
        for (qsizetype i = 0; i < block->count(); ++i) {
            std::array<QStringView, 10> row{leading[0], leading[1], leading[2]};
            for (int field = 3; field < 10; ++field)
                row[std::size_t(field)] = block->record(i)[field - 3];
            rowRows.addRow(row);
        }
    }
    std::array<QStringView, 10> own;
    for (std::size_t i = 0; i < own.size(); ++i)
        own[i] = values[1][i];
    for (security::MatrixSink* sink :
         std::initializer_list<security::MatrixSink*>{&blockRows, &blockTable, &rowRows, &runRows})
        sink->addRow(own);
    EXPECT_EQ(byBlock.rowCount(), 6);
    EXPECT_EQ(runRows.rowCount(), 6);
    EXPECT_EQ(texts(byBlock), texts(byRow));
    EXPECT_EQ(texts(runs), texts(byRow));
    EXPECT_EQ(texts(fromTable(modADO::securityTable())), texts(byRow));
    EXPECT_EQ(modADO::securityTable().valueAt(4, 0).toInt(), 5) << "rows numbered from 1";
}
