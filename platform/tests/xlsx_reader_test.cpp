// The workbook reader: what the spreadsheet writer wrote comes back cell for
// cell, and damaged, cut-short or oversized workbooks are refused with a
// reason instead of being misread.

#include "platform/run_error.h"
#include "platform/spreadsheet.h"
#include "platform/xlsx_reader.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
