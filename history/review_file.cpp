/*
 * Writes the file a review is offered in and reads the filled file back. A name ending in .csv, or
 * "-", gives a CSV of the nine review columns with Decision and Comment empty; any other gives a
 * protected workbook whose first sheet holds the rows with only Decision and Comment open,
 * followed by resource sheets and an About sheet carrying the review ID and rows hash. Reading
 * picks the workbook or CSV reader by the bytes' first two characters and collects problems in
 * FilledFile rather than throwing. checkDecisions matches each row to an offered one by user,
 * application and group and refuses any change to the offered columns.
 */
#include "history/review_file.h"

#include "export/report_page.h"
#include "history/csv_reader.h"
#include "platform/local_time.h"
#include "platform/output_target.h"
#include "platform/regular_file.h"
#include "platform/run_error.h"
#include "platform/sha256.h"
#include "platform/spreadsheet.h"
#include "platform/xlsx_reader.h"
#include "security/matrix_csv.h"
#include "security/memory_table.h"

#include <QHash>

namespace history {

namespace {

const QString ReviewSheet = QStringLiteral("Review");
const QString ResourcesSheet = QStringLiteral("Resources");
const QString AboutSheet = QStringLiteral("About");
// The About sheet's rows that say which review the file is.
constexpr int AboutIdRow = 0;
// 0-based rows of the About sheet; the reader compares the sheet's 1-based row numbers with these
// plus one, and the static_assert in writeWorkbook ties them to the order of its about list.
constexpr int AboutShaRow = 8;

// Seven cells in the order of the first seven review columns, resources as decimal text; the CSV
// writer and checkDecisions both rely on this order.
QStringList cellsOf(const ReviewRow& r) {
    return {r.userId,
            r.userName,
            r.appId,
            r.appName,
            r.groupId,
            r.groupName,
            QString::number(r.resources)};
}

bool isBlank(const QStringList& cells) {
    for (const QString& cell : cells)
        if (!cell.trimmed().isEmpty())
            return false;
    return true;
}

QString tooManyRows() {
    return QStringLiteral("the file has more than %1 rows, more than a review holds")
        .arg(MaxReviewFileRows);
}

// Removes trailing whitespace only, so "Smith  " matches "Smith" while " Smith" does not.
QString chopped(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// The MemoryTable only supplies column names and types to the stream; each row gets its seven
// cells plus two empty ones for Decision and Comment. commit() follows finish(), so an exception
// while writing skips the commit.
void writeCsv(const QString& path, const OfferedRights& offered) {
    MemoryTable layout;
    for (const QString& column : reviewColumns())
        layout.appendField(column, MemoryTable::FieldType::Text, 32767);
    platform::OutputFile output(platform::OutputTarget::inspect(path),
                                platform::OutputFile::Staging::StraightToStreams);
    security::CsvOptions options;
    options.name = output.target().displayName();
    security::CsvStream stream(layout, output.device(), options);
    for (const ReviewRow& r : offered.rows) {
        const QStringList cells = cellsOf(r) + QStringList{QString(), QString()};
        std::vector<QStringView> views(cells.cbegin(), cells.cend());
        stream.addRow(views);
    }
    stream.finish();
    output.commit();
}

void writeWorkbook(const QString& path, const ReviewInfo& info, const OfferedRights& offered,
                   int rowLimit) {
    // The Review sheet holds every row; the resources go over as many sheets
    // as they take.
    if (offered.rows.size() > rowLimit)
        raiseError(err::InvalidProcedureCall,
                   QStringLiteral("The review has %1 rows, more than the %2 a worksheet holds; "
                                  "write it as CSV instead")
                       .arg(offered.rows.size())
                       .arg(rowLimit));
    // Reached only when the Review sheet fits rowLimit; resources past it spill onto further
    // sheets instead. The workbook replaces any file at path.
    platform::Workbook::Options options;
    options.existing = platform::Workbook::Existing::Replace;
    platform::Workbook book(path, ReviewSheet, options);
    // heading and open are format indexes from the workbook; open leaves cells unlocked so they
    // stay editable once the sheet is protected.
    platform::CellFormat headingLook;
    headingLook.bold = true;
    headingLook.bottomBorder = true;
    const int heading = book.format(headingLook);
    platform::CellFormat openLook;
    openLook.unlocked = true;
    const int open = book.format(openLook);
    const QString company = (info.companyId + QLatin1Char(' ') + info.companyName).trimmed();
    const QDate started = info.startedAt.toLocalTime().date();
    const auto setUpPage = [&](const QString& sheet) {
        modExport::setUpListPage(
            book,
            {company, QStringLiteral("Access review %1: %2").arg(info.id).arg(sheet), started});
    };

    setUpPage(ReviewSheet);
    // Nine widths, one per review column, indexed by the loop over reviewColumns().
    const double widths[] = {10, 28, 7, 24, 12, 28, 10, 10, 48};
    for (int c = 0; c < reviewColumns().size(); ++c) {
        book.setColumnWidth(c, widths[c]);
        book.writeText({0, c}, reviewColumns().at(c), heading);
    }
    int row = 0;
    // Row 0 holds captions, so the i-th offered row lands on sheet row i; columns 0 to 5 are text,
    // resources a number, Decision and Comment open blanks.
    for (const ReviewRow& r : offered.rows) {
        ++row;
        const QStringList cells = cellsOf(r);
        for (int c = 0; c < 6; ++c)
            book.writeText({row, c}, cells.at(c));
        book.writeNumber({row, 6}, r.resources);
        book.writeBlank({row, 7}, open);
        book.writeBlank({row, 8}, open);
    }
    // With no rows the list range would end above where it starts, so the Keep/Revoke restriction
    // is added only when there is a row.
    if (row > 0)
        book.restrictToList({1, 7}, {row, 7}, {QStringLiteral("Keep"), QStringLiteral("Revoke")});
    book.freezeRows(1);
    book.protectSheet();

    const QStringList resourceColumns{QStringLiteral("UserID"), QStringLiteral("AppID"),
                                      QStringLiteral("SecGrpID"), QStringLiteral("ResID"),
                                      QStringLiteral("ResDesc")};
    // row is shared with the Review sheet code and reset to 0 for each resource sheet; a first
    // resource sheet is made even when no row has resources.
    int sheets = 0;
    const auto startResourceSheet = [&] {
        ++sheets;
        const QString name =
            sheets == 1 ? ResourcesSheet : QStringLiteral("%1 %2").arg(ResourcesSheet).arg(sheets);
        book.addSheet(name);
        setUpPage(name);
        const double resourceWidths[] = {10, 7, 12, 14, 48};
        for (int c = 0; c < resourceColumns.size(); ++c) {
            book.setColumnWidth(c, resourceWidths[c]);
            book.writeText({0, c}, resourceColumns.at(c), heading);
        }
        row = 0;
    };
    const auto endResourceSheet = [&] {
        book.freezeRows(1);
        book.protectSheet();
    };
    startResourceSheet();
    for (qsizetype i = 0; i < offered.rows.size(); ++i) {
        const ReviewRow& r = offered.rows.at(i);
        // resources is read by the row's index, value() giving an empty list for a row without an
        // entry. Example: rowLimit 3 and seven resources fill Resources with 3, Resources 2 with 3
        // and Resources 3 with 1, each under its caption row.
        for (const OfferedResource& resource : offered.resources.value(i)) {
            if (row == rowLimit) {
                endResourceSheet();
                startResourceSheet();
            }
            ++row;
            book.writeText({row, 0}, r.userId);
            book.writeText({row, 1}, r.appId);
            book.writeText({row, 2}, r.groupId);
            book.writeText({row, 3}, resource.id);
            book.writeText({row, 4}, resource.description);
        }
    }
    endResourceSheet();

    book.addSheet(AboutSheet);
    setUpPage(AboutSheet);
    book.setColumnWidth(0, 22);
    book.setColumnWidth(1, 66);
    // The list's order sets the sheet rows: Review lands on row 0 and the rows hash on row 8, as
    // the static_assert checks. With three resource sheets the last entry reads "Resources to
    // Resources 3", %1 being filled in both places.
    const QList<std::pair<QString, QString>> about{
        {QStringLiteral("Review"), QString::number(info.id)},
        {QStringLiteral("Company"), info.companyId + QStringLiteral(" ") + info.companyName},
        {QStringLiteral("Started"), platform::isoWithZone(info.startedAt)},
        {QStringLiteral("Started by"), info.startedBy},
        {QStringLiteral("Reviewer"), info.reviewer},
        {QStringLiteral("Users"),
         (info.fromUser.isEmpty() ? QStringLiteral("(first)") : info.fromUser) +
             QStringLiteral(" to ") + info.toUser},
        {QStringLiteral("Module"), info.module},
        {QStringLiteral("Rows"), QString::number(offered.rows.size())},
        {QStringLiteral("SHA-256 of the rows"), info.rowsSha256},
        {QStringLiteral("Resources"), sheets == 1
                                          ? ResourcesSheet
                                          : QStringLiteral("%1 to %1 %2 (one sheet holds %L3 rows)")
                                                .arg(ResourcesSheet)
                                                .arg(sheets)
                                                .arg(rowLimit)},
    };
    static_assert(AboutIdRow == 0 && AboutShaRow == 8);
    for (int r = 0; r < about.size(); ++r) {
        book.writeText({r, 0}, about.at(r).first, heading);
        book.writeText({r, 1}, about.at(r).second);
    }
    book.protectSheet();
    book.save();
}

// The first record must equal reviewColumns() exactly; a mismatch is noted but reading goes on.
// Blank records are skipped without counting towards MaxReviewFileRows, and reaching that cap adds
// a problem and stops.
void readCsv(const QByteArray& bytes, FilledFile& file) {
    CsvReader reader(bytes);
    QStringList fields;
    bool header = true;
    while (reader.next(fields)) {
        if (header) {
            header = false;
            if (fields != reviewColumns())
                file.problems << QStringLiteral("row %1: the captions are not %2")
                                     .arg(reader.line())
                                     .arg(reviewColumns().join(QStringLiteral(", ")));
            continue;
        }
        if (isBlank(fields))
            continue;
        if (file.rows.size() >= MaxReviewFileRows) {
            file.problems << tooManyRows();
            return;
        }
        for (QString& field : fields)
            field = security::unguardedText(field);
        // reader.line() here is the record's line, kept as the row number that problems cite.
        file.rows << FilledFile::Row{reader.line(), fields};
    }
    // header still true means no record at all was read.
    if (header)
        file.problems << QStringLiteral("the file is empty");
    // Every record ends with a line break: one that does not was cut short.
    else if (!bytes.endsWith('\n'))
        file.problems << QStringLiteral("row %1: the file ends inside it (it was cut short)")
                             .arg(reader.line());
}

// At most 16 columns and MaxReviewFileRows data rows are read; only the first sheet is taken as
// the rows, whatever its name.
void readWorkbook(const QByteArray& bytes, FilledFile& file) {
    platform::xlsx::Limits limits;
    limits.columns = 16;
    limits.rows = MaxReviewFileRows + 1; // and the captions' row
    platform::xlsx::Reader reader(bytes, limits);
    if (reader.sheetNames().isEmpty()) {
        file.problems << QStringLiteral("the workbook has no sheet");
        return;
    }
    const QList<platform::xlsx::SheetRow> rows = reader.rows(0);
    if (rows.isEmpty() || rows.first().number != 1 || rows.first().cells != reviewColumns())
        file.problems << QStringLiteral("row 1 of the first sheet does not hold the captions %1")
                             .arg(reviewColumns().join(QStringLiteral(", ")));
    // When the first row read is not sheet row 1, nothing is taken as captions and every row is
    // kept as data, the captions problem already noted.
    for (qsizetype i = rows.isEmpty() || rows.first().number != 1 ? 0 : 1; i < rows.size(); ++i)
        file.rows << FilledFile::Row{rows.at(i).number, rows.at(i).cells};
    // A workbook without an About sheet names no review, so import falls back to the given review
    // or to matching its rows. An ID is kept only when the second column parses as a positive
    // integer.
    const qsizetype about = reader.sheetNames().indexOf(AboutSheet);
    if (about < 0)
        return;
    for (const platform::xlsx::SheetRow& row : reader.rows(about)) {
        const QString value = row.cells.value(1);
        if (row.number == AboutIdRow + 1) {
            bool ok = false;
            const qint64 id = value.toLongLong(&ok);
            if (ok && id > 0)
                file.reviewId = id;
        } else if (row.number == AboutShaRow + 1) {
            file.reviewRowsSha256 = value;
        }
    }
}

} // namespace

// Built once on first use; this order is the file's column order for writing and reading alike.
const QStringList& reviewColumns() {
    static const QStringList columns{
        QStringLiteral("UserID"),    QStringLiteral("UserName"), QStringLiteral("AppID"),
        QStringLiteral("AppName"),   QStringLiteral("SecGrpID"), QStringLiteral("SecGrpName"),
        QStringLiteral("Resources"), QStringLiteral("Decision"), QStringLiteral("Comment")};
    return columns;
}

bool isCsvName(const QString& path) {
    return path == QLatin1String("-") || path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
}

void writeReviewFile(const QString& path, const ReviewInfo& info, const OfferedRights& offered,
                     int rowLimit) {
    if (isCsvName(path))
        writeCsv(path, offered);
    else
        writeWorkbook(path, info, offered, rowLimit);
}

// The hash covers every byte read. A RunError from either reader becomes a problem, while one from
// readRegularFile reaches the caller.
FilledFile readFilledFile(const QString& path, qint64 maxBytes) {
    const QByteArray bytes =
        platform::files::readRegularFile(path, maxBytes, QStringLiteral("review file"));
    FilledFile file;
    file.fileSha256 = platform::Sha256::hexHash(bytes);
    try {
        if (bytes.startsWith("PK"))
            readWorkbook(bytes, file);
        else
            readCsv(bytes, file);
    } catch (const RunError& error) {
        file.problems << error.description();
    }
    return file;
}

// Checks each row in turn, stopping at the first failure: too many columns, a key not offered, a
// changed key column, a key already seen, then the Decision. A row refused for its Decision has
// already been marked seen, so it does not count as missing.
CheckedDecisions checkDecisions(const QList<ReviewRow>& offered, const FilledFile& file) {
    CheckedDecisions out;
    QHash<QString, int> offeredAt; // user, application and group -> index
    // The parts are joined with a separator so that user "AB" with application "C" and user "A"
    // with application "BC" give different keys.
    const auto keyOf = [](const QString& user, const QString& app, const QString& group) {
        return user + QChar(0x1f) + app + QChar(0x1f) + group;
    };
    // If two offered rows share a key, insert keeps the later index.
    for (int i = 0; i < offered.size(); ++i)
        offeredAt.insert(keyOf(offered[i].userId, offered[i].appId, offered[i].groupId), i);
    QHash<int, int> seenOn; // offered index -> the file's row number
    // A file of nothing but wrong rows names the first few dozen, not millions.
    int unlisted = 0;
    // Only the first MaxListedProblems problems are listed; the rest are counted for one closing
    // line.
    const auto problem = [&](const QString& text) {
        if (out.problems.size() < MaxListedProblems)
            out.problems << text;
        else
            ++unlisted;
    };
    for (const FilledFile::Row& row : file.rows) {
        const QStringList& c = row.cells;
        if (isBlank(c))
            continue;
        const QString where = QStringLiteral("row %1: ").arg(row.number);
        if (c.size() > reviewColumns().size()) {
            problem(where +
                    QStringLiteral("it has more than the %1 columns").arg(reviewColumns().size()));
            continue;
        }
        const auto it = offeredAt.constFind(keyOf(c.value(0), c.value(2), c.value(4)));
        if (it == offeredAt.cend()) {
            problem(where + QStringLiteral("user %1, application %2, group %3 was not "
                                           "offered in this review")
                                .arg(c.value(0), c.value(2), c.value(4)));
            continue;
        }
        const ReviewRow& was = offered.at(*it);
        const QStringList expected = cellsOf(was);
        QStringList changed;
        for (int k = 0; k < ReviewKeyColumns; ++k) {
            // Resources compare as numbers: "3" and "3.0" both match 3, while empty or non-numeric
            // text counts as changed even against 0, since number is false then. Other key columns
            // compare after trailing whitespace is chopped.
            bool number = true;
            const bool same =
                k == 6 ? c.value(k).trimmed().toDouble(&number) == was.resources && number
                       : chopped(c.value(k)) == chopped(expected.at(k));
            if (!same)
                changed << reviewColumns().at(k);
        }
        if (!changed.isEmpty()) {
            problem(where + QStringLiteral("%1 changed from what was offered")
                                .arg(changed.join(QStringLiteral(", "))));
            continue;
        }
        if (seenOn.contains(*it)) {
            problem(where + QStringLiteral("it repeats row %1").arg(seenOn.value(*it)));
            continue;
        }
        seenOn.insert(*it, row.number);
        const std::optional<Decision> decision = parseDecision(c.value(7));
        if (!decision) {
            problem(where + QStringLiteral("the Decision \"%1\" is not Keep, Revoke or "
                                           "empty")
                                .arg(c.value(7)));
            continue;
        }
        // The decision carries the offered row's 1-based number and the trimmed Comment.
        out.decisions << ReviewDecision{*it + 1, *decision, c.value(8).trimmed()};
    }
    if (unlisted > 0)
        out.problems << QStringLiteral("and %1 more rows with problems").arg(unlisted);
    // Missing counts the offered rows no file row matched by key.
    out.missing = int(offered.size() - seenOn.size());
    return out;
}

} // namespace history
