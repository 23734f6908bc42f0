/*
 * Writes .xlsx workbooks through libxlsxwriter in constant-memory mode, building each one in a
 * staging file that is put at the target only when save succeeds. A Workbook owns the lxw
 * workbook, the sheets added so far and the OutputFile. Each public call first checks that the
 * workbook is open, works on the most recently added sheet, and turns any libxlsxwriter failure
 * into a RunError naming the target. Formats are registered once per distinct CellFormat and
 * referred to by small indices. Helpers here clean up sheet names, header and footer text and cell
 * text, so that readers decode them as given.
 */
#include "spreadsheet.h"

#include "output_target.h"
#include "platform/system_error.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace platform {

namespace {

QString nativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Chooses the run error number for a libxlsxwriter code. File and zip failures go through
// fileErrorNumber with the errno saved beside them, so LXW_ERROR_CREATING_XLSX_FILE gives 70 with
// EACCES and 61 with ENOSPC; any code not listed gives 5.
int numberForLxwError(int lxwError, int errnoValue, const QString& path) {
    switch (lxwError) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return err::OutOfMemory;
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return fileErrorNumber(errnoValue, path);
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        return err::SubscriptOutOfRange;
    default:
        return err::InvalidProcedureCall;
    }
}

// Turns a zero-based column into letters, counting A to Z and then AA onwards with no zero digit.
// 0 gives A and 25 gives Z; 26 gives AA (c is 27, then 1); 701 gives ZZ.
QString columnName(int column) {
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

// Gives the A1-style name of a zero-based row and column, for messages: Cell{4, 27} gives AB5.
QString address(Cell at) {
    return columnName(at.column) + QString::number(at.row + 1);
}

uint8_t alignment(CellFormat::Align align) {
    switch (align) {
    case CellFormat::Align::Left:
        return LXW_ALIGN_LEFT;
    case CellFormat::Align::Centre:
        return LXW_ALIGN_CENTER;
    case CellFormat::Align::Right:
        return LXW_ALIGN_RIGHT;
    case CellFormat::Align::General:
        break;
    }
    return LXW_ALIGN_NONE;
}

// Puts -number before the complete suffix and keeps the folder. report.xlsx with 2 gives
// report-2.xlsx, and a.tar.gz gives a-2.tar.gz; a name with no suffix simply gains -2.
QString numberedName(const QString& path, int number) {
    const QFileInfo info(path);
    const QString suffix = info.completeSuffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    QString name = base + QLatin1Char('-') + QString::number(number);
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    return info.dir().filePath(name);
}

bool isControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// Whether text holds "_x" and four hex digits and "_", which a reader takes
// for an escaped character.
bool holdsEscapeLookalike(QByteArrayView utf8) {
    const auto hex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    // The window is seven bytes, so shorter text never matches. Only an underscore, a lower-case
    // x, four hex digits and an underscore count.
    for (qsizetype i = 0; i + 6 < utf8.size(); ++i)
        if (utf8[i] == '_' && utf8[i + 1] == 'x' && hex(utf8[i + 2]) && hex(utf8[i + 3]) &&
            hex(utf8[i + 4]) && hex(utf8[i + 5]) && utf8[i + 6] == '_')
            return true;
    return false;
}

// A cell's text as readers decode it back: libxlsxwriter writes control
// characters as _xHHHH_ itself, but would cut the text at a NUL and leave a
// literal "_xHHHH_" that every reader decodes into another character. A NUL
// is written as _x0000_ and the underscore of a lookalike as _x005F_.
QByteArray cellUtf8(QByteArrayView utf8) {
    // Text with neither a NUL nor a lookalike, the usual case, is copied unchanged.
    if (!utf8.contains('\0') && !holdsEscapeLookalike(utf8))
        return utf8.toByteArray();
    QByteArray out;
    out.reserve(utf8.size() + 16);
    // Each underscore that starts a lookalike becomes _x005F_, so _x0041_ is written as
    // _x005F_x0041_ and read back as _x0041_. The slice never exceeds the seven bytes a lookalike
    // needs, and a shorter tail cannot match.
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\0')
            out += "_x0000_";
        else if (utf8[i] == '_' &&
                 holdsEscapeLookalike(utf8.sliced(i, std::min<qsizetype>(7, utf8.size() - i))))
            out += "_x005F_";
        else
            out += utf8[i];
    }
    return out;
}

} // namespace

