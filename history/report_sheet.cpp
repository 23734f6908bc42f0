/*
 * Builds one report worksheet in the layout the header declares. The header area (title block,
 * summary cells, shaded two-line captions with merged group names) is staged in a map keyed by
 * 0-based row and column, then written in key order; the table's rows follow from FirstDetailRow
 * down. Both checks that can refuse a table, the row limit and the field lookup, run before the
 * workbook is created. matrixSheetColumns turns the security matrix's column catalogue into
 * SheetColumn entries in the order security::sheetColumns gives.
 */
#include "history/report_sheet.h"

#include "export/report_page.h"
#include "platform/program_info.h"
#include "platform/spreadsheet.h"
#include "security/matrix_columns.h"
#include "security/memory_table.h"

#include <map>

namespace history {

namespace {

using platform::Cell;
using platform::CellFormat;
using Align = CellFormat::Align;

constexpr int FirstDetailRow = 10; // 0-based: sheet row 11

// One header cell as staged: the shading pass sets its look and the caption pass its value, and
// only the combined cell is written. mergeTo is a 0-based sheet column; -1 means no merge.
struct Staged {
    QVariant value;
    CellFormat look;
    int mergeTo = -1; // last column of a merge starting here
};

} // namespace

QList<SheetColumn> matrixSheetColumns() {
    QList<SheetColumn> columns;
    for (const security::MatrixColumn column : security::sheetColumns()) {
        const security::MatrixColumnInfo& info = security::matrixColumns()[column];
        columns.append({security::fieldName(column), QString::fromLatin1(info.sheetGroup),
                        QString::fromLatin1(info.sheetCaption), info.sheetWidth});
    }
    return columns;
}

int reportSheetRowLimit() {
    // Details start at 0-based row 10, so a sheet of MaxRows rows holds MaxRows minus 10 of them;
    // writeReportSheet refuses any table above this.
    return platform::spreadsheet::MaxRows - FirstDetailRow;
}

void writeReportSheet(const QString& path, const ReportSheet& sheet, const MemoryTable& table,
                      bool replaceExisting) {
    if (table.rowCount() > reportSheetRowLimit())
        throw RunError(
            err::Overflow,
            QStringLiteral("%L1 rows are more than a worksheet holds").arg(table.rowCount()));
    std::vector<int> fields;
    for (const SheetColumn& column : sheet.columns) {
        fields.push_back(table.fieldIndex(column.field));
        if (fields.back() < 0)
            throw RunError(err::ItemNotFound,
                           QStringLiteral("The table has no field %1").arg(column.field));
    }
    // Table columns take sheet columns 1 to n after the left margin in column 0: with three
    // columns the data fills B to D and this margin is column 4, E.
    const int last = int(sheet.columns.size()) + 1; // the right margin column

    // std::map orders keys by row, then column; the writing loop relies on this to meet a merge's
    // first cell before the cells it covers.
    std::map<std::pair<int, int>, Staged> header; // (row, column), 0-based
    const auto put = [&](int row, int column, const QVariant& value) -> Staged& {
        Staged& c = header[{row, column}];
        c.value = value;
        return c;
    };
    put(1, 1, sheet.company).look = CellFormat{.bold = true, .fontSize = 20};
    put(2, 1, program_info::productName()).look = CellFormat{.bold = true, .fontSize = 16};
    put(3, 1, sheet.dateLine).look = CellFormat{.bold = true, .fontSize = 12};
    for (const SummaryCell& cell : sheet.summary) {
        // SummaryCell rows are 1-based and columns 0-based: the defaults row 3, column 4 put the
        // label at (2, 4), sheet cell E3, and the value at (2, 5), F3.
        put(cell.row - 1, cell.column, cell.label).look = {.bold = true, .align = Align::Right};
        put(cell.row - 1, cell.column + 1, cell.value).look = {.align = Align::Right};
    }
    for (int row = 5; row <= 8; ++row)
        for (int column = 0; column <= last; ++column) {
            CellFormat& look = header[{row, column}].look;
            look.bold = look.greyPattern = true;
            look.topBorder = row == 5;
            look.bottomBorder = row == 8;
        }
    // An ungrouped caption goes in row 6. A grouped one goes in row 7, with the group name above
    // it written once, at the first column of each run of neighbours sharing the group; the same
    // group after another one starts a new run. Since put sets only the value, these captions keep
    // the shaded look.
    for (int i = 0; i < int(sheet.columns.size()); ++i) {
        const SheetColumn& column = sheet.columns[i];
        if (column.group.isEmpty()) {
            put(6, i + 1, column.caption);
            continue;
        }
        put(7, i + 1, column.caption);
        if (i > 0 && sheet.columns[i - 1].group == column.group)
            continue;
        Staged& first = put(6, i + 1, column.group);
        first.look.align = Align::Centre;
        int end = i;
        while (end + 1 < int(sheet.columns.size()) && sheet.columns[end + 1].group == column.group)
            ++end;
        // Example: grouped columns at indexes 2 to 4 give end 4 and a merge from sheet column 3 to
        // 5; a group of one column keeps mergeTo at -1 and is written as a plain cell.
        if (end > i)
            first.mergeTo = end + 1;
    }

    platform::Workbook::Options options;
    options.existing = replaceExisting ? platform::Workbook::Existing::Replace
                                       : platform::Workbook::Existing::Refuse;
    platform::Workbook book(path, QStringLiteral("Sheet1"), options);
    modExport::setUpReportPage(
        book, {sheet.company, sheet.printedOn.isValid() ? sheet.printedOn : QDate::currentDate()});
    book.setColumnWidth(0, 3);
    for (int i = 0; i < int(sheet.columns.size()); ++i)
        book.setColumnWidth(i + 1, sheet.columns[i].width);
    book.setColumnWidth(last, 3);

    // The span of the last merge written: cells arrive row by row, left to right, so the staged
    // shaded cells inside that span on the same row come straight after its start and are skipped.
    int coveredRow = -1, coveredUntil = -1;
    for (const auto& [position, c] : header) {
        const auto [row, column] = position;
        if (row == coveredRow && column <= coveredUntil)
            continue; // written by the merge
        const int look = book.format(c.look);
        if (c.mergeTo > 0) {
            book.mergeRange(Cell{row, column}, Cell{row, c.mergeTo}, c.value.toString(), look);
            coveredRow = row;
            coveredUntil = c.mergeTo;
        } else if (c.value.typeId() == QMetaType::Int || c.value.typeId() == QMetaType::LongLong) {
            book.writeNumber(Cell{row, column}, c.value.toDouble(), look);
        } else if (c.value.isValid()) {
            book.writeText(Cell{row, column}, c.value.toString(), look);
        } else {
            book.writeBlank(Cell{row, column}, look);
        }
    }
    QByteArray utf8;
    // Detail cells carry no format. Integer fields are read with intAt; other fields are trimmed,
    // and an empty result leaves the cell unwritten.
    for (int row = 0; row < table.rowCount(); ++row)
        for (int i = 0; i < int(fields.size()); ++i) {
            // A count stays a number, for the reader's sums and sorts.
            if (table.field(fields[i]).type == MemoryTable::FieldType::Integer) {
                book.writeNumber(Cell{FirstDetailRow + row, i + 1}, table.intAt(row, fields[i]));
                continue;
            }
            const QString text = table.valueAt(row, fields[i]).toString().trimmed();
            if (text.isEmpty())
                continue;
            utf8 = text.toUtf8();
            book.writeUtf8(Cell{FirstDetailRow + row, i + 1}, utf8.constData());
        }
    book.save();
}

} // namespace history
