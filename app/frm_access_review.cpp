/*
 * A modal dialog that lists the access reviews kept in the history and drives their three steps.
 * Start writes a workbook or CSV of the filter's authorisations, Import records a reviewer's
 * decisions from a filled file, and Apply removes what was marked Revoke after asking. Each step
 * calls modHistory, then reloads the list with loadReviews and selects the review it touched by
 * ID. setReviews keeps reviews_ and the tree in step; each tree item holds only a review ID, and
 * chosen() looks the full record up in reviews_. updateButtons enables Apply only for a chosen
 * review that has imported decisions and has not been applied, and applyChosen checks the same
 * rule again before acting.
 */
#include "frm_access_review.h"

#include "history/review_window_commands.h"
#include "platform/dialogs.h"
#include "platform/local_time.h"
#include "security/accpac_connection.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The review ID stored on column 0 of each item; chosen() and choose() match against it.
constexpr int IdRole = Qt::UserRole;
// The longest list a question shows; the rest is counted.
constexpr int ListedRows = 25;

// A review's users as the list shows them.
QString usersText(const QString& from, const QString& to) {
    // An empty lower bound stands for the first user: ("", "ZZ") shows "first - ZZ".
    return (from.isEmpty() ? QStringLiteral("first") : from) + QStringLiteral(" - ") + to;
}

// The same in a sentence: "from the first to ZZZZZZZZ".
QString usersRange(const QString& from, const QString& to) {
    return QStringLiteral("from %1 to %2")
        .arg(from.isEmpty() ? QStringLiteral("the first") : from, to);
}

// "<lines>" for at most ListedRows rows, then how many more there are.
QString listed(const QStringList& lines) {
    // With 30 lines, the first 25 are joined and "... and 5 more" is added; 25 lines or fewer are
    // joined whole.
    QString text = lines.mid(0, ListedRows).join(QLatin1Char('\n'));
    if (lines.size() > ListedRows)
        text += QStringLiteral("\n... and %L1 more").arg(lines.size() - ListedRows);
    return text;
}

} // namespace

