#pragma once

#include "security/memory_table.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

// Shows a MemoryTable to a view: one column per field, one row per visible row
// of the table (the rows its filter lets through, in its sort order; with no
// filter, the whole table). Values are shown without their padding blanks,
// integers as numbers. Only the cells the view asks for are read, so binding a
// table of a million rows costs what binding a hundred does.
//
// The model does not watch the table: after the table has changed (rows added,
// filter or sort set, closed and recreated) call resetFromTable(), or detach
// with setTable(nullptr) before the change and attach again after it.
class MemoryTableModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit MemoryTableModel(QObject* parent = nullptr);

    // Binds the model to table (not owned); nullptr detaches it.
    void setTable(MemoryTable* table);
    MemoryTable* table() const { return table_; }
    // Tells the views that the table has changed as a whole.
    void resetFromTable();

    // The caption of a column's header; the field name until one is set. Kept
    // across setTable().
    void setHeaderCaption(int column, const QString& caption);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    MemoryTable* table_ = nullptr;
    QHash<int, QString> captions_;
};