// Parses an A1-style name such as B3 into the zero-based Cell that address() prints back.
Cell cell(const char* address) {
    return Cell{static_cast<int>(lxw_name_to_row(address)),
                static_cast<int>(lxw_name_to_col(address))};
}

// Makes a name the spreadsheet accepts. Control characters and []:*?/ and backslash are dropped,
// leading and trailing apostrophes and spaces go, and at most 31 UTF-16 units stay. "Q1:
// Sales/Costs " gives "Q1 SalesCosts"; an empty result, or History in any case, gives fallback.
QString sheetName(QStringView wanted, const QString& fallback) {
    constexpr qsizetype Longest = 31; // UTF-16 units, as the spreadsheet counts
    const auto atEdge = [](char32_t c) { return c == U'\'' || c == U' '; };
    QList<char32_t> kept;
    for (const uint c : wanted.toUcs4()) {
        const bool control = c < 0x20 || c == 0x7F;
        const bool reserved = c < 0x80 && QByteArrayView("[]:*?/\\").contains(char(c));
        // An apostrophe or space is skipped only while nothing has been kept yet. The reserved
        // characters are already gone by then, so this strips every leading one.
        if (!control && !reserved && !(kept.isEmpty() && atEdge(c)))
            kept.push_back(char32_t(c));
    }
    QString name;
    for (const char32_t c : kept) {
        const QString character = QString::fromUcs4(&c, 1);
        if (name.size() + character.size() > Longest)
            break; // a character outside the basic plane is kept whole or not at all
        name += character;
    }
    // Trailing apostrophes and spaces are trimmed after the cut, since the cut can leave one at
    // the end.
    while (!name.isEmpty() && atEdge(name.back().unicode()))
        name.chop(1);
    if (name.isEmpty() || name.compare(u"History", Qt::CaseInsensitive) == 0)
        return fallback;
    return name;
}

// Prepares plain text for a header or footer string. An ampersand is doubled so that it is not
// read as a code, and each control character becomes a space.
QString headerFooterText(QStringView text) {
    QString plain;
    plain.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            plain += QStringLiteral("&&");
        else
            plain += isControl(c) ? QChar(u' ') : c;
    }
    return plain;
}

// target_ keeps "-" as it is only when replacing; otherwise the path is made absolute, so messages
// and numbered names use the full path.
Workbook::Workbook(const QString& path, const QString& sheetName, Options options)
    : target_(path == QLatin1String("-") && options.existing == Existing::Replace
                  ? path
                  : QFileInfo(path).absoluteFilePath()),
      existing_(options.existing) {
    // Unless replacing, the workbook is always a new file beside what is there.
    OutputTarget target =
        OutputTarget::inspect(path, existing_ == Existing::Replace ? OutputTarget::Use::Replace
                                                                   : OutputTarget::Use::NewFile);
    // With Refuse, an existing file stops the work before anything is created; moveIntoPlace
    // checks again at the end.
    if (existing_ == Existing::Refuse && target.exists())
        raiseError(err::FileAlreadyExists,
                   QStringLiteral("File already exists: %1").arg(nativePath(target_)));

    // The workbook is built in a temporary file of its own, so that nothing at
    // the target is touched before the workbook is complete.
    output_ = std::make_unique<OutputFile>(std::move(target), OutputFile::Staging::Always,
                                           options.scratchFolder);
    const QByteArray pattern = QFile::encodeName(output_->stagingPath());

    // lxwOptions.tmpdir points into scratch_, a member, so those bytes stay alive as long as the
    // workbook does. An empty scratch folder means the system's temporary folder.
    scratch_ = QFile::encodeName(options.scratchFolder.isEmpty()
                                     ? QDir::tempPath()
                                     : QDir(options.scratchFolder).absolutePath());
    lxw_workbook_options lxwOptions{};
    // In constant-memory mode each sheet keeps its rows in a scratch file rather than in memory;
    // save flushes these files and discard closes them.
    lxwOptions.constant_memory = LXW_TRUE;
    lxwOptions.tmpdir = scratch_.data();
    // errno is cleared so that the value saved after a failure belongs to this call.
    errno = 0;
    book_ = workbook_new_opt(pattern.constData(), &lxwOptions);
    // A failed start drops the staging output first. It is reported as out of memory, with any
    // errno text added to the reason.
    if (book_ == nullptr) {
        const int saved = errno;
        output_.reset();
        fail(LXW_ERROR_MEMORY_MALLOC_FAILED, saved, QStringLiteral("could not be started"));
    }
    // Each workbook starts with one sheet, which becomes the current one.
    addSheet(sheetName);
}

