// The CSV reader under the rules file and --compare's input: every record of
// any bytes, or a RunError for an unterminated quote; never a crash or a loop.
#include "history/csv_reader.h"
#include "platform/run_error.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    history::CsvReader reader(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    QStringList fields;
    int previousLine = 0;
    qsizetype records = 0;
    try {
        while (reader.next(fields)) {
            // Each record starts on a later line than the one before and
            // holds at least one field; there are never more records than bytes.
            if (fields.isEmpty() || reader.line() <= previousLine || ++records > qsizetype(size))
                std::abort();
            previousLine = reader.line();
        }
    } catch (const RunError&) {
    }
    return 0;
}
