// The workbench grid inside the main window: panel 4 while finding, and File,
// "Export shown rows" writing the shown rows in the shown order.
#include "app/find_bar.h"
#include "app/security_grid.h"
#include "app/tests/signed_on_window.h"

#include <QAction>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Runs the workbook reader script under python3 on the file at path, passing rows through
// unchanged as its last argument, and parses the JSON it prints. If the reader runs past two
// minutes or exits nonzero, it records a non-fatal failure with the reader's stderr and returns an
// empty object, so the lookups that follow read as zero or empty.
QJsonObject readWorkbook(const QString& path, const QString& rows) {
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(QUORVANE_WORKBOOK_READER), path, rows});
    if (!reader.waitForFinished(120000) || reader.exitCode() != 0) {
        ADD_FAILURE() << "reader failed: " << reader.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

TEST_F(SignedOnMainTest, ExportShownRowsWritesWhatTheGridShowsInItsOrder) {
    writeSettings("[Options]\r\nShowTipsAtStartup=0\r\nExportFolder=" +
                  home.filePath(QStringLiteral("Exports")).toUtf8() + "\r\n");
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    frmMain::Surface& surface = frmMain::Testing::surface(window);
    showAndSettle(window);
    EXPECT_FALSE(ui.mnuExportShown->isEnabled()) << "nothing to export before a retrieval";
    dialogs.answer(platform::Yes);
    // Yes is queued first because the retrieval asks a confirmation before it fills the grid with
    // the table's three sample rows.
    window.mnuReset_Click();
    ASSERT_TRUE(ui.mnuExportShown->isEnabled());
    const QList<QAction*> file = ui.mnuFile->actions();
    // The new item must sit directly after the whole-table Export in the File menu.
    EXPECT_EQ(file.indexOf(ui.mnuExportShown), file.indexOf(ui.mnuExport) + 1);

    auto* grid = qobject_cast<SecurityGrid*>(ui.dgSecurity);
    ASSERT_NE(grid, nullptr);
    // Newest first, then only the rows mentioning "a" in a user column.
    Q_EMIT grid->horizontalHeader()->sectionClicked(0);
    // The second click reverses the order set by the first; the check at the end that row 0's
    // number exceeds row 1's relies on both clicks.
    Q_EMIT grid->horizontalHeader()->sectionClicked(0);
    grid->findBar()->findInColumn(2, QStringLiteral("a"));
    QAbstractItemModel* shown = grid->model();
    ASSERT_GE(shown->rowCount(), 2);
    // While a find is on, panel 4 reads shown over total, for example "2 / 3" when the find leaves
    // two of the three rows.
    EXPECT_EQ(surface.panel(4),
              QStringLiteral("Total Resources\t\t: %1 / 3").arg(shown->rowCount()));

    ui.mnuExportShown->trigger();
    ASSERT_EQ(dialogs.opened.size(), 1);
    const QJsonObject book = readWorkbook(dialogs.opened.front().toLocalFile(), u"14"_qs);
    const QJsonObject cells = book[u"cells"].toObject();
    // Shown rows are written from sheet row 11 on, so two shown rows end at row 12 = 10 + 2; cell
    // I3 carries the shown count.
    EXPECT_EQ(book[u"max_row"].toInt(), 10 + shown->rowCount());
    EXPECT_EQ(cells[u"I3"_qs][u"v"].toInt(), shown->rowCount());
    EXPECT_EQ(book[u"sheets"][0].toString(), u"SAMLTD"_qs) << "named after the company";
    for (int row = 0; row < shown->rowCount(); ++row) {
        const QString sheetRow = QString::number(11 + row);
        EXPECT_EQ(cells[u"B"_qs + sheetRow][u"v"].toString(),
                  shown->index(row, 1).data().toString());
        EXPECT_EQ(cells[u"I"_qs + sheetRow][u"v"].toString(),
                  shown->index(row, 8).data().toString());
    }
    // The grid keeps its find and order after the export; the table is untouched.
    EXPECT_TRUE(grid->isFinding());
    // Column 0 holds the one-based table row, so the first shown row's value equals its table
    // index plus one; this holds only if the export left the view's mapping alone.
    EXPECT_EQ(shown->index(0, 0).data().toInt(), grid->shownTableRows().front() + 1);
    EXPECT_GT(shown->index(0, 0).data().toInt(), shown->index(1, 0).data().toInt());

    // Export still writes the whole table.
    ui.mnuExport->trigger();
    // The full export's I3 is 3, the whole table, not the filtered count.
    ASSERT_EQ(dialogs.opened.size(), 2);
    EXPECT_EQ(
        readWorkbook(dialogs.opened.back().toLocalFile(), u"3"_qs)[u"cells"][u"I3"][u"v"].toInt(),
        3);
}

} // namespace
