/*
 * Builds the spreadsheet reports and printed title blocks for two history results: a comparison of
 * two matrices, and the segregation-of-duties check, either plain or summarised by user. Each
 * write function fills a ReportSheet with the company, a date line, labelled summary values and a
 * column layout. It then passes the sheet and the result table to writeReportSheet. The
 * print-title functions build the same company and date line, with the counts given as facts
 * instead. Every date line comes from describe, so a side whose time is unknown is shown by its
 * label alone.
 */
#include "history/history_reports.h"

#include "export/security_export.h"
#include "history/audit_captions.h"
#include "history/duty_summary.h"
#include "history/report_sheet.h"
#include "history/sod_rules.h"
#include "platform/program_info.h"
#include "security/memory_table.h"

namespace history {

namespace {

// Counts the rows whose change column holds exactly the given text, such as Added. The comparison
// gives a bool that adds 0 or 1, so rows with any other text, including empty, add nothing. A
// table with no rows gives 0.
qint64 countChanges(const MemoryTable& table, const QString& change) {
    const int field = table.fieldIndex(ChangeColumn);
    qint64 n = 0;
    for (int row = 0; row < table.rowCount(); ++row)
        n += table.valueAt(row, field).toString() == change;
    return n;
}

// The newer side's company name is used. The older side's name is used only when the newer side
// has none, as for a CSV file read without a company.
QString companyOf(const MatrixSource& a, const MatrixSource& b) {
    return !b.companyName.isEmpty() ? b.companyName : a.companyName;
}

QString comparisonDateLine(const MatrixSource& older, const MatrixSource& newer) {
    return QStringLiteral("Changes from %1 to %2").arg(describe(older), describe(newer));
}

QString dutiesDateLine(const MatrixSource& matrix) {
    return QStringLiteral("Segregation of Duties, %1").arg(describe(matrix));
}

// The facts come in a fixed order: Rules, then Rules File only when a file is named, then the
// caller's count pair. A title without a rules file therefore has two facts, and one with a rules
// file has three.
print::TitleBlock dutiesTitle(const MatrixSource& matrix, const QString& dateLine, int ruleCount,
                              const QString& rulesFile, const std::pair<QString, QString>& count) {
    print::TitleBlock title{matrix.companyName, program_info::productName(), dateLine, {}};
    title.facts.append({QStringLiteral("Rules"), QString::number(ruleCount)});
    if (!rulesFile.isEmpty())
        title.facts.append({QStringLiteral("Rules File"), rulesFile});
    title.facts.append(count);
    return title;
}

} // namespace

// An invalid time, as for a CSV file, gives the bare label. Otherwise the time is turned to local
// time before its date is taken, so the date shown is the local day the matrix was taken, not the
// UTC day.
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
    sheet.dateLine = comparisonDateLine(older, newer);
    // User and module come from the newer side only. The added and removed counts are counted here
    // in the comparison table, not passed in.
    sheet.summary = {
        {QStringLiteral("User (From/To)"), newer.fromUser, 3, 4},
        {QStringLiteral("Module"), newer.module, 4, 4},
        {QStringLiteral("Rows Added"), countChanges(comparison, Added), 3, 7},
        {QStringLiteral("Rows Removed"), countChanges(comparison, Removed), 4, 7},
    };
    // When there is a to-user, the first entry becomes "from / to", for example "ADMIN / ZED".
    // Without one, it stays the from-user alone.
    if (!newer.toUser.isEmpty())
        sheet.summary[0].value = QStringLiteral("%1 / %2").arg(newer.fromUser, newer.toUser);
    sheet.columns = matrixSheetColumns();
    // The change column goes after every matrix column, so each printed row ends with whether it
    // was added or removed.
    sheet.columns.append({ChangeColumn, {}, QStringLiteral("Change"), 10});
    writeReportSheet(path, sheet, comparison, replaceExisting);
}

void writeDutiesWorkbook(const QString& path, const MemoryTable& conflicts,
                         const MatrixSource& matrix, int ruleCount, bool replaceExisting) {
    ReportSheet sheet;
    sheet.company = matrix.companyName;
    sheet.dateLine = dutiesDateLine(matrix);
    sheet.summary = {
        {QStringLiteral("Rules"), ruleCount, 3, 4},
        {QStringLiteral("Conflicts"), conflicts.rowCount(), 3, 7},
    };
    // Both conflicting sides use the same captions (Module, Resource, Group). The group heading,
    // Side A or Side B, is what tells them apart.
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

void writeDutySummaryWorkbook(const QString& path, const MemoryTable& summary,
                              const MatrixSource& matrix, int ruleCount, bool replaceExisting) {
    ReportSheet sheet;
    sheet.company = matrix.companyName;
    sheet.dateLine = dutiesDateLine(matrix) + QStringLiteral(", by user");
    sheet.summary = {
        {QStringLiteral("Rules"), ruleCount, 3, 4},
        {QStringLiteral("Users"), summary.rowCount(), 4, 4}, // under Rules: the sheet is narrow
    };
    // widths[i] is read for each entry of dutySummaryColumns, so this list must have at least as
    // many entries as that column list. The captions come from auditCaption, not from the field
    // names.
    const QList<double> widths{10, 40, 14, 16, 18};
    const QStringList& fields = dutySummaryColumns();
    for (int i = 0; i < int(fields.size()); ++i)
        sheet.columns.append({fields[i], {}, auditCaption(fields[i]), widths[i]});
    writeReportSheet(path, sheet, summary, replaceExisting);
}

// Gives the same company and date line as the comparison workbook, with the added and removed
// counts as facts. Unlike the workbook, it shows no users or module.
print::TitleBlock comparisonPrintTitle(const MatrixSource& older, const MatrixSource& newer,
                                       qint64 added, qint64 removed) {
    return {companyOf(older, newer),
            program_info::productName(),
            comparisonDateLine(older, newer),
            {{QStringLiteral("Rows Added"), QString::number(added)},
             {QStringLiteral("Rows Removed"), QString::number(removed)}}};
}

print::TitleBlock dutiesPrintTitle(const MatrixSource& matrix, int ruleCount, qint64 conflicts,
                                   const QString& rulesFile) {
    return dutiesTitle(matrix, dutiesDateLine(matrix), ruleCount, rulesFile,
                       {QStringLiteral("Conflicts"), QString::number(conflicts)});
}

print::TitleBlock dutySummaryPrintTitle(const MatrixSource& matrix, int ruleCount, qint64 users,
                                        const QString& rulesFile) {
    // Uses the by-user date line of the summary workbook, with the user count as the last fact.
    return dutiesTitle(matrix, dutiesDateLine(matrix) + QStringLiteral(", by user"), ruleCount,
                       rulesFile, {QStringLiteral("Users"), QString::number(users)});
}

} // namespace history
