/*
 * A flat proxy that shows a MemoryTableModel's table through a MatrixView, which keeps the filter,
 * the sort and the map from shown rows to table rows. Changing the source, the filter or the sort
 * is a full model reset, followed by shownRowsChanged. A reset of the source is bracketed so the
 * view is rebuilt between the source's begin and end.
 */
#include "app/matrix_view_model.h"

#include "security/table_model.h"

MatrixViewModel::MatrixViewModel(QObject* parent) : QAbstractProxyModel(parent) {}

void MatrixViewModel::setSourceModel(QAbstractItemModel* source) {
    beginResetModel();
    // Connections to the previous source go first, so its resets no longer reach this model.
    for (const QMetaObject::Connection& c : connections_)
        disconnect(c);
    connections_.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source != nullptr) {
        connections_ << connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
                                [this] { beginResetModel(); });
        connections_ << connect(source, &QAbstractItemModel::modelReset, this, [this] {
            // After a source reset the table may be a new one, so the view is pointed at it again
            // before the reset ends.
            rebuild();
            endResetModel();
            Q_EMIT shownRowsChanged();
        });
        connections_ << connect(source, &QAbstractItemModel::headerDataChanged, this,
                                &QAbstractItemModel::headerDataChanged);
    }
    rebuild();
    endResetModel();
    Q_EMIT shownRowsChanged();
}

void MatrixViewModel::rebuild() {
    // A source that is not a MemoryTableModel gives the view a null table.
    const auto* source = qobject_cast<const MemoryTableModel*>(sourceModel());
    view_.setTable(source != nullptr ? source->table() : nullptr);
}

void MatrixViewModel::setFilter(security::RowFilter filter) {
    beginResetModel();
    view_.setFilter(std::move(filter));
    endResetModel();
    Q_EMIT shownRowsChanged();
}

void MatrixViewModel::sort(int column, Qt::SortOrder order) {
    beginResetModel();
    view_.setSort(column, order == Qt::DescendingOrder);
    endResetModel();
    Q_EMIT shownRowsChanged();
}

QModelIndex MatrixViewModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex MatrixViewModel::parent(const QModelIndex&) const {
    return {};
}

int MatrixViewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || sourceModel() == nullptr ? 0 : view_.rowCount();
}

int MatrixViewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || sourceModel() == nullptr ? 0 : sourceModel()->columnCount();
}

QModelIndex MatrixViewModel::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || sourceModel() == nullptr || proxyIndex.model() != this)
        return {};
    // With a find keeping table rows 4 and 9, shown row 1 maps to source row 9; the column passes
    // through unchanged.
    return sourceModel()->index(view_.tableRow(proxyIndex.row()), proxyIndex.column());
}

QModelIndex MatrixViewModel::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel())
        return {};
    for (int row = 0; row < view_.rowCount(); ++row)
        if (view_.tableRow(row) == sourceIndex.row())
            return createIndex(row, sourceIndex.column());
    return {};
}

QVariant MatrixViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (sourceModel() == nullptr)
        return {};
    if (orientation == Qt::Horizontal)
        return sourceModel()->headerData(section, orientation, role);
    // The row header numbers shown rows from 1, so a find shows 1, 2, 3 whatever table rows it
    // kept.
    if (role == Qt::DisplayRole)
        return section + 1;
    return {};
}
