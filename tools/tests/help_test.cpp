// Every command answers --help and --version the same way (help2man makes the
// manual pages from these texts), and refuses an unknown option.

#include "report_fixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using tools_test::bin;

// Exit code and standard output of one run; the code stays -1 when the run crashed or was killed,
// so a hang never reads as status 0.
struct Answer {
    int exitCode = -1;
    QString out;
};

// Without a display: the window's answers must come before Qt looks for one.
Answer ask(const char* command, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Removing both display variables while forcing xcb makes any attempt to open the window fail,
    // so status 0 here shows the option was answered first.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    process.start(bin(command), arguments);
    // A command that hangs is killed after 60 seconds, which gives a crash status and so -1.
    if (!process.waitForFinished(60000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput())};
}

TEST(HelpTest, EveryCommandAnswersHelpAndVersion) {
    for (const char* command : {"quorvane", "quorvane-report", "accpac-signon", "accpac-demo"}) {
        const QString name = QString::fromLatin1(command);
        const Answer version = ask(command, {QStringLiteral("--version")});
        EXPECT_EQ(version.exitCode, 0) << command;
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^%1 \\(Quorvane\\) \\d+\\.\\d+\\.\\d+\\.\\d+\\n$")
                                   .arg(QRegularExpression::escape(name)))
                .match(version.out)
                .hasMatch())
            << command << ": " << version.out.toStdString();
        // The short options must print exactly what the long ones print.
        EXPECT_EQ(ask(command, {QStringLiteral("-v")}).out, version.out) << command;

        const Answer help = ask(command, {QStringLiteral("--help")});
        EXPECT_EQ(help.exitCode, 0) << command;
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: ") + name + QLatin1Char(' ')))
            << command << ": " << help.out.toStdString();
        // Both spellings of each option, and an exit-status list whose first entry is 0, must be
        // in the help.
        for (const char* part : {"-h, --help", "-v, --version", "\nExit status:\n  0  "})
            EXPECT_TRUE(help.out.contains(QString::fromLatin1(part))) << command << ": " << part;
        EXPECT_EQ(ask(command, {QStringLiteral("-h")}).out, help.out) << command;
    }
}

TEST(HelpTest, TheToolsRefuseAnUnknownOptionWithStatusTwo) {
    // The window is left out here: the test below checks it together with its message.
    for (const char* command : {"quorvane-report", "accpac-signon", "accpac-demo"})
        EXPECT_EQ(ask(command, {QStringLiteral("--no-such-option")}).exitCode, 2) << command;
}

// The window takes Qt's options only: anything else is said and no window
// opens (a window would wait here until the time-out, failing the test).
TEST(HelpTest, TheWindowRefusesAnArgumentItDoesNotTake) {
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--bogus")}, QStringList{QStringLiteral("extra")},
          QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                      QStringLiteral("extra")}}) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Offscreen would let a window open without a display, so a window that failed to refuse
        // would hang until killed.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(bin("quorvane"), arguments);
        if (!process.waitForFinished(20000))
            process.kill();
        process.waitForFinished(5000);
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << arguments.join(u' ').toStdString();
        EXPECT_EQ(process.exitCode(), 2) << arguments.join(u' ').toStdString();
        // The message names the last argument: "-platform offscreen" is Qt's own and leaves
        // "extra".
        EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError())
                        .contains(QStringLiteral("takes no argument \"%1\"").arg(arguments.last())))
            << arguments.join(u' ').toStdString();
    }
    // The window's help must also list status 5 for a locked company.
    EXPECT_TRUE(ask("quorvane", {QStringLiteral("--help")})
                    .out.contains(QStringLiteral("\n  5  The company database is locked")));
}

} // namespace