// folder_ starts at the user's documents folder and afterwards follows the last file chosen in
// Start or Import.
frmAccessReview::frmAccessReview(const history::ReviewRange& filter, QWidget* parent)
    : QDialog(parent), filter_(filter),
      folder_(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)),
      caption_(new QLabel(this)), list_(new QTreeWidget(this)), reviewer_(new QLineEdit(this)),
      start_(new QPushButton(tr("&Start..."), this)),
      import_(new QPushButton(tr("&Import..."), this)),
      apply_(new QPushButton(tr("&Apply..."), this)) {
    setWindowTitle(tr("Access Review"));
    auto* layout = new QVBoxLayout(this);
    caption_->setWordWrap(true);
    caption_->setText(
        tr("Start offers the authorisations of the users %1, module %2 (as chosen in the main "
           "window), in a "
           "workbook for a reviewer to mark Keep or Revoke. Import keeps the decisions of a "
           "filled workbook; Apply removes what was marked Revoke.")
            .arg(usersRange(filter_.fromUser, filter_.toUser), filter_.module));
    layout->addWidget(caption_);
    list_->setHeaderLabels({tr("ID"), tr("Started"), tr("Company"), tr("Users"), tr("Module"),
                            tr("Reviewer"), tr("Offered"), tr("Decided"), tr("Kept"), tr("Revoked"),
                            tr("Applied")});
    list_->setAccessibleName(tr("Access reviews"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->header()->setStretchLastSection(true);
    layout->addWidget(list_, 1);

    auto* reviewerRow = new QHBoxLayout;
    auto* reviewerLabel = new QLabel(tr("&Reviewer (optional):"), this);
    reviewerLabel->setBuddy(reviewer_);
    reviewer_->setAccessibleName(tr("Reviewer"));
    reviewer_->setPlaceholderText(tr("Who reviews the next review started"));
    reviewerRow->addWidget(reviewerLabel);
    reviewerRow->addWidget(reviewer_, 1);
    layout->addLayout(reviewerRow);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(start_, QDialogButtonBox::ActionRole);
    buttons->addButton(import_, QDialogButtonBox::ActionRole);
    buttons->addButton(apply_, QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setText(tr("C&lose"));
    layout->addWidget(buttons);
    start_->setToolTip(tr("Write a review workbook of these users and record the review"));
    import_->setToolTip(tr("Keep the decisions of a filled review workbook or CSV file"));
    // No button takes Enter: each step writes a file or changes the company.
    for (QPushButton* button : {start_, import_, apply_, close})
        button->setAutoDefault(false);
    connect(start_, &QPushButton::clicked, this, &frmAccessReview::startReview);
    connect(import_, &QPushButton::clicked, this, &frmAccessReview::importDecisions);
    connect(apply_, &QPushButton::clicked, this, &frmAccessReview::applyChosen);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &frmAccessReview::updateButtons);
    resize(1060, 420);
    // Nothing is listed yet, so chosen() is empty and Apply starts disabled with its "Choose a
    // review" tooltip.
    updateButtons();
}

void frmAccessReview::loadReviews() {
    setReviews(modHistory::ListReviews());
}

void frmAccessReview::setReviews(const QList<history::ReviewInfo>& reviews) {
    // The current choice is remembered by value before the list is cleared, then found again by
    // its ID among the new items.
    const std::optional<history::ReviewInfo> was = chosen();
    reviews_ = reviews;
    list_->clear();
    // Items are added in reverse of the given order, so the last review given appears at the top.
    for (auto it = reviews.crbegin(); it != reviews.crend(); ++it) {
        // "no decisions imported" appears only when a review is neither applied nor imported. A
        // review that is imported but not applied shows "no".
        QString applied = tr("no");
        if (it->applied)
            applied =
                tr("%1 by %2, snapshots %3 and %4")
                    .arg(platform::shownWithZone(it->applied->appliedAt), it->applied->appliedBy)
                    .arg(it->applied->beforeSnapshot)
                    .arg(it->applied->afterSnapshot);
        else if (!it->lastImport)
            applied = tr("no decisions imported");
        auto* item = new QTreeWidgetItem(
            list_, {QString::number(it->id), platform::shownWithZone(it->startedAt), it->companyId,
                    usersText(it->fromUser, it->toUser), it->module, it->reviewer,
                    QLocale().toString(it->rowCount), QLocale().toString(it->decided()),
                    QLocale().toString(it->kept), QLocale().toString(it->revoked), applied});
        item->setData(0, IdRole, it->id);
        // Every column gets the same tooltip, so the last import's reviewer, time, file and hash
        // show wherever the pointer rests.
        if (it->lastImport)
            for (int c = 0; c < item->columnCount(); ++c)
                item->setToolTip(c, tr("Decisions of %1 imported %2 from %3 (SHA-256 %4)")
                                        .arg(it->lastImport->reviewer,
                                             platform::shownWithZone(it->lastImport->importedAt),
                                             it->lastImport->fileName, it->lastImport->fileSha256));
        // The ID column and the four count columns are right-aligned.
        for (int c : {0, 6, 7, 8, 9})
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int c = 0; c < list_->columnCount(); ++c)
        list_->resizeColumnToContents(c);
    if (was)
        choose(was->id);
    // When the old choice is gone or there was none, the top row is chosen.
    if (!chosen() && list_->topLevelItemCount() > 0)
        list_->setCurrentItem(list_->topLevelItem(0));
    updateButtons();
}

std::optional<history::ReviewInfo> frmAccessReview::chosen() const {
    const QTreeWidgetItem* item = list_->currentItem();
    // A current item that is not selected counts as no choice, so Apply stays disabled once the
    // selection is cleared.
    if (!item || !item->isSelected())
        return std::nullopt;
    const qint64 id = item->data(0, IdRole).toLongLong();
    for (const history::ReviewInfo& r : reviews_)
        if (r.id == id)
            return r;
    return std::nullopt;
}

void frmAccessReview::choose(qint64 id) {
    // Each item whose ID matches becomes current. An ID that is not listed leaves the selection as
    // it was.
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->data(0, IdRole).toLongLong() == id)
            list_->setCurrentItem(list_->topLevelItem(i));
}

void frmAccessReview::updateButtons() {
    const std::optional<history::ReviewInfo> review = chosen();
    // Apply is possible only after decisions are imported and before the review is applied. The
    // tooltip says which of these conditions holds.
    const bool applicable = review && review->lastImport && !review->applied;
    apply_->setEnabled(applicable);
    apply_->setToolTip(!review           ? tr("Choose a review")
                       : review->applied ? tr("This review has been applied")
                       : !applicable     ? tr("Import the reviewer's decisions first")
                                         : tr("Remove the authorisations marked Revoke"));
}

void frmAccessReview::tell(const QString& text, bool warning) {
    platform::dialogs().ask({windowTitle(), text,
                             warning ? platform::Icon::Warning : platform::Icon::Information,
                             platform::Buttons::OK});
}

void frmAccessReview::startReview() {
    const QString company = modACCPAC::connection().session.companyId();
    // The suggested name joins the company ID and today's ISO date, inside the last folder used.
    QString path = platform::dialogs().saveFileName(
        {tr("Start Access Review"),
         QDir(folder_).filePath(QStringLiteral("access-review-%1-%2.xlsx")
                                    .arg(company, QDate::currentDate().toString(Qt::ISODate))),
         tr("Workbooks (*.xlsx);;CSV files (*.csv)")});
    if (path.isEmpty())
        return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Any other suffix gets ".xlsx" added, so "review.txt" becomes "review.txt.xlsx". The suffix
    // is compared in lower case, so "Review.CSV" is kept as it is.
    if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("csv"))
        path += QStringLiteral(".xlsx");
    folder_ = QFileInfo(path).absolutePath();
    // The reviewer is optional and trimmed, so an empty field passes an empty name. When no review
    // is started, nothing more is said here and the list is not reloaded.
    const std::optional<history::ReviewInfo> started =
        modHistory::StartReview(filter_, reviewer_->text().trimmed(), path);
    if (!started)
        return;
    loadReviews();
    choose(started->id);
    // A review with no rows is still started and written, and the message says so instead of
    // asking for the file to be sent.
    tell(started->rowCount == 0
             ? tr("Review %1 was started, but no user in the range holds an authorisation; %2 "
                  "was written.")
                   .arg(started->id)
                   .arg(QDir::toNativeSeparators(path))
             : tr("Review %1 was started: %L2 authorisations offered in %3.\n\nSend the file to "
                  "the reviewer; Import keeps the decisions when it comes back.")
                   .arg(started->id)
                   .arg(started->rowCount)
                   .arg(QDir::toNativeSeparators(path)));
}

