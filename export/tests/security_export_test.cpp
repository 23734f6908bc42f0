/*
 * Tests the security matrix export along two routes: ExportSecurity, which reports to an
 * ExportView and hands the new workbook to the desktop, and WriteWorkbook, which writes to a given
 * path and opens nothing. The ExportTest fixture empties and refills the in-memory security table,
 * turns the program-end hook into a thrown ProgramEnded, fixes the clock and the target folder,
 * and records every view call in order. ScriptedDialogs answers message boxes and records what the
 * export asks and what it opens. Each workbook is read back as JSON by an external Python script
 * using openpyxl, and its cells, styles, layout, print setup and package parts are checked.
 * Further tests cover sheet-name and footer cleaning, the date format, the row limit, and failures
 * while creating or writing the file.
 */
#include "export/security_export.h"
#include "platform/spreadsheet.h"
#include "platform/testing/scripted_dialogs.h"
#include "security/security_tables.h"
#include "spine/call_stack.h"
#include "spine/error_handler.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string_view>
#include <sys/resource.h>

// Readable failure messages for QString values.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using platform::testing::ScriptedDialogs;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Thrown by the program-end hook installed in SetUp, so a path that would end the program unwinds
// into the test instead of exiting.
struct ProgramEnded {};

// The single moment every fixed clock returns, so file names, the "As At" date and the document's
// created time can be predicted exactly.
const QDateTime Moment(QDate(2026, 3, 7), QTime(14, 5, 9));

// Records what the export does to the window, in order. Progress values are
// kept apart so they can be compared as floats.
class RecordingView final : public modExport::ExportView {
public:
    void setStatusText(const QString& text) override { events << QStringLiteral("status ") + text; }
    void setGridAttached(bool attached) override {
        events << (attached ? QStringLiteral("grid on") : QStringLiteral("grid off"));
    }
    void setBarVisible(bool visible) override {
        events << (visible ? QStringLiteral("bar shown") : QStringLiteral("bar hidden"));
    }
    // Widths arrive in twips and are recorded unconverted, so expectations compare the export's
    // own numbers.
    void setBarWidth(int twips) override {
        events << QStringLiteral("width ") + QString::number(twips);
    }
    // Only a marker goes into events, which keeps the order check exact, while the float itself is
    // kept for EXPECT_FLOAT_EQ.
    void setBarValue(float percent) override {
        events << QStringLiteral("progress");
        progress.push_back(percent);
    }
    void insertOutput(const QString& text) override { events << QStringLiteral("output ") + text; }
    void logSummary() override { events << QStringLiteral("summary"); }

    // Each entry is a short verb plus its argument, such as "status Ready" or "width 8000", in the
    // order the export made the calls.
    QStringList events;
    std::vector<float> progress;
};

// Reads a workbook back with openpyxl (Debian's, hence /usr/bin/python3).
QJsonObject readWorkbook(const QString& path, const QString& what) {
    // The reader script's path comes from the QUORVANE_WORKBOOK_READER macro; what is passed
    // through as given, either a row number or an option such as "--parts" or "--tail".
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(QUORVANE_WORKBOOK_READER), path, what});
    // Waits at most 120000 ms, two minutes, which leaves time for the 40000-row workbook; a
    // timeout and a non-zero exit are both reported as test failures.
    if (!reader.waitForFinished(120000) || reader.exitCode() != 0) {
        ADD_FAILURE() << "reader failed: " << reader.readAllStandardError().toStdString();
        // The empty object makes every later lookup null, so the calling test also fails on its
        // own expectations instead of crashing.
        return {};
    }
    // The script's standard output is parsed as one JSON object; output that does not parse gives
    // an empty object.
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

QStringList filesIn(const QString& folder) {
    // Hidden files are listed too, so a leftover hidden scratch file is caught; sorting by name
    // keeps ElementsAre checks stable.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous hook is kept and restored in TearDown, so the throwing hook cannot outlive
        // the test.
        previousEnd = modErrorHandler::SetProgramEnd([] { throw ProgramEnded{}; });
        // Rebuilds the security table for each test, so rows added by an earlier test never reach
        // the next one.
        modADO::CreateSecurity();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        modErrorHandler::SetProgramEnd(previousEnd);
        // Pops any call-stack frames a failed or aborted export left behind, so the next test
        // starts at depth 0.
        while (modStack::Depth() > 0)
            modStack::Pop();
    }

    // The nine values fill the fields in the order of their sheet columns, B through J.
    static void addRow(const QStringList& values) {
        static const QStringList fields = {
            QStringLiteral("UserID"),     QStringLiteral("UserName"), QStringLiteral("SecGrpID"),
            QStringLiteral("SecGrpName"), QStringLiteral("AppID"),    QStringLiteral("AppVersion"),
            QStringLiteral("AppName"),    QStringLiteral("ResID"),    QStringLiteral("ResDesc")};
        MemoryTable& table = modADO::securityTable();
        table.addNew();
        table.setValue(QStringLiteral("LineNo"), table.rowCount() + 1);
        for (qsizetype i = 0; i < fields.size(); ++i)
            table.setValue(fields[i], values.value(i));
        // The row only counts once update() commits it; the export reads the table after this.
        table.update();
    }
    static void addRows(int count) {
        for (int i = 0; i < count; ++i)
            addRow({QStringLiteral("U%1").arg(i % 97), QStringLiteral("User %1").arg(i % 97),
                    QStringLiteral("G%1").arg(i % 13), QStringLiteral("Group of the users"),
                    QStringLiteral("AS"), QStringLiteral("65A"),
                    QStringLiteral("Administrative Services"), QStringLiteral("R%1").arg(i),
                    QStringLiteral("Resource %1 with a description long enough to take room in "
                                   "the sheet's scratch file")
                        .arg(i)});
    }

    modExport::ExportOptions options() const {
        modExport::ExportOptions o;
        o.folder = dir.path();
        // With the fixed clock the generated file name carries the same timestamp on every run.
        o.clock = [] { return Moment; };
        return o;
    }

    // Company name, first user, last user and module; the title block prints them on the sheet.
    const modExport::Selection selection{QStringLiteral("Sample Company Ltd"),
                                         QStringLiteral("ADMIN"), QStringLiteral("ZED"),
                                         QStringLiteral("All Modules")};
    modErrorHandler::ProgramEnd previousEnd;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    RecordingView view;
};

