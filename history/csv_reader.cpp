#include "history/csv_reader.h"

#include "platform/regular_file.h"
#include "platform/run_error.h"

namespace history {

namespace {
bool endsField(char c) {
    return c == ',' || c == '\n' || c == '\r';
}
} // namespace

CsvReader::CsvReader(QByteArray bytes) : buffer_(std::move(bytes)) {}

CsvReader::CsvReader(Source source, qint64 blockBytes)
    : source_(std::move(source)), blockBytes_(std::max<qint64>(blockBytes, 1)) {}

void CsvReader::refuseText(int line) {
    // Text that is not UTF-8 would come back with replacement characters
    // and compare unequal to what was written: it is refused, naming its line.
    throw RunError(err::InvalidProcedureCall,
                   QStringLiteral("Line %1 is not UTF-8 text").arg(line));
}

void CsvReader::refill() {
    buffer_.remove(0, pos_);
    pos_ = 0;
    // A record longer than a block doubles what is read next, so that it is
    // parsed again only a few times however long it is.
    const qint64 want = std::max<qint64>(blockBytes_, buffer_.size());
    const qsizetype had = buffer_.size();
    buffer_.resize(had + want);
    const qint64 got = source_(buffer_.data() + had, want);
    buffer_.resize(had + std::max<qint64>(got, 0));
    if (got <= 0)
        sourceDone_ = true;
}

bool CsvReader::parseRecord() {
    spans_.clear();
    quoted_.clear();
    const char* const data = buffer_.constData();
    const qsizetype size = buffer_.size();
    const bool final = atFinalBytes();
    qsizetype pos = pos_;
    int line = lineNo_;
    for (;;) {
        const int fieldLine = line;
        if (pos < size && data[pos] == '"') {
            // Quoted: runs between doubled quotes are copied whole.
            const qsizetype from = qsizetype(quoted_.size());
            qsizetype run = ++pos;
            for (;;) {
                if (pos >= size) {
                    if (!final)
                        return false;
                    throw RunError(
                        err::InvalidProcedureCall,
                        QStringLiteral("Line %1: a quoted field is not closed").arg(recordLine_));
                }
                const char c = data[pos];
                if (c == '"') {
                    quoted_.append(data + run, size_t(pos - run));
                    ++pos;
                    if (pos < size && data[pos] == '"') {
                        quoted_ += '"';
                        run = ++pos;
                        continue;
                    }
                    break;
                }
                line += c == '\n';
                ++pos;
            }
            // Text after the closing quote belongs to the field as it stands.
            const qsizetype rest = pos;
            while (pos < size && !endsField(data[pos]))
                ++pos;
            if (pos >= size && !final)
                return false;
            quoted_.append(data + rest, size_t(pos - rest));
            spans_.push_back({from, qsizetype(quoted_.size()) - from, true, fieldLine});
        } else {
            // Unquoted: the field is the bytes up to its end, read in place.
            const qsizetype start = pos;
            while (pos < size && !endsField(data[pos]))
                ++pos;
            if (pos >= size && !final)
                return false;
            spans_.push_back({start, pos - start, false, fieldLine});
        }
        if (pos >= size)
            break;
        const char c = data[pos++];
        if (c == ',')
            continue;
        if (c == '\r') {
            if (pos >= size && !final)
                return false; // a line feed may follow
            if (pos < size && data[pos] == '\n')
                ++pos;
        }
        ++line;
        break;
    }
    pos_ = pos;
    lineNo_ = line;
    return true;
}

bool CsvReader::next(std::vector<QByteArrayView>& fields) {
    fields.clear();
    // The byte-order mark, once three bytes (or all there are) are at hand.
    while (!markChecked_) {
        if (buffer_.size() >= 3 || atFinalBytes()) {
            if (buffer_.startsWith("\xEF\xBB\xBF"))
                pos_ = 3;
            markChecked_ = true;
        } else {
            refill();
        }
    }
    for (;;) {
        if (pos_ >= buffer_.size()) {
            if (atFinalBytes())
                return false;
            refill();
            continue;
        }
        recordLine_ = lineNo_;
        if (parseRecord())
            break;
        refill();
    }
    for (const Span& span : spans_)
        fields.push_back(span.quoted
                             ? QByteArrayView(quoted_.data() + span.offset, span.size)
                             : QByteArrayView(buffer_.constData() + span.offset, span.size));
    return true;
}

bool CsvReader::next(QStringList& fields) {
    fields.clear();
    if (!next(views_))
        return false;
    for (size_t i = 0; i < views_.size(); ++i) {
        if (!views_[i].isValidUtf8())
            refuseText(spans_[i].line);
        fields << QString::fromUtf8(views_[i]);
    }
    return true;
}

QByteArray readWholeFile(const QString& path, qint64 maxBytes, const QString& what) {
    return platform::files::readRegularFile(path, maxBytes, what);
}

} // namespace history
