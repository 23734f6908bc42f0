// Review files: what is written is read back as offered, in a workbook and in
// CSV, and each way a filled file can be wrong is named with its row.

#include "history/review_file.h"
#include "history/staged_review_file.h"
#include "platform/paper.h"
#include "platform/run_error.h"
#include "platform/xlsx_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace history;

namespace {

// Three offered rows: the first has a comma and quotes in its user name, the second has names a
// spreadsheet cell cannot hold as they are, and the third has a user name beginning with "=",
// which a spreadsheet would run as a formula.
OfferedRights sampleOffer() {
    OfferedRights offer;
    offer.rows = {
        {QStringLiteral("JSMITH"), QStringLiteral("Jane, \"JS\" Smith"), QStringLiteral("AP"),
         QStringLiteral("Accounts Payable"), QStringLiteral("CLERK"), QStringLiteral("AP clerk"),
         2},
        // Names a spreadsheet cannot hold as they are: an escape sequence,
        // a NUL and text that looks like the format's own escape.
        {QStringLiteral("JSMITH"), QStringLiteral("Jane, \"JS\" Smith"), QStringLiteral("ZZ"),
         QStringLiteral("\x1b[2Jcleared") + QChar(0) + QStringLiteral("after NUL"),
         QStringLiteral("GHOST"), QStringLiteral("_x0041_ is no A"), 0},
        {QStringLiteral("TCLARK"), QStringLiteral("=cmd|' /C calc'!A0"), QStringLiteral("GL"),
         QStringLiteral("General Ledger"), QStringLiteral("POST"), QStringLiteral("Posting"), 1},
    };
    // Each list holds one offered row's resources, matched by position; their lengths (2, 0, 1)
    // equal the resource counts given in the rows.
    offer.resources = {{{QStringLiteral("AP1000"), QStringLiteral("Invoices")},
                        {QStringLiteral("AP2000"), QStringLiteral("Payments")}},
                       {},
                       {{QStringLiteral("GL4000"), QStringLiteral("Post batches")}}};
    return offer;
}

// The ID 42 and the rows' digest are what a workbook carries, so the read-back tests can compare
// them with the file.
ReviewInfo sampleInfo() {
    ReviewInfo info;
    info.id = 42;
    info.companyId = QStringLiteral("SAMLTD");
    info.startedAt = QDateTime::currentDateTimeUtc();
    info.rowsSha256 = reviewRowsSha256(sampleOffer().rows);
    return info;
}

// The counter starts at 1 and is raised before use, so the first row is numbered 2, as on a sheet
// whose row 1 holds the captions.
FilledFile fileOf(const QList<QStringList>& rows) {
    FilledFile file;
    int number = 1;
    for (const QStringList& cells : rows)
        file.rows << FilledFile::Row{++number, cells};
    return file;
}

// The nine cells are in the file's column order: the six offered texts, the resource count as
// decimal text, then the decision and the comment, both empty by default.
QStringList offeredCells(int index, const QString& decision = {}, const QString& comment = {}) {
    const ReviewRow r = sampleOffer().rows.at(index);
    return {r.userId,
            r.userName,
            r.appId,
            r.appName,
            r.groupId,
            r.groupName,
            QString::number(r.resources),
            decision,
            comment};
}

} // namespace

