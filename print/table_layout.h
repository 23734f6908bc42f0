#pragma once

#include <QList>
#include <QString>
#include <utility>

// What a printed table shows besides its rows: the title block of its first
// page and the columns, whose captions form the band at the top of every page.
namespace print {

struct Column {
    Column(QString caption, double width = 1, bool alignRight = false)
        : caption(std::move(caption)), width(width), alignRight(alignRight) {}

    QString caption;
    double width = 1;        // relative to the other columns' widths
    bool alignRight = false; // numbers
    // A value the column shows whole however small its share of the width
    // (the largest line number, say); the other columns give up the room.
    QString mustFit;
};

// The lines at the top of the first page, as the workbook's title block has
// them: the company, the program, the date, and the facts of the selection
// (label and value) beside them. The footer of every page repeats the company
// and the date line.
struct TitleBlock {
    QString company;
    QString product;
    QString dateLine; // "As At 31/01/2026"
    QList<std::pair<QString, QString>> facts;
};

struct TableLayout {
    TitleBlock title;
    QList<Column> columns;
};

} // namespace print