// The output text ends each line with CRLF and names the formatted date and the written path.
QString exportedLine(const QString& path) {
    return QStringLiteral("output Data as at %1 was exported to Excel\r\n%2\r\n")
        .arg(modExport::FormatDate(Moment.date()), path);
}

// A single detail row: the complete sequence of view calls, the progress values, the file left in
// the folder, and the cell contents around sheet row 11.
TEST_F(ExportTest, OneRowRunsEveryStepAndLandsInRow11) {
    addRow({QStringLiteral("  ADMIN"), QStringLiteral("Administrator"), QStringLiteral(" ADMGRP  "),
            QStringLiteral("Administrators"), QStringLiteral("AS"), QStringLiteral("65A"),
            QStringLiteral("Administrative Services"), QStringLiteral("ASUSERS"),
            QStringLiteral("  Maintain users  ")});

    const QString written = modExport::ExportSecurity(view, selection, options());

    // The grid is detached and the bar widened to 8000 for the run, and then hidden and narrowed
    // to 2500 before the output line, the summary and the grid come back.
    EXPECT_THAT(
        view.events,
        ElementsAre(QStringLiteral("status Exporting ..."), QStringLiteral("grid off"),
                    QStringLiteral("bar shown"), QStringLiteral("progress"),
                    QStringLiteral("width 8000"), QStringLiteral("progress"),
                    QStringLiteral("status Opening Excel ..."), QStringLiteral("progress"),
                    QStringLiteral("status Writing Headers ..."), QStringLiteral("progress"),
                    QStringLiteral("status Writing details ..."), QStringLiteral("progress"),
                    QStringLiteral("bar hidden"), QStringLiteral("width 2500"),
                    exportedLine(written), QStringLiteral("summary"), QStringLiteral("grid on"),
                    QStringLiteral("status Ready")));
    // Four fixed steps plus one per detail row: 4 + 1 = 5 here, and 4 + 3 = 7 for three rows in
    // the next test.
    ASSERT_EQ(view.progress.size(), 5u);
    EXPECT_FLOAT_EQ(view.progress[0], 0.0f);
    // The steps fall at 1, 4, 7 and 11 twelfths of 100; the last value is the one written after
    // the only detail row.
    EXPECT_FLOAT_EQ(view.progress[1], 100.0f * 1 / 12);
    EXPECT_FLOAT_EQ(view.progress[2], 100.0f * 4 / 12);
    EXPECT_FLOAT_EQ(view.progress[3], 100.0f * 7 / 12);
    EXPECT_FLOAT_EQ(view.progress[4], 100.0f * 11 / 12);

    // A new file in the folder, handed to the desktop, nothing else left there.
    EXPECT_EQ(written,
              QDir(dir.path()).filePath(QStringLiteral("Quorvane-Security-20260307-140509.xlsx")));
    // The folder holds just the workbook: no scratch or temporary file survives a successful
    // export.
    EXPECT_THAT(filesIn(dir.path()),
                ElementsAre(QStringLiteral("Quorvane-Security-20260307-140509.xlsx")));
    ASSERT_EQ(dialogs.opened.size(), 1);
    EXPECT_EQ(dialogs.opened[0], QUrl::fromLocalFile(written));
    // The desktop accepted the file, so no message box was shown.
    EXPECT_TRUE(dialogs.asked.isEmpty());
    EXPECT_TRUE(modADO::securityTable().eof()); // left at its end

    // Reads through row 12, one row past the only detail row, so the empty row after it is checked
    // as well.
    const QJsonObject book = readWorkbook(written, QStringLiteral("12"));
    EXPECT_EQ(book[u"max_row"].toInt(), 11);
    const QJsonObject cells = book[u"cells"].toObject();
    const QStringList row11 = {
        u"ADMIN"_qs, u"Administrator"_qs,           u"ADMGRP"_qs,  u"Administrators"_qs, u"AS"_qs,
        u"65A"_qs,   u"Administrative Services"_qs, u"ASUSERS"_qs, u"Maintain users"_qs};
    for (qsizetype i = 0; i < row11.size(); ++i) {
        // Adds i to 'B', so i = 0..8 gives columns B through J; for example, i = 8 gives J11, the
        // resource description.
        const QString address = QChar(char16_t(u'B' + i)) + QStringLiteral("11");
        EXPECT_EQ(cells[address][u"v"].toString(), row11[i]) << address.toStdString();
        // "s" is openpyxl's string cell type, so even a value like "65A" is written as text.
        EXPECT_EQ(cells[address][u"t"].toString(), u"s"_qs) << address.toStdString();
    }
    // Columns A and K are blank margins, and rows 10 and 12 frame the detail row.
    for (char column = 'A'; column <= 'K'; ++column) {
        EXPECT_TRUE(cells[QLatin1Char(column) + QStringLiteral("10")][u"v"].isNull());
        EXPECT_TRUE(cells[QLatin1Char(column) + QStringLiteral("12")][u"v"].isNull());
    }
    EXPECT_TRUE(cells[u"A11"_qs][u"v"].isNull());
    EXPECT_TRUE(cells[u"K11"_qs][u"v"].isNull());
}

