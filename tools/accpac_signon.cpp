// accpac-signon: signs a user on to a company database for this desktop, the
// way the ERP's own sign-on would, by checking the password and writing the
// sign-on record that Quorvane joins.
//
//   accpac-signon --database PATH-or-URL --user ID [--password-stdin]
//   accpac-signon --status
//   accpac-signon --off
//
// Exit codes: 0 done; 1 refused or failed (a wrong user ID and a wrong
// password alike); 2 a wrong argument; 5 the company database is locked by
// another program, try again.

#include "platform/accpac/database.h"
#include "platform/accpac/password.h"
#include "platform/accpac/signon_record.h"
#include "platform/command_help.h"
#include "platform/run_error.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QSqlQuery>
#include <QTextStream>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <optional>
#include <termios.h>
#include <unistd.h>

using namespace accpac;

namespace {

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

int fail(const QString& message, int code = 1) {
    err() << "accpac-signon: " << message << Qt::endl;
    return code;
}

// A locked company database has a status of its own: trying again will do.
int failOn(const RunError& error) {
    return fail(error.description(), error.number() == err::DatabaseLocked ? 5 : 1);
}

// The longest password read; more is refused rather than read on without end
// (a password from /dev/zero would otherwise grow until memory runs out).
constexpr int maxPasswordBytes = 4096;

// The terminal settings to give back when a signal ends the prompt.
termios promptTerminal{};
volatile sig_atomic_t promptActive = 0;
constexpr int promptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restoreTerminalAndDie(int signal) {
    if (promptActive)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &promptTerminal);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Echo is off while the password is typed, and comes back however the prompt ends.
class QuietTerminal {
public:
    QuietTerminal() {
        if (tcgetattr(STDIN_FILENO, &promptTerminal) != 0)
            return;
        struct sigaction restore {};
        restore.sa_handler = restoreTerminalAndDie;
        sigemptyset(&restore.sa_mask);
        for (size_t i = 0; i < std::size(promptSignals); ++i)
            sigaction(promptSignals[i], &restore, &previous_[i]);
        termios quiet = promptTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        promptActive = 1;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        active_ = true;
    }
    ~QuietTerminal() {
        if (!active_)
            return;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &promptTerminal);
        promptActive = 0;
        for (size_t i = 0; i < std::size(promptSignals); ++i)
            sigaction(promptSignals[i], &previous_[i], nullptr);
    }
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;

private:
    bool active_ = false;
    struct sigaction previous_[std::size(promptSignals)]{};
};

// One line of standard input, without its line break; nothing when it is
// longer than maxPasswordBytes. Read a byte at a time, so that nothing after
// the line is taken from standard input.
std::optional<QString> readPasswordLine(bool prompt) {
    const bool tty = prompt && isatty(STDIN_FILENO);
    std::optional<QuietTerminal> quiet;
    if (tty) {
        // Echo goes off before the prompt shows, so nothing typed after it is seen.
        quiet.emplace();
        err() << "Password: " << Qt::flush;
    }
    QByteArray line;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        if (line.size() == maxPasswordBytes)
            return std::nullopt;
        line += c;
    }
    if (tty) {
        quiet.reset();
        err() << Qt::endl;
    }
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

int status() {
    const auto read = signon::readRecord();
    switch (read.status) {
    case signon::ReadResult::Status::Missing:
        out() << "No sign-on is open (" << signon::recordPath() << ")." << Qt::endl;
        return 1;
    case signon::ReadResult::Status::Rejected:
        return fail(QStringLiteral("the sign-on record cannot be used: %1").arg(read.reason), 2);
    case signon::ReadResult::Status::Found:
        break;
    }
    const SignonRecord& r = read.record;
    out() << "Database:     " << r.database << Qt::endl
          << "User:         " << r.userId << Qt::endl
          << "Session date: " << r.sessionDate.toString(Qt::ISODate) << Qt::endl
          << "Sign-on ID:   " << r.signonId << Qt::endl
          << "Signed on at: " << r.signedOnAt.toLocalTime().toString(Qt::ISODate) << Qt::endl
          << "Record:       " << signon::recordPath() << Qt::endl;
    return 0;
}

