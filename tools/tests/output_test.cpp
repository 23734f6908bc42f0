// Where quorvane-report writes: hostile targets for both writers, signals
// during the write, and text a spreadsheet would run.

#include "report_fixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace tools_test;

// With followLinks false it describes the link itself. On failure the mode is zero, so every S_IS
// test and mode comparison on the result fails instead of reading an unset value.
struct stat statOf(const QString& path, bool followLinks = true) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if ((followLinks ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st)) != 0)
        st.st_mode = 0;
    return st;
}

// An unreadable or missing file gives an empty array, which compares unequal to any expected
// content.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An ASSERT here returns only from this helper, so a failed open is recorded while the calling
// test goes on.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Drains a FIFO while a writer may come and go; holding both ends keeps it from
// ever blocking the writer or the test.
class FifoReader {
public:
    void start(const QString& path) {
        // Opening read-write does not wait for a writer and makes this reader a writer too, so
        // reads never see end-of-file. Being non-blocking, a read returns at once when the FIFO is
        // empty.
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
        stop_ = false;
        data_.clear();
        thread_ = std::thread([this] {
            char buffer[65536];
            for (;;) {
                pollfd p{fd_, POLLIN, 0};
                ::poll(&p, 1, 50);
                const ssize_t n = ::read(fd_, buffer, sizeof buffer);
                // The loop ends only on a read that got nothing after a stop was asked, so bytes
                // written before finish are drained first.
                if (n > 0)
                    data_.append(buffer, n);
                else if (stop_)
                    return;
            }
        });
    }
    // Joining before returning makes every byte the thread appended visible here; the second
    // writer reuses the reader through a new start.
    QByteArray finish() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(fd_);
        return data_;
    }
    // A test that fails before its check never calls finish; stopping here avoids destroying a
    // joinable thread, which would end the program.
    ~FifoReader() {
        if (thread_.joinable())
            finish();
    }

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    QByteArray data_;
    std::thread thread_;
};

class OutputTest : public ReportTest {
protected:
    // Each test gets a fresh demo company, signed on as ADMIN, in its own temporary folder.
    void SetUp() override {
        ReportTest::SetUp();
        database = makeCompany({});
        signOn(database, QStringLiteral("ADMIN"), "ADMIN");
    }
    QString path(const char* name) { return dir.filePath(QString::fromLatin1(name)); }

    QString database;
};

struct Writer {
    const char* option;
    bool (*looksRight)(const QByteArray&);
};
// A CSV must begin with the matrix header. A workbook must begin with the zip signature and exceed
// 2000 bytes, so a bare or cut-off archive does not pass.
const Writer writers[] = {
    {"--csv", [](const QByteArray& b) { return b.startsWith("LineNo,UserID,"); }},
    {"--xlsx", [](const QByteArray& b) { return b.startsWith("PK\x03\x04") && b.size() > 2000; }},
};

