/*
 * Opens the Help menu's targets through platform::dialogs(): the manual file found among the data
 * files, and web addresses from the server settings. Each one reports a failure with a warning
 * that carries the path or address.
 */
#include "help_pages.h"

#include "platform/dialogs.h"
#include "platform/program_folders.h"
#include "platform/program_info.h"
#include "settings/server_addresses.h"
#include "spine/traced.h"

#include <QFileInfo>

namespace modHelp {
namespace {

// A warning with a single OK button; its answer is ignored.
void tell(const QString& title, const QString& text) {
    platform::dialogs().ask({title, text, platform::Icon::Warning, platform::Buttons::OK});
}

} // namespace

QString ManualPath() {
    QString page = program_info::productName();
    // Only spaces are removed; e.g. a product named "Some Name" looks for "SomeName.html".
    page.remove(QLatin1Char(' '));
    return program_folders::findDataFile(page + QStringLiteral(".html"));
}

bool ShowContents() {
    Traced proc("modHelp.ShowContents");
    bool shown = false;
    proc.step([&] {
        const QString path = ManualPath();
        // A missing manual is reported before the desktop is asked, and the result stays false.
        if (!QFileInfo(path).isFile()) {
            tell(QStringLiteral("Help"),
                 QStringLiteral("The %1 manual was not found. It belongs beside the program:\n\n%2")
                     .arg(program_info::productName(), path));
            return;
        }
        shown = platform::dialogs().open(QUrl::fromLocalFile(path));
        if (!shown)
            tell(QStringLiteral("Help"),
                 QStringLiteral("The %1 manual could not be opened: the desktop found no "
                                "application to show it.\n\nOpen this file in your web "
                                "browser:\n\n%2")
                     .arg(program_info::productName(), path));
    });
    return shown;
}

bool ShowSupport() {
    Traced proc("modHelp.ShowSupport");
    bool shown = false;
    proc.step([&] {
        // The support address comes from the server settings, and any failure is reported under
        // the title Support.
        shown = ShowWebPage(settings::serverAddress(settings::Server::Support),
                            QStringLiteral("Support"));
    });
    return shown;
}

bool ShowWebPage(const QUrl& address, const QString& title) {
    Traced proc("modHelp.ShowWebPage");
    bool shown = false;
    proc.step([&] {
        shown = platform::dialogs().open(address);
        if (!shown)
            tell(title, QStringLiteral("The web page could not be opened: the desktop found no "
                                       "web browser to show it.\n\nOpen this address in your "
                                       "web browser:\n\n%1")
                            .arg(address.toString()));
    });
    return shown;
}

} // namespace modHelp
