// Review files: what is written is read back as offered, in a workbook and in
// CSV, and each way a filled file can be wrong is named with its row.

#include "history/review_file.h"
#include "history/staged_review_file.h"
#include "platform/run_error.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace history;

namespace {

OfferedRights sampleOffer() {
    OfferedRights offer;
    offer.rows = {
        {QStringLiteral("JSMITH"), QStringLiteral("Jane, \"JS\" Smith"), QStringLiteral("AP"),
         QStringLiteral("Accounts Payable"), QStringLiteral("CLERK"), QStringLiteral("AP clerk"),
         2},
        {QStringLiteral("JSMITH"), QStringLiteral("Jane, \"JS\" Smith"), QStringLiteral("ZZ"),
         QString(), QStringLiteral("GHOST"), QString(), 0},
        {QStringLiteral("TCLARK"), QStringLiteral("=cmd|' /C calc'!A0"), QStringLiteral("GL"),
         QStringLiteral("General Ledger"), QStringLiteral("POST"), QStringLiteral("Posting"), 1},
    };
    offer.resources = {{{QStringLiteral("AP1000"), QStringLiteral("Invoices")},
                        {QStringLiteral("AP2000"), QStringLiteral("Payments")}},
                       {},
                       {{QStringLiteral("GL4000"), QStringLiteral("Post batches")}}};
    return offer;
}

ReviewInfo sampleInfo() {
    ReviewInfo info;
    info.id = 42;
    info.companyId = QStringLiteral("SAMLTD");
    info.startedAt = QDateTime::currentDateTimeUtc();
    info.rowsSha256 = reviewRowsSha256(sampleOffer().rows);
    return info;
}

FilledFile fileOf(const QList<QStringList>& rows) {
    FilledFile file;
    int number = 1;
    for (const QStringList& cells : rows)
        file.rows << FilledFile::Row{++number, cells};
    return file;
}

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
        writeReviewFile(path, sampleInfo(), sampleOffer(), 1000);
        const FilledFile file = readFilledFile(path, 1 << 20);
        EXPECT_TRUE(file.problems.isEmpty()) << file.problems.join(u'\n').toStdString();
        ASSERT_EQ(file.rows.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(file.rows[i].number, i + 2);
            QStringList cells = file.rows[i].cells;
            while (cells.size() < ReviewKeyColumns)
                cells << QString();
            EXPECT_EQ(cells.mid(0, ReviewKeyColumns), offeredCells(i).mid(0, ReviewKeyColumns));
        }
        const CheckedDecisions checked = checkDecisions(sampleOffer().rows, file);
        EXPECT_TRUE(checked.problems.isEmpty()) << checked.problems.join(u'\n').toStdString();
        EXPECT_EQ(checked.decisions.size(), 3);
        EXPECT_EQ(file.fileSha256.size(), 64);
        if (QLatin1String(name).endsWith(QLatin1String(".xlsx"))) {
            EXPECT_EQ(file.reviewId, 42);
            EXPECT_EQ(file.reviewRowsSha256, sampleInfo().rowsSha256);
        } else {
            EXPECT_FALSE(file.reviewId);
        }
    }
    // A workbook larger than a sheet is not written at all.
    const QString tooBig = dir.filePath(QStringLiteral("big.xlsx"));
    EXPECT_THROW(writeReviewFile(tooBig, sampleInfo(), sampleOffer(), 2), RunError);
    EXPECT_FALSE(QFile::exists(tooBig));
}

TEST(ReviewFile, EachWrongRowIsNamed) {
    const QList<ReviewRow> offered = sampleOffer().rows;
    QStringList renamed = offeredCells(0, QStringLiteral("Keep"));
    renamed[1] = QStringLiteral("Someone else");
    QStringList recounted = offeredCells(2);
    recounted[6] = QStringLiteral("one");
    struct Case {
        const char* name;
        QList<QStringList> rows;
        QString problem; // empty: accepted
    };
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
        const CheckedDecisions checked = checkDecisions(offered, fileOf(c.rows));
        if (c.problem.isEmpty()) {
            EXPECT_TRUE(checked.problems.isEmpty()) << checked.problems.join(u'\n').toStdString();
            ASSERT_EQ(checked.decisions.size(), 2);
            EXPECT_EQ(checked.decisions[0].rowNo, 1);
            EXPECT_EQ(checked.decisions[0].decision, Decision::Revoke);
            EXPECT_EQ(checked.decisions[0].comment, QStringLiteral("gone"));
            EXPECT_EQ(checked.decisions[1].rowNo, 3);
            EXPECT_EQ(checked.decisions[1].decision, Decision::Keep);
            EXPECT_EQ(checked.missing, 1);
        } else {
            ASSERT_EQ(checked.problems.size(), 1);
            EXPECT_TRUE(checked.problems[0].startsWith(c.problem))
                << checked.problems[0].toStdString();
        }
    }
}

// A review's file takes its name only when placed (after the review is
// recorded); one never placed goes, and what a start that was killed left is
// removed by the next start into the folder, not what a running one writes.
TEST(StagedReviewFile, TakesItsNameOnlyWhenPlaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("review.xlsx"));
    const auto write = [](const QString& file, const QByteArray& content) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
    };
    QString staged;
    {
        history::StagedReviewFile file(path);
        staged = file.writePath();
        EXPECT_NE(staged, path);
        EXPECT_TRUE(QFileInfo(staged).fileName().startsWith(QLatin1Char('.')));
        EXPECT_TRUE(staged.endsWith(QStringLiteral("review.xlsx")));
        write(staged, "cut short");
    }
    EXPECT_FALSE(QFile::exists(staged));
    EXPECT_FALSE(QFile::exists(path));

    const pid_t ended = ::fork(); // a process that has ended, as a killed start has
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const QString killed =
        dir.filePath(history::StagedReviewFile::stagingPrefix(ended) + QStringLiteral("old.xlsx"));
    const QString running = dir.filePath(history::StagedReviewFile::stagingPrefix(::getppid()) +
                                         QStringLiteral("other.xlsx"));
    write(killed, "left by a kill");
    write(running, "being written");
    {
        history::StagedReviewFile file(path);
        EXPECT_FALSE(QFile::exists(killed));
        EXPECT_TRUE(QFile::exists(running));
        write(file.writePath(), "the review");
        EXPECT_FALSE(QFile::exists(path));
        file.place();
    }
    QFile placed(path);
    ASSERT_TRUE(placed.open(QIODevice::ReadOnly));
    EXPECT_EQ(placed.readAll(), QByteArray("the review"));
    // Standard output is written straight.
    EXPECT_EQ(history::StagedReviewFile(QStringLiteral("-")).writePath(), QStringLiteral("-"));
}
