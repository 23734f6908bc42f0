// The comparison's and the duties' workbooks print as the matrix's does: one
// page wide, the header band on every page and in view, a footer with the
// company, the date and the page number.

#include "export/security_export.h"
#include "history/report_sheet.h"
#include "security/memory_table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each element of the sheet's XML that carries the print set-up, by tag.
QJsonObject sheetElements(const QString& path) {
    // The reader script is given the workbook and "--parts"; its standard output is parsed as one
    // JSON object keyed by part path inside the workbook, each value an array of elements with a
    // tag, attributes and text.
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(QUORVANE_WORKBOOK_READER), path, QStringLiteral("--parts")});
    // On a failure or a run over 60 seconds, the script's standard error is recorded as a
    // non-fatal test failure and an empty object comes back, so each later lookup finds nothing
    // and each expectation fails rather than the test crashing.
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
        ADD_FAILURE() << reader.readAllStandardError().toStdString();
        return {};
    }
    QJsonObject byTag;
    const QJsonObject parts = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    for (const QJsonValue& element : parts[u"xl/worksheets/sheet1.xml"].toArray()) {
        const QString tag = element[u"tag"].toString();
        // Only the first element with a given tag is kept, so a later element of the same tag
        // cannot replace the one the test checks.
        if (!byTag.contains(tag))
            byTag[tag] = element.toObject();
    }
    return byTag;
}

TEST(ReportSheet, PrintsLikeTheMatrixWorkbook) {
    MemoryTable table;
    table.appendField(QStringLiteral("UserID"), MemoryTable::FieldType::Text, 8);
    table.appendField(QStringLiteral("Change"), MemoryTable::FieldType::Text, 8);
    table.open();
    for (const char* user : {"ADMIN", "GUEST"}) {
        table.addNew();
        table.setText(0, QString::fromLatin1(user));
        table.setText(1, QStringLiteral("Added"));
        table.update();
    }
    history::ReportSheet sheet;
    sheet.company = QStringLiteral("Smith & Sons");
    sheet.dateLine = QStringLiteral("Changes");
    sheet.columns = {{QStringLiteral("UserID"), {}, QStringLiteral("User ID"), 10},
                     {QStringLiteral("Change"), {}, QStringLiteral("Change"), 10}};
    sheet.printedOn = QDate(2026, 3, 7);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("changes.xlsx"));
    history::writeReportSheet(path, sheet, table, false);

    // The parts are keyed by tag, and each row of the table below names an attribute to compare
    // or, with no attribute, the element's text.
    const QJsonObject xml = sheetElements(path);
    const struct {
        const char* tag;
        const char* attribute; // nullptr: the text
        QJsonValue value;
    } expected[] = {
        {"pageSetUpPr", "fitToPage", QStringLiteral("1")},
        {"pageSetup", "fitToWidth", QJsonValue::Undefined}, // the default, one page
        {"pageSetup", "fitToHeight", QStringLiteral("0")},
        {"pageSetup", "orientation", QStringLiteral("landscape")},
        {"printOptions", "horizontalCentered", QStringLiteral("1")},
        {"pane", "ySplit", QStringLiteral("10")},
        {"pane", "state", QStringLiteral("frozen")},
        {"oddFooter", nullptr, QStringLiteral("&LSmith && Sons&C07/03/2026&RPage &P of &N")},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.tag);
        // A missing tag or attribute reads as Undefined, which is how the fitToWidth row passes
        // only when the attribute is absent.
        const QJsonObject element = xml[QLatin1String(e.tag)].toObject();
        EXPECT_EQ(e.attribute ? element[u"attrs"][QLatin1String(e.attribute)] : element[u"text"],
                  e.value);
    }
}

} // namespace
