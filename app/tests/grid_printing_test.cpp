// The grid's shown rows printed: only those rows, in the order shown, with
// the matrix's captions, on a printer's pages.

#include "app/grid_printing.h"
#include "security/security_tables.h"

#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(GridPrinting, PrintsTheShownRowsInTheirOrder) {
    // Sets up the shared security table and fills it with 120 rows: id i+1, a user name padded to
    // three digits (USER000 to USER119) and a resource text.
    modADO::CreateSecurity();
    MemoryTable& table = modADO::securityTable();
    for (int i = 0; i < 120; ++i) {
        table.addNew();
        table.setInt(0, i + 1);
        table.setText(1, QStringLiteral("USER%1").arg(i, 3, 10, QLatin1Char('0')));
        table.setText(9, QStringLiteral("Resource %1").arg(i));
        table.update();
    }
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("shown.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // Row indexes in print order; because names start at USER000, row 7 holds USER007.
    const std::vector<int> shown = {7, 3, 99};
    gridPrinting::printRows(printer, table, shown, {QStringLiteral("Sample Ltd"), {}, {}, {}});

    QProcess text;
    // pdftotext with -layout writes the page text to standard output ("-"), so the order of names
    // in the text follows their order on the page.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("Group Name"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Page 1 of 1"))) << out.toStdString();
    const qsizetype a = out.indexOf(QStringLiteral("USER007")),
                    b = out.indexOf(QStringLiteral("USER003")),
                    c = out.indexOf(QStringLiteral("USER099"));
    EXPECT_TRUE(a >= 0 && a < b && b < c) << out.toStdString();
    // A row that was not listed must not be printed.
    EXPECT_FALSE(out.contains(QStringLiteral("USER050")));
}
