/*
 * Runs an access review's three steps against a ReviewStore and the signed-on company. startReview
 * reads the offered rights, then records the review through ReviewStore::start, writing the file
 * to a staging path from inside its callback and placing it only after the record is made.
 * importDecisions settles which review a filled file belongs to, checks it with checkDecisions and
 * records the decisions. applyReview works in phases: it records a pending application with the
 * rows present at that moment, removes the Revoke rows, then records the outcomes, so a run cut
 * short can be finished by the next. A RunError caught and rethrown here keeps its number and
 * gains a description of what was done.
 */
#include "history/review_campaign.h"

#include "history/review_rows.h"
#include "history/staged_review_file.h"
#include "platform/accpac/auth_maintenance.h"
#include "platform/machine.h"
#include "platform/run_error.h"
#include "security/accpac_connection.h"
#include "security/retrieval_service.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <algorithm>

namespace history {

namespace {

// The pause between tries while the company is locked; the total wait is capped by
// security::retrieval::CompanyLockWaitMs, not by a count of tries.
constexpr int LockRetryEveryMs = 250;

// The latest review that offered every row of the file; failing that, the
// latest that offered its first row, so that what is wrong with the rest can
// be named.
std::optional<qint64> reviewOfRows(ReviewStore& reviews, const FilledFile& file) {
    // Keys are user, application and group, the file's columns 0, 2 and 4; blank rows give no key,
    // so a file of only blank rows matches no review.
    QList<QStringList> keys;
    for (const FilledFile::Row& row : file.rows)
        if (!row.cells.join(QString()).trimmed().isEmpty())
            keys << QStringList{row.cells.value(0), row.cells.value(2), row.cells.value(4)};
    if (keys.isEmpty())
        return std::nullopt;
    std::optional<qint64> offeredFirst;
    const QList<ReviewInfo> all = reviews.list();
    // Walks reviews.list() from its end backwards, loading each review's rows, until one holds
    // every key. offeredFirst keeps the first review met that holds the first non-blank row's key,
    // returned when none holds them all.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        QSet<QStringList> offered;
        for (const ReviewRow& r : reviews.rows(it->id))
            offered.insert({r.userId, r.appId, r.groupId});
        if (std::all_of(keys.cbegin(), keys.cend(),
                        [&](const QStringList& key) { return offered.contains(key); }))
            return it->id;
        if (!offeredFirst && offered.contains(keys.first()))
            offeredFirst = it->id;
    }
    return offeredFirst;
}

// A lock another program holds on the company passes; the removal waits for
// it as long as the sign-on would. The transaction rolled back, so trying
// again removes nothing twice.
QList<bool> revokeWaitingOutALock(accpac::AuthMaintenance& maintenance,
                                  const QList<std::pair<QString, accpac::Authorisation>>& list) {
    QElapsedTimer waiting;
    waiting.start();
    // Only err::DatabaseLocked is retried, and only while less than the lock wait has passed; any
    // other error, or a lock outlasting the wait, is rethrown unchanged. If the wait were 1000 ms,
    // tries would come about every 250 ms and the lock error after about a second would be thrown.
    for (;;) {
        try {
            return maintenance.revoke(list);
        } catch (const RunError& error) {
            if (error.number() != err::DatabaseLocked ||
                waiting.elapsed() >= security::retrieval::CompanyLockWaitMs)
                throw;
        }
        QThread::msleep(LockRetryEveryMs);
    }
}

} // namespace

