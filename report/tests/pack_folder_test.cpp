// Where --evidence puts a pack: a folder that was there keeps its mode, and
// the hidden folders of runs that were killed are removed by the next run,
// while those of runs still writing are left alone.

#include "report/pack_folder.h"
#include "report/report_console.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns the permission bits, including setuid, setgid and sticky, or 0 when stat fails, so a
// missing path never equals an expected mode.
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// ASSERT_TRUE in a void helper returns from this helper only, so a failed open is recorded but the
// calling test goes on.
void writeAll(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

class PackFolderTest : public ::testing::Test {
protected:
    // A fixed umask of 022 makes a folder that publish creates come out as 0777 & ~022 = 0755 on
    // any machine; TearDown puts the runner's mask back.
    void SetUp() override { savedMask = ::umask(022); }
    void TearDown() override { ::umask(savedMask); }

    // Builds a pack holding one manifest at the path the folder hands out, then publishes it, as a
    // run would.
    void publishInto(const QString& target) {
        report::PackFolder folder(target);
        writeAll(folder.file(QStringLiteral("manifest.json")), "{}");
        folder.publish();
    }

    QTemporaryDir dir;
    mode_t savedMask = 0;
};

// The folder made beforehand is set to 0700 and must stay 0700 after the pack lands in it, while a
// folder publish makes itself gets the umask's 0755.
TEST_F(PackFolderTest, AFolderThatWasThereKeepsItsMode) {
    const QString private_ = dir.filePath(QStringLiteral("private"));
    ASSERT_TRUE(QDir().mkdir(private_));
    ASSERT_EQ(::chmod(QFile::encodeName(private_).constData(), 0700), 0);
    publishInto(private_);
    EXPECT_EQ(modeOf(private_), 0700u);
    EXPECT_TRUE(QFile::exists(private_ + QStringLiteral("/manifest.json")));

    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    publishInto(fresh);
    EXPECT_EQ(modeOf(fresh), 0755u);
}

// Each leftover is a hidden folder holding a manifest and a matrix, like an unfinished pack.
TEST_F(PackFolderTest, UnfinishedPacksOfKilledRunsAreRemoved) {
    const auto leftover = [&](const QString& name) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(QDir().mkdir(path));
        writeAll(path + QStringLiteral("/manifest.json"), "{}");
        writeAll(path + QStringLiteral("/matrix.csv"), "UserID\r\n");
        return path;
    };
    leftover(QStringLiteral(".pack.quorvane-evidence-AbC123"));  // killed
    leftover(QStringLiteral(".other.quorvane-evidence-Zz9Zz9")); // killed, another pack
    leftover(QStringLiteral(".pack-Xy12zz"));                    // killed, an earlier version
    const QString running = leftover(QStringLiteral(".pack.quorvane-evidence-Run123"));
    // This leftover also holds a subfolder, and the expected listing keeps it, so such a folder is
    // not swept.
    const QString withFolder = leftover(QStringLiteral(".pack.quorvane-evidence-Sub123"));
    ASSERT_TRUE(QDir().mkdir(withFolder + QStringLiteral("/inner")));
    leftover(QStringLiteral(".notes-abc123")); // not a pack's
    // A run still writing holds a lock on its folder.
    const int held = ::open(QFile::encodeName(running).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    // An exclusive flock on the directory's descriptor, held until the close after publish, stands
    // for a run still writing.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    // This publish is the next run whose sweep is under test.
    publishInto(dir.filePath(QStringLiteral("pack")));
    ::close(held);
    // The three killed folders are gone, and so is this run's own hidden folder; the locked one,
    // the one with a subfolder, the non-pack .notes folder and the published pack remain.
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
              (QStringList{
                  QStringLiteral(".notes-abc123"), QStringLiteral(".pack.quorvane-evidence-Run123"),
                  QStringLiteral(".pack.quorvane-evidence-Sub123"), QStringLiteral("pack")}));
}

// A folder that already holds a file and a symlink to a path that does not exist must both be
// refused with WrongArgument at construction.
TEST_F(PackFolderTest, NothingIsWrittenIntoAFolderThatHoldsSomething) {
    const QString full = dir.filePath(QStringLiteral("full"));
    ASSERT_TRUE(QDir().mkdir(full));
    writeAll(full + QStringLiteral("/mine.txt"), "keep me");
    const QString link = dir.filePath(QStringLiteral("link"));
    // The link points at a path that does not exist; the check below proves nothing was created
    // through it.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), link));
    for (const QString& target : {full, link}) {
        try {
            report::PackFolder folder(target);
            ADD_FAILURE() << "accepted " << target.toStdString();
        } catch (const report::Exit& exit) {
            EXPECT_EQ(exit.code, report::WrongArgument);
        }
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("elsewhere"))));
}

} // namespace
