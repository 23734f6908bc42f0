#pragma once

#include "history/review_rows.h"
#include "history/review_store.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The file a reviewer fills in, and reading it back. The first sheet (or the
// CSV) has the columns UserID, UserName, AppID, AppName, SecGrpID,
// SecGrpName, Resources, Decision, Comment and a row per authorisation
// offered. In the workbook the first seven are locked (the sheet is protected
// without a password), Decision offers Keep and Revoke, a second sheet lists
// each row's resources and a third names the review.
namespace history {

// The rows a filled file may hold, as a worksheet does, and the problems
// named of one before the rest are only counted.
inline constexpr int MaxReviewFileRows = 1'048'575;
inline constexpr int MaxListedProblems = 50;

// The first row's captions, in order.
const QStringList& reviewColumns();
inline constexpr int ReviewKeyColumns = 7; // UserID to Resources

// A workbook named .csv (any case), or "-", is written as CSV.
bool isCsvName(const QString& path);

// Writes the review's file; a RunError when it cannot be written (nothing is
// left at path then). A workbook's sheets hold at most rowLimit rows each.
void writeReviewFile(const QString& path, const ReviewInfo& info, const OfferedRights& offered,
                     int rowLimit);

// A filled file as read: its data rows (the captions' row left out) with
// their row numbers, the review it names (a workbook only), and the SHA-256 of
// its bytes.
struct FilledFile {
    struct Row {
        int number = 0; // the sheet's row or the CSV's record line, from 1
        QStringList cells;
    };
    QList<Row> rows;
    std::optional<qint64> reviewId;
    QString reviewRowsSha256; // as the workbook states it
    QString fileSha256;
    QStringList problems; // what makes it unreadable as a review file
};

// Reads a workbook or a CSV (by its content, not its name), at most maxBytes.
// Blank rows are left out; a file of more than MaxReviewFileRows rows is read
// up to there, with a problem.
// A file that cannot be read at all is a RunError naming it; one that is read
// but is not laid out as a review file comes back with problems.
FilledFile readFilledFile(const QString& path, qint64 maxBytes);

// The decisions of a filled file against the rows offered. Every row must be
// one offered, with its key columns as offered, at most once; a Decision is
// Keep, Revoke or empty in any case. problems name each row that is not so;
// decisions are meant to be kept only when there are none. Past
// MaxListedProblems, one last problem counts the rest.
struct CheckedDecisions {
    QList<ReviewDecision> decisions; // one per row of the file that was offered
    QStringList problems;
    int missing = 0; // rows offered that the file does not hold
};
CheckedDecisions checkDecisions(const QList<ReviewRow>& offered, const FilledFile& file);

} // namespace history
