#pragma once

#include "security/matrix_questions.h"

#include <QPointer>
#include <QString>
#include <QTableView>
#include <vector>

class FindBar;
class MatrixViewModel;
class MemoryTableModel;
class QMenu;

// The security grid as an auditor works in it, all of it a view over the
// table, which stays as the retrieval left it:
//  - a click on a column header sorts by it, a second click reverses; "#"
//    brings back the retrieval order;
//  - Ctrl+F opens the find bar (findBar(), which the window places above the
//    grid); Escape there clears it and shows every row again;
//  - the context menu of a user, group or resource cell asks who has the
//    resource, who is in the group or what the user can do, through the find
//    bar;
//  - "#", User ID and User Name stay in view when the grid scrolls sideways
//    (a second view over the same model, laid over the first);
//  - Ctrl+C copies the selected rows with the captions as tab-separated text;
//  - the table's current row follows the grid's current row, so the commands
//    that work on "the row at hand" (the maintenance screens) get the row the
//    user picked, whatever the sort and the find.
//
// setModel() takes the table's model and shows it through a MatrixViewModel,
// so model() is that view model; setModel(nullptr) leaves both views without
// a model. The sort and the find stay across a new model.
class SecurityGrid final : public QTableView {
    Q_OBJECT

public:
    explicit SecurityGrid(QWidget* parent = nullptr);
    ~SecurityGrid() override;

    // Columns that stay in view: "#", User ID, User Name.
    static constexpr int FrozenColumns = 3;

    void setModel(QAbstractItemModel* model) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    FindBar* findBar() const { return findBar_; }
    QTableView* frozenView() const { return frozen_; }
    MatrixViewModel* viewModel() const { return viewModel_; }

    // The table's row numbers of the shown rows, in the shown order.
    std::vector<int> shownTableRows() const;
    // Whether a find narrows the rows.
    bool isFinding() const;
    // Panel 4: "Total Resources", two tabs, ": " and the total, or "shown /
    // total" while a find is active.
    QString resourcesPanelText() const;

    // The selected rows, in shown order, under a line of the captions: values
    // as shown, separated by tabs, each line ending in a line feed. Empty
    // without a selection.
    QString selectedRowsText() const;
    void copySelection();

    // The context menu of a shown cell (nullptr when it offers nothing).
    QMenu* cellMenu(const QModelIndex& index);

Q_SIGNALS:
    // The shown rows have changed; the text is resourcesPanelText().
    void resourcesPanelChanged(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void applyFind();
    void followCurrentRow(const QModelIndex& current);
    void sortClicked(int section);
    void updateFrozenGeometry();
    void followFrozenColumns();
    int frozenWidth() const;
    QString cellText(int row, int column) const;
    int fieldOf(const char* name) const;

    MatrixViewModel* viewModel_ = nullptr;
    MemoryTableModel* tableModel_ = nullptr;
    QTableView* frozen_ = nullptr;
    // Placed by the window, which may delete it first.
    QPointer<FindBar> findBar_;
    QMenu* menu_ = nullptr;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};
