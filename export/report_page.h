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

// Landscape on the locale's paper, 16-point margins, centred across the page,
// scaled to one page wide and as many pages down as the rows take; rows 1 to
// 10 printed at the top of every page and frozen on screen; a footer with the
// company, the date and "Page N of M".
void setUpReportPage(platform::Workbook& book, const ReportPage& page);

// A plain list sheet (its captions in the first headerRows rows, then the
// rows) printed as the reports are: landscape on the locale's paper, one
// page wide, the caption rows repeated on every page, the title and the
// company in the header, the company, the date and "Page N of M" in the
// footer. The caption rows are not frozen here.
struct ListPage {
    QString company;
    QString title;
    QDate date;
};
void setUpListPage(platform::Workbook& book, const ListPage& page, int headerRows = 1);

} // namespace modExport
