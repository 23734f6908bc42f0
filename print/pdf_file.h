#pragma once

#include "print/page_setup.h"
#include "print/table_layout.h"

#include <QLocale>
#include <QString>
#include <QtGlobal>
#include <functional>

// A printed table written as a PDF file, page by page as the rows come, so
// that memory stays flat however long the table is.
namespace print {

class TableDocument;

struct PdfOptions {
    Paper paper = Paper::ByLocale;
    QLocale locale = QLocale::system(); // for Paper::ByLocale
    QString documentTitle;              // the file's title property; empty: the company
    // Called before each page is painted; it may throw to stop (progress, cancel).
    std::function<void(qint64 page, qint64 pageCount)> pageStarting;
};

// Writes layout with rowCount rows to path as platform::OutputTarget takes it
// ("-" is standard output; a file is replaced only once complete, keeping its
// mode; a device or FIFO is written straight). fill is called once and gives
// every row to the document (TableDocument::addRow), exactly rowCount of
// them. Failures raise RunError, with the file's errno mapped to its number;
// nothing is left at path then. Returns the path written.
//
// The fonts need a QGuiApplication. A command-line program makes one on the
// offscreen platform, which needs no display: "-platform offscreen" among
// the arguments given to QGuiApplication wins over QT_QPA_PLATFORM, so a
// session without a display never tries X. Without one, RunError 429.
QString writePdf(const QString& path, const TableLayout& layout, qint64 rowCount,
                 const std::function<void(TableDocument&)>& fill, const PdfOptions& options = {});

} // namespace print
