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

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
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
