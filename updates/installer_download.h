#pragma once

#include "transfer_state.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QtGlobal>

class QEventLoop;

// Downloads an installer in chunks, reporting the transfer's states and the
// progress to a view. Headless: the update window is one view, tests another.
namespace updates {

class DownloadView {
public:
    virtual ~DownloadView() = default;
    virtual void transferStateChanged(const TransferEvent& event) = 0;
    virtual void downloadProgress(int percent) = 0;
    virtual void statusText(const QString& text) = 0;
    virtual void beep() = 0;
};

struct DownloadOptions {
    qint64 chunkSize = 1024;
    int stallTimeoutMs = 30000; // a server silent this long has failed
};

enum class DownloadOutcome { Completed, InvalidFile, Cancelled };

// received / total as a whole percentage, halves rounded to even.
int progressPercent(qint64 received, qint64 total);

// The number a Content-Length value starts with; 0 when it starts with no
// digit. A header given more than once (its values joined by commas) counts
// only when every value is the same number: two lengths cannot both be right.
qint64 contentLength(const QByteArray& value);

class InstallerDownload {
public:
    explicit InstallerDownload(DownloadView& view, DownloadOptions options = {});
    InstallerDownload(const InstallerDownload&) = delete;
    InstallerDownload& operator=(const InstallerDownload&) = delete;

    // Downloads source into localFile while processing pending events. The
    // file is written beside its destination and takes its place only when
    // complete and its SHA-256 is sha256 (hexadecimal, as the release feed
    // gives it), so an existing file survives a failed download.
    //   Completed   - "Download completed!" was shown;
    //   InvalidFile - no usable Content-Length: a beep, "Invalid File!",
    //                 nothing written;
    //   Cancelled   - cancel() was called meanwhile; nothing written.
    // A failure (no usable sha256: nothing is fetched; HTTP error status, lost
    // connection, a transfer shorter than announced, a stalled server, a file
    // that cannot be written, a digest that differs) throws a RunError after
    // the Error state has been shown; nothing is written.
    DownloadOutcome run(const QUrl& source, const QString& localFile, const QString& sha256);

    // Stops a running download (from an event handled while run() waits).
    void cancel();
    bool running() const { return loop_ != nullptr; }

private:
    DownloadView& view_;
    DownloadOptions options_;
    QEventLoop* loop_ = nullptr;
    bool cancelled_ = false;
};

} // namespace updates
