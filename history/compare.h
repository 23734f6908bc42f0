#pragma once

#include "history/matrix_rows.h"

class MemoryTable;

// What changed between two matrices: the rows only the old one holds
// ("Removed") and the rows only the new one holds ("Added"). A row is all
// nine columns, so a renamed group or a resource that lost its description
// shows as its old row removed beside its new row added; a user who left as
// all of their rows removed. Rows held several times count as often as they
// are held.
namespace history {

inline const QString ChangeColumn = QStringLiteral("Change");
inline const QString Added = QStringLiteral("Added");
inline const QString Removed = QStringLiteral("Removed");

struct Difference {
    Row row; // numbers of the merged dictionary
    bool added = false;
};

struct Comparison {
    MatrixRows values;            // the texts of both sides (rows unused)
    std::vector<Difference> rows; // by user, application, group, resource; removed first
    qsizetype added = 0;
    qsizetype removed = 0;
};

Comparison compareMatrices(const MatrixRows& older, const MatrixRows& newer);
// The same, with the newer matrix held as runs (a company read for comparing).
Comparison compareMatrices(const MatrixRows& older, const MatrixRuns& newer);

// The comparison as a table: the nine columns and "Change".
void fillComparisonTable(const Comparison& comparison, MemoryTable& table);

} // namespace history
