#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

class MemoryTable;

namespace security {

struct CsvOptions {
    // Text as it stands, for programs that read the file. By default a text
    // value that a spreadsheet would take for a formula (one starting with
    // =, +, -, @, TAB or CR) gets a leading apostrophe, so that a user name
    // such as =HYPERLINK(...) is shown, never run.
    bool raw = false;
    // How write failures name the output.
    QString name = QStringLiteral("the CSV file");
};

// Writes a table as CSV (RFC 4180): a header row of the field names, then one
// record per row in the table's order, values without their padding, fields
// quoted where they hold a comma, a quote or a line break, CR LF line ends,
// UTF-8. Returns the bytes written. A failed write raises RunError.
qint64 writeCsv(const MemoryTable& table, QIODevice& device, const CsvOptions& options = {});

// Writes the table to path as platform::OutputFile does (output_target.h): a
// file appears only when complete, a device, FIFO or socket is written
// straight, "-" is standard output. Throws RunError when it cannot be written.
void saveCsv(const MemoryTable& table, const QString& path, const CsvOptions& options = {});

} // namespace security