// Adds a sheet and makes it the one that every later write and page setting goes to. On failure
// the whole workbook is discarded: an errno value gives a file error about the scratch folder,
// otherwise error 5 naming the sheet. Later calls then find the workbook closed.
void Workbook::addSheet(const QString& sheetName) {
    requireOpen();
    const QByteArray name = sheetName.toUtf8();
    errno = 0;
    lxw_worksheet* sheet = workbook_add_worksheet(book_, name.constData());
    if (sheet == nullptr) {
        // In constant-memory mode this is where the scratch file is made.
        const int saved = errno;
        discard();
        if (saved != 0)
            raiseFileError(saved, QFile::decodeName(scratch_));
        fail(LXW_ERROR_PARAMETER_VALIDATION, 0,
             QStringLiteral("could not get a sheet named \"%1\"").arg(sheetName));
    }
    sheet_ = sheet;
    sheets_.push_back(sheet);
    // The row-height tracking of cellFormat starts afresh for the new sheet.
    fittedRow_ = -1;
    fittedHeight_ = 0;
}

Workbook::~Workbook() {
    discard();
}

void Workbook::fail(int lxwError, int errnoValue, const QString& what) {
    const int number = numberForLxwError(lxwError, errnoValue, target_);
    QString reason = QString::fromUtf8(lxw_strerror(static_cast<lxw_error>(lxwError)));
    if (errnoValue != 0)
        reason += QStringLiteral(" (%1)").arg(systemErrorText(errnoValue));
    raiseError(number,
               QStringLiteral("The workbook %1 %2: %3").arg(nativePath(target_), what, reason));
}

// Any code other than LXW_NO_ERROR fails and names the cell, as in "could not take cell B3"; no
// errno is kept for cell writes.
void Workbook::check(int lxwError, Cell at) {
    if (lxwError != LXW_NO_ERROR)
        fail(lxwError, 0, QStringLiteral("could not take cell %1").arg(address(at)));
}

// A closed workbook gives 75 when failed_ marks it as discarded after a failed write, and 5 when
// it was saved or closed some other way.
void Workbook::requireOpen() const {
    if (book_ != nullptr)
        return;
    if (failed_)
        raiseError(err::PathFileAccessError,
                   QStringLiteral("The workbook %1 could not be written and was discarded; "
                                  "it has to be made again.")
                       .arg(nativePath(target_)));
    raiseError(err::InvalidProcedureCall,
               QStringLiteral("The workbook %1 is closed.").arg(nativePath(target_)));
}

// Returns the index that writes take: 0 for the default look, which needs no format, and otherwise
// 1 plus the position in formats_. An equal look found by the linear search reuses its index, so
// the first custom look gets 1 each time it is asked for.
int Workbook::format(const CellFormat& look) {
    requireOpen();
    if (look == CellFormat{})
        return 0;
    for (std::size_t i = 0; i < formats_.size(); ++i) {
        if (formats_[i].first == look)
            return static_cast<int>(i) + 1;
    }
    // A new lxw_format is given only the parts the look asks for; the rest keep the library's
    // defaults.
    lxw_format* f = workbook_add_format(book_);
    if (f == nullptr)
        fail(LXW_ERROR_MEMORY_MALLOC_FAILED, 0, QStringLiteral("could not take a format"));
    if (look.bold)
        format_set_bold(f);
    if (look.fontSize > 0)
        format_set_font_size(f, look.fontSize);
    if (look.align != CellFormat::Align::General)
        format_set_align(f, alignment(look.align));
    if (look.greyPattern)
        format_set_pattern(f, LXW_PATTERN_GRAY_0625);
    if (look.topBorder)
        format_set_top(f, LXW_BORDER_THIN);
    if (look.bottomBorder)
        format_set_bottom(f, LXW_BORDER_THIN);
    if (look.unlocked)
        format_set_unlocked(f);
    formats_.emplace_back(look, f);
    return static_cast<int>(formats_.size());
}

