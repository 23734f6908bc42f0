/*
 * Builds the shared --help and --version handling for the program's commands on top of
 * QCommandLineParser. addOptions registers both options before parsing; answer, called after
 * parsing, prints helpText or versionText to standard output and tells whether either was asked
 * for. helpText starts from Qt's own text, rewrites the usage line to name the command, and
 * appends each Section as an aligned two-column table. programFiles supplies the Files and
 * Environment sections that commands can pass in.
 */
#include "command_help.h"

#include "program_info.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <algorithm>

namespace command_help {

void addOptions(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help and exit.")));
    parser.addOption(
        QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                           QStringLiteral("Show the product name and version and exit.")));
}

// The command's name, the product name in brackets and the full version, ending in a newline.
QString versionText(const QString& command) {
    return QStringLiteral("%1 (%2) %3\n")
        .arg(command, program_info::productName(), program_info::fullVersion());
}

QString helpText(const QCommandLineParser& parser, const QString& command,
                 const QList<Section>& sections) {
    // Qt names the program as it was started (a path, or a placeholder before
    // the application object exists); the manual wants the command's name.
    QString text = parser.helpText();
    const QString usage = QStringLiteral("Usage: ");
    const QString started = QCoreApplication::instance() ? QCoreApplication::arguments().value(0)
                                                         : QStringLiteral("<executable_name>");
    // Only a text that begins with exactly this prefix is changed. Example: "Usage: /usr/bin/x
    // [options]" with command "quorvane-report" becomes "Usage: quorvane-report [options]",
    // because the replacement starts after the seven characters of "Usage: " and spans the started
    // name's length.
    if (text.startsWith(usage + started))
        text.replace(usage.size(), started.size(), command);
    for (const Section& section : sections) {
        // The width is the longest name in this section alone, so each section aligns on its own
        // column.
        qsizetype width = 0;
        for (const auto& [name, meaning] : section.entries)
            width = std::max(width, name.size());
        text += QLatin1Char('\n') + section.title + QStringLiteral(":\n");
        // Each name is padded to width + 2, which leaves at least two spaces before the meaning.
        // With names "HOME" and "XDG" the width is 4, so "XDG" becomes "XDG" plus three spaces.
        for (const auto& [name, meaning] : section.entries)
            text +=
                QStringLiteral("  ") + name.leftJustified(width + 2) + meaning + QLatin1Char('\n');
    }
    return text;
}

// Help is checked before version, so a command line with both prints only the help. When neither
// is set, nothing is printed and the result is false.
bool answer(const QCommandLineParser& parser, const QString& command,
            const QList<Section>& sections) {
    QTextStream out(stdout);
    if (parser.isSet(QStringLiteral("help"))) {
        out << helpText(parser, command, sections);
        return true;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        out << versionText(command);
        return true;
    }
    return false;
}

// The data entry names the folder that QUORVANE_INSTALLED_DATA gives at build time. The other
// paths are shown as written, not resolved against the current environment.
QList<Section> programFiles() {
    const QString data = QStringLiteral(QUORVANE_INSTALLED_DATA);
    return {
        {QStringLiteral("Files"),
         {{QStringLiteral("~/.config/quorvane/Quorvane.ini"),
           QStringLiteral("The settings ($XDG_CONFIG_HOME/quorvane when that is set).")},
          {QStringLiteral("~/.local/state/quorvane/Logs"),
           QStringLiteral("Session and error logs ($XDG_STATE_HOME/quorvane).")},
          {QStringLiteral("~/.local/share/quorvane/QuorvaneHistory.sqlite"),
           QStringLiteral("The audit history, unless [History] Database names another "
                          "($XDG_DATA_HOME/quorvane).")},
          {data, QStringLiteral("modules.dat, TIPOFDAY.TXT, the manual and the example duty "
                                "rules; a file of the same name in ~/.config/quorvane is read "
                                "first.")},
          {QStringLiteral("$XDG_RUNTIME_DIR/accpac/signon.json"),
           QStringLiteral("The ACCPAC sign-on that accpac-signon opened.")}}},
        {QStringLiteral("Environment"),
         {{QStringLiteral("QUORVANE_HOME"),
           QStringLiteral("One folder for the settings, logs, history and data files.")},
          {QStringLiteral("XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_DATA_HOME"),
           QStringLiteral("The base folders above; unset or relative means the default.")}}},
    };
}

} // namespace command_help
