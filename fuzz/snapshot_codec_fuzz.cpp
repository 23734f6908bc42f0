// The snapshot codec: any bytes read as a block of texts or of rows (a
// damaged block is a RunError), and texts and rows made from the bytes
// packed and read back unchanged.
#include "history/snapshot_codec.h"
#include "platform/run_error.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// The counts stand for what a snapshot's row says; a block that does not
// match them is damaged too.
void readDamaged(const QByteArray& block, quint32 valueCount, quint64 rowCount) {
    try {
        const QStringList values = history::codec::unpackValues(block, valueCount);
        if (values.isEmpty() || !values.first().isEmpty())
            std::abort();
    } catch (const RunError&) {
    }
    try {
        history::RowList rows(1); // a block adds to what is there
        history::codec::unpackRows(block, valueCount, rowCount, rows);
        for (size_t r = 1; r < rows.size(); ++r)
            for (quint32 value : rows[r])
                if (value >= valueCount)
                    std::abort();
    } catch (const RunError&) {
    }
}

void roundTrip(const QByteArray& bytes) {
    QStringList values{QString()};
    for (const QByteArray& piece : bytes.split('\n')) {
        const QString value = QString::fromUtf8(piece);
        if (value.toUtf8().size() <= history::codec::MaxTextBytes) // longer ones are damage
            values << value;
    }
    if (history::codec::unpackValues(history::codec::packValues(values), quint64(values.size())) !=
        values)
        std::abort();

    history::RowList rows;
    history::Row row{};
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        row[size_t(i % history::ColumnCount)] =
            quint32(uchar(bytes[i])) * 65599u % quint32(values.size());
        if (i % history::ColumnCount == history::ColumnCount - 1)
            rows.push_back(row);
    }
    const size_t first = rows.size() / 3;
    const QByteArray block = history::codec::packRows(rows, first, rows.size() - first);
    history::RowList read;
    history::codec::unpackRows(block, quint32(values.size()), rows.size() - first, read);
    if (!std::equal(read.begin(), read.end(), rows.begin() + qsizetype(first), rows.end()) ||
        read.size() != rows.size() - first)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray rest =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 4) {
    case 0:
        roundTrip(rest);
        break;
    case 1: // a stored block with its zlib stream kept: the bytes behind a header
        readDamaged(qCompress(rest), 1u + data[0] / 4u, rest.size() / 8u);
        break;
    default:
        readDamaged(rest, 1u + data[0] / 4u, rest.size() / 8u);
        break;
    }
    return 0;
}
