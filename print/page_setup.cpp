#include "page_setup.h"

#include <QMarginsF>
#include <algorithm>
#include <array>

namespace print {

namespace {

// A third of an inch: inside what laser and inkjet printers can print, and
// small enough to leave the width to the columns.
constexpr double MarginPoints = 24;

} // namespace

QPageSize::PageSizeId paperOf(const QLocale& locale) {
    // The territories whose paper is US Letter, as the Unicode locale data
    // lists them.
    static constexpr std::array letterTerritories = {
        QLocale::Belize,       QLocale::Canada,      QLocale::Chile,      QLocale::Colombia,
        QLocale::CostaRica,    QLocale::Guatemala,   QLocale::Mexico,     QLocale::Nicaragua,
        QLocale::Panama,       QLocale::Philippines, QLocale::PuertoRico, QLocale::ElSalvador,
        QLocale::UnitedStates, QLocale::Venezuela};
    const bool letter = std::find(letterTerritories.begin(), letterTerritories.end(),
                                  locale.territory()) != letterTerritories.end();
    return letter ? QPageSize::Letter : QPageSize::A4;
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
