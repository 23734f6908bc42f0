/*
 * Turns the security matrix into MatrixRows from three sources: a MemoryTable, a --csv file, or
 * the rows a retrieval pushes into MatrixRowsSink. In MatrixRows each distinct text gets one
 * number and each row is nine numbers. The sink can also feed MatrixRuns, which shares one
 * numbered block among many users' rows instead of copying it. rowsSha256 hashes the texts rather
 * than the numbers, so a stored snapshot can be checked against rows numbered any other way.
 * Number 0 is always the empty text; the constructor puts it there, and setValues expects it.
 */
#include "history/matrix_rows.h"

#include "history/csv_reader.h"
#include "platform/regular_file.h"
#include "platform/run_error.h"
#include "platform/sha256.h"
#include "security/matrix_csv.h"
#include "security/memory_table.h"

#include <string>
#include <vector>

namespace history {

namespace {

// A matrix written by --csv takes about 150 bytes a row: this is some seven
// million rows, far beyond any company, and what a compare may hold in memory.
constexpr qint64 MaxMatrixCsvBytes = qint64(1024) * 1024 * 1024;

} // namespace

const std::array<QString, ColumnCount>& columnNames() {
    // Built once on first use from the security field names, shifted by one so that LineNo is
    // skipped; C++ makes this static's initialisation happen once even across threads.
    static const std::array<QString, ColumnCount> names = [] {
        std::array<QString, ColumnCount> all;
        for (int c = 0; c < ColumnCount; ++c)
            all[c] = security::fieldName(matrixColumn(Column(c)));
        return all;
    }();
    return names;
}

// A zero-filled Row therefore reads as empty texts, as in numberBlock's rows for columns the block
// does not carry.
MatrixRows::MatrixRows() {
    values_ << QString();
    index_.insert(QString(), 0);
}

// Numbers are positions in values_, so they never change once given; the first new text after
// construction gets 1.
quint32 MatrixRows::intern(const QString& text) {
    const auto it = index_.constFind(text);
    if (it != index_.constEnd())
        return it.value();
    const auto number = quint32(values_.size());
    values_ << text;
    index_.insert(text, number);
    return number;
}

void MatrixRows::append(const std::array<QString, ColumnCount>& values) {
    Row row;
    for (int c = 0; c < ColumnCount; ++c)
        row[c] = intern(values[c]);
    rows_.push_back(row);
}

qint64 MatrixRows::find(const QString& text) const {
    const auto it = index_.constFind(text);
    return it == index_.constEnd() ? -1 : qint64(it.value());
}

// QHash::insert replaces an existing key, so if values holds a text twice, find and intern return
// its last position.
void MatrixRows::setValues(QStringList values) {
    values_ = std::move(values);
    index_.clear();
    index_.reserve(values_.size());
    for (qsizetype i = 0; i < values_.size(); ++i)
        index_.insert(values_[i], quint32(i));
}

MatrixRows fromTable(const MemoryTable& table) {
    std::array<int, ColumnCount> fields{};
    // Every field is resolved by name before any row is read, so a missing field throws with
    // nothing appended.
    for (int c = 0; c < ColumnCount; ++c) {
        fields[c] = table.fieldIndex(columnNames()[c]);
        if (fields[c] < 0)
            throw RunError(err::InvalidProcedureCall,
                           QStringLiteral("The table has no field %1").arg(columnNames()[c]));
    }
    MatrixRows matrix;
    matrix.rows().reserve(size_t(table.rowCount()));
    std::array<QString, ColumnCount> values;
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int c = 0; c < ColumnCount; ++c)
            values[c] = table.valueAt(row, fields[c]).toString();
        matrix.append(values);
    }
    return matrix;
}

void MatrixRuns::appendRow(const Row& row) {
    // A new loose run starts only after a block run or a gap; three appendRow calls in a row
    // extend one run to 0..3 of loose_.
    if (runs_.empty() || runs_.back().block || runs_.back().to != qsizetype(loose_.size()))
        runs_.push_back({RowLead{}, nullptr, qsizetype(loose_.size()), qsizetype(loose_.size())});
    loose_.push_back(row);
    ++runs_.back().to;
    ++rowCount_;
}

void MatrixRuns::appendRun(const RowLead& lead, Block block, qsizetype from, qsizetype to) {
    // An empty range adds nothing, so rowCount_ always equals the rows each() visits.
    if (from >= to)
        return;
    runs_.push_back({lead, std::move(block), from, to});
    rowCount_ += to - from;
}

