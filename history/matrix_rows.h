#pragma once

#include "platform/large_block_allocator.h"
#include "security/matrix_columns.h"
#include "security/matrix_sink.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

class MemoryTable;

// The security matrix as the history keeps it: every distinct text once, and
// each row as nine numbers into that list. Snapshots, CSV files written by the
// report and the live security table all become this, so comparing and
// checking duties work on numbers, not on text.
namespace history {

// The matrix columns without LineNo, in the security table's order: a row's
// nine numbers, which the snapshots store as they are.
enum Column { UserID, UserName, SecGrpID, SecGrpName, AppID, AppName, AppVersion, ResID, ResDesc };
inline constexpr int ColumnCount = 9;
static_assert(ColumnCount == security::MatrixColumnCount - 1 && security::UserID == UserID + 1 &&
                  security::ResDesc == ResDesc + 1,
              "a history row holds the matrix's columns but LineNo, in the table's order");
constexpr security::MatrixColumn matrixColumn(Column c) {
    return security::MatrixColumn(c + 1);
}
const std::array<QString, ColumnCount>& columnNames();

using Row = std::array<quint32, ColumnCount>;
// A matrix's rows: a large matrix has hundreds of thousands.
using RowList = platform::LargeVector<Row>;
// The most rows room is made for ahead, from a count read from a file: far
// beyond any company, so that a matrix is not grown and copied step by step,
// and bounded, so that a damaged count cannot claim the memory. Rows beyond
// it still come; the room then grows with them.
inline constexpr qint64 MostRowsReservedAhead = 8'000'000;

class MatrixRows {
public:
    MatrixRows();

    // The number of a text, adding it when it is new.
    quint32 intern(const QString& text);
    void append(const std::array<QString, ColumnCount>& values);
    void appendRow(const Row& row) { rows_.push_back(row); }

    const QString& text(quint32 index) const { return values_.at(index); }
    const QString& text(const Row& row, Column column) const { return values_.at(row[column]); }
    // The number of text, or -1 when no row holds it.
    qint64 find(const QString& text) const;

    const QStringList& values() const { return values_; }
    const RowList& rows() const { return rows_; }
    RowList& rows() { return rows_; }
    qsizetype rowCount() const { return qsizetype(rows_.size()); }

    // Restores a stored dictionary; index 0 must be the empty text.
    void setValues(QStringList values);

private:
    QStringList values_; // values_[0] is always ""
    QHash<QString, quint32> index_;
    RowList rows_;
};

// The rows of a security table (fields by name, values without padding).
MatrixRows fromTable(const MemoryTable& table);

// What one user's rows of a group have before the group's own columns: the
// user's numbers, put into each of the group's numbered rows.
struct RowLead {
    Row values{};
    std::array<int, ColumnCount> columns{};
    int count = 0;

    void set(int column, quint32 value) {
        values[std::size_t(column)] = value;
        columns[std::size_t(count++)] = column;
    }
    Row on(Row row) const {
        for (int k = 0; k < count; ++k)
            row[std::size_t(columns[std::size_t(k)])] =
                values[std::size_t(columns[std::size_t(k)])];
        return row;
    }
};

// A matrix read once in order and then let go, held as runs: most of a
// company's matrix is the same group's rows again for user after user, so a
// run is a numbered group's rows with one user's numbers put in front. A
// matrix of hundreds of thousands of rows takes a few hundred kilobytes here,
// where MatrixRows holds every row.
class MatrixRuns {
public:
    using Block = std::shared_ptr<const std::vector<Row>>;

    // The texts the runs' numbers stand for (its rows stay empty).
    MatrixRows& dictionary() { return dictionary_; }
    const MatrixRows& dictionary() const { return dictionary_; }

    void appendRow(const Row& row);
    // The rows from..to of block, each with lead's columns put in front.
    void appendRun(const RowLead& lead, Block block, qsizetype from, qsizetype to);
    qsizetype rowCount() const { return rowCount_; }

    // Calls visit(const Row&) for every row, in order.
    template <class Visit> void each(Visit&& visit) const {
        for (const Run& run : runs_)
            for (qsizetype i = run.from; i < run.to; ++i)
                visit(run.block ? run.lead.on((*run.block)[std::size_t(i)])
                                : loose_[std::size_t(i)]);
    }

private:
    struct Run {
        RowLead lead;
        Block block; // none: rows from..to of loose_
        qsizetype from = 0;
        qsizetype to = 0;
    };
    MatrixRows dictionary_;
    std::vector<Row> loose_; // rows added one at a time
    std::vector<Run> runs_;
    qsizetype rowCount_ = 0;
};

// The retrieval's rows straight into a MatrixRows, or MatrixRuns, without the
// table: each text is looked up only when it differs from the one above it.
class MatrixRowsSink final : public security::MatrixSink {
public:
    explicit MatrixRowsSink(MatrixRows& matrix) : matrix_(matrix) {}
    explicit MatrixRowsSink(MatrixRuns& runs) : matrix_(runs.dictionary()), runs_(&runs) {}
    void addRow(std::span<const QStringView> values) override;
    int rowCount() const override {
        return int(runs_ ? runs_->rowCount() : qsizetype(matrix_.rows().size()));
    }
    // A recurring block's texts are looked up once, not for every row.
    void addRows(std::span<const QStringView> leading, const security::MatrixBlock& block,
                 qsizetype& next) override;

private:
    // The number of column c's text as the table would keep value.
    quint32 textOf(int c, QStringView value);
    // The block's records as rows, their columns before the block's zero.
    MatrixRuns::Block numberBlock(const security::MatrixBlock& block);

    MatrixRows& matrix_; // its texts, and its rows unless runs_ are given
    MatrixRuns* runs_ = nullptr;
    Row previous_{};
    bool first_ = true;
    security::BlockCache<MatrixRuns::Block> blocks_;
};

// The SHA-256 of the rows' texts in their order, in lower-case hex: each
// row's nine texts, each as its UTF-8 length (4 bytes, little-endian) and its
// UTF-8 bytes. The same rows give the same hash however their texts were
// numbered.
QString rowsSha256(const MatrixRows& matrix);

// A CSV file written by the report's --csv: a header naming at least the nine
// columns (LineNo and unknown columns are ignored), in any order, UTF-8; the
// apostrophes that guard formulas are taken off again. Throws RunError naming
// the file and line for anything else.
MatrixRows readMatrixCsv(const QString& path);

// Defines and opens table with the nine columns (text, the security table's
// widths) and then the extra text columns given.
void defineResultTable(MemoryTable& table, const QStringList& extraColumns);

} // namespace history
