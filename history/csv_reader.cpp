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
    const char* const data = bytes_.constData();
    const qsizetype size = bytes_.size();
    if (pos_ >= size)
        return false;
    recordLine_ = lineNo_;
    const auto endsField = [](char c) { return c == ',' || c == '\n' || c == '\r'; };
    for (;;) {
        const int fieldLine = lineNo_;
        QByteArrayView value;
        if (pos_ < size && data[pos_] == '"') {
            // Quoted: runs between doubled quotes are copied whole.
            quoted_.clear();
            qsizetype run = ++pos_;
            for (;;) {
                if (pos_ >= size)
                    throw RunError(
                        err::InvalidProcedureCall,
                        QStringLiteral("Line %1: a quoted field is not closed").arg(recordLine_));
                const char c = data[pos_];
                if (c == '"') {
                    quoted_.append(data + run, pos_ - run);
                    ++pos_;
                    if (pos_ < size && data[pos_] == '"') {
                        quoted_ += '"';
                        run = ++pos_;
                        continue;
                    }
                    break;
                }
                lineNo_ += c == '\n';
                ++pos_;
            }
            // Text after the closing quote belongs to the field as it stands.
            const qsizetype rest = pos_;
            while (pos_ < size && !endsField(data[pos_]))
                ++pos_;
            quoted_.append(data + rest, pos_ - rest);
            value = quoted_;
        } else {
            // Unquoted: the field is the bytes up to its end, read in place.
            const qsizetype start = pos_;
            while (pos_ < size && !endsField(data[pos_]))
                ++pos_;
            value = QByteArrayView(data + start, pos_ - start);
        }
        // Text that is not UTF-8 would come back with replacement characters
        // and compare unequal to what was written: it is refused, naming its line.
        if (!value.isValidUtf8())
            throw RunError(err::InvalidProcedureCall,
                           QStringLiteral("Line %1 is not UTF-8 text").arg(fieldLine));
        fields << QString::fromUtf8(value);
        if (pos_ >= size)
            return true;
        const char c = data[pos_++];
        if (c == ',')
            continue;
        if (c == '\r' && pos_ < size && data[pos_] == '\n')
            ++pos_;
        ++lineNo_;
        return true;
    }
}

QByteArray readWholeFile(const QString& path, qint64 maxBytes, const QString& what) {
    return platform::files::readRegularFile(path, maxBytes, what);
}

} // namespace history