// Every row of the table reaches the sheet from the window too, the last one
// in sheet row 10 + n, with the bar moved once per row.
TEST_F(ExportTest, WindowExportWritesEveryRowOfTheTable) {
    addRows(3);

    const QString written = modExport::ExportSecurity(view, selection, options());

    const QJsonObject book = readWorkbook(written, QStringLiteral("16"));
    EXPECT_EQ(book[u"max_row"].toInt(), 13);
    const QJsonObject cells = book[u"cells"].toObject();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cells[QStringLiteral("B%1").arg(11 + i)][u"v"].toString(),
                  QStringLiteral("U%1").arg(i));
        EXPECT_EQ(cells[QStringLiteral("I%1").arg(11 + i)][u"v"].toString(),
                  QStringLiteral("R%1").arg(i));
    }
    EXPECT_TRUE(cells[u"B14"_qs][u"v"].isNull());
    ASSERT_EQ(view.progress.size(), 7u);
    EXPECT_FLOAT_EQ(view.progress.back(), modExport::ProgressValue(13, 3));
    EXPECT_TRUE(modADO::securityTable().eof());
}

// A workbook the desktop cannot open is still reported as written, with a box
// that says where it is.
TEST_F(ExportTest, WorkbookTheDesktopCannotOpenSaysWhereItIs) {
    addRow({QStringLiteral("ADMIN"), QStringLiteral("Administrator"), QStringLiteral("ADMGRP"),
            QStringLiteral("Administrators"), QStringLiteral("AS"), QStringLiteral("65A"),
            QStringLiteral("Administrative Services"), QStringLiteral("ASUSERS"),
            QStringLiteral("Maintain users")});
    dialogs.openAccepted = false;

    const QString written = modExport::ExportSecurity(view, selection, options());

    ASSERT_FALSE(written.isEmpty());
    EXPECT_TRUE(QFile::exists(written));
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked[0].title, QStringLiteral("Export"));
    EXPECT_TRUE(dialogs.asked[0].text.contains(QDir::toNativeSeparators(written)));
    EXPECT_TRUE(view.events.contains(exportedLine(written)));
    EXPECT_EQ(view.events.last(), QStringLiteral("status Ready"));
}

