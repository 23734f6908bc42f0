#pragma once

#include <QLocale>
#include <QPageLayout>
#include <QPageSize>

// The paper a printed table goes on: landscape, so that one row of many
// columns fits across, on the paper the reader's country uses.
namespace print {

enum class Paper { ByLocale, A4, Letter };

// US Letter in the countries that print on it, A4 everywhere else.
QPageSize::PageSizeId paperOf(const QLocale& locale);

// Landscape on the paper given (ByLocale: the locale's), with margins a
// desktop printer can reach.
QPageLayout landscapeLayout(Paper paper, const QLocale& locale = QLocale::system());

} // namespace print