int signOn(const QString& database, const QString& userId, const QString& password) {
    std::shared_ptr<CompanyDatabase> db;
    try {
        db = CompanyDatabase::open(database, CompanyDatabase::Mode::OpenCompany);
    } catch (const RunError& e) {
        return failOn(e);
    }
    QString hash;
    bool known = false;
    try {
        QSqlQuery& q = db->run(
            QStringLiteral("SELECT PASSWORDHASH FROM AS0003 WHERE USERID%1 = ?").arg(db->collate()),
            {userId}, QStringLiteral("Looking up the user"));
        if (q.next()) {
            known = true;
            hash = q.value(0).toString();
        }
        q.finish();
    } catch (const RunError& e) {
        return failOn(e);
    }
    // An unknown user and a wrong password look the same, in words, status and
    // time, so that user IDs cannot be probed: an unknown user costs a hash too.
    bool accepted = false;
    if (known)
        accepted = verifyPassword(hash, password);
    else
        hashPassword(password);
    if (!accepted)
        return fail(QStringLiteral("the user ID or the password is wrong"));

    SignonRecord record;
    record.database = db->address().isPostgres() ? db->address().display() : db->address().path;
    record.userId = userId;
    record.signedOnAt = QDateTime::currentDateTimeUtc();
    record.sessionDate = QDate::currentDate();
    record.signonId = signon::newSignonId();
    try {
        signon::writeRecord(record);
    } catch (const RunError& e) {
        return fail(e.description());
    }
    out() << "Signed on to " << record.database << " as " << userId << " (sign-on "
          << record.signonId << ")." << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("accpac-signon"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Signs on to a company database for this desktop: checks the user's "
                       "password and writes the sign-on record that Quorvane joins.\n"
                       "The record is %1.")
            .arg(signon::recordPath()));
    command_help::addOptions(parser);
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("The company database: a SQLite file or a "
                                                     "postgresql://[user@]host[:port]/db URL."),
                                      QStringLiteral("address"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("The user ID."),
                                  QStringLiteral("id"));
    const QCommandLineOption passwordStdin(
        QStringLiteral("password-stdin"),
        QStringLiteral("Read the password from the first line of standard input."));
    const QCommandLineOption off(QStringLiteral("off"), QStringLiteral("Sign off."));
    const QCommandLineOption statusOption(QStringLiteral("status"),
                                          QStringLiteral("Show the open sign-on (exit 1: none)."));
    parser.addOptions({database, user, passwordStdin, off, statusOption});
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(parser.errorText() + QStringLiteral(" (see --help)"), 2);
    if (command_help::answer(
            parser, QCoreApplication::applicationName(),
            {{QStringLiteral("Exit status"),
              {{QStringLiteral("0"), QStringLiteral("Done.")},
               {QStringLiteral("1"),
                QStringLiteral("Refused or failed (a wrong user ID and a wrong "
                               "password alike); with --status: no sign-on "
                               "is open.")},
               {QStringLiteral("2"), QStringLiteral("A wrong argument.")},
               {QStringLiteral("5"), QStringLiteral("The company database is locked by another "
                                                    "program: try again.")}}},
             {QStringLiteral("Files"),
              {{QStringLiteral("$XDG_RUNTIME_DIR/accpac/signon.json"),
                QStringLiteral("The sign-on record, readable by its owner only.")}}}}))
        return 0;

    if (!parser.positionalArguments().isEmpty())
        return fail(
            QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()), 2);
    if (parser.isSet(statusOption))
        return status();
    if (parser.isSet(off)) {
        try {
            out() << (signon::removeRecord() ? "Signed off." : "No sign-on was open.") << Qt::endl;
        } catch (const RunError& e) {
            return fail(e.description());
        }
        return 0;
    }
    if (!parser.isSet(database) || !parser.isSet(user))
        return fail(QStringLiteral("--database and --user are needed (see --help)"), 2);
    std::optional<QString> password = QString();
    if (parser.isSet(passwordStdin))
        password = readPasswordLine(false);
    else if (isatty(STDIN_FILENO))
        password = readPasswordLine(true);
    if (!password)
        return fail(QStringLiteral("the password is longer than %1 bytes").arg(maxPasswordBytes),
                    2);
    return signOn(parser.value(database), parser.value(user).trimmed(), *password);
}
