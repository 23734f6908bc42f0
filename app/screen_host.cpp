/*
 * Helpers shared by the dialogs hosting maintenance screens: putting the session's company ID in
 * front of a caption, trimming spaces, and laying a screen out to fill its dialog with a 4-pixel
 * margin and a size grip.
 */
#include "app/screen_host.h"

#include "security/accpac_connection.h"

#include <QDialog>
#include <QVBoxLayout>

namespace screenHost {

void PrefixCompanyId(QWidget& window) {
    // Each call adds another prefix; the caption is not checked for one already there.
    window.setWindowTitle(modACCPAC::connection().session.companyId() + QStringLiteral(" - ") +
                          window.windowTitle());
}

QString TrimBlanks(const QString& value) {
    qsizetype first = 0;
    qsizetype end = value.size();
    while (first < end && value[first] == QLatin1Char(' '))
        ++first;
    while (end > first && value[end - 1] == QLatin1Char(' '))
        --end;
    return value.mid(first, end - first);
}

void Embed(QDialog& window, QWidget& screen) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(&screen);
    window.setSizeGripEnabled(true);
    window.resize(window.sizeHint().expandedTo(screen.minimumSize()));
}

} // namespace screenHost
