#include "security_export.h"

#include "export/report_page.h"
#include "platform/dialogs.h"
#include "platform/program_info.h"
#include "security/matrix_columns.h"
#include "security/security_tables.h"
#include "spine/traced.h"

#include <QDir>
#include <QUrl>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <source_location>
#include <utility>
#include <vector>

namespace modExport {

namespace {

using platform::Cell;
using platform::CellFormat;
using platform::Workbook;
using Align = CellFormat::Align;

// The detail columns start at B: A and the column after the last are margins.
constexpr int FirstDetailColumn = 1;
constexpr double MarginColumnWidth = 3;

// Sheet row (1-based) of the first detail row.
constexpr int FirstDetailRow = 11;

// Leading and trailing blanks removed; other white space is data.
QStringView trimBlanks(QStringView text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == u' ')
        ++first;
    while (last > first && text[last - 1] == u' ')
        --last;
    return text.sliced(first, last - first);
}

// The user range in words; an empty end is open.
QString userRange(const Selection& selection) {
    const QString& from = selection.fromUser;
    const QString& to = selection.toUser;
    if (from.isEmpty() && to.isEmpty())
        return QStringLiteral("All users");
    if (from.isEmpty())
        return QStringLiteral("Users up to %1").arg(to);
    if (to.isEmpty())
        return QStringLiteral("Users from %1").arg(from);
    return QStringLiteral("Users %1 to %2").arg(from, to);
}

Clock clockOrNow(const Clock& clock) {
    return clock ? clock : Clock([] { return QDateTime::currentDateTime(); });
}

QString tooLargeText(int rows, int limit) {
    return QStringLiteral("The security matrix has %L1 rows, but a worksheet holds at most %L2 "
                          "below its header rows.\n\nNarrow the user range or choose a single "
                          "module, then export again.")
        .arg(rows)
        .arg(limit);
}

// The security matrix as a sheet. The header rows 1 to 10 are composed cell by
// cell in the order the export describes them (fonts, the band, captions and
// merges touch the same cells several times) and reach the workbook only when
// the details begin, top to bottom, since the workbook takes rows in order.
class SecuritySheet {
public:
    SecuritySheet(const QString& path, const QString& companyId, const Workbook::Options& options)
        : book_(path, platform::sheetName(companyId, QStringLiteral("Sheet1")), options) {}

    void pageSetup(const Selection& selection, const QDateTime& now) {
        setUpReportPage(book_, ReportPage{selection.companyName, now.date()});
        const QString company =
            selection.companyName.isEmpty() ? selection.companyId : selection.companyName;
        book_.setProperties(platform::DocumentProperties{
            .title = QStringLiteral("Security Matrix") +
                     (company.isEmpty() ? QString() : QStringLiteral(" of ") + company),
            .subject = QStringLiteral("%1, module %2, as at %3")
                           .arg(userRange(selection), selection.moduleText, FormatDate(now.date())),
            .author = selection.userId,
            .company = selection.companyName,
            .created = now,
        });
    }

    void columnWidths() {
        const std::vector<security::MatrixColumn> detail = security::sheetColumns();
        book_.setColumnWidth(0, MarginColumnWidth);
        for (std::size_t i = 0; i < detail.size(); ++i)
            book_.setColumnWidth(FirstDetailColumn + static_cast<int>(i),
                                 security::matrixColumns()[detail[i]].sheetWidth);
        book_.setColumnWidth(FirstDetailColumn + static_cast<int>(detail.size()),
                             MarginColumnWidth);
    }

    void titleBlock(const QString& companyName, const QDate& today) {
        setText("B2", companyName).look = CellFormat{.bold = true, .fontSize = 20};
        setText("B3", program_info::productName()).look = CellFormat{.bold = true, .fontSize = 16};
        setText("B4", QStringLiteral("As At ") + FormatDate(today)).look =
            CellFormat{.bold = true, .fontSize = 12};
    }

    void summary(const Selection& selection, int rows) {
        const CellFormat caption{.bold = true, .align = Align::Right};
        const CellFormat value{.align = Align::Right};
        setText("E3", QStringLiteral("User (From/To)")).look = caption;
        setText("F3", selection.fromUser).look = value;
        setText("G3", selection.toUser).look = value;
        setText("E4", QStringLiteral("Module")).look = caption;
        setText("F4", selection.moduleText).look = value;
        setText("H3", QStringLiteral("Total Resources")).look = caption;
        Staged& total = staged("I3");
        total.value = Staged::Number;
        total.number = rows;
        total.look = value;
    }

