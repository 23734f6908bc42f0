/*
 * Turns the errno value of a failed file operation into one of the program's run error numbers,
 * then throws it as a RunError with that number's standard description and the path.
 */
#include "run_error.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>

int fileErrorNumber(int errnoValue, const QString& path) {
    switch (errnoValue) {
    case ENOENT:
    case ENOTDIR:
        // A missing file gives 53 when its folder exists and 76 when even the folder is missing.
        return QFileInfo(path).absoluteDir().exists() ? err::FileNotFound : err::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return err::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return err::DiskFull;
    default:
        return err::PathFileAccessError;
    }
}

void raiseFileError(int errnoValue, const QString& path) {
    const int number = fileErrorNumber(errnoValue, path);
    raiseError(number, QStringLiteral("%1: %2").arg(standardDescription(number),
                                                    QDir::toNativeSeparators(path)));
}