ReviewInfo startReview(ReviewStore& reviews, const ReviewRange& range, const QString& reviewer,
                       const QString& path, int rowLimit) {
    OfferedRights offered;
    try {
        // A read failure is rethrown before the store is touched, so no review exists for it.
        offered = readOfferedRights(range.fromUser, range.toUser, range.module);
    } catch (const RunError& error) {
        throw RunError(error.number(),
                       QStringLiteral("the authorisations could not be read; nothing was "
                                      "recorded: %1")
                           .arg(error.description()));
    }
    const accpac::Session& session = modACCPAC::connection().session;
    ReviewInfo info;
    info.companyId = session.companyId();
    info.companyName = session.companyName();
    info.companyDatabase = modACCPAC::companyDatabaseIdentity();
    info.fromUser = range.fromUser;
    info.toUser = range.toUser;
    info.module = range.module;
    info.startedBy = session.userId();
    info.reviewer = reviewer;
    // Held in an optional so its construction can fail inside the try below while it stays
    // reachable for place() afterwards.
    std::optional<StagedReviewFile> file;
    try {
        file.emplace(path);
        // The callback receives the review as started, so the file can carry its ID and rows hash;
        // a write failure thrown there reaches the catch below with the not-started message.
        reviews.start(info, offered.rows, [&](const ReviewInfo& started) {
            writeReviewFile(file->writePath(), started, offered, rowLimit);
        });
    } catch (const RunError& error) {
        throw RunError(error.number(),
                       QStringLiteral("the review was not started: %1").arg(error.description()));
    }
    try {
        // Placing comes after the record, so its failure message names a review that now exists
        // without its file at path.
        file->place();
    } catch (const RunError& error) {
        throw RunError(error.number(),
                       QStringLiteral("review %1 was recorded, but its file could not be put in "
                                      "place: %2")
                           .arg(info.id)
                           .arg(error.description()));
    }
    return info;
}

FilledFile readReviewFile(const QString& path) {
    return readFilledFile(path, MaxReviewFileBytes);
}

DecisionsImport importDecisions(ReviewStore& reviews, const QString& path, const FilledFile& file,
                                std::optional<qint64> givenReview,
                                const std::optional<QString>& reviewer,
                                const QString& historyName) {
    DecisionsImport result;
    result.problems = file.problems;
    // Problems found while reading refuse the import at once; nothing is looked up or recorded.
    if (result.refused())
        return result;
    // The review the file names; a CSV names none, so it is the one given,
    // else the latest that offered its first row.
    std::optional<qint64> id = file.reviewId;
    // A review given by the caller must agree with the one the file names; when the file names
    // none, the given one is used.
    if (givenReview) {
        if (id && *id != *givenReview) {
            result.problems << QStringLiteral("it is the file of review %1, not of review %2")
                                   .arg(*id)
                                   .arg(*givenReview);
            return result;
        }
        id = givenReview;
    }
    if (!id)
        id = reviewOfRows(reviews, file);
    if (!id) {
        result.problems << QStringLiteral("it belongs to no review in %1; name one with --review "
                                          "ID")
                               .arg(historyName);
        return result;
    }
    // A review ID the store does not hold is thrown as ItemNotFound rather than listed as a
    // problem.
    const std::optional<ReviewInfo> info = reviews.find(*id);
    if (!info)
        throw RunError(err::ItemNotFound,
                       QStringLiteral("there is no review %1 in %2").arg(*id).arg(historyName));
    result.review = *info;
    // Only a file that names its review, which only a workbook with an About sheet can do, is
    // checked against the rows hash the review recorded; a CSV file skips this.
    if (file.reviewId && file.reviewRowsSha256 != info->rowsSha256) {
        result.problems << QStringLiteral("it names review %1, but not the rows review %1 of %2 "
                                          "offered: it is the file of another review or another "
                                          "history")
                               .arg(*id)
                               .arg(historyName);
        return result;
    }
    // Any problem in the rows refuses the whole file; checkDecisions' problems replace the read
    // problems, which are empty by now.
    const CheckedDecisions checked = checkDecisions(reviews.rows(info->id), file);
    if (!checked.problems.isEmpty()) {
        result.problems = checked.problems;
        return result;
    }
    result.record.reviewer = reviewer ? *reviewer : info->reviewer;
    result.record.importedBy = platform::machine::userName();
    result.record.fileName = QFileInfo(path).fileName();
    result.record.fileSha256 = file.fileSha256;
    try {
        // The decisions are recorded only once every check has passed; a store failure is rethrown
        // saying nothing was recorded.
        reviews.recordImport(info->id, result.record, checked.decisions);
    } catch (const RunError& error) {
        throw RunError(error.number(),
                       QStringLiteral("nothing was recorded: %1").arg(error.description()));
    }
    for (const ReviewDecision& d : checked.decisions) {
        result.kept += d.decision == Decision::Keep;
        result.revoked += d.decision == Decision::Revoke;
    }
    // Rows not reviewed are the review's rows minus those kept or revoked, so missing rows and
    // rows with an empty Decision both count. Example: 10 rows offered, 8 in the file with 3 Keep,
    // 2 Revoke and 3 empty give notReviewed 5 and missing 2.
    result.notReviewed = int(info->rowCount) - result.kept - result.revoked;
    result.missing = checked.missing;
    // Read again so the result shows the review as the store holds it after this import.
    if (const std::optional<ReviewInfo> now = reviews.find(info->id))
        result.review = *now;
    return result;
}

