// Access reviews with quorvane-report on the demo company: a workbook offered,
// filled in with openpyxl as a reviewer's spreadsheet would, imported and
// applied, each step checked against the company's own tables; bad files
// refused whole; and the same round trip on PostgreSQL.

#include "report_fixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace tools_test;
using namespace Qt::StringLiterals;

// One authorisation as a review offers it: the seven key columns.
using Offered = QStringList;

// Reads the catalogue file beside the binaries into an ID-to-name map. Each line with a comma
// gives its first field, trimmed, as the key and its second field as the value, so "AB , Some
// name" maps "AB" to "Some name". Lines without a comma are skipped, and a later duplicate ID
// replaces an earlier one. A file that won't open gives an empty map, which leaves every AppName
// empty.
QHash<QString, QString> moduleNames() {
    QHash<QString, QString> names;
    QFile file(bin("modules.dat"));
    if (file.open(QIODevice::ReadOnly))
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            if (line.contains(QLatin1Char(',')))
                names.insert(line.section(QLatin1Char(','), 0, 0).trimmed(),
                             line.section(QLatin1Char(','), 1, 1).trimmed());
    return names;
}

// A connection to a company database for the test's own reads and edits.
class CompanyTables {
public:
    explicit CompanyTables(const QString& address) {
        if (address.startsWith(QLatin1String("postgresql://"))) {
            const QUrl url(address);
            db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
            db_.setHostName(url.host());
            db_.setPort(url.port(5432));
            db_.setUserName(url.userName());
            db_.setDatabaseName(url.path().mid(1));
            schema_ = QUrlQuery(url).queryItemValue(QStringLiteral("schema"));
        } else {
            db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
            db_.setDatabaseName(address);
        }
        EXPECT_TRUE(db_.open()) << db_.lastError().text().toStdString();
        // With a schema named, every later unqualified table name resolves inside it. That is how
        // the PostgreSQL test reaches its per-run company and history schemas.
        if (!schema_.isEmpty())
            exec(QStringLiteral("SET search_path TO %1").arg(schema_));
    }
    // The member handle is reset before removeDatabase because Qt expects no QSqlDatabase to refer
    // to a connection when that connection is removed.
    ~CompanyTables() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }

    // Returns every result row with each column turned into a string, and a SQL NULL comes back as
    // an empty string. A failed query is reported as a test failure and yields an empty list.
    QList<QStringList> rows(const QString& sql) {
        QList<QStringList> out;
        QSqlQuery q(db_);
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            out << row;
        }
        return out;
    }
    // Used for statements whose rows are not wanted. A failure is reported together with the
    // statement text but does not stop the test.
    void exec(const QString& sql) {
        QSqlQuery q(db_);
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " " << sql.toStdString();
    }

    // What a review of every user offers, straight from the tables.
    QList<Offered> expectedReview() {
        // Rebuilds the review's rows from the company tables alone, without the report tool, so
        // the offered workbook can be compared with them cell for cell.
        const QHash<QString, QString> names = moduleNames();
        // Later rows overwrite earlier ones, so the sort decides which version wins. Rows whose
        // SELECTOR is not '00' sort first because the comparison is false, and '00' rows come
        // last, each group by SEQ descending. A PGMID with any '00' row therefore keeps the
        // VERSION of its lowest-SEQ '00' row.
        QHash<QString, QString> running; // PGMID -> VERSION, a module first
        for (const QStringList& a : rows(QStringLiteral(
                 "SELECT PGMID, VERSION FROM APPLICATIONS ORDER BY SELECTOR = '00', SEQ DESC")))
            running.insert(a[0], a[1]);
        QList<Offered> out;
        // Leaves out ADMIN's rights. The sort by user, app and group is the row order the workbook
        // must match.
        for (const QStringList& a :
             rows(QStringLiteral("SELECT a.USERID, u.USERNAME, a.PGMID, a.PROFILEID FROM AS0002 a "
                                 "JOIN AS0003 u ON u.USERID = a.USERID WHERE a.USERID <> 'ADMIN' "
                                 "ORDER BY a.USERID, a.PGMID, a.PROFILEID"))) {
            QString version = running.value(a[2]);
            QString groupName;
            // Group headers are the AS0001 rows with an empty RESOURCEID, one per program version,
            // lowest version first.
            const QList<QStringList> headers =
                rows(QStringLiteral("SELECT PGMVER, PROFDESC FROM AS0001 WHERE PGMID = '%1' AND "
                                    "PROFILEID = '%2' AND RESOURCEID = '' ORDER BY PGMVER")
                         .arg(a[2], a[3]));
            // Takes the group name from the header at the running version; a later match would
            // overwrite an earlier one.
            for (const QStringList& h : headers)
                if (h[0] == version)
                    groupName = h[1];
            // With no header at the running version, falls back to the lowest version's header and
            // counts resources at that version instead. With no headers at all, as for an
            // application the company never defined, the name stays null and the count below is
            // "0".
            if (groupName.isNull() && !headers.isEmpty()) {
                version = headers.first()[0];
                groupName = headers.first()[1];
            }
            // Resources are the non-header AS0001 rows of the same app, version and group. A group
            // defined by a header alone, like the one addOddRights adds, therefore counts "0".
            const QString resources =
                headers.isEmpty()
                    ? QStringLiteral("0")
                    : rows(QStringLiteral("SELECT COUNT(*) FROM AS0001 WHERE PGMID = '%1' AND "
                                          "PGMVER = '%2' AND PROFILEID = '%3' AND RESOURCEID <> ''")
                               .arg(a[2], version, a[3]))
                          .first()
                          .first();
            // The order matches the sheet's first seven headings, so index 6 is Resources and
            // index 3 is the catalogue name, which is empty for an app the catalogue lacks.
            out << Offered{a[0], a[1], a[2], names.value(a[2]), a[3], groupName, resources};
        }
        return out;
    }

    // Every user's rights, ADMIN included, as sorted triples. Two readings compare equal only when
    // nothing was added or removed between them.
    QList<QStringList> authorisations() {
        return rows(QStringLiteral("SELECT USERID, PGMID, PROFILEID FROM AS0002 ORDER BY USERID, "
                                   "PGMID, PROFILEID"));
    }

