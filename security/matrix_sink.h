#pragma once

#include <QStringView>
#include <span>

class MemoryTable;

namespace security {

// Where the retrieval puts the rows of the security matrix: the security table
// for the window and the report's questions, or a writer that passes them on
// without keeping them.
class MatrixSink {
public:
    virtual ~MatrixSink() = default;
    // One row: a value for every field of the security table, in the table's
    // order. Its integer field, LineNo, is the row's number, which the sink
    // counts itself; the value given for it is not read.
    virtual void addRow(std::span<const QStringView> values) = 0;
    virtual int rowCount() const = 0;
};

// Adds the rows to an open table laid out as the security table.
class TableSink final : public MatrixSink {
public:
    explicit TableSink(MemoryTable& table) : table_(table) {}
    void addRow(std::span<const QStringView> values) override;
    int rowCount() const override;

private:
    MemoryTable& table_;
};

// Hands every row to two sinks: a table to write from, and rows of another
// shape, say. Counts as the first.
class TeeSink final : public MatrixSink {
public:
    TeeSink(MatrixSink& first, MatrixSink& second) : first_(first), second_(second) {}
    void addRow(std::span<const QStringView> values) override {
        first_.addRow(values);
        second_.addRow(values);
    }
    int rowCount() const override { return first_.rowCount(); }

private:
    MatrixSink& first_;
    MatrixSink& second_;
};

} // namespace security
