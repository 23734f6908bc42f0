/*
 * Presents a MemoryTable through Qt's item-model interface and forwards every count, cell and
 * header request straight to the table, so nothing is copied. setTable and resetFromTable wrap the
 * change in a model reset, so attached views drop what they cached. Column captions live in a hash
 * apart from the table and override field names.
 */
#include "security/table_model.h"

MemoryTableModel::MemoryTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void MemoryTableModel::setTable(MemoryTable* table) {
    // The pointer swap sits between the reset calls, so views discard their indexes before asking
    // the new table anything.
    beginResetModel();
    table_ = table;
    endResetModel();
}

void MemoryTableModel::resetFromTable() {
    // Nothing in the model changes; the empty reset only makes views ask rowCount and data again.
    beginResetModel();
    endResetModel();
}

void MemoryTableModel::setHeaderCaption(int column, const QString& caption) {
    // Replaces any earlier caption for that column, and the column need not exist yet.
    captions_.insert(column, caption);
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

int MemoryTableModel::rowCount(const QModelIndex& parent) const {
    // A closed table shows no rows but keeps its columns, so headers still show.
    if (parent.isValid() || table_ == nullptr || !table_->isOpen())
        return 0;
    return table_->rowCount();
}

int MemoryTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || table_ == nullptr)
        return 0;
    return table_->fieldCount();
}

QVariant MemoryTableModel::data(const QModelIndex& index, int role) const {
    // Bounds are checked against the model's own counts. A null or closed table gives zero rows,
    // so table_ is never read in that case.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount() ||
        index.column() >= columnCount())
        return {};
    return table_->valueAt(index.row(), index.column());
}

QVariant MemoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        // A caption wins over the field name. Vertical headers and other roles go to the base
        // class.
        if (const auto caption = captions_.constFind(section); caption != captions_.cend())
            return *caption;
        if (table_ != nullptr && section >= 0 && section < table_->fieldCount())
            return table_->field(section).name;
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}
