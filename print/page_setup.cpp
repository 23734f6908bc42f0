#include "page_setup.h"

#include "platform/paper.h"

#include <QMarginsF>

namespace print {

namespace {

// A third of an inch: inside what laser and inkjet printers can print, and
// small enough to leave the width to the columns.
constexpr double MarginPoints = 24;

} // namespace

QPageSize::PageSizeId paperOf(const QLocale& locale) {
    return platform::paperSizeOf(locale) == platform::PaperSize::Letter ? QPageSize::Letter
                                                                        : QPageSize::A4;
}

QPageLayout landscapeLayout(Paper paper, const QLocale& locale) {
    const QPageSize::PageSizeId size = paper == Paper::A4       ? QPageSize::A4
                                       : paper == Paper::Letter ? QPageSize::Letter
                                                                : paperOf(locale);
    return QPageLayout(QPageSize(size), QPageLayout::Landscape,
                       QMarginsF(MarginPoints, MarginPoints, MarginPoints, MarginPoints),
                       QPageLayout::Point);
}

} // namespace print
