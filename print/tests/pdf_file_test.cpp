/*
 * Checks writePdf against the file system. A finished PDF replaces an existing file and keeps its
 * mode. Every failure, whether from the path, the disk or a wrong number of rows, must raise the
 * expected RunError number and leave the folder's files as they were, with no temporary file
 * behind. Both tests use the same two-column layout filled with identical rows.
 */
#include "pdf_reading.h"
#include "platform/run_error.h"
#include "print/pdf_file.h"
#include "print/table_document.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace print {
namespace {

// Two columns, the second given three times the width of the first; the title has only the
// company.
TableLayout smallLayout() {
    TableLayout layout;
    layout.title.company = QStringLiteral("Demo Company Inc.");
    layout.columns = {{QStringLiteral("User ID"), 1}, {QStringLiteral("Resource"), 3}};
    return layout;
}

// Gives the same two values for each of the rows rows, one addRow call per row.
void fillRows(TableDocument& document, qint64 rows) {
    for (qint64 i = 0; i < rows; ++i) {
        const std::array<QStringView, 2> values = {u"ADMIN", u"Users"};
        document.addRow(values);
    }
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, so a comparison with the expected content fails
    // instead of throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(WritePdf, ReplacesAFileOnlyOnceComplete) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("matrix.pdf"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // Owner read-write and group read only; the mask below keeps the user, group and other bits,
    // so the replacement must carry exactly this mode over.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    EXPECT_EQ(writePdf(path, smallLayout(), 3, [](TableDocument& d) { fillRows(d, 3); }),
              QFileInfo(path).absoluteFilePath());
    EXPECT_TRUE(contentOf(path).startsWith("%PDF-"));
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0777,
              QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup)
        << "the replaced file keeps its mode";
    EXPECT_TRUE(testing::pageTexts(path).value(0).contains(QStringLiteral("Page 1 of 1")));
    // One file in the folder, hidden ones included: nothing staged is left beside the result.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(WritePdf, AFailureRaisesItsNumberAndLeavesNothingBehind) {
    QTemporaryDir folder;
    const QString readOnly = folder.filePath(QStringLiteral("read-only.pdf"));
    {
        QFile file(readOnly);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const QString existing = folder.filePath(QStringLiteral("existing.pdf"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    const auto rows = [](qint64 n) {
        return [n](TableDocument& document) { fillRows(document, n); };
    };
    // Stops the fill by throwing after one row, as a cancelling caller would.
    const std::function<void(TableDocument&)> cancelled = [](TableDocument& document) {
        fillRows(document, 1);
        raiseError(err::InvalidProcedureCall, QStringLiteral("cancelled"));
    };

    // Each case gives the path, the rows counted, how the rows are given and the RunError number
    // expected; /dev/full fails its writes with ENOSPC, and the row cases write over existing.pdf,
    // which must stay as it was.
    const struct {
        const char* what;
        QString path;
        qint64 rowCount;
        std::function<void(TableDocument&)> fill;
        int number;
    } cases[] = {
        {"a missing folder", folder.filePath(QStringLiteral("none/m.pdf")), 1, rows(1),
         err::PathNotFound},
        {"a folder", folder.path(), 1, rows(1), err::PathFileAccessError},
        {"a read-only file", readOnly, 1, rows(1), err::PermissionDenied},
        {"a full disk", QStringLiteral("/dev/full"), 500, rows(500), err::DiskFull},
        {"fewer rows than counted", existing, 3, rows(2), err::InvalidProcedureCall},
        {"more rows than counted", existing, 1, rows(2), err::InvalidProcedureCall},
        {"rows stopped by the caller", existing, 3, cancelled, err::InvalidProcedureCall},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            writePdf(c.path, smallLayout(), c.rowCount, c.fill);
            ADD_FAILURE() << "no error";
        } catch (const RunError& error) {
            EXPECT_EQ(error.number(), c.number) << error.description().toStdString();
        }
        // Checked after every case: both files made beforehand keep their content, and the folder
        // holds nothing else.
        EXPECT_EQ(contentOf(readOnly), "kept");
        EXPECT_EQ(contentOf(existing), "kept");
        EXPECT_EQ(QDir(folder.path())
                      .entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
                  (QStringList{QStringLiteral("existing.pdf"), QStringLiteral("read-only.pdf")}))
            << "no temporary file is left";
    }
}

} // namespace
} // namespace print
