#include "history/snapshot_codec.h"

#include "platform/run_error.h"

namespace history::codec {

namespace {

constexpr int CompressionLevel = 6;

void putNumber(QByteArray& out, quint64 value) {
    while (value >= 0x80) {
        out += char((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += char(value);
}

[[noreturn]] void damaged(const char* what) {
    throw RunError(err::DatabaseFailure,
                   QStringLiteral("A snapshot in the history database is damaged (%1)")
                       .arg(QLatin1String(what)));
}

class Reader {
public:
    explicit Reader(const QByteArray& bytes)
        : p_(reinterpret_cast<const uchar*>(bytes.constData())), end_(p_ + bytes.size()) {}

    quint64 number() {
        quint64 value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p_ == end_)
                damaged("a number runs past the end of its block");
            const uchar byte = *p_++;
            value |= quint64(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return value;
        }
        damaged("a number is too long");
    }
    QByteArray bytes(quint64 count) {
        if (count > quint64(end_ - p_))
            damaged("a text runs past the end of its block");
        QByteArray out(reinterpret_cast<const char*>(p_), qsizetype(count));
        p_ += count;
        return out;
    }
    bool atEnd() const { return p_ == end_; }

private:
    const uchar* p_;
    const uchar* end_;
};

QByteArray uncompress(const QByteArray& block) {
    if (block.isEmpty())
        damaged("an empty block");
    QByteArray plain = qUncompress(block);
    if (plain.isEmpty())
        damaged("a block does not uncompress");
    return plain;
}

} // namespace

QByteArray packValues(const QStringList& values) {
    QByteArray plain;
    putNumber(plain, quint64(values.size()));
    for (const QString& value : values) {
        const QByteArray utf8 = value.toUtf8();
        putNumber(plain, quint64(utf8.size()));
        plain += utf8;
    }
    return qCompress(plain, CompressionLevel);
}

QByteArray packRows(const std::vector<Row>& rows, size_t first, size_t count) {
    QByteArray plain;
    plain.reserve(qsizetype(count * ColumnCount * 2 + 8));
    putNumber(plain, count);
    for (int c = 0; c < ColumnCount; ++c)
        for (size_t r = first; r < first + count; ++r)
            putNumber(plain, rows[r][c]);
    return qCompress(plain, CompressionLevel);
}

QStringList unpackValues(const QByteArray& block) {
    const QByteArray plain = uncompress(block);
    Reader in(plain);
    const quint64 count = in.number();
    if (count == 0 || count > quint64(plain.size()))
        damaged("a wrong number of texts");
    QStringList values;
    values.reserve(qsizetype(count));
    for (quint64 i = 0; i < count; ++i) {
        const QByteArray utf8 = in.bytes(in.number());
        values << QString::fromUtf8(utf8);
    }
    if (!in.atEnd() || !values.first().isEmpty())
        damaged("the list of texts");
    return values;
}

void unpackRows(const QByteArray& block, quint32 valueCount, std::vector<Row>& rows) {
    const QByteArray plain = uncompress(block);
    Reader in(plain);
    const quint64 count = in.number();
    if (count > quint64(plain.size()))
        damaged("a wrong number of rows");
    const size_t first = rows.size();
    rows.resize(first + count);
    for (int c = 0; c < ColumnCount; ++c)
        for (size_t r = first; r < first + count; ++r) {
            const quint64 value = in.number();
            if (value >= valueCount)
                damaged("a row refers to a text that is not there");
            rows[r][c] = quint32(value);
        }
    if (!in.atEnd())
        damaged("a block of rows is longer than its rows");
}

} // namespace history::codec
