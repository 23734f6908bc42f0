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

} // namespace security
