/*
 * Colours and strikes through the rows of a comparison. For each styled cell it reads, in the same
 * row, the column whose header equals the change-column name. Other roles, and rows whose change
 * text is neither added nor removed, pass through unchanged.
 */
#include "history/change_marking_model.h"

#include "history/compare.h"

#include <QBrush>
#include <QColor>
#include <QFont>

ChangeMarkingModel::ChangeMarkingModel(QObject* parent) : QIdentityProxyModel(parent) {}

// The header is searched again on every styled call, so added or reordered columns need no
// bookkeeping. Returns -1 when no header matches.
int ChangeMarkingModel::changeColumn() const {
    for (int c = 0; c < columnCount(); ++c)
        if (headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == history::ChangeColumn)
            return c;
    return -1;
}

QVariant ChangeMarkingModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::BackgroundRole && role != Qt::ForegroundRole && role != Qt::FontRole)
        return QIdentityProxyModel::data(index, role);
    const int column = changeColumn();
    if (column < 0 || !index.isValid())
        return QIdentityProxyModel::data(index, role);
    const QString change = QIdentityProxyModel::data(this->index(index.row(), column)).toString();
    const bool added = change == history::Added;
    if (!added && change != history::Removed)
        return QIdentityProxyModel::data(index, role);
    switch (role) {
    case Qt::BackgroundRole:
        return QBrush(added ? QColor(0xE3, 0xF4, 0xE1) : QColor(0xFB, 0xE3, 0xE1));
    case Qt::ForegroundRole:
        return QBrush(added ? QColor(0x1B, 0x5E, 0x20) : QColor(0x8E, 0x1B, 0x10));
    default: {
        QFont font;
        font.setStrikeOut(!added);
        return font;
    }
    }
}
