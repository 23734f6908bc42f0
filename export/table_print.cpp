#include "export/table_print.h"

#include "platform/program_info.h"
#include "print/pdf_file.h"
#include "print/table_document.h"
#include "security/matrix_columns.h"
#include "security/memory_table.h"

#include <array>

namespace modExport {

print::TitleBlock printTitle(const Selection& selection, const QDate& today) {
    return {selection.companyName,
            program_info::productName(),
            QStringLiteral("As At ") + FormatDate(today),
            {{QStringLiteral("User (From/To)"),
              QStringLiteral("%1 - %2").arg(selection.fromUser, selection.toUser)},
             {QStringLiteral("Module"), selection.moduleText}}};
}

namespace {

// Which of two texts is wider, without a font at hand: capitals and digits
// are wider than most small letters.
double roughWidth(const QString& text) {
    double width = 0;
    for (const QChar c : text)
        width += c.isUpper() || c.isDigit() ? 1.3 : 1.0;
    return width;
}

} // namespace

print::TableLayout printLayout(const MemoryTable& table, print::TitleBlock title,
                               FieldCaption captionOf) {
    print::TableLayout layout;
    layout.title = std::move(title);
    for (int f = 0; f < table.fieldCount(); ++f) {
        const MemoryTable::Field& field = table.field(f);
        const QString caption = captionOf(field.name);
        double width = std::min(field.width, 20) * 100.0;
        // A count headed in words takes the room of its heading, which is
        // printed in bold.
        if (field.type == MemoryTable::FieldType::Integer)
            width = std::max(width, roughWidth(caption) * 100.0);
        for (const security::MatrixColumnInfo& c : security::matrixColumns())
            if (field.name == QLatin1String(c.field))
                width = c.gridTwips;
        print::Column column(caption, width, field.type == MemoryTable::FieldType::Integer);
        // Line numbers, codes and IDs are never cut, nor their captions:
        // names and descriptions give up the room.
        if (field.type == MemoryTable::FieldType::Integer) {
            column.mustFit = QString::number(table.rowCount());
            if (roughWidth(column.caption) > roughWidth(column.mustFit))
                column.mustFit = column.caption; // a count headed in words
        } else if (field.width <= 20) {
            column.mustFit = column.caption;
            for (const QString& value : table.distinctTexts(f))
                if (roughWidth(value.trimmed()) > roughWidth(column.mustFit))
                    column.mustFit = value.trimmed();
        }
        layout.columns.push_back(column);
    }
    return layout;
}

void printRows(const MemoryTable& table, print::TableDocument& document,
               const std::optional<std::vector<int>>& rows) {
    const int fields = table.fieldCount();
    std::vector<QString> values(static_cast<std::size_t>(fields));
    std::vector<QStringView> views(static_cast<std::size_t>(fields));
    const qsizetype count = rows ? qsizetype(rows->size()) : table.rowCount();
    for (qsizetype i = 0; i < count && document.wantsRows(); ++i) {
        const int row = rows ? (*rows)[std::size_t(i)] : int(i);
        for (int f = 0; f < fields; ++f) {
            values[std::size_t(f)] = table.valueAt(row, f).toString();
            views[std::size_t(f)] = values[std::size_t(f)];
        }
        document.addRow(views);
    }
}

void WritePdf(const QString& path, const MemoryTable& table, print::TitleBlock title,
              const std::optional<std::vector<int>>& rows, FieldCaption captionOf) {
    const qint64 count = rows ? qint64(rows->size()) : table.rowCount();
    print::writePdf(path, printLayout(table, std::move(title), captionOf), count,
                    [&](print::TableDocument& document) { printRows(table, document, rows); });
}

} // namespace modExport