// Looks up the format for an index from format(); an index that format() never returned makes at()
// throw std::out_of_range. The lookup also raises the row for a large font.
lxw_format* Workbook::cellFormat(Cell at, int format) {
    if (format <= 0)
        return nullptr;
    const auto& [look, f] = formats_.at(std::size_t(format) - 1);
    // Rows keep the default height of 15 points (an 11-point font) unless
    // told: a larger font would be cut off. 20 points need 26.25.
    constexpr double DefaultFont = 11, LineHeight = 1.3125;
    if (look.fontSize > DefaultFont) {
        const double height = look.fontSize * LineHeight;
        // Within one row the height only grows: a 20-point cell after a 14-point one sets 26.25
        // over 18.375, and never the reverse. A new row starts again.
        if (at.row != fittedRow_ || height > fittedHeight_) {
            check(worksheet_set_row(sheet_, static_cast<lxw_row_t>(at.row), height, nullptr), at);
            fittedRow_ = at.row;
            fittedHeight_ = height;
        }
    }
    return f;
}

void Workbook::setLandscape() {
    requireOpen();
    worksheet_set_landscape(sheet_);
}

void Workbook::setPaper(PaperSize paper) {
    requireOpen();
    // The spreadsheet's paper codes: 1 is US Letter, 9 is A4.
    worksheet_set_paper(sheet_, paper == PaperSize::Letter ? 1 : 9);
}

void Workbook::setMargins(double leftInches, double rightInches, double topInches,
                          double bottomInches) {
    requireOpen();
    worksheet_set_margins(sheet_, leftInches, rightInches, topInches, bottomInches);
}

// Sets the rows printed at the top of each page; a failure names the first row in column A.
void Workbook::repeatRows(int firstRow, int lastRow) {
    requireOpen();
    check(worksheet_repeat_rows(sheet_, static_cast<lxw_row_t>(firstRow),
                                static_cast<lxw_row_t>(lastRow)),
          Cell{firstRow, 0});
}

void Workbook::centreHorizontally() {
    requireOpen();
    worksheet_center_horizontally(sheet_);
}

// The UTF-8 copies in utf8 keep the pointers in list valid until the call returns, and list ends
// with a null pointer as value_list expects. Blank entries are allowed, and any other entry is
// stopped with an error.
void Workbook::restrictToList(Cell first, Cell last, const QStringList& choices) {
    requireOpen();
    std::vector<QByteArray> utf8;
    for (const QString& choice : choices)
        utf8.push_back(choice.toUtf8());
    std::vector<const char*> list;
    for (const QByteArray& choice : utf8)
        list.push_back(choice.constData());
    list.push_back(nullptr);
    lxw_data_validation validation{};
    validation.validate = LXW_VALIDATION_TYPE_LIST;
    validation.value_list = const_cast<char**>(list.data());
    validation.ignore_blank = LXW_VALIDATION_ON;
    validation.show_error = LXW_VALIDATION_ON;
    validation.error_type = LXW_VALIDATION_ERROR_TYPE_STOP;
    check(worksheet_data_validation_range(
              sheet_, static_cast<lxw_row_t>(first.row), static_cast<lxw_col_t>(first.column),
              static_cast<lxw_row_t>(last.row), static_cast<lxw_col_t>(last.column), &validation),
          first);
}

// Protects the current sheet with no password and all protection options left zero; cells whose
// format is unlocked stay editable.
void Workbook::protectSheet() {
    requireOpen();
    lxw_protection protection{};
    worksheet_protect(sheet_, nullptr, &protection);
}

void Workbook::fitToPages(int wide, int tall) {
    requireOpen();
    worksheet_fit_to_pages(sheet_, static_cast<uint16_t>(wide), static_cast<uint16_t>(tall));
}

