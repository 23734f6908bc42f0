#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reads RFC 4180 CSV: fields separated by commas, quoted where they hold a
// comma, a quote or a line break, a doubled quote inside quotes for a quote;
// CR LF or LF line ends; UTF-8 with or without a byte-order mark.
namespace history {

class CsvReader {
public:
    explicit CsvReader(QByteArray bytes);

    // The next record into fields; false at the end. Throws RunError
    // (InvalidProcedureCall) for an unterminated quote, naming the line.
    bool next(QStringList& fields);
    // The line number (1-based) the last record started on.
    int line() const { return recordLine_; }

private:
    QByteArray bytes_;
    QByteArray quoted_; // the quoted field being read, without its quotes
    qsizetype pos_ = 0;
    int lineNo_ = 1;
    int recordLine_ = 0;
};

// The whole file, when it is a regular file of at most maxBytes; otherwise a
// RunError naming it as `what` (see platform::files::readRegularFile).
QByteArray readWholeFile(const QString& path, qint64 maxBytes, const QString& what);

} // namespace history
