#include "command_line.h"
#include "diagnostics/error_log.h"
#include "platform/heap_huge_pages.h"
#include "platform/program_info.h"
#include "platform/qt_dialogs.h"
#include "security/accpac_connection.h"
#include "startup.h"

#include <QApplication>
#include <QIcon>
#include <QScopeGuard>

int main(int argc, char** argv) {
    // Before the heap grows: the company's records and the grid's texts are
    // many small blocks.
    platform::adviseHeapHugePages();
    // Before the application object, which needs a display.
    if (const std::optional<int> answered = modStartup::AnswerCommandLine(argc, argv))
        return *answered;
    QApplication app(argc, argv); // takes Qt's own options out of the arguments
    if (const std::optional<int> refused =
            modStartup::RefuseLeftoverArguments(QCoreApplication::arguments()))
        return *refused;
    // The company database closes while the application still exists.
    const auto closeSession = qScopeGuard([] { modACCPAC::Reset(); });
    QApplication::setApplicationName(program_info::productName());
    QApplication::setOrganizationName(program_info::companyName());
    QApplication::setApplicationVersion(program_info::fullVersion());
    // The installed menu entry and icon, so that the desktop ties the window to them.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.velmorasoftware.Quorvane"));
    QApplication::setWindowIcon(QIcon::fromTheme(program_info::executableName()));

    platform::QtDialogs dialogs;
    platform::QtScreen screen;
    platform::installDialogs(&dialogs);
    platform::installScreen(&screen);
    modErrorHandler::InstallErrorLog(); // every handled error is recorded

    modStartup::Main();
    if (!modStartup::MainWindow())
        return 0; // start-up was left before the main window opened
    return QApplication::exec();
}
