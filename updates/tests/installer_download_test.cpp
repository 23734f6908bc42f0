/*
 * Drives InstallerDownload against the fixture's local server and records what it shows through
 * RecordingView. Each test routes an answer at /installer, runs a download into the fixture's home
 * folder, then checks the outcome or the thrown RunError, the recorded states, texts, progress and
 * beeps, and the files left in the folder. Failure cases first write an old file at the target to
 * show that it survives; other tests cover redirects, an unusable length, cancelling, digests that
 * cannot be checked and a full disk.
 */
#include "platform/run_error.h"
#include "update_fixture.h"
#include "updates/installer_download.h"
#include "updates/update_addresses.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <unistd.h>

namespace {

using updates::DownloadOutcome;
using updates::InstallerDownload;
using updates::TransferState;

// Records what a download shows.
class RecordingView final : public updates::DownloadView {
public:
    // Every state is recorded, but text only when transferStateText gives some, so texts mixes
    // state texts and status texts in the order they were shown.
    void transferStateChanged(const updates::TransferEvent& event) override {
        states << event.state;
        const QString text = updates::transferStateText(event);
        if (!text.isEmpty())
            texts << text;
    }
    // onProgress lets a test act in the middle of a download, for example to cancel it from the
    // event handling that run() performs while it waits.
    void downloadProgress(int percent) override {
        progress << percent;
        if (onProgress)
            onProgress();
    }
    void statusText(const QString& text) override { texts << text; }
    void beep() override { ++beeps; }

