// bench-retrieval [options]
//
// For each company size asked (by default 1,000 users, then 10,000 users
// holding about the same number of rows), builds the company with
// accpac-demo, then, in the same process and run, times the headless security
// retrieval (catalogue loaded beforehand) against the one SQL join that yields
// the same rows from the same database: read through Qt, and written as CSV to
// a file by the database's own shell (sqlite3 with the join order fixed and no
// final sort, the join a DBA would tune; psql with \copy after ANALYZE, with
// memory enough not to spill). All of them must yield the same rows: a hash of
// the sorted rows, not only their count. Each run also times the whole
// quorvane-report process writing the matrix as CSV (signed on in a runtime
// folder of its own), with its peak memory, against the same shell; and the
// I/O floor: the company's tables read, and a file of the report's size
// written with and without fsync. Each run pairs the report with
// quorvane-report --compare against a snapshot of the same company kept
// beforehand.
// Then compares the security table's memory with the size of the matrix as CSV,
// on the company's matrix and on a synthetic one of 1,000,000 rows.
//
//   --users N,...                                       companies (default 1000,10000)
//   --applications N --groups-per-app N --resources-per-group A-B
//   --auths-per-user A-B --apps-per-user A-B --seed N   passed to accpac-demo
//   --database SQLITE-PATH|postgresql://...             where (default: temp files)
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
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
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

// A child process timed from its start to its end, with its own peak memory.
struct Measured {
    double ms = -1; // -1: it could not run or failed
    long long peakRssKb = 0;
};

// Moves all size bytes through fd (::write or ::read); false if it ends or fails first.
template <typename Transfer, typename Bytes>
bool transferAll(Transfer transfer, int fd, Bytes* data, qint64 size) {
    for (qint64 at = 0; at < size;) {
        const ssize_t n = transfer(fd, data + at, size_t(size - at));
        if (n <= 0)
            return false;
        at += n;
    }
    return true;
}
bool writeAll(int fd, const char* data, qint64 size) {
    return transferAll(::write, fd, data, size);
}
bool readAll(int fd, char* data, qint64 size) {
    return transferAll(::read, fd, data, size);
}

// Runs program with arguments in environment, its standard output into
// outputPath and input on its standard input, as the shell would: fork, exec,
// wait4 (whose resource use is this child's alone).
Measured runHere(const QString& program, const QStringList& arguments,
                 const QStringList& environment, const QString& outputPath,
                 const QByteArray& input) {
    std::vector<QByteArray> argv8{QFile::encodeName(program)};
    for (const QString& a : arguments)
        argv8.push_back(a.toLocal8Bit());
    std::vector<QByteArray> env8;
    for (const QString& e : environment)
        env8.push_back(e.toLocal8Bit());
    std::vector<char*> argv, envp;
    for (QByteArray& a : argv8)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray& e : env8)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray output = QFile::encodeName(outputPath);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    QElapsedTimer timer;
    timer.start();
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(pipeFds[0], STDIN_FILENO) < 0)
            ::_exit(127);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::close(out);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(pipeFds[0]);
    if (child < 0) {
        ::close(pipeFds[1]);
        return {};
    }
    writeAll(pipeFds[1], input.constData(), input.size());
    ::close(pipeFds[1]);
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child)
        return {};
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        QTextStream(stderr) << "bench-retrieval: " << program << " failed (status " << status << ")"
                            << Qt::endl;
        return {};
    }
    return {ms, usage.ru_maxrss};
}

