#include "export/table_print.h"

#include "platform/program_info.h"
#include "print/pdf_file.h"
#include "print/table_document.h"
#include "security/matrix_columns.h"
#include "security/memory_table.h"

#include <algorithm>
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

// A field of IDs or digests (UserID, SecGrpID, FileSHA256): its values are
// looked up or compared, so a cut one is of no use.
bool isIdentifier(const QString& field) {
    return field.endsWith(QLatin1String("ID")) ||
           field.contains(QLatin1String("SHA"), Qt::CaseInsensitive);
}

} // namespace

print::TableLayout printLayout(const MemoryTable& table, print::TitleBlock title,
                               FieldCaption captionOf) {
    print::TableLayout layout;
    layout.title = std::move(title);
    for (int f = 0; f < table.fieldCount(); ++f) {
        const MemoryTable::Field& field = table.field(f);
        const QString caption = captionOf(field.name);
        const bool count = field.type == MemoryTable::FieldType::Integer;
        // The widest value the column holds, and its caption (printed in bold).
        QString widest = caption;
        if (count) {
            if (roughWidth(QString::number(table.rowCount())) > roughWidth(widest))
                widest = QString::number(table.rowCount());
        } else {
            for (const QString& value : table.distinctTexts(f))
                if (roughWidth(value.trimmed()) > roughWidth(widest))
                    widest = value.trimmed();
        }
        // Columns share the page by what they hold: a severity or a module
        // code does not take the room a name needs. A long name gives up room
        // beyond a bound.
        double width = std::clamp(roughWidth(widest), 4.0, 40.0) * 100.0;
        for (const security::MatrixColumnInfo& c : security::matrixColumns())
            if (field.name == QLatin1String(c.field))
                width = c.gridTwips;
        print::Column column(caption, width, count);
        // Line numbers, counts, codes, IDs and hashes are never cut, nor their
        // captions: names and descriptions give up the room.
        if (count || field.width <= 20 || isIdentifier(field.name))
            column.mustFit = widest;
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