    QList<TransferState> states;
    QStringList texts;
    QList<int> progress;
    int beeps = 0;
    std::function<void()> onProgress;
};

// The alphabet repeats, so bytes depend on their offset: installer(2500) starts with A, while
// installer(2501).right(2500) starts with B and differs in every byte at the same length.
QByteArray installer(qsizetype size) {
    QByteArray bytes;
    for (qsizetype i = 0; i < size; ++i)
        bytes += static_cast<char>('A' + i % 26);
    return bytes;
}

// The digest the release feed gives for bytes.
QString sha256(const QByteArray& bytes) {
    // toHex gives lowercase; one test passes toUpper() to show that case is ignored.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

class InstallerDownloadTest : public UpdateFixture {
protected:
    QString target() const { return home.filePath(QStringLiteral("qv-setup.deb")); }
    QUrl source() const { return QUrl(server.base() + QStringLiteral("installer")); }
    void serve(const QByteArray& answer, bool keepOpen = false) {
        server.route("/installer", {answer, keepOpen});
    }
    // A missing file reads as "<missing>", so a failed comparison shows why.
    QByteArray targetContent() const {
        QFile file(target());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Stands for an earlier download, to show it is either replaced whole or left untouched.
    void writeOldFile() {
        QFile file(target());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the installer downloaded last week");
    }
    // Only the files the test put there: no partial download left behind.
    QStringList folderContent() const {
        // Hidden files are listed so that a leftover temporary file starting with a dot would
        // show, and sorting by name keeps the comparison stable; the fixture has already put
        // Quorvane.ini here.
        return QDir(home.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    RecordingView view;
};

TEST_F(InstallerDownloadTest, InstallerArrivesInChunksWithItsProgress) {
    const QByteArray bytes = installer(2500);
    serve(LocalHttpServer::ok(bytes));
    writeOldFile();
    InstallerDownload download(view);
    EXPECT_EQ(download.run(source(), target(), sha256(bytes)), DownloadOutcome::Completed);
    // With 1024-byte chunks of 2500: 1024/2500 = 40.96 gives 41, 2048/2500 = 81.92 gives 82, and
    // 2500/2500 gives 100, and 100 is reported twice.
    EXPECT_EQ(view.progress, (QList<int>{41, 82, 100, 100}));
    EXPECT_EQ(targetContent(), bytes) << "the old file is replaced as a whole";
    EXPECT_EQ(view.texts.constLast(), QStringLiteral("Download completed!"));
    // The leading space is part of the text.
    EXPECT_TRUE(view.texts.contains(QStringLiteral(" Looking up IP address of host computer")));
    EXPECT_TRUE(view.texts.contains(QStringLiteral("Chatting with Host...")));
    EXPECT_TRUE(view.texts.contains(QStringLiteral("Ready to download ...")));
    EXPECT_FALSE(view.states.contains(TransferState::Error));
    EXPECT_EQ(view.beeps, 0);
    EXPECT_EQ(folderContent(),
              (QStringList{QStringLiteral("Quorvane.ini"), QStringLiteral("qv-setup.deb")}));
    EXPECT_TRUE(server.requests.value(0).startsWith("GET /installer HTTP/1.1\r\n"));

    // A repository that has moved the file elsewhere.
    server.route("/moved", {"HTTP/1.1 302 Found\r\nLocation: /installer\r\n"
                            "Content-Length: 0\r\n\r\n",
                            false});
    // Resetting the view and removing the target make the second run prove its own progress and a
    // fresh write.
    view = RecordingView();
    QFile::remove(target());
    EXPECT_EQ(download.run(QUrl(server.base() + QStringLiteral("moved")), target(),
                           sha256(bytes).toUpper()),
              DownloadOutcome::Completed);
    EXPECT_EQ(targetContent(), bytes);
    EXPECT_EQ(view.progress, (QList<int>{41, 82, 100, 100}));
}

TEST_F(InstallerDownloadTest, AnswerWithoutAUsableLengthWritesNothing) {
    const QByteArray body = installer(2500);
    const QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    // Per contentLength: no length, a zero length, and two different lengths, whether in two
    // headers or comma-joined in one, all leave no usable length; Connection: close ends each body
    // by closing.
    const struct {
        const char* name;
        QByteArray answer;
    } cases[] = {
        {"no Content-Length", LocalHttpServer::ok(body, false)},
        {"zero", head + "Content-Length: 0\r\n\r\n"},
        {"two different lengths",
         head + "Content-Length: 100\r\nContent-Length: 2500\r\n\r\n" + body},
        {"two lengths in one header", head + "Content-Length: 100, 2500\r\n\r\n" + body},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view = RecordingView();
        serve(c.answer);
        InstallerDownload download(view);
        EXPECT_EQ(download.run(source(), target(), sha256(body)), DownloadOutcome::InvalidFile);
        // Exactly one beep, no progress and no file for each case.
        EXPECT_EQ(view.beeps, 1);
        EXPECT_EQ(view.texts.constLast(), QStringLiteral("Invalid File!"));
        EXPECT_TRUE(view.progress.isEmpty());
        EXPECT_FALSE(QFile::exists(target()));
    }
}

TEST_F(InstallerDownloadTest, FailuresMidwayLeaveNothingAndAreNeverCompleted) {
    const QByteArray bytes = installer(2500);
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 2500\r\n\r\n";
    // keepOpen leaves the connection open after the answer, so the stall timeout has to end the
    // wait.
    const struct {
        const char* name;
        QByteArray answer;
        bool keepOpen;
        QString errorText; // the status line, when known
        const char* says;  // part of the error's description
    } cases[] = {
        {"connection cut", head + bytes.left(1500), false, QString(), "after 1500 of 2500"},
        {"server stalls", head + bytes.left(1000), true, QStringLiteral("Error 4 Timed out"),
         "(1000 of 2500 bytes received)"},
        {"stalls before answering", QByteArray(), true, QStringLiteral("Error 4 Timed out"),
         "(0 of 0 bytes received)"},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found", false,
         QStringLiteral("Error 404 Not Found"), "answered 404"},
        {"another file", head + installer(2501).right(2500), false,
         QStringLiteral("Error 0 The installer does not match its SHA-256"),
         "does not match the SHA-256 the release feed gives for it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view = RecordingView();
        serve(c.answer, c.keepOpen);
        writeOldFile();
        // 1024-byte chunks and a 300 ms stall timeout.
        InstallerDownload download(view, {1024, 300});
        QElapsedTimer clock;
        clock.start();
        try {
            download.run(source(), target(), sha256(bytes));
            ADD_FAILURE() << "completed";
        } catch (const RunError& error) {
            EXPECT_TRUE(error.description().contains(QLatin1String(c.says)))
                << error.description().toStdString();
        }
        // Five seconds bounds each case, so a stall must be ended by the 300 ms timeout rather
        // than by some longer wait.
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_FALSE(view.texts.contains(QStringLiteral("Download completed!")));
        EXPECT_EQ(view.states.constLast(), TransferState::Error);
        // The connection cut has no status line to compare.
        if (!c.errorText.isEmpty()) {
            EXPECT_EQ(view.texts.constLast(), c.errorText);
        }
        // Every failure leaves the old file as it was, and no partial file beside it.
        EXPECT_EQ(targetContent(), QByteArray("the installer downloaded last week"));
        EXPECT_EQ(folderContent(),
                  (QStringList{QStringLiteral("Quorvane.ini"), QStringLiteral("qv-setup.deb")}));
        // Removed so that the unreachable case below can check that no file exists.
        QFile::remove(target());
    }

    view = RecordingView();
    InstallerDownload download(view);
    // pointAt(unreachable()) makes the repository address unreachable, so even the first
    // connection fails with the Error state.
    pointAt(unreachable());
    EXPECT_THROW(download.run(updates::installerAddress(QStringLiteral("2019.2.0.0")), target(),
                              sha256(bytes)),
                 RunError);
    EXPECT_EQ(view.states.constLast(), TransferState::Error);
    EXPECT_FALSE(QFile::exists(target()));
}

TEST_F(InstallerDownloadTest, CancelledDownloadLeavesNothing) {
    serve(LocalHttpServer::ok(installer(5000)));
    InstallerDownload download(view);
    // Cancels at the first progress report, while 5000 bytes still leave chunks to come.
    view.onProgress = [&] { download.cancel(); };
    EXPECT_EQ(download.run(source(), target(), sha256(installer(5000))),
              DownloadOutcome::Cancelled);
    EXPECT_FALSE(QFile::exists(target()));
    // Not even a partial file is left beside the target.
    EXPECT_EQ(folderContent(), QStringList{QStringLiteral("Quorvane.ini")});
    EXPECT_FALSE(view.texts.contains(QStringLiteral("Download completed!")));
}

TEST_F(InstallerDownloadTest, AnInstallerThatCannotBeCheckedIsNotFetched) {
    serve(LocalHttpServer::ok(installer(100)));
    for (const QString& digest :
         {QString(), QStringLiteral("abc"), QString(64, QLatin1Char('g')), sha256("x") + u'0'}) {
        SCOPED_TRACE(digest.toStdString());
        InstallerDownload download(view);
        try {
            download.run(source(), target(), digest);
            ADD_FAILURE() << "downloaded";
        } catch (const RunError& error) {
            EXPECT_TRUE(error.description().contains(QStringLiteral("nothing was downloaded")))
                << error.description().toStdString();
        }
    }
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_FALSE(QFile::exists(target()));
}

// A file system of 64 KB, mounted for the test where this machine lets it
// (as root); elsewhere the test is skipped.
class SmallDisk {
public:
    // Mounts only as root and only when the temporary folder was created; mounted_ is set only if
    // mount finishes within 10 s with exit code 0.
    SmallDisk() {
        if (::geteuid() != 0 || !folder_.isValid())
            return;
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=64k"), QStringLiteral("tmpfs"), folder_.path()});
        mounted_ = mount.waitForFinished(10000) && mount.exitCode() == 0;
    }
    // Unmounts in the destructor body, which runs before folder_ is destroyed and removes the
    // folder.
    ~SmallDisk() {
        if (mounted_)
            QProcess::execute(QStringLiteral("umount"), {folder_.path()});
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    QString filePath(const QString& name) const { return folder_.filePath(name); }

private:
    QTemporaryDir folder_;
    bool mounted_ = false;
};

TEST_F(InstallerDownloadTest, AFullDiskIsSaidToBeFull) {
    const SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    // 200 KB cannot fit in 64 KB, so writing must fail with err::DiskFull and a message naming the
    // file.
    const QByteArray bytes = installer(200 * 1024);
    serve(LocalHttpServer::ok(bytes));
    InstallerDownload download(view);
    const QString onDisk = disk.filePath(QStringLiteral("qv-setup.deb"));
    try {
        download.run(source(), onDisk, sha256(bytes));
        ADD_FAILURE() << "completed";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), err::DiskFull);
        EXPECT_EQ(error.description(),
                  QStringLiteral("Cannot write %1: the disk is full").arg(onDisk));
    }
    EXPECT_FALSE(QFile::exists(onDisk));
    EXPECT_FALSE(view.texts.contains(QStringLiteral("Download completed!")));
}

} // namespace
