#include "run_error.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>

void raiseFileError(int errnoValue, const QString& path) {
    int number = err::PathFileAccessError;
    switch (errnoValue) {
    case ENOENT:
    case ENOTDIR:
        number = QFileInfo(path).absoluteDir().exists() ? err::FileNotFound : err::PathNotFound;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        number = err::PermissionDenied;
        break;
    case ENOSPC:
    case EDQUOT:
        number = err::DiskFull;
        break;
    default:
        break;
    }
    raiseError(number, QStringLiteral("%1: %2").arg(standardDescription(number),
                                                    QDir::toNativeSeparators(path)));
}