private:
    // A random name per instance keeps each object's connection separate in Qt's registry, so two
    // CompanyTables can be open at once. As a member initialiser it is set before the constructor
    // body uses it.
    QString name_ = QStringLiteral("company-%1").arg(QRandomGenerator::global()->generate());
    QSqlDatabase db_;
    QString schema_;
};

// openpyxl reads the review workbook, or fills its Decision and Comment cells.
const char* workbookScript = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[2])
ws = wb.worksheets[0]
if sys.argv[1] == "read":
    out = {
        "sheets": wb.sheetnames,
        "rows": [["" if v is None else str(v) for v in r] for r in ws.iter_rows(values_only=True)],
        "resourceRows": wb["Resources"].max_row - 1,
        "protected": bool(ws.protection.sheet),
        "password": ws.protection.password,
        "locked": [ws.cell(2, c).protection.locked for c in range(1, 10)],
        "validations": [[dv.type, dv.formula1, str(dv.sqref)]
                        for dv in ws.data_validations.dataValidation],
        "review": str(wb["About"]["B1"].value),
    }
    print(json.dumps(out))
else:
    decisions = json.loads(sys.argv[4])
    for r in range(2, ws.max_row + 1):
        key = "|".join(str(ws.cell(r, c).value) for c in (1, 3, 5))
        if key in decisions:
            ws.cell(r, 8).value, ws.cell(r, 9).value = decisions[key]
    wb.save(sys.argv[3])
)";

// With python's -c, sys.argv[0] is "-c", so "read" lands in sys.argv[1] and the path in
// sys.argv[2], as the script expects. Output that is not a JSON object gives an empty object, so
// later lookups find missing values rather than crashing.
QJsonObject readWorkbook(const QString& path) {
    const Outcome read = run(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QString::fromLatin1(workbookScript), QStringLiteral("read"), path});
    EXPECT_EQ(read.exitCode, 0) << read.err.toStdString();
    return QJsonDocument::fromJson(read.outBytes).object();
}

// decisions: "USER|APP|GROUP" -> [Decision, Comment].
void fillWorkbook(const QString& from, const QString& to, const QJsonObject& decisions) {
    // The decisions travel as compact JSON in sys.argv[4]. Only rows whose UserID, AppID and
    // SecGrpID cells, joined by "|", match a key are written, and a JSON null comment leaves the
    // cell empty. The ASSERT returns only from this helper, so the test itself carries on after a
    // failed fill.
    const Outcome filled =
        run(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromLatin1(workbookScript), QStringLiteral("fill"),
             from, to, QString::fromUtf8(QJsonDocument(decisions).toJson(QJsonDocument::Compact))});
    ASSERT_EQ(filled.exitCode, 0) << filled.err.toStdString();
}

