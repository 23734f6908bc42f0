#include "export/report_page.h"

#include "export/security_export.h"
#include "platform/spreadsheet.h"

namespace modExport {

namespace {

constexpr double Points = 1.0 / 72.0; // in inches
constexpr double Margin = 16 * Points;
// The footer stands as far from the paper's edge as the rows do from the
// other edges; the rows end above it.
constexpr double FooterMargin = Margin;
constexpr double BottomMargin = FooterMargin + 20 * Points;
constexpr int HeaderRows = 10;
// A company name longer than this is cut in the footer, which holds 255
// characters in all.
constexpr qsizetype LongestCompany = 100;
// The header's title, beside the company, is cut likewise.
constexpr qsizetype LongestTitle = 100;

QString footerOf(const QString& company, const QDate& date) {
    return QStringLiteral("&L%1&C%2&RPage &P of &N")
        .arg(platform::headerFooterText(company.left(LongestCompany)),
             date.isValid() ? FormatDate(date) : QString());
}

} // namespace

void setUpReportPage(platform::Workbook& book, const ReportPage& page) {
    book.setLandscape();
    book.setPaper(platform::paperSizeOf());
    book.setMargins(Margin, Margin, Margin, BottomMargin);
    book.repeatRows(0, HeaderRows - 1);
    book.centreHorizontally();
    book.fitToPages(1, 0);
    book.freezeRows(HeaderRows);
    book.setFooter(footerOf(page.company, page.date), FooterMargin);
}

void setUpListPage(platform::Workbook& book, const ListPage& page, int headerRows) {
    book.setLandscape();
    book.setPaper(platform::paperSizeOf());
    // The header takes the room above the rows that the footer takes below.
    book.setMargins(Margin, Margin, BottomMargin, BottomMargin);
    if (headerRows > 0)
        book.repeatRows(0, headerRows - 1);
    book.fitToPages(1, 0);
    book.setHeader(QStringLiteral("&L&B%1&R%2")
                       .arg(platform::headerFooterText(page.title.left(LongestTitle)),
                            platform::headerFooterText(page.company.left(LongestCompany))),
                   FooterMargin);
    book.setFooter(footerOf(page.company, page.date), FooterMargin);
}

} // namespace modExport
