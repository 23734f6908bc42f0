/*
 * Checks the matrix command's options before signing on, then resolves the selected users'
 * security matrix and writes it as CSV, a workbook and/or a PDF. The checks run in this order:
 * positional arguments, --modules, the outputs, then the questions; only then is a LiveCompany
 * made. A plain CSV with no question is streamed row by row while the matrix resolves. Any
 * question, workbook or PDF first has the whole matrix filled into the security table and narrowed
 * to the answers, and every output is written from that table.
 */
#include "matrix_command.h"

#include "export/security_export.h"
#include "export/table_print.h"
#include "live_company.h"
#include "platform/output_target.h"
#include "platform/run_error.h"
#include "security/accpac_connection.h"
#include "security/matrix_count.h"
#include "security/matrix_csv.h"
#include "security/matrix_questions.h"
#include "security/security_tables.h"

#include <QCommandLineParser>
#include <algorithm>

namespace report {

namespace {

// One table both declares the question options and reads them back, so each option's name is
// written only once.
struct QuestionOption {
    const char* name;
    const char* description;
    const char* valueName;
    security::Question question;
};

constexpr QuestionOption questionOptions[] = {
    {"who-has",
     "Only the rows granting this resource (as CSV on standard output when no output is named).",
     "APP:RESOURCE", security::Question::WhoHas},
    {"group", "Only the rows of this security group (likewise).", "APP:GROUP",
     security::Question::GroupMembers},
    {"user", "Only the rows of this user (likewise).", "ID", security::Question::UserRights},
};

// Said on standard error when the selection matched no row, so that a file
// holding only its header is not taken for a company without rights.
void sayNoRowMatched(const QString& from, const QString& to, const QString& module,
                     const QStringList& questions) {
    // An empty --from shows as (first), giving for example: users (first) to ZZZZZZZZ, module All,
    // --user U1.
    QString selection = QStringLiteral("users %1 to %2, module %3")
                            .arg(from.isEmpty() ? QStringLiteral("(first)") : from, to, module);
    for (const QString& question : questions)
        selection += QStringLiteral(", ") + question;
    // The IDs compare as text, so --from B --to A selects no user; the note tells that case apart
    // from a company without rights.
    if (!from.isEmpty() && from > to)
        selection += QStringLiteral("; --from comes after --to");
    errorStream() << "quorvane-report: no row matched (" << selection
                  << "); only the header was written" << Qt::endl;
}

// "-" is how every output option names standard output.
QString shownName(const QString& file) {
    return file == QLatin1String("-") ? QStringLiteral("standard output") : file;
}

} // namespace

void addMatrixOptions(QCommandLineParser& parser) {
    // --from has no default and stays empty, which the command shows as (first); --to defaults to
    // ZZZZZZZZ and --module to All.
    parser.addOptions({
        {QStringLiteral("from"), QStringLiteral("First user ID (default: the first)."),
         QStringLiteral("ID"), QString()},
        {QStringLiteral("to"), QStringLiteral("Last user ID (default ZZZZZZZZ)."),
         QStringLiteral("ID"), QStringLiteral("ZZZZZZZZ")},
        {QStringLiteral("module"), QStringLiteral("All, or one application code (default All)."),
         QStringLiteral("CODE"), QStringLiteral("All")},
        {QStringLiteral("modules"),
         QStringLiteral("List what --module takes for the signed-on company: All and the code "
                        "of each active application, one a line.")},
        {QStringLiteral("csv"),
         QStringLiteral("Write the matrix as CSV to FILE (- for standard output). Text that a "
                        "spreadsheet would run as a formula (starting with =, +, -, @, TAB or "
                        "CR) gets a leading apostrophe, and text starting with an apostrophe "
                        "a second one."),
         QStringLiteral("FILE")},
        {QStringLiteral("csv-raw"),
         QStringLiteral("Write the CSV text as it stands, without the apostrophes, for programs "
                        "that read it (never open such a file in a spreadsheet).")},
        {QStringLiteral("csv-bom"),
         QStringLiteral("Begin the CSV with a UTF-8 byte-order mark, so that a spreadsheet "
                        "opening it by a double click reads accents right (also the setting "
                        "[Options] CsvBom=1).")},
        {QStringLiteral("xlsx"),
         QStringLiteral("Write the matrix as a printable workbook to FILE (- for standard "
                        "output)."),
         QStringLiteral("FILE")},
        {QStringLiteral("pdf"),
         QStringLiteral("Write the matrix, or the result of --compare or --sod, as printed "
                        "pages to the PDF file FILE (- for standard output)."),
         QStringLiteral("FILE")},
    });
    // The questions take a value but have no default, so isSet alone tells whether each was asked.
    for (const QuestionOption& o : questionOptions)
        parser.addOption({QString::fromLatin1(o.name), QString::fromLatin1(o.description),
                          QString::fromLatin1(o.valueName)});
}

security::CsvOptions csvOptions(const QCommandLineParser& parser) {
    security::CsvOptions options;
    // --csv-bom can only turn the mark on; without it, bom keeps whatever value CsvOptions starts
    // with.
    options.raw = parser.isSet(QStringLiteral("csv-raw"));
    if (parser.isSet(QStringLiteral("csv-bom")))
        options.bom = true;
    return options;
}

void runMatrixCommand(const QCommandLineParser& parser) {
    const auto value = [&](const char* name) { return parser.value(QString::fromLatin1(name)); };
    const auto isSet = [&](const char* name) { return parser.isSet(QString::fromLatin1(name)); };
    // Every input comes through options, so any word left over is refused rather than ignored.
    if (!parser.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()),
             WrongArgument);
    // --modules only lists what --module takes, so an output or a question given with it is
    // refused.
    if (isSet("modules")) {
        for (const char* option : {"csv", "xlsx", "pdf", "who-has", "group", "user"})
            if (isSet(option))
                fail(QStringLiteral("--modules cannot be combined with --%1")
                         .arg(QString::fromLatin1(option)),
                     WrongArgument);
        ConsoleDialogs dialogs;
        // Listing needs only the catalogue, so the widest selection is used: every user and All.
        LiveCompany company(dialogs, QString(), QStringLiteral("ZZZZZZZZ"), QStringLiteral("All"));
        print(company.modules().join(u'\n') + u'\n', QStringLiteral("the list of modules"));
        return;
    }
    QString csvFile = value("csv");
    const QString xlsxFile = value("xlsx");
    const QString pdfFile = value("pdf");
    const bool question = std::any_of(std::begin(questionOptions), std::end(questionOptions),
                                      [&](const QuestionOption& q) { return isSet(q.name); });
    // A question without an output is answered on standard output, as
    // --compare and --sod are; the whole matrix needs a place named.
    if (csvFile.isEmpty() && xlsxFile.isEmpty() && pdfFile.isEmpty()) {
        // Example: --user U1 alone writes CSV to standard output, as if --csv - had been given;
        // with no question and no output, the command stops here.
        if (!question)
            fail(QStringLiteral("say where to write the matrix with --csv FILE or --xlsx FILE"),
                 WrongArgument);
        csvFile = QStringLiteral("-");
    }
    // This runs after csvFile may have become "-", so --csv-raw with only a question is accepted
    // and applies to standard output.
    for (const char* option : {"csv-raw", "csv-bom"})
        if (isSet(option) && csvFile.isEmpty())
            fail(QStringLiteral("--%1 goes with --csv FILE").arg(QString::fromLatin1(option)),
                 WrongArgument);
    // The outputs are looked at before the long work, and again when written.
    try {
        const std::pair<const char*, QString> outputs[] = {
            {"csv", csvFile}, {"xlsx", xlsxFile}, {"pdf", pdfFile}};
        // Each pair of the three outputs is compared once, a before b: csv with xlsx, csv with
        // pdf, xlsx with pdf. An unnamed output is skipped.
        for (std::size_t a = 0; a < std::size(outputs); ++a)
            for (std::size_t b = a + 1; b < std::size(outputs); ++b)
                if (!outputs[a].second.isEmpty() && !outputs[b].second.isEmpty() &&
                    platform::OutputTarget::inspect(outputs[a].second)
                        .sameAs(platform::OutputTarget::inspect(outputs[b].second)))
                    fail(QStringLiteral("--%1 and --%2 name the same file (%3); give each its own")
                             .arg(QString::fromLatin1(outputs[a].first),
                                  QString::fromLatin1(outputs[b].first), outputs[b].second),
                         WrongArgument);
        // Each named output is inspected even when it clashes with no other, so a place that
        // cannot be written to stops the command before the sign-on. A RunError from inspect
        // becomes fail below.
        for (const QString& file : {csvFile, xlsxFile, pdfFile})
            if (!file.isEmpty())
                platform::OutputTarget::inspect(file);
    } catch (const RunError& error) {
        fail(error.description());
    }

