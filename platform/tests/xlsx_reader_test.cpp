// The workbook reader: what the spreadsheet writer wrote comes back cell for
// cell, and damaged, cut-short or oversized workbooks are refused with a
// reason instead of being misread.

#include "platform/run_error.h"
#include "platform/spreadsheet.h"
#include "platform/xlsx_reader.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

// The allocator's heap under AddressSanitizer; absent from other builds.
extern "C" size_t __sanitizer_get_heap_size() __attribute__((weak));
// Freed blocks are reused at once instead of being held in quarantine, so
// that the heap's size follows what a reading holds at its most.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=0";
}

using namespace platform;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two sheets: text with markup characters, a number, gaps between cells and
// between rows.
QByteArray sampleWorkbook(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("sample.xlsx"));
    Workbook book(path, QStringLiteral("First"));
    book.writeText(cell("A1"), u"UserID");
    book.writeText(cell("C1"), u"<b>&amp; \"é\" 😀");
    book.writeNumber(cell("B2"), 12);
    book.writeText(cell("A4"), u"last");
    book.restrictToList(cell("B2"), cell("B4"), {QStringLiteral("Keep"), QStringLiteral("Revoke")});
    book.protectSheet();
    book.addSheet(QStringLiteral("Second"));
    book.writeText(cell("B1"), u"other");
    book.save();
    return readAll(path);
}

// A workbook of one sheet whose part is sheetXml, as another program could make it.
QByteArray workbookOf(const QTemporaryDir& dir, const QByteArray& sheetXml) {
    const QString path = dir.filePath(QStringLiteral("made.xlsx"));
    const QList<std::pair<const char*, QByteArray>> parts{
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
         R"(</Relationships>)"},
        {"xl/workbook.xml",
         R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         R"(<sheets><sheet name="Review" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/worksheets/sheet1.xml", sheetXml},
    };
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    EXPECT_NE(zip, nullptr);
    for (const auto& [name, bytes] : parts) {
        zipOpenNewFileInZip64(zip, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_BEST_COMPRESSION, 1);
        zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return readAll(path);
}

} // namespace

TEST(XlsxReader, ReadsWhatTheWriterWrote) {
    QTemporaryDir dir;
    xlsx::Reader reader(sampleWorkbook(dir));
    EXPECT_EQ(reader.sheetNames(),
              (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
    const QList<xlsx::SheetRow> rows = reader.rows(0);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].number, 1);
    EXPECT_EQ(rows[0].cells, (QStringList{QStringLiteral("UserID"), QString(),
                                          QStringLiteral("<b>&amp; \"é\" 😀")}));
    EXPECT_EQ(rows[1].number, 2);
    EXPECT_EQ(rows[1].cells, (QStringList{QString(), QStringLiteral("12")}));
    EXPECT_EQ(rows[2].number, 4);
    EXPECT_EQ(reader.rows(1)[0].cells, (QStringList{QString(), QStringLiteral("other")}));
    EXPECT_THROW(reader.rows(2), RunError);
}

