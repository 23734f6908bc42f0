/*
 * Paints a table onto a paged device one row at a time, starting each page only when its first row
 * arrives. addRow finds the row's page through PageGeometry. On a new page, startPage calls the
 * pageStarting hook, then either begins the painter or asks the device for a new page, then paints
 * the title (page one only), the caption band and the footer. Rows are counted on every page but
 * painted only on pages inside fromPage..toPage, so the footers still number the whole document.
 * finish checks that enough rows came, paints the single page of an empty table and ends the
 * painter.
 */
#include "table_document.h"

#include "platform/blanks.h"
#include "platform/run_error.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPen>
#include <algorithm>

namespace print {

namespace {

// Light grey for the caption band and a lighter grey for every second row of a page; each
// component is out of 255.
const QColor BandShade(0xE6, 0xE6, 0xE6);
const QColor RowShade(0xF4, 0xF4, 0xF4);

using platform::trimBlanks;

// One printed line per row: line breaks and other control characters of a
// value become blanks.
QString printable(QStringView text) {
    // Works on a copy, so the caller's text is untouched; C0 controls (below 0x20, tab, CR and LF
    // among them) and DEL each become one blank, so the length stays the same.
    QString line = text.toString();
    for (QChar& c : line)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    return line;
}

} // namespace

// geometry_ is built from layout_, not layout, because layout has already been moved into layout_:
// members are initialised in declaration order, and layout_ comes before geometry_. A negative
// rowCount counts as zero for pageCount_ only until the check below raises.
TableDocument::TableDocument(QPagedPaintDevice& device, TableLayout layout, qint64 rowCount,
                             DocumentOptions options)
    : device_(device), layout_(std::move(layout)), geometry_(device, layout_), rowCount_(rowCount),
      pageCount_(geometry_.pageCount(std::max<qint64>(rowCount, 0))), options_(std::move(options)) {
    if (rowCount < 0)
        raiseError(err::InvalidProcedureCall,
                   QStringLiteral("A table cannot have %1 rows").arg(rowCount));
    const QFontMetricsF body(geometry_.bodyFont, &device_);
    rowBaseline_ = (geometry_.rowHeight - body.height()) / 2 + body.ascent();
    captionAscent_ = QFontMetricsF(geometry_.captionFont, &device_).ascent();
    // One cache slot per laid-out column, so paintCell may index it with any column below
    // columnLeft's size.
    lastShown_.resize(geometry_.columnLeft.size());
    footerLeft_ = layout_.title.company;
    // Joins the company and the date line with four blanks; with no company the date line stands
    // alone, and with no date line the company does.
    if (!layout_.title.dateLine.isEmpty())
        footerLeft_ +=
            (footerLeft_.isEmpty() ? QString() : QStringLiteral("    ")) + layout_.title.dateLine;
}

// A bound of 0 or less is open: fromPage 3 with toPage 0 paints page 3 to the end, and both at 0
// paint every page.
bool TableDocument::paints(qint64 page) const {
    return (options_.fromPage <= 0 || page >= options_.fromPage) &&
           (options_.toPage <= 0 || page <= options_.toPage);
}

bool TableDocument::wantsRows() const {
    if (rowsAdded_ >= rowCount_)
        return false;
    // rowsThroughPage(toPage) is the index just after the last row to paint: with 30 rows on page
    // one and 40 on later pages, toPage 2 wants rows 0 to 69.
    return options_.toPage <= 0 || rowsAdded_ < geometry_.rowsThroughPage(options_.toPage);
}

void TableDocument::addRow(std::span<const QStringView> values) {
    if (rowsAdded_ >= rowCount_)
        raiseError(err::InvalidProcedureCall,
                   QStringLiteral("More rows came than the %1 the pages were numbered for")
                       .arg(rowCount_));
    // pageOfRow takes the 0-based row: with 30 and then 40 rows per page, rows 0 to 29 go to page
    // 1, row 30 to page 2 and row 70 to 2 + 40 / 40 = page 3.
    const qint64 page = geometry_.pageOfRow(rowsAdded_);
    if (page != page_) {
        // Counted as begun only once begun: a step that failed here (and is
        // tried again) starts the page again.
        if (paints(page))
            startPage(page);
        page_ = page;
    }
    if (paints(page)) {
        // first is the index of this page's first row, so line counts from 0 on every page and the
        // shading restarts under each band, covering the second, fourth and later even rows of the
        // page.
        const qint64 first = page == 1 ? 0 : geometry_.rowsThroughPage(page - 1);
        const qint64 line = rowsAdded_ - first;
        const double top = geometry_.bodyTop(page) + double(line) * geometry_.rowHeight;
        // The shade is filled before the cells are drawn so that their text lies on top of it.
        if (line % 2 == 1)
            painter_.fillRect(QRectF(0, top, geometry_.page.width(), geometry_.rowHeight),
                              RowShade);
        const double baseline = top + rowBaseline_;
        // Extra values are left out and missing ones draw nothing; trimming happens before
        // paintCell, so its cache compares trimmed values.
        const std::size_t columns = std::min(values.size(), geometry_.columnLeft.size());
        for (std::size_t column = 0; column < columns; ++column)
            paintCell(column, baseline, trimBlanks(values[column]));
    }
    ++rowsAdded_;
}

void TableDocument::finish() {
    // Without toPage every counted row must come; with it, only the rows through the last page to
    // paint: 100 rows at 30 and then 40 per page with toPage 2 need 70.
    const qint64 needed = options_.toPage <= 0
                              ? rowCount_
                              : std::min(rowCount_, geometry_.rowsThroughPage(options_.toPage));
    if (rowsAdded_ < needed)
        raiseError(err::InvalidProcedureCall,
                   QStringLiteral("Only %1 of the %2 rows the pages were numbered for came")
                       .arg(rowsAdded_)
                       .arg(rowCount_));
    // An empty table never reaches addRow, so its single page, with title, band and footer, is
    // started here when page 1 is in the range.
    if (!painted_ && rowCount_ == 0 && paints(1))
        startPage(1);
    // isActive is false when no page fell in the range; then there is nothing to end.
    if (painter_.isActive() && !painter_.end())
        raiseError(err::PathFileAccessError, QStringLiteral("The pages could not be completed"));
}

void TableDocument::startPage(qint64 page) {
    // The hook runs before anything of the page is begun, so a throw from it (a cancel, a failed
    // write) leaves no half-started page behind.
    if (options_.pageStarting)
        options_.pageStarting(page, pageCount_);
    // The first painted page comes with the painter's begin; every later one needs newPage, or it
    // would be painted over the page before.
    if (!painted_) {
        if (!painter_.begin(&device_))
            raiseError(err::PathFileAccessError, QStringLiteral("Printing could not begin"));
        painted_ = true;
    } else if (!device_.newPage()) {
        raiseError(err::PathFileAccessError,
                   QStringLiteral("Page %1 of %2 could not be started").arg(page).arg(pageCount_));
    }
    if (page == 1)
        paintTitle();
    // The band sits under the title block on page one and at the very top of later pages, matching
    // bodyTop.
    paintBand(page == 1 ? geometry_.titleHeight : 0);
    paintFooter(page);
    // Pen and font are set back for the rows, since the title, band and footer leave their own
    // behind.
    painter_.setPen(Qt::black);
    painter_.setFont(geometry_.bodyFont);
}

void TableDocument::paintTitle() {
    const TitleBlock& title = layout_.title;
    const double width = geometry_.page.width();
    const QFontMetricsF labels(geometry_.captionFont, &device_);
    const QFontMetricsF values(geometry_.bodyFont, &device_);
    double widestLabel = 0;
    double widestValue = 0;
    for (const auto& [label, value] : title.facts) {
        widestLabel = std::max(widestLabel, labels.horizontalAdvance(printable(label)));
        widestValue = std::max(widestValue, values.horizontalAdvance(printable(value)));
    }
    // The facts stand in the right part of the block, labels right-aligned
    // against their values as in the workbook. Values as wide as a SHA-256
    // take room from the left part rather than being cut.
    const double gap = 3 * geometry_.padding;
    // Keeps the facts between 35% and 55% of the width from the left: a width of 1000, a widest
    // label of 100, a widest value of 200 and a gap of 9 give 682, clamped to 550. With no facts,
    // the title lines get the whole width.
    const double factsLeft =
        title.facts.isEmpty()
            ? width
            : std::clamp(width - widestLabel - widestValue - 2 * gap, width * 0.35, width * 0.55);
    // Leaves room for the widest value but stays at or below 75% of the width: the example above
    // gives 791, clamped to 750, so values start at 759 and are cut at 241.
    const double labelRight = std::clamp(
        width - widestValue - gap,
        std::min(factsLeft + widestLabel + geometry_.padding, width * 0.75), width * 0.75);
    const double valueLeft = labelRight + gap;
    double y = 0;
    // Draws one title line, cut to end a padding before factsLeft, then moves y down by that
    // font's line height.
    const auto line = [&](const QFont& font, const QString& text) {
        painter_.setFont(font);
        const QFontMetricsF metrics(font, &device_);
        painter_.drawText(
            QPointF(0, y + metrics.ascent()),
            metrics.elidedText(printable(text), Qt::ElideRight, factsLeft - geometry_.padding));
        y += metrics.height();
    };
    painter_.setPen(Qt::black);
    line(geometry_.companyFont, title.company);
    line(geometry_.productFont, title.product);
    line(geometry_.dateFont, title.dateLine);

    // The facts start again at the top, beside the title lines; their spacing of 1.2 body lines is
    // the one PageGeometry reserved for them.
    y = 0;
    for (const auto& [label, value] : title.facts) {
        const QString shownLabel = labels.elidedText(printable(label), Qt::ElideRight,
                                                     labelRight - factsLeft - geometry_.padding);
        painter_.setFont(geometry_.captionFont);
        painter_.drawText(
            QPointF(labelRight - labels.horizontalAdvance(shownLabel), y + labels.ascent()),
            shownLabel);
        painter_.setFont(geometry_.bodyFont);
        // The value's baseline uses the caption font's ascent, so the value lines up with its
        // label.
        painter_.drawText(QPointF(valueLeft, y + labels.ascent()),
                          values.elidedText(printable(value), Qt::ElideRight, width - valueLeft));
        y += values.height() * 1.2;
    }
}

void TableDocument::paintBand(double top) {
    const double width = geometry_.page.width();
    const double height = geometry_.bandHeight;
    painter_.fillRect(QRectF(0, top, width, height), BandShade);
    // A pen one pixel wide at 96 dpi, which makes it a ninety-sixth of an inch at any resolution.
    painter_.setPen(QPen(Qt::black, device_.logicalDpiY() / 96.0));
    painter_.drawLine(QPointF(0, top), QPointF(width, top));
    painter_.drawLine(QPointF(0, top + height), QPointF(width, top + height));

    painter_.setFont(geometry_.captionFont);
    const QFontMetricsF metrics(geometry_.captionFont, &device_);
    const double baseline = top + (height - metrics.height()) / 2 + captionAscent_;
    for (std::size_t i = 0; i < geometry_.columnLeft.size(); ++i) {
        const Column& column = layout_.columns[qsizetype(i)];
        const double room = geometry_.columnWidth[i] - 2 * geometry_.padding;
        // Captions are drawn as given, without printable, and cut to the column less padding on
        // both sides; right-aligned captions end where right-aligned values end.
        const QString caption = metrics.elidedText(column.caption, Qt::ElideRight, room);
        double x = geometry_.columnLeft[i] + geometry_.padding;
        if (column.alignRight)
            x += room - metrics.horizontalAdvance(caption);
        painter_.drawText(QPointF(x, baseline), caption);
    }
}

void TableDocument::paintFooter(qint64 page) {
    const double width = geometry_.page.width();
    const double bottom = geometry_.page.height();
    const QFontMetricsF metrics(geometry_.bodyFont, &device_);
    // The rule lies half a body line below the top of the footer area, and the text's baseline
    // sits one descent above the page bottom.
    const double rule = bottom - geometry_.footerHeight + metrics.height() / 2;
    painter_.setPen(QPen(Qt::black, device_.logicalDpiY() / 144.0));
    painter_.drawLine(QPointF(0, rule), QPointF(width, rule));

    painter_.setFont(geometry_.bodyFont);
    const double baseline = bottom - metrics.descent();
    // The page number is drawn whole at the right; the company and date get what is left, less a
    // gap of four paddings.
    const QString number = QStringLiteral("Page %1 of %2").arg(page).arg(pageCount_);
    const double numberWidth = metrics.horizontalAdvance(number);
    painter_.drawText(QPointF(width - numberWidth, baseline), number);
    painter_.drawText(QPointF(0, baseline),
                      metrics.elidedText(printable(footerLeft_), Qt::ElideRight,
                                         width - numberWidth - 4 * geometry_.padding));
}

void TableDocument::paintCell(std::size_t column, double baseline, QStringView value) {
    // An empty value draws nothing and leaves the column's cache as it is, so a value repeated
    // after a gap is still reused.
    if (value.isEmpty())
        return;
    ShownCell& shown = lastShown_[column];
    // Elision and position are worked out only when the value differs from the column's last one;
    // a repeated value reuses the stored text and x.
    if (shown.value != value) {
        const QFontMetricsF metrics(geometry_.bodyFont, &device_);
        const double room = geometry_.columnWidth[column] - 2 * geometry_.padding;
        shown.value = value.toString();
        shown.text = metrics.elidedText(printable(value), Qt::ElideRight, room);
        shown.x = geometry_.columnLeft[column] + geometry_.padding;
        if (layout_.columns[qsizetype(column)].alignRight)
            shown.x += room - metrics.horizontalAdvance(shown.text);
    }
    painter_.drawText(QPointF(shown.x, baseline), shown.text);
}

} // namespace print
