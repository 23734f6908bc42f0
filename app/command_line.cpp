/*
 * Answers the help and version questions before any window exists, and refuses whatever arguments
 * the application leaves once it has taken its own. AnswerCommandLine runs first on the raw argv,
 * and when it returns a status the run ends there. RefuseLeftoverArguments runs later on the list
 * left over and returns 2 when anything beyond the program's name remains.
 */
#include "command_line.h"

#include "platform/command_help.h"
#include "platform/program_info.h"

#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace modStartup {

// Each argument is decoded from the local 8-bit encoding, and the program's name stays at index 0.
std::optional<int> AnswerCommandLine(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Only the two questions are looked for: the window takes no arguments of
    // its own, so anything else stays Qt's or is ignored, as it always was.
    const QStringList asked = {QStringLiteral("-h"), QStringLiteral("--help"), QStringLiteral("-v"),
                               QStringLiteral("--version")};
    // Only the program's name is present, so nothing can have been asked.
    if (arguments.size() < 2)
        return std::nullopt;
    // Arguments after a lone "--" are never read as questions: "prog -- --help" is not answered
    // here, while "prog -platform x --help" is answered with status 0.
    const auto end = std::find(arguments.cbegin(), arguments.cend(), QStringLiteral("--"));
    // The scan starts at index 1, so the program's name is never taken for a question.
    const bool answering = std::any_of(arguments.cbegin() + 1, end, [&](const QString& argument) {
        return asked.contains(argument);
    });
    if (!answering)
        return std::nullopt;

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reads the security set-up of the ACCPAC company signed on on this desktop "
                       "(see accpac-signon) and resolves it into a security matrix, shown in a "
                       "grid and exported as a printable workbook. The window takes no arguments "
                       "of its own; Qt's options such as -platform are accepted.\n"
                       "Run from a build folder, the program keeps the files below beside its "
                       "executable instead."));
    command_help::addOptions(parser);
    // The parser sees only what comes before "--", so options past it cannot be answered.
    parser.parse(arguments.mid(0, end - arguments.cbegin()));
    QList<command_help::Section> help = {
        {QStringLiteral("Exit status"),
         {{QStringLiteral("0"), QStringLiteral("Closed.")},
          {QStringLiteral("2"), QStringLiteral("A wrong argument: the window is not opened.")},
          {QStringLiteral("3"), QStringLiteral("No ACCPAC sign-on is open.")},
          {QStringLiteral("4"), QStringLiteral("The signed-on user lacks the security rights "
                                               "(ASUSERS and ASGROUPS).")},
          {QStringLiteral("5"), QStringLiteral("The company database is locked by another "
                                               "program: try again.")}}}};
    help += command_help::programFiles();
    // The help lists the exit statuses the window can end with, then the program's files. This
    // function returns 0 for either question.
    command_help::answer(parser, program_info::executableName(), help);
    return 0;
}

// A list of one entry means Qt took everything. Only the first leftover is named: ["prog", "foo",
// "bar"] reports "foo" and returns 2.
std::optional<int> RefuseLeftoverArguments(const QStringList& arguments) {
    if (arguments.size() < 2)
        return std::nullopt;
    const QString name = program_info::executableName();
    QTextStream err(stderr);
    err << name
        << QStringLiteral(": the window takes no argument \"%1\" (try %2 --help)")
               .arg(arguments.at(1), name)
        << Qt::endl;
    return 2;
}

} // namespace modStartup
