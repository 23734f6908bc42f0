/*
 * Keeps access reviews in the history database through store_, running each change inside
 * store_.write. A review starts with its offered rows, numbered from 1, and a digest of them.
 * Every filled file read back is recorded as an import with its decisions. Applying goes through
 * beginApplication, which records a pending application and which rows were present, and then
 * either recordApplication, which stores the application and each row's outcome and clears the
 * pending one, or cancelApplication. The readers work from the standing import: the applied one,
 * else the pending one, else the latest. A history below version 3 holds no reviews, and version 3
 * has neither pending applications nor the company database.
 */
#include "history/review_store.h"

#include "platform/local_time.h"
#include "platform/run_error.h"
#include "platform/sha256.h"

#include <QSqlError>
#include <algorithm>

namespace history {

namespace {

// Each text goes in as its UTF-8 byte count, in four bytes with the lowest first, and then the
// bytes themselves, so "ab","c" and "a","bc" hash differently. A 300-byte text is prefixed with
// 0x2c 0x01 0x00 0x00.
void addText(platform::Sha256& hash, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const quint32 size = quint32(utf8.size());
    char length[4];
    for (int i = 0; i < 4; ++i)
        length[i] = char((size >> (8 * i)) & 0xff);
    hash.addData(QByteArrayView(length, 4));
    hash.addData(utf8);
}

// A version 3 history, read where it cannot be upgraded, has no database.
QString infoColumns(int version) {
    // Version 3 selects '' as the twelfth column, so infoFrom can read column 11 for either
    // version.
    return QStringLiteral("id, started_at, company_id, company_name, from_user, to_user, module, "
                          "started_by, reviewer, row_count, rows_sha256, %1")
        .arg(version >= 4 ? QStringLiteral("company_database") : QStringLiteral("''"));
}

// Where history_meta keeps the last review ID handed out.
const QString LastReviewId = QStringLiteral("last_review_id");

} // namespace

// The digest covers, for each row in order, its six texts and its resource count in decimal, each
// with a length prefix. Reordering the rows or changing any field changes the digest.
QString reviewRowsSha256(const QList<ReviewRow>& rows) {
    platform::Sha256 hash;
    for (const ReviewRow& r : rows) {
        for (const QString* text :
             {&r.userId, &r.userName, &r.appId, &r.appName, &r.groupId, &r.groupName})
            addText(hash, *text);
        addText(hash, QString::number(r.resources));
    }
    return hash.hexResult();
}

// None gives the empty string, which is also what parseDecision matches to read back None.
QString decisionText(Decision decision) {
    switch (decision) {
    case Decision::Keep:
        return QStringLiteral("Keep");
    case Decision::Revoke:
        return QStringLiteral("Revoke");
    case Decision::None:
        break;
    }
    return {};
}

std::optional<Decision> parseDecision(const QString& text) {
    // The match ignores case and surrounding spaces: " revoke " gives Revoke, "" gives None and
    // "Maybe" gives nullopt.
    const QString trimmed = text.trimmed();
    for (const Decision d : {Decision::None, Decision::Keep, Decision::Revoke})
        if (trimmed.compare(decisionText(d), Qt::CaseInsensitive) == 0)
            return d;
    return std::nullopt;
}

QString outcomeText(Outcome outcome) {
    // Any outcome other than Removed reads "Already gone".
    return outcome == Outcome::Removed ? QStringLiteral("Removed") : QStringLiteral("Already gone");
}

void ReviewStore::requireReviews(const QString& doing) const {
    if (store_.version() < 3)
        throw RunError(err::DatabaseFailure,
                       QStringLiteral("%1 failed: the history database %2 is of an earlier "
                                      "version and holds no reviews")
                           .arg(doing, store_.display()));
}

// Stores the review and its rows in one write. beforeCommit runs inside that write after every row
// is inserted, and it gets a copy of info carrying the new ID, row count and digest. info itself
// takes those values only once the write has returned.
qint64 ReviewStore::start(ReviewInfo& info, const QList<ReviewRow>& rows,
                          const std::function<void(const ReviewInfo&)>& beforeCommit) {
    const QString doing = QStringLiteral("Recording the review");
    if (!info.startedAt.isValid())
        info.startedAt = QDateTime::currentDateTimeUtc();
    const QString sha256 = reviewRowsSha256(rows);
    // The ID is taken in a transaction of its own: a start cut short after
    // its file was written leaves the ID used, never handed out again.
    const qint64 id = reserveId(doing);
    store_.write(doing, [&] {
        store_.exec(
            QStringLiteral("INSERT INTO reviews (id, started_at, company_id, company_name, "
                           "from_user, to_user, module, started_by, reviewer, row_count, "
                           "rows_sha256, company_database) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?)"),
            {id, storedTime(info.startedAt), info.companyId, info.companyName, info.fromUser,
             info.toUser, info.module, info.startedBy, info.reviewer, qint64(rows.size()), sha256,
             info.companyDatabase},
            doing);
        // row_no counts from 1 in the order of rows, which is the order that rows() and
        // decidedRows() read them back in.
        int rowNo = 0;
        for (const ReviewRow& r : rows)
            store_.exec(QStringLiteral("INSERT INTO review_rows (review_id, row_no, user_id, "
                                       "user_name, app_id, app_name, group_id, group_name, "
                                       "resources) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {id, ++rowNo, r.userId, r.userName, r.appId, r.appName, r.groupId,
                         r.groupName, r.resources},
                        doing);
        if (beforeCommit) {
            ReviewInfo started = info;
            started.id = id;
            started.rowCount = rows.size();
            started.rowsSha256 = sha256;
            beforeCommit(started);
        }
    });
    info.id = id;
    info.rowCount = rows.size();
    info.rowsSha256 = sha256;
    return id;
}

// The new ID is one more than the larger of the stored last ID and the highest review ID, so a
// reserved but unused ID is never handed out again. With a stored 7 and a highest review of 5, it
// gives 8. A missing name or an empty table reads as 0, so the first ID is 1.
qint64 ReviewStore::reserveId(const QString& doing) {
    qint64 id = 0;
    store_.write(doing, [&] {
        QSqlQuery q = store_.exec(QStringLiteral("SELECT (SELECT value FROM history_meta WHERE "
                                                 "name = ?), (SELECT MAX(id) FROM reviews)"),
                                  {LastReviewId}, doing);
        if (q.next())
            id = std::max(q.value(0).toString().toLongLong(), q.value(1).toLongLong());
        // The query is finished before the upsert runs on the same connection.
        q.finish();
        ++id;
        store_.exec(QStringLiteral("INSERT INTO history_meta (name, value) VALUES (?, ?) ON "
                                   "CONFLICT (name) DO UPDATE SET value = excluded.value"),
                    {LastReviewId, QString::number(id)}, doing);
    });
    return id;
}

// Reads the columns in the order infoColumns lists them.
ReviewInfo ReviewStore::infoFrom(const QSqlQuery& q) {
    ReviewInfo info;
    info.id = q.value(0).toLongLong();
    info.startedAt = fromStoredTime(q.value(1).toString());
    info.companyId = q.value(2).toString();
    info.companyName = q.value(3).toString();
    info.fromUser = q.value(4).toString();
    info.toUser = q.value(5).toString();
    info.module = q.value(6).toString();
    info.startedBy = q.value(7).toString();
    info.reviewer = q.value(8).toString();
    info.rowCount = q.value(9).toLongLong();
    info.rowsSha256 = q.value(10).toString();
    info.companyDatabase = q.value(11).toString();
    return info;
}

qint64 ReviewStore::standingImport(qint64 id, const QString& doing) {
    // A version 3 history, read as it is, has no pending applications.
    const bool withPending = store_.version() >= 4;
    // COALESCE takes the applied import first, then the pending one (version 4 and later only),
    // then the highest import, and 0 when there is none. The bound IDs match the placeholders:
    // three with the pending table, two without it.
    QSqlQuery q = store_.exec(
        QStringLiteral("SELECT COALESCE((SELECT import_id FROM review_applications WHERE "
                       "review_id = ?), %1(SELECT MAX(id) FROM review_imports WHERE review_id = "
                       "?), 0)")
            .arg(withPending ? QStringLiteral("(SELECT import_id FROM review_pending WHERE "
                                              "review_id = ?), ")
                             : QString()),
        withPending ? QVariantList{id, id, id} : QVariantList{id, id}, doing);
    return q.next() ? q.value(0).toLongLong() : 0;
}

// The latest import, its counts, and the application if there is one.
void ReviewStore::addStanding(ReviewInfo& info) {
    // When the standing import is 0, no import row is found, and lastImport, kept and revoked stay
    // as they were.
    const QString doing = QStringLiteral("Reading review %1").arg(info.id);
    QSqlQuery imp = store_.exec(QStringLiteral("SELECT id, imported_at, reviewer, imported_by, "
                                               "file_name, file_sha256 FROM review_imports WHERE "
                                               "id = ?"),
                                {standingImport(info.id, doing)}, doing);
    if (imp.next()) {
        info.lastImport =
            ReviewImport{imp.value(0).toLongLong(), fromStoredTime(imp.value(1).toString()),
                         imp.value(2).toString(),   imp.value(3).toString(),
                         imp.value(4).toString(),   imp.value(5).toString()};
        imp.finish();
        // Counts come from the standing import only; stored decisions other than Keep or Revoke
        // are read but not counted.
        QSqlQuery counts =
            store_.exec(QStringLiteral("SELECT decision, COUNT(*) FROM review_decisions WHERE "
                                       "import_id = ? GROUP BY decision"),
                        {info.lastImport->id}, doing);
        while (counts.next()) {
            const std::optional<Decision> d = parseDecision(counts.value(0).toString());
            if (d == Decision::Keep)
                info.kept = counts.value(1).toLongLong();
            else if (d == Decision::Revoke)
                info.revoked = counts.value(1).toLongLong();
        }
    }
    QSqlQuery app = store_.exec(QStringLiteral("SELECT import_id, applied_at, applied_by, "
                                               "before_snapshot, after_snapshot FROM "
                                               "review_applications WHERE review_id = ?"),
                                {info.id}, doing);
    if (app.next())
        info.applied = ReviewApplication{
            app.value(0).toLongLong(), fromStoredTime(app.value(1).toString()),
            app.value(2).toString(), app.value(3).toLongLong(), app.value(4).toLongLong()};
    app.finish();
    // Version 3 has no review_pending table to read.
    if (store_.version() < 4)
        return;
    QSqlQuery pending = store_.exec(QStringLiteral("SELECT import_id, started_at, started_by, "
                                                   "before_snapshot FROM review_pending WHERE "
                                                   "review_id = ?"),
                                    {info.id}, doing);
    if (pending.next())
        info.pending = PendingApplication{
            pending.value(0).toLongLong(), fromStoredTime(pending.value(1).toString()),
            pending.value(2).toString(), pending.value(3).toLongLong()};
}

// Returns nothing below version 3. The listing query is finished before addStanding runs its own
// queries for each review.
QList<ReviewInfo> ReviewStore::list() {
    QList<ReviewInfo> out;
    if (store_.version() < 3)
        return out;
    QSqlQuery q = store_.exec(
        QStringLiteral("SELECT %1 FROM reviews ORDER BY id").arg(infoColumns(store_.version())), {},
        QStringLiteral("Listing the reviews"));
    while (q.next())
        out << infoFrom(q);
    q.finish();
    for (ReviewInfo& info : out)
        addStanding(info);
    return out;
}

// nullopt when the history is below version 3 or holds no review with this ID.
std::optional<ReviewInfo> ReviewStore::find(qint64 id) {
    if (store_.version() < 3)
        return std::nullopt;
    QSqlQuery q = store_.exec(
        QStringLiteral("SELECT %1 FROM reviews WHERE id = ?").arg(infoColumns(store_.version())),
        {id}, QStringLiteral("Finding review %1").arg(id));
    if (!q.next())
        return std::nullopt;
    ReviewInfo info = infoFrom(q);
    q.finish();
    addStanding(info);
    return info;
}

QList<ReviewRow> ReviewStore::rows(qint64 id) {
    const QString doing = QStringLiteral("Reading the rows of review %1").arg(id);
    requireReviews(doing);
    // Ordered by row_no, so the row at index i has row number i + 1.
    QSqlQuery q = store_.exec(QStringLiteral("SELECT user_id, user_name, app_id, app_name, "
                                             "group_id, group_name, resources FROM review_rows "
                                             "WHERE review_id = ? ORDER BY row_no"),
                              {id}, doing);
    QList<ReviewRow> out;
    while (q.next())
        out << ReviewRow{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                         q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                         q.value(6).toInt()};
    return out;
}

// Gives the highest review ID that has any import, which is not necessarily the review imported
// most recently; nullopt when there is none.
std::optional<qint64> ReviewStore::latestImported() {
    if (store_.version() < 3)
        return std::nullopt;
    QSqlQuery q = store_.exec(QStringLiteral("SELECT MAX(review_id) FROM review_imports"), {},
                              QStringLiteral("Finding the latest imported review"));
    if (!q.next() || q.value(0).isNull())
        return std::nullopt;
    return q.value(0).toLongLong();
}

// Refuses a review that has already been applied (DatabaseFailure) or has an application pending
// (RecordConflict). Otherwise it adds an import and its decisions, and sets import.id and
// import.importedAt on the caller's object.
qint64 ReviewStore::recordImport(qint64 reviewId, ReviewImport& import,
                                 const QList<ReviewDecision>& decisions) {
    const QString doing = QStringLiteral("Recording the decisions of review %1").arg(reviewId);
    requireReviews(doing);
    if (!import.importedAt.isValid())
        import.importedAt = QDateTime::currentDateTimeUtc();
    store_.write(doing, [&] {
        // Checked inside the write lock: an application that came first wins.
        QSqlQuery applied = store_.exec(
            QStringLiteral("SELECT applied_at FROM review_applications WHERE review_id = ?"),
            {reviewId}, doing);
        if (applied.next())
            throw RunError(
                err::DatabaseFailure,
                QStringLiteral("%1 failed: review %2 was applied on %3 and takes no "
                               "more decisions; start a new review")
                    .arg(doing)
                    .arg(reviewId)
                    .arg(platform::shownWithZone(fromStoredTime(applied.value(0).toString()))));
        applied.finish();
        QSqlQuery pending = store_.exec(QStringLiteral("SELECT started_at, started_by FROM "
                                                       "review_pending WHERE review_id = ?"),
                                        {reviewId}, doing);
        if (pending.next())
            throw RunError(
                err::RecordConflict,
                QStringLiteral("%1 failed: review %2 is being applied (begun on %3 by %4), or "
                               "that application was cut short; it takes no more decisions. "
                               "Apply it again to finish it, then start a new review")
                    .arg(doing)
                    .arg(reviewId)
                    .arg(platform::shownWithZone(fromStoredTime(pending.value(0).toString())),
                         pending.value(1).toString()));
        pending.finish();
        QSqlQuery q = store_.exec(
            QStringLiteral("INSERT INTO review_imports (review_id, imported_at, reviewer, "
                           "imported_by, file_name, file_sha256) VALUES (?, ?, ?, ?, ?, ?) "
                           "RETURNING id"),
            {reviewId, storedTime(import.importedAt), import.reviewer, import.importedBy,
             import.fileName, import.fileSha256},
            doing);
        // RETURNING gives the new import's ID. Its decisions are keyed by that ID, so the code
        // stops if none comes back.
        if (!q.next())
            throw RunError(err::DatabaseFailure,
                           QStringLiteral("%1 failed: no ID came back").arg(doing));
        import.id = q.value(0).toLongLong();
        q.finish();
        for (const ReviewDecision& d : decisions) {
            // A row with no decision and no comment is not stored; decidedRows reads such a row
            // back as None with an empty comment.
            if (d.decision == Decision::None && d.comment.isEmpty())
                continue;
            store_.exec(QStringLiteral("INSERT INTO review_decisions (import_id, row_no, "
                                       "decision, comment) VALUES (?, ?, ?, ?)"),
                        {import.id, d.rowNo, decisionText(d.decision), d.comment}, doing);
        }
    });
    return import.id;
}

QList<DecidedRow> ReviewStore::decidedRows(qint64 id) {
    const QString doing = QStringLiteral("Reading the decisions of review %1").arg(id);
    requireReviews(doing);
    // The LEFT JOINs keep every offered row, whether or not it has a decision or an outcome.
    // Decisions come only from the standing import, and a missing decision reads as empty text and
    // so as None.
    QSqlQuery q = store_.exec(
        QStringLiteral("SELECT r.row_no, r.user_id, r.user_name, r.app_id, r.app_name, "
                       "r.group_id, r.group_name, r.resources, d.decision, d.comment, o.outcome "
                       "FROM review_rows r LEFT JOIN review_decisions d ON d.row_no = r.row_no "
                       "AND d.import_id = ? LEFT JOIN review_revocations o ON o.review_id = "
                       "r.review_id AND o.row_no = r.row_no WHERE r.review_id = ? ORDER BY "
                       "r.row_no"),
        {standingImport(id, doing), id}, doing);
    QList<DecidedRow> out;
    while (q.next()) {
        DecidedRow row;
        row.rowNo = q.value(0).toInt();
        row.row = ReviewRow{q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                            q.value(4).toString(), q.value(5).toString(), q.value(6).toString(),
                            q.value(7).toInt()};
        row.decision = parseDecision(q.value(8).toString()).value_or(Decision::None);
        row.comment = q.value(9).toString();
        row.outcome = q.value(10).toString();
        out << row;
    }
    return out;
}

// Returns false and writes nothing when the review already has an application, so a repeated call
// is harmless. Otherwise, in a single write, it stores the application (appliedAt defaults to
// now), one revocation per outcome, and clears the pending application and its rows.
bool ReviewStore::recordApplication(qint64 reviewId, const ReviewApplication& application,
                                    const QList<std::pair<int, Outcome>>& outcomes) {
    const QString doing = QStringLiteral("Recording the application of review %1").arg(reviewId);
    requireReviews(doing);
    bool recorded = false;
    store_.write(doing, [&] {
        QSqlQuery q = store_.exec(
            QStringLiteral("SELECT COUNT(*) FROM review_applications WHERE review_id = ?"),
            {reviewId}, doing);
        if (q.next() && q.value(0).toLongLong() > 0)
            return;
        q.finish();
        store_.exec(QStringLiteral("INSERT INTO review_applications (review_id, import_id, "
                                   "applied_at, applied_by, before_snapshot, after_snapshot) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                    {reviewId, application.importId,
                     storedTime(application.appliedAt.isValid() ? application.appliedAt
                                                                : QDateTime::currentDateTimeUtc()),
                     application.appliedBy, application.beforeSnapshot, application.afterSnapshot},
                    doing);
        for (const auto& [rowNo, outcome] : outcomes)
            store_.exec(QStringLiteral("INSERT INTO review_revocations (review_id, row_no, "
                                       "outcome) VALUES (?, ?, ?)"),
                        {reviewId, rowNo, outcomeText(outcome)}, doing);
        store_.exec(QStringLiteral("DELETE FROM review_pending WHERE review_id = ?"), {reviewId},
                    doing);
        store_.exec(QStringLiteral("DELETE FROM review_pending_rows WHERE review_id = ?"),
                    {reviewId}, doing);
        recorded = true;
    });
    return recorded;
}

// Returns nullopt when the review is already applied. Returns the pending application already
// stored, and not the caller's, when one exists. Otherwise it records pending with its start time
// (now if unset) and each row's presence, and returns it.
std::optional<PendingApplication>
ReviewStore::beginApplication(qint64 reviewId, const PendingApplication& pending,
                              const QList<std::pair<int, bool>>& wasPresent) {
    const QString doing = QStringLiteral("Recording the application of review %1").arg(reviewId);
    requireReviews(doing);
    std::optional<PendingApplication> standing;
    store_.write(doing, [&] {
        QSqlQuery q = store_.exec(
            QStringLiteral("SELECT COUNT(*) FROM review_applications WHERE review_id = ?"),
            {reviewId}, doing);
        if (q.next() && q.value(0).toLongLong() > 0)
            return;
        q.finish();
        QSqlQuery other = store_.exec(QStringLiteral("SELECT import_id, started_at, started_by, "
                                                     "before_snapshot FROM review_pending WHERE "
                                                     "review_id = ?"),
                                      {reviewId}, doing);
        if (other.next()) {
            standing = PendingApplication{other.value(0).toLongLong(),
                                          fromStoredTime(other.value(1).toString()),
                                          other.value(2).toString(), other.value(3).toLongLong()};
            return;
        }
        other.finish();
        QSqlQuery latest =
            store_.exec(QStringLiteral("SELECT MAX(id) FROM review_imports WHERE review_id = ?"),
                        {reviewId}, doing);
        // If the caller began from import 4 but import 5 has been recorded since, this throws and
        // nothing is stored.
        if (!latest.next() || latest.value(0).toLongLong() != pending.importId)
            throw RunError(err::RecordConflict,
                           QStringLiteral("%1 failed: newer decisions of review %2 were imported "
                                          "meanwhile; nothing was removed. Apply it again to "
                                          "apply them")
                               .arg(doing)
                               .arg(reviewId));
        latest.finish();
        standing = pending;
        if (!standing->startedAt.isValid())
            standing->startedAt = QDateTime::currentDateTimeUtc();
        store_.exec(QStringLiteral("INSERT INTO review_pending (review_id, import_id, started_at, "
                                   "started_by, before_snapshot) VALUES (?, ?, ?, ?, ?)"),
                    {reviewId, standing->importId, storedTime(standing->startedAt),
                     standing->startedBy, standing->beforeSnapshot},
                    doing);
        for (const auto& [rowNo, present] : wasPresent)
            store_.exec(QStringLiteral("INSERT INTO review_pending_rows (review_id, row_no, "
                                       "was_present) VALUES (?, ?, ?)"),
                        {reviewId, rowNo, present ? 1 : 0}, doing);
    });
    return standing;
}

// The pending application is removed only when its before_snapshot matches, so a pending
// application begun with another snapshot is left in place. Its rows are deleted only when that
// removal happened.
void ReviewStore::cancelApplication(qint64 reviewId, qint64 beforeSnapshot) {
    const QString doing = QStringLiteral("Recording the application of review %1").arg(reviewId);
    requireReviews(doing);
    store_.write(doing, [&] {
        QSqlQuery q = store_.exec(QStringLiteral("DELETE FROM review_pending WHERE review_id = ? "
                                                 "AND before_snapshot = ?"),
                                  {reviewId, beforeSnapshot}, doing);
        if (q.numRowsAffected() > 0)
            store_.exec(QStringLiteral("DELETE FROM review_pending_rows WHERE review_id = ?"),
                        {reviewId}, doing);
    });
}

// Gives the row numbers marked present when the application began, in ascending order; empty below
// version 4 or when nothing is pending.
QList<int> ReviewStore::presentWhenBegun(qint64 reviewId) {
    const QString doing = QStringLiteral("Reading the application of review %1").arg(reviewId);
    requireReviews(doing);
    QList<int> rows;
    if (store_.version() < 4)
        return rows;
    QSqlQuery q = store_.exec(QStringLiteral("SELECT row_no FROM review_pending_rows WHERE "
                                             "review_id = ? AND was_present = 1 ORDER BY row_no"),
                              {reviewId}, doing);
    while (q.next())
        rows << q.value(0).toInt();
    return rows;
}

} // namespace history
