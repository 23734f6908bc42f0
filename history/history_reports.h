#pragma once

#include "history/compare.h"
#include "print/table_layout.h"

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
// The conflicts by user (summariseConflicts) in the same layout.
void writeDutySummaryWorkbook(const QString& path, const MemoryTable& summary,
                              const MatrixSource& matrix, int ruleCount, bool replaceExisting);

// The title blocks of the same results on paper: the workbook's company and
// date line, the counts beside them. rulesFile, when given, is named too.
print::TitleBlock comparisonPrintTitle(const MatrixSource& older, const MatrixSource& newer,
                                       qint64 added, qint64 removed);
print::TitleBlock dutiesPrintTitle(const MatrixSource& matrix, int ruleCount, qint64 conflicts,
                                   const QString& rulesFile = {});
print::TitleBlock dutySummaryPrintTitle(const MatrixSource& matrix, int ruleCount, qint64 users,
                                        const QString& rulesFile = {});

} // namespace history