// The processes timed are started by a small process forked when the
// benchmark starts. A child's peak memory as wait4 gives it counts the pages
// it held before exec, which are a copy of its parent's: children of this
// process, grown by the companies it has read, would report its size and not
// their own.
class Launcher {
public:
    static void start() {
        int requests[2], answers[2];
        if (::pipe(requests) != 0 || ::pipe(answers) != 0)
            return;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(requests[1]);
            ::close(answers[0]);
            serve(requests[0], answers[1]);
            ::_exit(0);
        }
        ::close(requests[0]);
        ::close(answers[1]);
        if (pid < 0) {
            ::close(requests[1]);
            ::close(answers[0]);
            return;
        }
        instance().requests_ = requests[1];
        instance().answers_ = answers[0];
    }

    static Measured run(const QString& program, const QStringList& arguments,
                        const QProcessEnvironment& environment, const QString& outputPath,
                        const QByteArray& input) {
        const Launcher& l = instance();
        if (l.requests_ < 0)
            return runHere(program, arguments, environment.toStringList(), outputPath, input);
        QByteArray request;
        QDataStream writing(&request, QIODevice::WriteOnly);
        writing << program << arguments << environment.toStringList() << outputPath << input;
        QByteArray answer;
        if (!send(l.requests_, request) || !receive(l.answers_, answer))
            return {};
        Measured m;
        QDataStream reading(answer);
        qint64 peak = 0;
        reading >> m.ms >> peak;
        m.peakRssKb = peak;
        return m;
    }

private:
    static Launcher& instance() {
        static Launcher launcher;
        return launcher;
    }

    static void serve(int requests, int answers) {
        QByteArray request;
        while (receive(requests, request)) {
            QString program, outputPath;
            QStringList arguments, environment;
            QByteArray input;
            QDataStream reading(request);
            reading >> program >> arguments >> environment >> outputPath >> input;
            const Measured m = runHere(program, arguments, environment, outputPath, input);
            QByteArray answer;
            QDataStream writing(&answer, QIODevice::WriteOnly);
            writing << m.ms << qint64(m.peakRssKb);
            if (!send(answers, answer))
                return;
        }
    }

    // Length-prefixed messages over a pipe.
    static bool send(int fd, const QByteArray& message) {
        const qint64 size = message.size();
        return writeAll(fd, reinterpret_cast<const char*>(&size), sizeof size) &&
               writeAll(fd, message.constData(), size);
    }
    static bool receive(int fd, QByteArray& message) {
        qint64 size = 0;
        if (!readAll(fd, reinterpret_cast<char*>(&size), sizeof size) || size < 0)
            return false;
        message.resize(size);
        return readAll(fd, message.data(), size);
    }

    int requests_ = -1;
    int answers_ = -1;
};

// Every timed process starts on a quiet machine: a regular output file is
// removed first, so that no process pays for freeing the blocks of the last
// run's file, and the file systems are synced, so that none shares the
// processors with the writing-back that the process before it left behind.
void quieten(const QString& outputPath) {
    if (QFileInfo(outputPath).isFile())
        QFile::remove(outputPath);
    ::sync();
}

Measured runMeasured(const QString& program, const QStringList& arguments,
                     const QProcessEnvironment& environment, const QString& outputPath,
                     const QByteArray& input = {}) {
    quieten(outputPath);
    return Launcher::run(program, arguments, environment, outputPath, input);
}

// The tuned join in the sqlite3 shell (memory for temporaries, a large page
// cache, the file mapped), its rows written to a file as CSV.
Measured sqliteShell(const QString& shell, const QString& database, const QString& outputPath) {
    // The pragmas' own answers go nowhere; the rows go to the file.
    const QString script = QStringLiteral(".output /dev/null\n"
                                          "PRAGMA temp_store = MEMORY;\n"
                                          "PRAGMA cache_size = -262144;\n"
                                          "PRAGMA mmap_size = 1073741824;\n"
                                          ".output\n"
                                          ".mode csv\n") +
                           joinSql(QString()) + QStringLiteral(";\n");
    return runMeasured(shell, {QStringLiteral("-batch"), QStringLiteral("-readonly"), database},
                       QProcessEnvironment::systemEnvironment(), outputPath, script.toUtf8());
}