quint32 MatrixRowsSink::textOf(int c, QStringView value) {
    // As the security table would keep it: cut to the field's size,
    // trailing blanks dropped.
    const security::MatrixColumn column = matrixColumn(Column(c));
    const QStringView text = MemoryTable::storedForm(value, security::matrixColumns()[column].size);
    // Reusing the number of the same column in the row above skips the hash lookup for the common
    // repeated user, group and module.
    if (!first_ && matrix_.text(previous_[c]) == text)
        return previous_[c];
    return matrix_.intern(text.toString());
}

void MatrixRowsSink::addRow(std::span<const QStringView> values) {
    Row row;
    for (int c = 0; c < ColumnCount; ++c)
        row[c] = textOf(c, values[std::size_t(matrixColumn(Column(c)))]);
    if (runs_)
        runs_->appendRow(row);
    else
        matrix_.appendRow(row);
    previous_ = row;
    first_ = false;
}

MatrixRuns::Block MatrixRowsSink::numberBlock(const security::MatrixBlock& block) {
    auto rows = std::make_shared<std::vector<Row>>(std::size_t(block.count()), Row{});
    for (qsizetype i = 0; i < block.count(); ++i) {
        const QString* record = block.record(i);
        for (int c = 0; c < ColumnCount; ++c) {
            // The offset of this matrix column within the record; with firstField 3, column c = 2
            // reads record[0], while c = 0 gives -2 and is left 0 for the lead to fill.
            const int at = int(matrixColumn(Column(c))) - block.firstField();
            if (at >= 0 && at < block.width())
                (*rows)[std::size_t(i)][c] = textOf(c, record[at]);
        }
    }
    return rows;
}

void MatrixRowsSink::addRows(std::span<const QStringView> leading,
                             const security::MatrixBlock& block, qsizetype& next) {
    // A block added once only is numbered anew; runs_ keep it as long as
    // they need it.
    const MatrixRuns::Block records =
        blocks_.of(block, [this](const security::MatrixBlock& b, MatrixRuns::Block& into) {
            into = numberBlock(b);
        });
    RowLead lead;
    for (int c = 0; c < ColumnCount; ++c) {
        const std::size_t column = std::size_t(matrixColumn(Column(c)));
        // Only columns before the block's first field come from leading; a value missing from
        // leading counts as the empty text.
        if (int(column) < block.firstField())
            lead.set(c, textOf(c, column < leading.size() ? leading[column] : QStringView()));
    }
    // The lead is numbered even when no rows remain, so its texts are in the dictionary either
    // way.
    if (next >= block.count())
        return;
    if (runs_) {
        // The rest of the block becomes one run sharing records; previous_ is set to its last row
        // so the next textOf comparison matches what a reader of the rows would see above it.
        runs_->appendRun(lead, records, next, block.count());
        next = block.count();
        previous_ = lead.on((*records)[std::size_t(next - 1)]);
    } else {
        // Without runs each row is expanded with the lead and stored whole.
        for (; next < block.count(); ++next) {
            previous_ = lead.on((*records)[std::size_t(next)]);
            matrix_.appendRow(previous_);
        }
    }
    first_ = false;
}

QString rowsSha256(const MatrixRows& matrix) {
    // Each distinct text is encoded once; the rows are fed in large pieces,
    // built with plain copies (a QByteArray append costs several times more).
    std::vector<std::string> encoded;
    encoded.reserve(size_t(matrix.values().size()));
    // encoded[n] is the length-prefixed form of text n, so each row just concatenates its nine
    // pieces; an empty text is four zero bytes.
    for (const QString& value : matrix.values()) {
        const QByteArray utf8 = value.toUtf8();
        const quint32 size = quint32(utf8.size());
        std::string piece(4, '\0');
        for (int i = 0; i < 4; ++i)
            piece[size_t(i)] = char((size >> (8 * i)) & 0xff);
        piece.append(utf8.constData(), size_t(utf8.size()));
        encoded.push_back(std::move(piece));
    }
    platform::Sha256 hash;
    std::string buffer;
    // The buffer is handed to the hash once it reaches 65,536 bytes; the extra 4,096 reserved lets
    // the row that crosses that mark usually be appended without reallocating.
    constexpr size_t Piece = 1 << 16;
    buffer.reserve(Piece + 4096);
    const auto feed = [&] {
        hash.addData(QByteArrayView(buffer.data(), qsizetype(buffer.size())));
        buffer.clear();
    };
    for (const Row& row : matrix.rows()) {
        for (const quint32 text : row)
            buffer += encoded.at(text);
        if (buffer.size() >= Piece)
            feed();
    }
    // Flushes the rest; a matrix with no rows hashes no bytes at all.
    feed();
    return hash.hexResult();
}

