/*
 * Checks that fileErrorNumber turns each errno, together with the path that failed, into the
 * run-error number the table expects. ENOENT gives FileNotFound when the path's folder exists and
 * PathNotFound when it does not, and EIO or zero gives PathFileAccessError.
 */
#include "platform/run_error.h"

#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

// Every reader and writer turns errno into a run error through this one table.
TEST(FileErrorNumber, MapsEachErrnoTheSameWayForEveryCaller) {
    // The temporary folder and everything in it is removed when dir goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString inExistingFolder = dir.filePath(QStringLiteral("out.csv"));
    // "gone" is never created, so this path's folder does not exist.
    const QString inMissingFolder = dir.filePath(QStringLiteral("gone/out.csv"));
    struct Case {
        int errnoValue;
        QString path;
        int number;
    };
    const Case cases[] = {
        {ENOSPC, inExistingFolder, err::DiskFull},
        {EDQUOT, inExistingFolder, err::DiskFull},
        {EFBIG, inExistingFolder, err::DiskFull},
        {EACCES, inExistingFolder, err::PermissionDenied},
        {EPERM, inExistingFolder, err::PermissionDenied},
        {EROFS, inExistingFolder, err::PermissionDenied},
        {ENOENT, inExistingFolder, err::FileNotFound},
        {ENOENT, inMissingFolder, err::PathNotFound},
        {ENOTDIR, inMissingFolder, err::PathNotFound},
        {EIO, inExistingFolder, err::PathFileAccessError},
        {0, inExistingFolder, err::PathFileAccessError},
    };
    // The streamed errno and path name the case that failed.
    for (const Case& c : cases)
        EXPECT_EQ(fileErrorNumber(c.errnoValue, c.path), c.number)
            << c.errnoValue << ' ' << c.path.toStdString();
}

} // namespace