TEST(ReviewFile, WorkbookAndCsvAreReadBackAsOffered) {
    QTemporaryDir dir;
    for (const char* name : {"review.xlsx", "review.csv"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        // The last argument is the rows a sheet may hold; 1000 leaves room for all three offered
        // rows on one sheet.
        writeReviewFile(path, sampleInfo(), sampleOffer(), 1000);
        const FilledFile file = readFilledFile(path, 1 << 20);
        EXPECT_TRUE(file.problems.isEmpty()) << file.problems.join(u'\n').toStdString();
        ASSERT_EQ(file.rows.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Data rows are numbered from 2, after the caption row.
            EXPECT_EQ(file.rows[i].number, i + 2);
            QStringList cells = file.rows[i].cells;
            // Trailing empty cells can be absent from a row that is read back, so the row is
            // padded before its key columns are compared with the offer.
            while (cells.size() < ReviewKeyColumns)
                cells << QString();
            EXPECT_EQ(cells.mid(0, ReviewKeyColumns), offeredCells(i).mid(0, ReviewKeyColumns));
        }
        const CheckedDecisions checked = checkDecisions(sampleOffer().rows, file);
        EXPECT_TRUE(checked.problems.isEmpty()) << checked.problems.join(u'\n').toStdString();
        EXPECT_EQ(checked.decisions.size(), 3);
        EXPECT_EQ(file.fileSha256.size(), 64);
        // Only the workbook carries the review's ID and rows digest; a CSV has no place for them,
        // so its reviewId reads back empty.
        if (QLatin1String(name).endsWith(QLatin1String(".xlsx"))) {
            EXPECT_EQ(file.reviewId, 42);
            EXPECT_EQ(file.reviewRowsSha256, sampleInfo().rowsSha256);
        } else {
            EXPECT_FALSE(file.reviewId);
        }
    }
    // A workbook larger than a sheet is not written at all.
    const QString tooBig = dir.filePath(QStringLiteral("big.xlsx"));
    // Three offered rows with room for only two on a sheet make the write throw, and the check
    // below shows that nothing is left at the path.
    EXPECT_THROW(writeReviewFile(tooBig, sampleInfo(), sampleOffer(), 2), RunError);
    EXPECT_FALSE(QFile::exists(tooBig));
}

TEST(ReviewFile, EachWrongRowIsNamed) {
    const QList<ReviewRow> offered = sampleOffer().rows;
    // A row as offered except for the user name, marked Keep so that only the changed name can be
    // reported.
    QStringList renamed = offeredCells(0, QStringLiteral("Keep"));
    renamed[1] = QStringLiteral("Someone else");
    QStringList recounted = offeredCells(2);
    // Column 6 holds the resource count; text that is no number must be reported as a change.
    recounted[6] = QStringLiteral("one");
    struct Case {
        const char* name;
        QList<QStringList> rows;
        QString problem; // empty: accepted
    };
    // In the accepted case, decisions are trimmed and matched in any case, the all-blank row
    // yields nothing, and the second offered row, left out, counts once as missing.
    const Case cases[] = {
        {"decisions in any case, blank rows skipped, rows left out",
         {offeredCells(0, QStringLiteral(" rEvOkE "), QStringLiteral(" gone ")),
          {QString(), QString()},
          offeredCells(2, QStringLiteral("KEEP"))},
         {}},
        {"a changed name",
         {renamed},
         QStringLiteral("row 2: UserName changed from what was offered")},
        {"a count that is no number", {recounted}, QStringLiteral("row 2: Resources changed")},
        {"an unknown decision",
         {offeredCells(1, QStringLiteral("Remove"))},
         QStringLiteral("row 2: the Decision \"Remove\" is not Keep, Revoke or empty")},
        {"a duplicate",
         {offeredCells(0), offeredCells(1), offeredCells(0, QStringLiteral("Keep"))},
         QStringLiteral("row 4: it repeats row 2")},
        {"a row not offered",
         {{QStringLiteral("JSMITH"), QStringLiteral("Jane, \"JS\" Smith"), QStringLiteral("AP"),
           QStringLiteral("Accounts Payable"), QStringLiteral("MANAGER")}},
         QStringLiteral("row 2: user JSMITH, application AP, group MANAGER was not offered")},
        {"a tenth column",
         {offeredCells(0) << QStringLiteral("extra")},
         QStringLiteral("row 2: it has more than the 9 columns")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is checked against the same three offered rows; the first file row is numbered
        // 2, so problems start at "row 2".
        const CheckedDecisions checked = checkDecisions(offered, fileOf(c.rows));
        if (c.problem.isEmpty()) {
            EXPECT_TRUE(checked.problems.isEmpty()) << checked.problems.join(u'\n').toStdString();
            ASSERT_EQ(checked.decisions.size(), 2);
            // rowNo is the offered row's 1-based position (1 and 3 here), not the row number
            // within the file.
            EXPECT_EQ(checked.decisions[0].rowNo, 1);
            EXPECT_EQ(checked.decisions[0].decision, Decision::Revoke);
            EXPECT_EQ(checked.decisions[0].comment, QStringLiteral("gone"));
            EXPECT_EQ(checked.decisions[1].rowNo, 3);
            EXPECT_EQ(checked.decisions[1].decision, Decision::Keep);
            EXPECT_EQ(checked.missing, 1);
        } else {
            ASSERT_EQ(checked.problems.size(), 1);
            // Only the start of the message is compared, so text added after the row and reason
            // does not break the case.
            EXPECT_TRUE(checked.problems[0].startsWith(c.problem))
                << checked.problems[0].toStdString();
        }
    }
}

// The review CSV goes to a reviewer's spreadsheet: a name it would run as a
// formula is written guarded, and reads back as the name.
TEST(ReviewFile, CsvGuardsFormulasAndReadsThemBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("review.csv"));
    writeReviewFile(path, sampleInfo(), sampleOffer(), 1000);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // The cell beginning with "=" is the second column, so it follows a comma; it must be written
    // with a leading apostrophe, and never bare.
    EXPECT_TRUE(bytes.contains(",'=cmd|")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains(",=cmd|"));
    // The third data row's user name reads back without the apostrophe the CSV writer put in front
    // of it.
    EXPECT_EQ(readFilledFile(path, 1 << 20).rows.value(2).cells.value(1),
              QStringLiteral("=cmd|' /C calc'!A0"));
}

// A hostile file costs what its rows hold: blank lines are skipped, reading
// stops past the rows a review can hold, and only the first problems are named.
TEST(ReviewFile, HugeAndWrongFilesAreReadWithinBounds) {
    QTemporaryDir dir;
    // Every file starts with the captions from reviewColumns, so only the body differs between
    // cases.
    const QString header = reviewColumns().join(u',') + QStringLiteral("\n");
    const auto write = [&](const char* name, const QByteArray& body) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(header.toUtf8() + body);
        return path;
    };
    // Two million empty lines and one line of nothing but commas must yield neither a row nor a
    // problem.
    const FilledFile blanks =
        readFilledFile(write("blank.csv", QByteArray("\n").repeated(2'000'000) + ",,\n"), 1 << 28);
    EXPECT_TRUE(blanks.rows.isEmpty());
    EXPECT_TRUE(blanks.problems.isEmpty()) << blanks.problems.join(u'\n').toStdString();

    // Ten more one-cell rows than a review can hold: reading keeps exactly MaxReviewFileRows and
    // reports the overflow once, giving the limit as 1048575 rows.
    const FilledFile many = readFilledFile(
        write("many.csv", QByteArray("a\n").repeated(MaxReviewFileRows + 10)), 1 << 28);
    EXPECT_EQ(many.rows.size(), MaxReviewFileRows);
    ASSERT_EQ(many.problems.size(), 1);
    EXPECT_TRUE(many.problems[0].contains(QStringLiteral("more than 1048575 rows")));

    // 200 rows, each wrong; MaxListedProblems of them are named, then one summary line, and since
    // 150 rows are summed up, 50 are named.
    FilledFile wrong;
    for (int i = 0; i < 200; ++i)
        wrong.rows << FilledFile::Row{i + 2, {QStringLiteral("a")}};
    const CheckedDecisions checked = checkDecisions(sampleOffer().rows, wrong);
    ASSERT_EQ(checked.problems.size(), MaxListedProblems + 1);
    EXPECT_TRUE(checked.problems[0].startsWith(QStringLiteral("row 2: ")));
    EXPECT_EQ(checked.problems.last(), QStringLiteral("and 150 more rows with problems"));
}

