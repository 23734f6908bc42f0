// The audit results as outputs: the view shown written as a workbook (the
// captions people read) or a CSV (the field names programs read), printed,
// and a failed export reported, leaving nothing behind.

#include "app/frm_audit_results.h"
#include "app/tests/signed_on_window.h"
#include "history/compare.h"
#include "platform/xlsx_reader.h"
#include "security/memory_table.h"

#include <QAbstractItemModel>
#include <QBrush>
#include <QLabel>
#include <QTabBar>
#include <QTableView>

namespace {

// The horizontal caption of each column, as the model reports it.
QStringList headers(const QAbstractItemModel& model) {
    QStringList out;
    for (int c = 0; c < model.columnCount(); ++c)
        out << model.headerData(c, Qt::Horizontal).toString();
    return out;
}

// The cells of a workbook's row (numbered from 1) from column B on.
QStringList sheetRow(const QString& path, int number) {
    QFile file(path);
    // "(no file)" makes a missing workbook fail the comparison visibly; an empty list means the
    // sheet has no row with that number.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no file)")};
    platform::xlsx::Reader reader(file.readAll());
    // Only the first sheet is read, and mid(1) drops column A.
    for (const platform::xlsx::SheetRow& row : reader.rows(0))
        if (row.number == number)
            return row.cells.mid(1);
    return {};
}

QByteArray contents(const QString& path) {
    QFile file(path);
    // The same "(no file)" marker as sheetRow, so a missing file fails the comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

} // namespace

// Check duties, as the user meets it: both views exported, one printed.
TEST_F(SignedOnMainTest, DutyConflictsExportAndPrintTheViewShown) {
    // CAROL's group ADMINS holds both ASGROUPS and ASUSERS.
    write(QStringLiteral("rules.csv"), "Rule,Severity,SideA,SideB\r\n"
                                       "R1,High,AS:ASGROUPS,AS:ASUSERS\r\n"
                                       "R2,Low,AS:ASUSERS,AS:ASGROUPS\r\n");
    // The save dialogs' suggested names point into this export folder, and SodRules names the
    // rules file written above.
    const QString exports = home.filePath(QStringLiteral("Exports"));
    writeSettings("[Options]\r\nShowTipsAtStartup=0\r\nExportFolder=" + exports.toUtf8() +
                  "\r\n[History]\r\nSodRules=" +
                  home.filePath(QStringLiteral("rules.csv")).toUtf8() + "\r\n");
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    showAndSettle(window);
    dialogs.answer(platform::Yes);
    window.mnuReset_Click();
    // Clearing the reset's questions leaves only the failed export's question to count below.
    dialogs.asked.clear();

    const QString details = home.filePath(QStringLiteral("details.xlsx"));
    const QString byUser = home.filePath(QStringLiteral("by user.csv"));
    const QString unwritable = home.filePath(QStringLiteral("missing/details.xlsx"));
    // Queued in order for the three exports: the details workbook, the summary as CSV, then a path
    // in a folder that does not exist, whose error question is answered Abort.
    dialogs.fileName(details).fileName(byUser).fileName(unwritable).answer(platform::Abort);
    QStringList gridHeaders, previews;
    QString status, statusAfterFailure;
    QTimer driver;
    // mnuDuties_Click blocks in the results window's modal loop, so this timer drives the window
    // from inside that loop; it stops the first time it finds the window, so it runs only once.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* results = qobject_cast<frmAuditResults*>(QApplication::activeModalWidget());
        if (!results)
            return;
        driver.stop();
        gridHeaders = headers(*results->grdResults->model());
        results->cmdExport_Click();
        // Tab 1 is the summary view, so the second and third exports write it.
        results->tabViews->setCurrentIndex(1);
        results->cmdExport_Click();
        status = results->lblStatus->text();
        results->cmdExport_Click();
        statusAfterFailure = results->lblStatus->text();

        QTimer closePreview;
        // The print preview opens its own modal window; this timer records its title and closes
        // it, so that cmdPreview_Click returns.
        QObject::connect(&closePreview, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != results) {
                previews << modal->windowTitle();
                modal->close();
            }
        });
        closePreview.start(50);
        results->cmdPreview_Click();
        closePreview.stop();
        results->close();
    });
    driver.start(20);
    window.mnuDuties_Click();
    driver.stop();

    EXPECT_EQ(gridHeaders, (QStringList{QStringLiteral("Rule"), QStringLiteral("Severity"),
                                        QStringLiteral("User ID"), QStringLiteral("User Name"),
                                        QStringLiteral("Module A"), QStringLiteral("Resource A"),
                                        QStringLiteral("Group A"), QStringLiteral("Module B"),
                                        QStringLiteral("Resource B"), QStringLiteral("Group B")}));
    // Each export asks for a file name once, the failing one included.
    ASSERT_EQ(dialogs.saveRequests.size(), 3);
    EXPECT_EQ(dialogs.saveRequests[0].suggestedName,
              QDir(exports).filePath(QStringLiteral("Duty conflicts.xlsx")));
    // The suggested name follows the view shown and is a workbook in both cases; the CSV comes
    // from the name the dialog returned.
    EXPECT_EQ(dialogs.saveRequests[1].suggestedName,
              QDir(exports).filePath(QStringLiteral("Duty conflicts by user.xlsx")));
    EXPECT_EQ(dialogs.saveRequests[0].filter, QStringLiteral("Workbook (*.xlsx);;CSV (*.csv)"));

    // The details' workbook is the report's: grouped sides, a row a conflict.
    EXPECT_EQ(
        sheetRow(details, 7).mid(0, 5),
        (QStringList{QStringLiteral("Rule"), QStringLiteral("Severity"), QStringLiteral("User ID"),
                     QStringLiteral("User Name"), QStringLiteral("Side A")}));
    // Row 11 holds the first conflict, R1 for CAROL.
    EXPECT_EQ(sheetRow(details, 11).mid(0, 4),
              (QStringList{QStringLiteral("R1"), QStringLiteral("High"), QStringLiteral("CAROL"),
                           QStringLiteral("Carol Chen")}));
    // The summary's CSV keeps the field names.
    EXPECT_EQ(contents(byUser), "UserID,UserName,RulesBroken,HighestSeverity,ConflictingRights\r\n"
                                "CAROL,Carol Chen,2,High,2\r\n");
    EXPECT_EQ(status, QStringLiteral("Written to ") + QDir::toNativeSeparators(byUser));

    // A folder that is not there: the standard error question, no file, no
    // claim that it was written.
    ASSERT_EQ(dialogs.asked.size(), 1);
    // The only question is the failed export's, offering Abort, Retry and Ignore; the status stays
    // empty afterwards.
    EXPECT_EQ(dialogs.asked[0].buttons, platform::Buttons::AbortRetryIgnore);
    EXPECT_FALSE(QFileInfo::exists(unwritable));
    EXPECT_EQ(statusAfterFailure, QString());

    EXPECT_EQ(previews.size(), 1) << "the print preview of the summary";
}

