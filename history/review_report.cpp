/*
 * Builds the audit report of one access review: fillReviewReportTable clears a MemoryTable,
 * defines its fields and adds one record per decided row, and writeReviewReportWorkbook turns that
 * table into a printable workbook through ReportSheet, with a heading and a summary of the
 * review's standing. Both functions take their columns from reportColumns in the same order, and
 * the values each record is filled from must follow that order too. Fill the table before passing
 * it to the writer.
 */
#include "history/review_report.h"

#include "history/report_sheet.h"
#include "platform/local_time.h"
#include "security/memory_table.h"

namespace history {

namespace {

// field names both the table's field and the sheet's column, caption is the sheet's heading, and
// sheetWidth is the sheet column's width.
struct ReportColumn {
    const char* field;
    const char* caption;
    int width; // characters the table keeps
    double sheetWidth;
};

// The order here is the order of the values array in fillReviewReportTable; the first RowColumns
// entries are the row's own data and the rest are the review's facts.
const ReportColumn reportColumns[] = {
    {"UserID", "User ID", 255, 10},
    {"UserName", "User Name", 255, 24},
    {"AppID", "App ID", 255, 7},
    {"AppName", "Application", 255, 18},
    {"SecGrpID", "Group ID", 255, 11},
    {"SecGrpName", "Group Name", 255, 20},
    {"Resources", "Resources", 12, 9},
    {"Decision", "Decision", 10, 9},
    {"Comment", "Comment", 32767, 30},
    {"Outcome", "Outcome", 20, 12},
    {"Review", "Review", 20, 7},
    {"Reviewer", "Reviewer", 255, 16},
    {"Imported", "Imported", 40, 22},
    {"FileSHA256", "File SHA-256", 64, 66}, // a digest is of no use cut
    {"Applied", "Applied", 40, 22},
    {"AppliedBy", "Applied By", 255, 10},
    {"SnapshotBefore", "Snapshot Before", 20, 16},
    {"SnapshotAfter", "Snapshot After", 20, 15},
};

} // namespace

// The first columns are the row's own; the rest are the review's facts.
constexpr int RowColumns = 10;

void fillReviewReportTable(const ReviewInfo& info, const QList<DecidedRow>& rows,
                           MemoryTable& table, ReviewFacts facts) {
    table.clear();
    // With ReviewFacts::InTitle only the first ten fields are defined, so Review through
    // SnapshotAfter are never set, although each record's values array still holds all eighteen.
    const int columns =
        facts == ReviewFacts::OnEveryRow ? int(std::size(reportColumns)) : RowColumns;
    for (int f = 0; f < columns; ++f)
        table.appendField(QString::fromLatin1(reportColumns[f].field), MemoryTable::FieldType::Text,
                          reportColumns[f].width);
    table.open();
    // Worked out once, because they are the same on every record; each is empty when there is no
    // import or no application.
    const QString imported =
        info.lastImport ? platform::isoWithZone(info.lastImport->importedAt) : QString();
    const QString applied =
        info.applied ? platform::isoWithZone(info.applied->appliedAt) : QString();
    for (const DecidedRow& d : rows) {
        // When there is an import, Reviewer holds the reviewer that import recorded rather than
        // the one named when the review started.
        const QString values[] = {
            d.row.userId,
            d.row.userName,
            d.row.appId,
            d.row.appName,
            d.row.groupId,
            d.row.groupName,
            QString::number(d.row.resources),
            decisionText(d.decision),
            d.comment,
            d.outcome,
            QString::number(info.id),
            info.lastImport ? info.lastImport->reviewer : info.reviewer,
            imported,
            info.lastImport ? info.lastImport->fileSha256 : QString(),
            applied,
            info.applied ? info.applied->appliedBy : QString(),
            info.applied ? QString::number(info.applied->beforeSnapshot) : QString(),
            info.applied ? QString::number(info.applied->afterSnapshot) : QString(),
        };
        // Each record is added, filled field by field from values, then stored with update.
        table.addNew();
        for (int f = 0; f < columns; ++f)
            table.setText(f, values[f]);
        table.update();
    }
}

void writeReviewReportWorkbook(const QString& path, const ReviewInfo& info,
                               const MemoryTable& table, bool replaceExisting) {
    ReportSheet sheet;
    sheet.company = info.companyName;
    // For example "Access review 12, started …", followed by " for " and the reviewer's name when
    // the review names one.
    sheet.dateLine = QStringLiteral("Access review %1, started %2")
                         .arg(info.id)
                         .arg(platform::shownWithZone(info.startedAt));
    if (!info.reviewer.isEmpty())
        sheet.dateLine += QStringLiteral(" for ") + info.reviewer;
    // Applied shows when the review was applied, or "no" when it has not been.
    sheet.summary = {
        {QStringLiteral("Offered"), info.rowCount, 3, 4},
        {QStringLiteral("Kept"), info.kept, 4, 4},
        {QStringLiteral("Revoked"), info.revoked, 3, 7},
        {QStringLiteral("Applied"),
         info.applied ? platform::shownWithZone(info.applied->appliedAt) : QStringLiteral("no"), 4,
         7},
    };
    for (const ReportColumn& c : reportColumns)
        sheet.columns.append(
            {QString::fromLatin1(c.field), {}, QString::fromLatin1(c.caption), c.sheetWidth});
    writeReportSheet(path, sheet, table, replaceExisting);
}

} // namespace history
