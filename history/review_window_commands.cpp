/*
 * Runs the access review window's commands, each traced and doing its work inside proc.step, so a
 * step that does not finish leaves the result empty. Each command opens the history at its default
 * address and wraps it in a ReviewStore. Planning and applying revocations also build an
 * AuthMaintenance for the signed-on company, and requireApplicable checks it before the history is
 * opened. ApplyReview reads the review again from the store and gives applyReview a callback. That
 * callback reads the review's range through a RangeHost that shows nothing and keeps the result as
 * a snapshot.
 */
#include "history/review_window_commands.h"

#include "export/security_export.h"
#include "history/matrix_rows.h"
#include "history/window_commands.h"
#include "platform/accpac/auth_maintenance.h"
#include "platform/run_error.h"
#include "security/accpac_connection.h"
#include "security/module_catalogue.h"
#include "security/retrieval.h"
#include "spine/traced.h"

namespace modHistory {

namespace {

// Each command opens its own store, so no store or transaction is shared between commands.
history::HistoryStore openHistory() {
    return history::HistoryStore(history::HistoryStore::defaultAddress());
}

// The retrieval of a review's range, quietly: the window's bars, status line
// and output pane are the Filter's, not this.
class RangeHost final : public RetrievalHost {
public:
    // The module selector gets a single item, the range's module, so the retrieval is offered only
    // that choice.
    explicit RangeHost(const history::ReviewRange& range) : range_(range) {
        module_.addItem(range.module);
    }
    QString fromUser() const override { return range_.fromUser; }
    QString toUser() const override { return range_.toUser; }
    const ModuleSelector& moduleSelector() const override { return module_; }
    // Progress, panel and output calls are all dropped, so reading a range for a snapshot leaves
    // the window's bars, status line and output pane as they were.
    void setProgressVisible(bool) override {}
    void setProgress(Bar, float) override {}
    void setPanel(int, const QString&) override {}
    QString panel(int) const override { return {}; }
    void setRowCommandsEnabled(bool) override {}
    void appendOutput(const QString&) override {}
    void logSummary() override {}

private:
    history::ReviewRange range_;
    ModuleChoices module_;
};

// Keeps the matrix of the review's range as a snapshot taken by the
// signed-on user.
history::SnapshotInfo keepRangeSnapshot(history::HistoryStore& store,
                                        const history::ReviewInfo& review) {
    const history::ReviewRange range{review.fromUser, review.toUser, review.module};
    RangeHost host(range);
    history::MatrixRows rows;
    history::MatrixRowsSink sink(rows);
    // A failed read throws here rather than keeping an empty or partial matrix as the snapshot.
    if (!modADO::FillSecurity(host, sink))
        throw RunError(err::DatabaseFailure,
                       QStringLiteral("the matrix of the users %1 to %2 could not be read for the "
                                      "snapshot")
                           .arg(range.fromUser, range.toUser));
    // The snapshot is described by the review's range, not by whatever range the window shows at
    // the time.
    history::SnapshotInfo info =
        modHistory::SessionSnapshotInfo(range.fromUser, range.toUser, range.module);
    store.keep(info, rows);
    return info;
}

// The maintenance works on the signed-on company's database as its signed-on user, whose rights
// requireApplicable then checks.
accpac::AuthMaintenance maintenance() {
    const accpac::Session& session = modACCPAC::connection().session;
    return accpac::AuthMaintenance(modACCPAC::connection().viewLink.database(), session.userId());
}

// The checks before any removal: the review's company (and database) is the
// one signed on, and its user may change authorisations.
void requireApplicable(const history::ReviewInfo& review, const accpac::AuthMaintenance& m) {
    const accpac::Session& session = modACCPAC::connection().session;
    // The company is checked before the user's rights, so a review of another company is refused
    // even for a user who may edit authorisations.
    history::requireReviewedCompany(review);
    if (!m.canEdit())
        throw RunError(err::PermissionDenied,
                       QStringLiteral("%1 does not hold the right ASGROUPS that changing "
                                      "authorisations needs; nothing was removed.")
                           .arg(session.userId()));
}

} // namespace

QList<history::ReviewInfo> ListReviews() {
    Traced proc("modHistory.ListReviews");
    QList<history::ReviewInfo> all;
    proc.step([&] {
        history::HistoryStore store = openHistory();
        all = history::ReviewStore(store).list();
    });
    return all;
}

std::optional<history::ReviewInfo> StartReview(const history::ReviewRange& range,
                                               const QString& reviewer, const QString& path) {
    Traced proc("modHistory.StartReview");
    std::optional<history::ReviewInfo> started;
    proc.step([&] {
        history::HistoryStore store = openHistory();
        history::ReviewStore reviews(store);
        started = history::startReview(reviews, range, reviewer, path, modExport::MaxDetailRows);
    });
    return started;
}

std::optional<history::DecisionsImport> ImportReviewDecisions(const QString& path) {
    Traced proc("modHistory.ImportReviewDecisions");
    history::FilledFile file;
    // A file that cannot be read ends the command before the history is opened.
    if (!proc.step([&] { file = history::readReviewFile(path); }))
        return std::nullopt;
    std::optional<history::DecisionsImport> imported;
    proc.step([&] {
        history::HistoryStore store = openHistory();
        history::ReviewStore reviews(store);
        imported = history::importDecisions(reviews, path, file, std::nullopt, std::nullopt,
                                            store.display());
    });
    return imported;
}

std::optional<QList<history::PlannedRevocation>>
PlannedRevocations(const history::ReviewInfo& review) {
    Traced proc("modHistory.PlannedRevocations");
    std::optional<QList<history::PlannedRevocation>> planned;
    proc.step([&] {
        accpac::AuthMaintenance m = maintenance();
        // Both checks come before the history is opened, so a refused review never reaches the
        // store.
        requireApplicable(review, m);
        history::HistoryStore store = openHistory();
        history::ReviewStore reviews(store);
        planned = history::plannedRevocations(reviews, review, m);
    });
    return planned;
}

std::optional<history::AppliedReview> ApplyReview(const history::ReviewInfo& review) {
    Traced proc("modHistory.ApplyReview");
    std::optional<history::AppliedReview> applied;
    proc.step([&] {
        accpac::AuthMaintenance m = maintenance();
        requireApplicable(review, m);
        history::HistoryStore store = openHistory();
        history::ReviewStore reviews(store);
        // As it stands now: another run may have imported or applied since
        // the window read it.
        const std::optional<history::ReviewInfo> current = reviews.find(review.id);
        // A review with no imported decisions, or one applied by another run since the window
        // listed it, is refused here with RecordConflict, before any snapshot is taken or anything
        // is removed.
        if (!current || !current->lastImport || current->applied)
            throw RunError(err::RecordConflict,
                           QStringLiteral("Review %1 has no decisions to apply, or was applied "
                                          "meanwhile; nothing was removed.")
                               .arg(review.id));
        // The snapshot is passed as a callback, so applyReview decides when and how often the
        // range is read. The callback captures store and current by reference, and both live until
        // the step ends.
        applied = history::applyReview(reviews, *current, m,
                                       [&] { return keepRangeSnapshot(store, *current); });
    });
    return applied;
}

} // namespace modHistory