void frmAccessReview::importDecisions() {
    const QString path = platform::dialogs().openFileName(
        {tr("Import Review Decisions"), folder_, tr("Review files (*.xlsx *.csv);;All files (*)")});
    if (path.isEmpty())
        return;
    folder_ = QFileInfo(path).absolutePath();
    const std::optional<history::DecisionsImport> imported =
        modHistory::ImportReviewDecisions(path);
    if (!imported)
        return;
    const QString name = QFileInfo(path).fileName();
    // A refused file records nothing, so the list is not reloaded; at most 25 problems are listed.
    if (imported->refused()) {
        tell(
            tr("%1 was refused; nothing was recorded.\n\n%2").arg(name, listed(imported->problems)),
            true);
        return;
    }
    loadReviews();
    choose(imported->review.id);
    QString text = tr("The decisions of review %1 were imported from %2: %L3 to keep, %L4 to "
                      "revoke, %L5 not reviewed.")
                       .arg(imported->review.id)
                       .arg(name)
                       .arg(imported->kept)
                       .arg(imported->revoked)
                       .arg(imported->notReviewed);
    // These are the rows offered that are absent from the file, and they stay not reviewed.
    if (imported->missing > 0)
        text += tr("\n\n%L1 rows offered are not in the file: they stay not reviewed.")
                    .arg(imported->missing);
    tell(text);
}

