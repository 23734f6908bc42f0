// bench-window [options]
//
// The window's Filter against quorvane-report --csv, side by side in one run:
// builds a large company with accpac-demo, signs on to it, times the report
// writing the matrix as CSV, then drives the real main window (the
// confirmation answered Yes) and times its Filter on the same company: to the
// end of the command, and to the grid and pane painted and on the display
// (a repaint, then a round trip to the window system).
//
//   --users N --applications N --groups-per-app N --resources-per-group A-B
//   --auths-per-user A-B --apps-per-user A-B --seed N   passed to accpac-demo
//   --runs N                                            timed runs (default 3)
//   --xvfb    under an X server of its own (Xvfb) with a window manager
//             (openbox), as a desktop would show it
//
// Without --xvfb, run it with QT_QPA_PLATFORM=offscreen where there is no display.

#include "app/frm_main.h"
#include "platform/testing/scripted_dialogs.h"
#include "security/accpac_connection.h"
#include "security/security_tables.h"
#include "spine/program_values.h"
#include "spine/stopwatch.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

QTextStream out(stdout);
QTextStream errors(stderr);

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs a tool beside this one; false (with its output on stderr) when it fails.
bool runTool(const QString& name, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name, arguments);
    if (!input.isEmpty()) {
        tool.write(input);
        tool.closeWriteChannel();
    }
    if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        errors << "bench-window: " << name << " failed" << Qt::endl;
        return false;
    }
    return true;
}

