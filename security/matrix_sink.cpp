#include "matrix_sink.h"

#include "memory_table.h"

#include <atomic>
#include <vector>

namespace security {

MatrixBlock::MatrixBlock(int firstField, int width, QList<QString> values, bool recurs)
    : firstField_(firstField), width_(width), values_(std::move(values)), recurs_(recurs) {
    static std::atomic<quint64> made{0};
    id_ = ++made;
}

void MatrixSink::addRows(std::span<const QStringView> leading, const MatrixBlock& block,
                         qsizetype& next) {
    const std::size_t first = std::size_t(block.firstField());
    std::vector<QStringView> row(first + std::size_t(block.width()));
    std::copy_n(leading.begin(), std::min(first, leading.size()), row.begin());
    for (; next < block.count(); ++next) {
        const QString* record = block.record(next);
        std::copy_n(record, block.width(), row.begin() + qsizetype(first));
        addRow(row);
    }
}

void TableSink::addRow(std::span<const QStringView> values) {
    table_.addNew();
    const int fields = std::min(table_.fieldCount(), int(values.size()));
    for (int field = 0; field < fields; ++field) {
        if (table_.field(field).type == MemoryTable::FieldType::Integer)
            table_.setInt(field, table_.rowCount() + 1);
        else
            table_.setText(field, values[std::size_t(field)]);
    }
    table_.update();
}

int TableSink::rowCount() const {
    return table_.rowCount();
}

} // namespace security