TEST_F(ExportTest, SheetLayoutFontsBandAndPageSetup) {
    addRow({QStringLiteral("ADMIN"), QStringLiteral("Administrator"), QStringLiteral("ADMGRP"),
            QStringLiteral("Administrators"), QStringLiteral("AS"), QStringLiteral("65A"),
            QStringLiteral("Administrative Services"), QStringLiteral("ASUSERS"),
            QStringLiteral("Maintain users")});
    addRow({QStringLiteral("GUEST"), QString(), QStringLiteral("VIEW"), QString(),
            QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("General Ledger"),
            QStringLiteral("GLINQ"), QString()});
    const QString path = dir.filePath(QStringLiteral("report.xlsx"));
    modExport::WriteOptions o;
    o.clock = [] { return Moment; };
    modExport::WriteWorkbook(path, selection, o);

    const QJsonObject book = readWorkbook(path, QStringLiteral("12"));
    // Without a company ID in the selection, the sheet takes the default name.
    EXPECT_EQ(book[u"sheets"].toArray(), QJsonArray{u"Sheet1"_qs});
    const QJsonObject cells = book[u"cells"].toObject();

    struct Expected {
        const char* address;
        QJsonValue value;
        bool bold;
        double size;
        const char* align; // nullptr: general
    };
    // The "As At" line uses the same FormatDate output that the footer and the document properties
    // use.
    const QString asAt = u"As At "_qs + modExport::FormatDate(Moment.date());
    const std::vector<Expected> expected = {
        {"B2", u"Sample Company Ltd"_qs, true, 20, nullptr},
        {"B3", u"Quorvane"_qs, true, 16, nullptr},
        {"B4", asAt, true, 12, nullptr},
        {"E3", u"User (From/To)"_qs, true, 11, "right"},
        {"F3", u"ADMIN"_qs, false, 11, "right"},
        {"G3", u"ZED"_qs, false, 11, "right"},
        {"E4", u"Module"_qs, true, 11, "right"},
        {"F4", u"All Modules"_qs, false, 11, "right"},
        {"H3", u"Total Resources"_qs, true, 11, "right"},
        {"I3", 2, false, 11, "right"},
        {"B7", u"User ID"_qs, true, 11, nullptr},
        {"C7", u"User Name"_qs, true, 11, nullptr},
        {"D7", u"Group"_qs, true, 11, "center"},
        {"F7", u"Module"_qs, true, 11, "center"},
        {"I7", u"Resource"_qs, true, 11, "center"},
        {"D8", u"ID"_qs, true, 11, nullptr},
        {"E8", u"Name"_qs, true, 11, nullptr},
        {"F8", u"ID"_qs, true, 11, nullptr},
        {"G8", u"Version"_qs, true, 11, nullptr},
        {"H8", u"Description"_qs, true, 11, nullptr},
        {"I8", u"ID"_qs, true, 11, nullptr},
        {"J8", u"Description"_qs, true, 11, nullptr},
    };
    QStringList withText;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.address);
        const QJsonObject c = cells[QLatin1String(e.address)].toObject();
        withText << QLatin1String(e.address);
        EXPECT_EQ(c[u"v"].toVariant(), e.value.toVariant());
        EXPECT_EQ(c[u"b"].toBool(), e.bold);
        EXPECT_DOUBLE_EQ(c[u"sz"].toDouble(), e.size);
        EXPECT_EQ(c[u"h"].toString(), e.align ? QLatin1String(e.align) : QString());
    }
    // The row count in I3 is stored as a number, whereas every field value is stored as text.
    EXPECT_EQ(cells[u"I3"_qs][u"t"].toString(), u"n"_qs); // a number, not text
    // The title rows are tall enough for their fonts (20 and 16 points).
    const QJsonObject heights = book[u"heights"].toObject();
    // 20 points × 1.3125 = 26.25 and 16 points × 1.3125 = 21, the lowest heights that fit those
    // fonts.
    EXPECT_GE(heights[u"2"_qs].toDouble(), 26.25);
    EXPECT_GE(heights[u"3"_qs].toDouble(), 21.0);
    EXPECT_TRUE(heights[u"5"_qs].isNull()); // other rows keep the default

    // Every other cell of rows 1 to 10 is empty; the band is bold and shaded over
    // A6:K9 with a top edge on row 6 and a bottom edge on row 9, and nowhere else.
    for (int row = 1; row <= 10; ++row) {
        for (char column = 'A'; column <= 'K'; ++column) {
            const QString address = QLatin1Char(column) + QString::number(row);
            SCOPED_TRACE(address.toStdString());
            // Cells inside a merge other than its first are absent from the reader's output, so
            // they are skipped instead of being counted as empty.
            if (!cells.contains(address))
                continue; // covered by a merge
            const QJsonObject c = cells[address].toObject();
            if (!withText.contains(address)) {
                EXPECT_TRUE(c[u"v"].isNull());
            }
            const bool inBand = row >= 6 && row <= 9;
            // The band is shaded gray0625 over rows 6 to 9 only; a fill on row 5 or row 10 fails
            // here.
            EXPECT_EQ(c[u"fill"].toString(), inBand ? u"gray0625"_qs : QString());
            if (inBand) {
                EXPECT_TRUE(c[u"b"].toBool());
            }
            EXPECT_EQ(c[u"top"].toString(), row == 6 ? u"thin"_qs : QString());
            EXPECT_EQ(c[u"bottom"].toString(), row == 9 ? u"thin"_qs : QString());
        }
    }
    // The caption groups over row 8: Group spans D:E, Module spans F:H and Resource spans I:J.
    EXPECT_EQ(book[u"merges"].toArray(), (QJsonArray{u"D7:E7"_qs, u"F7:H7"_qs, u"I7:J7"_qs}));

    // Detail rows: empty fields give empty cells; no formatting below the band.
    EXPECT_EQ(cells[u"B12"_qs][u"v"].toString(), u"GUEST"_qs);
    EXPECT_TRUE(cells[u"C12"_qs][u"v"].isNull());
    EXPECT_EQ(cells[u"H12"_qs][u"v"].toString(), u"General Ledger"_qs);
    EXPECT_TRUE(cells[u"J12"_qs][u"v"].isNull());
    EXPECT_FALSE(cells[u"B11"_qs][u"b"].toBool());

    // Character widths of columns A to K; A and K are the narrow margins around the nine data
    // columns.
    const std::vector<std::pair<const char*, double>> widths = {
        {"A", 3},  {"B", 10}, {"C", 30}, {"D", 10}, {"E", 30}, {"F", 10},
        {"G", 10}, {"H", 30}, {"I", 15}, {"J", 45}, {"K", 3}};
    const QJsonObject stored = book[u"widths"].toObject();
    for (const auto& [column, width] : widths) {
        // Stored widths carry the cell padding on top of the character count.
        const double w = stored[QLatin1String(column)].toDouble();
        EXPECT_GE(w, width) << column;
        EXPECT_LT(w, width + 1) << column;
    }
    EXPECT_EQ(book[u"orientation"].toString(), u"landscape"_qs);
    // 16 points all round; the footer stands 16 points above the paper's edge
    // and the rows end a line above it.
    const QJsonArray margins = book[u"margins"].toArray();
    // Index 3 is the bottom margin; the first three are checked against 16/72 inch, which is 16
    // points.
    ASSERT_EQ(margins.size(), 4);
    for (int side = 0; side < 3; ++side)
        EXPECT_NEAR(margins[side].toDouble(), 16.0 / 72.0, 1e-9) << side;
    EXPECT_NEAR(book[u"footer_margin"].toDouble(), 16.0 / 72.0, 1e-9);
    // The bottom margin must hold the 16-point footer distance plus one 14-point line, 30/72 inch
    // in all.
    EXPECT_GE(margins[3].toDouble(), (16.0 + 14.0) / 72.0);
    // The optional dollar signs accept both "1:10" and "$1:$10", so rows 1 to 10 repeat on every
    // printed page.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\$?1:\\$?10$"))
                    .match(book[u"print_title_rows"].toString())
                    .hasMatch())
        << book[u"print_title_rows"].toString().toStdString();
    EXPECT_TRUE(book[u"horizontalCentered"].toBool());
}