TEST(XlsxReader, RefusesDamagedAndOversizedWorkbooks) {
    QTemporaryDir dir;
    const QByteArray good = sampleWorkbook(dir);
    struct Case {
        const char* name;
        QByteArray bytes;
        xlsx::Limits limits;
    };
    xlsx::Limits tinyParts;
    tinyParts.entryBytes = 256;
    xlsx::Limits shortTexts;
    shortTexts.textChars = 4;
    const Case cases[] = {
        {"empty", QByteArray(), {}},
        {"not a zip", QByteArray("UserID,UserName\r\n"), {}},
        {"cut in half", good.left(good.size() / 2), {}},
        {"its end cut off", good.chopped(30), {}},
        {"a part larger than allowed", good, tinyParts},
        {"a text longer than allowed", good, shortTexts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(
            {
                xlsx::Reader reader(c.bytes, c.limits);
                reader.rows(0);
            },
            RunError);
    }
}

// A changed byte anywhere is either refused or changes nothing read: the
// parts' checksums are checked.
TEST(XlsxReader, ChangedByteIsNeverMisread) {
    QTemporaryDir dir;
    const QByteArray good = sampleWorkbook(dir);
    xlsx::Reader original(good);
    const QList<xlsx::SheetRow> first = original.rows(0);
    const QList<xlsx::SheetRow> second = original.rows(1);
    const auto cells = [](const QList<xlsx::SheetRow>& rows) {
        QList<QStringList> out;
        for (const xlsx::SheetRow& row : rows)
            out << (QStringList{QString::number(row.number)} + row.cells);
        return out;
    };
    for (qsizetype at = 0; at < good.size(); at += 7) {
        QByteArray changed = good;
        changed[at] = char(changed[at] ^ 0x5a);
        try {
            xlsx::Reader reader(changed);
            EXPECT_EQ(cells(reader.rows(0)), cells(first)) << "byte " << at;
            EXPECT_EQ(cells(reader.rows(1)), cells(second)) << "byte " << at;
        } catch (const RunError&) {
        }
    }
}

// Texts that XML cannot hold as they are come back whole: control characters
// and NUL (escaped as _xHHHH_), and a name that itself looks like an escape.
TEST(XlsxReader, EscapedCharactersComeBackAsWritten) {
    const QString texts[] = {
        QStringLiteral("esc\x1b[31mred"),
        QStringLiteral("nul") + QChar(0) + QStringLiteral("inside"),
        QStringLiteral("_x0041_ stays"),
        QStringLiteral("_x005F_x0041_ too"),
        QStringLiteral("tab\tand\r\nbreaks"),
        QStringLiteral("_x12"),
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("escapes.xlsx"));
    Workbook book(path, QStringLiteral("Texts"));
    int row = 0;
    for (const QString& text : texts)
        book.writeText({row++, 0}, text);
    book.save();
    xlsx::Reader reader(readAll(path));
    const QList<xlsx::SheetRow> rows = reader.rows(0);
    ASSERT_EQ(rows.size(), qsizetype(std::size(texts)));
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].cells.value(0), texts[i]) << "row " << i;
}

// A small file that unpacks to millions of cells and rows without text is
// read as a stream: it costs what it holds, not what its elements would take
// as a tree, and reads as the rows that hold something.
TEST(XlsxReader, MillionsOfEmptyCellsAreReadAsAStream) {
    QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
                       "2006/main\"><sheetData><row r=\"1\">";
    sheet += QByteArray("<c/>").repeated(4'000'000);
    sheet += "</row>";
    for (int r = 2; r < 200'000; ++r)
        sheet += "<row r=\"" + QByteArray::number(r) + "\"/>";
    sheet += "<row r=\"200000\"><c r=\"B200000\" t=\"inlineStr\"><is><t>last</t></is></c></row>"
             "</sheetData></worksheet>";
    QTemporaryDir dir;
    const QByteArray bytes = workbookOf(dir, sheet);
    ASSERT_LT(bytes.size(), 1 << 20);
    const size_t heapBefore = __sanitizer_get_heap_size ? __sanitizer_get_heap_size() : 0;
    {
        xlsx::Reader reader(bytes);
        const QList<xlsx::SheetRow> rows = reader.rows(0);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].number, 200'000);
        EXPECT_EQ(rows[0].cells, (QStringList{QString(), QStringLiteral("last")}));
    }
    // As a tree the cells took hundreds of megabytes; as a stream, about the
    // part's own bytes (17 MB) and a copy.
    if (__sanitizer_get_heap_size) {
        EXPECT_LT(__sanitizer_get_heap_size() - heapBefore, size_t(96) << 20);
    }
}

TEST(XlsxReader, RefusesADocumentTypeDeclaration) {
    QTemporaryDir dir;
    const QByteArray bytes = workbookOf(
        dir, "<!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\">]><worksheet><sheetData><row>"
             "<c t=\"inlineStr\"><is><t>&a;</t></is></c></row></sheetData></worksheet>");
    xlsx::Reader reader(bytes);
    EXPECT_THROW(reader.rows(0), RunError);
}
