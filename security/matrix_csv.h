#pragma once

#include "matrix_sink.h"
#include "memory_table.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringEncoder>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace security {

struct CsvOptions {
    // Text as it stands, for programs that read the file. By default a text
    // value that a spreadsheet would take for a formula (one starting with
    // =, +, -, @, TAB or CR) gets a leading apostrophe, so that a user name
    // such as =HYPERLINK(...) is shown, never run; a value that starts with an
    // apostrophe gets one more, so that unguardedText() gives back every value.
    bool raw = false;
    // A UTF-8 byte-order mark first, so that a spreadsheet opening the file by
    // double click reads it as UTF-8; unset: as the setting [Options] CsvBom
    // says (off by default, for programs).
    std::optional<bool> bom;
    // How write failures name the output.
    QString name = QStringLiteral("the CSV file");
};

// Writes a table as CSV (RFC 4180): a header row of the field names, then one
// record per row in the table's order, values without their padding, fields
// quoted where they hold a comma, a quote or a line break, CR LF line ends,
// UTF-8. Returns the bytes written. A failed write raises RunError.
qint64 writeCsv(const MemoryTable& table, QIODevice& device, const CsvOptions& options = {});

// Writes the matrix as it is retrieved, row by row, in the CSV writeCsv() makes
// of a table laid out as layout (its fields only are read), without keeping the
// rows. Construct it on an open device; finish() writes what is buffered.
// Write failures raise RunError from addRow() or finish().
class CsvStream final : public MatrixSink {
public:
    CsvStream(const MemoryTable& layout, QIODevice& device, CsvOptions options = {});
    ~CsvStream() override;
    void addRow(std::span<const QStringView> values) override;
    int rowCount() const override { return rows_; }
    // A recurring block is encoded once: its records' bytes are copied after
    // the leading fields' for every row.
    void addRows(std::span<const QStringView> leading, const MatrixBlock& block,
                 qsizetype& next) override;
    // Writes the rest; returns the bytes written in all.
    qint64 finish();

    struct Writer; // the buffer writeCsv() fills too

private:
    // A field's value in the row before and the bytes it became: the matrix
    // repeats a user's, an authorisation's and a group's values row after row,
    // so most cells are copied from here instead of being encoded again.
    struct LastCell {
        QString value;
        std::string bytes; // UTF-8, quoted and guarded as written
    };

    // A block's records as written: from its first field on, each ending its
    // line. ends[i] is where record i's bytes end.
    struct EncodedBlock {
        std::string bytes;
        std::vector<std::size_t> ends;
    };

    // Appends the bytes of field's value as the table would store it.
    void encodeCell(std::string& out, std::size_t field, QStringView value);
    // The bytes of field's value, kept while the value stays the same.
    const std::string& cellBytes(std::size_t field, QStringView value);
    void encodeBlock(EncodedBlock& out, const MatrixBlock& block);

    std::unique_ptr<Writer> writer_;
    std::vector<MemoryTable::Field> fields_;
    std::vector<LastCell> last_;
    BlockCache<EncodedBlock> blocks_;
    QStringEncoder encoder_{QStringEncoder::Utf8};
    QByteArray utf8_;
    int rows_ = 0;
};

// The value a field of a guarded CSV stands for: an apostrophe followed by =,
// +, -, @, TAB, CR or another apostrophe loses that first apostrophe; any
// other text stands as it is. (A raw file's value that itself starts so would
// lose its apostrophe: raw files are for other programs.)
QString unguardedText(const QString& field);

// Writes the table to path as platform::OutputFile does (output_target.h): a
// file appears only when complete, a device, FIFO or socket is written
// straight, "-" is standard output. Throws RunError when it cannot be written.
void saveCsv(const MemoryTable& table, const QString& path, const CsvOptions& options = {});

} // namespace security