// Each part of a workbook as XML elements (tag, attributes, text), by part.
QJsonObject workbookParts(const QString& path) {
    // The same reader script as the report sheet test runs here, but the whole object of parts is
    // returned for the test to search.
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(QUORVANE_WORKBOOK_READER), path, QStringLiteral("--parts")});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
        ADD_FAILURE() << reader.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

// The reviewer prints the workbook: every sheet goes on landscape pages one
// page wide, its captions on each page, the review and company above and the
// page number below; resources beyond a sheet go on to further sheets.
TEST(ReviewFile, EverySheetPrintsAndResourcesGoOnToMoreSheets) {
    OfferedRights offer = sampleOffer();
    // Adding two resources to the second row makes 2 + 2 + 1 = 5; with 3 rows a sheet, the first
    // Resources sheet takes captions plus three and the next takes captions plus two.
    offer.resources[1] = {{QStringLiteral("ZZ1"), QStringLiteral("One")},
                          {QStringLiteral("ZZ2"), QStringLiteral("Two")}};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("review.xlsx"));
    writeReviewFile(path, sampleInfo(), offer, 3); // 5 resources, 3 rows a sheet

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    platform::xlsx::Reader reader(file.readAll());
    EXPECT_EQ(reader.sheetNames(),
              (QStringList{QStringLiteral("Review"), QStringLiteral("Resources"),
                           QStringLiteral("Resources 2"), QStringLiteral("About")}));
    // Sheet indexes start at 0, so 1 and 2 are the two Resources sheets.
    EXPECT_EQ(reader.rows(1).size(), 4); // captions and three resources
    EXPECT_EQ(reader.rows(2).size(), 3);
    // The fourth cell of the last row on the second Resources sheet is the resource ID of the
    // third offered row.
    EXPECT_EQ(reader.rows(2).last().cells.value(3), QStringLiteral("GL4000"));
    // The extra sheets must not stop the Review sheet and its review ID from being read back.
    const FilledFile read = readFilledFile(path, 1 << 20);
    EXPECT_TRUE(read.problems.isEmpty()) << read.problems.join(u'\n').toStdString();
    EXPECT_EQ(read.reviewId, 42);

    const QJsonObject parts = workbookParts(path);
    // The expected paperSize follows the platform's paper: "1" when it is Letter, "9" otherwise.
    const QString paper = platform::paperSizeOf() == platform::PaperSize::Letter
                              ? QStringLiteral("1")
                              : QStringLiteral("9");
    // Sheets 1 to 4, the About sheet included, must each carry the same print set-up.
    for (int sheet = 1; sheet <= 4; ++sheet) {
        SCOPED_TRACE(sheet);
        QJsonObject byTag;
        for (const QJsonValue& element :
             parts[QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet)].toArray())
            if (!byTag.contains(element[u"tag"].toString()))
                byTag[element[u"tag"].toString()] = element.toObject();
        EXPECT_EQ(byTag[u"pageSetup"][u"attrs"][u"orientation"], QStringLiteral("landscape"));
        EXPECT_EQ(byTag[u"pageSetup"][u"attrs"][u"paperSize"], paper);
        EXPECT_EQ(byTag[u"pageSetUpPr"][u"attrs"][u"fitToPage"], QStringLiteral("1"));
        // &L&B opens the left header section in bold; the right section, after &R, shows the
        // company ID.
        EXPECT_TRUE(byTag[u"oddHeader"][u"text"].toString().startsWith(
            QStringLiteral("&L&BAccess review 42: ")));
        EXPECT_TRUE(byTag[u"oddHeader"][u"text"].toString().endsWith(QStringLiteral("&RSAMLTD")));
        EXPECT_TRUE(
            byTag[u"oddFooter"][u"text"].toString().endsWith(QStringLiteral("&RPage &P of &N")));
    }
    // The captions' row repeats on the pages of the three list sheets.
    int printTitles = 0;
    // _xlnm.Print_Titles is the workbook-level defined name for the rows repeated at the top of
    // each printed page; each one found is counted.
    for (const QJsonValue& element : parts[u"xl/workbook.xml"].toArray())
        if (element[u"tag"] == QStringLiteral("definedName") &&
            element[u"attrs"][u"name"] == QStringLiteral("_xlnm.Print_Titles"))
            ++printTitles;
    EXPECT_EQ(printTitles, 4);
}