// codes are passed as they are, so any literal text in them needs its ampersands doubled, as
// headerFooterText does.
void Workbook::setFooter(const QString& codes, double marginInches) {
    requireOpen();
    const QByteArray utf8 = codes.toUtf8();
    lxw_header_footer_options options{};
    options.margin = marginInches;
    const lxw_error rc = worksheet_set_footer_opt(sheet_, utf8.constData(), &options);
    if (rc != LXW_NO_ERROR)
        fail(rc, 0, QStringLiteral("could not take the footer \"%1\"").arg(codes));
}

// Works like setFooter, for the page header.
void Workbook::setHeader(const QString& codes, double marginInches) {
    requireOpen();
    const QByteArray utf8 = codes.toUtf8();
    lxw_header_footer_options options{};
    options.margin = marginInches;
    const lxw_error rc = worksheet_set_header_opt(sheet_, utf8.constData(), &options);
    if (rc != LXW_NO_ERROR)
        fail(rc, 0, QStringLiteral("could not take the header \"%1\"").arg(codes));
}

// Freezes only the top rows; the column split stays 0.
void Workbook::freezeRows(int rows) {
    requireOpen();
    worksheet_freeze_panes(sheet_, static_cast<lxw_row_t>(rows), 0);
}

void Workbook::setProperties(const DocumentProperties& properties) {
    requireOpen();
    // libxlsxwriter copies the texts, but writes them as they stand: a
    // control character would make the part unreadable XML.
    const auto utf8 = [](QString text) {
        std::replace_if(text.begin(), text.end(), isControl, u' ');
        return text.toUtf8();
    };
    QByteArray title = utf8(properties.title);
    QByteArray subject = utf8(properties.subject);
    QByteArray author = utf8(properties.author);
    QByteArray company = utf8(properties.company);
    lxw_doc_properties lxw{};
    lxw.title = title.data();
    lxw.subject = subject.data();
    lxw.author = author.data();
    lxw.company = company.data();
    // An invalid creation time is passed as 0.
    lxw.created = properties.created.isValid()
                      ? static_cast<time_t>(properties.created.toSecsSinceEpoch())
                      : 0;
    const lxw_error rc = workbook_set_properties(book_, &lxw);
    if (rc != LXW_NO_ERROR)
        fail(rc, 0, QStringLiteral("could not take its properties"));
}

void Workbook::setColumnWidth(int column, double width) {
    requireOpen();
    const auto col = static_cast<lxw_col_t>(column);
    check(worksheet_set_column(sheet_, col, col, width, nullptr), Cell{0, column});
}

// Always goes through cellUtf8, which copies text with no NUL or lookalike unchanged.
void Workbook::writeText(Cell at, QStringView text, int format) {
    const QByteArray utf8 = cellUtf8(text.toUtf8());
    writeString(at, utf8.constData(), format);
}

void Workbook::writeUtf8(Cell at, const char* text, int format) {
    // A C string cannot hold a NUL, and text without "_x" cannot hold a lookalike, so such text is
    // written without copying.
    if (std::strstr(text, "_x") != nullptr) {
        const QByteArray escaped = cellUtf8(QByteArrayView(text, qsizetype(std::strlen(text))));
        writeString(at, escaped.constData(), format);
    } else {
        writeString(at, text, format);
    }
}

void Workbook::writeString(Cell at, const char* text, int format) {
    requireOpen();
    // cellFormat runs before the write because it may set the row's height.
    lxw_format* f = cellFormat(at, format);
    check(worksheet_write_string(sheet_, static_cast<lxw_row_t>(at.row),
                                 static_cast<lxw_col_t>(at.column), text, f),
          at);
}

void Workbook::writeNumber(Cell at, double value, int format) {
    requireOpen();
    lxw_format* f = cellFormat(at, format);
    check(worksheet_write_number(sheet_, static_cast<lxw_row_t>(at.row),
                                 static_cast<lxw_col_t>(at.column), value, f),
          at);
}

void Workbook::writeBlank(Cell at, int format) {
    requireOpen();
    lxw_format* f = cellFormat(at, format);
    check(worksheet_write_blank(sheet_, static_cast<lxw_row_t>(at.row),
                                static_cast<lxw_col_t>(at.column), f),
          at);
}