MatrixRows readMatrixCsv(const QString& path) {
    // The reader refuses files over MaxMatrixCsvBytes (1 GiB).
    platform::files::RegularFileReader file(path, MaxMatrixCsvBytes, QStringLiteral("matrix file"));
    CsvReader reader([&](char* into, qint64 size) { return file.read(into, size); });
    QStringList header;
    MatrixRows matrix;
    // Every RunError below is rethrown with its number kept and the file's path put in front.
    try {
        if (!reader.next(header))
            throw RunError(err::InvalidProcedureCall,
                           QStringLiteral("it is empty; expected a matrix written by --csv"));
        std::array<int, ColumnCount> at{};
        for (int c = 0; c < ColumnCount; ++c) {
            at[c] = int(header.indexOf(columnNames()[c]));
            if (at[c] < 0)
                throw RunError(err::InvalidProcedureCall,
                               QStringLiteral("it is not a matrix written by --csv: its first "
                                              "line has no column %1")
                                   .arg(columnNames()[c]));
        }
        const size_t width = size_t(header.size());
        // Marks the nine matrix fields; the other columns are only checked for valid UTF-8.
        std::vector<bool> inMatrix(width, false);
        for (const int field : at)
            inMatrix[size_t(field)] = true;

        // The texts are taken as bytes: one equal to the one above it in its
        // column keeps that one's number, and bytes met before find theirs
        // without being converted again. Rows repeat their user, group and
        // module; the resources repeat from group to group.
        std::array<std::string, ColumnCount> previous;
        QHash<QByteArray, quint32> numbers;
        std::vector<QByteArrayView> fields;
        // row lives across lines, so a column skipped by continue keeps the previous line's
        // number.
        Row row{};
        while (reader.next(fields)) {
            if (fields.size() == 1 && fields.front().isEmpty())
                continue; // a blank line
            if (fields.size() != width)
                throw RunError(err::InvalidProcedureCall,
                               QStringLiteral("Line %1 has %2 fields instead of %3")
                                   .arg(reader.line())
                                   .arg(fields.size())
                                   .arg(width));
            for (size_t f = 0; f < width; ++f)
                if (!inMatrix[f] && !fields[f].isValidUtf8())
                    CsvReader::refuseText(reader.fieldLine(qsizetype(f)));
            for (int c = 0; c < ColumnCount; ++c) {
                const QByteArrayView field = fields[size_t(at[c])];
                if (matrix.rowCount() > 0 && field == QByteArrayView(previous[c]))
                    continue;
                previous[c].assign(field.data(), size_t(field.size()));
                // fromRawData wraps the bytes without copying them just for the lookup; a copy is
                // made only when a new entry is inserted.
                const auto known =
                    numbers.constFind(QByteArray::fromRawData(field.data(), field.size()));
                if (known != numbers.cend()) {
                    row[c] = *known;
                    continue;
                }
                // UTF-8 is checked only for bytes not seen before; known bytes were checked when
                // first met.
                if (!field.isValidUtf8())
                    CsvReader::refuseText(reader.fieldLine(at[c]));
                // Numbers are keyed by raw bytes, but interning the unguarded text means two byte
                // forms that unguard to one text share its number.
                row[c] = matrix.intern(security::unguardedText(QString::fromUtf8(field)));
                numbers.insert(field.toByteArray(), row[c]);
            }
            matrix.appendRow(row);
        }
    } catch (const RunError& error) {
        throw RunError(error.number(), QStringLiteral("%1: %2").arg(path, error.description()));
    }
    return matrix;
}

void defineResultTable(MemoryTable& table, const QStringList& extraColumns) {
    // Extra columns are text of width 20, after the nine columns sized as in the security table.
    table.clear();
    for (int c = 0; c < ColumnCount; ++c)
        table.appendField(columnNames()[c], MemoryTable::FieldType::Text,
                          security::matrixColumns()[matrixColumn(Column(c))].size);
    for (const QString& name : extraColumns)
        table.appendField(name, MemoryTable::FieldType::Text, 20);
    table.open();
}

} // namespace history
