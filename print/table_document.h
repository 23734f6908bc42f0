#pragma once

#include "print/page_geometry.h"
#include "print/table_layout.h"

#include <QPainter>
#include <QStringView>
#include <QtGlobal>
#include <functional>
#include <span>
#include <vector>

class QPagedPaintDevice;

// A table printed page by page as its rows come: the title block on the first
// page, the band of column captions at the top of every page, one line per
// row with each value cut to its column (ending in "..."), and a footer with
// the company, the date and "Page N of M" on every page. Only the page being
// painted is held, so a table of any length costs the same memory; the device
// (QPdfWriter, QPrinter) decides where finished pages go.
//
// The number of rows is told up front, since every footer names the last
// page; the rows given must then be exactly that many (RunError 5 otherwise).
namespace print {

struct DocumentOptions {
    // The pages to paint, 1-based and inclusive: a printer's page range, or
    // the first pages of a print preview, which keeps every page it is given
    // in memory. 0: from the first, to the last. Rows on other pages are
    // counted only; the footers still number the whole document.
    qint64 fromPage = 0;
    qint64 toPage = 0;
    // Called before each page is painted, with its number and the count;
    // it may throw to stop (a cancelled print, a failed write).
    std::function<void(qint64 page, qint64 pageCount)> pageStarting;
};

class TableDocument {
public:
    // Lays out rowCount rows of layout on device, whose page layout is set.
    // Nothing is painted before the first row or finish(). Raises RunError.
    TableDocument(QPagedPaintDevice& device, TableLayout layout, qint64 rowCount,
                  DocumentOptions options = {});
    TableDocument(const TableDocument&) = delete;
    TableDocument& operator=(const TableDocument&) = delete;

    const PageGeometry& geometry() const { return geometry_; }
    qint64 pageCount() const { return pageCount_; }
    // False once the rows of the last page to paint have come: the caller may
    // stop reading rows and finish().
    bool wantsRows() const;

    // The next row: one value per column (missing ones are empty, extra ones
    // ignored), leading and trailing blanks dropped.
    void addRow(std::span<const QStringView> values);
    // Paints what is left (the page of an empty table) and ends the painting.
    // Raises RunError when fewer rows came than the pages to paint needed.
    void finish();

private:
    bool paints(qint64 page) const;
    void startPage(qint64 page);
    void paintTitle();
    void paintBand(double top);
    void paintFooter(qint64 page);
    void paintCell(std::size_t column, double baseline, QStringView text);

    QPagedPaintDevice& device_;
    TableLayout layout_;
    PageGeometry geometry_;
    qint64 rowCount_;
    qint64 pageCount_;
    DocumentOptions options_;
    QPainter painter_;
    qint64 page_ = 0;      // the page rows go on now, painted or not
    bool painted_ = false; // a page has been painted
    qint64 rowsAdded_ = 0;
    double rowBaseline_ = 0; // below a row's top
    double captionAscent_ = 0;
    QString footerLeft_;
    // Each column's last value as shown: neighbouring rows mostly repeat the
    // user, the group and the module, and fitting a text to its column costs
    // as much as drawing it.
    struct ShownCell {
        QString value;
        QString text;
        double x = 0;
    };
    std::vector<ShownCell> lastShown_;
};

} // namespace print
