#pragma once

#include <QList>
#include <QString>
#include <utility>

class QCommandLineParser;

// --help and --version, the same for every command of the program. The help
// text is also the source of the commands' manual pages (help2man reads it),
// so whatever a command wants in its manual goes into these sections.
namespace command_help {

// A block printed after the options: a title ("Exit status", "Files",
// "Environment") and its lines, each "  NAME  what it means".
struct Section {
    QString title;
    QList<std::pair<QString, QString>> entries;
};

// Adds -h/--help and -v/--version to the parser.
void addOptions(QCommandLineParser& parser);

// "quorvane-report (Quorvane) 2026.1.0.1".
QString versionText(const QString& command);

// The usage line naming the command, the parser's description and options,
// then the sections.
QString helpText(const QCommandLineParser& parser, const QString& command,
                 const QList<Section>& sections);

// When the parsed command line asks for --help or --version, prints the
// answer on standard output and returns true.
bool answer(const QCommandLineParser& parser, const QString& command,
            const QList<Section>& sections);

// "Files" and "Environment": where the program and quorvane-report keep the
// settings, logs, history and data files.
QList<Section> programFiles();

} // namespace command_help
