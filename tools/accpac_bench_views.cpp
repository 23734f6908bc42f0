// accpac-bench-views DATABASE [--direct]
//
// Replays on a company database the calls a security retrieval makes on the
// views (per user and module an authorisation browse; per authorisation a
// group browse, the first-record call, FilterCount and the fetch loop), then
// runs the one SQL join that yields the same rows, and prints both times, the
// rows, the statements executed and the browse+count pairs per second.
// --direct turns the views' read-ahead off.

#include "platform/accpac/database.h"
#include "platform/accpac/session.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTextStream>

using namespace accpac;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("DATABASE"), QStringLiteral("SQLite path or URL"));
    const QCommandLineOption direct(QStringLiteral("direct"), QStringLiteral("No read-ahead."));
    p.addOption(direct);
    p.process(app);
    QTextStream out(stdout);
    if (p.positionalArguments().size() != 1) {
        QTextStream(stderr) << "accpac-bench-views: give one DATABASE" << Qt::endl;
        return 2;
    }
    const Session session = Session::open(p.positionalArguments().first(), QStringLiteral("ADMIN"),
                                          QDate::currentDate(), 1);
    if (!session.isOpened()) {
        QTextStream(stderr) << "accpac-bench-views: " << session.lastError() << Qt::endl;
        return 1;
    }
    try {
        const DBLink link = session.openDBLink(DBLinkType::Views, 0);
        CompanyDatabase& db = *link.database();
        const long long statementsBefore = db.statementCount();
        QElapsedTimer timer;
        timer.start();
        View users = link.openView(QStringLiteral("AS0003"));
        View auths = link.openView(QStringLiteral("AS0002"));
        View groups = link.openView(QStringLiteral("AS0001"));
        // --direct switches read-ahead off on all three views together, so a run with it and a run
        // without it make the same calls and differ only in read-ahead.
        const bool readAhead = !p.isSet(direct);
        users.setReadAhead(readAhead);
        auths.setReadAhead(readAhead);
        groups.setReadAhead(readAhead);
        // The user IDs are collected in a full scan first because the loop below repositions the
        // same users view with setField and read for each ID.
        QStringList ids;
        while (users.fetch()) {
            // ADMIN is skipped here, as the join's WHERE clause skips it, so both row counts cover
            // the same users.
            if (users.field(QStringLiteral("USERID")) != QLatin1String("ADMIN"))
                ids << users.field(QStringLiteral("USERID"));
        }
        long long rows = 0, pairs = 0;
        for (const QString& id : ids) {
            users.setField(QStringLiteral("USERID"), id);
            users.read();
            // Only applications whose selector is "00" are browsed, which matches p.SELECTOR =
            // '00' in the join.
            for (int m = 0; m < link.activeApplicationCount(); ++m) {
                const ActiveApplication& a = link.activeApplication(m);
                if (a.selector != QLatin1String("00"))
                    continue;
                auths.browse(QStringLiteral("USERID=\"%1\" And PGMID = \"%2\"").arg(id, a.pgmId),
                             true);
                while (auths.fetch()) {
                    // The group filter takes PGMID and PROFILEID from the current authorisation
                    // but the version from the active application. RESOURCEID != "" leaves out
                    // each group's header record, which carries an empty resource ID.
                    const QString filter =
                        QStringLiteral("PGMID=\"%1\" And PGMVER = \"%2\" And PROFILEID = \"%3\" "
                                       "And RESOURCEID != \"\"")
                            .arg(auths.field(QStringLiteral("PGMID")), a.appVersion,
                                 auths.field(QStringLiteral("PROFILEID")));
                    groups.browse(filter, true);
                    // goTop and then filterCount run before the fetch loop, in the order a
                    // retrieval makes them. The count n is later compared with the rows actually
                    // fetched.
                    groups.goTop();
                    const int n = groups.filterCount(filter, 1);
                    // Every browse+count pair is counted, including pairs whose filter matches no
                    // rows.
                    ++pairs;
                    int seen = 0;
                    // Each of the four fields is read and thrown away so that field access is part
                    // of the measured time, as it is in a real retrieval.
                    while (groups.fetch()) {
                        (void)groups.field(QStringLiteral("RESOURCEID"));
                        (void)groups.field(QStringLiteral("PROFILEID"));
                        (void)groups.field(QStringLiteral("PGMID"));
                        (void)groups.field(QStringLiteral("PGMVER"));
                        ++seen;
                        ++rows;
                    }
                    // A mismatch is only reported; the run continues, and the printing time falls
                    // inside the views timing.
                    if (seen != n)
                        out << "count mismatch for " << filter << Qt::endl;
                }
            }
        }
        // nsecsElapsed is divided by 1e6 to give milliseconds with a fraction; for example
        // 12,345,678 ns becomes 12.3 ms once it is printed with one decimal.
        const double viewsMs = double(timer.nsecsElapsed()) / 1e6;
        const long long statements = db.statementCount() - statementsBefore;

        timer.restart();
        // The collation text is substituted for every %1, directly after each compared or ordered
        // column, so all comparisons and sort keys carry the same clause.
        const QString c = db.collate();
        // The single query rebuilds the loop's rows. Users join authorisations on USERID, the
        // authorisation's application must be active with selector 00, and groups are matched on
        // program, the application's VERSION and profile, with non-empty resource IDs. Rows are
        // ordered by user, application sequence, profile and resource.
        QSqlQuery& join = db.run(
            QStringLiteral("SELECT u.USERID, u.USERNAME, a.PROFILEID, a.PGMID, g.PGMVER, "
                           "g.RESOURCEID FROM AS0003 u JOIN AS0002 a ON a.USERID%1 = u.USERID%1 "
                           "JOIN APPLICATIONS p ON p.PGMID%1 = a.PGMID%1 AND p.SELECTOR = '00' "
                           "JOIN AS0001 g ON g.PGMID%1 = a.PGMID%1 AND g.PGMVER%1 = p.VERSION%1 "
                           "AND g.PROFILEID%1 = a.PROFILEID%1 AND g.RESOURCEID%1 <> '' "
                           "WHERE u.USERID%1 <> 'ADMIN' ORDER BY u.USERID%1, p.SEQ, a.PROFILEID%1, "
                           "g.RESOURCEID%1")
                .arg(c),
            {}, QStringLiteral("join"));
        long long joinRows = 0;
        // All six columns are converted to strings, which mirrors the field reads in the views
        // loop.
        while (join.next()) {
            for (int i = 0; i < 6; ++i)
                (void)join.value(i).toString();
            ++joinRows;
        }
        // The query is finished before the timer is read, so releasing the result set is counted
        // in the join time.
        join.finish();
        const double joinMs = double(timer.nsecsElapsed()) / 1e6;

        // The ratio divides by at least 0.001 ms so that a join too fast to measure still gives a
        // finite number. The rate is pairs over seconds: 500 pairs in 250 ms prints 2000 per
        // second.
        out << "database          " << db.address().display() << Qt::endl
            << "read-ahead        " << (readAhead ? "on" : "off") << Qt::endl
            << "users             " << ids.size() << Qt::endl
            << "rows (views)      " << rows << Qt::endl
            << "rows (join)       " << joinRows << Qt::endl
            << "views time        " << QString::number(viewsMs, 'f', 1) << " ms" << Qt::endl
            << "join time         " << QString::number(joinMs, 'f', 1) << " ms" << Qt::endl
            << "ratio             " << QString::number(viewsMs / std::max(joinMs, 0.001), 'f', 2)
            << Qt::endl
            << "statements        " << statements << Qt::endl
            << "browse+count pairs " << pairs << " ("
            << QString::number(double(pairs) / (viewsMs / 1000.0), 'f', 0) << " per second)"
            << Qt::endl;
    } catch (const RunError& e) {
        // A RunError from any view call or from the join ends the run with status 1, and nothing
        // is printed to stdout.
        QTextStream(stderr) << "accpac-bench-views: " << e.description() << Qt::endl;
        return 1;
    }
    return 0;
}
