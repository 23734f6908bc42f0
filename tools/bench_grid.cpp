// bench-grid: the grid's sort and find over a large security matrix.
//
//   bench-grid [ROWS]      (default 750000)
//
// Fills a security table in memory (users of 2,000 rows each, eight
// applications, 3,000 resources), then times, on the view the grid shows:
// a sort by every column (both ways, the slowest printed), one keystroke of
// the find bar (every prefix of a typed text, in all columns and in one
// column; the slowest printed) and the bytes a row the view holds on top of
// the table at its largest (every row kept and sorted). Then the same through
// the grid widget the window shows (offscreen): a header click and each
// keystroke typed into its find bar, until the grid has painted again.
#include "app/find_bar.h"
#include "app/security_grid.h"
#include "security/matrix_view.h"
#include "security/security_tables.h"
#include "security/table_model.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QString>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void fillTable(MemoryTable& t, int rows) {
    static const char* apps[][2] = {
        {"AS", "Administrative Services"}, {"GL", "General Ledger"},    {"AP", "Accounts Payable"},
        {"AR", "Accounts Receivable"},     {"IC", "Inventory Control"}, {"OE", "Order Entry"},
        {"PO", "Purchase Orders"},         {"CS", "Common Services"}};
    for (int i = 0; i < rows; ++i) {
        const int u = i / 2000;
        const auto& a = apps[(i / 250) % 8];
        t.addNew();
        t.setInt(0, i + 1);
        t.setText(1, QStringLiteral("USER%1").arg(u, 4, 10, QLatin1Char('0')));
        t.setText(2, QStringLiteral("User number %1 of the company").arg(u));
        t.setText(3, QStringLiteral("GRP%1").arg((i / 50) % 40));
        t.setText(4, QStringLiteral("Security group %1").arg((i / 50) % 40));
        t.setText(5, QString::fromLatin1(a[0]));
        t.setText(6, QString::fromLatin1(a[1]));
        t.setText(7, QStringLiteral("65A"));
        t.setText(8, QStringLiteral("%1RES%2").arg(QLatin1String(a[0])).arg(i % 3000));
        t.setText(9, QStringLiteral("Grants the use of function %1 of %2")
                         .arg(i % 3000)
                         .arg(QLatin1String(a[1])));
        t.update();
    }
}

security::RowFilter allColumns(const QString& text, int fields) {
    security::RowFilter filter;
    filter.anyOf = true;
    for (int f = 0; f < fields; ++f)
        filter.conditions.push_back({f, text, false});
    return filter;
}

} // namespace

// The grid widget over the table: a sort by header click and the find bar's
// keystrokes, each timed until the events it caused (painting) are done.
double timeGrid(MemoryTable& table) {
    MemoryTableModel model;
    model.setTable(&table);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new SecurityGrid(&window);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->hide();
    layout->addWidget(grid->findBar());
    layout->addWidget(grid);
    grid->setModel(&model);
    window.resize(1200, 800);
    window.show();
    QApplication::processEvents();

    Clock::time_point start = Clock::now();
    Q_EMIT grid->horizontalHeader()->sectionClicked(2);
    QApplication::processEvents();
    std::printf("grid sort: %.1f ms (User Name, painted)\n", millisecondsSince(start));

    double slowest = 0;
    const QString typed = QStringLiteral("function 29");
    grid->findBar()->open();
    for (qsizetype n = 1; n <= typed.size(); ++n) {
        start = Clock::now();
        grid->findBar()->txtFind->setText(typed.left(n));
        QApplication::processEvents();
        slowest = std::max(slowest, millisecondsSince(start));
    }
    const int shown = grid->model()->rowCount();
    start = Clock::now();
    grid->findBar()->clearAndClose();
    QApplication::processEvents();
    std::printf("grid find: slowest keystroke %.1f ms (last: %d rows shown); Escape %.1f ms\n",
                slowest, shown, millisecondsSince(start));
    return slowest;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 750000;
    if (rows <= 0) {
        std::fprintf(stderr, "usage: bench-grid [ROWS]\n");
        return 2;
    }
    modADO::CreateSecurity();
    MemoryTable& table = modADO::securityTable();
    std::printf("filling %d rows ...\n", rows);
    fillTable(table, rows);
    const int fields = table.fieldCount();

    security::MatrixView view;
    view.setTable(&table);

    double slowestSort = 0;
    QString slowestSortName;
    for (int f = 0; f < fields; ++f) {
        for (bool descending : {false, true}) {
            const Clock::time_point start = Clock::now();
            view.setSort(f, descending);
            const double ms = millisecondsSince(start);
            if (ms > slowestSort) {
                slowestSort = ms;
                slowestSortName = table.field(f).name +
                                  (descending ? QStringLiteral(" DESC") : QStringLiteral(""));
            }
        }
    }
    std::printf("sort:      slowest %.1f ms (%s)\n", slowestSort, qPrintable(slowestSortName));

    // Typing into the find bar with the view sorted by user name: every
    // keystroke rebuilds the shown rows.
    view.setSort(2, false);
    double slowestKeystroke = 0;
    const QString typed = QStringLiteral("function 2999 of order");
    for (const bool oneColumn : {false, true}) {
        double slowest = 0;
        std::vector<double> all;
        int shown = 0;
        for (qsizetype n = 1; n <= typed.size(); ++n) {
            const QString text = typed.left(n);
            security::RowFilter filter = oneColumn ? security::RowFilter{{{9, text, false}}, true}
                                                   : allColumns(text, fields);
            const Clock::time_point start = Clock::now();
            view.setFilter(std::move(filter));
            const double ms = millisecondsSince(start);
            all.push_back(ms);
            slowest = std::max(slowest, ms);
            slowestKeystroke = std::max(slowestKeystroke, ms);
            shown = view.rowCount();
        }
        std::sort(all.begin(), all.end());
        std::printf("keystroke: %s: slowest %.1f ms, median %.1f ms (last: %d rows shown)\n",
                    oneColumn ? "Resource Name" : "all columns", slowest, all[all.size() / 2],
                    shown);
    }

    // The largest view: every row kept (a find matching all) and sorted.
    view.setFilter(allColumns(QStringLiteral("e"), fields));
    view.setSort(9, true);
    const double perRow = double(view.memoryBytes()) / rows;
    std::printf("memory:    %.2f bytes a row on top of the table (%d of %d rows shown; table "
                "%.1f bytes a row)\n",
                perRow, view.rowCount(), rows, double(table.memoryBytes()) / rows);
    view.setTable(nullptr);
    slowestKeystroke = std::max(slowestKeystroke, timeGrid(table));

    const bool ok = slowestSort < 1000 && slowestKeystroke < 150 && perRow < 8;
    std::printf("targets (sort < 1 s, keystroke < 150 ms, < 8 bytes a row): %s\n",
                ok ? "met" : "NOT met");
    return ok ? 0 : 1;
}
