// The CSV reader under the rules file and --compare's input: every record of
// any bytes, or a RunError for an unterminated quote; never a crash or a loop.
// Read block by block, in blocks of every small size, it gives the same
// records, lines and refusal as read whole.
#include "history/csv_reader.h"
#include "platform/run_error.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

struct Outcome {
    QList<QStringList> records;
    QList<int> lines;
    std::optional<QString> refusal;
    bool operator==(const Outcome&) const = default;
};

Outcome readAll(history::CsvReader& reader, size_t size) {
    Outcome out;
    QStringList fields;
    int previousLine = 0;
    try {
        while (reader.next(fields)) {
            // Each record starts on a later line than the one before and
            // holds at least one field; there are never more records than bytes.
            if (fields.isEmpty() || reader.line() <= previousLine ||
                size_t(out.records.size()) >= size)
                std::abort();
            previousLine = reader.line();
            out.records << fields;
            out.lines << reader.line();
        }
    } catch (const RunError& error) {
        out.refusal = error.description();
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    history::CsvReader whole(bytes);
    const Outcome expected = readAll(whole, size);

    // The block size comes from the input, so that every size gets its turn.
    const qint64 block = size == 0 ? 1 : qint64(data[0] % 7) + 1;
    qsizetype at = 0;
    history::CsvReader blocks(
        [&](char* into, qint64 want) {
            const qint64 n = std::min<qint64>({want, block, bytes.size() - at});
            std::memcpy(into, bytes.constData() + at, size_t(n));
            at += n;
            return n;
        },
        block);
    if (!(readAll(blocks, size) == expected))
        std::abort();
    return 0;
}
