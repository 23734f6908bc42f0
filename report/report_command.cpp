/*
 * Parses the command line and hands it to one command family. The review, evidence and history
 * runners each return -1 when none of their options is set, and the matrix is written when all
 * three decline. Help and version are answered before any command is looked at. run wraps
 * everything in handlers that turn an Exit thrown by fail into its code and any other run error
 * into Failed, and it resets the database session on every way out.
 */
#include "report_command.h"

#include "evidence_pack.h"
#include "history_commands.h"
#include "matrix_command.h"
#include "platform/command_help.h"
#include "platform/output_target.h"
#include "platform/run_error.h"
#include "report_console.h"
#include "review_commands.h"
#include "security/accpac_connection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QScopeGuard>

namespace report {

namespace {

// Extra help sections: the exit statuses with their meaning, and the shared program files, to
// whose "Files" section the two signing-key files are added.
QList<command_help::Section> helpSections() {
    QList<command_help::Section> help = {
        {QStringLiteral("Exit status"),
         {{QString::number(Done), QStringLiteral("Done: written, kept, compared or verified.")},
          {QString::number(Failed),
           QStringLiteral("Failed: the company, a file or the history could not be read or "
                          "written, or --verify found the pack changed.")},
          {QString::number(WrongArgument),
           QStringLiteral("A wrong argument: an unknown or misused option, or a file, folder, "
                          "snapshot or review named that is not there or cannot be read.")},
          {QString::number(NoSignOn), QStringLiteral("No usable ACCPAC sign-on.")},
          {QString::number(MissingRights),
           QStringLiteral("The signed-on user lacks the security rights.")},
          {QString::number(DatabaseLocked),
           QStringLiteral("The company database stayed locked by another program: try "
                          "again.")},
          {QString::number(UntrustedSigner),
           QStringLiteral("The evidence pack is as signed, but with a key that is neither "
                          "your own nor trusted (--trust-key).")}}}};
    help += command_help::programFiles();
    // Only a section titled exactly "Files" gets the key entries; when programFiles returns no
    // such section, they are not listed.
    for (command_help::Section& section : help)
        if (section.title == QLatin1String("Files"))
            section.entries
                << std::pair{QStringLiteral("~/.config/quorvane/evidence-signing.key"),
                             QStringLiteral("The secret key --evidence signs with, made on first "
                                            "use (mode 0600); evidence-signing.pub beside it is "
                                            "what a colleague trusts.")}
                << std::pair{QStringLiteral("~/.config/quorvane/evidence-trusted-keys.txt"),
                             QStringLiteral("The colleagues' keys --trust-key added, by name.")};
    return help;
}

int runCommand() {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the security matrix of the ACCPAC company signed on on this "
                       "desktop."));
    command_help::addOptions(parser);
    addMatrixOptions(parser);
    addHistoryOptions(parser);
    addEvidenceOptions(parser);
    addReviewOptions(parser);
    // A parse error, such as an unknown option or a missing value, prints the error and the whole
    // help to standard error and ends with WrongArgument before any command runs.
    if (!parser.parse(QCoreApplication::arguments())) {
        errorStream() << "quorvane-report: " << parser.errorText() << "\n"
                      << parser.helpText() << Qt::flush;
        return WrongArgument;
    }
    const QString name = QCoreApplication::applicationName();
    // When both are given, help wins over version. A failed write of either ends with Failed
    // through fail, not with Done.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version"))) {
        try {
            platform::writeStandardOutput(
                (parser.isSet(QStringLiteral("help"))
                     ? command_help::helpText(parser, name, helpSections())
                     : command_help::versionText(name))
                    .toUtf8());
        } catch (const RunError& error) {
            fail(QStringLiteral("the help was not written: %1").arg(error.description()));
        }
        return Done;
    }
    // The review runner goes first and refuses evidence and history options given with its own. A
    // runner that returns 0 or more has run, and that value is the exit status.
    if (const int code = runReviewCommands(parser); code >= 0)
        return code;
    if (const int code = runEvidenceCommands(parser); code >= 0)
        return code;
    if (const int code = runHistoryCommands(parser); code >= 0)
        return code;
    runMatrixCommand(parser);
    return Done;
}

} // namespace

int run() {
    // The database connections close while the application still exists.
    const auto closeSession = qScopeGuard([] { modACCPAC::Reset(); });
    try {
        return runCommand();
    } catch (const Exit& exit) {
        return exit.code;
    } catch (const RunError& error) {
        errorStream() << "quorvane-report: " << error.description() << Qt::endl;
        return Failed;
    }
}

} // namespace report
