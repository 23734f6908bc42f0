#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

class MemoryTable;

namespace security {

// Writes a table as CSV (RFC 4180): a header row of the field names, then one
// record per row in the table's order, values without their padding, fields
// quoted where they hold a comma, a quote or a line break, CR LF line ends,
// UTF-8. Returns the bytes written.
qint64 writeCsv(const MemoryTable& table, QIODevice& device);

// Writes the table to a file in one piece: the file appears only when complete.
// Throws RunError when the file cannot be written.
void saveCsv(const MemoryTable& table, const QString& path);

} // namespace security
