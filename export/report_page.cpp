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

} // namespace

void setUpReportPage(platform::Workbook& book, const ReportPage& page) {
    book.setLandscape();
    book.setMargins(Margin, Margin, Margin, BottomMargin);
    book.repeatRows(0, HeaderRows - 1);
    book.centreHorizontally();
    book.fitToPages(1, 0);
    book.freezeRows(HeaderRows);
    const QString company = platform::headerFooterText(page.company.left(LongestCompany));
    book.setFooter(QStringLiteral("&L%1&C%2&RPage &P of &N")
                       .arg(company, page.date.isValid() ? FormatDate(page.date) : QString()),
                   FooterMargin);
}

} // namespace modExport