    void band() {
        forRange("A6", "K6", [](Staged& c) { c.look.topBorder = true; });
        forRange("A6", "K9", [](Staged& c) {
            c.look.bold = true;
            c.look.greyPattern = true;
        });
        forRange("A9", "K9", [](Staged& c) { c.look.bottomBorder = true; });
    }

    // Row 7 holds each column's caption, or the caption of its group centred
    // over the group's columns; row 8 the captions under a group.
    void captions() {
        const std::vector<security::MatrixColumn> detail = security::sheetColumns();
        constexpr int CaptionRow = 6, UnderGroupRow = 7; // 0-based sheet rows 7 and 8
        for (std::size_t i = 0; i < detail.size();) {
            const security::MatrixColumnInfo& info = security::matrixColumns()[detail[i]];
            const int column = FirstDetailColumn + static_cast<int>(i);
            const QString group = QString::fromLatin1(info.sheetGroup);
            if (group.isEmpty()) {
                setText(Cell{CaptionRow, column}, QString::fromLatin1(info.sheetCaption));
                ++i;
                continue;
            }
            std::size_t end = i;
            for (; end < detail.size() &&
                   security::matrixColumns()[detail[end]].sheetGroup == info.sheetGroup;
                 ++end)
                setText(Cell{UnderGroupRow, FirstDetailColumn + static_cast<int>(end)},
                        QString::fromLatin1(security::matrixColumns()[detail[end]].sheetCaption));
            setText(Cell{CaptionRow, column}, group).look.align = Align::Centre;
            if (end - i > 1)
                merges_.emplace_back(
                    Cell{CaptionRow, column},
                    Cell{CaptionRow, FirstDetailColumn + static_cast<int>(end) - 1});
            i = end;
        }
    }

    // Writes the header rows and finds the detail fields of the table.
    void beginDetails(const MemoryTable& table) {
        writeHeader();
        fields_.clear();
        for (const security::MatrixColumn column : security::sheetColumns()) {
            fields_.push_back(table.fieldIndex(security::fieldName(column)));
            if (fields_.back() < 0)
                raiseError(err::ItemNotFound,
                           QStringLiteral("Item cannot be found in the collection corresponding "
                                          "to the requested name or ordinal: %1")
                               .arg(security::fieldName(column)));
        }
        table_ = &table;
    }

    // Writes table row `tableRow` (0-based) into sheet row `sheetRow` (1-based).
    void detailRow(int sheetRow, int tableRow) {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const QString value = table_->valueAt(tableRow, fields_[i]).toString();
            const QStringView text = trimBlanks(value);
            if (text.isEmpty())
                continue;
            utf8_ = text.toUtf8();
            book_.writeUtf8(Cell{sheetRow - 1, FirstDetailColumn + static_cast<int>(i)},
                            utf8_.constData());
        }
    }

    QString save() {
        writeHeader();
        return book_.save();
    }

private:
    struct Staged {
        enum Kind { Empty, Text, Number } value = Empty;
        QString text;
        double number = 0;
        CellFormat look;
    };

    Staged& staged(Cell at) { return header_[{at.row, at.column}]; }
    Staged& staged(const char* address) { return staged(platform::cell(address)); }

    Staged& setText(const char* address, const QString& text) {
        return setText(platform::cell(address), text);
    }
    Staged& setText(Cell at, const QString& text) {
        Staged& c = staged(at);
        c.value = Staged::Text;
        c.text = text;
        return c;
    }

    template <typename Change> void forRange(const char* first, const char* last, Change change) {
        const Cell from = platform::cell(first);
        const Cell to = platform::cell(last);
        for (int row = from.row; row <= to.row; ++row) {
            for (int column = from.column; column <= to.column; ++column)
                change(staged(Cell{row, column}));
        }
    }

    void merge(const char* first, const char* last) {
        merges_.emplace_back(platform::cell(first), platform::cell(last));
    }

    void writeHeader() {
        if (headerWritten_)
            return;
        std::map<std::pair<int, int>, const std::pair<Cell, Cell>*> mergeAt;
        for (const auto& range : merges_)
            mergeAt[{range.first.row, range.first.column}] = &range;
        int coveredRow = -1;
        int coveredUntil = -1;
        for (const auto& [position, c] : header_) {
            const Cell at{position.first, position.second};
            if (at.row == coveredRow && at.column <= coveredUntil)
                continue; // inside a merged range written with its first cell
            const int look = book_.format(c.look);
            if (const auto m = mergeAt.find(position); m != mergeAt.end()) {
                book_.mergeRange(m->second->first, m->second->second, c.text, look);
                coveredRow = at.row;
                coveredUntil = m->second->second.column;
            } else if (c.value == Staged::Text && !c.text.isEmpty()) {
                book_.writeText(at, c.text, look);
            } else if (c.value == Staged::Number) {
                book_.writeNumber(at, c.number, look);
            } else if (look != 0) {
                book_.writeBlank(at, look);
            }
        }
        headerWritten_ = true;
    }

