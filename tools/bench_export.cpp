// bench-export: the workbook export against plain libxlsxwriter calls.
//
//   bench-export [--runs N] [ROWS ...]      (default: 10000 100000 1000000, 3 runs)
//
// For every size and run, two child processes are forked: one exports a
// security matrix of ROWS rows through modExport::ExportSecurity, the other
// writes the same cells with plain libxlsxwriter calls (constant-memory mode,
// values read from the same table). Each child fills its own table, then
// resets its peak resident size (/proc/self/clear_refs) so that the figure
// covers the writing only, and reports its time and VmHWM. Printed: median
// times, their ratio, and the largest peak of each variant, in all and above
// the filled table.
#include "export/security_export.h"
#include "security/security_tables.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

namespace {

// Each size and run goes through measure, which forks a child that fills the shared table from
// modADO::securityTable(), times either runExport or runPlain over it, and sends back a Result as
// raw bytes through a pipe. Because both variants read that one global table, fillTable must run
// in the child before either writer. main collects the seconds of every run for a median and keeps
// the whole Result of the run with the highest peak. A nonzero ok means the run succeeded, and 2
// marks a peak that could not be reset, so it still includes filling the table.
struct Result {
    double seconds = 0;
    long baseKb = 0; // resident size with the table filled
    long peakKb = 0; // peak resident size while writing
    int ok = 0;
};

// Returns the number after the first line of /proc/self/status that starts with key, or -1 if
// there is none; for "VmHWM:\t  123456 kB" it skips the colon-terminated key and one more
// character, and strtol skips the remaining blanks, giving 123456.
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

// Writing "5" to clear_refs is the Linux request that resets VmHWM to the current resident size; a
// failed write returns false, and measure then marks the result with ok 2.
bool resetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

// Row i is written for user i/2000, application (i/250)%8, group (i/50)%40 and resource i%3000;
// for example i = 4321 gives USER0002, GL, GRP6, GLRES1321 and LineNo 4322.
void fillTable(int rows) {
    modADO::CreateSecurity();
    MemoryTable& t = modADO::securityTable();
    static const char* apps[][2] = {
        {"AS", "Administrative Services"}, {"GL", "General Ledger"},    {"AP", "Accounts Payable"},
        {"AR", "Accounts Receivable"},     {"IC", "Inventory Control"}, {"OE", "Order Entry"},
        {"PO", "Purchase Orders"},         {"CS", "Common Services"}};
    // Field indexes are looked up by name once, so the loop over millions of rows does no name
    // lookups.
    const int user = t.fieldIndex(QStringLiteral("UserID"));
    const int userName = t.fieldIndex(QStringLiteral("UserName"));
    const int group = t.fieldIndex(QStringLiteral("SecGrpID"));
    const int groupName = t.fieldIndex(QStringLiteral("SecGrpName"));
    const int app = t.fieldIndex(QStringLiteral("AppID"));
    const int appName = t.fieldIndex(QStringLiteral("AppName"));
    const int version = t.fieldIndex(QStringLiteral("AppVersion"));
    const int res = t.fieldIndex(QStringLiteral("ResID"));
    const int resDesc = t.fieldIndex(QStringLiteral("ResDesc"));
    const int line = t.fieldIndex(QStringLiteral("LineNo"));
    for (int i = 0; i < rows; ++i) {
        const int u = i / 2000;
        const auto& a = apps[(i / 250) % 8];
        t.addNew();
        t.setInt(line, i + 1);
        t.setText(user, QStringLiteral("USER%1").arg(u, 4, 10, QLatin1Char('0')));
        t.setText(userName, QStringLiteral("User number %1 of the company").arg(u));
        t.setText(group, QStringLiteral("GRP%1").arg((i / 50) % 40));
        t.setText(groupName, QStringLiteral("Security group %1").arg((i / 50) % 40));
        t.setText(app, QString::fromLatin1(a[0]));
        t.setText(appName, QString::fromLatin1(a[1]));
        t.setText(version, QStringLiteral("65A"));
        t.setText(res, QStringLiteral("%1RES%2").arg(QLatin1String(a[0])).arg(i % 3000));
        t.setText(resDesc, QStringLiteral("Grants the use of function %1 of %2")
                               .arg(i % 3000)
                               .arg(QLatin1String(a[1])));
        t.update();
    }
}

// Every display call is dropped, so the timing covers the export alone; setBarValue keeps only the
// last percent reported.
class NullView final : public modExport::ExportView {
public:
    void setStatusText(const QString&) override {}
    void setGridAttached(bool) override {}
    void setBarVisible(bool) override {}
    void setBarWidth(int) override {}
    void setBarValue(float percent) override { last = percent; }
    void insertOutput(const QString&) override {}
    float last = 0;
};

// ExportSecurity returns the path it wrote, and an empty path means it failed; the workbook is
// deleted at once so repeated runs do not fill the temporary folder.
bool runExport(const QString& folder) {
    NullView view;
    modExport::ExportOptions options;
    options.folder = folder;
    options.openWhenDone = false;
    const QString written =
        modExport::ExportSecurity(view,
                                  {QStringLiteral("Sample Company Ltd"), QStringLiteral("ADMIN"),
                                   QStringLiteral("ZZZ"), QStringLiteral("All Modules")},
                                  options);
    if (written.isEmpty())
        return false;
    QFile::remove(written);
    return true;
}

// The same cells with libxlsxwriter alone: header rows in order, then details.
bool runPlain(const QString& folder) {
    // tmp stays a named, non-const array because the options take a char pointer that must live
    // until workbook_close.
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("plain.xlsx")));
    QByteArray tmp = QFile::encodeName(folder);
    lxw_workbook_options options{};
    // In constant-memory mode libxlsxwriter writes each row as it goes, so cells must come row by
    // row in ascending order: header rows first, then details.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmp.data();
    lxw_workbook* book = workbook_new_opt(path.constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
    // Sixteen points expressed in inches, at 72 points an inch, is about 0.222.
    const double margin = 16.0 / 72.0;
    worksheet_set_landscape(sheet);
    worksheet_set_margins(sheet, margin, margin, margin, margin);
    // Rows 0 to 9, the whole header, repeat on every printed page.
    worksheet_repeat_rows(sheet, 0, 9);
    worksheet_center_horizontally(sheet);
    const double widths[] = {3, 10, 30, 10, 30, 10, 10, 30, 15, 45, 3};
    for (lxw_col_t c = 0; c < 11; ++c)
        worksheet_set_column(sheet, c, c, widths[c], nullptr);

    // One format per combination of flags; a size of 0 keeps the default font size, and
    // LXW_ALIGN_NONE leaves the alignment unset.
    auto makeFormat = [&](bool bold, double size, uint8_t align, bool band, bool top, bool bottom) {
        lxw_format* f = workbook_add_format(book);
        if (bold)
            format_set_bold(f);
        if (size > 0)
            format_set_font_size(f, size);
        if (align != LXW_ALIGN_NONE)
            format_set_align(f, align);
        if (band)
            format_set_pattern(f, LXW_PATTERN_GRAY_0625);
        if (top)
            format_set_top(f, LXW_BORDER_THIN);
        if (bottom)
            format_set_bottom(f, LXW_BORDER_THIN);
        return f;
    };
    lxw_format* title20 = makeFormat(true, 20, LXW_ALIGN_NONE, false, false, false);
    lxw_format* title16 = makeFormat(true, 16, LXW_ALIGN_NONE, false, false, false);
    lxw_format* title12 = makeFormat(true, 12, LXW_ALIGN_NONE, false, false, false);
    lxw_format* caption = makeFormat(true, 0, LXW_ALIGN_RIGHT, false, false, false);
    lxw_format* right = makeFormat(false, 0, LXW_ALIGN_RIGHT, false, false, false);
    lxw_format* bandTop = makeFormat(true, 0, LXW_ALIGN_NONE, true, true, false);
    lxw_format* bandMid = makeFormat(true, 0, LXW_ALIGN_NONE, true, false, false);
    lxw_format* bandCentre = makeFormat(true, 0, LXW_ALIGN_CENTER, true, false, false);
    lxw_format* bandBottom = makeFormat(true, 0, LXW_ALIGN_NONE, true, false, true);

    MemoryTable& table = modADO::securityTable();
    const int n = table.rowCount();
    worksheet_write_string(sheet, 1, 1, "Sample Company Ltd", title20);
    worksheet_write_string(sheet, 2, 1, "Quorvane", title16);
    worksheet_write_string(sheet, 2, 4, "User (From/To)", caption);
    worksheet_write_string(sheet, 2, 5, "ADMIN", right);
    worksheet_write_string(sheet, 2, 6, "ZZZ", right);
    worksheet_write_string(sheet, 2, 7, "Total Resources", caption);
    // The header's resource total is the table's row count.
    worksheet_write_number(sheet, 2, 8, n, right);
    worksheet_write_string(sheet, 3, 1, "As At 01/01/2026", title12);
    worksheet_write_string(sheet, 3, 4, "Module", caption);
    worksheet_write_string(sheet, 3, 5, "All Modules", right);
    // Rows 5 to 8 form the header band: every one of the 11 columns gets a formatted cell, so the
    // shading and borders span the full width even where there is no text.
    for (lxw_col_t c = 0; c < 11; ++c)
        worksheet_write_blank(sheet, 5, c, bandTop);
    for (lxw_col_t c = 0; c < 11; ++c)
        worksheet_write_blank(sheet, 6, c, bandMid);
    worksheet_write_string(sheet, 6, 1, "User ID", bandMid);
    worksheet_write_string(sheet, 6, 2, "User Name", bandMid);
    worksheet_merge_range(sheet, 6, 3, 6, 4, "Group", bandCentre);
    worksheet_merge_range(sheet, 6, 5, 6, 7, "Module", bandCentre);
    worksheet_merge_range(sheet, 6, 8, 6, 9, "Resource", bandCentre);
    // Null entries become formatted blanks; the labels line up with the detail columns below them.
    const char* row8[] = {nullptr,   nullptr,       nullptr, "ID",          "Name", "ID",
                          "Version", "Description", "ID",    "Description", nullptr};
    for (lxw_col_t c = 0; c < 11; ++c) {
        if (row8[c])
            worksheet_write_string(sheet, 7, c, row8[c], bandMid);
        else
            worksheet_write_blank(sheet, 7, c, bandMid);
    }
    for (lxw_col_t c = 0; c < 11; ++c)
        worksheet_write_blank(sheet, 8, c, bandBottom);

    // AppVersion comes before AppName so that the detail columns match the ID, Version,
    // Description labels of row 7.
    const char* names[] = {"UserID",     "UserName", "SecGrpID", "SecGrpName", "AppID",
                           "AppVersion", "AppName",  "ResID",    "ResDesc"};
    int fields[9];
    for (int i = 0; i < 9; ++i)
        fields[i] = table.fieldIndex(QLatin1String(names[i]));
    // Details start at row 10, just below the repeated header, in columns 1 to 9; a value that is
    // empty after trimming leaves its cell unwritten.
    for (int row = 0; row < n; ++row) {
        for (int i = 0; i < 9; ++i) {
            const QString value = table.valueAt(row, fields[i]).toString();
            const QByteArray text = QStringView(value).trimmed().toUtf8();
            if (!text.isEmpty())
                worksheet_write_string(sheet, lxw_row_t(row + 10), lxw_col_t(i + 1),
                                       text.constData(), nullptr);
        }
    }
    // The workbook is written out on close, and the run counts as good only when that succeeds;
    // the file is removed either way.
    const bool ok = workbook_close(book) == LXW_NO_ERROR;
    QFile::remove(QFile::decodeName(path));
    return ok;
}

