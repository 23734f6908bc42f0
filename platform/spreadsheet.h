#pragma once

#include "platform/paper.h"
#include "platform/run_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <utility>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// A new .xlsx workbook, written by libxlsxwriter: the stand-in for
// driving a spreadsheet application. The workbook goes into a temporary file,
// and save() completes it and puts it in place as platform::OutputFile does
// (output_target.h): a regular file is replaced in one step keeping its mode
// and group, a device, FIFO or socket gets the content, "-" is standard
// output, a link is followed; no file that is there is replaced unless asked
// to. A workbook that is not saved, or whose saving fails, is removed.
//
// Rows are written top to bottom (constant-memory mode): once a cell of a row
// is written, rows above it can no longer be written; sheets one after the other. Cells of the same
// row may come in any order. Rows and columns count from 0, as in libxlsxwriter; cell("B2") gives
// the position of an A1 address.
//
// Every failure is a RunError: file failures map onto the standard numbers
// (disk full, permission denied, path not found, path/file access error),
// an address outside the sheet or a row written out of order onto "Subscript
// out of range", and anything else onto "Invalid procedure call"; the
// description names the file and libxlsxwriter's reason.
namespace platform {

class OutputFile;

namespace spreadsheet {
inline constexpr int MaxRows = 1048576;
inline constexpr int MaxColumns = 16384;
} // namespace spreadsheet

struct Cell {
    int row = 0;
    int column = 0;
};

// The position of an A1 address ("B2" is row 1, column 1).
Cell cell(const char* address);

// A name a sheet can take, made of wanted: at most 31 characters, without the
// characters []:*?/\ and control characters, not starting or ending with an
// apostrophe, not the reserved "History"; fallback when nothing is left.
QString sheetName(QStringView wanted, const QString& fallback);

// Plain text for a header or footer: "&" doubled so that it is not read as a
// code, control characters as blanks.
QString headerFooterText(QStringView text);

// What the workbook says of itself (File > Properties).
struct DocumentProperties {
    QString title;
    QString subject;
    QString author;
    QString company;
    QDateTime created; // invalid: the time of saving
};

// How a cell looks. Formats are compared by value, so describing the same look
// twice gives the same workbook format.
struct CellFormat {
    enum class Align { General, Left, Centre, Right };

    bool bold = false;
    double fontSize = 0; // points; 0 keeps the workbook's default
    Align align = Align::General;
    bool greyPattern = false;  // the 8 % grey fill pattern
    bool topBorder = false;    // thin continuous line on the top edge
    bool bottomBorder = false; // thin continuous line on the bottom edge
    bool unlocked = false;     // may be changed on a protected sheet

    bool operator==(const CellFormat&) const = default;
};

class Workbook {
public:
    // What save() does when the target exists.
    enum class Existing {
        Refuse,      // raise "File already exists"; checked at once and again when saving
        Replace,     // replace it in one step
        NumberedName // take "name-2.xlsx", "name-3.xlsx", ... instead
    };

    struct Options {
        Existing existing = Existing::Refuse;
        // Folder of libxlsxwriter's scratch files (they can be large and are
        // deleted as soon as they are created); empty: the temporary folder.
        QString scratchFolder;
    };

    // Starts a workbook whose first sheet is named sheetName, to be saved as path.
    Workbook(const QString& path, const QString& sheetName, Options options);
    Workbook(const QString& path, const QString& sheetName)
        : Workbook(path, sheetName, Options{}) {}
    ~Workbook(); // discards the workbook unless it was saved
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // The format for a look; 0 is the default look.
    int format(const CellFormat& look);

    // Adds a sheet after the others; what follows writes to it. The sheets
    // before it can no longer be written.
    void addSheet(const QString& sheetName);

    // Offers a drop-down of choices in the cells from first to last, and
    // refuses any other value typed there (an empty cell stays allowed).
    void restrictToList(Cell first, Cell last, const QStringList& choices);
    // Protects the sheet without a password: only cells whose format is
    // unlocked can be changed; rows and columns cannot be inserted or deleted.
    void protectSheet();

    // Page setup and columns.
    void setLandscape();
    void setPaper(PaperSize paper);
    void setMargins(double leftInches, double rightInches, double topInches, double bottomInches);
    void repeatRows(int firstRow, int lastRow); // printed at the top of every page
    void centreHorizontally();
    // Printed scaled down to `wide` pages across and `tall` pages down; 0
    // leaves that direction to as many pages as it takes.
    void fitToPages(int wide, int tall);
    // The printed footer in the spreadsheet's codes (&L, &C, &R for the
    // sections, &P the page, &N the pages; headerFooterText() for plain
    // text), marginInches above the paper's bottom edge. At most 255
    // characters.
    void setFooter(const QString& codes, double marginInches);
    // The printed header, in the same codes, marginInches below the top edge.
    void setHeader(const QString& codes, double marginInches);
    // Rows 1 to `rows` stay in view on screen while the others scroll.
    void freezeRows(int rows);
    void setProperties(const DocumentProperties& properties);
    void setColumnWidth(int column, double width); // in characters, as the application shows

    // Cells. An empty text still writes the cell (formatted, without value).
    // A row holding a font larger than the default gets the height it needs.
    // A text is written so that a reader gets it back whole: a NUL and a
    // literal "_xHHHH_" are escaped as the format wants them.
    void writeText(Cell at, QStringView text, int format = 0);
    // The fast path for text already encoded: NUL-terminated UTF-8.
    void writeUtf8(Cell at, const char* text, int format = 0);
    void writeNumber(Cell at, double value, int format = 0);
    void writeBlank(Cell at, int format = 0);
    // Writes text into the first cell of the range, blanks into the others, all
    // with the format, and merges the range.
    void mergeRange(Cell first, Cell last, QStringView text, int format = 0);

    // Completes the file and moves it to its target; returns the path it got
    // (another one than asked only with Existing::NumberedName). Once saved, or
    // once saving has failed, the workbook takes no more calls.
    QString save();
    // Drops the workbook and its temporary file.
    void discard();

    bool isOpen() const { return book_ != nullptr; }
    const QString& targetPath() const { return target_; }

private:
    [[noreturn]] void fail(int lxwError, int errnoValue, const QString& what);
    void check(int lxwError, Cell at);
    void requireOpen() const;
    void writeString(Cell at, const char* text, int format);
    // The lxw format of format (nullptr for 0), with at's row made tall enough
    // for its font.
    lxw_format* cellFormat(Cell at, int format);
    QString moveIntoPlace();

    QString target_;
    std::unique_ptr<OutputFile> output_; // the file being written, until saved
    QByteArray scratch_; // must outlive the workbook: libxlsxwriter keeps the pointer
    Existing existing_;
    bool failed_ = false; // saving failed: the workbook is gone
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    std::vector<lxw_worksheet*> sheets_; // every sheet, for their scratch files
    std::vector<std::pair<CellFormat, lxw_format*>> formats_;
    int fittedRow_ = -1; // the last row given a height, and that height
    double fittedHeight_ = 0;
};

} // namespace platform
