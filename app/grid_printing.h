#pragma once

#include "export/table_print.h"
#include "print/table_layout.h"

#include <QtGlobal>
#include <vector>

class MemoryTable;
class QPrinter;
class QWidget;

// The grid's shown rows on paper: a print dialog, or a preview. Pages are
// painted as they are printed, so any number of rows prints in flat memory; a
// preview keeps its pages, so it shows at most the first PreviewPageLimit.
namespace gridPrinting {

inline constexpr qint64 PreviewPageLimit = 200;

// Prints rows of table (in this order) on printer, within its page range,
// the columns headed by captionOf.
void printRows(QPrinter& printer, const MemoryTable& table, const std::vector<int>& rows,
               const print::TitleBlock& title, qint64 lastPage = 0,
               modExport::FieldCaption captionOf = security::captionOfField);

// Asks for a printer and prints.
void print(QWidget* parent, const MemoryTable& table, const std::vector<int>& rows,
           const print::TitleBlock& title,
           modExport::FieldCaption captionOf = security::captionOfField);
// Shows the pages in a preview window, from which they can be printed.
void preview(QWidget* parent, const MemoryTable& table, const std::vector<int>& rows,
             const print::TitleBlock& title,
             modExport::FieldCaption captionOf = security::captionOfField);

} // namespace gridPrinting