// An unreadable file reads as empty rather than failing here; the checks that use the bytes fail
// instead.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT ends only this helper. On a failed open nothing is written, and the caller still goes
// on with the path.
void writeAll(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Trailing newlines are trimmed first, so "x\nreview 1\n" gives "review 1".
QString lastLine(const QString& text) {
    return text.trimmed().section(QLatin1Char('\n'), -1);
}

class ReviewTest : public ReportTest {
protected:
    // Every command runs against the history field, which each test must set before its first
    // call. The list is taken by value, so the caller's list never gets the added option.
    Outcome report(QStringList arguments) {
        return run(bin("quorvane-report"), arguments << QStringLiteral("--history") << history);
    }
    // A right that grants nothing and one of an application neither the
    // catalogue nor the company knows, both held by TCLARK.
    void addOddRights(CompanyTables& tables) {
        // A header row with no resource rows beside it makes a group that grants nothing. The ZZ
        // right below has no AS0001 rows at all.
        tables.exec(QStringLiteral("INSERT INTO AS0001 (PGMID, PGMVER, PROFILEID, RESOURCEID, "
                                   "PROFDESC) VALUES ('GL', '65A', 'NOTHING', '', 'Grants "
                                   "nothing')"));
        tables.exec(QStringLiteral(
            "INSERT INTO AS0002 (USERID, PGMID, PROFILEID) VALUES ('TCLARK', 'GL', 'NOTHING')"));
        tables.exec(QStringLiteral(
            "INSERT INTO AS0002 (USERID, PGMID, PROFILEID) VALUES ('TCLARK', 'ZZ', 'GHOST')"));
    }

    QString history;
};

} // namespace