// The first element of a part with the tag: an attribute, or its text for
// "text"; undefined when there is no such element or attribute.
QJsonValue partValue(const QJsonObject& parts, const char* part, const char* tag,
                     const char* field) {
    // Only the first element with the tag is read; later elements with the same tag are ignored.
    for (const QJsonValue& element : parts[QLatin1String(part)].toArray()) {
        if (element[u"tag"].toString() != QLatin1String(tag))
            continue;
        // "text" selects the element's text; any other field name is looked up among its
        // attributes.
        return std::string_view(field) == "text" ? element[u"text"]
                                                 : element[u"attrs"][QLatin1String(field)];
    }
    // Undefined is kept apart from an empty string, so an expected-absent attribute fails if it is
    // present with any value.
    return QJsonValue(QJsonValue::Undefined);
}

// The workbook prints one page wide with its header band and a footer on
// every page, keeps the band in view on screen, is named after the company
// and says who made it: from the window and from the report alike.
TEST_F(ExportTest, PrintSetUpSheetNameAndDocumentProperties) {
    addRows(3);
    // The two extra fields are the company ID, which names the sheet, and the user recorded as the
    // document's creator.
    const modExport::Selection company{
        QStringLiteral("Smith & Sons <Ltd>"), QStringLiteral("ADMIN"),  QStringLiteral("ZED"),
        QStringLiteral("All Modules"),        QStringLiteral("SAMLTD"), QStringLiteral("MWILSON")};
    const QString date = modExport::FormatDate(Moment.date());
    const char* const sheet = "xl/worksheets/sheet1.xml";
    struct Expected {
        const char* part;
        const char* tag;
        const char* field;
        QJsonValue value; // undefined: absent
    };
    // The "&&" in the footer is the company's ampersand doubled; &L, &C and &R open the footer's
    // left, centre and right sections, and &P and &N are the page number and the page count.
    const std::vector<Expected> expected = {
        {sheet, "pageSetUpPr", "fitToPage", u"1"_qs},
        {sheet, "pageSetup", "fitToWidth", QJsonValue::Undefined}, // the default, one page
        {sheet, "pageSetup", "fitToHeight", u"0"_qs},
        {sheet, "pageSetup", "orientation", u"landscape"_qs},
        {sheet, "pane", "ySplit", u"10"_qs},
        {sheet, "pane", "topLeftCell", u"A11"_qs},
        {sheet, "pane", "state", u"frozen"_qs},
        {sheet, "oddFooter", "text", u"&LSmith && Sons <Ltd>&C"_qs + date + u"&RPage &P of &N"_qs},
        {"xl/workbook.xml", "sheet", "name", u"SAMLTD"_qs},
        {"xl/workbook.xml", "definedName", "text", u"SAMLTD!$1:$10"_qs},
        {"docProps/core.xml", "title", "text", u"Security Matrix of Smith & Sons <Ltd>"_qs},
        {"docProps/core.xml", "subject", "text",
         u"Users ADMIN to ZED, module All Modules, as at "_qs + date},
        {"docProps/core.xml", "creator", "text", u"MWILSON"_qs},
        {"docProps/core.xml", "created", "text",
         Moment.toUTC().toString(u"yyyy-MM-ddTHH:mm:ssZ"_qs)},
        {"docProps/app.xml", "Company", "text", u"Smith & Sons <Ltd>"_qs},
    };
    const QString viaReport = dir.filePath(QStringLiteral("report.xlsx"));
    modExport::WriteOptions o;
    o.clock = [] { return Moment; };
    // Both routes write into the same folder; the report's fixed name cannot clash with the
    // window's timestamped name.
    modExport::WriteWorkbook(viaReport, company, o);
    const QString viaWindow = modExport::ExportSecurity(view, company, options());
    for (const QString& path : {viaReport, viaWindow}) {
        SCOPED_TRACE(path.toStdString());
        const QJsonObject parts = readWorkbook(path, u"--parts"_qs);
        for (const Expected& e : expected) {
            SCOPED_TRACE(std::string(e.tag) + " " + e.field);
            EXPECT_EQ(partValue(parts, e.part, e.tag, e.field), e.value);
        }
    }
}

