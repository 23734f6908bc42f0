// quorvane-report [--from ID] [--to ID] [--module All|CODE] [--csv FILE] [--csv-raw]
//                 [--xlsx FILE] [--who-has APP:RESOURCE] [--group APP:GROUP] [--user ID]
//                 [--snapshot | --snapshots | --forget ID | --compare OLD [NEW] | --sod FILE]
//
// The security matrix of the company signed on on this desktop, for scheduled
// access reviews, and the audit history's commands: the same retrieval as the
// Filter command of the window, without the confirmation. The command line
// lives in report/; --help lists the options and the exit statuses.

#include "platform/run_error.h"
#include "report/report_command.h"
#include "report/report_console.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstring>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
    // A PDF needs fonts, which only a GUI application has: it is made, on the
    // offscreen platform that needs no display, only when one is asked for.
    bool pdf = false;
    for (int i = 1; i < argc; ++i)
        pdf = pdf || std::strcmp(argv[i], "--pdf") == 0 || std::strncmp(argv[i], "--pdf=", 6) == 0;
    std::vector<char*> arguments(argv, argv + argc);
    char platform[] = "-platform";
    char offscreen[] = "offscreen";
    if (pdf) {
        arguments.push_back(platform);
        arguments.push_back(offscreen);
    }
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    const std::unique_ptr<QCoreApplication> app =
        pdf ? std::make_unique<QGuiApplication>(count, arguments.data())
            : std::make_unique<QCoreApplication>(count, arguments.data());
    QCoreApplication::setApplicationName(QStringLiteral("quorvane-report"));
    try {
        return report::run();
    } catch (const std::exception& error) {
        // Whatever escaped (a damaged count read from a file, memory running
        // out) ends the run with a reason, never with an abort.
        report::errorStream() << "quorvane-report: " << asRunError(error).description() << Qt::endl;
        return report::Failed;
    }
}
