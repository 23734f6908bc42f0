#pragma once

#include "history/history_store.h"

#include <QDialog>
#include <QList>
#include <optional>

class QPushButton;
class QTreeWidget;

// "Compare with snapshot...": the snapshots kept, newest first, to choose the
// one the security table is compared with. Forget removes the chosen one
// after the "Warning" question. Modal; nothing survives between openings.
class frmSnapshots final : public QDialog {
    Q_OBJECT

public:
    explicit frmSnapshots(QWidget* parent = nullptr);

    // Shows the window and returns the snapshot chosen with Compare; nullopt
    // for Close, or when none is kept (the user is told so).
    static std::optional<history::SnapshotInfo> choose(QWidget* parent);

    // The snapshots shown; loadSnapshots() reads them from the history.
    void setSnapshots(const QList<history::SnapshotInfo>& snapshots);
    void loadSnapshots();
    std::optional<history::SnapshotInfo> chosen() const;

    QTreeWidget* list() const { return list_; }
    QPushButton* compareButton() const { return compare_; }
    QPushButton* forgetButton() const { return forget_; }

private:
    void forgetChosen();
    void updateButtons();

    QList<history::SnapshotInfo> snapshots_;
    QTreeWidget* list_;
    QPushButton* compare_;
    QPushButton* forget_;
};