// What a company ID or name may hold never stops the workbook: the sheet
// takes what a sheet name can hold, the footer what a footer can.
TEST_F(ExportTest, HostileCompanyIdsAndNamesStillGiveAWorkbook) {
    addRows(1);
    // Each case gives a company ID and name that need cleaning, and the sheet name expected from
    // them.
    const struct {
        QString companyId;
        QString companyName;
        QString sheetName;
    } cases[] = {
        {u"'[A:B]*?/\\'"_qs, u"Plain"_qs, u"AB"_qs},
        {u"history"_qs, QString(300, u'&'), u"Sheet1"_qs},
        {QString(40, u'x'), u"Line\nbreak\tand\x01control"_qs, QString(31, u'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.companyId.toStdString());
        const QString path = dir.filePath(QStringLiteral("hostile.xlsx"));
        modExport::WriteOptions o;
        // All cases write to the same path, so each write replaces the previous case's file.
        o.replaceExisting = true;
        modExport::WriteWorkbook(path, {c.companyName, {}, {}, u"All"_qs, c.companyId, u"ADMIN"_qs},
                                 o);
        const QJsonObject parts = readWorkbook(path, u"--parts"_qs);
        EXPECT_EQ(partValue(parts, "xl/workbook.xml", "sheet", "name").toString(), c.sheetName);
        const QString footer =
            partValue(parts, "xl/worksheets/sheet1.xml", "oddFooter", "text").toString();
        // 300 ampersands would double to 600 characters, so the footer has to be cut back to 255
        // while keeping its right section.
        EXPECT_LE(footer.size(), 255);
        EXPECT_TRUE(footer.endsWith(u"&RPage &P of &N"_qs)) << footer.toStdString();
    }
}

TEST(SheetNames, WhatASheetNameCanHold) {
    // "HISTORY" is refused whatever its case, like "history" above; only "[]:*?" leaves nothing
    // and also falls back to Sheet1.
    const struct {
        QString wanted;
        QString name;
    } cases[] = {
        {u"SAMLTD"_qs, u"SAMLTD"_qs},
        {QString(), u"Sheet1"_qs},
        {u"A[B]:C*D?E/F\\G"_qs, u"ABCDEFG"_qs},
        {u"[]:*?"_qs, u"Sheet1"_qs},
        {u"'quoted'"_qs, u"quoted"_qs},
        {u"HISTORY"_qs, u"Sheet1"_qs},
        {u"tab\there"_qs, u"tabhere"_qs},
        {QString(40, u'n'), QString(31, u'n')},
        // A character outside the basic plane takes two of the 31 places: kept whole or not at all.
        {QString(30, u'e') + QString::fromUcs4(U"\U0001F600"), QString(30, u'e')},
        {QString(29, u'e') + QString::fromUcs4(U"\U0001F600"),
         QString(29, u'e') + QString::fromUcs4(U"\U0001F600")},
        {QString(30, u'e') + u"' x"_qs, QString(30, u'e')},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted.toStdString());
        // The limit is 31 UTF-16 units; 30 'e' plus "' x" cuts to 30 'e' plus a quote, and the
        // trailing quote is then removed.
        const QString name = platform::sheetName(c.wanted, u"Sheet1"_qs);
        EXPECT_EQ(name, c.name);
        // libxlsxwriter takes it.
        platform::Workbook book(dir.filePath(u"names.xlsx"_qs), name);
        // Only construction matters: creating the workbook shows the writer library accepts the
        // name; discard() leaves no file behind.
        book.discard();
    }
    // '&' is doubled, and CR and LF each become one space, which gives the two spaces between
    // "R&&D" and "Ltd".
    EXPECT_EQ(platform::headerFooterText(u"R&D\r\nLtd"_qs), u"R&&D  Ltd"_qs);
}

TEST(DateFormat, DayMonthYearWithTheLocalesSeparator) {
    struct Case {
        QLocale locale;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "07/03/2026"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "07/03/2026"},
        {QLocale(QLocale::German, QLocale::Germany), "07.03.2026"},
        {QLocale(QLocale::Dutch, QLocale::Netherlands), "07-03-2026"},
        {QLocale(QLocale::Swedish, QLocale::Sweden), "07-03-2026"},
        {QLocale::c(), "07/03/2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // The order is always day, month, year; only the separator follows the locale, so the
        // United States still puts the day first.
        EXPECT_EQ(modExport::FormatDate(QDate(2026, 3, 7), c.locale), QLatin1String(c.expected));
    }
    // A three-digit year is padded with zeros to four digits.
    EXPECT_EQ(modExport::FormatDate(QDate(987, 11, 23), QLocale::c()), u"23/11/0987"_qs);
}

TEST_F(ExportTest, TooLargeAMatrixIsRefusedBeforeAnyWork) {
    struct Case {
        int rows;
        bool exported;
    };
    // maxDetailRows is 2, so 2 rows are exported and 3 rows are one too many.
    for (const Case& c : {Case{2, true}, Case{3, false}}) {
        SCOPED_TRACE(c.rows);
        // Resets the table on each pass so the row count is exactly c.rows.
        modADO::CreateSecurity();
        addRows(c.rows);
        QTemporaryDir folder;
        modExport::ExportOptions o = options();
        o.folder = folder.path();
        o.maxDetailRows = 2;
        view.events.clear();
        dialogs.asked.clear();
        dialogs.opened.clear();

        const QString written = modExport::ExportSecurity(view, selection, o);

        EXPECT_EQ(written.isEmpty(), !c.exported);
        EXPECT_EQ(filesIn(folder.path()).size(), c.exported ? 1 : 0);
        EXPECT_EQ(dialogs.opened.size(), c.exported ? 1 : 0);
        if (c.exported) {
            EXPECT_TRUE(dialogs.asked.isEmpty());
            continue;
        }
        // The refusal comes before any view call and before any file is created; its only trace is
        // the warning box.
        EXPECT_TRUE(view.events.isEmpty());
        ASSERT_EQ(dialogs.asked.size(), 1);
        EXPECT_EQ(dialogs.asked[0].title, u"Export"_qs);
        EXPECT_EQ(dialogs.asked[0].icon, platform::Icon::Warning);
        EXPECT_EQ(dialogs.asked[0].buttons, platform::Buttons::OK);
        EXPECT_THAT(dialogs.asked[0].text.toStdString(), HasSubstr("3 rows"));
    }
    modADO::CreateSecurity();
    addRows(3);
    modExport::WriteOptions o;
    o.maxDetailRows = 2;
    const QString path = dir.filePath(QStringLiteral("big.xlsx"));
    try {
        // The report route refuses the same size by throwing err::Overflow instead of showing a
        // box.
        modExport::WriteWorkbook(path, selection, o);
        ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
        EXPECT_EQ(e.number(), err::Overflow);
    }
    // The refused report leaves no partial file in the folder.
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
}

// The workbook cannot be created where it should go: one error dialog; Ignore
// runs the closing steps, Abort leaves the command; nothing is left or opened.
TEST_F(ExportTest, WorkbookThatCannotBeCreated) {
    addRows(1);
    // A regular file used as the folder makes creation fail for a reason other than a missing
    // directory.
    QFile plainFile(dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    // The steps after a failed creation: bar hidden, width restored, the failure line, the
    // summary, the grid back and the status reset.
    const QStringList closing = {
        u"bar hidden"_qs,
        u"width 2500"_qs,
        QStringLiteral("output Data as at %1 could not be exported to Excel\r\n")
            .arg(modExport::FormatDate(Moment.date())),
        u"summary"_qs,
        u"grid on"_qs,
        u"status Ready"_qs};
    // Steps shown before the workbook is created; an Abort answer ends the command here.
    const QStringList opening = {u"status Exporting ..."_qs,
                                 u"grid off"_qs,
                                 u"bar shown"_qs,
                                 u"progress"_qs,
                                 u"width 8000"_qs,
                                 u"progress"_qs,
                                 u"status Opening Excel ..."_qs};
    struct Case {
        const char* name;
        QString folder;
        int answer;
        QStringList events;
    };
    // Ignore goes on to the closing steps; Abort leaves right after the dialog, so no closing step
    // appears.
    const std::vector<Case> cases = {
        {"missing folder, ignore", dir.filePath(u"missing"_qs), platform::Ignore,
         opening + closing},
        {"folder is a file, ignore", plainFile.fileName(), platform::Ignore, opening + closing},
        {"missing folder, abort", dir.filePath(u"missing"_qs), platform::Abort, opening},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.events.clear();
        dialogs.asked.clear();
        dialogs.answer(c.answer);
        modExport::ExportOptions o = options();
        o.folder = c.folder;

        EXPECT_TRUE(modExport::ExportSecurity(view, selection, o).isEmpty());

        EXPECT_EQ(view.events, c.events);
        ASSERT_EQ(dialogs.asked.size(), 1);
        EXPECT_EQ(dialogs.asked[0].buttons, platform::Buttons::AbortRetryIgnore);
        // The dialog names the menu routine the error passed through, along with its error number.
        EXPECT_THAT(dialogs.asked[0].text.toStdString(), HasSubstr("frmMain.mnuExport_Click"));
        EXPECT_THAT(dialogs.asked[0].text.toStdString(), HasSubstr("Error Number: 76"));
        EXPECT_TRUE(dialogs.opened.isEmpty());
        EXPECT_THAT(filesIn(dir.path()), ElementsAre(QStringLiteral("not-a-folder")));
        // Even after Abort, the call stack is unwound completely.
        EXPECT_EQ(modStack::Depth(), 0);
    }
}

// Writing runs out of room half-way (a file-size limit stands in for a full
// disk): the error goes to the handler, the half-written workbook is removed
// and not opened, and with Ignore the closing steps still run.
TEST_F(ExportTest, WorkbookThatCannotBeWrittenIsRemovedAndNotOpened) {
    addRows(5000);
    // Lowers the limit on file size for this process and restores the old limit and SIGXFSZ
    // handler when it leaves scope.
    struct FileSizeLimit {
        rlimit previous{};
        void (*previousHandler)(int) = nullptr;
        FileSizeLimit() {
            getrlimit(RLIMIT_FSIZE, &previous);
            // With SIGXFSZ ignored, a write past the limit fails with an error instead of the
            // signal ending the process.
            previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limited = previous;
            // 64 × 1024 = 65536 bytes, far less than 5000 rows with long descriptions need.
            limited.rlim_cur = 64 * 1024;
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        ~FileSizeLimit() {
            setrlimit(RLIMIT_FSIZE, &previous);
            std::signal(SIGXFSZ, previousHandler);
        }
    };
    dialogs.answer(platform::Ignore);
    QString written;
    {
        // The limit lives only in this block, so reading files and reporting results afterwards
        // are not affected.
        FileSizeLimit limit;
        written = modExport::ExportSecurity(view, selection, options());
    }
    EXPECT_TRUE(written.isEmpty());
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_THAT(dialogs.asked[0].text.toStdString(), HasSubstr("Error Number: 61"));
    EXPECT_TRUE(dialogs.opened.isEmpty());
    // The half-written workbook and its scratch file are both deleted.
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
    ASSERT_GE(view.events.size(), 4);
    // The last four events match the closing steps of a failed export, after the Ignore answer.
    EXPECT_EQ(view.events.mid(view.events.size() - 4),
              (QStringList{QStringLiteral("output Data as at %1 could not be exported to Excel\r\n")
                               .arg(modExport::FormatDate(Moment.date())),
                           u"summary"_qs, u"grid on"_qs, u"status Ready"_qs}));
}

TEST_F(ExportTest, NamesAreNewAndUserFilesAreNotOverwritten) {
    addRows(2);
    // The menu export never replaces: a second export in the same second gets its own name.
    const QString first = modExport::ExportSecurity(view, selection, options());
    // The second export sees the first file and adds "-2" to the same timestamped name.
    const QString second = modExport::ExportSecurity(view, selection, options());
    // '-' sorts before '.', so the "-2" name is listed first.
    EXPECT_THAT(filesIn(dir.path()),
                ElementsAre(QStringLiteral("Quorvane-Security-20260307-140509-2.xlsx"),
                            QStringLiteral("Quorvane-Security-20260307-140509.xlsx")));
    EXPECT_NE(first, second);
    EXPECT_EQ(dialogs.opened.size(), 2);

    // The report's target: refused when it exists, unless replacing is asked for.
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("review.xlsx"));
    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("the user's own file");
    existing.close();
    // Without replaceExisting, the report throws err::FileAlreadyExists and names the file in the
    // description.
    try {
        modExport::WriteWorkbook(target, selection);
        ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
        EXPECT_EQ(e.number(), err::FileAlreadyExists);
        EXPECT_THAT(e.description().toStdString(), HasSubstr("review.xlsx"));
    }
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    // The refused write did not touch the existing file's contents.
    EXPECT_EQ(existing.readAll(), QByteArray("the user's own file"));
    existing.close();

    modExport::WriteOptions replace;
    replace.replaceExisting = true;
    // With replaceExisting set, the same target is overwritten in place and no second file
    // appears.
    modExport::WriteWorkbook(target, selection, replace);
    EXPECT_THAT(filesIn(folder.path()), ElementsAre(QStringLiteral("review.xlsx")));
    // Reads through row 3 only, enough to see the title block's program name in B3.
    EXPECT_EQ(readWorkbook(target, u"3"_qs)[u"cells"][u"B3"][u"v"].toString(), u"Quorvane"_qs);
    EXPECT_EQ(dialogs.opened.size(), 2); // the report opens nothing
}

// Only the given rows, in the given order, under the same header: what the
// grid shows after a find and a sort. "Total Resources" counts them.
TEST_F(ExportTest, OnlyTheGivenRowsInTheirOrder) {
    addRows(6);
    struct Case {
        const char* name;
        std::vector<int> rows;
    };
    // Rows are 0-based table indices; {4, 0, 2} should put R4, R0 and R2 into sheet rows 11, 12
    // and 13.
    const Case cases[] = {{"some rows, reordered", {4, 0, 2}}, {"no row", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modExport::ExportOptions o = options();
        o.rows = c.rows;
        const QString viaWindow = modExport::ExportSecurity(view, selection, o);
        // The file name includes the row count, so the two cases give report-3 and report-0
        // instead of clashing.
        const QString viaReport = dir.filePath(QStringLiteral("report-%1.xlsx").arg(c.rows.size()));
        modExport::WriteOptions w;
        w.rows = c.rows;
        modExport::WriteWorkbook(viaReport, selection, w);
        for (const QString& path : {viaWindow, viaReport}) {
            const QJsonObject book = readWorkbook(path, QStringLiteral("16"));
            const QJsonObject cells = book[u"cells"].toObject();
            // With no rows, the last used row is 9, the bottom of the band; otherwise it is 10
            // plus the count, 13 here.
            EXPECT_EQ(book[u"max_row"].toInt(), c.rows.empty() ? 9 : 10 + int(c.rows.size()));
            EXPECT_EQ(cells[u"I3"_qs][u"v"].toInt(), int(c.rows.size()));
            EXPECT_EQ(cells[u"C7"_qs][u"v"].toString(), u"User Name"_qs);
            for (std::size_t i = 0; i < c.rows.size(); ++i) {
                const QString sheetRow = QString::number(11 + i);
                EXPECT_EQ(cells[u"I"_qs + sheetRow][u"v"].toString(),
                          QStringLiteral("R%1").arg(c.rows[i]));
            }
            // The row after the last given row is empty, so no extra table row is written.
            EXPECT_TRUE(cells[QStringLiteral("B%1").arg(11 + c.rows.size())][u"v"].isNull());
        }
    }
}

// More rows than a 16-bit row counter reaches all arrive, in order.
TEST_F(ExportTest, EveryRowPastTheOldCounterLimitIsWritten) {
    // 40000 is more than 32767, the largest signed 16-bit value, so the row index has to pass that
    // limit.
    const int rows = 40000;
    addRows(rows);
    const QString path = dir.filePath(QStringLiteral("large.xlsx"));
    modExport::WriteWorkbook(path, selection);

    const QJsonObject tail = readWorkbook(path, QStringLiteral("--tail"));
    // Ten title and band rows plus 40000 detail rows gives 40010.
    EXPECT_EQ(tail[u"rows"].toInt(), rows + 10);
    const QJsonArray last = tail[u"last"].toArray();
    ASSERT_GE(last.size(), 10);
    // Index 0 is column A, so 1 is B and 8 is I; the last row is i = 39999, giving U35 (39999 %
    // 97) and R39999.
    EXPECT_EQ(last[1].toString(), QStringLiteral("U%1").arg((rows - 1) % 97));
    EXPECT_EQ(last[8].toString(), QStringLiteral("R%1").arg(rows - 1));
}

TEST(Spreadsheet, RowsOutOfOrderAreAnErrorAndAnUnsavedWorkbookLeavesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    {
        // Opening the workbook creates the hidden work file immediately.
        platform::Workbook book(path, QStringLiteral("Sheet1"));
        book.writeText(platform::cell("A6"), u"six");
        book.writeText(platform::cell("C6"), u"same row, any column");
        try {
            // Writing to a row above one already written throws err::SubscriptOutOfRange, and the
            // message names the cell; writing again to the current row in any column is allowed.
            book.writeText(platform::cell("A5"), u"five");
            ADD_FAILURE() << "no error";
        } catch (const RunError& e) {
            EXPECT_EQ(e.number(), err::SubscriptOutOfRange);
            EXPECT_THAT(e.description().toStdString(), HasSubstr("A5"));
        }
        // Only the work file exists, because nothing has been saved yet.
        EXPECT_EQ(filesIn(dir.path()).size(), 1); // the hidden work file
    }
    // Leaving scope without saving deletes the work file and writes no workbook.
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
}

} // namespace
