// bench-retrieval [options]
//
// Builds a large company with accpac-demo, then, in the same process and run,
// times the headless security retrieval (catalogue loaded beforehand) against
// the one SQL join that yields the same rows from the same database, and
// compares the security table's memory with the size of the matrix as CSV.
//
//   --users N --applications N --groups-per-app N --resources-per-group A-B
//   --auths-per-user A-B --apps-per-user A-B --seed N   passed to accpac-demo
//   --database SQLITE-PATH|postgresql://...             where (default: a temp file)
//   --runs N                                            timed runs (default 3)

#include "platform/accpac/database.h"
#include "platform/accpac/session.h"
#include "security/accpac_connection.h"
#include "security/matrix_csv.h"
#include "security/module_catalogue.h"
#include "security/retrieval.h"
#include "security/security_tables.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <vector>

namespace {

QTextStream out(stdout);

// Runs the retrieval without a window: nothing is shown.
class QuietHost final : public RetrievalHost {
public:
    QString fromUser() const override { return {}; }
    QString toUser() const override { return QStringLiteral("ZZZZZZZZ"); }
    const ModuleSelector& moduleSelector() const override { return modules; }
    void setProgressVisible(bool) override {}
    void setProgress(Bar, float) override {}
    void setPanel(int index, const QString& text) override {
        if (index > 1)
            panels[index - 1] = text;
    }
    QString panel(int index) const override { return panels[index - 1]; }
    void setRowCommandsEnabled(bool) override {}
    void appendOutput(const QString&) override {}
    void logSummary() override {}