TEST_F(ReviewTest, WorkbookRoundTripRemovesWhatWasRevokedOnce) {
    const QString company = makeCompany({});
    history = dir.filePath(QStringLiteral("history.sqlite"));
    CompanyTables tables(company);
    // The odd rights go in before the review starts, so the offered workbook must include them.
    addOddRights(tables);
    signOn(company, QStringLiteral("ADMIN"), "ADMIN");

    const QString offeredFile = dir.filePath(QStringLiteral("review.xlsx"));
    // Starting a review in a fresh history writes a workbook of every right now held and makes
    // this review 1, as the About check below confirms.
    const Outcome started =
        report({QStringLiteral("--review-start"), offeredFile, QStringLiteral("--reviewer"),
                QStringLiteral("Head of Finance")});
    ASSERT_EQ(started.exitCode, 0) << started.err.toStdString();

    // The workbook offers every authorisation, the odd ones included, with
    // only Decision and Comment open to change.
    const QList<Offered> expected = tables.expectedReview();
    const QJsonObject book = readWorkbook(offeredFile);
    const QJsonArray rows = book.value(QStringLiteral("rows")).toArray();
    // Expects one heading row plus one row per expected right, in the same order.
    ASSERT_EQ(rows.size(), expected.size() + 1);
    EXPECT_EQ(rows[0].toVariant().toStringList(),
              (QStringList{u"UserID"_s, u"UserName"_s, u"AppID"_s, u"AppName"_s, u"SecGrpID"_s,
                           u"SecGrpName"_s, u"Resources"_s, u"Decision"_s, u"Comment"_s}));
    int resources = 0;
    for (int i = 0; i < expected.size(); ++i) {
        // Every offered row ends with an empty Decision and an empty Comment.
        EXPECT_EQ(rows[i + 1].toVariant().toStringList(),
                  (expected[i] + QStringList{QString(), QString()}))
            << i;
        // Summing the Resources column gives the number of rows the Resources sheet must hold
        // below its heading.
        resources += expected[i][6].toInt();
    }
    // The header-only group is offered with its name and a count of 0.
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](const Offered& o) {
        return o[2] == QLatin1String("GL") && o[4] == QLatin1String("NOTHING") &&
               o[5] == QLatin1String("Grants nothing") && o[6] == QLatin1String("0");
    }));
    // The app unknown to both the catalogue and the company is still offered, with an empty
    // AppName and no resources.
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](const Offered& o) {
        return o[2] == QLatin1String("ZZ") && o[3].isEmpty() && o[6] == QLatin1String("0");
    }));
    EXPECT_EQ(book.value(QStringLiteral("resourceRows")).toInt(), resources);
    EXPECT_EQ(book.value(QStringLiteral("sheets")).toVariant().toStringList(),
              (QStringList{u"Review"_s, u"Resources"_s, u"About"_s}));
    EXPECT_TRUE(book.value(QStringLiteral("protected")).toBool());
    // The sheet is protected with no password. In a data row only H and I, Decision and Comment,
    // are unlocked.
    EXPECT_TRUE(book.value(QStringLiteral("password")).isNull());
    EXPECT_EQ(book.value(QStringLiteral("locked")).toVariant().toList(),
              (QVariantList{true, true, true, true, true, true, true, false, false}));
    // There must be exactly one validation: a Keep/Revoke list over column H from the first data
    // row to the last, so n rights give H2:H(n+1).
    const QJsonArray validations = book.value(QStringLiteral("validations")).toArray();
    ASSERT_EQ(validations.size(), 1);
    EXPECT_EQ(validations[0].toArray()[0].toString(), QStringLiteral("list"));
    EXPECT_EQ(validations[0].toArray()[1].toString(), QStringLiteral("\"Keep,Revoke\""));
    EXPECT_EQ(validations[0].toArray()[2].toString(),
              QStringLiteral("H2:H%1").arg(expected.size() + 1));
    // The About sheet names review 1, the first review of this fresh history.
    EXPECT_EQ(book.value(QStringLiteral("review")).toString(), QStringLiteral("1"));

    // The reviewer revokes the odd rights and one ordinary one, keeps another
    // (in lower case) and leaves the rest.
    const Offered& ordinary = expected.first();
    // Taken from halfway down the list so that it differs from the first right. The spellings
    // "keep" and "REVOKE" check that the import matches decisions whatever their case.
    const Offered& keptOne = expected.at(expected.size() / 2);
    const auto key = [](const Offered& o) { return o[0] + u'|' + o[2] + u'|' + o[4]; };
    QJsonObject decisions{
        {u"TCLARK|GL|NOTHING"_s, QJsonArray{u"Revoke"_s, u"grants nothing"_s}},
        {u"TCLARK|ZZ|GHOST"_s, QJsonArray{u"REVOKE"_s, QJsonValue()}},
        {key(ordinary), QJsonArray{u"Revoke"_s, u"left the team"_s}},
        {key(keptOne), QJsonArray{u"keep"_s, u"needed for the close"_s}},
    };
    const QString filled = dir.filePath(QStringLiteral("filled.xlsx"));
    fillWorkbook(offeredFile, filled, decisions);
    // A successful import prints the review number on its last line.
    const Outcome imported = report({QStringLiteral("--review-import"), filled});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_EQ(lastLine(imported.out), QStringLiteral("review 1"));

    const QList<QStringList> before = tables.authorisations();
    // The dry run must list only the three revokes and leave AS0002 untouched; kept and undecided
    // rows are not listed.
    const Outcome dry = report({QStringLiteral("--review-apply"), QStringLiteral("--dry-run")});
    ASSERT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    EXPECT_EQ(dry.out.count(QStringLiteral("Would remove")), 3) << dry.out.toStdString();
    EXPECT_EQ(tables.authorisations(), before);

    // Without the right to change authorisations nothing is removed.
    signOn(company, QStringLiteral("TCLARK"), "TCLARK");
    // Signed on as a user without the right to change authorisations, the apply ends with status 4
    // and removes nothing. The ADMIN sign-on is restored afterwards for the remaining steps.
    EXPECT_EQ(report({QStringLiteral("--review-apply")}).exitCode, 4);
    EXPECT_EQ(tables.authorisations(), before);
    signOn(company, QStringLiteral("ADMIN"), "ADMIN");

    // Names review 1 explicitly; the later applies name no review.
    const Outcome applied = report({QStringLiteral("--review-apply"), QStringLiteral("1")});
    ASSERT_EQ(applied.exitCode, 0) << applied.err.toStdString();
    // The expected table is the earlier one less exactly the three revoked triples. A failed
    // removeOne would mean a revoked right was never there.
    QList<QStringList> after = before;
    for (const QStringList& gone : {QStringList{u"TCLARK"_s, u"GL"_s, u"NOTHING"_s},
                                    QStringList{u"TCLARK"_s, u"ZZ"_s, u"GHOST"_s},
                                    QStringList{ordinary[0], ordinary[2], ordinary[4]}})
        EXPECT_TRUE(after.removeOne(gone)) << gone.join(u' ').toStdString();
    EXPECT_EQ(tables.authorisations(), after);

    // Applying again changes nothing and keeps no more snapshots.
    const Outcome again = report({QStringLiteral("--review-apply")});
    // A second apply finds every revoke already done and says nothing more was done.
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains(QStringLiteral("nothing more was done")));
    EXPECT_EQ(tables.authorisations(), after);
    const Outcome snapshots = report({QStringLiteral("--snapshots")});
    // The snapshot list still has three lines after the repeat apply, so that apply took no
    // further snapshot.
    EXPECT_EQ(snapshots.out.trimmed().split(QLatin1Char('\n')).size(), 3)
        << snapshots.out.toStdString();

    // Between the snapshots before and after, exactly the ordinary right's
    // resources went.
    const Outcome changes =
        report({QStringLiteral("--compare"), QStringLiteral("1"), QStringLiteral("2")});
    // The compare output is split on CRLF and its first line is dropped as a heading. Only the
    // ordinary right held resources, so a group with four resources gives four lines, each
    // starting with its user and ending ",Removed". The two odd rights had none and add no lines.
    ASSERT_EQ(changes.exitCode, 0) << changes.err.toStdString();
    const QStringList changed = changes.out.trimmed().split(QStringLiteral("\r\n")).mid(1);
    EXPECT_EQ(changed.size(), ordinary[6].toInt()) << changes.out.toStdString();
    for (const QString& line : changed) {
        EXPECT_TRUE(line.startsWith(ordinary[0] + QLatin1Char(','))) << line.toStdString();
        EXPECT_TRUE(line.endsWith(QStringLiteral(",Removed"))) << line.toStdString();
    }

    // The review list must show the reviewer given at the start and the applied state.
    const Outcome listed = report({QStringLiteral("--reviews")});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_TRUE(listed.out.contains(QStringLiteral("Head of Finance"))) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("applied"))) << listed.out.toStdString();
    // Both lists name the company database, which the company ID alone does not.
    EXPECT_TRUE(listed.out.contains(company)) << listed.out.toStdString();
    EXPECT_TRUE(snapshots.out.contains(company)) << snapshots.out.toStdString();

    // The decisions CSV must hold three Removed rows and show the lower-case "keep" as "Keep"
    // beside its comment. One of its rows must end with the fields 1 and 2.
    const QString reportCsv = dir.filePath(QStringLiteral("decisions.csv"));
    ASSERT_EQ(report({QStringLiteral("--review-report"), QStringLiteral("1"),
                      QStringLiteral("--csv"), reportCsv})
                  .exitCode,
              0);
    const QString decided = QString::fromUtf8(readAll(reportCsv));
    EXPECT_EQ(decided.count(QStringLiteral(",Removed,")), 3) << decided.toStdString();
    EXPECT_TRUE(decided.contains(QStringLiteral("Keep,needed for the close,")));
    EXPECT_TRUE(decided.contains(QStringLiteral(",1,2\r\n"))) << decided.toStdString();
    // The PDF is checked only by its leading bytes.
    const QString reportPdf = dir.filePath(QStringLiteral("decisions.pdf"));
    const Outcome printed = report({QStringLiteral("--review-report"), QStringLiteral("1"),
                                    QStringLiteral("--pdf"), reportPdf});
    EXPECT_EQ(printed.exitCode, 0) << printed.err.toStdString();
    EXPECT_TRUE(readAll(reportPdf).startsWith("%PDF-"));
}

