#include "platform/run_error.h"
#include "update_fixture.h"
#include "updates/installer_download.h"
#include "updates/update_addresses.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <functional>

namespace {

using updates::DownloadOutcome;
using updates::InstallerDownload;
using updates::TransferState;

// Records what a download shows.
class RecordingView final : public updates::DownloadView {
public:
    void transferStateChanged(const updates::TransferEvent& event) override {
        states << event.state;
        const QString text = updates::transferStateText(event);
        if (!text.isEmpty())
            texts << text;
    }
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

QByteArray installer(qsizetype size) {
    QByteArray bytes;
    for (qsizetype i = 0; i < size; ++i)
        bytes += static_cast<char>('A' + i % 26);
    return bytes;
}

class InstallerDownloadTest : public UpdateFixture {
protected:
    QString target() const { return home.filePath(QStringLiteral("qv-setup.deb")); }
    QUrl source() const { return QUrl(server.base() + QStringLiteral("installer")); }
    void serve(const QByteArray& answer, bool keepOpen = false) {
        server.route("/installer", {answer, keepOpen});
    }
    QByteArray targetContent() const {
        QFile file(target());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void writeOldFile() {
        QFile file(target());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the installer downloaded last week");
    }
    // Only the files the test put there: no partial download left behind.
    QStringList folderContent() const {
        return QDir(home.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    RecordingView view;
};

TEST_F(InstallerDownloadTest, InstallerArrivesInChunksWithItsProgress) {
    const QByteArray bytes = installer(2500);
    serve(LocalHttpServer::ok(bytes));
    writeOldFile();
    InstallerDownload download(view);
    EXPECT_EQ(download.run(source(), target()), DownloadOutcome::Completed);
    EXPECT_EQ(view.progress, (QList<int>{41, 82, 100, 100}));
    EXPECT_EQ(targetContent(), bytes) << "the old file is replaced as a whole";
    EXPECT_EQ(view.texts.constLast(), QStringLiteral("Download completed!"));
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
    view = RecordingView();
    QFile::remove(target());
    EXPECT_EQ(download.run(QUrl(server.base() + QStringLiteral("moved")), target()),
              DownloadOutcome::Completed);
    EXPECT_EQ(targetContent(), bytes);
    EXPECT_EQ(view.progress, (QList<int>{41, 82, 100, 100}));
}

TEST_F(InstallerDownloadTest, AnswerWithoutAUsableLengthWritesNothing) {
    const QByteArray body = installer(2500);
    const QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    const struct {
        const char* name;
        QByteArray answer;
    } cases[] = {
        {"no Content-Length", LocalHttpServer::ok(body, false)},
        {"zero", head + "Content-Length: 0\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view = RecordingView();
        serve(c.answer);
        InstallerDownload download(view);
        EXPECT_EQ(download.run(source(), target()), DownloadOutcome::InvalidFile);
        EXPECT_EQ(view.beeps, 1);
        EXPECT_EQ(view.texts.constLast(), QStringLiteral("Invalid File!"));
        EXPECT_TRUE(view.progress.isEmpty());
        EXPECT_FALSE(QFile::exists(target()));
    }
}

TEST_F(InstallerDownloadTest, FailuresMidwayLeaveNothingAndAreNeverCompleted) {
    const QByteArray bytes = installer(2500);
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 2500\r\n\r\n";
    const struct {
        const char* name;
        QByteArray answer;
        bool keepOpen;
        QString errorText; // the status line, when known
    } cases[] = {
        {"connection cut", head + bytes.left(1500), false, QString()},
        {"server stalls", head + bytes.left(1000), true, QStringLiteral("Error 4 Timed out")},
        {"stalls before answering", QByteArray(), true, QStringLiteral("Error 4 Timed out")},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found", false,
         QStringLiteral("Error 404 Not Found")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view = RecordingView();
        serve(c.answer, c.keepOpen);
        writeOldFile();
        InstallerDownload download(view, {1024, 300});
        QElapsedTimer clock;
        clock.start();
        EXPECT_THROW(download.run(source(), target()), RunError);
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_FALSE(view.texts.contains(QStringLiteral("Download completed!")));
        EXPECT_EQ(view.states.constLast(), TransferState::Error);
        if (!c.errorText.isEmpty()) {
            EXPECT_EQ(view.texts.constLast(), c.errorText);
        }
        EXPECT_EQ(targetContent(), QByteArray("the installer downloaded last week"));
        EXPECT_EQ(folderContent(),
                  (QStringList{QStringLiteral("Quorvane.ini"), QStringLiteral("qv-setup.deb")}));
        QFile::remove(target());
    }

    view = RecordingView();
    InstallerDownload download(view);
    pointAt(unreachable());
    EXPECT_THROW(download.run(updates::installerAddress(QStringLiteral("2019.2.0.0")), target()),
                 RunError);
    EXPECT_EQ(view.states.constLast(), TransferState::Error);
    EXPECT_FALSE(QFile::exists(target()));
}

TEST_F(InstallerDownloadTest, CancelledDownloadLeavesNothing) {
    serve(LocalHttpServer::ok(installer(5000)));
    InstallerDownload download(view);
    view.onProgress = [&] { download.cancel(); };
    EXPECT_EQ(download.run(source(), target()), DownloadOutcome::Cancelled);
    EXPECT_FALSE(QFile::exists(target()));
    EXPECT_EQ(folderContent(), QStringList{QStringLiteral("Quorvane.ini")});
    EXPECT_FALSE(view.texts.contains(QStringLiteral("Download completed!")));
}

} // namespace
