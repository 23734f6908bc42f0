#include "matrix_csv.h"

#include "memory_table.h"
#include "platform/output_target.h"

#include <cerrno>
#include <charconv>
#include <string_view>
#include <vector>

namespace security {
namespace {

// What a spreadsheet reads as the start of a formula (OWASP's list).
bool looksLikeFormula(std::string_view bytes) {
    if (bytes.empty())
        return false;
    switch (bytes.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

// Appends one field's UTF-8 bytes, quoted where they hold a comma, a quote or
// a line break. One pass finds whether quoting is needed at all; most cells
// need none and are copied as they stand.
void appendField(QByteArray& out, std::string_view bytes, bool neutralise) {
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const char* p = begin;
    while (p != end && *p != ',' && *p != '"' && *p != '\r' && *p != '\n')
        ++p;
    const bool apostrophe = neutralise && looksLikeFormula(bytes);
    if (p == end) {
        if (apostrophe)
            out += '\'';
        out.append(begin, qsizetype(bytes.size()));
        return;
    }
    out += '"';
    if (apostrophe)
        out += '\'';
    const char* run = begin;
    for (; p != end; ++p) {
        if (*p == '"') {
            out.append(run, qsizetype(p - run + 1)); // the quote itself, then its double
            run = p;
        }
    }
    out.append(run, qsizetype(end - run));
    out += '"';
}

} // namespace

qint64 writeCsv(const MemoryTable& table, QIODevice& device, const CsvOptions& options) {
    constexpr qsizetype chunk = 1 << 20;
    qint64 written = 0;
    QByteArray buffer;
    buffer.reserve(chunk + (1 << 12));
    const auto flush = [&] {
        errno = 0;
        if (device.write(buffer) != buffer.size()) {
            if (errno != 0)
                platform::raiseWriteError(errno, options.name);
            raiseError(
                err::PathFileAccessError,
                QStringLiteral("Cannot write %1: %2").arg(options.name, device.errorString()));
        }
        written += buffer.size();
        buffer.resize(0); // keeps the capacity
    };
    const auto endLine = [&] {
        buffer += "\r\n";
        if (buffer.size() >= chunk)
            flush();
    };
    const int fields = table.fieldCount();
    std::vector<bool> isText(std::size_t(fields), false);
    for (int field = 0; field < fields; ++field) {
        if (field > 0)
            buffer += ',';
        const QByteArray name = table.field(field).name.toUtf8();
        appendField(buffer, std::string_view(name.constData(), std::size_t(name.size())), false);
        isText[std::size_t(field)] = table.field(field).type == MemoryTable::FieldType::Text;
    }
    endLine();
    const bool neutralise = !options.raw;
    const int rows = table.rowCount();
    char digits[16];
    for (int row = 0; row < rows; ++row) {
        for (int field = 0; field < fields; ++field) {
            if (field > 0)
                buffer += ',';
            if (isText[std::size_t(field)]) {
                appendField(buffer, table.rawTextAt(row, field), neutralise);
            } else {
                const auto [end, ec] =
                    std::to_chars(digits, digits + sizeof digits, table.intAt(row, field));
                buffer.append(digits, qsizetype(end - digits));
            }
        }
        endLine();
    }
    flush();
    return written;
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