// Each bad file is refused with exit status 2, naming its row, and nothing of
// it is recorded.
TEST_F(ReviewTest, BadFilesAreRefusedWhole) {
    // In this history the CSV started first becomes review 1, and the workbook started with --to M
    // becomes review 2.
    const QString company = makeCompany({});
    history = dir.filePath(QStringLiteral("history.sqlite"));
    signOn(company, QStringLiteral("ADMIN"), "ADMIN");
    const QString csv = dir.filePath(QStringLiteral("review.csv"));
    ASSERT_EQ(report({QStringLiteral("--review-start"), csv}).exitCode, 0);
    const QString xlsx = dir.filePath(QStringLiteral("review.xlsx"));
    ASSERT_EQ(report({QStringLiteral("--review-start"), xlsx, QStringLiteral("--to"),
                      QStringLiteral("M")})
                  .exitCode,
              0);
    // Review 1 of another history: the same ID, other rows.
    const QString otherHistory = dir.filePath(QStringLiteral("other.sqlite"));
    // A second history gives its own review 1 with the same ID but other rows.
    const QString foreign = dir.filePath(QStringLiteral("foreign.xlsx"));
    ASSERT_EQ(run(bin("quorvane-report"),
                  {QStringLiteral("--review-start"), foreign, QStringLiteral("--from"),
                   QStringLiteral("N"), QStringLiteral("--history"), otherHistory})
                  .exitCode,
              0);

    // Splitting on LF leaves each line's CR in place, and the file's final newline leaves an empty
    // last element. lines[0] is the heading, so lines[i] is sheet row i+1, which is why index 2 is
    // reported as "row 3".
    const QByteArray offered = readAll(csv);
    const QList<QByteArray> lines = offered.split('\n');
    ASSERT_GT(lines.size(), 4);
    // Returns the whole file with one line replaced.
    const auto withLine = [&](int index, const QByteArray& line) {
        QList<QByteArray> copy = lines;
        copy[index] = line;
        return copy.join('\n');
    };
    // Drops the trailing ",,\r" of an empty Decision and Comment and appends the decision with an
    // empty comment. This relies on every offered line ending in those three bytes.
    const auto decided = [&](int index, const char* decision) {
        QByteArray line = lines[index];
        line.chop(3); // ",,\r"
        return withLine(index, line + "," + decision + ",\r");
    };
    struct Case {
        const char* name;
        std::function<QString()> file; // the path to import
        const char* says;
    };
    // Writes the content into the test's directory and returns the path for import.
    const auto written = [&](const char* name, const QByteArray& content) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        writeAll(path, content);
        return path;
    };
    // Each case builds its file only when c.file() is called in the loop, just before that file is
    // imported.
    const Case cases[] = {
        {"a changed key",
         [&] {
             // Inserts X before the second comma, at the end of the UserName field, so "U,Name,GL"
             // becomes "U,NameX,GL", a changed key column.
             QByteArray line = lines[3];
             line.insert(line.indexOf(',', line.indexOf(',') + 1), "X");
             return written("changed.csv", withLine(3, line));
         },
         "row 4: UserName changed"},
        {"an unknown decision", [&] { return written("unknown.csv", decided(2, "Maybe")); },
         "row 3: the Decision \"Maybe\""},
        {"a duplicate row",
         [&] { return written("duplicate.csv", decided(2, "Revoke") + lines[2] + "\n"); },
         "repeats row 3"},
        {"a row never offered",
         [&] { return written("unoffered.csv", withLine(2, "NOBODY,No one,GL,,X,,1,Revoke,\r")); },
         "was not offered"},
        {"the workbook of another history", [&] { return foreign; }, "another review"},
        {"another review's workbook named for this one", [&] { return xlsx; }, "not of review 1"},
        {"a workbook cut short",
         [&] {
             // A copy of the workbook cut to two thirds of its bytes.
             const QByteArray book = readAll(xlsx);
             return written("cut.xlsx", book.left(book.size() * 2 / 3));
         },
         "cut short"},
        {"a CSV cut short", [&] { return written("cut.csv", decided(2, "Revoke").chopped(9)); },
         "cut short"},
    };
    // Each case runs under its own trace name, so a failure shows which bad file got through.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList arguments{QStringLiteral("--review-import"), c.file()};
        // Only the "named for" case adds --review 1, so review 2's workbook is imported under
        // review 1.
        if (QLatin1String(c.name).contains(QLatin1String("named for")))
            arguments << QStringLiteral("--review") << QStringLiteral("1");
        const Outcome refused = report(arguments);
        EXPECT_EQ(refused.exitCode, 2) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(QString::fromLatin1(c.says))) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(QStringLiteral("nothing was recorded")));
        // After each refusal the history file is opened as a separate SQLite connection, and its
        // review_imports table must still be empty.
        CompanyTables recorded(history);
        EXPECT_EQ(recorded.rows(QStringLiteral("SELECT COUNT(*) FROM review_imports")),
                  QList<QStringList>{{QStringLiteral("0")}});
    }
    // Options that belong to another review command are refused, not ignored.
    for (const QStringList& misplaced : {QStringList{u"--review-start"_s, xlsx, u"--csv"_s, csv},
                                         QStringList{u"--reviews"_s, u"--dry-run"_s},
                                         QStringList{u"--review-apply"_s, u"--review"_s, u"1"_s}})
        EXPECT_EQ(report(misplaced).exitCode, 2) << misplaced.join(u' ').toStdString();
    // A review named that is not there is a wrong argument, as a missing file is.
    for (const char* command : {"--review-apply", "--review-report"}) {
        // Review 999 does not exist; both commands must end with status 2 and name it.
        const Outcome missing = report({QString::fromLatin1(command), u"999"_s});
        EXPECT_EQ(missing.exitCode, 2) << command << ": " << missing.err.toStdString();
        EXPECT_TRUE(missing.err.contains(u"there is no review 999"_s)) << command;
    }
    // The good file goes in.
    const Outcome good =
        report({QStringLiteral("--review-import"), written("good.csv", decided(2, "revoke"))});
    // A lower-case "revoke" is accepted, and the CSV goes in as review 1, the review it was
    // offered under.
    EXPECT_EQ(good.exitCode, 0) << good.err.toStdString();
    EXPECT_EQ(lastLine(good.out), QStringLiteral("review 1"));
}

