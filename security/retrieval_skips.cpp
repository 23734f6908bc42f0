/*
 * Sums and prints the skips that addRow records, and finds an already ignored error by its
 * procedure, error number and application.
 */
#include "security/retrieval_skips.h"

namespace modADO {

int RetrievalSkips::skippedRows() const {
    int rows = 0;
    for (const Skip& skip : skips_)
        rows += skip.rows;
    return rows;
}

QString RetrievalSkips::summaryLines() const {
    QString lines;
    for (const Skip& skip : skips_)
        lines += QStringLiteral("Rows Skipped\t\t\t: %1 of %2, error %3 ignored\r\n%4\r\n")
                     .arg(QString::number(skip.rows), skip.application.trimmed(),
                          QString::number(skip.number), skip.description);
    return lines;
}

RetrievalSkips::Skip* RetrievalSkips::find(const QString& procedure, int number,
                                           const QString& application) {
    // A skip is reused only when all three keys match; an error with another number in the same
    // application is asked about again.
    for (Skip& skip : skips_)
        if (skip.number == number && skip.application == application && skip.procedure == procedure)
            return &skip;
    return nullptr;
}

} // namespace modADO
