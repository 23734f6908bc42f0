/*
 * Checks the bounded readers, which accept only a regular file, or a link to one, no larger than a
 * given byte count. readRegularFile reads the whole file, openRegularFile hands back an open QFile
 * and RegularFileReader reads block by block. readRegularFileStart reads a prefix while reporting
 * the full size. Refusals are RunErrors carrying a number and a description, which the fixture's
 * refusal helper captures. Entries from the shared hostile-file list supply pipes and other files
 * that must be refused without the test waiting on them.
 */
#include "platform/regular_file.h"
#include "platform/run_error.h"
#include "platform/testing/hostile_files.h"

#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace platform::files;
using platform::testing::Hostile;
using platform::testing::HostileFiles;
using platform::testing::makeHostile;

class RegularFileTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }
    // A failed ASSERT here returns from this helper only; gtest does not stop the calling test.
    static void put(const QString& file, const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
    // The refusal's number and text; {0, ""} when nothing was refused.
    template <typename Read> static std::pair<int, QString> refusal(Read&& read) {
        try {
            read();
        } catch (const RunError& error) {
            return {error.number(), error.description()};
        }
        return {0, QString()};
    }

    QTemporaryDir folder;
};

TEST_F(RegularFileTest, SmallRegularFilesAndLinksToThemAreReadWhole) {
    put(path("rules.csv"), "a,b\n");
    ASSERT_EQ(::symlink("rules.csv", QFile::encodeName(path("link.csv")).constData()), 0);
    // The limit is inclusive: four bytes with a limit of 4 are read.
    EXPECT_EQ(readRegularFile(path("rules.csv"), 4), QByteArray("a,b\n")) << "exactly the limit";
    EXPECT_EQ(readRegularFile(path("link.csv"), 100), QByteArray("a,b\n"));
    // An empty file fits a limit of 0.
    put(path("empty"), {});
    EXPECT_EQ(readRegularFile(path("empty"), 0), QByteArray());
    // A file that states no size is still read to its end, and still bounded.
    EXPECT_TRUE(readRegularFile(QStringLiteral("/proc/self/status"), MiB).contains("Name:"));
    EXPECT_TRUE(refusal([] {
                    readRegularFile(QStringLiteral("/proc/self/status"), 10);
                }).second.contains(QStringLiteral("is larger than 10 bytes")));

    // The opened file is returned ready to read from its start.
    const std::unique_ptr<QFile> opened = openRegularFile(path("rules.csv"), 4);
    EXPECT_EQ(opened->readAll(), QByteArray("a,b\n"));

    // Block by block, with the same bound on what it turns out to hold.
    const auto readInBlocks = [](const QString& file, qint64 maxBytes) {
        RegularFileReader reader(file, maxBytes);
        QByteArray bytes;
        char block[3];
        // With a 3-byte block, "a,b\n" comes back as reads of 3 and 1 bytes, and then a read of 0
        // ends the loop.
        while (const qint64 got = reader.read(block, sizeof block))
            bytes.append(block, got);
        return bytes;
    };
    EXPECT_EQ(readInBlocks(path("rules.csv"), 4), QByteArray("a,b\n"));
    EXPECT_TRUE(readInBlocks(QStringLiteral("/proc/self/status"), MiB).contains("Name:"));
    // The block reader keeps the same 10-byte bound and the same wording.
    EXPECT_TRUE(refusal([&] {
                    readInBlocks(QStringLiteral("/proc/self/status"), 10);
                }).second.contains(QStringLiteral("is larger than 10 bytes")));
}