QList<PlannedRevocation> plannedRevocations(ReviewStore& reviews, const ReviewInfo& review,
                                            accpac::AuthMaintenance& maintenance) {
    QList<PlannedRevocation> planned;
    // Each Revoke row costs one authorisations() call for its user; present is whether that user
    // still holds the row's application and group.
    for (const DecidedRow& row : reviews.decidedRows(review.id))
        if (row.decision == Decision::Revoke)
            planned.append(PlannedRevocation{
                row, maintenance.authorisations(row.row.userId)
                         .contains(accpac::Authorisation{row.row.appId, row.row.groupId})});
    return planned;
}

void requireReviewedCompany(const ReviewInfo& review) {
    const accpac::Session& session = modACCPAC::connection().session;
    // The database check follows the company ID check and applies only to reviews that recorded a
    // database identity; an empty one skips it.
    if (session.companyId() != review.companyId)
        throw RunError(err::InvalidEntry,
                       QStringLiteral("review %1 is of company %2, and the company signed on is "
                                      "%3")
                           .arg(review.id)
                           .arg(review.companyId, session.companyId()));
    const QString database = modACCPAC::companyDatabaseIdentity();
    if (!review.companyDatabase.isEmpty() && review.companyDatabase != database)
        throw RunError(err::InvalidEntry,
                       QStringLiteral("review %1 was started on the company database %2, and "
                                      "the company signed on is in %3; nothing was removed. "
                                      "Sign on to the database the review was started on")
                           .arg(review.id)
                           .arg(review.companyDatabase, database));
}

