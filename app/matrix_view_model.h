#pragma once

#include "security/matrix_view.h"

#include <QAbstractProxyModel>

// Shows a MemoryTableModel through a MatrixView: the rows a find keeps, in the
// order of a header click, without touching the table. Reading a cell reads
// the table's own row, so the view costs one row number per shown row.
//
// The source must show its table unfiltered and unsorted (the security matrix
// always is); a reset of the source rebuilds the view with its sort and find.
class MatrixViewModel final : public QAbstractProxyModel {
    Q_OBJECT

public:
    explicit MatrixViewModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;

    // The find: the rows kept (an inactive filter keeps every row).
    void setFilter(security::RowFilter filter);
    const security::RowFilter& filter() const { return view_.filter(); }
    // Column -1 is the table's own order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The table's row behind a shown row, and every shown row in order.
    int tableRow(int row) const { return view_.tableRow(row); }
    std::vector<int> shownTableRows() const { return view_.shownRows(); }
    int totalRows() const { return view_.totalRows(); }
    const security::MatrixView& view() const { return view_; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    // A search through the shown rows: for the rare caller, not for painting.
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // The shown rows have changed (find, sort or a new table).
    void shownRowsChanged();

private:
    void rebuild();

    security::MatrixView view_;
    QList<QMetaObject::Connection> connections_;
};
