#include "pdf_file.h"

#include "platform/output_target.h"
#include "platform/program_info.h"
#include "print/table_document.h"

#include <QIODevice>
#include <QPdfWriter>
#include <cerrno>

namespace print {

namespace {

// Passes the PDF on to the output and keeps the first failure with its errno:
// the PDF writer itself does not look at what its writes return.
class FailureKeepingDevice final : public QIODevice {
public:
    explicit FailureKeepingDevice(QIODevice& out) : out_(out) { open(QIODevice::WriteOnly); }

    bool isSequential() const override { return true; }
    int failure() const { return failure_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (failure_ != 0)
            return -1;
        errno = 0;
        if (out_.write(data, size) != size) {
            failure_ = errno != 0 ? errno : EIO;
            return -1;
        }
        return size;
    }

private:
    QIODevice& out_;
    int failure_ = 0;
};

} // namespace

QString writePdf(const QString& path, const TableLayout& layout, qint64 rowCount,
                 const std::function<void(TableDocument&)>& fill, const PdfOptions& options) {
    platform::OutputFile output(platform::OutputTarget::inspect(path),
                                platform::OutputFile::Staging::StraightToStreams);
    const QString name = output.target().displayName();
    FailureKeepingDevice sink(output.device());
    const auto raiseOnFailure = [&] {
        if (sink.failure() != 0)
            platform::raiseWriteError(sink.failure(), name);
    };

    QPdfWriter writer(&sink);
    writer.setPageLayout(landscapeLayout(options.paper, options.locale));
    writer.setCreator(program_info::productName());
    writer.setTitle(options.documentTitle.isEmpty() ? layout.title.company : options.documentTitle);

    DocumentOptions documentOptions;
    // A full disk stops the work at the next page, not after the last row.
    documentOptions.pageStarting = [&](qint64 page, qint64 pageCount) {
        raiseOnFailure();
        if (options.pageStarting)
            options.pageStarting(page, pageCount);
    };
    TableDocument document(writer, layout, rowCount, documentOptions);
    fill(document);
    document.finish();
    raiseOnFailure();
    return output.commit();
}

} // namespace print
