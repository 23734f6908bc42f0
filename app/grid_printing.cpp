/*
 * Puts chosen table rows on paper through Qt's print and preview dialogs. Both entry points first
 * set a landscape page for the locale's paper and the company as document name. printRows then
 * turns the printer's page range into document options and writes the rows into a TableDocument in
 * the order given.
 */
#include "grid_printing.h"

#include "export/table_print.h"
#include "print/page_setup.h"
#include "print/table_document.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace gridPrinting {

void printRows(QPrinter& printer, const MemoryTable& table, const std::vector<int>& rows,
               const print::TitleBlock& title, qint64 lastPage, modExport::FieldCaption captionOf) {
    print::DocumentOptions options;
    // Only an explicitly chosen page range sets fromPage and toPage; otherwise the options keep
    // their defaults.
    if (printer.printRange() == QPrinter::PageRange) {
        options.fromPage = printer.fromPage();
        options.toPage = printer.toPage();
    }
    // lastPage caps the end: a preview of pages 150 to 400 with a cap of 200 stops at 200, and a
    // toPage of 0 (no end given) also becomes 200.
    if (lastPage > 0 && (options.toPage == 0 || options.toPage > lastPage))
        options.toPage = lastPage;
    print::TableDocument document(printer, modExport::printLayout(table, title, captionOf),
                                  qint64(rows.size()), options);
    modExport::printRows(table, document, rows);
    document.finish();
}

namespace {

void prepare(QPrinter& printer, const print::TitleBlock& title) {
    printer.setPageLayout(print::landscapeLayout(print::Paper::ByLocale));
    printer.setDocName(title.company);
}

} // namespace

void print(QWidget* parent, const MemoryTable& table, const std::vector<int>& rows,
           const print::TitleBlock& title, modExport::FieldCaption captionOf) {
    QPrinter printer(QPrinter::HighResolution);
    prepare(printer, title);
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // lastPage 0 puts no cap on a real print.
    printRows(printer, table, rows, title, 0, captionOf);
}

void preview(QWidget* parent, const MemoryTable& table, const std::vector<int>& rows,
             const print::TitleBlock& title, modExport::FieldCaption captionOf) {
    QPrinter printer(QPrinter::HighResolution);
    prepare(printer, title);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Print Preview (at most the first %1 pages; File, "
                                         "Print prints every page)")
                              .arg(PreviewPageLimit));
    dialog.resize(parent ? parent->size() : QSize(1000, 700));
    // The preview asks for its pages through this signal and gets them on its own printer; the
    // captured references stay valid because exec() blocks until the dialog closes.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* shown) {
        printRows(*shown, table, rows, title, PreviewPageLimit, captionOf);
    });
    dialog.exec();
}

} // namespace gridPrinting
