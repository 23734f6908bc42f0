#pragma once

#include <QString>

// The headings people read over the audit tables (a comparison, the duty
// conflicts and their summary by user) in the grid, the workbook's single
// row and the printed pages. A CSV keeps the field names: programs read them.
namespace history {

// The matrix's caption for a field of the matrix ("SecGrpName" reads "Group
// Name"); "Module A", "Resource A", "Group A" and the same for side B for the
// two rights of a conflict; the summary's counts in words; any other field
// ("Rule", "Severity", "Change") by its name.
QString auditCaption(const QString& field);

} // namespace history
