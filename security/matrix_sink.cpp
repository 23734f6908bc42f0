/*
 * Carries retrieved matrix rows into sinks. Each MatrixBlock gets a process-wide id that a sink's
 * BlockCache uses as its key. MatrixSink::addRows by default expands a block into one addRow() per
 * record. TableSink stores rows in a MemoryTable: either value by value, or, for blocks, as value
 * ids interned once per block and copied for each record.
 */
#include "matrix_sink.h"

#include "memory_table.h"

#include <atomic>
#include <vector>

namespace security {

MatrixBlock::MatrixBlock(int firstField, int width, QList<QString> values, bool recurs)
    : firstField_(firstField), width_(width), values_(std::move(values)), recurs_(recurs) {
    // The counter is atomic, so blocks made on different threads still get distinct ids; the first
    // id is 1.
    static std::atomic<quint64> made{0};
    id_ = ++made;
}

void MatrixSink::addRows(std::span<const QStringView> leading, const MatrixBlock& block,
                         qsizetype& next) {
    const std::size_t first = std::size_t(block.firstField());
    // The row holds first leading slots, then width record slots. Extra leading values are cut
    // off, and missing ones stay empty views.
    std::vector<QStringView> row(first + std::size_t(block.width()));
    std::copy_n(leading.begin(), std::min(first, leading.size()), row.begin());
    // next moves only after addRow() returns, so if addRow() throws, next still names the record
    // whose row failed.
    for (; next < block.count(); ++next) {
        const QString* record = block.record(next);
        std::copy_n(record, block.width(), row.begin() + qsizetype(first));
        addRow(row);
    }
}

void TableSink::addRow(std::span<const QStringView> values) {
    table_.addNew();
    // Values beyond the table's fields are ignored, and fields with no value are left as addNew()
    // leaves them.
    const int fields = std::min(table_.fieldCount(), int(values.size()));
    for (int field = 0; field < fields; ++field) {
        if (table_.field(field).type == MemoryTable::FieldType::Integer)
            table_.setInt(field, table_.rowCount() + 1);
        else
            table_.setText(field, values[std::size_t(field)]);
    }
    table_.update();
}

void TableSink::idsOf(const MatrixBlock& block, std::vector<int>& ids) {
    const int fields = table_.fieldCount();
    // Ids are laid out row-major across all of the table's fields. Slots before firstField, and
    // values for which internText() returns a negative id, stay 0.
    ids.assign(std::size_t(block.count()) * std::size_t(fields), 0);
    for (qsizetype i = 0; i < block.count(); ++i) {
        const QString* record = block.record(i);
        for (int field = block.firstField(); field < fields; ++field) {
            const int at = field - block.firstField();
            const int id = table_.internText(field, at < block.width() ? QStringView(record[at])
                                                                       : QStringView());
            if (id >= 0)
                ids[std::size_t(i) * std::size_t(fields) + std::size_t(field)] = id;
        }
    }
}

void TableSink::addRows(std::span<const QStringView> leading, const MatrixBlock& block,
                        qsizetype& next) {
    const int fields = table_.fieldCount();
    // For a block that is added only once, the reference is to the cache's single scratch vector,
    // which the next such block overwrites.
    const std::vector<int>& records =
        blocks_.of(block, [this](const MatrixBlock& b, std::vector<int>& ids) { idsOf(b, ids); });
    std::vector<int> row(std::size_t(fields), 0);
    std::vector<int> numbers; // the integer fields, numbered as addRow() does
    // The leading texts are interned once per call instead of once per record. Integer fields are
    // only noted here and are numbered for each row below.
    for (int field = 0; field < fields; ++field) {
        if (table_.field(field).type == MemoryTable::FieldType::Integer)
            numbers.push_back(field);
        else if (field < block.firstField())
            row[std::size_t(field)] = table_.internText(field, std::size_t(field) < leading.size()
                                                                   ? leading[std::size_t(field)]
                                                                   : QStringView());
    }
    // Clamped so that a block starting past the table's last field copies no ids.
    const int first = std::min(block.firstField(), fields);
    while (next < block.count()) {
        // Each record occupies fields ints, so record next starts at next * fields.
        const int* ids = records.data() + next * fields;
        std::copy(ids + first, ids + fields, row.begin() + first);
        // Each row gets rowCount() + 1 before appendRow(), the same expression addRow() uses for
        // the integer fields.
        for (const int field : numbers)
            row[std::size_t(field)] = table_.rowCount() + 1;
        table_.appendRow(row);
        // next is advanced only after appendRow(), so after a failure it still names the record
        // whose row failed.
        ++next;
    }
}

int TableSink::rowCount() const {
    return table_.rowCount();
}

} // namespace security