    Workbook book_;
    std::map<std::pair<int, int>, Staged> header_;
    std::vector<std::pair<Cell, Cell>> merges_;
    bool headerWritten_ = false;
    const MemoryTable* table_ = nullptr;
    std::vector<int> fields_;
    QByteArray utf8_;
};

// Runs one piece of the workbook's sequence and answers whether to go on: the
// window runs it as a traced step (reporting the line of the piece), the
// report runs it as it stands.
using RunStage = std::function<bool(const std::function<void()>&, std::source_location)>;

// What the window shows between the pieces of the sequence; the report shows
// nothing. Each one set runs as a piece of its own.
struct StageViews {
    std::function<void()> headersBegin; // after the page set-up
    std::function<void()> bandDone;
    std::function<void()> detailsBegin; // with the move to the first row
    std::function<void(int sheetRow)> beforeRow;
    std::function<void()> detailsDone; // before the save
};

// What goes into the sheet.
struct SheetContent {
    const Selection& selection;
    MemoryTable& table;
    const std::optional<std::vector<int>>& rows; // unset: every row of the table
    int rowCount;
    const Clock& clock;
};

// The one sequence of the workbook: page set-up, title block, summary, band,
// captions, one detail row per row (sheet row 11 on) and the save. Returns
// false when a piece stopped it; `written` is the saved path.
bool writeSheet(SecuritySheet& sheet, const SheetContent& content, const RunStage& runStage,
                const StageViews& views, QString& written) {
    const auto run = [&runStage](const std::function<void()>& work,
                                 std::source_location where = std::source_location::current()) {
        return runStage(work, where);
    };
    const auto show = [&run](const std::function<void()>& view) { return !view || run(view); };
    if (!run([&] { sheet.pageSetup(content.selection, content.clock()); }) ||
        !show(views.headersBegin))
        return false;
    if (!run([&] { sheet.columnWidths(); }) ||
        !run([&] { sheet.titleBlock(content.selection.companyName, content.clock().date()); }) ||
        !run([&] { sheet.summary(content.selection, content.rowCount); }) ||
        !run([&] { sheet.band(); }) || !show(views.bandDone) || !run([&] { sheet.captions(); }))
        return false;

    MemoryTable& table = content.table;
    const auto& rows = content.rows;
    int counter = FirstDetailRow;
    bool more = false;
    if (!run([&] { sheet.beginDetails(table); }) || !run([&] {
            table.moveFirst();
            if (views.detailsBegin)
                views.detailsBegin();
            more = rows ? !rows->empty() : !table.eof();
        }))
        return false;
    // The counter is an int: every row a sheet holds is written (the matrix
    // was checked against that limit before).
    bool going = true;
    while (more && going) {
        going = run([&] {
            if (views.beforeRow)
                views.beforeRow(counter);
            const int i = counter - FirstDetailRow;
            sheet.detailRow(counter, rows ? (*rows)[std::size_t(i)] : i);
        });
        if (!going)
            break;
        ++counter;
        going = run([&] {
            if (rows) {
                more = counter - FirstDetailRow < content.rowCount;
                return;
            }
            table.moveNext();
            more = !table.eof();
        });
    }
    return going && show(views.detailsDone) && run([&] { written = sheet.save(); });
}

} // namespace

QString DefaultFileName(const QDateTime& when) {
    return program_info::productName() + QStringLiteral("-Security-") +
           when.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".xlsx");
}

QChar DateSeparator(const QLocale& locale) {
    // The separator is what stands between the first two fields of the short
    // date format ("dd.MM.yy", "M/d/yy", "y-MM-dd").
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    qsizetype i = 0;
    while (i < format.size() && format[i].isLetter())
        ++i;
    qsizetype end = i;
    while (end < format.size() && !format[end].isLetter())
        ++end;
    if (end - i == 1 && format[i].isPunct() && format[i] != u'\'')
        return format[i];
    return u'/';
}

QString FormatDate(const QDate& date, const QLocale& locale) {
    const QChar separator = DateSeparator(locale);
    const auto digits = [](int value, int width) {
        return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
    };
    return digits(date.day(), 2) + separator + digits(date.month(), 2) + separator +
           digits(date.year(), 4);
}