// A company another program is writing to is waited for as the sign-on waits,
// then the apply ends with the status of a locked company, having removed
// nothing and recorded nothing; once the lock is gone it goes through.
TEST_F(ReviewTest, ApplyWaitsOutALockLikeEveryCommand) {
    const QString company = makeCompany({});
    history = dir.filePath(QStringLiteral("history.sqlite"));
    signOn(company, QStringLiteral("ADMIN"), "ADMIN");
    const QString csv = dir.filePath(QStringLiteral("review.csv"));
    ASSERT_EQ(report({QStringLiteral("--review-start"), csv}).exitCode, 0);
    QList<QByteArray> lines = readAll(csv).split('\n');
    ASSERT_GT(lines.size(), 2);
    // Revokes the first offered row by filling its empty Decision.
    lines[1].replace(",,\r", ",Revoke,\r");
    const QString filled = dir.filePath(QStringLiteral("filled.csv"));
    writeAll(filled, lines.join('\n'));
    ASSERT_EQ(report({QStringLiteral("--review-import"), filled}).exitCode, 0);

    CompanyTables tables(company);
    const QList<QStringList> before = tables.authorisations();
    // BEGIN IMMEDIATE takes SQLite's write lock at once and holds it until the ROLLBACK below.
    tables.exec(QStringLiteral("BEGIN IMMEDIATE")); // others may read, not write
    QElapsedTimer waited;
    waited.start();
    const Outcome locked = report({QStringLiteral("--review-apply")});
    // The apply must wait at least 2900 ms before it gives up.
    EXPECT_GE(waited.elapsed(), 2900) << "gave up before the lock wait was over";
    // A locked company must end with status 5 and say that nothing was removed.
    EXPECT_EQ(locked.exitCode, 5) << locked.err.toStdString();
    EXPECT_TRUE(locked.err.contains(QStringLiteral("locked")) &&
                locked.err.contains(QStringLiteral("nothing was removed")))
        << locked.err.toStdString();
    // Releasing the lock leaves AS0002 as it was, and the review must not be listed as applied.
    tables.exec(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(tables.authorisations(), before);
    EXPECT_FALSE(report({QStringLiteral("--reviews")}).out.contains(QStringLiteral("applied")));

    // With the lock gone, the same apply removes exactly the one revoked row.
    ASSERT_EQ(report({QStringLiteral("--review-apply")}).exitCode, 0);
    EXPECT_EQ(tables.authorisations().size(), before.size() - 1);
}

// The company and the history on PostgreSQL: a CSV filled in as text.
TEST_F(ReviewTest, AppliesOnPostgreSql) {
    // The test is skipped unless a PostgreSQL server address is given in the environment.
    const QString server = qEnvironmentVariable("QUORVANE_TEST_PG_URL");
    if (server.isEmpty())
        GTEST_SKIP() << "QUORVANE_TEST_PG_URL is not set";
    // A random 64-bit hex suffix gives fresh c_ and h_ schemas on each run, so runs on one server
    // never share tables.
    const QString suffix = QString::number(QRandomGenerator::global()->generate64(), 16);
    const QString company = server + QStringLiteral("?schema=c_") + suffix;
    history = server + QStringLiteral("?schema=h_") + suffix;
    // The demo program builds the company in its schema before the test adds its own rows.
    const Outcome made = run(bin("accpac-demo"), {company});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    CompanyTables tables(company);
    addOddRights(tables);
    signOn(company, QStringLiteral("ADMIN"), "ADMIN");

    const QString csv = dir.filePath(QStringLiteral("review.csv"));
    ASSERT_EQ(report({QStringLiteral("--review-start"), csv}).exitCode, 0);
    const QByteArray content = readAll(csv);
    const QList<QStringList> before = tables.authorisations();
    QByteArray filled;
    int revoked = 0;
    for (QByteArray line : content.split('\n')) {
        // The unknown app's line has an empty AppName between ZZ and GHOST. A GL line is revoked
        // only when it also holds NOTHING.
        if (line.contains(",ZZ,,GHOST,") || (line.contains(",GL,") && line.contains(",NOTHING,"))) {
            line.replace(",,\r", ",Revoke,\r");
            ++revoked;
        }
        // The split leaves a final empty element. Only non-empty lines get their LF back, so the
        // file ends with a single newline, as offered.
        filled += line + (line.isEmpty() ? "" : "\n");
    }
    // Each odd right must have been found exactly once.
    EXPECT_EQ(revoked, 2);
    const QString filledPath = dir.filePath(QStringLiteral("filled.csv"));
    writeAll(filledPath, filled);
    const Outcome imported = report({QStringLiteral("--review-import"), filledPath});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    ASSERT_EQ(report({QStringLiteral("--review-apply")}).exitCode, 0);
    QList<QStringList> after = before;
    after.removeOne({u"TCLARK"_s, u"GL"_s, u"NOTHING"_s});
    after.removeOne({u"TCLARK"_s, u"ZZ"_s, u"GHOST"_s});
    EXPECT_EQ(tables.authorisations(), after);
    // Applying again must leave AS0002 unchanged.
    ASSERT_EQ(report({QStringLiteral("--review-apply")}).exitCode, 0);
    EXPECT_EQ(tables.authorisations(), after);
    // Both per-run schemas are dropped with everything in them.
    tables.exec(QStringLiteral("DROP SCHEMA c_%1 CASCADE").arg(suffix));
    tables.exec(QStringLiteral("DROP SCHEMA h_%1 CASCADE").arg(suffix));
}

// A reviewer's comment reaches the terminal with its control characters
// escaped, as every command's text from a file or the history does; a file
// still gets it as written.
TEST_F(ReviewTest, ReportOnTheTerminalEscapesAComment) {
    const QString company = makeCompany({});
    history = dir.filePath(QStringLiteral("history.sqlite"));
    signOn(company, QStringLiteral("ADMIN"), "ADMIN");
    const QString csv = dir.filePath(QStringLiteral("review.csv"));
    ASSERT_EQ(report({QStringLiteral("--review-start"), csv}).exitCode, 0);
    QList<QByteArray> lines = readAll(csv).split('\n');
    ASSERT_GT(lines.size(), 2);
    // Writes a Keep decision whose comment carries control characters.
    lines[1].replace(",,\r", ",Keep,\x1b]0;owned\x07\x1b[2J\r");
    const QString filled = dir.filePath(QStringLiteral("filled.csv"));
    writeAll(filled, lines.join('\n'));
    const Outcome imported = report({QStringLiteral("--review-import"), filled});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();

    // The plain report and a CSV sent to "-" both go to standard output and count as terminal
    // output.
    for (const QStringList& toTerminal :
         {QStringList{u"--review-report"_s, u"1"_s},
          QStringList{u"--review-report"_s, u"1"_s, u"--csv"_s, u"-"_s}}) {
        const Outcome shown = report(toTerminal);
        ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
        // No raw escape byte may appear; each control character must show as a backslash, an x and
        // two hex digits.
        EXPECT_FALSE(shown.out.contains(QChar(0x1b))) << shown.out.toStdString();
        EXPECT_TRUE(shown.out.contains(QStringLiteral("\\x1b]0;owned\\x07\\x1b[2J")))
            << shown.out.toStdString();
    }
    // A report written to a file must keep the comment's bytes exactly as the reviewer wrote them.
    const QString file = dir.filePath(QStringLiteral("decisions.csv"));
    ASSERT_EQ(report({u"--review-report"_s, u"1"_s, u"--csv"_s, file}).exitCode, 0);
    EXPECT_TRUE(readAll(file).contains("\x1b]0;owned\x07\x1b[2J"));
}
