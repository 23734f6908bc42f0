// The workbook reader under --review-import: any bytes give the sheets' rows
// within the limits, or a RunError; never a crash, a loop or unbounded memory.
#include "platform/run_error.h"
#include "platform/xlsx_reader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::xlsx::Limits limits;
    limits.entryBytes = 1 << 20;
    limits.sharedStrings = 10000;
    limits.columns = 16;
    try {
        platform::xlsx::Reader reader(
            QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), limits);
        for (qsizetype s = 0; s < reader.sheetNames().size(); ++s) {
            int previous = 0;
            for (const platform::xlsx::SheetRow& row : reader.rows(s)) {
                // Rows come in order, each within the limits and holding a cell.
                if (row.number <= previous || row.number > limits.rows || row.cells.isEmpty() ||
                    row.cells.size() > limits.columns)
                    std::abort();
                previous = row.number;
                for (const QString& cell : row.cells)
                    if (cell.size() > limits.textChars)
                        std::abort();
            }
        }
    } catch (const RunError&) {
    }
    return 0;
}
