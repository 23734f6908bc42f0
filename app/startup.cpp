/*
 * Prepares the program at start-up in a fixed order. Main fills the shared ProgramValues from
 * program() one Traced step at a time: memory status, stopwatch, machine and OS facts, version and
 * start-up time. It then sets the settings file path and runs CheckIniFile, which reads that path,
 * and CheckFolder, which chooses and creates the logs folder. The optional splash window and the
 * main window come last. EndWithMainWindow ties the event loop's exit to the main window's ended
 * signal, and MainWindow hands out that window through a guarded pointer.
 */
#include "startup.h"

#include "diagnostics/probes.h"
#include "frm_main.h"
#include "platform/program_folders.h"
#include "platform/program_info.h"
#include "settings/ini_store.h"
#include "settings/settings_keys.h"
#include "spine/memory_status.h"
#include "spine/program_values.h"
#include "spine/stopwatch.h"
#include "spine/traced.h"
#include "windows/frm_splash.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>

namespace modStartup {
namespace {

// A QPointer, so MainWindow returns nullptr once the window, which deletes itself on close, has
// been deleted.
QPointer<frmMain> mainWindow;

const QString WindowsNtKey =
    QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\");

} // namespace

void Main() {
    Traced proc("modStartup.Main");
    ProgramValues& values = program();
    proc.step([&] { values.memoryStatus = std::make_unique<CMemoryStatus>(); });
    proc.step([&] {
        values.stopWatch = std::make_unique<CStopWatch>();
        values.stopWatch->Reset();
    });
    proc.step([&] { values.computerName = modLogging::ComputerName(); });
    proc.step([&] {
        // The OS name is the product name, a space, then the service pack text; when the service
        // pack reads empty the name ends in a space.
        values.osName = modFunctions::RegKeyRead(WindowsNtKey + QStringLiteral("ProductName")) +
                        QLatin1Char(' ') +
                        modFunctions::RegKeyRead(WindowsNtKey + QStringLiteral("CSDVersion"));
    });
    proc.step([&] { values.processorInfo = modErrorHandler::GetCPUInfo(); });
    proc.step([&] { modLogging::CheckDatabases(); });
    proc.step([&] { modLogging::GetComputerInfo(); });
    proc.step([&] {
        values.programVersion =
            QStringLiteral("%1.%2").arg(program_info::major()).arg(program_info::minor());
    });
    proc.step([&] {
        // The elapsed time since the reset in the second step, so the activation time covers the
        // steps in between; the reset then starts timing afresh.
        values.activationTime = values.stopWatch->FormatElapsed();
        values.stopWatch->Reset();
    });
    proc.step([&] {
        // The settings file path is set here, before CheckIniFile runs, because CheckIniFile reads
        // and writes program().settingsFile.
        program_folders::prepare(program_folders::current().settings);
        values.settingsFile = program_folders::settingsFile();
    });
    proc.step([&] { modFunctions::CheckIniFile(); });
    proc.step([&] { modFunctions::CheckFolder(); });
    proc.step([&] {
        if (settings::isFlagOn(settings::readOption(settings::SplashScreen))) {
            frmSplash splash;
            splash.exec();
        }
    });
    proc.step([&] {
        // The window has no parent and deletes itself on close; the ended connection is made
        // before show, so an end during show is already handled.
        mainWindow = new frmMain;
        mainWindow->setAttribute(Qt::WA_DeleteOnClose);
        EndWithMainWindow(*mainWindow);
        mainWindow->show();
    });
}

void EndWithMainWindow(frmMain& window) {
    // Queued, so that a window ending before the event loop starts still
    // ends it once it does.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Only a running loop is ended: an exit asked while none runs would make
    // every later modal window return at once.
    QObject::connect(
        &window, &frmMain::ended, qApp,
        [](int status) {
            if (QThread::currentThread()->loopLevel() > 0)
                QCoreApplication::exit(status);
        },
        Qt::QueuedConnection);
}

frmMain* MainWindow() {
    return mainWindow.data();
}

} // namespace modStartup

namespace modFunctions {

void CheckIniFile() {
    Traced proc("modFunctions.CheckIniFile");
    const QString file = program().settingsFile;
    // Each default is its own step; once a step reports that it should not go on, the remaining
    // keys are left unwritten.
    for (const settings::Default& entry : settings::StartupDefaults) {
        const bool goOn = proc.step([&] {
            // Only an empty value is replaced, so a key the user has set keeps its value.
            if (modINI::INIRead(settings::OptionsSection, entry.key, file).isEmpty())
                modINI::INIWrite(settings::OptionsSection, entry.key, entry.value, file);
        });
        if (!goOn)
            return;
    }
}

void CheckFolder() {
    Traced proc("modFunctions.CheckFolder");
    QString installLocation;
    proc.step([&] {
        installLocation = modINI::Registry_Read(
            QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
                           "Uninstall\\Corvanth"),
            QStringLiteral("InstallLocation"));
    });
    proc.step([&] {
        // The sibling product's logs folder is shared when it is installed.
        if (!installLocation.isEmpty()) {
            program().logsFolder = installLocation + QStringLiteral("/Logs");
            return;
        }
        // Otherwise the program's own state folder is prepared and its logs folder used.
        program_folders::prepare(program_folders::current().state);
        program().logsFolder = program_folders::logsFolder();
    });
    proc.step([&] {
        const QString folder = program().logsFolder;
        if (QDir(folder).exists())
            return;
        // One level only: a missing parent is an error the user should see.
        if (!QDir().mkdir(folder)) {
            // The error code tells the two failures apart: for Data/Logs, an existing Data means
            // the folder could not be made there (PermissionDenied), while a missing Data gives
            // PathNotFound.
            const QString parent = QFileInfo(folder).absolutePath();
            raiseError(QDir(parent).exists() ? err::PermissionDenied : err::PathNotFound,
                       QStringLiteral("Cannot create the logs folder %1").arg(folder));
        }
    });
}

} // namespace modFunctions
