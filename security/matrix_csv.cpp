#include "matrix_csv.h"

#include "memory_table.h"
#include "platform/output_target.h"
#include "settings/settings_keys.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <vector>

namespace security {
namespace {

// What a spreadsheet reads as the start of a formula (OWASP's list), and the
// apostrophe itself, so that a guard is never mistaken for a value's own.
bool needsGuard(char first) {
    switch (first) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
    case '\'':
        return true;
    default:
        return false;
    }
}

// Appends one field's UTF-8 bytes, quoted where they hold a comma, a quote or
// a line break. One pass finds whether quoting is needed at all; most cells
// need none and are copied as they stand.
void appendField(std::string& out, std::string_view bytes, bool neutralise) {
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const char* p = begin;
    while (p != end && *p != ',' && *p != '"' && *p != '\r' && *p != '\n')
        ++p;
    const bool apostrophe = neutralise && !bytes.empty() && needsGuard(bytes.front());
    if (p == end) {
        if (apostrophe)
            out += '\'';
        out.append(bytes);
        return;
    }
    out += '"';
    if (apostrophe)
        out += '\'';
    const char* run = begin;
    for (; p != end; ++p) {
        if (*p == '"') {
            out.append(run, std::size_t(p - run + 1)); // the quote itself, then its double
            run = p;
        }
    }
    out.append(run, std::size_t(end - run));
    out += '"';
}

} // namespace

// The buffer both writers fill and flush to the device in large chunks.
struct CsvStream::Writer {
    static constexpr std::size_t chunk = 1 << 20;

    Writer(QIODevice& device, CsvOptions options) : device(device), options(std::move(options)) {
        buffer.reserve(chunk + (1 << 12));
        if (this->options.bom ? *this->options.bom : settings::isOn(settings::key::CsvBom))
            buffer += "\xEF\xBB\xBF";
    }

    void flush() {
        errno = 0;
        const qint64 size = qint64(buffer.size());
        if (device.write(buffer.data(), size) != size) {
            if (errno != 0)
                platform::raiseWriteError(errno, options.name);
            raiseError(
                err::PathFileAccessError,
                QStringLiteral("Cannot write %1: %2").arg(options.name, device.errorString()));
        }
        written += size;
        buffer.clear(); // keeps the capacity
    }
    void endLine() {
        buffer += "\r\n";
        if (buffer.size() >= chunk)
            flush();
    }
    void header(const MemoryTable& table) {
        for (int field = 0; field < table.fieldCount(); ++field) {
            if (field > 0)
                buffer += ',';
            const QByteArray name = table.field(field).name.toUtf8();
            appendField(buffer, std::string_view(name.constData(), std::size_t(name.size())),
                        false);
        }
        endLine();
    }
    void number(int value) {
        char digits[16];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
        buffer.append(digits, std::size_t(end - digits));
    }

    QIODevice& device;
    CsvOptions options;
    // A std::string: QByteArray appends a character through its general insert.
    std::string buffer;
    qint64 written = 0;
};

qint64 writeCsv(const MemoryTable& table, QIODevice& device, const CsvOptions& options) {
    CsvStream::Writer out(device, options);
    out.header(table);
    const int fields = table.fieldCount();
    std::vector<bool> isText(std::size_t(fields), false);
    for (int field = 0; field < fields; ++field)
        isText[std::size_t(field)] = table.field(field).type == MemoryTable::FieldType::Text;
    const bool neutralise = !options.raw;
    const int rows = table.rowCount();
    for (int row = 0; row < rows; ++row) {
        for (int field = 0; field < fields; ++field) {
            if (field > 0)
                out.buffer += ',';
            if (isText[std::size_t(field)])
                appendField(out.buffer, table.rawTextAt(row, field), neutralise);
            else
                out.number(table.intAt(row, field));
        }
        out.endLine();
    }
    out.flush();
    return out.written;
}

CsvStream::CsvStream(const MemoryTable& layout, QIODevice& device, CsvOptions options)
    : writer_(std::make_unique<Writer>(device, std::move(options))) {
    for (int field = 0; field < layout.fieldCount(); ++field)
        fields_.push_back(layout.field(field));
    last_.resize(fields_.size());
    writer_->header(layout);
}

CsvStream::~CsvStream() = default;

