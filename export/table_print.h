#pragma once

#include "export/security_export.h"
#include "print/table_layout.h"
#include "security/matrix_columns.h"

#include <QDate>
#include <optional>
#include <vector>

class MemoryTable;
namespace print {
class TableDocument;
}

// A table of the program (the matrix, a comparison, duty conflicts) printed
// as the workbook shows it: the same title block, the matrix's captions, and
// the rows in the table's order or in the order shown.
namespace modExport {

// The workbook's title block for a selection: company, program, "As At" date,
// the user range and the module.
print::TitleBlock printTitle(const Selection& selection, const QDate& today);

// The heading of a table's field on paper.
using FieldCaption = QString (*)(const QString& field);

// Every field of table, the matrix's widths where it has them, headed by
// captionOf (by default the matrix's captions, other fields by their names).
print::TableLayout printLayout(const MemoryTable& table, print::TitleBlock title,
                               FieldCaption captionOf = security::captionOfField);

// Gives the rows (0-based, in this order; every row when unset) to document.
void printRows(const MemoryTable& table, print::TableDocument& document,
               const std::optional<std::vector<int>>& rows = std::nullopt);

// The table written as a PDF file at path ("-": standard output).
void WritePdf(const QString& path, const MemoryTable& table, print::TitleBlock title,
              const std::optional<std::vector<int>>& rows = std::nullopt,
              FieldCaption captionOf = security::captionOfField);

} // namespace modExport
