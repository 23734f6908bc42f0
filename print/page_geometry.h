#pragma once

#include "print/table_layout.h"

#include <QFont>
#include <QRectF>
#include <QtGlobal>
#include <vector>

class QPaintDevice;

// Where everything of a printed table goes on the pages of one device, in the
// device's pixels. Every row has the same height, so the number of pages
// follows from the number of rows alone: a document knows "of M" before it
// paints its first page, without laying out anything twice.
namespace print {

struct PageGeometry {
    // Measures layout on device, whose page layout is already set. Fonts need
    // the program's QGuiApplication: without one this raises RunError 429
    // instead of ending the process.
    PageGeometry(const QPaintDevice& device, const TableLayout& layout);

    QFont bodyFont;
    QFont captionFont; // the band and the facts' labels
    QFont companyFont;
    QFont productFont;
    QFont dateFont;

    QRectF page;             // the paintable area: (0, 0) to width and height
    double padding = 0;      // on each side of a cell's text
    double titleHeight = 0;  // first page only
    double bandHeight = 0;   // every page
    double rowHeight = 0;    // every row
    double footerHeight = 0; // every page
    std::vector<double> columnLeft;
    std::vector<double> columnWidth;

    int firstPageRows = 1; // rows under the title block and the band
    int pageRows = 1;      // rows on each later page

    // Pages for rows rows: at least one, which shows the title and the band.
    qint64 pageCount(qint64 rows) const;
    // The 1-based page of the 0-based row.
    qint64 pageOfRow(qint64 row) const;
    // The 0-based row after the last row of the 1-based page.
    qint64 rowsThroughPage(qint64 page) const;
    // Top of the first row on the 1-based page.
    double bodyTop(qint64 page) const;
};

} // namespace print