void CsvStream::encodeCell(std::string& out, std::size_t field, QStringView value) {
    // What the table would store: cut to the width, without trailing blanks.
    const QStringView stored = MemoryTable::storedForm(value, fields_[field].width);
    utf8_.resize(encoder_.requiredSpace(stored.size()));
    char* const end = encoder_.appendToBuffer(utf8_.data(), stored);
    appendField(out, std::string_view(utf8_.constData(), std::size_t(end - utf8_.constData())),
                !writer_->options.raw);
}

const std::string& CsvStream::cellBytes(std::size_t field, QStringView value) {
    const QStringView stored = MemoryTable::storedForm(value, fields_[field].width);
    LastCell& cell = last_[field];
    if (stored != cell.value) {
        cell.bytes.clear();
        encodeCell(cell.bytes, field, stored);
        // Into the string's own room: no allocation once it is large enough.
        cell.value.resize(stored.size());
        std::copy(stored.begin(), stored.end(), cell.value.begin());
    }
    return cell.bytes;
}

void CsvStream::addRow(std::span<const QStringView> values) {
    ++rows_;
    for (std::size_t field = 0; field < fields_.size(); ++field) {
        if (field > 0)
            writer_->buffer += ',';
        if (fields_[field].type == MemoryTable::FieldType::Integer)
            writer_->number(rows_);
        else
            writer_->buffer.append(
                cellBytes(field, field < values.size() ? values[field] : QStringView()));
    }
    writer_->endLine();
}

void CsvStream::encodeBlock(EncodedBlock& out, const MatrixBlock& block) {
    out.bytes.clear();
    out.ends.clear();
    const std::size_t first = std::size_t(block.firstField());
    for (qsizetype i = 0; i < block.count(); ++i) {
        const QString* record = block.record(i);
        for (std::size_t field = first; field < fields_.size(); ++field) {
            if (field > first)
                out.bytes += ',';
            const std::size_t at = field - first;
            encodeCell(out.bytes, field,
                       at < std::size_t(block.width()) ? QStringView(record[at]) : QStringView());
        }
        out.bytes += "\r\n";
        out.ends.push_back(out.bytes.size());
    }
}

void CsvStream::addRows(std::span<const QStringView> leading, const MatrixBlock& block,
                        qsizetype& next) {
    const std::size_t first = std::size_t(block.firstField());
    // Written so when the row number leads and every other field is text:
    // then only the number changes from one row of the block to the next.
    bool numberFirst =
        first > 0 && first <= fields_.size() && fields_[0].type == MemoryTable::FieldType::Integer;
    for (std::size_t field = 1; numberFirst && field < fields_.size(); ++field)
        numberFirst = fields_[field].type == MemoryTable::FieldType::Text;
    if (!numberFirst) {
        MatrixSink::addRows(leading, block, next);
        return;
    }
    std::string lead;
    for (std::size_t field = 1; field < first; ++field) {
        lead += ',';
        lead.append(cellBytes(field, field < leading.size() ? leading[field] : QStringView()));
    }
    lead += ',';

    const EncodedBlock* encoded = &blocks_.of(
        block, [this](const MatrixBlock& b, EncodedBlock& into) { encodeBlock(into, b); });
    std::string& buffer = writer_->buffer;
    while (next < block.count()) {
        const std::size_t begin = next > 0 ? encoded->ends[std::size_t(next) - 1] : 0;
        const std::size_t end = encoded->ends[std::size_t(next)];
        writer_->number(++rows_);
        buffer.append(lead);
        buffer.append(encoded->bytes, begin, end - begin);
        // The row is in the buffer: a write that fails now is not this
        // row's to add again.
        ++next;
        if (buffer.size() >= Writer::chunk)
            writer_->flush();
    }
}

qint64 CsvStream::finish() {
    writer_->flush();
    return writer_->written;
}

QString unguardedText(const QString& field) {
    if (field.size() >= 2 && field.front() == u'\'' && field[1].unicode() < 0x80 &&
        needsGuard(char(field[1].unicode())))
        return field.sliced(1);
    return field;
}

void saveCsv(const MemoryTable& table, const QString& path, const CsvOptions& options) {
    platform::OutputFile output(platform::OutputTarget::inspect(path),
                                platform::OutputFile::Staging::StraightToStreams);
    CsvOptions named = options;
    named.name = output.target().displayName();
    writeCsv(table, output.device(), named);
    output.commit();
}

} // namespace security
