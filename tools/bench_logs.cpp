// Times the listing of a logs folder: how long the logs window takes to build
// its list of N logs (the directory search, one stat per file, the log table
// and its sort), and a second listing with the folder in the cache. Then the
// text the log viewer shows of a 300 MB log: read from the start, it costs
// the same whatever the log's size.
//
//   bench-logs [N ...]        (default 10000)

#include "logviewer/log_folder.h"
#include "security/security_tables.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// N logs, one in four an error log, with their companions, a second apart.
bool makeFolder(const QString& folder, int logs) {
    const QDateTime start = QDateTime::currentDateTime().addDays(-30);
    for (int i = 0; i < logs; ++i) {
        const QDateTime when = start.addSecs(i);
        const bool error = i % 4 == 0;
        const QString stem =
            folder + (error ? QStringLiteral("/QV-Error-") : QStringLiteral("/QV-Session-")) +
            when.toString(QStringLiteral("yyyyMMdd-hhmmss"));
        for (const QString& path :
             {stem + QStringLiteral(".log"),
              stem + (error ? QStringLiteral(".bmp") : QStringLiteral(".rtf"))}) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY, 0644);
            if (fd < 0)
                return false;
            const QByteArray content(1500 + i % 3000, 'x');
            const bool written =
                ::write(fd, content.constData(), std::size_t(content.size())) == content.size();
            ::close(fd);
            if (!written)
                return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes << 10000;

    std::printf("%10s %14s %14s %10s\n", "logs", "first (ms)", "again (ms)", "rows");
    for (const int logs : sizes) {
        QTemporaryDir dir;
        if (!dir.isValid() || logs <= 0 || !makeFolder(dir.path(), logs)) {
            std::fprintf(stderr, "cannot make a folder of %d logs\n", logs);
            return 1;
        }
        QElapsedTimer clock;
        clock.start();
        logviewer::ListLogs(dir.path(), logviewer::LogFilter::All);
        const double first = double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        const logviewer::LogCounts counts =
            logviewer::ListLogs(dir.path(), logviewer::LogFilter::All);
        const double again = double(clock.nsecsElapsed()) / 1e6;
        std::printf("%10d %14.1f %14.1f %10lld\n", logs, first, again,
                    static_cast<long long>(counts.total));
        if (counts.total != logs || modADO::logTable().rowCount() != logs) {
            std::fprintf(stderr, "listed %lld of %d logs\n", static_cast<long long>(counts.total),
                         logs);
            return 1;
        }
    }

    // A 300 MB session log of ordinary lines.
    QTemporaryDir dir;
    const QString huge = dir.filePath(QStringLiteral("QV-Session-20260101-100000.log"));
    QFile file(huge);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(huge));
        return 1;
    }
    const QByteArray line = "10:00:00  Retrieving the security of user USER0001 ... done\r\n";
    QByteArray block;
    while (block.size() < 1024 * 1024)
        block += line;
    for (int i = 0; i < 300; ++i) {
        if (file.write(block) != block.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(huge));
            return 1;
        }
    }
    file.close();
    QElapsedTimer clock;
    clock.start();
    const logviewer::LogText shown = logviewer::ReadLogText(huge);
    std::printf("\nviewer: a %lld MB log shows %lld characters, cut: %s, in %.1f ms\n",
                static_cast<long long>(QFileInfo(huge).size() / (1024 * 1024)),
                static_cast<long long>(shown.text.size()), shown.cut ? "yes" : "no",
                double(clock.nsecsElapsed()) / 1e6);
    return 0;
}
