#pragma once

#include <QDate>
#include <QString>

namespace platform {
class Workbook;
}

// The printed page every report workbook of the program shares: rows 1 to 10
// are the title block and the column header band, the details follow.
namespace modExport {

struct ReportPage {
    QString company; // left in the footer
    QDate date;      // centre in the footer, as FormatDate() writes it
};

// Landscape, 16-point margins, centred across the page, scaled to one page
// wide and as many pages down as the rows take; rows 1 to 10 printed at the
// top of every page and frozen on screen; a footer with the company, the
// date and "Page N of M".
void setUpReportPage(platform::Workbook& book, const ReportPage& page);

} // namespace modExport
