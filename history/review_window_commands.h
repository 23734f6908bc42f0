#pragma once

#include "history/review_campaign.h"

#include <QList>
#include <QString>
#include <optional>

// The access review window's commands, without widgets, over the history of
// the settings and the signed-on company. Each is traced and runs its work as
// steps under the standard error handling; a step answered with Abort leaves
// the command and the result says nothing was done.
namespace modHistory {

// The reviews kept, oldest first; empty when the history cannot be read.
QList<history::ReviewInfo> ListReviews();

// Starts a review of range and writes its file at path; nullopt when none
// was started.
std::optional<history::ReviewInfo> StartReview(const history::ReviewRange& range,
                                               const QString& reviewer, const QString& path);

// Reads the filled file at path and keeps its decisions: the result says
// whether it was refused (and why) or recorded. nullopt when it could not be
// read or recorded.
std::optional<history::DecisionsImport> ImportReviewDecisions(const QString& path);

// What applying review would remove, with those already gone. The review
// must be of the signed-on company, and the signed-on user must be allowed to
// change authorisations; nullopt when that is not so (the user was told) or
// the rows could not be read.
std::optional<QList<history::PlannedRevocation>>
PlannedRevocations(const history::ReviewInfo& review);

// Applies review, with a snapshot of its range before and after; nullopt
// when it was not applied. The matrix is read again for the snapshots, which
// empties the security table: the window shows it again afterwards.
std::optional<history::AppliedReview> ApplyReview(const history::ReviewInfo& review);

} // namespace modHistory
