#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <span>
#include <unordered_map>
#include <vector>

class MemoryTable;

namespace security {

// Records that come again and again in the matrix: the resources of one
// security group, with the group's and its module's names, are the same for
// every user who holds the group. Each record holds the values of the table's
// fields from firstField() on, in the table's order. A block does not change
// once made; its id() names it for the life of the process, so that a sink
// can keep what it made of the block and use that again.
class MatrixBlock {
public:
    // recurs: the block will be added again (a sink may keep what it makes of
    // it); a block added once only is not worth keeping.
    MatrixBlock(int firstField, int width, QList<QString> values, bool recurs);

    quint64 id() const { return id_; }
    int firstField() const { return firstField_; }
    int width() const { return width_; }
    qsizetype count() const { return width_ > 0 ? values_.size() / width_ : 0; }
    const QString* record(qsizetype i) const { return values_.constData() + i * width_; }
    bool recurs() const { return recurs_; }

private:
    quint64 id_;
    int firstField_;
    int width_;
    QList<QString> values_;
    bool recurs_;
};

// Where the retrieval puts the rows of the security matrix: the security table
// for the window and the report's questions, or a writer that passes them on
// without keeping them.
class MatrixSink {
public:
    virtual ~MatrixSink() = default;
    // One row: a value for every field of the security table, in the table's
    // order. Its integer field, LineNo, is the row's number, which the sink
    // counts itself; the value given for it is not read.
    virtual void addRow(std::span<const QStringView> values) = 0;
    virtual int rowCount() const = 0;
    // One row per record of block from record next on: the fields before the
    // block's are leading's, the others the record's. next moves past each
    // row as it is added, so that after a failure it names the record whose
    // row failed, and adding again from there adds no row twice. By default
    // one addRow() per record.
    virtual void addRows(std::span<const QStringView> leading, const MatrixBlock& block,
                         qsizetype& next);
};

// What a sink makes of blocks (their bytes, their numbers), kept for those
// that recur so that each is made once; one added once only is made anew.
template <class Made> class BlockCache {
public:
    // make(block, into) fills into with what the sink makes of block.
    template <class Make> const Made& of(const MatrixBlock& block, Make&& make) {
        if (!block.recurs()) {
            make(block, once_);
            return once_;
        }
        const auto [it, made] = kept_.try_emplace(block.id());
        if (made)
            make(block, it->second);
        return it->second;
    }

private:
    std::unordered_map<quint64, Made> kept_; // by MatrixBlock::id()
    Made once_;
};

// Adds the rows to an open table laid out as the security table.
class TableSink final : public MatrixSink {
public:
    explicit TableSink(MemoryTable& table) : table_(table) {}
    void addRow(std::span<const QStringView> values) override;
    int rowCount() const override;
    // A recurring block's texts are stored once; its rows are added by the
    // values' ids.
    void addRows(std::span<const QStringView> leading, const MatrixBlock& block,
                 qsizetype& next) override;

private:
    // Each record's value ids, the fields before the block's left for the
    // leading values.
    void idsOf(const MatrixBlock& block, std::vector<int>& ids);

    MemoryTable& table_;
    BlockCache<std::vector<int>> blocks_;
};

// Hands every row to two sinks: a table to write from, and rows of another
// shape, say. Counts as the first.
class TeeSink final : public MatrixSink {
public:
    TeeSink(MatrixSink& first, MatrixSink& second) : first_(first), second_(second) {}
    void addRow(std::span<const QStringView> values) override {
        first_.addRow(values);
        second_.addRow(values);
    }
    int rowCount() const override { return first_.rowCount(); }

private:
    MatrixSink& first_;
    MatrixSink& second_;
};

} // namespace security
