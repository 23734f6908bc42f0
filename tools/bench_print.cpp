// bench-print: the printed matrix written as PDF, page by page.
//
//   bench-print [--csv FILE] [--out FILE] [ROWS ...]   (default: 50000 755276)
//
// For every size a child process writes a PDF of ROWS rows of the matrix's
// ten columns, made up row by row as they are printed (so that only the
// printing holds memory), into a temporary folder. With --csv the rows are
// those of a matrix written by quorvane-report --csv instead (all of them, or
// the first ROWS). --out keeps the PDF of the last size at FILE. Printed per
// size: pages, seconds, processor seconds, pages and rows per processor
// second (steadier than by the clock on a busy machine), the PDF's size, and the
// child's resident size before writing and at its peak while writing: a peak
// that stays where it is from the smaller size to the larger shows the pages
// are not held.
#include "history/csv_reader.h"
#include "print/pdf_file.h"
#include "print/table_document.h"
#include "security/matrix_columns.h"
#include "security/matrix_csv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Result {
    int ok = 0;
    qint64 rows = 0;
    qint64 pages = 0;
    double seconds = 0;
    double cpuSeconds = 0; // this process's processor time: steadier on a busy machine
    qint64 bytes = 0;
    long baseKb = 0; // resident with the application made, before writing
    long peakKb = 0; // peak resident while writing
};

long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(key);
    while (std::getline(in, line)) {
        if (line.compare(0, length, key) == 0)
            return std::strtol(line.c_str() + length + 1, nullptr, 10);
    }
    return -1;
}

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void resetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

print::TableLayout matrixLayout(qint64 rows) {
    print::TableLayout layout;
    layout.title = {QStringLiteral("Sample Company Ltd"),
                    QStringLiteral("Quorvane"),
                    QStringLiteral("As At 31/01/2026"),
                    {{QStringLiteral("User (From/To)"), QStringLiteral("ADMIN - ZZZ")},
                     {QStringLiteral("Module"), QStringLiteral("All Modules")}}};
    // The grid's captions and design widths.
    for (const security::MatrixColumnInfo& column : security::matrixColumns())
        layout.columns.push_back({QString::fromLatin1(column.caption).trimmed(),
                                  double(column.gridTwips),
                                  column.type == MemoryTable::FieldType::Integer});
    // The line numbers are never cut.
    layout.columns[security::LineNo].mustFit = QString::number(rows);
    return layout;
}

// Row i of a large made-up matrix, with values as long as a real one's.
void madeUpRow(qint64 i, std::array<QString, 10>& row) {
    static const char* apps[][2] = {
        {"AS", "Administrative Services"}, {"GL", "General Ledger"},    {"AP", "Accounts Payable"},
        {"AR", "Accounts Receivable"},     {"IC", "Inventory Control"}, {"OE", "Order Entry"},
        {"PO", "Purchase Orders"},         {"CS", "Common Services"}};
    const qint64 user = i / 2000;
    const auto& app = apps[(i / 250) % 8];
    row[0] = QString::number(i + 1);
    row[1] = QStringLiteral("USER%1").arg(user, 4, 10, QLatin1Char('0'));
    row[2] = QStringLiteral("User number %1 of the company").arg(user);
    row[3] = QStringLiteral("GRP%1").arg((i / 50) % 40);
    row[4] = QStringLiteral("Security group %1").arg((i / 50) % 40);
    row[5] = QString::fromLatin1(app[0]);
    row[6] = QString::fromLatin1(app[1]);
    row[7] = QStringLiteral("65A");
    row[8] = QStringLiteral("%1RES%2").arg(QLatin1String(app[0])).arg(i % 3000);
    row[9] = QStringLiteral("Grants the use of function %1 of %2")
                 .arg(i % 3000)
                 .arg(QLatin1String(app[1]));
}

// The rows of a CSV written by quorvane-report --csv, without its header.
std::vector<QStringList> csvRows(const QString& path) {
    history::CsvReader reader(history::readWholeFile(path, qint64(1) << 30, path));
    std::vector<QStringList> rows;
    QStringList fields;
    bool header = true;
    while (reader.next(fields)) {
        if (std::exchange(header, false))
            continue;
        for (QString& field : fields)
            field = security::unguardedText(field);
        rows.push_back(fields);
    }
    return rows;
}

