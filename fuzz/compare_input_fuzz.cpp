// --compare's input: a matrix CSV file read and compared with a small matrix
// both ways. A file that is not such a matrix is a RunError; a comparison
// always accounts for every row of both sides.
#include "history/compare.h"
#include "history/matrix_rows.h"
#include "input_file.h"
#include "platform/run_error.h"
#include "security/memory_table.h"

#include <cstdint>
#include <cstdlib>

namespace {

history::MatrixRows sampleMatrix() {
    history::MatrixRows m;
    for (const char* user : {"ADMIN", "CLERK", "CLERK"})
        m.append({QString::fromLatin1(user), QStringLiteral("Name"), QStringLiteral("ADMINS"),
                  QStringLiteral("Administrators"), QStringLiteral("AS"),
                  QStringLiteral("Administrative Services"), QStringLiteral("70A"),
                  QStringLiteral("ASUSERS"), QStringLiteral("Users")});
    return m;
}

void compareBothWays(const history::MatrixRows& read) {
    static const history::MatrixRows sample = sampleMatrix();
    for (const bool readIsOlder : {true, false}) {
        const history::Comparison c = readIsOlder ? history::compareMatrices(read, sample)
                                                  : history::compareMatrices(sample, read);
        const qsizetype older = readIsOlder ? read.rowCount() : sample.rowCount();
        const qsizetype newer = readIsOlder ? sample.rowCount() : read.rowCount();
        if (c.added + c.removed != qsizetype(c.rows.size()) || c.added - c.removed != newer - older)
            std::abort();
        MemoryTable table;
        history::fillComparisonTable(c, table);
        if (table.rowCount() != qsizetype(c.rows.size()))
            std::abort();
    }
    if (!history::compareMatrices(read, read).rows.empty())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = inputFile(data, size, QStringLiteral("matrix.csv"));
    try {
        compareBothWays(history::readMatrixCsv(path));
    } catch (const RunError&) {
    }
    return 0;
}
