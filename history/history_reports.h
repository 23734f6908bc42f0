#pragma once

#include "history/compare.h"

#include <QDateTime>
#include <QString>

class MemoryTable;

// The comparison and the duties check written out: as CSV (the table's
// columns, quoted as the report quotes) and as printable workbooks.
namespace history {

// One side of a comparison as the title block names it.
struct MatrixSource {
    QString label;     // "snapshot 3", "the company", "old.csv"
    QDateTime when;    // when the matrix was taken; invalid when unknown
    QString companyId; // empty when unknown (a CSV file)
    QString companyName;
    QString fromUser;
    QString toUser;
    QString module;
};

// "snapshot 3 of 01/10/2026"
QString describe(const MatrixSource& source);

void writeComparisonWorkbook(const QString& path, const MemoryTable& comparison,
                             const MatrixSource& older, const MatrixSource& newer,
                             bool replaceExisting);
void writeDutiesWorkbook(const QString& path, const MemoryTable& conflicts,
                         const MatrixSource& matrix, int ruleCount, bool replaceExisting);

} // namespace history
