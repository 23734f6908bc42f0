#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

// Reads RFC 4180 CSV: fields separated by commas, quoted where they hold a
// comma, a quote or a line break, a doubled quote inside quotes for a quote;
// CR LF or LF line ends; UTF-8 with or without a byte-order mark.
namespace history {

class CsvReader {
public:
    // Puts up to `size` bytes into `into` and returns how many; 0 at the end.
    using Source = std::function<qint64(char* into, qint64 size)>;

    // Reads text held whole in memory.
    explicit CsvReader(QByteArray bytes);
    // Reads from source block by block as the records are taken, so that a
    // large file is never held whole.
    explicit CsvReader(Source source, qint64 blockBytes = qint64(1) << 19);

    // The next record into fields; false at the end. Throws RunError
    // (InvalidProcedureCall) for an unterminated quote or text that is not
    // UTF-8, naming the line.
    bool next(QStringList& fields);
    // The next record as its fields' bytes, quotes taken off, valid until the
    // next call; false at the end. The bytes are not checked as UTF-8: a
    // caller that converts them names fieldLine() when they are not.
    bool next(std::vector<QByteArrayView>& fields);
    // The line number (1-based) the last record started on, and the line its
    // field i started on.
    int line() const { return recordLine_; }
    int fieldLine(qsizetype i) const { return spans_.at(size_t(i)).line; }

    // The "not UTF-8" refusal naming a line.
    [[noreturn]] static void refuseText(int line);

private:
    struct Span {
        qsizetype offset; // into buffer_, or into quoted_ when quoted
        qsizetype size;
        bool quoted;
        int line;
    };
    bool atFinalBytes() const { return !source_ || sourceDone_; }
    // Parses the record at pos_ into spans_; false when the buffer ends
    // before the record does and more may come.
    bool parseRecord();
    // Keeps the unread bytes and reads more after them.
    void refill();

    Source source_;
    qint64 blockBytes_ = 0;
    bool sourceDone_ = false;
    bool markChecked_ = false;
    QByteArray buffer_;
    std::string quoted_; // the record's quoted fields, without their quotes
    std::vector<Span> spans_;
    std::vector<QByteArrayView> views_;
    qsizetype pos_ = 0;
    int lineNo_ = 1;
    int recordLine_ = 0;
};

// The whole file, when it is a regular file of at most maxBytes; otherwise a
// RunError naming it as `what` (see platform::files::readRegularFile).
QByteArray readWholeFile(const QString& path, qint64 maxBytes, const QString& what);

} // namespace history