// Runs this benchmark again (without --xvfb) under an X server of its own
// with a window manager, and passes on its output and exit status. The
// display is the first free one from :90 on.
int rerunUnderXvfb() {
    int display = 90;
    while (display < 200 && (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)) ||
                             QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display))))
        ++display;
    const QString name = QStringLiteral(":%1").arg(display);
    QProcess xvfb;
    xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xvfb.start(QStringLiteral("Xvfb"), {name, QStringLiteral("-screen"), QStringLiteral("0"),
                                        QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                        QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(5000)) {
        errors << "bench-window: Xvfb cannot be started (Debian package xvfb)" << Qt::endl;
        return 1;
    }
    const auto stop = [](QProcess& process) {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    };
    const auto stopXvfb = qScopeGuard([&] { stop(xvfb); });
    // The server is up once its socket is there (at most 10 s).
    for (int wait = 0;
         wait < 100 && !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)); ++wait)
        QThread::msleep(100);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), name);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess windowManager;
    windowManager.setProcessEnvironment(environment);
    windowManager.setStandardOutputFile(QProcess::nullDevice());
    windowManager.setStandardErrorFile(QProcess::nullDevice());
    windowManager.start(QStringLiteral("openbox"), {});
    if (!windowManager.waitForStarted(5000)) {
        errors << "bench-window: openbox cannot be started (Debian package openbox)" << Qt::endl;
        return 1;
    }
    const auto stopWindowManager = qScopeGuard([&] { stop(windowManager); });
    QThread::msleep(500); // openbox manages the screen before the window maps

    QStringList arguments = QCoreApplication::arguments().mid(1);
    arguments.removeAll(QStringLiteral("--xvfb"));
    QProcess bench;
    bench.setProcessEnvironment(environment);
    bench.setProcessChannelMode(QProcess::ForwardedChannels);
    bench.start(QCoreApplication::applicationFilePath(), arguments);
    if (!bench.waitForFinished(-1) || bench.exitStatus() != QProcess::NormalExit)
        return 1;
    return bench.exitCode();
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--xvfb") == 0) {
            QCoreApplication core(argc, argv);
            return rerunUnderXvfb();
        }
    QApplication app(argc, argv);
    // The company database closes while the application still exists.
    const auto closeSession = qScopeGuard([] { modACCPAC::Reset(); });
    QCommandLineParser parser;
    parser.addHelpOption();
    struct DemoOption {
        const char* name;
        const char* value;
    };
    const DemoOption demoOptions[] = {{"users", "1000"},
                                      {"applications", "20"},
                                      {"groups-per-app", "5"},
                                      {"resources-per-group", "40-60"},
                                      {"auths-per-user", "1-2"},
                                      {"apps-per-user", "10"},
                                      {"seed", "1"}};
    for (const DemoOption& o : demoOptions)
        parser.addOption({QString::fromLatin1(o.name), QStringLiteral("passed to accpac-demo"),
                          QStringLiteral("VALUE"), QString::fromLatin1(o.value)});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("timed runs"), QStringLiteral("N"),
                      QStringLiteral("3")});
    parser.addOption({QStringLiteral("xvfb"),
                      QStringLiteral("under an X server of its own with a window manager")});
    parser.process(app);

    // A program folder, a runtime folder and a company of their own.
    QTemporaryDir scratch;
    const QString home = scratch.filePath(QStringLiteral("home"));
    const QString runtime = scratch.filePath(QStringLiteral("runtime"));
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("QUORVANE_HOME", QFile::encodeName(home));
    QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/modules.dat"),
                home + QStringLiteral("/modules.dat"));
    QFile settings(home + QStringLiteral("/Quorvane.ini"));
    if (!settings.open(QIODevice::WriteOnly))
        return 1;
    settings.write("[Options]\r\nShowTipsAtStartup=0\r\nSplashScreen=0\r\n"
                   "[Servers]\r\nUpdateFeed=http://127.0.0.1:1/\r\n");
    settings.close();
    program().settingsFile = settings.fileName();
    program().logsFolder = home + QStringLiteral("/Logs");
    program().stopWatch = std::make_unique<CStopWatch>();

    const QString database = scratch.filePath(QStringLiteral("bench.sqlite"));
    QStringList demoArguments{QStringLiteral("--force")};
    for (const DemoOption& o : demoOptions)
        demoArguments << QStringLiteral("--") + QString::fromLatin1(o.name)
                      << parser.value(QString::fromLatin1(o.name));
    if (!runTool(QStringLiteral("accpac-demo"), demoArguments << database) ||
        !runTool(QStringLiteral("accpac-signon"),
                 {QStringLiteral("--database"), database, QStringLiteral("--user"),
                  QStringLiteral("ADMIN"), QStringLiteral("--password-stdin")},
                 "ADMIN\n"))
        return 1;

    platform::testing::ScriptedDialogs dialogs;
    frmMain window;
    window.show();
    QTest::qWait(500); // the first activation loads the catalogue

    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    std::vector<double> reportMs, windowMs, paintedMs, ratios, paintedRatios;
    int rows = 0;
    const QString csv = scratch.filePath(QStringLiteral("matrix.csv"));
    for (int run = 0; run < runs; ++run) {
        // A new file, on synced file systems, as bench-retrieval times the
        // report: replacing the last run's file would add freeing its blocks.
        QFile::remove(csv);
        ::sync();
        QElapsedTimer timer;
        timer.start();
        if (!runTool(QStringLiteral("quorvane-report"), {QStringLiteral("--csv"), csv}))
            return 1;
        reportMs.push_back(double(timer.nsecsElapsed()) / 1e6);

        dialogs.answer(platform::Yes);
        timer.restart();
        window.mnuReset_Click();
        windowMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The grid and the pane as the user sees them: painted, and on the display.
        window.repaint();
        QGuiApplication::sync();
        paintedMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        const QTableView* grid = frmMain::Testing::controls(window).dgSecurity;
        rows = grid->model() ? grid->model()->rowCount() : 0;
        ratios.push_back(windowMs.back() / std::max(reportMs.back(), 0.001));
        paintedRatios.push_back(paintedMs.back() / std::max(reportMs.back(), 0.001));
        out << "run " << run + 1 << ": report " << QString::number(reportMs.back(), 'f', 0)
            << " ms, window " << QString::number(windowMs.back(), 'f', 0) << " ms, ratio "
            << QString::number(ratios.back(), 'f', 2) << "; painted "
            << QString::number(paintedMs.back(), 'f', 0) << " ms, ratio "
            << QString::number(paintedRatios.back(), 'f', 2) << Qt::endl;
    }
    out << "rows in the grid     " << rows << Qt::endl
        << "report (median)      " << QString::number(median(reportMs), 'f', 0) << " ms" << Qt::endl
        << "window (median)      " << QString::number(median(windowMs), 'f', 0) << " ms" << Qt::endl
        << "window / report      " << QString::number(median(ratios), 'f', 2) << "  (target <= 1.5)"
        << Qt::endl
        << "painted (median)     " << QString::number(median(paintedMs), 'f', 0) << " ms  ("
        << QGuiApplication::platformName() << ")" << Qt::endl
        << "painted / report     " << QString::number(median(paintedRatios), 'f', 2) << "  (min "
        << QString::number(*std::min_element(paintedRatios.begin(), paintedRatios.end()), 'f', 2)
        << ", max "
        << QString::number(*std::max_element(paintedRatios.begin(), paintedRatios.end()), 'f', 2)
        << "; target <= 1.2 under a real X server)" << Qt::endl;
    if (!dialogs.asked.isEmpty() && dialogs.asked.size() != runs)
        errors << "bench-window: unexpected questions: " << dialogs.asked.size() << Qt::endl;
    return 0;
}
