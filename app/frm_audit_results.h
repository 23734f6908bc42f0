#pragma once

#include <QDialog>

class QAbstractItemModel;
class QLabel;
class QTableView;

// What an audit command found, in a grid of its own: the rows added and
// removed since a snapshot, or the conflicts of the duty rules. The security
// grid keeps the matrix; Close returns to it.
class frmAuditResults final : public QDialog {
    Q_OBJECT

public:
    // model is not owned and must outlive the window.
    frmAuditResults(QWidget* parent, const QString& title, const QString& summary,
                    QAbstractItemModel* model);

    QLabel* lblSummary = nullptr;
    QTableView* grdResults = nullptr;
};
