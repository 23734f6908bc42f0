#include "matrix_csv.h"

#include "memory_table.h"
#include "platform/output_target.h"

#include <cerrno>

namespace security {
namespace {

// What a spreadsheet reads as the start of a formula (OWASP's list).
bool looksLikeFormula(const QByteArray& bytes) {
    if (bytes.isEmpty())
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

void appendField(QByteArray& line, const QString& value, bool neutralise) {
    QByteArray bytes = value.toUtf8();
    if (neutralise && looksLikeFormula(bytes))
        bytes.prepend('\'');
    const bool quote =
        bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n');
    if (!quote) {
        line += bytes;
        return;
    }
    line += '"';
    for (char c : bytes) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

} // namespace

qint64 writeCsv(const MemoryTable& table, QIODevice& device, const CsvOptions& options) {
    constexpr qsizetype chunk = 1 << 16;
    qint64 written = 0;
    QByteArray buffer;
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
        buffer.clear();
    };
    const auto endLine = [&] {
        buffer += "\r\n";
        if (buffer.size() >= chunk)
            flush();
    };
    for (int field = 0; field < table.fieldCount(); ++field) {
        if (field > 0)
            buffer += ',';
        appendField(buffer, table.field(field).name, false);
    }
    endLine();
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int field = 0; field < table.fieldCount(); ++field) {
            if (field > 0)
                buffer += ',';
            const bool text = table.field(field).type == MemoryTable::FieldType::Text;
            appendField(buffer, table.valueAt(row, field).toString(), text && !options.raw);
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