void frmAccessReview::applyChosen() {
    const std::optional<history::ReviewInfo> review = chosen();
    // This is the same rule updateButtons applies, checked again because applyChosen is public and
    // can be called without the button.
    if (!review || !review->lastImport || review->applied)
        return;
    const std::optional<QList<history::PlannedRevocation>> planned =
        modHistory::PlannedRevocations(*review);
    // When there is no plan, nothing is confirmed and nothing is applied.
    if (!planned)
        return;
    QStringList removed, gone;
    // Each planned revocation goes into one of two lists: removed if the authorisation is still
    // held, gone if it is no longer in the company.
    for (const history::PlannedRevocation& p : *planned)
        (p.present ? removed : gone) << history::revocationText(p.row.row);
    QString text;
    if (removed.isEmpty())
        text = tr("Review %1 marks no authorisation still held for removal.").arg(review->id);
    else if (removed.size() == 1)
        text = tr("This authorisation will be removed:\n\n%1").arg(removed.first());
    else
        text = tr("These %L1 authorisations will be removed:\n\n%2")
                   .arg(removed.size())
                   .arg(listed(removed));
    if (gone.size() == 1)
        text += tr("\n\nThis one marked Revoke is already gone:\n\n%1").arg(gone.first());
    else if (gone.size() > 1)
        text += tr("\n\nThese %L1 marked Revoke are already gone:\n\n%2")
                    .arg(gone.size())
                    .arg(listed(gone));
    text += tr("\n\nA snapshot of the users %1 is kept before and after. Apply review %2?")
                .arg(usersRange(review->fromUser, review->toUser))
                .arg(review->id);
    // No is the default answer, so pressing Enter alone removes nothing.
    const int answer =
        platform::dialogs().ask({tr("Apply Access Review"), text, platform::Icon::Warning,
                                 platform::Buttons::YesNo, platform::No});
    if (answer != platform::Yes)
        return;
    // The flag is set and the signal sent before the apply runs, so the main window lets go of its
    // security table before the matrix is read again. The flag stays set even if the apply fails.
    matrixReadAgain_ = true;
    Q_EMIT matrixAboutToBeRead();
    const std::optional<history::AppliedReview> applied = modHistory::ApplyReview(*review);
    // The list is reloaded whether or not the apply succeeded, so it shows whatever the history
    // now records.
    loadReviews();
    if (!applied)
        return;
    QString done = tr("Applied review %1: authorisations removed %L2, already gone %L3; "
                      "snapshots %4 before and %5 after.")
                       .arg(review->id)
                       .arg(applied->removed)
                       .arg(applied->alreadyGone)
                       .arg(applied->before.id)
                       .arg(applied->after.id);
    QStringList lines;
    // Only rows whose outcome is Removed are listed; rows already gone are only counted in the
    // first sentence.
    for (const auto& [row, outcome] : applied->outcomes)
        if (outcome == history::Outcome::Removed)
            lines << history::revocationText(row.row);
    if (!lines.isEmpty())
        done += tr("\n\nRemoved:\n\n%1").arg(listed(lines));
    // When another run recorded the same apply at the same time, the message says that its record
    // stands.
    if (applied->recordedByAnother)
        done += tr("\n\nAnother run applied review %1 at the same time and its record stands.")
                    .arg(review->id);
    tell(done);
}
