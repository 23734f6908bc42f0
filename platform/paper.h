#pragma once

#include <QLocale>

// The paper the reader's country prints on, for the workbooks' page set-up
// and the printed tables alike.
namespace platform {

enum class PaperSize { A4, Letter };

// US Letter in the territories that print on it, A4 everywhere else.
PaperSize paperSizeOf(const QLocale& locale = QLocale::system());

} // namespace platform
