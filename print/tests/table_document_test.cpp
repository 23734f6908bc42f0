/*
 * Tests the table-to-PDF writer by writing real PDF files with writePdf or TableDocument and
 * reading their text back with the poppler helpers of pdf_reading.h. A PageGeometry, measured
 * against a QPdfWriter that writes into memory, predicts the rows each page holds and the page of
 * each row, and the tests check those predictions against the text of every written page: column
 * captions, footer, title block and numbered rows. Other tests cover long and padded values,
 * columns whose values must fit, and painting only a range of pages. The last test checks which
 * paper each locale gets and that the page is landscape.
 */
#include "pdf_reading.h"
#include "platform/run_error.h"
#include "print/page_setup.h"
#include "print/pdf_file.h"
#include "print/table_document.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace print {
namespace {

// The rows per page depend on this layout, so pdfGeometry and every writePdf call use it, or a
// copy changed only where a test needs it, for their predictions to match the files. The "User
// (From/To)" fact marks the title block in the page text.
TableLayout matrixLayout() {
    TableLayout layout;
    layout.title = TitleBlock{QStringLiteral("Demo Company Inc."),
                              QStringLiteral("Quorvane"),
                              QStringLiteral("As At 31/01/2026"),
                              {{QStringLiteral("User (From/To)"), QStringLiteral("ADMIN - ZZZ")},
                               {QStringLiteral("Module"), QStringLiteral("All")}}};
    layout.columns = {
        {QStringLiteral("#"), 600, true},      {QStringLiteral("User ID"), 1000},
        {QStringLiteral("User Name"), 1500},   {QStringLiteral("Group"), 1000},
        {QStringLiteral("Group Name"), 1500},  {QStringLiteral("Module ID"), 1000},
        {QStringLiteral("Module Name"), 2050}, {QStringLiteral("Version"), 1000},
        {QStringLiteral("Resource ID"), 1500}, {QStringLiteral("Resource Name"), 3500}};
    return layout;
}

// Row i (0-based) reads "R<i+1>" in its first column, so a page's text tells
// which rows it holds.
void fillNumbered(TableDocument& document, qint64 rows) {
    // Row i gets "R<i+1>"; the other nine values are the same on every row, so only the first
    // column tells rows apart.
    for (qint64 i = 0; i < rows; ++i) {
        const QString number = QStringLiteral("R%1").arg(i + 1);
        const std::array<QStringView, 10> values = {
            number, u"ADMIN",    u"Administrator", u"ADMIN", u"Administrators",
            u"AS",  u"Services", u"71A",           u"USERS", u"Maintain users"};
        document.addRow(values);
    }
}

// How many rows the pages of a PDF of the matrix hold.
PageGeometry pdfGeometry() {
    // The writer only needs a page layout for the geometry to measure; the landscape A4 layout
    // matches the paper the tests pass to writePdf.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageLayout(landscapeLayout(Paper::A4));
    return PageGeometry(writer, matrixLayout());
}

bool holdsRow(const QString& page, qint64 row) {
    // The word boundaries keep row 0's "R1" from matching "R10" or "R12" on the same page.
    return page.contains(QRegularExpression(QStringLiteral("\\bR%1\\b").arg(row + 1)));
}

TEST(TableDocument, PagesFollowFromTheRowCountAndEachShowsTheBandAndItsNumber) {
    const PageGeometry geometry = pdfGeometry();
    const qint64 first = geometry.firstPageRows;
    const qint64 later = geometry.pageRows;
    // Guards the cases below: with fewer rows they would not test what their names say.
    ASSERT_GE(first, 20) << "a landscape A4 page holds a few dozen rows";
    ASSERT_GT(later, first) << "later pages have no title block";

    const struct {
        qint64 rows;
        qint64 pages;
    } cases[] = {
        {0, 1}, {1, 1}, {first, 1}, {first + 1, 2}, {first + later, 2}, {first + later + 1, 3}};
    QTemporaryDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        EXPECT_EQ(geometry.pageCount(c.rows), c.pages);
        // Each case writes to the same file name in the temporary folder.
        const QString path = folder.filePath(QStringLiteral("t.pdf"));
        PdfOptions options;
        options.paper = Paper::A4;
        writePdf(
            path, matrixLayout(), c.rows,
            [&](TableDocument& document) { fillNumbered(document, c.rows); }, options);

        // pageTexts splits the text at form feeds, one entry per page.
        const QStringList pages = testing::pageTexts(path);
        ASSERT_EQ(pages.size(), c.pages);
        for (qint64 p = 0; p < c.pages; ++p) {
            SCOPED_TRACE(p + 1);
            const QString& text = pages[p];
            for (const Column& column : matrixLayout().columns)
                EXPECT_TRUE(text.contains(column.caption)) << column.caption.toStdString();
            // The footer: the company, the date and the page's number, on the last line.
            const QString footer = text.trimmed().split(u'\n').last();
            // With c.pages = 3 and p = 1 this asks for "Page 2 of 3"; the anchors make it match
            // the whole last line.
            EXPECT_TRUE(footer.contains(QRegularExpression(
                QStringLiteral("^Demo Company Inc. +As At 31/01/2026 +Page %1 of %2$")
                    .arg(p + 1)
                    .arg(c.pages))))
                << footer.toStdString();
            EXPECT_EQ(text.contains(QStringLiteral("User (From/To)")), p == 0)
                << "the title block is on the first page only";
        }
        // Each row on the page its number says, none lost at a page break.
        for (qint64 row = 0; row < c.rows; ++row) {
            // pageOfRow counts pages from 1, hence the index page - 1.
            const qint64 page = geometry.pageOfRow(row);
            EXPECT_TRUE(holdsRow(pages[page - 1], row)) << "row " << row;
        }
    }
}

