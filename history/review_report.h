#pragma once

#include "history/review_store.h"

#include <QList>
#include <QString>

class MemoryTable;

// What an access review decided and what applying it did, for the audit file:
// a row per authorisation offered with its decision, comment and outcome, and
// the review's facts (reviewer, import, application and the snapshots taken
// before and after) on every row, so that each row stands alone.
namespace history {

// Where the review's own facts go: on every row, or in a title (printed
// pages) and then left out of the rows.
enum class ReviewFacts { OnEveryRow, InTitle };

// Defines and fills table: UserID, UserName, AppID, AppName, SecGrpID,
// SecGrpName, Resources, Decision, Comment, Outcome and, on every row,
// Review, Reviewer, Imported, FileSHA256, Applied, AppliedBy, SnapshotBefore,
// SnapshotAfter.
void fillReviewReportTable(const ReviewInfo& info, const QList<DecidedRow>& rows,
                           MemoryTable& table, ReviewFacts facts = ReviewFacts::OnEveryRow);

// The table as a printable workbook, the review's standing in its heading.
void writeReviewReportWorkbook(const QString& path, const ReviewInfo& info,
                               const MemoryTable& table, bool replaceExisting);

} // namespace history