// The join in psql, copied out as CSV (\copy) with memory enough for its sort
// and hashes not to spill (the statistics were gathered before). The URL's own
// parameters (timeout, schema) are not libpq's, so psql is given the parts; the
// password, if any, comes from ~/.pgpass as for the program.
Measured psql(const QString& psql, const accpac::DatabaseAddress& address,
              const QString& outputPath) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!address.schema.isEmpty())
        environment.insert(QStringLiteral("PGOPTIONS"),
                           QStringLiteral("-c search_path=%1").arg(address.schema));
    QStringList arguments{
        QStringLiteral("--no-psqlrc"), QStringLiteral("--quiet"),
        QStringLiteral("--set=ON_ERROR_STOP=1"), QStringLiteral("--command=SET work_mem = '512MB'"),
        QStringLiteral("--command=\\copy (") + joinSql(QStringLiteral(" COLLATE \"C\"")) +
            QStringLiteral(") TO STDOUT WITH (FORMAT csv)")};
    if (!address.host.isEmpty())
        arguments << QStringLiteral("--host=") + address.host;
    arguments << QStringLiteral("--port=") + QString::number(address.port);
    if (!address.user.isEmpty())
        arguments << QStringLiteral("--username=") + address.user;
    arguments << QStringLiteral("--no-password")
              << QStringLiteral("--dbname=") + address.databaseName;
    return runMeasured(psql, arguments, environment, outputPath);
}

// The whole quorvane-report process writing the matrix as CSV to a file, as a
// scheduled review would run it: start, sign-on, catalogue, retrieval, file.
// The file is new, as the floor's is: replacing the last run's file would add
// the freeing of its blocks (25 to 35 ms for 75 MB here) to the report alone.
Measured report(const QProcessEnvironment& environment, const QString& csvPath) {
    quieten(csvPath);
    return runMeasured(QCoreApplication::applicationDirPath() + QStringLiteral("/quorvane-report"),
                       {QStringLiteral("--csv"), csvPath}, environment,
                       QStringLiteral("/dev/null"));
}

// The whole quorvane-report process comparing the company with snapshot 1 of
// history, the comparison written to /dev/null (the rows are the same: no
// difference to write). The history is first kept by keepSnapshot.
Measured compareWithSnapshot(const QProcessEnvironment& environment, const QString& history) {
    return runMeasured(
        QCoreApplication::applicationDirPath() + QStringLiteral("/quorvane-report"),
        {QStringLiteral("--compare"), QStringLiteral("1"), QStringLiteral("--history"), history},
        environment, QStringLiteral("/dev/null"));
}

bool keepSnapshot(const QProcessEnvironment& environment, const QString& history) {
    QFile::remove(history);
    return runMeasured(QCoreApplication::applicationDirPath() + QStringLiteral("/quorvane-report"),
                       {QStringLiteral("--snapshot"), QStringLiteral("--history"), history},
                       environment, QStringLiteral("/dev/null"))
               .ms > 0;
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

// The records of a CSV file (RFC 4180; LF or CR LF line ends), each with its
// fields joined by the unit separator, into digest.
void digestCsv(const QByteArray& text, RowDigest& digest) {
    QByteArray record;
    bool quoted = false;
    bool any = false; // the record has begun
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                record += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                record += '"';
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            record += '\x1f';
            any = true;
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            if (c == '\r')
                ++i;
            if (any || !record.isEmpty())
                digest.add(record);
            record.clear();
            any = false;
        } else {
            record += c;
            any = true;
        }
    }
    if (any || !record.isEmpty())
        digest.add(record);
}

QByteArray csvFileDigest(const QString& path, long long* rows) {
    QFile file(path);
    RowDigest digest;
    if (file.open(QIODevice::ReadOnly))
        digestCsv(file.readAll(), digest);
    *rows = digest.rows();
    return digest.digest();
}

