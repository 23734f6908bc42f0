#pragma once

#include "history/review_campaign.h"

#include <QDialog>
#include <QList>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// Audit > "Access review...": the access reviews kept, newest first, and their
// steps. Start offers the authorisations of the main window's Filter (its
// users and module) in a file for a reviewer; Import keeps the decisions of a
// filled file; Apply shows what will be removed, asks, and removes it. Modal;
// the history is read again after each step.
class frmAccessReview final : public QDialog {
    Q_OBJECT

public:
    explicit frmAccessReview(const history::ReviewRange& filter, QWidget* parent = nullptr);

    // The reviews shown; loadReviews() reads them from the history.
    void setReviews(const QList<history::ReviewInfo>& reviews);
    void loadReviews();
    std::optional<history::ReviewInfo> chosen() const;
    // Selects the review with this ID, when it is listed.
    void choose(qint64 id);

    // Whether an apply read the matrix again (which empties the security
    // table the main window shows).
    bool matrixReadAgain() const { return matrixReadAgain_; }

    void startReview();
    void importDecisions();
    void applyChosen();

    QTreeWidget* list() const { return list_; }
    QLineEdit* reviewerEdit() const { return reviewer_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* applyButton() const { return apply_; }

Q_SIGNALS:
    // An apply is about to read the matrix again: whatever shows the security
    // table lets go of it now.
    void matrixAboutToBeRead();

private:
    void updateButtons();
    // A message box of this window.
    void tell(const QString& text, bool warning = false);

    history::ReviewRange filter_;
    QList<history::ReviewInfo> reviews_;
    QString folder_; // where the last file was written or read
    bool matrixReadAgain_ = false;
    QLabel* caption_;
    QTreeWidget* list_;
    QLineEdit* reviewer_;
    QPushButton* start_;
    QPushButton* import_;
    QPushButton* apply_;
};