// A comparison's grid reads the matrix's captions, and its rows are still
// marked by their change.
TEST(AuditResults, ComparisonHeadersReadAsTheMatrixAndRowsStayMarked) {
    // A table of four text fields with a single row marked as added, enough for one comparison
    // view.
    MemoryTable changes;
    for (const char* field : {"UserID", "SecGrpID", "ResDesc", "Change"})
        changes.appendField(QString::fromLatin1(field), MemoryTable::FieldType::Text, 20);
    changes.open();
    changes.addNew();
    changes.setText(0, QStringLiteral("ALICE"));
    changes.setText(3, history::Added);
    // update commits the new row, so the grid has one row to show.
    changes.update();
    frmAuditResults results(nullptr, QStringLiteral("Changes since snapshot 1"), QString(),
                            {{QStringLiteral("Changes"), &changes, true, {}, {}, {}}});
    const QAbstractItemModel& model = *results.grdResults->model();
    // Field names map to the matrix's captions: SecGrpID reads as Group and ResDesc as Resource
    // Name.
    EXPECT_EQ(headers(model),
              (QStringList{QStringLiteral("User ID"), QStringLiteral("Group"),
                           QStringLiteral("Resource Name"), QStringLiteral("Change")}));
    // The row marked as added gets a background colour in the grid.
    EXPECT_TRUE(
        model.data(model.index(0, 0), Qt::BackgroundRole).value<QBrush>().color().isValid());
    EXPECT_TRUE(results.tabViews->isHidden()) << "one view needs no tabs";
}
