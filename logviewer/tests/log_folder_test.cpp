/*
 * Tests the log folder functions without any window. They cover listing a folder into the shared
 * log table under each filter with its counts, kilobyte size texts, kinds and companion paths
 * taken from file names, reading a large log cut at a line end, and deleting that stays inside the
 * logs folder. The fixture writes sample files with fixed modification times, and each listing
 * test reads modADO::logTable after ListLogs fills it.
 */
#include "logs_fixture.h"
#include "logviewer/log_folder.h"
#include "security/security_tables.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

using logs_test::at;
using logviewer::LogFilter;

class LogFolderTest : public logs_test::LogsTest {
protected:
    // Four logs of known dates and sizes, their companions, and files and a
    // folder that are no logs of any filter.
    void writeSampleFolder() {
        // Each log has a fixed modification time and size, because the expected rows are ordered
        // by that time and show sizes rounded to kilobytes.
        writeFile(logPath(QStringLiteral("QV-Session-20260101-100000.log")), QByteArray(100, 's'),
                  at(2026, 1, 1, 10, 0, 0));
        writeFile(logPath(QStringLiteral("QV-Error-20260102-090000.log")), QByteArray(2048, 'e'),
                  at(2026, 1, 2, 9, 0, 0));
        writeFile(logPath(QStringLiteral("QV-Session-20260103-080000.log")), QByteArray(1025, 's'),
                  at(2026, 1, 3, 8, 0, 0));
        // other.log has no program prefix but ends in ".log", so the All filter still lists it,
        // and the expected row gives it the kind "Session".
        writeFile(logPath(QStringLiteral("other.log")), QByteArray(1024, 'o'),
                  at(2025, 12, 31, 23, 59, 59));
        writeFile(logPath(QStringLiteral("QV-Session-20260101-100000.rtf")), "{\\rtf1}");
        writeFile(logPath(QStringLiteral("QV-Error-20260102-090000.bmp")), "BM");
        writeFile(logPath(QStringLiteral("notes.txt")), "not a log");
        // The upper-case ".LOG" file and the folder whose name ends in ".log" must both stay out
        // of every listing.
        writeFile(logPath(QStringLiteral("QV-Error-20260104-000000.LOG")), "other case");
        ASSERT_TRUE(QDir(logs()).mkdir(QStringLiteral("QV-Error-folder.log")));
    }

    // The log table's rows, each as its four texts.
    static QList<QStringList> tableRows() {
        // ListLogs writes into this one shared table, so the rows are read back from it; fields 0
        // to 3 hold the kind, the date, the full path and the size text.
        const MemoryTable& table = modADO::logTable();
        QList<QStringList> rows;
        for (int row = 0; row < table.rowCount(); ++row) {
            QStringList values;
            for (int field = 0; field < 4; ++field)
                values << table.valueAt(row, field).toString();
            rows << values;
        }
        return rows;
    }
};

