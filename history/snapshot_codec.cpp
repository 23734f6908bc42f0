/*
 * Packs a snapshot's distinct texts and its rows into qCompress blocks of variable-length numbers,
 * and unpacks those blocks while checking each bound the caller supplies. Each block starts with a
 * count. Row blocks then hold their numbers column by column, so equal values sit next to each
 * other. Unpacking first runs uncompress, which checks the four-byte qCompress header against a
 * limit and against what the compressed bytes could produce, and only then inflates. A Reader then
 * walks the plain bytes, and any overrun or inconsistency is thrown through damaged as a
 * DatabaseFailure.
 */
#include "history/snapshot_codec.h"

#include "platform/run_error.h"

#include <QScopeGuard>
#include <algorithm>
#include <new>
#include <zlib.h>

namespace history::codec {

namespace {

constexpr int CompressionLevel = 6;

// Writes seven bits per byte, lowest first, with the top bit set on every byte except the last.
// For example, 300 becomes 0xAC 0x02: 300 & 0x7F is 44, or'd with 0x80 gives 0xAC, and 300 >> 7 is
// 2. A quint64 takes at most ten bytes, which is the 10 added to each limit below.
void putNumber(QByteArray& out, quint64 value) {
    while (value >= 0x80) {
        out += char((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += char(value);
}

// Every decoding check ends here, so each kind of damage reaches the caller as the same error
// number with a short reason.
[[noreturn]] void damaged(const char* what) {
    throw RunError(err::DatabaseFailure,
                   QStringLiteral("A snapshot in the history database is damaged (%1)")
                       .arg(QLatin1String(what)));
}

// Cursor over one block's plain bytes that borrows the QByteArray's storage, so the array must
// outlive the Reader, as plain does in both unpack functions.
class Reader {
public:
    explicit Reader(const QByteArray& bytes)
        : p_(reinterpret_cast<const uchar*>(bytes.constData())), end_(p_ + bytes.size()) {}

    quint64 number() {
        quint64 value = 0;
        // Reads at most ten bytes (shifts 0 through 63); if the tenth byte still has its top bit
        // set, the loop ends and the number is refused.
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
        // Compares against the bytes left before moving the cursor, so a huge count is refused
        // instead of stepping past end_.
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

// zlib never makes more than about 1032 bytes of one compressed byte.
constexpr quint64 MaxInflation = 1032;

// Undoes qCompress (a big-endian 4-byte length, then a zlib stream) without
// ever holding more than the declared length, which must not exceed limit.
QByteArray uncompress(const QByteArray& block, quint64 limit) {
    // The four-byte length must be followed by at least one compressed byte.
    if (block.size() <= 4)
        damaged("an empty block");
    const auto* header = reinterpret_cast<const uchar*>(block.constData());
    const quint64 declared = quint64(header[0]) << 24 | quint64(header[1]) << 16 |
                             quint64(header[2]) << 8 | quint64(header[3]);
    const quint64 compressed = quint64(block.size()) - 4;
    if (declared == 0 || declared > limit)
        damaged("a block claims more than its snapshot holds");
    // Refuses an impossible length before allocating anything: for example, 10 compressed bytes
    // may declare at most 10 * 1032 + 64 = 10384 plain bytes.
    if (declared > compressed * MaxInflation + 64)
        damaged("a block claims more than its bytes can hold");

    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw std::bad_alloc();
    // Frees the zlib state on every exit, including the throws from damaged inside the loop.
    const auto end = qScopeGuard([&] { inflateEnd(&z); });
    z.next_in = const_cast<Bytef*>(header + 4);
    z.avail_in = uInt(compressed);
    // The output grows as it fills, so a length that lies costs only what
    // the stream really holds.
    QByteArray plain;
    // Starts at the smaller of the declared length and four times the compressed size, but never
    // below 64 KiB; 1000 compressed bytes declaring 1000000 start with 65536.
    plain.resize(
        qsizetype(std::min<quint64>(declared, std::max<quint64>(compressed * 4, 1 << 16))));
    for (;;) {
        // Recomputed on each pass from total_out, because a resize may move the buffer.
        z.next_out = reinterpret_cast<Bytef*>(plain.data()) + z.total_out;
        z.avail_out = uInt(quint64(plain.size()) - z.total_out);
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            break;
        if (result != Z_OK && result != Z_BUF_ERROR)
            damaged("a block does not uncompress");
        // A full buffer that has already reached the declared length, with the stream still
        // unfinished, means the stream holds more than it declared; otherwise the buffer doubles,
        // capped at the declared length.
        if (z.avail_out == 0) {
            if (quint64(plain.size()) == declared)
                damaged("a block is longer than it says");
            plain.resize(qsizetype(std::min<quint64>(declared, quint64(plain.size()) * 2)));
        } else if (z.avail_in == 0) {
            damaged("a block is cut short");
        } else if (result == Z_BUF_ERROR) {
            damaged("a block does not uncompress"); // no progress with room on both sides
        }
    }
    // The stream ended before producing the length the header promised.
    if (z.total_out != declared)
        damaged("a block is shorter than it says");
    return plain;
}

} // namespace

// Writes the count of texts, then each text's UTF-8 length and bytes.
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

// The caller must keep first + count within rows; the reserve assumes about two bytes per number.
QByteArray packRows(const RowList& rows, size_t first, size_t count) {
    QByteArray plain;
    plain.reserve(qsizetype(count * ColumnCount * 2 + 8));
    putNumber(plain, count);
    for (int c = 0; c < ColumnCount; ++c)
        for (size_t r = first; r < first + count; ++r)
            putNumber(plain, rows[r][c]);
    return qCompress(plain, CompressionLevel);
}

// The limit allows ten bytes for the count plus, per text, a two-byte length and MaxTextBytes; 3
// texts allow 10 + 3 * 4098 = 12304 bytes.
QStringList unpackValues(const QByteArray& block, quint64 valueCount) {
    // A count, then each text's length and bytes.
    const quint64 limit = 10 + valueCount * (MaxTextBytes + 2);
    if (valueCount == 0 || valueCount > (quint64(1) << 32))
        damaged("a wrong number of texts");
    const QByteArray plain = uncompress(block, limit);
    Reader in(plain);
    const quint64 count = in.number();
    // Each text needs at least one length byte, so a count larger than the plain size cannot fit;
    // this check also bounds the reserve below.
    if (count != valueCount || count > quint64(plain.size()))
        damaged("a wrong number of texts");
    QStringList values;
    values.reserve(qsizetype(count));
    for (quint64 i = 0; i < count; ++i) {
        const quint64 length = in.number();
        if (length > MaxTextBytes)
            damaged("a text is longer than any the matrix holds");
        values << QString::fromUtf8(in.bytes(length));
    }
    // Every byte must be consumed, and the first text must be empty.
    if (!in.atEnd() || !values.first().isEmpty())
        damaged("the list of texts");
    return values;
}

// Appends to rows, so blocks must be unpacked in order. A quint32 takes at most five bytes, which
// gives the limit used below.
void unpackRows(const QByteArray& block, quint32 valueCount, quint64 rowCount, RowList& rows) {
    // A count, then each column's numbers of up to 5 bytes each.
    if (rowCount > quint64(RowsPerBlock))
        damaged("a wrong number of rows");
    const QByteArray plain = uncompress(block, 10 + rowCount * ColumnCount * 5);
    Reader in(plain);
    const quint64 count = in.number();
    if (count != rowCount)
        damaged("a wrong number of rows");
    // Earlier blocks stay in place; this block's rows fill the range starting at first.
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
