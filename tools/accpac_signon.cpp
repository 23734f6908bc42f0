// accpac-signon: signs a user on to a company database for this desktop, the
// way the ERP's own sign-on would, by checking the password, recording the
// sign-on in the company database and writing the sign-on record (with the
// sign-on's token) that Quorvane joins.
//
//   accpac-signon --database PATH-or-URL --user ID [--password-stdin]
//   accpac-signon --status
//   accpac-signon --off
//
// Exit codes: 0 done; 1 refused or failed (a wrong user ID and a wrong
// password alike), for --status also no sign-on; 2 a wrong argument, for
// --status a record that cannot be used; 5 the company database is locked by
// another program, try again.

#include "platform/accpac/database.h"
#include "platform/accpac/password.h"
#include "platform/accpac/signon_record.h"
#include "platform/accpac/signon_table.h"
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
    try {
        auto db = CompanyDatabase::open(r.database, CompanyDatabase::Mode::OpenCompany);
        if (!signon::isLive(*db, r))
            return fail(QStringLiteral("the sign-on record cannot be used: sign-on %1 is not "
                                       "open in %2 (signed off, or the record was not written "
                                       "by accpac-signon)")
                            .arg(r.signonId)
                            .arg(r.database),
                        2);
    } catch (const RunError& e) {
        return failOn(e);
    }
    out() << "Database:     " << r.database << Qt::endl
          << "User:         " << r.userId << Qt::endl
          << "Session date: " << r.sessionDate.toString(Qt::ISODate) << Qt::endl
          << "Sign-on ID:   " << r.signonId << Qt::endl
          << "Signed on at: " << r.signedOnAt.toLocalTime().toString(Qt::ISODate) << Qt::endl
          << "Record:       " << signon::recordPath() << Qt::endl;
    return 0;
}

// Ends a sign-on whose record is gone or replaced: without its token nobody
// can use it any more, so a failure here costs only a row.
void endQuietly(CompanyDatabase& db, const SignonRecord& record) {
    try {
        signon::closeSignon(db, record);
    } catch (const RunError&) {
    }
}

// Ends the sign-on of the record a new one replaces, on whichever company it
// was made, so that a copy of the old record is worth nothing.
void endReplaced(CompanyDatabase& current, const QString& currentAddress,
                 const SignonRecord& replaced) {
    if (replaced.database == currentAddress) {
        endQuietly(current, replaced);
        return;
    }
    try {
        auto other = CompanyDatabase::open(replaced.database, CompanyDatabase::Mode::OpenCompany);
        endQuietly(*other, replaced);
    } catch (const RunError&) {
        // A company that is gone or unreachable keeps a row nobody can use.
    }
}

int signOff() {
    const auto read = signon::readRecord();
    if (read.status == signon::ReadResult::Status::Found) {
        try {
            auto db =
                CompanyDatabase::open(read.record.database, CompanyDatabase::Mode::OpenCompany);
            signon::closeSignon(*db, read.record);
        } catch (const RunError& e) {
            // A locked company lets the user try again; any other failure
            // still signs off here, and the record's token goes with it.
            if (e.number() == err::DatabaseLocked)
                return failOn(e);
            try {
                signon::removeRecord();
            } catch (const RunError& removing) {
                return fail(removing.description());
            }
            return fail(QStringLiteral("signed off, but the sign-on could not be ended in the "
                                       "company database: %1")
                            .arg(e.description()));
        }
    }
    try {
        out() << (signon::removeRecord() ? "Signed off." : "No sign-on was open.") << Qt::endl;
    } catch (const RunError& e) {
        return fail(e.description());
    }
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
    try {
        signon::openSignon(*db, record);
    } catch (const RunError& e) {
        return failOn(e);
    }
    // The sign-on this one replaces ends with it.
    const auto previous = signon::readRecord();
    try {
        signon::writeRecord(record);
    } catch (const RunError& e) {
        endQuietly(*db, record);
        return fail(e.description());
    }
    if (previous.status == signon::ReadResult::Status::Found)
        endReplaced(*db, record.database, previous.record);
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
                       "password, records the sign-on in the company database and writes the "
                       "sign-on record that Quorvane joins. The record carries a random token "
                       "of which the company keeps only a hash (table SIGNONS): a record is "
                       "accepted only while its sign-on is open there, so one written by hand "
                       "signs nobody on.\n"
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
    const QCommandLineOption off(
        QStringLiteral("off"),
        QStringLiteral("Sign off: end the sign-on in the company database and remove the record."));
    const QCommandLineOption statusOption(
        QStringLiteral("status"),
        QStringLiteral("Show the open sign-on (exit 1: none; 2: its record is "
                       "not a sign-on open in the company)."));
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
               {QStringLiteral("2"),
                QStringLiteral("A wrong argument; with --status: the record cannot be used "
                               "(damaged, or its sign-on is not open in the company).")},
               {QStringLiteral("5"), QStringLiteral("The company database is locked by another "
                                                    "program: try again.")}}},
             {QStringLiteral("Files"),
              {{QStringLiteral("$XDG_RUNTIME_DIR/accpac/signon.json"),
                QStringLiteral(
                    "The sign-on record with its token, readable by its owner only.")}}}}))
        return 0;

    if (!parser.positionalArguments().isEmpty())
        return fail(
            QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()), 2);
    if (parser.isSet(statusOption))
        return status();
    if (parser.isSet(off))
        return signOff();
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
