#pragma once

#include "platform/spreadsheet.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class MemoryTable;

// The workbook export of the security matrix: a printable sheet with a title
// block, a summary of the selection, a shaded two-line column header and one
// row per matrix row from sheet row 11 on.
namespace modExport {

// Detail rows a sheet holds below its ten header rows.
inline constexpr int MaxDetailRows = platform::spreadsheet::MaxRows - 10;

// What the main window shows of the selection being exported.
struct Selection {
    QString companyName; // of the current ACCPAC session
    QString fromUser;    // fecFromUser
    QString toUser;      // fecToUser
    QString moduleText;  // the text shown in cmbModule
    // The company's ID names the sheet ("Sheet1" without one); the signed-on
    // user is the workbook's author.
    QString companyId = {};
    QString userId = {};
};

// What frmMain does for the export; the export itself shows nothing.
class ExportView {
public:
    virtual ~ExportView() = default;
    // Panel 1 of the status bar.
    virtual void setStatusText(const QString& text) = 0;
    // Binds dgSecurity to the security table (true) or to nothing (false), so
    // that walking the table neither moves nor redraws the grid.
    virtual void setGridAttached(bool attached) = 0;
    // prgUsers: visibility, width in twips, value on the 0 to 100 scale. The
    // value is set once per detail row, a million times for the largest
    // matrix: keep it cheap (QProgressBar::setValue ignores an unchanged value).
    virtual void setBarVisible(bool visible) = 0;
    virtual void setBarWidth(int twips) = 0;
    virtual void setBarValue(float percent) = 0;
    // Inserts text (a whole line, ending in CR LF) into txtOutput at its
    // insertion point; a current selection stays in front of the new line.
    virtual void insertOutput(const QString& text) = 0;
    // The session-log summary after every export (frmMain.LogSummary).
    virtual void logSummary() {}
};

using Clock = std::function<QDateTime()>;

struct ExportOptions {
    MemoryTable* table = nullptr; // nullptr: modADO::securityTable()
    QString folder;               // where the workbook goes; empty: the temporary folder
    int maxDetailRows = MaxDetailRows;
    Clock clock;              // empty: the current local time
    bool openWhenDone = true; // hand the finished workbook to the desktop
    // Only these rows of the table (0-based, in this order); unset: every row.
    std::optional<std::vector<int>> rows;
};

// frmMain.mnuExport_Click: writes the security table into a new workbook named
// DefaultFileName() in the folder (a free "-2", "-3" ... name when that one is
// taken; nothing is ever replaced) and opens it in the desktop's spreadsheet
// application through platform::dialogs().open(). Run errors go to the
// standard handler; when the workbook cannot be created or completed, the
// closing steps (output line, session-log summary, grid, "Ready") still run
// unless the answer was Abort, no file is left behind and nothing is opened.
// A matrix larger than a sheet holds is refused with a message before any
// work starts. Returns the path of the workbook written; empty when none was.
QString ExportSecurity(ExportView& view, const Selection& selection,
                       const ExportOptions& options = {});

struct WriteOptions {
    MemoryTable* table = nullptr; // nullptr: modADO::securityTable()
    bool replaceExisting = false;
    int maxDetailRows = MaxDetailRows;
    Clock clock;
    // Only these rows of the table (0-based, in this order); unset: every row.
    std::optional<std::vector<int>> rows;
};

// The same workbook written to path, without a view and without opening it:
// for the command-line report. An existing file at path is refused ("File
// already exists", 58) unless replaceExisting, and then replaced only once the
// new workbook is complete. Too many rows raise "Overflow" (6) before anything
// is written. Leaves the table at its end. Errors are RunErrors for the caller.
void WriteWorkbook(const QString& path, const Selection& selection,
                   const WriteOptions& options = {});

// "Quorvane-Security-YYYYMMDD-HHMMSS.xlsx".
QString DefaultFileName(const QDateTime& when);

// The locale's date separator when its short date format has a one-character
// punctuation separator; "/" otherwise.
QChar DateSeparator(const QLocale& locale);
// DD/MM/YYYY with the separator of the locale (the system's by default).
QString FormatDate(const QDate& date, const QLocale& locale = QLocale::system());

// The progress bar's value after k sheet rows of work on a matrix of n rows.
inline float ProgressValue(int k, int n) {
    return static_cast<float>(static_cast<double>(k) / (static_cast<double>(n) + 11.0) * 100.0);
}

} // namespace modExport
