#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

class MemoryTable;

// A printable sheet in the layout of the security export: title block in
// B2:B4, summary cells in rows 3 and 4, a shaded two-line column header in
// rows 6 to 9 (captions in rows 7 and 8), details from row 11, empty margin
// columns on both sides, printed as every report of the program is
// (modExport::setUpReportPage).
// The comparison and the duties check write their results with it.
namespace history {

struct SheetColumn {
    QString field;   // the table field shown in this column
    QString group;   // row-7 caption merged over neighbours of the same group; empty: none
    QString caption; // row 8 under a group, else row 7
    double width = 10;
};

struct SummaryCell {
    QString label;  // bold, right-aligned, in column `column` of `row`
    QVariant value; // right-aligned in the next column; a number stays a number
    int row = 3;    // 1-based sheet row
    int column = 4; // 0-based column of the label (4 is E)
};

struct ReportSheet {
    QString company;  // B2
    QString dateLine; // B4
    QList<SummaryCell> summary;
    QList<SheetColumn> columns; // from column B on
    QDate printedOn;            // in the footer; invalid: today
};

// The matrix's columns as its workbook shows them.
QList<SheetColumn> matrixSheetColumns();

// The most detail rows a sheet holds.
int reportSheetRowLimit();

// Writes the table's rows (integer fields as numbers, text without its
// padding) into a new workbook at path; replaces a file there
// only when replaceExisting (once the new one is complete). A table larger
// than a sheet raises Overflow (6) before anything is written. Errors are
// RunErrors for the caller.
void writeReportSheet(const QString& path, const ReportSheet& sheet, const MemoryTable& table,
                      bool replaceExisting);

} // namespace history