    ModuleChoices modules;
    QString panels[4];
};

long long joinRows(accpac::CompanyDatabase& db) {
    const QString c = db.collate();
    // The same rows, header descriptions and resource names in one statement,
    // read forward only.
    QSqlQuery join(db.database());
    join.setForwardOnly(true);
    const QString sql =
        QStringLiteral("SELECT u.USERID, u.USERNAME, a.PROFILEID, h.PROFDESC, a.PGMID, p.APPID, "
                       "g.PGMVER, g.RESOURCEID, COALESCE(r.RSCDESC, 'Unknown Resource') "
                       "FROM AS0003 u JOIN APPLICATIONS p ON p.SELECTOR = '00' "
                       "JOIN AS0002 a ON a.USERID = u.USERID AND a.PGMID = p.PGMID "
                       "JOIN AS0001 g ON g.PGMID = a.PGMID AND g.PGMVER = p.VERSION "
                       "AND g.PROFILEID = a.PROFILEID AND g.RESOURCEID <> '' "
                       "LEFT JOIN AS0001 h ON h.PGMID = a.PGMID AND h.PGMVER = p.VERSION "
                       "AND h.PROFILEID = a.PROFILEID AND h.RESOURCEID = '' "
                       "LEFT JOIN AS0022 r ON r.PGMID = g.PGMID AND r.PGMVER = g.PGMVER "
                       "AND r.RSCID = g.RESOURCEID "
                       "WHERE u.USERID%1 <> 'ADMIN' "
                       "ORDER BY u.USERID%1, p.SEQ, a.PROFILEID%1, g.RESOURCEID%1")
            .arg(c);
    if (!join.exec(sql))
        raiseError(err::DatabaseFailure, join.lastError().text());
    long long rows = 0;
    while (join.next()) {
        for (int i = 0; i < 9; ++i)
            (void)join.value(i).toString();
        ++rows;
    }
    join.finish();
    return rows;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long long peakRssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto closeSession = qScopeGuard([] { modACCPAC::Reset(); });
    QCommandLineParser parser;
    parser.addHelpOption();
    struct DemoOption {
        const char* name;
        const char* value;
    };
    const DemoOption demoOptions[] = {{"users", "1000"},
                                      {"applications", "20"},
                                      {"groups-per-app", "5"},
                                      {"resources-per-group", "40-60"},
                                      {"auths-per-user", "1-2"},
                                      {"apps-per-user", "10"},
                                      {"seed", "1"}};
    for (const DemoOption& o : demoOptions)
        parser.addOption({QString::fromLatin1(o.name), QStringLiteral("passed to accpac-demo"),
                          QStringLiteral("VALUE"), QString::fromLatin1(o.value)});
    parser.addOption({QStringLiteral("database"),
                      QStringLiteral("SQLite path or postgresql:// URL"), QStringLiteral("WHERE")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("timed runs"), QStringLiteral("N"),
                      QStringLiteral("3")});
    parser.process(app);

    QTemporaryDir scratch;
    const QString database = parser.isSet(QStringLiteral("database"))
                                 ? parser.value(QStringLiteral("database"))
                                 : scratch.filePath(QStringLiteral("bench.sqlite"));
    QStringList demoArguments{QStringLiteral("--force")};
    for (const DemoOption& o : demoOptions)
        demoArguments << QStringLiteral("--") + QString::fromLatin1(o.name)
                      << parser.value(QString::fromLatin1(o.name));
    demoArguments << database;
    QProcess demo;
    demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    demo.start(QCoreApplication::applicationDirPath() + QStringLiteral("/accpac-demo"),
               demoArguments);
    if (!demo.waitForFinished(-1) || demo.exitCode() != 0) {
        QTextStream(stderr) << "bench-retrieval: accpac-demo failed" << Qt::endl;
        return 1;
    }
    out << demo.readAllStandardOutput();

    modACCPAC::Connection& accpac = modACCPAC::connection();
    accpac.session =
        accpac::Session::open(database, QStringLiteral("ADMIN"), QDate::currentDate(), 1);
    if (!accpac.session.isOpened()) {
        QTextStream(stderr) << "bench-retrieval: " << accpac.session.lastError() << Qt::endl;
        return 1;
    }
    accpac.companyLink = accpac.session.openDBLink(accpac::DBLinkType::Company, 0);
    accpac.viewLink = accpac.session.openDBLink(accpac::DBLinkType::Views, 0);

    modADO::CreateSecurity();
    modADO::CreateModules();
    modADO::CreateProfiles();
    modADO::CreateResources();
    QuietHost host;
    modADO::ReadModules(host.modules);

    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    std::vector<double> retrievalMs, joinMs, ratios;
    long long rows = 0, joined = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        modADO::FillSecurity(host);
        retrievalMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        rows = modADO::securityTable().rowCount();

        timer.restart();
        joined = joinRows(*accpac.viewLink.database());
        joinMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        ratios.push_back(retrievalMs.back() / std::max(joinMs.back(), 0.001));
        out << "run " << run + 1 << ": retrieval " << QString::number(retrievalMs.back(), 'f', 0)
            << " ms, join " << QString::number(joinMs.back(), 'f', 0) << " ms, ratio "
            << QString::number(ratios.back(), 'f', 2) << Qt::endl;
    }

    QBuffer csv;
    csv.open(QIODevice::WriteOnly);
    const qint64 csvBytes = security::writeCsv(modADO::securityTable(), csv);
    const double tableBytes = double(modADO::securityTable().memoryBytes());

    out << "database            " << database << Qt::endl
        << "rows                " << rows << (rows == joined ? "" : "  (the join gave ")
        << (rows == joined ? QString() : QString::number(joined) + QStringLiteral(")")) << Qt::endl
        << "retrieval (median)  " << QString::number(median(retrievalMs), 'f', 0) << " ms"
        << Qt::endl
        << "join (median)       " << QString::number(median(joinMs), 'f', 0) << " ms" << Qt::endl
        << "ratio (median)      " << QString::number(median(ratios), 'f', 2) << "  (target <= 2)"
        << Qt::endl
        << "table bytes/row     "
        << QString::number(tableBytes / std::max<long long>(rows, 1), 'f', 1) << Qt::endl
        << "CSV bytes/row       "
        << QString::number(double(csvBytes) / std::max<long long>(rows, 1), 'f', 1) << Qt::endl
        << "table / CSV         "
        << QString::number(tableBytes / std::max<double>(csvBytes, 1), 'f', 2) << "  (target <= 2)"
        << Qt::endl
        << "process peak RSS    " << peakRssKb() / 1024 << " MB" << Qt::endl;
    return 0;
}
