#pragma once

#include "history/review_file.h"
#include "history/review_store.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace accpac {
class AuthMaintenance;
}

// The steps of an access review, without a window or a command line: start
// (offer the authorisations and record the review), import (check a filled
// file and keep its decisions) and apply (remove what was marked Revoke).
// quorvane-report and the main window run the same steps and say the same
// things; each failure is a RunError whose description says what was, and
// what was not, done.
namespace history {

// A filled review file is read whole: far more than a review of every user.
inline constexpr qint64 MaxReviewFileBytes = qint64(256) << 20;

struct ReviewRange {
    QString fromUser;
    QString toUser;
    QString module; // "All" or an application code
};

// Reads the signed-on company's authorisations in range, records the review
// (started by the signed-on user, for reviewer) and writes its file at path,
// CSV when the name says so. Nothing is recorded when the file cannot be
// written. The session, the views and the module catalogue must be open.
ReviewInfo startReview(ReviewStore& reviews, const ReviewRange& range, const QString& reviewer,
                       const QString& path, int rowLimit);

// A filled review file as read for importing; a file that cannot be read at
// all is a RunError naming it.
FilledFile readReviewFile(const QString& path);

// What importing a filled file came to: refused with problems (nothing was
// recorded), or recorded as record.
struct DecisionsImport {
    QStringList problems;
    ReviewInfo review; // the review the file belongs to, once known
    ReviewImport record;
    int kept = 0;
    int revoked = 0;
    int notReviewed = 0;
    int missing = 0; // rows offered that the file does not hold
    bool refused() const { return !problems.isEmpty(); }
};

// Checks file (read from path) against the review it belongs to and keeps its
// decisions. The review is the one given, else the one a workbook names, else
// the latest that offered the file's rows. reviewer overrides the review's.
// historyName names the history in the problems. A review the file names
// that the history lacks, or a failure to record, is a RunError.
DecisionsImport importDecisions(ReviewStore& reviews, const QString& path, const FilledFile& file,
                                std::optional<qint64> givenReview,
                                const std::optional<QString>& reviewer, const QString& historyName);

// A row marked Revoke, and whether its authorisation is still there.
struct PlannedRevocation {
    DecidedRow row;
    bool present = false;
};

// The rows of the latest import marked Revoke, as they stand in the company.
QList<PlannedRevocation> plannedRevocations(ReviewStore& reviews, const ReviewInfo& review,
                                            accpac::AuthMaintenance& maintenance);

// Whether review may change the signed-on company: the same company ID and,
// for a review that recorded it, the same company database. A RunError
// (err::InvalidEntry) that says why not; nothing has been changed then.
void requireReviewedCompany(const ReviewInfo& review);

struct AppliedReview {
    SnapshotInfo before; // only its ID when an earlier run kept it
    SnapshotInfo after;
    QList<std::pair<DecidedRow, Outcome>> outcomes; // each row marked Revoke
    int removed = 0;
    int alreadyGone = 0;
    // Another run applied the review meanwhile; its record stands.
    bool recordedByAnother = false;
    // The application an earlier run began and did not finish, finished now.
    std::optional<PendingApplication> finished;
};

// Applies the latest import of review (not yet applied): keeps a snapshot with
// keepSnapshot, records the application as pending (the decisions and that
// snapshot), removes every authorisation marked Revoke in one transaction
// (waiting for a company another program holds locked as the sign-on does),
// keeps another snapshot and records it all. A review with a pending
// application has it finished instead: its decisions are applied again, and a
// row that was there when it began counts as removed. A failure to remove is
// a RunError that says nothing was removed (err::DatabaseLocked while the lock
// outlasts the wait); a failure after that says the review is not marked
// applied. What keepSnapshot throws passes through as it is.
AppliedReview applyReview(ReviewStore& reviews, const ReviewInfo& review,
                          accpac::AuthMaintenance& maintenance,
                          const std::function<SnapshotInfo()>& keepSnapshot);

// One row as the lists of removals show it: user (name), application group (name).
QString revocationText(const ReviewRow& row);

} // namespace history
