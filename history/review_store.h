#pragma once

#include "history/history_store.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// Access reviews in the history database: the authorisations offered to a
// reviewer, each import of the reviewer's decisions, and what applying the
// revocations did. Kept beside the snapshots, in the same database and
// transactions as they are; nothing of a review is ever changed once written,
// a new import only adds a newer set of decisions.
namespace history {

// One authorisation offered for review: a user's security group of an
// application, with the number of resources the group grants.
struct ReviewRow {
    QString userId;
    QString userName;
    QString appId;
    QString appName;
    QString groupId;
    QString groupName;
    int resources = 0;

    bool operator==(const ReviewRow&) const = default;
    // The authorisation itself: user, application and group.
    bool sameAuthorisation(const ReviewRow& o) const {
        return userId == o.userId && appId == o.appId && groupId == o.groupId;
    }
};

// The SHA-256 of the rows in their order, in lower-case hex: each row's six
// texts and its number of resources (as decimal text), each as its UTF-8
// length (4 bytes, little-endian) and its UTF-8 bytes.
QString reviewRowsSha256(const QList<ReviewRow>& rows);

enum class Decision { None, Keep, Revoke };
// "", "Keep", "Revoke".
QString decisionText(Decision decision);
// Keep or Revoke in any case, or empty (not reviewed); nullopt for anything else.
std::optional<Decision> parseDecision(const QString& text);

struct ReviewImport {
    qint64 id = 0;
    QDateTime importedAt; // UTC
    QString reviewer;
    QString importedBy; // the login name
    QString fileName;
    QString fileSha256;
};

struct ReviewApplication {
    qint64 importId = 0; // the decisions that were applied
    QDateTime appliedAt; // UTC
    QString appliedBy;   // the ACCPAC user who applied them
    qint64 beforeSnapshot = 0;
    qint64 afterSnapshot = 0;
};

// An application recorded before the company is changed and not yet
// finished: the decisions it applies and the snapshot kept before.
struct PendingApplication {
    qint64 importId = 0;
    QDateTime startedAt; // UTC
    QString startedBy;   // the ACCPAC user who applies them
    qint64 beforeSnapshot = 0;
};

struct ReviewInfo {
    qint64 id = 0;
    QDateTime startedAt; // UTC
    QString companyId;
    QString companyName;
    // The company database it was started on (companyDatabaseIdentity());
    // empty for a review started by a version that did not record it.
    QString companyDatabase;
    QString fromUser;
    QString toUser;
    QString module;    // "All" or an application code
    QString startedBy; // the signed-on ACCPAC user
    QString reviewer;
    qint64 rowCount = 0;
    QString rowsSha256;

    // Where it stands, after the import whose decisions stand: the one
    // applied (or being applied), else the latest.
    qint64 kept = 0;
    qint64 revoked = 0;
    qint64 decided() const { return kept + revoked; }
    std::optional<ReviewImport> lastImport;
    std::optional<ReviewApplication> applied;
    std::optional<PendingApplication> pending;
};

// A decision of the reviewer on the row numbered rowNo (from 1, as offered).
struct ReviewDecision {
    int rowNo = 0;
    Decision decision = Decision::None;
    QString comment;
};

// What applying did to one revoked row.
enum class Outcome { Removed, AlreadyGone };
QString outcomeText(Outcome outcome);

// A row as offered, with its decision in the latest import and, once applied,
// what became of it.
struct DecidedRow {
    int rowNo = 0;
    ReviewRow row;
    Decision decision = Decision::None;
    QString comment;
    QString outcome; // "", "Removed" or "Already gone"
};

// Every failure is a RunError(DatabaseFailure), as for the snapshots.
class ReviewStore {
public:
    explicit ReviewStore(HistoryStore& store) : store_(store) {}

    // Records a new review with its rows in one transaction; sets info.id,
    // info.rowCount and info.rowsSha256 (and startedAt when not set).
    // beforeCommit, once they are set, writes what names the review (its
    // file): when it throws, nothing is recorded.
    qint64 start(ReviewInfo& info, const QList<ReviewRow>& rows,
                 const std::function<void(const ReviewInfo&)>& beforeCommit = {});
    // Oldest first.
    QList<ReviewInfo> list();
    std::optional<ReviewInfo> find(qint64 id);
    // The rows as offered, in their order.
    QList<ReviewRow> rows(qint64 id);
    // The latest review with imported decisions.
    std::optional<qint64> latestImported();

    // Keeps the decisions of one import; import.id and importedAt are set. A
    // review applied, or with an application pending, takes no more
    // decisions: a RunError.
    qint64 recordImport(qint64 reviewId, ReviewImport& import,
                        const QList<ReviewDecision>& decisions);
    // Every row with its decision in the import whose decisions stand (see
    // ReviewInfo) and its outcome.
    QList<DecidedRow> decidedRows(qint64 id);

    // Records, before the company is changed, that the decisions of import
    // pending.importId are being applied, with whether each row to revoke
    // (by row number) is there now. Returns the pending application as it
    // stands: this one, or one that another run recorded first. A RunError
    // (RecordConflict) when newer decisions were imported; nullopt when the
    // review was applied meanwhile.
    std::optional<PendingApplication>
    beginApplication(qint64 reviewId, const PendingApplication& pending,
                     const QList<std::pair<int, bool>>& wasPresent);
    // Forgets the pending application that began with beforeSnapshot, once
    // the company's change is known to have been rolled back.
    void cancelApplication(qint64 reviewId, qint64 beforeSnapshot);
    // The rows of the pending application that were there when it began.
    QList<int> presentWhenBegun(qint64 reviewId);
    // Records that the revocations were applied, with each revoked row's
    // outcome (by row number), and ends the pending application. False,
    // recording nothing, when the review had already been applied.
    bool recordApplication(qint64 reviewId, const ReviewApplication& application,
                           const QList<std::pair<int, Outcome>>& outcomes);

private:
    void requireReviews(const QString& doing) const;
    // A new review ID, never handed out before, even for a start that failed.
    qint64 reserveId(const QString& doing);
    // The import whose decisions stand; 0 when there is none.
    qint64 standingImport(qint64 id, const QString& doing);
    ReviewInfo infoFrom(const QSqlQuery& q);
    void addStanding(ReviewInfo& info);

    HistoryStore& store_;
};

} // namespace history
