#pragma once

#include <QIdentityProxyModel>

// Marks the rows of a comparison shown in the grid: added rows green, removed
// rows red and struck through, by the value of the "Change" column. Put it
// between the table's model and the grid.
class ChangeMarkingModel final : public QIdentityProxyModel {
    Q_OBJECT

public:
    explicit ChangeMarkingModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    int changeColumn() const;
};
