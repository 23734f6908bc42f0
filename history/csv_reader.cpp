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
    int fieldLine = lineNo_;
    // Text that is not UTF-8 would come back with replacement characters and
    // compare unequal to what was written: it is refused, naming its line.
    const auto take = [&] {
        if (!field.isValidUtf8())
            throw RunError(err::InvalidProcedureCall,
                           QStringLiteral("Line %1 is not UTF-8 text").arg(fieldLine));
        fields << QString::fromUtf8(field);
        field.clear();
        fieldLine = lineNo_;
    };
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
            take();
            wasQuoted = false;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && pos_ < size && bytes_[pos_] == '\n')
                ++pos_;
            take();
            ++lineNo_;
            return true;
        } else {
            field += c;
        }
    }
    if (quoted)
        throw RunError(err::InvalidProcedureCall,
                       QStringLiteral("Line %1: a quoted field is not closed").arg(recordLine_));
    take();
    return true;
}

QByteArray readWholeFile(const QString& path, qint64 maxBytes, const QString& what) {
    return platform::files::readRegularFile(path, maxBytes, what);
}

} // namespace history