TEST_F(RegularFileTest, AnythingButASmallRegularFileIsRefusedWithoutWaitingOrReading) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        int number;
        QString says;
    };
    std::vector<Case> cases;
    // Every kind on the shared list is expected as PathFileAccessError with that entry's text.
    for (const auto& hostile : HostileFiles)
        cases.push_back(
            {hostile.name,
             [kind = hostile.kind](const QString& at) { ASSERT_TRUE(makeHostile(kind, at)); },
             err::PathFileAccessError, QString::fromUtf8(hostile.says)});
    // The link is followed and refused for what it points to, a named pipe.
    cases.push_back({"link to a named pipe",
                     [&](const QString& at) {
                         ASSERT_TRUE(makeHostile(Hostile::NamedPipe, path("pipe")));
                         ASSERT_EQ(::symlink("pipe", QFile::encodeName(at).constData()), 0);
                     },
                     err::PathFileAccessError, QStringLiteral("is a named pipe (FIFO)")});
    cases.push_back({"socket",
                     [](const QString& at) {
                         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                         sockaddr_un address{};
                         address.sun_family = AF_UNIX;
                         const QByteArray native = QFile::encodeName(at);
                         // Keeping the path shorter than sun_path leaves at least one byte of the
                         // zeroed address to end it.
                         ASSERT_LT(native.size(), qsizetype(sizeof(address.sun_path)));
                         std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
                         // bind leaves a socket file at the path; closing the descriptor does not
                         // remove that file.
                         ASSERT_EQ(
                             ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
                         ::close(fd);
                     },
                     err::PathFileAccessError, QStringLiteral("is a socket, not a file")});
    // Five bytes against a limit of 4: the text gives both the limit and the actual size.
    cases.push_back({"one byte too many", [&](const QString& at) { put(at, QByteArray(5, 'x')); },
                     err::PathFileAccessError,
                     QStringLiteral("is larger than 4 bytes (it holds 5 bytes)")});
    cases.push_back(
        {"missing", [](const QString&) {}, err::FileNotFound, QStringLiteral("does not exist")});
    // A link whose target is gone counts as a missing file, not as a link.
    cases.push_back({"dangling link",
                     [](const QString& at) {
                         ASSERT_EQ(::symlink("gone", QFile::encodeName(at).constData()), 0);
                     },
                     err::FileNotFound, QStringLiteral("does not exist")});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString at = path("rules.csv");
        // Clears whatever the previous case left at the same path before making this one.
        platform::testing::removeAnything(at);
        c.make(at);
        // With a label passed, the description must begin with "The", the label, the path and a
        // space.
        const QString named = QStringLiteral("The rules file ") + at + QLatin1Char(' ');
        const std::pair<int, QString> read =
            refusal([&] { readRegularFile(at, 4, QStringLiteral("rules file")); });
        EXPECT_EQ(read.first, c.number);
        EXPECT_TRUE(read.second.startsWith(named)) << read.second.toStdString();
        EXPECT_TRUE(read.second.contains(c.says)) << read.second.toStdString();
        // openRegularFile is refused with the same number as readRegularFile.
        EXPECT_EQ(refusal([&] { openRegularFile(at, 4); }).first, c.number);
    }

    // A missing parent folder gives PathNotFound instead of FileNotFound.
    const std::pair<int, QString> noFolder =
        refusal([&] { readRegularFile(path("none/rules.csv"), 4); });
    EXPECT_EQ(noFolder.first, err::PathNotFound);
    EXPECT_TRUE(noFolder.second.contains(QStringLiteral("nor does its folder")));
}

TEST_F(RegularFileTest, TheStartOfALargeFileSaysItIsCut) {
    put(path("big.log"), QByteArray(3000, 'x'));
    // Reading 3000 bytes with a limit of 1000 gives 1000 bytes, size 3000 and cut() true; with a
    // limit of 3000, nothing is cut.
    const FileStart start = readRegularFileStart(path("big.log"), 1000);
    EXPECT_EQ(start.bytes.size(), 1000);
    EXPECT_EQ(start.size, 3000);
    EXPECT_TRUE(start.cut());
    const FileStart whole = readRegularFileStart(path("big.log"), 3000);
    EXPECT_EQ(whole.bytes.size(), 3000);
    EXPECT_FALSE(whole.cut());
    // The sparse file states 3 << 30 bytes, which is 3221225472, yet only the 10 requested zero
    // bytes are read.
    ASSERT_TRUE(makeHostile(Hostile::SparseFile, path("huge.log")));
    const FileStart huge = readRegularFileStart(path("huge.log"), 10);
    EXPECT_EQ(huge.bytes, QByteArray(10, '\0'));
    EXPECT_EQ(huge.size, qint64(3) << 30);
    ASSERT_TRUE(makeHostile(Hostile::NamedPipe, path("pipe.log")));
    // The prefix reader refuses a named pipe too.
    EXPECT_TRUE(refusal([&] {
                    readRegularFileStart(path("pipe.log"), 10);
                }).second.contains(QStringLiteral("named pipe")));
}

TEST(SizeText, StatesSizesInTheLargestWholeUnit) {
    // MB is the largest unit used, so 3 << 30 bytes gives 3072 MB. 1536 KiB shows one decimal
    // place, as 1.5 MB, while 4 MiB shows none.
    EXPECT_EQ(sizeText(100), QStringLiteral("100 bytes"));
    EXPECT_EQ(sizeText(512 * KiB), QStringLiteral("512 KB"));
    EXPECT_EQ(sizeText(4 * MiB), QStringLiteral("4 MB"));
    EXPECT_EQ(sizeText(qint64(3) << 30), QStringLiteral("3072 MB"));
    EXPECT_EQ(sizeText(1536 * KiB), QStringLiteral("1.5 MB"));
}

} // namespace
