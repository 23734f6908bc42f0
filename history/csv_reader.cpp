#include "history/csv_reader.h"

#include "platform/regular_file.h"
#include "platform/run_error.h"

namespace history {

CsvReader::CsvReader(QByteArray bytes) : bytes_(std::move(bytes)) {
    if (bytes_.startsWith("\xEF\xBB\xBF"))
        pos_ = 3;
}

bool CsvReader::next(QStringList& fields) {
    fields.clear();
    if (pos_ >= bytes_.size())
        return false;
    recordLine_ = lineNo_;
    QByteArray field;
    bool quoted = false;    // inside quotes
    bool wasQuoted = false; // the field began with a quote
    const qsizetype size = bytes_.size();
    while (pos_ < size) {
        const char c = bytes_[pos_++];
        if (quoted) {
            if (c == '"') {
                if (pos_ < size && bytes_[pos_] == '"') {
                    field += '"';
                    ++pos_;
                } else {
                    quoted = false;
                }
            } else {
                if (c == '\n')
                    ++lineNo_;
                field += c;
            }
            continue;
        }
        if (c == '"' && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == ',') {
            fields << QString::fromUtf8(field);
            field.clear();
            wasQuoted = false;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && pos_ < size && bytes_[pos_] == '\n')
                ++pos_;
            ++lineNo_;
            fields << QString::fromUtf8(field);
            return true;
        } else {
            field += c;
        }
    }
    if (quoted)
        throw RunError(err::InvalidProcedureCall,
                       QStringLiteral("Line %1: a quoted field is not closed").arg(recordLine_));
    fields << QString::fromUtf8(field);
    return true;
}

QByteArray readWholeFile(const QString& path, qint64 maxBytes, const QString& what) {
    return platform::files::readRegularFile(path, maxBytes, what);
}

} // namespace history
