// quorvane-report [--from ID] [--to ID] [--module All|CODE] [--csv FILE] [--csv-raw]
//                 [--xlsx FILE] [--pdf FILE] [--who-has APP:RESOURCE] [--group APP:GROUP]
//                 [--user ID]
//                 [--snapshot | --snapshots | --forget ID | --compare OLD [NEW] | --sod FILE]
//                 [--evidence DIR | --verify DIR | --trust-key KEY --key-name NAME]
//
// The security matrix of the company signed on on this desktop, for scheduled
// access reviews, and the audit history's commands: the same retrieval as the
// Filter command of the window, without the confirmation. The command line
// lives in report/; --help lists the options and the exit statuses.

#include "platform/heap_huge_pages.h"
#include "platform/run_error.h"
#include "report/report_command.h"
#include "report/report_console.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Printed pages need fonts, which only a QGuiApplication has; on the
// offscreen platform it needs no display. Everything else runs without one.
bool printsPages(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--pdf") == 0 || std::strncmp(argv[i], "--pdf=", 6) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // Before the heap grows: a company's records are many small blocks.
    platform::adviseHeapHugePages();
    // The application keeps the count and the arguments for its whole life.
    std::vector<char*> arguments(argv, argv + argc);
    char platform[] = "-platform";
    char offscreen[] = "offscreen";
    int guiArgc = argc + 2;
    std::unique_ptr<QCoreApplication> app;
    if (printsPages(argc, argv)) {
        arguments.push_back(platform);
        arguments.push_back(offscreen);
        arguments.push_back(nullptr);
        app = std::make_unique<QGuiApplication>(guiArgc, arguments.data());
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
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