TEST(TableDocument, LongValuesAreCutToTheirColumnOnOneLineUnlessTheyMustFit) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("long.pdf"));
    // 200 letters between the two words are far wider than the column, so only the start can be
    // shown.
    const QString longName = QStringLiteral("Start ") + QString(200, u'x') + QStringLiteral(" End");
    TableLayout layout = matrixLayout();
    // A seven-digit sample keeps the first column at least that wide, so "1234567" in the third
    // row prints whole.
    layout.columns[0].mustFit = QStringLiteral("9999999");
    writePdf(path, layout, 3, [&](TableDocument& document) {
        // "Line\none" is expected back as "Line one": the break becomes a space, keeping the value
        // on one line.
        const std::array<QStringView, 10> first = {u"1",  u"U1",        longName, u"G", u"GN",
                                                   u"AS", u"Line\none", u"71A",   u"R", u"D"};
        document.addRow(first);
        // Fewer values than columns leave the rest empty.
        const std::array<QStringView, 2> second = {u"  2  ", u"  PADDED  "};
        document.addRow(second);
        const std::array<QStringView, 2> third = {u"1234567", u"WIDE"};
        document.addRow(third);
    });
    const QStringList pages = testing::pageTexts(path);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Start xxx")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral(" End")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Line one")));
    EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("\\b2 +PADDED\\b"))));
    EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("\\b1234567 +WIDE\\b"))));
}

// IDs that must fit but cannot all fit side by side share the page instead of
// running over each other; a fact as wide as a SHA-256 is printed whole.
TEST(TableDocument, ColumnsStayOnThePageAndWideFactsAreWhole) {
    TableLayout layout = matrixLayout();
    // Sixty W's for each of ten columns cannot fit side by side on a landscape page, so this tests
    // how widths shrink to share it.
    for (Column& column : layout.columns)
        column.mustFit = QString(60, u'W');
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageLayout(landscapeLayout(Paper::A4));
    const PageGeometry geometry(writer, layout);
    double right = 0;
    // right is the previous column's right edge; half a point of slack absorbs rounding of the
    // computed widths.
    for (std::size_t i = 0; i < geometry.columnWidth.size(); ++i) {
        EXPECT_GE(geometry.columnLeft[i] + 0.5, right) << "column " << i << " overlaps";
        right = geometry.columnLeft[i] + geometry.columnWidth[i];
    }
    EXPECT_LE(right, geometry.page.width() + 0.5);

    // Sixty-four hex digits with a distinct run at 8 to 15, so finding it means the value was
    // printed whole and in order.
    const QString sha = QString(64, u'a').replace(8, 8, QStringLiteral("0123abcd"));
    TableLayout titled = matrixLayout();
    titled.title.facts << std::pair{QStringLiteral("Offered / Kept / Revoked"),
                                    QStringLiteral("130 / 100 / 30")}
                       << std::pair{QStringLiteral("File SHA-256"), sha};
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("facts.pdf"));
    PdfOptions options;
    options.paper = Paper::A4;
    writePdf(
        path, titled, 1, [&](TableDocument& document) { fillNumbered(document, 1); }, options);
    const QStringList pages = testing::pageTexts(path);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(sha)) << pages[0].toStdString();
}