TEST_F(OutputTest, HostileTargetsForBothWriters) {
    // New files are expected with mode 0666 & ~027 = 0640, a result that the common umask of 022
    // would not give.
    constexpr int childUmask = 027;
    FifoReader fifo;
    // Each target makes what the path names and gives the expected status, a phrase to find in the
    // output and a check of the target afterwards.
    struct Target {
        const char* name;
        std::function<QString()> make; // prepares the target, returns the argument
        int exitCode;
        const char* says; // in standard error
        std::function<void(const Writer&, const QString&, const Outcome&)> check;
    };
    const auto isDevice = [](const Writer&, const QString& arg, const Outcome&) {
        EXPECT_TRUE(S_ISCHR(statOf(arg).st_mode)) << "the device is still a device";
    };
    const Target targets[] = {
        {"a device that takes everything",
         [&] {
             ::mknod(QFile::encodeName(path("null")).constData(), S_IFCHR | 0666, makedev(1, 3));
             return path("null");
         },
         0, "Wrote", isDevice},
        {"a device that is full",
         [&] {
             ::mknod(QFile::encodeName(path("full")).constData(), S_IFCHR | 0666, makedev(1, 7));
             return path("full");
         },
         1, "No space left on device", isDevice},
        {"a FIFO",
         [&] {
             ::mkfifo(QFile::encodeName(path("fifo")).constData(), 0644);
             // The reader starts before the report opens the FIFO, since a write-only open waits
             // until a reader exists.
             fifo.start(path("fifo"));
             return path("fifo");
         },
         0, "Wrote",
         [&](const Writer& w, const QString& arg, const Outcome&) {
             EXPECT_TRUE(w.looksRight(fifo.finish()));
             EXPECT_TRUE(S_ISFIFO(statOf(arg).st_mode));
         }},
        {"standard output", [] { return QStringLiteral("-"); }, 0, "Wrote",
         [](const Writer& w, const QString&, const Outcome& o) {
             // outBytes is checked rather than out, because a workbook is not UTF-8 text.
             EXPECT_TRUE(w.looksRight(o.outBytes));
         }},
        {"a link to a file",
         [&] {
             writeFile(path("linked"), "an older report");
             QFile::link(path("linked"), path("link"));
             return path("link");
         },
         0, "Wrote",
         [&](const Writer& w, const QString& arg, const Outcome&) {
             // The link must still be a link and its target must hold the new content, so the
             // report writes through the link instead of replacing it.
             EXPECT_TRUE(S_ISLNK(statOf(arg, false).st_mode)) << "the link stays";
             EXPECT_TRUE(w.looksRight(contentOf(path("linked"))));
         }},
        {"a link to nothing yet",
         [&] {
             QFile::link(path("new-target"), path("dangling"));
             return path("dangling");
         },
         0, "Wrote",
         [&](const Writer& w, const QString& arg, const Outcome&) {
             EXPECT_TRUE(S_ISLNK(statOf(arg, false).st_mode)) << "the link stays";
             EXPECT_TRUE(w.looksRight(contentOf(path("new-target"))));
             EXPECT_EQ(statOf(path("new-target")).st_mode & 07777, 0666 & ~childUmask);
         }},
        {"a file that keeps its mode and group",
         [&] {
             writeFile(path("shared"), "an older report");
             ::chmod(QFile::encodeName(path("shared")).constData(), 0664);
             // Giving the file to another owner needs the privilege to change ownership. After the
             // write, the file must keep these ids and mode 0664 rather than take those of a newly
             // made file.
             EXPECT_EQ(::chown(QFile::encodeName(path("shared")).constData(), 4321, 4242), 0);
             return path("shared");
         },
         0, "Wrote",
         [](const Writer& w, const QString& arg, const Outcome&) {
             const struct stat st = statOf(arg);
             EXPECT_EQ(st.st_mode & 07777, 0664u);
             EXPECT_EQ(st.st_gid, 4242u);
             EXPECT_EQ(st.st_uid, 4321u);
             EXPECT_TRUE(w.looksRight(contentOf(arg)));
         }},
        {"a new file, which honours the umask", [&] { return path("new"); }, 0, "Wrote",
         [](const Writer& w, const QString& arg, const Outcome&) {
             EXPECT_EQ(statOf(arg).st_mode & 07777, 0666 & ~childUmask);
             EXPECT_TRUE(w.looksRight(contentOf(arg)));
         }},
        {"a read-only file",
         [&] {
             writeFile(path("kept"), "keep me");
             ::chmod(QFile::encodeName(path("kept")).constData(), 0444);
             return path("kept");
         },
         1, "read-only",
         [](const Writer&, const QString& arg, const Outcome&) {
             // The refused write must leave the old content as it was.
             EXPECT_EQ(contentOf(arg), "keep me");
         }},
        {"a folder",
         [&] {
             QDir().mkpath(path("folder"));
             return path("folder");
         },
         1, "is a folder", [](const Writer&, const QString&, const Outcome&) {}},
        {"a missing folder", [&] { return path("no/such/folder/m"); }, 1, "does not exist",
         [](const Writer&, const QString&, const Outcome&) {}},
    };
    for (const Writer& writer : writers) {
        for (const Target& target : targets) {
            SCOPED_TRACE(std::string(writer.option) + " to " + target.name);
            const QString arg = target.make();
            // The umask is set in the child only, so the test's own umask is unchanged; 2 writers
            // times 11 targets give 22 runs.
            const Outcome report = run(bin("quorvane-report"),
                                       {QString::fromLatin1(writer.option), arg}, {}, childUmask);
            EXPECT_EQ(report.exitCode, target.exitCode) << report.err.toStdString();
            // Success and refusal messages may come on different streams, so both are searched.
            EXPECT_TRUE((report.err + report.out).contains(QString::fromLatin1(target.says)))
                << report.err.toStdString();
            target.check(writer, arg, report);
            // Nothing is left behind: no hidden temporary file anywhere.
            EXPECT_TRUE(QDir(dir.path())
                            .entryList(QDir::Hidden | QDir::Files | QDir::System)
                            .filter(QRegularExpression(QStringLiteral("^\\.")))
                            .isEmpty());
            // Each name any target can make is made writable and removed, so the next pair starts
            // from the same folder; names that do not exist are passed over quietly.
            for (const char* name : {"null", "full", "fifo", "linked", "link", "dangling",
                                     "new-target", "shared", "new", "kept", "folder"}) {
                ::chmod(QFile::encodeName(path(name)).constData(), 0644);
                QFile::remove(path(name));
            }
            // The folder needs its own removal, which QFile::remove does not do.
            QDir(path("folder")).removeRecursively();
        }
    }
}

