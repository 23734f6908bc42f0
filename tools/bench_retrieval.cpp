// bench-retrieval [options]
//
// Builds a large company with accpac-demo, then, in the same process and run,
// times the headless security retrieval (catalogue loaded beforehand) against
// the one SQL join that yields the same rows from the same database, read
// through Qt and written by the database's own shell (sqlite3 on SQLite, psql on
// PostgreSQL), and checks that all of them yield the same rows: a hash of the
// sorted rows, not only their count. Each run also times the whole
// quorvane-report process writing the matrix as CSV (signed on in a runtime
// folder of its own), against the same shell.
// Then compares the security table's memory with the size of the matrix as CSV,
// on the company's matrix and on a synthetic one of 1,000,000 rows.
//
//   --users N --applications N --groups-per-app N --resources-per-group A-B
//   --auths-per-user A-B --apps-per-user A-B --seed N   passed to accpac-demo
//   --database SQLITE-PATH|postgresql://...             where (default: a temp file)
//   --runs N                                            timed runs (default 3)

#include "platform/accpac/database.h"
#include "platform/accpac/session.h"
#include "security/accpac_connection.h"
#include "security/matrix_columns.h"
#include "security/matrix_csv.h"
#include "security/module_catalogue.h"
#include "security/retrieval.h"
#include "security/retrieval_service.h"
#include "security/security_tables.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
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

// The rows compared: every field but the line number and the module name,
// which the retrieval takes from modules.dat and the database does not hold.
constexpr int ComparedFields = 8;
const int TableFields[ComparedFields] = {1, 2, 3, 4, 5, 7, 8, 9};

