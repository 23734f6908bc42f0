// bench-window [options]
//
// The window's Filter against quorvane-report --csv, side by side in one run:
// builds a large company with accpac-demo, signs on to it, times the report
// writing the matrix as CSV, then drives the real main window offscreen (the
// confirmation answered Yes) and times its Filter on the same company.
//
//   --users N --applications N --groups-per-app N --resources-per-group A-B
//   --auths-per-user A-B --apps-per-user A-B --seed N   passed to accpac-demo
//   --runs N                                            timed runs (default 3)
//
// Run it with QT_QPA_PLATFORM=offscreen where there is no display.

#include "app/frm_main.h"
#include "platform/testing/scripted_dialogs.h"
#include "security/accpac_connection.h"
#include "security/security_tables.h"
#include "spine/program_values.h"
#include "spine/stopwatch.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <algorithm>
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

} // namespace

int main(int argc, char** argv) {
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
    std::vector<double> reportMs, windowMs, ratios;
    int rows = 0;
    const QString csv = scratch.filePath(QStringLiteral("matrix.csv"));
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        if (!runTool(QStringLiteral("quorvane-report"), {QStringLiteral("--csv"), csv}))
            return 1;
        reportMs.push_back(double(timer.nsecsElapsed()) / 1e6);

        dialogs.answer(platform::Yes);
        timer.restart();
        window.mnuReset_Click();
        windowMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        const QTableView* grid = frmMain::Testing::controls(window).dgSecurity;
        rows = grid->model() ? grid->model()->rowCount() : 0;
        ratios.push_back(windowMs.back() / std::max(reportMs.back(), 0.001));
        out << "run " << run + 1 << ": report " << QString::number(reportMs.back(), 'f', 0)
            << " ms, window " << QString::number(windowMs.back(), 'f', 0) << " ms, ratio "
            << QString::number(ratios.back(), 'f', 2) << Qt::endl;
    }
    out << "rows in the grid     " << rows << Qt::endl
        << "report (median)      " << QString::number(median(reportMs), 'f', 0) << " ms" << Qt::endl
        << "window (median)      " << QString::number(median(windowMs), 'f', 0) << " ms" << Qt::endl
        << "window / report      " << QString::number(median(ratios), 'f', 2) << "  (target <= 1.5)"
        << Qt::endl;
    if (!dialogs.asked.isEmpty() && dialogs.asked.size() != runs)
        errors << "bench-window: unexpected questions: " << dialogs.asked.size() << Qt::endl;
    return 0;
}
