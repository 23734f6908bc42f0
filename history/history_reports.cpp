#include "history/history_reports.h"

#include "export/security_export.h"
#include "history/report_sheet.h"
#include "history/sod_rules.h"
#include "security/memory_table.h"

namespace history {

namespace {

qint64 countChanges(const MemoryTable& table, const QString& change) {
    const int field = table.fieldIndex(ChangeColumn);
    qint64 n = 0;
    for (int row = 0; row < table.rowCount(); ++row)
        n += table.valueAt(row, field).toString() == change;
    return n;
}

QString companyOf(const MatrixSource& a, const MatrixSource& b) {
    return !b.companyName.isEmpty() ? b.companyName : a.companyName;
}

} // namespace

QString describe(const MatrixSource& source) {
    if (!source.when.isValid())
        return source.label;
    return QStringLiteral("%1 of %2")
        .arg(source.label, modExport::FormatDate(source.when.toLocalTime().date()));
}

void writeComparisonWorkbook(const QString& path, const MemoryTable& comparison,
                             const MatrixSource& older, const MatrixSource& newer,
                             bool replaceExisting) {
    ReportSheet sheet;
    sheet.company = companyOf(older, newer);
    sheet.dateLine = QStringLiteral("Changes from %1 to %2").arg(describe(older), describe(newer));
    sheet.summary = {
        {QStringLiteral("User (From/To)"), newer.fromUser, 3, 4},
        {QStringLiteral("Module"), newer.module, 4, 4},
        {QStringLiteral("Rows Added"), countChanges(comparison, Added), 3, 7},
        {QStringLiteral("Rows Removed"), countChanges(comparison, Removed), 4, 7},
    };
    if (!newer.toUser.isEmpty())
        sheet.summary[0].value = QStringLiteral("%1 / %2").arg(newer.fromUser, newer.toUser);
    sheet.columns = matrixSheetColumns();
    sheet.columns.append({ChangeColumn, {}, QStringLiteral("Change"), 10});
    writeReportSheet(path, sheet, comparison, replaceExisting);
}

void writeDutiesWorkbook(const QString& path, const MemoryTable& conflicts,
                         const MatrixSource& matrix, int ruleCount, bool replaceExisting) {
    ReportSheet sheet;
    sheet.company = matrix.companyName;
    sheet.dateLine = QStringLiteral("Segregation of Duties, %1").arg(describe(matrix));
    sheet.summary = {
        {QStringLiteral("Rules"), ruleCount, 3, 4},
        {QStringLiteral("Conflicts"), conflicts.rowCount(), 3, 7},
    };
    const QString a = QStringLiteral("Side A"), b = QStringLiteral("Side B");
    sheet.columns = {
        {QStringLiteral("Rule"), {}, QStringLiteral("Rule"), 12},
        {QStringLiteral("Severity"), {}, QStringLiteral("Severity"), 10},
        {QStringLiteral("UserID"), {}, QStringLiteral("User ID"), 10},
        {QStringLiteral("UserName"), {}, QStringLiteral("User Name"), 30},
        {QStringLiteral("AppA"), a, QStringLiteral("Module"), 10},
        {QStringLiteral("ResourceA"), a, QStringLiteral("Resource"), 15},
        {QStringLiteral("GroupA"), a, QStringLiteral("Group"), 12},
        {QStringLiteral("AppB"), b, QStringLiteral("Module"), 10},
        {QStringLiteral("ResourceB"), b, QStringLiteral("Resource"), 15},
        {QStringLiteral("GroupB"), b, QStringLiteral("Group"), 12},
    };
    writeReportSheet(path, sheet, conflicts, replaceExisting);
}

} // namespace history