// Rows as a set: a 64-bit hash per row, fields separated by a unit separator;
// sorted, the hashes are hashed once more. Equal digests: equal rows, in any order.
class RowDigest {
public:
    void add(const QByteArray& row) {
        hashes_.push_back(std::hash<std::string_view>{}(
            std::string_view(row.constData(), std::size_t(row.size()))));
    }
    long long rows() const { return static_cast<long long>(hashes_.size()); }
    QByteArray digest() {
        std::sort(hashes_.begin(), hashes_.end());
        return QCryptographicHash::hash(
                   QByteArray::fromRawData(reinterpret_cast<const char*>(hashes_.data()),
                                           qsizetype(hashes_.size() * sizeof(std::size_t))),
                   QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    }

private:
    std::vector<std::size_t> hashes_;
};

QByteArray tableDigest(const MemoryTable& table, long long* rows) {
    RowDigest digest;
    QByteArray row;
    for (int r = 0; r < table.rowCount(); ++r) {
        row.clear();
        for (int f = 0; f < ComparedFields; ++f) {
            if (f > 0)
                row += '\x1f';
            row += table.valueAt(r, TableFields[f]).toString().toUtf8();
        }
        digest.add(row);
    }
    *rows = digest.rows();
    return digest.digest();
}

// The same rows, header descriptions and resource names in one statement.
// A resource ID longer than the 10 characters of the resource table's
// ResourceID cannot be looked up by the retrieval, so it reads "Unknown
// Resource" here too.
QString joinSql(const QString& c) {
    // On SQLite the tables are joined in the order written (CROSS JOIN), the
    // users by their key and the applications by SEQ (the unary + keeps the
    // planner off an automatic index on SELECTOR), so that the rows come in
    // the ORDER BY's order without a sort: the tuned join a DBA would write.
    if (c.isEmpty())
        return QStringLiteral("SELECT u.USERID, u.USERNAME, a.PROFILEID, h.PROFDESC, a.PGMID, "
                              "g.PGMVER, g.RESOURCEID, COALESCE(r.RSCDESC, 'Unknown Resource') "
                              "FROM AS0003 u CROSS JOIN APPLICATIONS p "
                              "CROSS JOIN AS0002 a ON a.USERID = u.USERID AND a.PGMID = p.PGMID "
                              "LEFT JOIN AS0001 h ON h.PGMID = a.PGMID AND h.PGMVER = p.VERSION "
                              "AND h.PROFILEID = a.PROFILEID AND h.RESOURCEID = '' "
                              "CROSS JOIN AS0001 g ON g.PGMID = a.PGMID AND g.PGMVER = p.VERSION "
                              "AND g.PROFILEID = a.PROFILEID AND g.RESOURCEID <> '' "
                              "LEFT JOIN AS0022 r ON r.PGMID = g.PGMID AND r.PGMVER = g.PGMVER "
                              "AND r.RSCID = g.RESOURCEID AND LENGTH(g.RESOURCEID) <= 10 "
                              "WHERE u.USERID <> 'ADMIN' AND +p.SELECTOR = '00' "
                              "ORDER BY u.USERID, p.SEQ, a.PROFILEID, g.RESOURCEID");
    return QStringLiteral("SELECT u.USERID, u.USERNAME, a.PROFILEID, h.PROFDESC, a.PGMID, "
                          "g.PGMVER, g.RESOURCEID, COALESCE(r.RSCDESC, 'Unknown Resource') "
                          "FROM AS0003 u JOIN APPLICATIONS p ON p.SELECTOR = '00' "
                          "JOIN AS0002 a ON a.USERID = u.USERID AND a.PGMID = p.PGMID "
                          "JOIN AS0001 g ON g.PGMID = a.PGMID AND g.PGMVER = p.VERSION "
                          "AND g.PROFILEID = a.PROFILEID AND g.RESOURCEID <> '' "
                          "LEFT JOIN AS0001 h ON h.PGMID = a.PGMID AND h.PGMVER = p.VERSION "
                          "AND h.PROFILEID = a.PROFILEID AND h.RESOURCEID = '' "
                          "LEFT JOIN AS0022 r ON r.PGMID = g.PGMID AND r.PGMVER = g.PGMVER "
                          "AND r.RSCID = g.RESOURCEID AND LENGTH(g.RESOURCEID) <= 10 "
                          "WHERE u.USERID%1 <> 'ADMIN' "
                          "ORDER BY u.USERID%1, p.SEQ, a.PROFILEID%1, g.RESOURCEID%1")
        .arg(c);
}

// The join through Qt, read forward only; the digest of its rows when asked.
long long joinRows(accpac::CompanyDatabase& db, QByteArray* digestOut) {
    QSqlQuery join(db.database());
    join.setForwardOnly(true);
    if (!join.exec(joinSql(db.collate())))
        raiseError(err::DatabaseFailure, join.lastError().text());
    RowDigest digest;
    QByteArray row;
    long long rows = 0;
    while (join.next()) {
        if (digestOut != nullptr)
            row.clear();
        for (int i = 0; i < ComparedFields; ++i) {
            const QString value = join.value(i).toString();
            if (digestOut != nullptr) {
                if (i > 0)
                    row += '\x1f';
                row += value.toUtf8();
            }
        }
        if (digestOut != nullptr)
            digest.add(row);
        ++rows;
    }
    join.finish();
    if (digestOut != nullptr)
        *digestOut = digest.digest();
    return rows;
}

// The join in the sqlite3 shell, tuned (memory for temporaries, a large page
// cache, the file mapped), its rows written to a file as a user would: ASCII
// unit and record separators. Returns the milliseconds; -1 when the shell failed.
double sqliteShellMs(const QString& shell, const QString& database, const QString& outputPath) {
    QProcess sqlite;
    sqlite.setStandardOutputFile(outputPath);
    sqlite.setProcessChannelMode(QProcess::SeparateChannels);
    // The pragmas' own answers go nowhere; the rows go to the file.
    const QString script = QStringLiteral(".output /dev/null\n"
                                          "PRAGMA temp_store = MEMORY;\n"
                                          "PRAGMA cache_size = -262144;\n"
                                          "PRAGMA mmap_size = 1073741824;\n"
                                          ".output\n"
                                          ".mode ascii\n") +
                           joinSql(QString()) + QStringLiteral(";\n");
    QElapsedTimer timer;
    timer.start();
    sqlite.start(shell, {QStringLiteral("-batch"), QStringLiteral("-readonly"), database});
    if (!sqlite.waitForStarted(-1))
        return -1;
    sqlite.write(script.toUtf8());
    sqlite.closeWriteChannel();
    if (!sqlite.waitForFinished(-1) || sqlite.exitStatus() != QProcess::NormalExit ||
        sqlite.exitCode() != 0) {
        QTextStream(stderr) << "bench-retrieval: sqlite3: " << sqlite.readAllStandardError()
                            << Qt::endl;
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// The join in psql, unaligned, rows only, written to a file with the same
// separators as the sqlite3 shell's. The URL's own parameters (timeout,
// schema) are not libpq's, so psql is given the parts; the password, if any,
// comes from ~/.pgpass as for the program. Returns the milliseconds; -1 when
// psql failed.
double psqlMs(const QString& psql, const accpac::DatabaseAddress& address,
              const QString& outputPath) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!address.schema.isEmpty())
        environment.insert(QStringLiteral("PGOPTIONS"),
                           QStringLiteral("-c search_path=%1").arg(address.schema));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments{QStringLiteral("--no-psqlrc"),
                          QStringLiteral("--quiet"),
                          QStringLiteral("--no-align"),
                          QStringLiteral("--tuples-only"),
                          QStringLiteral("--set=ON_ERROR_STOP=1"),
                          QStringLiteral("--field-separator=\x1f"),
                          QStringLiteral("--record-separator=\x1e"),
                          QStringLiteral("--output=") + outputPath,
                          QStringLiteral("--command=") + joinSql(QStringLiteral(" COLLATE \"C\""))};
    if (!address.host.isEmpty())
        arguments << QStringLiteral("--host=") + address.host;
    arguments << QStringLiteral("--port=") + QString::number(address.port);
    if (!address.user.isEmpty())
        arguments << QStringLiteral("--username=") + address.user;
    arguments << QStringLiteral("--no-password")
              << QStringLiteral("--dbname=") + address.databaseName;
    QElapsedTimer timer;
    timer.start();
    process.start(psql, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        QTextStream(stderr) << "bench-retrieval: psql: " << process.readAllStandardError()
                            << Qt::endl;
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// The whole quorvane-report process writing the matrix as CSV to a file, as a
// scheduled review would run it: start, sign-on, catalogue, retrieval, file.
// Returns the milliseconds; -1 when the report failed.
double reportMs(const QProcessEnvironment& environment, const QString& csvPath) {
    QProcess report;
    report.setProcessEnvironment(environment);
    report.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    report.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quorvane-report"),
                 {QStringLiteral("--csv"), csvPath});
    if (!report.waitForFinished(-1) || report.exitStatus() != QProcess::NormalExit ||
        report.exitCode() != 0) {
        QTextStream(stderr) << "bench-retrieval: quorvane-report: " << report.readAllStandardError()
                            << Qt::endl;
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// Signs ADMIN on for the report, in a runtime folder of the benchmark's own so
// that a sign-on open on this desktop is neither used nor replaced.
std::optional<QProcessEnvironment> signOnForReport(const QString& database,
                                                   const QString& runtimeFolder) {
    if (!QDir().mkpath(runtimeFolder) ||
        !QFile::setPermissions(runtimeFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner))
        return std::nullopt;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    QProcess signOn;
    signOn.setProcessEnvironment(environment);
    signOn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    signOn.start(QCoreApplication::applicationDirPath() + QStringLiteral("/accpac-signon"),
                 {QStringLiteral("--database"), database, QStringLiteral("--user"),
                  QStringLiteral("ADMIN"), QStringLiteral("--password-stdin")});
    if (!signOn.waitForStarted(-1))
        return std::nullopt;
    signOn.write("ADMIN\n");
    signOn.closeWriteChannel();
    if (!signOn.waitForFinished(-1) || signOn.exitStatus() != QProcess::NormalExit ||
        signOn.exitCode() != 0)
        return std::nullopt;
    return environment;
}

// psql ends its last record with a newline instead of the record separator.
QByteArray fileDigest(const QString& path, bool lastEndsInNewline, long long* rows) {
    QFile file(path);
    RowDigest digest;
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray all = file.readAll();
        if (lastEndsInNewline && all.endsWith('\n'))
            all.chop(1);
        for (const QByteArray& row : all.split('\x1e'))
            if (!row.isEmpty())
                digest.add(row);
    }
    *rows = digest.rows();
    return digest.digest();
}

// A matrix of 1,000 users in 20 applications, one group each, with 50
// resources granted per group: 1,000,000 rows. Returns the table's bytes and
// the bytes of the same rows as CSV.
std::pair<std::size_t, std::size_t> syntheticFootprint(long long* rows) {
    MemoryTable matrix;
    for (const security::MatrixColumnInfo& c : security::matrixColumns())
        matrix.appendField(QString::fromLatin1(c.field), c.type, c.size);
    matrix.open();
    const char* apps[] = {"AP", "AR", "GL", "IC", "OE", "PO", "CS", "BK", "TX", "PJ",
                          "PR", "FA", "MT", "CP", "UP", "RG", "SR", "CM", "AS", "GP"};
    std::size_t csvBytes = 0;
    QString row;
    for (int u = 0; u < 1000; ++u) {
        const QString userId = QStringLiteral("USER%1").arg(u, 4, 10, QLatin1Char('0'));
        const QString userName = QStringLiteral("Employee Number %1 Smith").arg(u);
        for (const char* appCode : apps) {
            const QString app = QString::fromLatin1(appCode);
            const QString groupId = QStringLiteral("%1GRP%2").arg(app).arg(u % 7);
            const QString groupName = QStringLiteral("%1 clerks, level %2").arg(app).arg(u % 7);
            const QString appName = QStringLiteral("%1 Application Module").arg(app);
            for (int r = 0; r < 50; ++r) {
                const QString values[] = {
                    QString::number(matrix.rowCount() + 1),
                    userId,
                    userName,
                    groupId,
                    groupName,
                    app,
                    appName,
                    QStringLiteral("67A"),
                    QStringLiteral("%1RSC%2").arg(app).arg(r, 3, 10, QLatin1Char('0')),
                    QStringLiteral("Maintain %1 records of kind %2").arg(app).arg(r)};
                matrix.addNew();
                matrix.setInt(0, matrix.rowCount() + 1);
                row.clear();
                for (int f = 0; f < 10; ++f) {
                    if (f > 0)
                        matrix.setText(f, values[f]);
                    row += values[f];
                    row += f < 9 ? u',' : u'\n';
                }
                csvBytes += std::size_t(row.toUtf8().size());
                matrix.update();
            }
        }
    }
    *rows = matrix.rowCount();
    return {matrix.memoryBytes(), csvBytes};
}

QString ms(double value) {
    return QString::number(value, 'f', 0) + QStringLiteral(" ms");
}

QString ratio(double a, double b) {
    return QString::number(a / std::max(b, 0.001), 'f', 2);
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

    QuietHost host;
    security::retrieval::prepare(host.modules);

    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    accpac::CompanyDatabase& db = *accpac.viewLink.database();
    // The company was just loaded: on PostgreSQL, gather the planner's
    // statistics now, as autovacuum would a minute later, so that no timed run
    // plans on empty statistics or races autovacuum.
    if (db.isPostgres()) {
        QSqlQuery analyze(db.database());
        if (!analyze.exec(QStringLiteral("ANALYZE")))
            raiseError(err::DatabaseFailure, analyze.lastError().text());
    }
    const QString shellName = db.isPostgres() ? QStringLiteral("psql") : QStringLiteral("sqlite3");
    const QString shell = QStandardPaths::findExecutable(shellName);
    const QString shellOutput = scratch.filePath(QStringLiteral("join.txt"));
    if (shell.isEmpty())
        out << shellName << " not found: the shell's join is left out (Debian package "
            << (db.isPostgres() ? "postgresql-client" : "sqlite3") << ")" << Qt::endl;

    const std::optional<QProcessEnvironment> reportEnvironment =
        signOnForReport(database, scratch.filePath(QStringLiteral("runtime")));
    const QString reportCsv = scratch.filePath(QStringLiteral("report.csv"));
    if (!reportEnvironment)
        out << "accpac-signon failed: the report's runs are left out" << Qt::endl;

    // Each run times them side by side, so that the ratios of one run share
    // the machine's load of that moment.
    std::vector<double> retrievalMs, joinMs, shellMs, joinRatios, shellRatios, reportMsList,
        reportRatios;
    long long rows = 0, joined = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        modADO::FillSecurity(host);
        retrievalMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        rows = modADO::securityTable().rowCount();

        timer.restart();
        joined = joinRows(db, nullptr);
        joinMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        joinRatios.push_back(retrievalMs.back() / std::max(joinMs.back(), 0.001));
        out << "run " << run + 1 << ": retrieval " << ms(retrievalMs.back()) << ", join "
            << ms(joinMs.back()) << " (ratio " << ratio(retrievalMs.back(), joinMs.back()) << ")";
        if (!shell.isEmpty()) {
            const double shellTime = db.isPostgres() ? psqlMs(shell, db.address(), shellOutput)
                                                     : sqliteShellMs(shell, database, shellOutput);
            if (shellTime > 0) {
                shellMs.push_back(shellTime);
                shellRatios.push_back(retrievalMs.back() / shellTime);
                out << ", " << shellName << " " << ms(shellTime) << " (ratio "
                    << ratio(retrievalMs.back(), shellTime) << ")";
            }
        }
        if (reportEnvironment) {
            const double reportTime = reportMs(*reportEnvironment, reportCsv);
            if (reportTime > 0) {
                reportMsList.push_back(reportTime);
                out << ", report " << ms(reportTime);
                if (!shellMs.empty() && shellMs.size() == reportMsList.size()) {
                    reportRatios.push_back(reportTime / shellMs.back());
                    out << " (ratio " << ratio(reportTime, shellMs.back()) << ")";
                }
            }
        }
        out << Qt::endl;
    }
    const long long peakKb = peakRssKb();

    QBuffer csv;
    csv.open(QIODevice::WriteOnly);
    const qint64 csvBytes = security::writeCsv(modADO::securityTable(), csv);
    const double tableBytes = double(modADO::securityTable().memoryBytes());

    long long tableRows = 0, joinDigestRows = 0, shellRows = 0;
    const QByteArray tableHash = tableDigest(modADO::securityTable(), &tableRows);
    QByteArray joinHash;
    joinDigestRows = joinRows(db, &joinHash);
    const QByteArray shellHash =
        shellMs.empty() ? QByteArray() : fileDigest(shellOutput, db.isPostgres(), &shellRows);
    const bool same = tableHash == joinHash && (shellMs.empty() || tableHash == shellHash);

    long long syntheticRows = 0;
    const auto [syntheticTable, syntheticCsv] = syntheticFootprint(&syntheticRows);

    const auto medianLine = [&](const char* label, const std::vector<double>& values, int decimals,
                                const QString& suffix) {
        if (!values.empty())
            out << label << QString::number(median(values), 'f', decimals) << suffix << Qt::endl;
    };
    out << "database            " << database << Qt::endl
        << "rows                " << rows << " (join " << joined << ")" << Qt::endl
        << "rows' digest        retrieval " << tableHash << " (" << tableRows << "), join "
        << joinHash << " (" << joinDigestRows << ")";
    if (!shellMs.empty())
        out << ", " << shellName << " " << shellHash << " (" << shellRows << ")";
    out << (same ? "  same rows" : "  ROWS DIFFER") << Qt::endl;
    medianLine("retrieval (median)  ", retrievalMs, 0, QStringLiteral(" ms"));
    medianLine("join (median)       ", joinMs, 0, QStringLiteral(" ms"));
    const QByteArray shellMedian =
        (shellName + QStringLiteral(" (median)")).leftJustified(20).toUtf8();
    medianLine(shellMedian.constData(), shellMs, 0, QStringLiteral(" ms"));
    medianLine("retrieval / join    ", joinRatios, 2, QStringLiteral("  (median of the runs)"));
    const QByteArray shellRatio =
        (QStringLiteral("retrieval / ") + shellName).leftJustified(20).toUtf8();
    medianLine(shellRatio.constData(), shellRatios, 2,
               db.isPostgres() ? QStringLiteral("  (median of the runs; target <= 1.5)")
                               : QStringLiteral("  (median of the runs; target <= 0.6)"));
    medianLine("report (median)     ", reportMsList, 0,
               QStringLiteral(" ms  (the whole process, CSV to a file)"));
    const QByteArray reportRatio =
        (QStringLiteral("report / ") + shellName).leftJustified(20).toUtf8();
    medianLine(reportRatio.constData(), reportRatios, 2, QStringLiteral("  (median of the runs)"));
    out << "table bytes/row     "
        << QString::number(tableBytes / std::max<long long>(rows, 1), 'f', 1) << Qt::endl
        << "CSV bytes/row       "
        << QString::number(double(csvBytes) / std::max<long long>(rows, 1), 'f', 1) << Qt::endl
        << "table / CSV         "
        << QString::number(tableBytes / std::max<double>(csvBytes, 1), 'f', 2) << "  (target <= 2)"
        << Qt::endl
        << "synthetic matrix    " << syntheticRows << " rows, table "
        << QString::number(double(syntheticTable) / double(syntheticRows), 'f', 1)
        << " bytes/row, CSV "
        << QString::number(double(syntheticCsv) / double(syntheticRows), 'f', 1)
        << " bytes/row, table / CSV "
        << QString::number(double(syntheticTable) / double(syntheticCsv), 'f', 2) << Qt::endl
        << "process peak RSS    " << peakKb / 1024 << " MB (after the timed runs)" << Qt::endl;
    return same ? 0 : 2;
}
