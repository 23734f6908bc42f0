#include "matrix_csv.h"

#include "memory_table.h"

#include <QSaveFile>

namespace security {
namespace {

void appendField(QByteArray& line, const QString& value) {
    const QByteArray bytes = value.toUtf8();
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

qint64 writeCsv(const MemoryTable& table, QIODevice& device) {
    qint64 written = 0;
    QByteArray line;
    const auto flush = [&] {
        line += "\r\n";
        if (device.write(line) != line.size())
            raiseError(err::PathFileAccessError,
                       QStringLiteral("Cannot write the CSV file: %1").arg(device.errorString()));
        written += line.size();
        line.clear();
    };
    for (int field = 0; field < table.fieldCount(); ++field) {
        if (field > 0)
            line += ',';
        appendField(line, table.field(field).name);
    }
    flush();
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int field = 0; field < table.fieldCount(); ++field) {
            if (field > 0)
                line += ',';
            appendField(line, table.valueAt(row, field).toString());
        }
        flush();
    }
    return written;
}

void saveCsv(const MemoryTable& table, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        raiseError(err::PathFileAccessError,
                   QStringLiteral("Cannot create %1: %2").arg(path, file.errorString()));
    writeCsv(table, file);
    if (!file.commit())
        raiseError(err::PathFileAccessError,
                   QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace security
