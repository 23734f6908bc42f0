#include "matrix_sink.h"

#include "memory_table.h"

namespace security {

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
