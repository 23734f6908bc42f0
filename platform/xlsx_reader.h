#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// Reads the cells of an .xlsx workbook back: the sheets' names and, of one
// sheet, the text of each cell (shared and inline strings as text, numbers
// and booleans as their stored digits). Only what a workbook filled in by a
// spreadsheet application needs; formulas give their cached value, styles are
// ignored.
//
// The workbook comes from outside: every part is bounded before it is
// believed. The file, each zip entry as uncompressed, the number of shared
// strings, the length of one text, the rows and the columns read all have
// limits (Limits), and anything beyond them, a damaged or truncated zip and
// XML that does not parse are a RunError (InvalidProcedureCall) whose text
// says what is wrong, without naming the file.
namespace platform::xlsx {

struct Limits {
    qint64 entryBytes = 64 << 20;     // one part of the workbook, uncompressed
    qint64 sharedStrings = 2'000'000; // entries of the shared-strings table
    qsizetype textChars = 32767;      // one cell's text, as a spreadsheet allows
    int rows = 1'048'576;             // rows of one sheet
    int columns = 64;                 // cells read of each row, from column A
};

// One row of a sheet: its number (from 1) and the cells from column A on,
// empty where a cell is missing; trailing empty cells are left off.
struct SheetRow {
    int number = 0;
    QStringList cells;
};

class Reader {
public:
    // Opens the workbook in bytes and reads its list of sheets.
    explicit Reader(QByteArray bytes, Limits limits = {});
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The sheets' names, in the workbook's order.
    QStringList sheetNames() const;
    // The non-empty rows of the sheet at index (in sheetNames()' order), in
    // row order.
    QList<SheetRow> rows(qsizetype index);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform::xlsx
