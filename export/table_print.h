#pragma once

#include "export/security_export.h"
#include "print/table_layout.h"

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

// Every field of table, the matrix's captions and widths where it has them.
print::TableLayout printLayout(const MemoryTable& table, print::TitleBlock title);

// Gives the rows (0-based, in this order; every row when unset) to document.
void printRows(const MemoryTable& table, print::TableDocument& document,
               const std::optional<std::vector<int>>& rows = std::nullopt);

// The table written as a PDF file at path ("-": standard output).
void WritePdf(const QString& path, const MemoryTable& table, print::TitleBlock title,
              const std::optional<std::vector<int>>& rows = std::nullopt);

} // namespace modExport