QString ExportSecurity(ExportView& view, const Selection& selection, const ExportOptions& options) {
    Traced proc("frmMain.mnuExport_Click");
    MemoryTable& table = options.table ? *options.table : modADO::securityTable();
    const Clock clock = clockOrNow(options.clock);

    int n = 0;
    if (!proc.step([&] { n = options.rows ? int(options.rows->size()) : table.rowCount(); }))
        return {};
    if (n > options.maxDetailRows) {
        platform::dialogs().ask(platform::Message{QStringLiteral("Export"),
                                                  tooLargeText(n, options.maxDetailRows),
                                                  platform::Icon::Warning, platform::Buttons::OK});
        return {};
    }
    const auto progress = [&](int k) { view.setBarValue(ProgressValue(k, n)); };

    proc.step([&] { view.setStatusText(QStringLiteral("Exporting ...")); });
    proc.step([&] { view.setGridAttached(false); });
    proc.step([&] {
        view.setBarVisible(true);
        view.setBarValue(0);
        view.setBarWidth(8000);
    });
    proc.step([&] { progress(1); });
    proc.step([&] { view.setStatusText(QStringLiteral("Opening Excel ...")); });

    // Creating the workbook: when this fails and the answer goes on, the
    // workbook steps are skipped and the closing steps still run.
    const QString folder = options.folder.isEmpty() ? QDir::tempPath() : options.folder;
    std::optional<SecuritySheet> sheet;
    proc.step([&] {
        sheet.emplace(QDir(folder).filePath(DefaultFileName(clock())), selection.companyId,
                      Workbook::Options{Workbook::Existing::NumberedName, folder});
    });

    QString written;
    if (sheet) {
        const RunStage step = [&proc](const std::function<void()>& work,
                                      std::source_location where) {
            return proc.step(work, where);
        };
        StageViews views;
        views.headersBegin = [&] {
            progress(4);
            view.setStatusText(QStringLiteral("Writing Headers ..."));
        };
        views.bandDone = [&] { progress(7); };
        views.detailsBegin = [&] { view.setStatusText(QStringLiteral("Writing details ...")); };
        views.beforeRow = progress;
        views.detailsDone = [&] {
            view.setBarVisible(false);
            view.setBarWidth(2500);
        };
        if (!writeSheet(*sheet, SheetContent{selection, table, options.rows, n, clock}, step, views,
                        written))
            return {};
        if (!written.isEmpty() && options.openWhenDone) {
            // The workbook is there either way: when the desktop cannot open
            // it, the user is told where it is.
            proc.step([&] {
                if (platform::dialogs().open(QUrl::fromLocalFile(written)))
                    return;
                platform::Message message;
                message.title = QStringLiteral("Export");
                message.text = QStringLiteral("The workbook was saved as\r\n%1\r\n\r\nbut no "
                                              "application could be started to open it.")
                                   .arg(QDir::toNativeSeparators(written));
                message.icon = platform::Icon::Information;
                platform::dialogs().ask(message);
            });
        }
    } else {
        // The bar is not left standing at its working width when nothing was built.
        proc.step([&] {
            view.setBarVisible(false);
            view.setBarWidth(2500);
        });
    }
    sheet.reset(); // an incomplete workbook is removed here

    // The output line says what happened: a workbook that could not be
    // written is not reported as exported.
    proc.step([&] {
        const QString date = FormatDate(clock().date());
        // The path follows on a line of its own, so the file can be found.
        view.insertOutput(
            written.isEmpty()
                ? QStringLiteral("Data as at %1 could not be exported to Excel\r\n").arg(date)
                : QStringLiteral("Data as at %1 was exported to Excel\r\n%2\r\n")
                      .arg(date, QDir::toNativeSeparators(written)));
    });
    proc.step([&] { view.logSummary(); });
    proc.step([&] { view.setGridAttached(true); });
    proc.step([&] { view.setStatusText(QStringLiteral("Ready")); });
    return written;
}

void WriteWorkbook(const QString& path, const Selection& selection, const WriteOptions& options) {
    MemoryTable& table = options.table ? *options.table : modADO::securityTable();
    const Clock clock = clockOrNow(options.clock);
    const int n = options.rows ? int(options.rows->size()) : table.rowCount();
    if (n > options.maxDetailRows)
        raiseError(err::Overflow, tooLargeText(n, options.maxDetailRows));

    SecuritySheet sheet(path, selection.companyId,
                        Workbook::Options{options.replaceExisting ? Workbook::Existing::Replace
                                                                  : Workbook::Existing::Refuse,
                                          {}});
    const RunStage direct = [](const std::function<void()>& work, std::source_location) {
        work();
        return true;
    };
    QString written;
    writeSheet(sheet, SheetContent{selection, table, options.rows, n, clock}, direct, {}, written);
}

} // namespace modExport