TEST_F(OutputTest, OneFileForBothOutputsIsRefused) {
    const QString file = path("review");
    // The alias is a link made before the file exists, so the second case names one file by two
    // paths that differ as text.
    QFile::link(file, path("alias"));
    const QStringList cases[] = {
        {QStringLiteral("--csv"), file, QStringLiteral("--xlsx"), file},
        {QStringLiteral("--csv"), file, QStringLiteral("--xlsx"), path("alias")},
        {QStringLiteral("--csv"), QStringLiteral("-"), QStringLiteral("--xlsx"),
         QStringLiteral("-")},
    };
    // Each way of naming one output twice must be a usage error before anything is written, the
    // file included.
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const Outcome report = run(bin("quorvane-report"), arguments);
        EXPECT_EQ(report.exitCode, 2);
        EXPECT_TRUE(report.err.contains(QStringLiteral("the same file")))
            << report.err.toStdString();
        EXPECT_FALSE(QFile::exists(file));
    }
}

TEST_F(ReportTest, ASignalDuringTheWorkbookLeavesNothingAndEndsTheReport) {
    // Large enough for the workbook to take a while.
    const QString database = makeCompany({QStringLiteral("--users"), QStringLiteral("120")});
    signOn(database, QStringLiteral("ADMIN"), "ADMIN");
    // A folder of its own, so any file in it, hidden or not, can only come from the workbook being
    // written.
    const QDir folder(dir.filePath(QStringLiteral("out")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcess report;
        report.start(bin("quorvane-report"),
                     {QStringLiteral("--xlsx"), folder.filePath(QStringLiteral("m.xlsx"))});
        ASSERT_TRUE(report.waitForStarted());
        // Wait for the workbook's temporary file, then interrupt.
        bool writing = false;
        // Polls every millisecond for up to 60000 tries, about a minute, and stops early if the
        // report ends on its own.
        for (int i = 0; i < 60000 && !writing && report.state() == QProcess::Running; ++i) {
            writing = !folder.entryList(QDir::Hidden | QDir::Files).isEmpty();
            if (!writing)
                ::usleep(1000);
        }
        ASSERT_TRUE(writing) << "the report ended before the workbook was begun";
        ::kill(static_cast<pid_t>(report.processId()), signal);
        ASSERT_TRUE(report.waitForFinished(60000));
        // A crash exit whose code is the signal means the report ended by that signal, not with a
        // status of its own.
        EXPECT_EQ(report.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(report.exitCode(), signal) << "the status is that of the signal";
        // Neither a temporary file nor a finished workbook may remain.
        EXPECT_EQ(folder.entryList(QDir::Hidden | QDir::Files | QDir::System), QStringList());
    }
}

} // namespace

// A result on a full standard output is a failure that says what was lost,
// however small the result; a snapshot kept before a file failed says so.
TEST_F(OutputTest, NothingIsLostOnAFullStandardOutput) {
    const QString history = path("history.sqlite");
    const QStringList withHistory{QStringLiteral("--history"), history};
    // A first snapshot is kept so that --snapshots and --compare 1 have something to show; the
    // --snapshot case below keeps number 2, which the --forget case then removes.
    ASSERT_EQ(run(bin("quorvane-report"), QStringList{QStringLiteral("--snapshot")} + withHistory)
                  .exitCode,
              0);
    const auto toFullDisk = [&](const QStringList& arguments) {
        QProcess process;
        // Every write to standard output then fails for lack of space, however short it is.
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
        process.start(bin("quorvane-report"), arguments + withHistory);
        if (!process.waitForFinished(120000))
            process.kill();
        // Only the status and standard error are kept, since standard output went to the device.
        return Outcome{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                       {},
                       QString::fromUtf8(process.readAllStandardError()),
                       {}};
    };
    struct Case {
        QStringList arguments;
        const char* says;
    };
    // Each phrase says what was lost; the snapshot case also says where the snapshot was kept,
    // with %1 filled by the history path.
    const Case cases[] = {
        {{QStringLiteral("--snapshots")}, "the list of snapshots was not written"},
        {{QStringLiteral("--compare"), QStringLiteral("1")}, "the comparison was not written"},
        {{QStringLiteral("--sod"), bin("sod-rules-example.csv")},
         "the result of the duty check was not written"},
        {{QStringLiteral("--csv"), path("m.csv")}, "but this summary was not written"},
        {{QStringLiteral("--help")}, "the help was not written"},
        {{QStringLiteral("--snapshot")},
         "snapshot 2 of DEMCO (3735 rows) was kept in %1, but this message was not written"},
        {{QStringLiteral("--forget"), QStringLiteral("2"), QStringLiteral("--yes")},
         "was forgotten, but this message was not written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const Outcome report = toFullDisk(c.arguments);
        EXPECT_EQ(report.exitCode, 1);
        EXPECT_TRUE(report.err.contains(QString::fromLatin1(c.says).arg(history)))
            << report.err.toStdString();
        EXPECT_TRUE(report.err.contains(QLatin1String("No space left on device")))
            << report.err.toStdString();
    }

    // The snapshot is kept although its CSV failed, and the message says so.
    const Outcome kept = run(bin("quorvane-report"),
                             QStringList{QStringLiteral("--snapshot"), QStringLiteral("--csv"),
                                         QStringLiteral("/dev/full")} +
                                 withHistory);
    EXPECT_EQ(kept.exitCode, 1);
    // It is number 3 although snapshot 2 was forgotten above, so the number of a forgotten
    // snapshot is not given out again.
    EXPECT_TRUE(kept.err.contains(QLatin1String("snapshot 3 of DEMCO")) &&
                kept.err.contains(QLatin1String("but the CSV was not written")) &&
                kept.err.contains(QLatin1String("do not keep it again")))
        << kept.err.toStdString();
    const Outcome listed =
        run(bin("quorvane-report"), QStringList{QStringLiteral("--snapshots")} + withHistory);
    // The list must show it as a row whose right-aligned number 3 follows a newline and is
    // followed by two spaces.
    EXPECT_TRUE(listed.out.contains(QRegularExpression(QStringLiteral("\\n +3  "))))
        << listed.out.toStdString();
}