// A child process per run gives every measurement its own VmHWM, untouched by earlier runs or by
// the parent.
Result measure(int rows, bool plain, const QString& folder) {
    int fds[2];
    // Without a pipe no result could come back, so the whole benchmark stops with status 2.
    if (pipe(fds) != 0)
        std::exit(2);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        fillTable(rows);
        Result r;
        const bool reset = resetPeak();
        r.baseKb = statusKb("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        r.ok = plain ? runPlain(folder) : runExport(folder);
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.peakKb = statusKb("VmHWM:");
        if (!reset)
            r.ok = r.ok ? 2 : 0; // peak includes filling the table
        // _exit leaves without the exit handlers and static destructors the child inherited from
        // the parent.
        if (write(fds[1], &r, sizeof r) != sizeof r)
            _exit(3);
        _exit(0);
    }
    close(fds[1]);
    Result r;
    // A short read, for example from a child that died before writing, marks the run as failed.
    if (read(fds[0], &r, sizeof r) != sizeof r)
        r.ok = 0;
    close(fds[0]);
    int status = 0;
    // Reaps the child so that no finished process is left behind.
    waitpid(child, &status, 0);
    return r;
}

// Takes a copy and sorts it; with an even count the two middle values are averaged, so {3, 1, 4,
// 2} gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t m = values.size() / 2;
    return values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            // A value that is not a number reads as 0 and becomes 1; "--runs" given last falls
            // through to the size check and prints the usage.
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::atoi(argv[i]) > 0) {
            // Sizes are capped at modExport::MaxDetailRows; anything that is not a positive number
            // prints the usage.
            sizes.push_back(std::min(std::atoi(argv[i]), modExport::MaxDetailRows));
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [ROWS ...]\n", argv[0]);
            return 1;
        }
    }
    if (sizes.empty())
        sizes = {10000, 100000, 1000000};

    // The folder and anything left in it are removed when folder goes out of scope at the end of
    // main.
    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("bench-export-XXXXXX")));
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot create a folder in %s\n", qPrintable(QDir::tempPath()));
        return 1;
    }
    std::printf("%9s %10s %10s %7s %14s %14s %14s %14s\n", "rows", "export s", "plain s", "ratio",
                "export peak MB", "+writing MB", "plain peak MB", "+writing MB");
    bool allOk = true;
    for (int rows : sizes) {
        std::vector<double> exportTimes, plainTimes;
        Result exportPeak, plainPeak;
        for (int run = 0; run < runs; ++run) {
            const Result e = measure(rows, false, folder.path());
            const Result p = measure(rows, true, folder.path());
            allOk = allOk && e.ok && p.ok;
            exportTimes.push_back(e.seconds);
            plainTimes.push_back(p.seconds);
            // The whole Result of the highest-peak run is kept, so the "+writing" column subtracts
            // that run's own base; on a tie the earlier run stays.
            if (e.peakKb > exportPeak.peakKb)
                exportPeak = e;
            if (p.peakKb > plainPeak.peakKb)
                plainPeak = p;
        }
        const double te = median(exportTimes);
        const double tp = median(plainTimes);
        // The ratio is export time over plain time, so 1.5 s against 1.0 s prints 1.50; peaks are
        // converted from kB to MB by dividing by 1024.
        std::printf("%9d %10.3f %10.3f %7.2f %14.1f %14.1f %14.1f %14.1f\n", rows, te, tp, te / tp,
                    exportPeak.peakKb / 1024.0, (exportPeak.peakKb - exportPeak.baseKb) / 1024.0,
                    plainPeak.peakKb / 1024.0, (plainPeak.peakKb - plainPeak.baseKb) / 1024.0);
        std::fflush(stdout);
    }
    std::printf("(median of %d run(s); peaks are the largest of the runs; \"+writing\" is the "
                "peak above the resident size with the table filled)\n",
                runs);
    if (!allOk)
        std::fprintf(stderr, "some runs failed\n");
    return allOk ? 0 : 1;
}