Result writeOne(qint64 rows, const std::vector<QStringList>* csv, const QString& path) {
    Result r;
    r.rows = rows;
    r.baseKb = statusKb("VmRSS:");
    resetPeak();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    print::writePdf(
        path, matrixLayout(rows), rows,
        [&](print::TableDocument& document) {
            std::array<QString, 10> row;
            std::array<QStringView, 10> views;
            for (qint64 i = 0; i < rows; ++i) {
                if (csv) {
                    const QStringList& fields = (*csv)[std::size_t(i)];
                    for (std::size_t c = 0; c < row.size(); ++c)
                        row[c] = fields.value(qsizetype(c));
                } else {
                    madeUpRow(i, row);
                }
                for (std::size_t c = 0; c < row.size(); ++c)
                    views[c] = row[c];
                document.addRow(views);
            }
        },
        print::PdfOptions{
            print::Paper::A4, {}, {}, [&](qint64, qint64 pages) { r.pages = pages; }});
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpuSeconds = cpuSeconds() - cpuStart;
    r.peakKb = statusKb("VmHWM:");
    r.bytes = QFileInfo(path).size();
    r.ok = 1;
    return r;
}

Result measure(qint64 rows, const QString& csvPath, const QString& path) {
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(2);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // The application and its fonts are made in the child, after the fork.
        int argc = 1;
        char name[] = "bench-print";
        char* argv[] = {name, nullptr};
        QGuiApplication app(argc, argv);
        Result r;
        try {
            std::optional<std::vector<QStringList>> csv;
            if (!csvPath.isEmpty()) {
                csv = csvRows(csvPath);
                rows = rows > 0 ? std::min<qint64>(rows, qint64(csv->size())) : qint64(csv->size());
            }
            r = writeOne(rows, csv ? &*csv : nullptr, path);
        } catch (const RunError& error) {
            std::fprintf(stderr, "bench-print: %s\n", qPrintable(error.description()));
        }
        if (write(fds[1], &r, sizeof r) != sizeof r)
            _exit(3);
        _exit(0);
    }
    close(fds[1]);
    Result r;
    if (read(fds[0], &r, sizeof r) != sizeof r)
        r.ok = 0;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QString csv, out;
    std::vector<qint64> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--csv") == 0 && i + 1 < argc) {
            csv = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = QString::fromLocal8Bit(argv[++i]);
        } else if (std::atoll(argv[i]) > 0) {
            sizes.push_back(std::atoll(argv[i]));
        } else {
            std::fprintf(stderr, "usage: %s [--csv FILE] [--out FILE] [ROWS ...]\n", argv[0]);
            return 1;
        }
    }
    if (sizes.empty())
        sizes = csv.isEmpty() ? std::vector<qint64>{50000, 755276} : std::vector<qint64>{0};
    // Fonts without a display: the offscreen platform, unless one was chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("bench-print-XXXXXX")));
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot create a folder in %s\n", qPrintable(QDir::tempPath()));
        return 1;
    }
    std::printf("%9s %7s %9s %9s %8s %10s %8s %10s %10s\n", "rows", "pages", "seconds", "CPU s",
                "pages/s", "rows/s", "PDF MB", "before MB", "peak MB");
    bool allOk = true;
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const bool keep = !out.isEmpty() && s + 1 == sizes.size();
        const QString path = keep ? out : folder.filePath(QStringLiteral("matrix.pdf"));
        const Result r = measure(sizes[s], csv, path);
        allOk = allOk && r.ok;
        if (!r.ok) {
            std::printf("%9lld  failed\n", static_cast<long long>(sizes[s]));
            continue;
        }
        std::printf("%9lld %7lld %9.2f %9.2f %8.1f %10.0f %8.1f %10.1f %10.1f\n",
                    static_cast<long long>(r.rows), static_cast<long long>(r.pages), r.seconds,
                    r.cpuSeconds, double(r.pages) / r.cpuSeconds, double(r.rows) / r.cpuSeconds,
                    double(r.bytes) / (1 << 20), r.baseKb / 1024.0, r.peakKb / 1024.0);
        std::fflush(stdout);
        if (!keep)
            QFile::remove(path);
    }
    return allOk ? 0 : 1;
}
