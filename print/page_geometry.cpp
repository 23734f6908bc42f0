#include "page_geometry.h"

#include "platform/run_error.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace print {

namespace {

QFont sansSerif(double points, bool bold) {
    QFont font;
    // Liberation Sans has Arial's narrow widths; DejaVu Sans is on every desktop.
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void requireGuiApplication() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        raiseError(err::CannotCreateComponent,
                   QStringLiteral("Pages can be laid out only by a program with fonts (a "
                                  "QGuiApplication, on the offscreen platform without a display)"));
}

double lineHeight(const QFont& font, const QPaintDevice& device) {
    return QFontMetricsF(font, &device).height();
}

// The page's width shared by the columns' relative widths, where a column
// whose share is too narrow for its mustFit value gets that value's width
// and the others share the rest. The columns never take more than the page.
std::vector<double> columnWidths(const QList<Column>& columns, const QFontMetricsF& body,
                                 double padding, double pageWidth) {
    const std::size_t n = std::size_t(columns.size());
    std::vector<double> minimum(n, 0);
    std::vector<double> weight(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const Column& column = columns[qsizetype(i)];
        if (!column.mustFit.isEmpty())
            minimum[i] = body.horizontalAdvance(column.mustFit) + 2 * padding;
        weight[i] = std::max(0.0, column.width);
    }
    if (std::all_of(weight.begin(), weight.end(), [](double w) { return w == 0; }))
        std::fill(weight.begin(), weight.end(), 1.0);
    // Values that must fit but cannot all fit side by side are cut alike,
    // rather than printed over each other.
    const double needed = std::accumulate(minimum.begin(), minimum.end(), 0.0);
    if (needed > pageWidth)
        for (double& m : minimum)
            m *= pageWidth / needed;

    std::vector<double> width(n, 0);
    std::vector<bool> fixed(n, false);
    // Each round fixes at least one more column or ends: at most n rounds.
    for (bool changed = true; changed;) {
        changed = false;
        double room = pageWidth;
        double shared = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (fixed[i])
                room -= minimum[i];
            else
                shared += weight[i];
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (fixed[i])
                continue;
            width[i] = shared > 0 ? std::max(0.0, room) * weight[i] / shared : 0;
            if (width[i] < minimum[i]) {
                fixed[i] = true;
                width[i] = minimum[i];
                changed = true;
            }
        }
    }
    return width;
}

} // namespace

PageGeometry::PageGeometry(const QPaintDevice& device, const TableLayout& layout) {
    requireGuiApplication();
    bodyFont = sansSerif(8, false);
    captionFont = sansSerif(8, true);
    companyFont = sansSerif(16, true);
    productFont = sansSerif(12, true);
    dateFont = sansSerif(10, true);

    page = QRectF(0, 0, device.width(), device.height());
    const double point = device.logicalDpiY() / 72.0;
    const double body = lineHeight(bodyFont, device);
    padding = 3 * point;
    rowHeight = std::ceil(body * 1.3);
    bandHeight = std::ceil(lineHeight(captionFont, device) * 1.8);
    footerHeight = std::ceil(body * 2);

    const double titleLines = lineHeight(companyFont, device) + lineHeight(productFont, device) +
                              lineHeight(dateFont, device);
    const double factLines = double(layout.title.facts.size()) * body * 1.2;
    titleHeight = std::ceil(std::max(titleLines, factLines) + body);

    columnWidth =
        columnWidths(layout.columns, QFontMetricsF(bodyFont, &device), padding, page.width());
    double left = 0;
    for (const double width : columnWidth) {
        columnLeft.push_back(left);
        left += width;
    }

    // A page too small for a row still takes one: it overflows rather than
    // never ending.
    const auto rowsIn = [this](double height) {
        return std::max(1, int(std::floor(height / rowHeight)));
    };
    firstPageRows = rowsIn(page.height() - titleHeight - bandHeight - footerHeight);
    pageRows = rowsIn(page.height() - bandHeight - footerHeight);
}

qint64 PageGeometry::pageCount(qint64 rows) const {
    if (rows <= firstPageRows)
        return 1;
    return 1 + (rows - firstPageRows + pageRows - 1) / pageRows;
}

qint64 PageGeometry::pageOfRow(qint64 row) const {
    if (row < firstPageRows)
        return 1;
    return 2 + (row - firstPageRows) / pageRows;
}

qint64 PageGeometry::rowsThroughPage(qint64 page) const {
    return firstPageRows + (page - 1) * pageRows;
}

double PageGeometry::bodyTop(qint64 page) const {
    return (page == 1 ? titleHeight : 0) + bandHeight;
}

} // namespace print
