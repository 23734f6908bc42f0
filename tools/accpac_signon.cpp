// accpac-signon: signs a user on to a company database for this desktop, the
// way the ERP's own sign-on would, by checking the password and writing the
// sign-on record that Quorvane joins.
//
//   accpac-signon --database PATH-or-URL --user ID [--password-stdin]
//   accpac-signon --status
//   accpac-signon --off

#include "platform/accpac/database.h"
#include "platform/accpac/password.h"
#include "platform/accpac/signon_record.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QSqlQuery>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>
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

// One line of standard input, without its line break.
QString readPasswordLine(bool prompt) {
    termios old{};
    const bool tty = prompt && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        err() << "Password: " << Qt::flush;
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        err() << Qt::endl;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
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
        return fail(e.description());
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
        return fail(e.description());
    }
    if (!known)
        return fail(QStringLiteral("%1 is not a user of this company").arg(userId));
    if (!verifyPassword(hash, password))
        return fail(QStringLiteral("wrong password for %1").arg(userId));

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
    parser.addHelpOption();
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
    parser.process(app);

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
    QString password;
    if (parser.isSet(passwordStdin))
        password = readPasswordLine(false);
    else if (isatty(STDIN_FILENO))
        password = readPasswordLine(true);
    return signOn(parser.value(database), parser.value(user).trimmed(), password);
}
