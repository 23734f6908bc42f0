#include "platform/paper.h"

#include <algorithm>
#include <array>

namespace platform {

PaperSize paperSizeOf(const QLocale& locale) {
    // The territories whose paper is US Letter, as the Unicode locale data
    // lists them.
    static constexpr std::array letterTerritories = {
        QLocale::Belize,       QLocale::Canada,      QLocale::Chile,      QLocale::Colombia,
        QLocale::CostaRica,    QLocale::Guatemala,   QLocale::Mexico,     QLocale::Nicaragua,
        QLocale::Panama,       QLocale::Philippines, QLocale::PuertoRico, QLocale::ElSalvador,
        QLocale::UnitedStates, QLocale::Venezuela};
    const bool letter = std::find(letterTerritories.begin(), letterTerritories.end(),
                                  locale.territory()) != letterTerritories.end();
    return letter ? PaperSize::Letter : PaperSize::A4;
}

} // namespace platform