// What no program that reads the company and writes the matrix can go below:
// reading the records of the tables the matrix comes from, and writing a
// file of the matrix's size.
struct IoFloor {
    double readMs = 0;
    double writeMs = 0;
    double writeSyncedMs = 0;
};

double readTablesMs(accpac::CompanyDatabase& db) {
    QElapsedTimer timer;
    timer.start();
    for (const char* table : {"AS0003", "AS0002", "AS0001", "AS0022"}) {
        QSqlQuery query(db.database());
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT * FROM ") + QString::fromLatin1(table)))
            raiseError(err::DatabaseFailure, query.lastError().text());
        const int fields = query.record().count();
        while (query.next())
            for (int f = 0; f < fields; ++f)
                (void)query.value(f).toString();
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

double writeFileMs(const QString& path, qint64 bytes, bool synced) {
    const QByteArray chunk(1 << 20, 'x');
    quieten(path);
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    for (qint64 left = bytes; left > 0; left -= chunk.size())
        file.write(chunk.constData(), std::min<qint64>(left, chunk.size()));
    file.flush();
    if (synced)
        ::fsync(file.handle());
    file.close();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    QFile::remove(path);
    return ms;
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

// "min / median / max" of values.
QString spread(std::vector<double> values, int decimals) {
    if (values.empty())
        return QStringLiteral("-");
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1 / %2 / %3")
        .arg(values.front(), 0, 'f', decimals)
        .arg(median(values), 0, 'f', decimals)
        .arg(values.back(), 0, 'f', decimals);
}

struct DemoOption {
    const char* name;
    const char* value;
};
constexpr DemoOption DemoOptions[] = {{"applications", "20"},           {"groups-per-app", "5"},
                                      {"resources-per-group", "40-60"}, {"auths-per-user", "1-2"},
                                      {"apps-per-user", "10"},          {"seed", "1"}};

// What one company's runs found.
struct CompanyFigures {
    int users = 0;
    long long rows = 0;
    bool sameRows = false;
    std::vector<double> reportVsShell;   // per paired run
    std::vector<double> compareVsReport; // --compare with a snapshot / --csv, per paired run
    double reportMs = 0;                 // median
    long long reportPeakKb = 0;          // the largest of the runs
    IoFloor floor;
};

// Makes the company with accpac-demo, signs on, and times the retrieval, the
// join through Qt, the database's shell and the report side by side, runs
// times; then the I/O floor and the rows' digests.
std::optional<CompanyFigures> benchCompany(const QString& database, int users,
                                           const QString& appsPerUser,
                                           const QCommandLineParser& parser, int runs,
                                           const QString& scratch) {
    out << "== " << users << " users ==" << Qt::endl;
    QStringList demoArguments{QStringLiteral("--force"), QStringLiteral("--users"),
                              QString::number(users)};
    for (const DemoOption& o : DemoOptions)
        demoArguments << QStringLiteral("--") + QString::fromLatin1(o.name)
                      << (QLatin1String(o.name) == QLatin1String("apps-per-user")
                              ? appsPerUser
                              : parser.value(QString::fromLatin1(o.name)));
    demoArguments << database;
    QProcess demo;
    demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    demo.start(QCoreApplication::applicationDirPath() + QStringLiteral("/accpac-demo"),
               demoArguments);
    if (!demo.waitForFinished(-1) || demo.exitCode() != 0) {
        QTextStream(stderr) << "bench-retrieval: accpac-demo failed" << Qt::endl;
        return std::nullopt;
    }
    out << demo.readAllStandardOutput();

    modACCPAC::Reset();
    modACCPAC::Connection& accpac = modACCPAC::connection();
    accpac.session =
        accpac::Session::open(database, QStringLiteral("ADMIN"), QDate::currentDate(), 1);
    if (!accpac.session.isOpened()) {
        QTextStream(stderr) << "bench-retrieval: " << accpac.session.lastError() << Qt::endl;
        return std::nullopt;
    }
    accpac.companyLink = accpac.session.openDBLink(accpac::DBLinkType::Company, 0);
    accpac.viewLink = accpac.session.openDBLink(accpac::DBLinkType::Views, 0);

    QuietHost host;
    security::retrieval::prepare(host.modules);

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
    const QString shellOutput = scratch + QStringLiteral("/join.csv");
    if (shell.isEmpty())
        out << shellName << " not found: the shell's join is left out (Debian package "
            << (db.isPostgres() ? "postgresql-client" : "sqlite3") << ")" << Qt::endl;

    const std::optional<QProcessEnvironment> reportEnvironment =
        signOnForReport(database, scratch + QStringLiteral("/runtime"));
    const QString reportCsv = scratch + QStringLiteral("/report.csv");
    if (!reportEnvironment)
        out << "accpac-signon failed: the report's runs are left out" << Qt::endl;
    const QString history = scratch + QStringLiteral("/history.sqlite");
    const bool snapshotKept = reportEnvironment && keepSnapshot(*reportEnvironment, history);

    // Each run times them side by side, so that the ratios of one run share
    // the machine's load of that moment.
    CompanyFigures figures;
    figures.users = users;
    std::vector<double> retrievalMs, joinMs, shellMs, shellRatios, reportMsList;
    long long joined = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        modADO::FillSecurity(host);
        retrievalMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        figures.rows = modADO::securityTable().rowCount();

        timer.restart();
        joined = joinRows(db, nullptr);
        joinMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        out << "run " << run + 1 << ": retrieval " << ms(retrievalMs.back()) << ", join "
            << ms(joinMs.back()) << " (ratio " << ratio(retrievalMs.back(), joinMs.back()) << ")";
        double shellTime = -1;
        if (!shell.isEmpty()) {
            shellTime = (db.isPostgres() ? psql(shell, db.address(), shellOutput)
                                         : sqliteShell(shell, database, shellOutput))
                            .ms;
            if (shellTime > 0) {
                shellMs.push_back(shellTime);
                shellRatios.push_back(retrievalMs.back() / shellTime);
                out << ", " << shellName << " " << ms(shellTime) << " (ratio "
                    << ratio(retrievalMs.back(), shellTime) << ")";
            }
        }
        if (reportEnvironment) {
            // The pair runs in turns: the process that follows seconds of
            // full load (the retrieval, the joins) starts on slower
            // processors here, and --compare, which keeps two busy, feels it
            // more.
            const bool compareFirst = run % 2 == 1 && snapshotKept;
            const Measured early =
                compareFirst ? compareWithSnapshot(*reportEnvironment, history) : Measured{};
            const Measured r = report(*reportEnvironment, reportCsv);
            if (r.ms > 0) {
                reportMsList.push_back(r.ms);
                figures.reportPeakKb = std::max(figures.reportPeakKb, r.peakRssKb);
                out << ", report " << ms(r.ms) << " " << r.peakRssKb / 1024 << " MB";
                if (shellTime > 0) {
                    figures.reportVsShell.push_back(r.ms / shellTime);
                    out << " (ratio " << ratio(r.ms, shellTime) << ")";
                }
                const Measured c = compareFirst   ? early
                                   : snapshotKept ? compareWithSnapshot(*reportEnvironment, history)
                                                  : Measured{};
                if (c.ms > 0) {
                    figures.compareVsReport.push_back(c.ms / r.ms);
                    out << ", --compare " << ms(c.ms) << " " << c.peakRssKb / 1024 << " MB";
                }
            }
        }
        out << Qt::endl;
    }
    if (!reportMsList.empty())
        figures.reportMs = median(reportMsList);

    // The floor: the tables read, and a file of the report's size written, the
    // median of as many runs.
    const qint64 csvSize = QFileInfo(reportCsv).size();
    std::vector<double> reads, writes, synced;
    for (int run = 0; run < runs; ++run) {
        reads.push_back(readTablesMs(db));
        writes.push_back(writeFileMs(scratch + QStringLiteral("/floor.bin"), csvSize, false));
        synced.push_back(writeFileMs(scratch + QStringLiteral("/floor.bin"), csvSize, true));
    }
    figures.floor = {median(reads), median(writes), median(synced)};

    long long tableRows = 0, joinDigestRows = 0, shellRows = 0, reportRows = 0;
    const QByteArray tableHash = tableDigest(modADO::securityTable(), &tableRows);
    QByteArray joinHash;
    joinDigestRows = joinRows(db, &joinHash);
    const QByteArray shellHash =
        shellMs.empty() ? QByteArray() : csvFileDigest(shellOutput, &shellRows);
    figures.sameRows = tableHash == joinHash && (shellMs.empty() || tableHash == shellHash);
    // The report's file holds the line number and the module name as well,
    // so it is checked by its number of records (the header apart).
    if (!reportMsList.empty()) {
        RowDigest records;
        QFile file(reportCsv);
        if (file.open(QIODevice::ReadOnly))
            digestCsv(file.readAll(), records);
        reportRows = records.rows() - 1;
        figures.sameRows = figures.sameRows && reportRows == tableRows;
    }

    const auto medianLine = [&](const char* label, const std::vector<double>& values, int decimals,
                                const QString& suffix) {
        if (!values.empty())
            out << label << QString::number(median(values), 'f', decimals) << suffix << Qt::endl;
    };
    out << "database            " << database << Qt::endl
        << "rows                " << figures.rows << " (join " << joined << ")" << Qt::endl
        << "rows' digest        retrieval " << tableHash << " (" << tableRows << "), join "
        << joinHash << " (" << joinDigestRows << ")";
    if (!shellMs.empty())
        out << ", " << shellName << " " << shellHash << " (" << shellRows << ")";
    if (!reportMsList.empty())
        out << ", report " << reportRows << " records";
    out << (figures.sameRows ? "  same rows" : "  ROWS DIFFER") << Qt::endl;
    medianLine("retrieval (median)  ", retrievalMs, 0, QStringLiteral(" ms"));
    medianLine("join (median)       ", joinMs, 0, QStringLiteral(" ms"));
    const QByteArray shellMedian =
        (shellName + QStringLiteral(" (median)")).leftJustified(20).toUtf8();
    medianLine(shellMedian.constData(), shellMs, 0, QStringLiteral(" ms"));
    const QByteArray shellRatio =
        (QStringLiteral("retrieval / ") + shellName).leftJustified(20).toUtf8();
    medianLine(shellRatio.constData(), shellRatios, 2, QStringLiteral("  (median of the runs)"));
    medianLine("report (median)     ", reportMsList, 0,
               QStringLiteral(" ms  (the whole process, CSV to a file)"));
    if (!figures.reportVsShell.empty())
        out << (QStringLiteral("report / ") + shellName).leftJustified(20) << "min/median/max "
            << spread(figures.reportVsShell, 2)
            << (db.isPostgres() ? QString() : QStringLiteral("  (target <= 0.5)")) << Qt::endl;
    out << "I/O floor           tables read " << ms(figures.floor.readMs) << ", " << csvSize
        << " bytes written " << ms(figures.floor.writeMs) << ", with fsync "
        << ms(figures.floor.writeSyncedMs) << Qt::endl;
    if (figures.reportMs > 0)
        out << "report / I/O floor  "
            << ratio(figures.reportMs, figures.floor.readMs + figures.floor.writeSyncedMs)
            << " with fsync (target <= 3), "
            << ratio(figures.reportMs, figures.floor.readMs + figures.floor.writeMs) << " without"
            << Qt::endl
            << "report peak RSS     " << figures.reportPeakKb / 1024 << " MB" << Qt::endl;
    if (!figures.compareVsReport.empty())
        out << "--compare / report  min/median/max " << spread(figures.compareVsReport, 2)
            << "  (--compare with a snapshot of the same rows; target <= 1.2)" << Qt::endl;
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Launcher::start(); // while this process is still small
    const auto closeSession = qScopeGuard([] { modACCPAC::Reset(); });
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("users"),
                      QStringLiteral("companies of this many users, comma-separated; each after "
                                     "the first has its applications per user scaled down to "
                                     "keep the first's number of rows"),
                      QStringLiteral("N,..."), QStringLiteral("1000,10000")});
    for (const DemoOption& o : DemoOptions)
        parser.addOption({QString::fromLatin1(o.name), QStringLiteral("passed to accpac-demo"),
                          QStringLiteral("VALUE"), QString::fromLatin1(o.value)});
    parser.addOption({QStringLiteral("database"),
                      QStringLiteral("SQLite path or postgresql:// URL"), QStringLiteral("WHERE")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("timed runs"), QStringLiteral("N"),
                      QStringLiteral("3")});
    parser.process(app);

    std::vector<int> userCounts;
    for (const QString& n : parser.value(QStringLiteral("users")).split(u','))
        if (n.trimmed().toInt() > 0)
            userCounts.push_back(n.trimmed().toInt());
    if (userCounts.empty()) {
        QTextStream(stderr) << "bench-retrieval: --users takes numbers above 0" << Qt::endl;
        return 1;
    }
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    // "10" or "5-10": each end scaled for a company of more users.
    const QStringList appsPerUser = parser.value(QStringLiteral("apps-per-user")).split(u'-');

    QTemporaryDir scratch;
    std::vector<CompanyFigures> companies;
    bool same = true;
    for (const int users : userCounts) {
        const QString database =
            parser.isSet(QStringLiteral("database"))
                ? parser.value(QStringLiteral("database"))
                : scratch.filePath(QStringLiteral("bench-%1.sqlite").arg(users));
        QStringList scaled;
        for (const QString& end : appsPerUser)
            scaled << QString::number(
                std::max(1L, std::lround(end.toDouble() * userCounts.front() / users)));
        const QString apps = scaled.join(u'-');
        const auto figures = benchCompany(database, users, apps, parser, runs, scratch.path());
        if (!figures)
            return 1;
        same = same && figures->sameRows;
        companies.push_back(*figures);
    }

    // The memory of the table against the size of the same rows as CSV.
    QBuffer csv;
    csv.open(QIODevice::WriteOnly);
    const qint64 csvBytes = security::writeCsv(modADO::securityTable(), csv);
    const double tableBytes = double(modADO::securityTable().memoryBytes());
    const long long rows = modADO::securityTable().rowCount();
    long long syntheticRows = 0;
    const auto [syntheticTable, syntheticCsv] = syntheticFootprint(&syntheticRows);
    out << "== all companies ==" << Qt::endl;
    for (const CompanyFigures& c : companies)
        out << QStringLiteral("%1 users").arg(c.users).leftJustified(20) << c.rows
            << " rows, report " << ms(c.reportMs) << ", report / shell (min/median/max) "
            << spread(c.reportVsShell, 2) << ", peak RSS " << c.reportPeakKb / 1024 << " MB"
            << Qt::endl;
    for (std::size_t i = 1; i < companies.size(); ++i)
        if (companies[0].reportMs > 0 && companies[i].reportMs > 0)
            out << QStringLiteral("%1 / %2 users")
                       .arg(companies[i].users)
                       .arg(companies[0].users)
                       .leftJustified(20)
                << "report time " << ratio(companies[i].reportMs, companies[0].reportMs)
                << ", peak RSS "
                << ratio(double(companies[i].reportPeakKb), double(companies[0].reportPeakKb))
                << " (target <= 1.10)" << Qt::endl;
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
        << "process peak RSS    " << peakRssKb() / 1024 << " MB (after the timed runs)" << Qt::endl;
    return same ? 0 : 2;
}