// A review's file takes its name only when placed (after the review is
// recorded); one never placed goes, and what a start that was killed left is
// removed by the next start into the folder, not what a running one writes.
TEST(StagedReviewFile, TakesItsNameOnlyWhenPlaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("review.xlsx"));
    // ASSERT_TRUE may only be used in a function returning void, which this lambda is.
    const auto write = [](const QString& file, const QByteArray& content) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
    };
    QString staged;
    {
        // The staged path differs from the target, its file name begins with a dot, and it ends
        // with the target's own name.
        history::StagedReviewFile file(path);
        staged = file.writePath();
        EXPECT_NE(staged, path);
        EXPECT_TRUE(QFileInfo(staged).fileName().startsWith(QLatin1Char('.')));
        EXPECT_TRUE(staged.endsWith(QStringLiteral("review.xlsx")));
        write(staged, "cut short");
    }
    // Leaving the scope without place() removes the staged file and creates nothing at the target
    // path.
    EXPECT_FALSE(QFile::exists(staged));
    EXPECT_FALSE(QFile::exists(path));

    // The child exits at once and is reaped by waitpid, so its process ID names a process that no
    // longer runs.
    const pid_t ended = ::fork(); // a process that has ended, as a killed start has
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    // The staging prefix holds a process ID: the ended child's ID stands for a killed start, and
    // the test process's parent, which is alive, stands for one still writing.
    const QString killed =
        dir.filePath(history::StagedReviewFile::stagingPrefix(ended) + QStringLiteral("old.xlsx"));
    const QString running = dir.filePath(history::StagedReviewFile::stagingPrefix(::getppid()) +
                                         QStringLiteral("other.xlsx"));
    write(killed, "left by a kill");
    write(running, "being written");
    {
        // Making a new staged file clears the folder of staged files whose process has ended and
        // leaves those of a live process.
        history::StagedReviewFile file(path);
        EXPECT_FALSE(QFile::exists(killed));
        EXPECT_TRUE(QFile::exists(running));
        write(file.writePath(), "the review");
        // Writing the staged file does not create the target; only place() gives the content its
        // name.
        EXPECT_FALSE(QFile::exists(path));
        file.place();
    }
    QFile placed(path);
    ASSERT_TRUE(placed.open(QIODevice::ReadOnly));
    EXPECT_EQ(placed.readAll(), QByteArray("the review"));
    // Standard output is written straight.
    EXPECT_EQ(history::StagedReviewFile(QStringLiteral("-")).writePath(), QStringLiteral("-"));
}