AppliedReview applyReview(ReviewStore& reviews, const ReviewInfo& review,
                          accpac::AuthMaintenance& maintenance,
                          const std::function<SnapshotInfo()>& keepSnapshot) {
    AppliedReview applied;
    std::optional<PendingApplication> pending = review.pending;
    // A first run keeps the before snapshot and the present flags, then asks the store to begin a
    // pending application; a run that finds one already pending finishes it with that
    // application's snapshot.
    if (!pending) {
        applied.before = keepSnapshot();
        QList<std::pair<int, bool>> wasPresent;
        for (const PlannedRevocation& p : plannedRevocations(reviews, review, maintenance))
            wasPresent.append({p.row.rowNo, p.present});
        PendingApplication begun;
        begun.importId = review.lastImport ? review.lastImport->id : 0;
        begun.startedBy = modACCPAC::connection().session.userId();
        begun.beforeSnapshot = applied.before.id;
        pending = reviews.beginApplication(review.id, begun, wasPresent);
        // nullopt from beginApplication means another run recorded this review as applied
        // meanwhile; nothing is removed.
        if (!pending) { // applied by another run meanwhile
            applied.recordedByAnother = true;
            return applied;
        }
        // A pending application whose snapshot is not the one just kept was begun by another run
        // first; this run finishes that one instead, and its own snapshot is not reported.
        if (pending->beforeSnapshot != applied.before.id)
            applied.finished = pending; // another run began first
    } else {
        applied.finished = pending;
    }
    // When finishing, only the snapshot ID in the pending record is known, so the rest of before
    // is cleared.
    if (applied.finished)
        applied.before = SnapshotInfo{};
    applied.before.id = pending->beforeSnapshot;
    // The decisions of the pending application: no import can come after it.
    QList<DecidedRow> revoked;
    // The Revoke rows are read from the store again, and presentWhenBegun gives the row numbers
    // present when the pending application began, whichever run began it.
    for (const DecidedRow& row : reviews.decidedRows(review.id))
        if (row.decision == Decision::Revoke)
            revoked << row;
    const QList<int> presentWhenBegun = reviews.presentWhenBegun(review.id);
    QList<std::pair<QString, accpac::Authorisation>> list;
    for (const DecidedRow& row : revoked)
        list.append({row.row.userId, accpac::Authorisation{row.row.appId, row.row.groupId}});
    // All rows go to one revoke call; removed[i] answers for revoked[i].
    QList<bool> removed;
    try {
        removed = revokeWaitingOutALock(maintenance, list);
    } catch (const RunError& error) {
        // The removal was rolled back: an application this run began is
        // forgotten, so that corrected decisions can still be imported. One
        // an earlier run began may have removed rows and stays pending.
        if (!applied.finished) {
            // A cancel failure is swallowed so that the removal's error, not the cancel's, is the
            // one reported.
            try {
                reviews.cancelApplication(review.id, pending->beforeSnapshot);
            } catch (const RunError&) {
                // It stays pending; the next apply finishes it.
            }
        }
        throw RunError(error.number(),
                       QStringLiteral("nothing was removed: %1 (snapshot %2 was kept before)")
                           .arg(error.description())
                           .arg(applied.before.id));
    }
    QList<std::pair<int, Outcome>> outcomes;
    // value(i) gives false past the end of removed. Example: a row present when a cut-short run
    // began and already removed by it comes back false from revoke yet counts as Removed; a row
    // absent at the beginning and not removed now counts as AlreadyGone.
    for (qsizetype i = 0; i < revoked.size(); ++i) {
        // A row that was there when the application began and is gone now
        // was removed by it, in this run or in the one cut short.
        const Outcome outcome = removed.value(i) || presentWhenBegun.contains(revoked[i].rowNo)
                                    ? Outcome::Removed
                                    : Outcome::AlreadyGone;
        applied.removed += outcome == Outcome::Removed;
        applied.alreadyGone += outcome == Outcome::AlreadyGone;
        applied.outcomes.append({revoked[i], outcome});
        outcomes.append({revoked[i].rowNo, outcome});
    }
    try {
        // This snapshot is taken inside the try, so its failure is also rethrown with the
        // not-marked-applied message. false from recordApplication means another run recorded the
        // application first.
        applied.after = keepSnapshot();
        ReviewApplication application;
        application.importId = pending->importId;
        application.appliedBy = modACCPAC::connection().session.userId();
        application.beforeSnapshot = pending->beforeSnapshot;
        application.afterSnapshot = applied.after.id;
        applied.recordedByAnother = !reviews.recordApplication(review.id, application, outcomes);
    } catch (const RunError& error) {
        throw RunError(error.number(),
                       QStringLiteral("the authorisations marked Revoke in review %1 were "
                                      "removed, but the review could not be marked applied: %2. "
                                      "Apply it again to record it: nothing more will be removed")
                           .arg(review.id)
                           .arg(error.description()));
    }
    return applied;
}

QString revocationText(const ReviewRow& r) {
    // All five values are filled in one arg call, so a value containing %-markers is not
    // substituted again.
    return QStringLiteral("%1 (%2), %3 %4 (%5)")
        .arg(r.userId, r.userName, r.appId, r.groupId, r.groupName);
}

} // namespace history