    std::vector<security::AskedQuestion> questions;
    QStringList asked; // as given, for saying that nothing matched
    for (const QuestionOption& o : questionOptions) {
        if (!isSet(o.name))
            continue;
        // A value that parseQuestion refuses ends the command with WrongArgument before any
        // database work.
        if (!security::parseQuestion(o.question, value(o.name)))
            fail(QStringLiteral("--%1 needs %2")
                     .arg(QString::fromLatin1(o.name), QString::fromLatin1(o.valueName)),
                 WrongArgument);
        questions.push_back({o.question, value(o.name)});
        // asked keeps each option as typed, for example --group AP:CLERKS, for the message shown
        // when nothing matches.
        asked << QStringLiteral("--%1 %2").arg(QString::fromLatin1(o.name), value(o.name));
    }

    ConsoleDialogs dialogs;
    // The guard is set up before the LiveCompany and lasts to the end of the command, so it covers
    // the sign-on and every fill.
    platform::DialogsGuard guard(&dialogs);
    LiveCompany company(dialogs, value("from"), value("to"), value("module"));
    const ConsoleHost& host = company.host();
    const QString companyId = modACCPAC::connection().session.companyId();

    // A workbook that cannot hold the matrix is refused before the retrieval,
    // by a count the database makes without reading the rows.
    if (!xlsxFile.isEmpty() && questions.empty()) {
        // The count covers the whole selection, which is why it is skipped when questions narrow
        // the rows. The test is rows > limit, so a count equal to the limit passes and one above
        // it is refused.
        const qint64 rows =
            modADO::CountMatrixRows(host.fromUser(), host.toUser(), company.module());
        const int limit = workbookRowLimit();
        if (rows > limit)
            fail(QStringLiteral("the security matrix has %1 rows, but a worksheet holds at most "
                                "%2; nothing was written (--csv takes any number of rows)")
                     .arg(rows)
                     .arg(limit));
    }
    // A CSV alone needs no table: its rows go to the file as they are resolved,
    // so memory stays flat however many rows there are. The questions and the
    // workbook read the table.
    if (questions.empty() && xlsxFile.isEmpty() && pdfFile.isEmpty()) {
        // rows stays 0 if the stream throws, but fail then ends the command, so the zero check
        // below only ever sees a finished stream's count.
        int rows = 0;
        try {
            platform::OutputFile output(platform::OutputTarget::inspect(csvFile),
                                        platform::OutputFile::Staging::StraightToStreams);
            security::CsvOptions options = csvOptions(parser);
            options.name = output.target().displayName();
            security::CsvStream stream(modADO::securityTable(), output.device(), options);
            // The order is fill, finish, commit: the output is committed only after the stream is
            // finished, and a RunError thrown before that skips the commit.
            company.fill(stream);
            stream.finish();
            output.commit();
            rows = stream.rowCount();
        } catch (const RunError& error) {
            fail(error.description());
        }
        if (rows == 0)
            sayNoRowMatched(host.fromUser(), host.toUser(), company.module(), asked);
        summarise(QStringLiteral("Wrote %1 rows of %2 to %3")
                      .arg(rows)
                      .arg(companyId, shownName(csvFile)),
                  csvFile == QLatin1String("-"));
        return;
    }
    // From here, at least one of a question, --xlsx or --pdf is set, so the whole selection is
    // resolved into the security table before anything is written.
    company.fill();
    // Questions narrow the matrix to the rows that answer them.
    MemoryTable answers;
    // answers is declared in this scope and handed in, so whichever table matrix refers to stays
    // alive until the summary.
    MemoryTable& matrix = security::narrowToAnswers(modADO::securityTable(), questions, answers);
    try {
        // All outputs are written from the same narrowed table, in the order CSV, workbook, PDF; a
        // RunError from one of them skips the ones after it.
        if (!csvFile.isEmpty())
            security::saveCsv(matrix, csvFile, csvOptions(parser));
        if (!xlsxFile.isEmpty()) {
            modExport::WriteOptions options;
            options.replaceExisting = true;
            // The limit is passed here too, because with questions the count above was skipped.
            options.maxDetailRows = workbookRowLimit();
            options.table = &matrix;
            const auto& session = modACCPAC::connection().session;
            modExport::WriteWorkbook(xlsxFile,
                                     {session.companyName(), host.fromUser(), host.toUser(),
                                      company.module(), companyId, session.userId()},
                                     options);
        }
        if (!pdfFile.isEmpty())
            modExport::WritePdf(
                pdfFile, matrix,
                modExport::printTitle({modACCPAC::connection().session.companyName(),
                                       host.fromUser(), host.toUser(), company.module()},
                                      QDate::currentDate()));
    } catch (const RunError& error) {
        fail(error.description());
    }
    if (matrix.rowCount() == 0)
        sayNoRowMatched(host.fromUser(), host.toUser(), company.module(), asked);
    // written keeps the CSV, workbook, PDF order, giving for example "out.csv and standard output"
    // when --xlsx - is also given.
    QStringList written;
    for (const QString& file : {csvFile, xlsxFile, pdfFile})
        if (!file.isEmpty())
            written << shownName(file);
    // With an output on standard output the summary goes to standard error.
    summarise(QStringLiteral("Wrote %1 rows of %2 to %3")
                  .arg(matrix.rowCount())
                  .arg(companyId, written.join(QStringLiteral(" and "))),
              csvFile == QLatin1String("-") || xlsxFile == QLatin1String("-") ||
                  pdfFile == QLatin1String("-"));
}

} // namespace report