TEST(TableDocument, PaintsOnlyThePagesOfARange) {
    const PageGeometry geometry = pdfGeometry();
    // rowsThroughPage(4) rows fill four pages exactly; one more starts page five.
    const qint64 rows = geometry.rowsThroughPage(4) + 1; // five pages
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("range.pdf"));
    {
        // The writer and document live in this block so the file is closed before poppler reads
        // it.
        QPdfWriter writer(path);
        writer.setPageLayout(landscapeLayout(Paper::A4));
        DocumentOptions options;
        options.fromPage = 2;
        options.toPage = 3;
        std::vector<qint64> started;
        // Records each page number the document reports starting, to show only pages 2 and 3 are
        // started.
        options.pageStarting = [&](qint64 page, qint64) { started.push_back(page); };
        TableDocument document(writer, matrixLayout(), rows, options);
        ASSERT_EQ(document.pageCount(), 5);
        qint64 given = 0;
        // wantsRows stops asking once the last page of the range is full, so no rows are made for
        // pages 4 and 5.
        while (document.wantsRows()) {
            const QString number = QStringLiteral("R%1").arg(given + 1);
            const std::array<QStringView, 1> values = {number};
            document.addRow(values);
            ++given;
        }
        EXPECT_EQ(given, geometry.rowsThroughPage(3)) << "no row after page 3 is asked for";
        document.finish();
        EXPECT_EQ(started, (std::vector<qint64>{2, 3}));
    }
    const QStringList pages = testing::pageTexts(path);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Page 2 of 5")));
    // Row index firstPageRows is the first row of page 2, and rowsThroughPage(3) - 1 the last of
    // page 3.
    EXPECT_TRUE(holdsRow(pages[0], geometry.firstPageRows));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Page 3 of 5")));
    EXPECT_TRUE(holdsRow(pages[1], geometry.rowsThroughPage(3) - 1));
}

TEST(PageSetup, LandscapeOnTheLocalesPaper) {
    const struct {
        const char* locale;
        QPageSize::PageSizeId paper;
    } cases[] = {{"en_US", QPageSize::Letter}, {"en_CA", QPageSize::Letter},
                 {"es_MX", QPageSize::Letter}, {"en_GB", QPageSize::A4},
                 {"de_DE", QPageSize::A4},     {"C", QPageSize::A4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(paperOf(locale), c.paper);
        const QPageLayout layout = landscapeLayout(Paper::ByLocale, locale);
        EXPECT_EQ(layout.pageSize().id(), c.paper);
        EXPECT_EQ(layout.orientation(), QPageLayout::Landscape);
    }
    // A paper named outright wins over the locale's own paper.
    EXPECT_EQ(landscapeLayout(Paper::Letter, QLocale(QStringLiteral("de_DE"))).pageSize().id(),
              QPageSize::Letter);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("letter.pdf"));
    PdfOptions options;
    options.locale = QLocale(QStringLiteral("en_US"));
    writePdf(
        path, matrixLayout(), 1, [](TableDocument& d) { fillNumbered(d, 1); }, options);
    // 792 by 612 points is Letter (11 by 8.5 inches at 72 points an inch) turned landscape.
    EXPECT_TRUE(testing::pageSizeLine(path).startsWith(QStringLiteral("Page size: 792 x 612 pts")))
        << testing::pageSizeLine(path).toStdString();
}

} // namespace
} // namespace print