TEST_F(LogFolderTest, EachFilterListsItsLogsNewestFirstWithTheirCounts) {
    writeSampleFolder();
    // 100 bytes rounds up to "1 kb", and 2048 and 1025 bytes both show as "2 kb".
    const QStringList session1 = {QStringLiteral("Session"), QStringLiteral("2026/01/01 10:00:00"),
                                  logPath(QStringLiteral("QV-Session-20260101-100000.log")),
                                  QStringLiteral("1 kb")};
    const QStringList error2 = {QStringLiteral("Error"), QStringLiteral("2026/01/02 09:00:00"),
                                logPath(QStringLiteral("QV-Error-20260102-090000.log")),
                                QStringLiteral("2 kb")};
    const QStringList session3 = {QStringLiteral("Session"), QStringLiteral("2026/01/03 08:00:00"),
                                  logPath(QStringLiteral("QV-Session-20260103-080000.log")),
                                  QStringLiteral("2 kb")};
    const QStringList other = {QStringLiteral("Session"), QStringLiteral("2025/12/31 23:59:59"),
                               logPath(QStringLiteral("other.log")), QStringLiteral("1 kb")};
    struct Case {
        LogFilter filter;
        QList<QStringList> rows;
        qint64 total, session, error;
    };
    // Rows are ordered newest first. Under All, other.log is counted as a session log, which gives
    // 3 session logs and 1 error log out of 4. The Session and Errors filters keep only names of
    // their own kind, so other.log drops out of both.
    const Case cases[] = {
        {LogFilter::All, {session3, error2, session1, other}, 4, 3, 1},
        {LogFilter::Session, {session3, session1}, 2, 2, 0},
        {LogFilter::Errors, {error2}, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(logviewer::LogMask(c.filter).toStdString());
        const logviewer::LogCounts counts = logviewer::ListLogs(logs(), c.filter);
        EXPECT_EQ(tableRows(), c.rows);
        EXPECT_EQ(counts.total, c.total);
        EXPECT_EQ(counts.session, c.session);
        EXPECT_EQ(counts.error, c.error);
        // FindLogs must return exactly as many files as the listing shows for the same filter.
        EXPECT_EQ(logviewer::FindLogs(logs(), c.filter).size(), c.rows.size());
    }
}

TEST_F(LogFolderTest, EmptyAndMissingFoldersListNothing) {
    // An empty logs folder, a path that does not exist and an empty string must each give a zero
    // total and an empty table.
    for (const QString& folder : {logs(), home(QStringLiteral("missing")), QString()}) {
        const logviewer::LogCounts counts = logviewer::ListLogs(folder, LogFilter::All);
        EXPECT_EQ(counts.total, 0);
        EXPECT_EQ(modADO::logTable().rowCount(), 0);
    }
}

TEST_F(LogFolderTest, SizesRoundAPartialKilobyteUp) {
    // Sizes are divided by 1024 and a partial kilobyte is rounded up: 1 byte gives 1 kb, 1025
    // bytes gives 2 kb, and 0 bytes stays 0 kb. 5368709120 divided by 1024 is exactly 5242880,
    // which a 32-bit byte count could not hold.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 kb"},
        {1, "1 kb"},
        {100, "1 kb"},
        {1024, "1 kb"},
        {1025, "2 kb"},
        {2048, "2 kb"},
        {5368709120LL, "5242880 kb"}, // 5 GiB: no 32-bit overflow
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(logviewer::FileSizeText(bytes), QString::fromLatin1(text)) << bytes;
}

TEST_F(LogFolderTest, APathLongerThanTwoHundredCharactersIsListedWhole) {
    QString folder = logs();
    // Whole segments are appended until the folder name reaches 260 characters, so the log's path
    // passes 300 characters, and field 2 of the table must hold it uncut.
    while (folder.size() < 260)
        folder += QStringLiteral("/a-rather-long-folder-name-for-logs");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/QV-Error-20260102-090000.log");
    writeFile(path, "x");
    ASSERT_GT(path.size(), 300);
    logviewer::ListLogs(folder, LogFilter::All);
    ASSERT_EQ(modADO::logTable().rowCount(), 1);
    EXPECT_EQ(modADO::logTable().valueAt(0, 2).toString(), path);
}

TEST_F(LogFolderTest, FortyThousandLogsAreListedAndCounted) {
    // Names with i % 4 == 0 are error logs, which gives 10000 errors and 30000 sessions.
    constexpr int Logs = 40000; // more than a 16-bit counter holds
    for (int i = 0; i < Logs; ++i) {
        const QByteArray name = QFile::encodeName(
            logPath(QStringLiteral("QV-%1-%2.log")
                        .arg(i % 4 == 0 ? QStringLiteral("Error") : QStringLiteral("Session"))
                        .arg(i)));
        // Each empty file is created with a bare POSIX open and close rather than with the
        // fixture's writeFile.
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const logviewer::LogCounts counts = logviewer::ListLogs(logs(), LogFilter::All);
    EXPECT_EQ(counts.total, Logs);
    EXPECT_EQ(counts.error, Logs / 4);
    EXPECT_EQ(counts.session, Logs - Logs / 4);
    EXPECT_EQ(modADO::logTable().rowCount(), Logs);
}

TEST_F(LogFolderTest, KindsAndCompanionsGoByTheFileNameNotTheFolder) {
    const QString errorsFolder = QStringLiteral("/data/Errors/Logs/");
    // The folder is named "Errors", yet only the file name decides the kind, so a session log
    // there is still not an error log.
    EXPECT_FALSE(logviewer::IsErrorLog(errorsFolder + QStringLiteral("QV-Session-1.log")));
    EXPECT_TRUE(logviewer::IsErrorLog(errorsFolder + QStringLiteral("QV-Error-1.log")));
    EXPECT_EQ(logviewer::CompanionPath(errorsFolder + QStringLiteral("QV-Session-1.log")),
              errorsFolder + QStringLiteral("QV-Session-1.rtf"));
    // The leading blank in the file name is kept, so the companion sits beside the log under the
    // same name.
    EXPECT_EQ(logviewer::CompanionPath(QStringLiteral("/l/ QV-Error-1.log")),
              QStringLiteral("/l/ QV-Error-1.bmp"))
        << "a blank in the name stays: the companion is the log's own";
}

TEST_F(LogFolderTest, OnlyTheProgramsOwnNamesAreItsLogs) {
    for (const char* name : {"QV-Error-20260102-090000.log", "QV-Session-20260101-100000.log"})
        EXPECT_TRUE(logviewer::IsProgramLog(QString::fromLatin1(name))) << name;
    // Each rejected name breaks the pattern in one way: another prefix, a .bmp extension, "Errors"
    // with no dash after the kind, text before the prefix, or an upper-case extension.
    for (const char* name : {"notes.log", "CV-Error-20260102-090000.log", "QV-Error-1.bmp",
                             "QV-Errors.log", "my QV-Error-1.log", "QV-Session-1.LOG"})
        EXPECT_FALSE(logviewer::IsProgramLog(QString::fromLatin1(name))) << name;
}

TEST_F(LogFolderTest, ALargeLogIsShownFromItsStartCutAtALineEnd) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString shown; // before the note
        bool cut;
    };
    // The limit here is 9 bytes. "one\ntwo\nthree\n" is 14 bytes, so the text is cut after the
    // last line end inside the limit, which leaves "one\ntwo\n" (8 bytes). The UTF-8 line holds 10
    // bytes and has no line end, so it is cut to 8 bytes, which keep three whole characters, and a
    // line feed is added. The bytes "caf\xE9\n" are not valid UTF-8 and are read as Latin-1.
    const Case cases[] = {
        {"fits", "one\ntwo\n", QStringLiteral("one\ntwo\n"), false},
        {"cut at the last line end", "one\ntwo\nthree\n", QStringLiteral("one\ntwo\n"), true},
        {"one long line, UTF-8 kept whole", "ab\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         QStringLiteral("ab\u00e9\u00e9\u00e9\n"), true},
        {"Latin-1", "caf\xE9\n", QStringLiteral("caf\u00e9\n"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(logPath(QStringLiteral("QV-Session-1.log")), c.bytes);
        const logviewer::LogText log =
            logviewer::ReadLogText(logPath(QStringLiteral("QV-Session-1.log")), 9);
        EXPECT_EQ(log.cut, c.cut);
        // The shown text is always followed by the note, so comparing against the expected start
        // plus the note checks both parts at once.
        EXPECT_EQ(log.text, c.shown + log.note);
        if (c.cut) {
            EXPECT_TRUE(log.note.startsWith(
                QStringLiteral("[The log is %1 bytes; only its first ").arg(c.bytes.size())));
        }
    }

    // A log of 300 MB reads no more than the limit.
    const QString huge = logPath(QStringLiteral("QV-Session-2.log"));
    writeFile(huge, "first line\n");
    // Resizing the file pads it with zero bytes that contain no line end, so the cut falls just
    // after "first line\n", which is 11 bytes, and the note reports the size in MB.
    ASSERT_TRUE(QFile::resize(huge, 300 * 1024 * 1024));
    const logviewer::LogText log = logviewer::ReadLogText(huge);
    EXPECT_TRUE(log.cut);
    EXPECT_EQ(log.text, QStringLiteral("first line\n") + log.note);
    EXPECT_TRUE(log.note.startsWith(QStringLiteral("[The log is 300 MB; only its first 11 bytes")));
}

TEST_F(LogFolderTest, DeletingTouchesNothingOutsideTheLogsFolder) {
    const QString outside = home(QStringLiteral("precious.txt"));
    writeFile(outside, "keep me");
    // Links in the logs folder, named as a log and its companion, pointing out.
    ASSERT_TRUE(QFile::link(outside, logPath(QStringLiteral("QV-Error-link.log"))));
    ASSERT_TRUE(QFile::link(outside, logPath(QStringLiteral("QV-Error-link.bmp"))));
    logviewer::DeleteCompanion(logs(), QStringLiteral("QV-Error-link.log"));
    logviewer::DeleteLog(logs(), QStringLiteral("QV-Error-link.log"));
    EXPECT_TRUE(filesInLogs().isEmpty());
    EXPECT_TRUE(QFile::exists(outside));

    writeFile(home(QStringLiteral("x.log")), "outside");
    // A parent-directory name and an empty name must each throw RunError from both delete
    // functions, and the file one level up must survive.
    for (const QString& name :
         {QStringLiteral("../x.log"), QStringLiteral(".."), QStringLiteral("")}) {
        EXPECT_THROW(logviewer::DeleteLog(logs(), name), RunError) << name.toStdString();
        EXPECT_THROW(logviewer::DeleteCompanion(logs(), name), RunError);
    }
    EXPECT_TRUE(QFile::exists(home(QStringLiteral("x.log"))));
}

} // namespace