void Workbook::mergeRange(Cell first, Cell last, QStringView text, int format) {
    requireOpen();
    // The format's row height is fitted for the first row of the range only.
    lxw_format* f = cellFormat(first, format);
    const QByteArray utf8 = text.toUtf8();
    check(worksheet_merge_range(sheet_, static_cast<lxw_row_t>(first.row),
                                static_cast<lxw_col_t>(first.column),
                                static_cast<lxw_row_t>(last.row),
                                static_cast<lxw_col_t>(last.column), utf8.constData(), f),
          first);
}

// Flushes each sheet's scratch file, closes the workbook into the staging file and moves that into
// place. Returns the path it ended at, which may carry a number under NumberedName.
QString Workbook::save() {
    requireOpen();
    // Rows already written sit in the scratch files; a write that failed there
    // (no room left) would otherwise only show as a sheet cut short.
    for (lxw_worksheet* sheet : sheets_) {
        FILE* scratch = sheet->optimize_tmpfile;
        if (scratch == nullptr)
            continue;
        errno = 0;
        if (std::fflush(scratch) != 0 || std::ferror(scratch)) {
            // A failed flush that leaves errno at 0 is counted as ENOSPC. The workbook is
            // discarded and failed_ is set, so later calls say it has to be made again.
            const int saved = errno != 0 ? errno : ENOSPC;
            discard();
            failed_ = true;
            raiseError(fileErrorNumber(saved, QFile::decodeName(scratch_)),
                       QStringLiteral("The workbook %1 could not be written: its scratch file in "
                                      "%2 could not be written (%3)")
                           .arg(nativePath(target_), nativePath(QFile::decodeName(scratch_)),
                                systemErrorText(saved)));
        }
    }
    errno = 0;
    // workbook_close frees the workbook whatever it returns, so the pointers are cleared before
    // the result is looked at.
    const lxw_error rc = workbook_close(book_);
    const int saved = errno;
    book_ = nullptr;
    sheet_ = nullptr;
    sheets_.clear();
    failed_ = true; // until the file is in place
    if (rc != LXW_NO_ERROR) {
        output_.reset();
        fail(rc, saved, QStringLiteral("could not be written"));
    }
    QString placed;
    // If placing the file fails, the staging output is dropped before the error goes on.
    try {
        placed = moveIntoPlace();
    } catch (...) {
        output_.reset();
        throw;
    }
    output_.reset();
    failed_ = false;
    return placed;
}

// Puts the staging file at the target according to existing_ and returns the path it went to.
QString Workbook::moveIntoPlace() {
    if (existing_ != Existing::NumberedName) {
        // Replace, or Refuse when the target was free at the start: the file is
        // written whatever appeared there meanwhile only when replacing.
        if (existing_ == Existing::Refuse) {
            if (!output_->commitAsNew(output_->target().filePath()))
                raiseError(err::FileAlreadyExists,
                           QStringLiteral("File already exists: %1").arg(nativePath(target_)));
            return target_;
        }
        output_->commit();
        return target_;
    }
    // NumberedName tries the target itself first, then name-2, name-3 and so on, and keeps in
    // target_ the first name that commitAsNew accepts.
    for (int number = 1;; ++number) {
        const QString candidate = number == 1 ? target_ : numberedName(target_, number);
        if (output_->commitAsNew(candidate)) {
            target_ = candidate;
            return target_;
        }
    }
}

// Can run any number of times. Once book_ is null, as after save or when called from the
// destructor, only output_ is reset.
void Workbook::discard() {
    if (book_ != nullptr) {
        // Close the scratch files now: their (unlinked) space is given back at once.
        for (lxw_worksheet* sheet : sheets_) {
            if (sheet->optimize_tmpfile != nullptr) {
                std::fclose(sheet->optimize_tmpfile);
                // Each pointer is set to null after fclose, so the sheet no longer holds a closed
                // stream when lxw_workbook_free runs.
                sheet->optimize_tmpfile = nullptr;
            }
        }
        lxw_workbook_free(book_);
        book_ = nullptr;
        sheet_ = nullptr;
        sheets_.clear();
    }
    output_.reset();
}

} // namespace platform
