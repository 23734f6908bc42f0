// quorvane-report [--from ID] [--to ID] [--module All|CODE] [--csv FILE] [--csv-raw]
//                 [--xlsx FILE] [--who-has APP:RESOURCE] [--group APP:GROUP] [--user ID]
//
// The security matrix of the company signed on on this desktop, for scheduled
// access reviews: the same catalogue and retrieval as the Filter command of the
// window, without the confirmation, written as CSV and/or as the printable
// workbook of the Export command. A file given is replaced once the new one
// is complete; a device or FIFO is written to, "-" is standard output.
// --who-has, --group and --user keep only the rows that answer them (all of
// them, when several are given).
//
// Exit codes: 0 written; 1 the matrix could not be resolved or written;
// 2 a wrong argument; 3 no usable sign-on; 4 the user lacks the rights;
// 5 the company database stayed locked by another program: try again.

#include "export/security_export.h"
#include "history/report_history.h"
#include "platform/command_help.h"
#include "platform/dialogs.h"
#include "platform/output_target.h"
#include "platform/run_error.h"
#include "security/accpac_connection.h"
#include "security/matrix_count.h"
#include "security/matrix_csv.h"
#include "security/matrix_questions.h"
#include "security/module_catalogue.h"
#include "security/retrieval.h"
#include "security/security_tables.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTextStream>
#include <QThread>
#include <unistd.h>

namespace {

// How long a locked company database is waited for.
constexpr qint64 lockWaitMs = 3000;

QTextStream& stderrStream() {
    static QTextStream stream(stderr);
    return stream;
}

// The closing summary: on standard error when a result went to standard
// output, else on standard output, where a failed write is a failed run.
int summarise(const QString& text, bool resultOnStdout) {
    if (resultOnStdout) {
        stderrStream() << text << Qt::endl;
        return 0;
    }
    try {
        platform::writeStandardOutput((text + QLatin1Char('\n')).toUtf8());
    } catch (const RunError& error) {
        stderrStream() << "quorvane-report: " << text
                       << ", but this summary was not written: " << error.description() << Qt::endl;
        return 1;
    }
    return 0;
}

// Run errors cannot be asked about here: each is printed and the work it
// belongs to is abandoned.
class ReportDialogs final : public platform::Dialogs {
public:
    int ask(const platform::Message& message) override {
        ++errors;
        stderrStream()
            << "\n"
            << message.title << ":\n"
            << QString(message.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            << Qt::endl;
        return message.buttons == platform::Buttons::AbortRetryIgnore ? platform::Abort
                                                                      : platform::OK;
    }
    QString saveFileName(const platform::SaveFileRequest&) override { return {}; }
    bool open(const QUrl&) override { return false; }
    int errors = 0;
};

// The retrieval's progress as a bar on standard error, when that is a terminal.
class ReportHost final : public RetrievalHost {
public:
    ReportHost(QString from, QString to, ModuleChoices& modules)
        : from_(std::move(from)), to_(std::move(to)), modules_(modules),
          terminal_(isatty(STDERR_FILENO) == 1) {
        clock_.start();
    }
    QString fromUser() const override { return from_; }
    QString toUser() const override { return to_; }
    const ModuleSelector& moduleSelector() const override { return modules_; }
    void setProgressVisible(bool visible) override {
        if (!visible && terminal_ && drawn_)
            stderrStream() << "\r" << QString(78, QLatin1Char(' ')) << "\r" << Qt::flush;
    }
    void setProgress(Bar bar, float percent) override {
        percent_[static_cast<int>(bar)] = percent;
        draw();
    }
    void setPanel(int index, const QString& text) override {
        panels_[index - 1] = text;
        if (index == 1)
            draw();
    }
    QString panel(int index) const override { return panels_[index - 1]; }
    void setRowCommandsEnabled(bool) override {}
    void appendOutput(const QString&) override {}
    void logSummary() override {}

private:
    void draw() {
        if (!terminal_ || clock_.elapsed() < 100)
            return;
        clock_.restart();
        drawn_ = true;
        const int done = static_cast<int>(percent_[0] * 30 / 100);
        QString status = panels_[0];
        status.truncate(36);
        stderrStream() << "\r[" << QString(done, QLatin1Char('#'))
                       << QString(30 - done, QLatin1Char('.')) << "] "
                       << QString::number(static_cast<int>(percent_[0])).rightJustified(3) << "% "
                       << status.leftJustified(36) << Qt::flush;
    }

    QString from_;
    QString to_;
    ModuleChoices& modules_;
    bool terminal_;
    bool drawn_ = false;
    QElapsedTimer clock_;
    float percent_[3] = {0, 0, 0};
    QString panels_[4];
};

// Said on standard error when the selection matched no row, so that a file
// holding only its header is not taken for a company without rights.
void sayNoRowMatched(const QString& from, const QString& to, const QString& module,
                     const QStringList& questions) {
    QString selection = QStringLiteral("users %1 to %2, module %3")
                            .arg(from.isEmpty() ? QStringLiteral("(first)") : from, to, module);
    for (const QString& question : questions)
        selection += QStringLiteral(", ") + question;
    if (!from.isEmpty() && from > to)
        selection += QStringLiteral("; --from comes after --to");
    stderrStream() << "quorvane-report: no row matched (" << selection
                   << "); only the header was written" << Qt::endl;
}

// The detail rows a worksheet holds; QUORVANE_SHEET_ROWS lowers it for tests.
int sheetRowLimit() {
    bool ok = false;
    const int limit = qEnvironmentVariableIntValue("QUORVANE_SHEET_ROWS", &ok);
    return ok && limit > 0 && limit < modExport::MaxDetailRows ? limit : modExport::MaxDetailRows;
}

int report() {
    // The database connections close while the application still exists.
    const auto closeSession = qScopeGuard([] { modACCPAC::Reset(); });
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the security matrix of the ACCPAC company signed on on this "
                       "desktop."));
    command_help::addOptions(parser);
    const QCommandLineOption from(QStringLiteral("from"),
                                  QStringLiteral("First user ID (default: the first)."),
                                  QStringLiteral("ID"), QString());
    const QCommandLineOption to(QStringLiteral("to"),
                                QStringLiteral("Last user ID (default ZZZZZZZZ)."),
                                QStringLiteral("ID"), QStringLiteral("ZZZZZZZZ"));
    const QCommandLineOption module(QStringLiteral("module"),
                                    QStringLiteral("All, or one application code (default All)."),
                                    QStringLiteral("CODE"), QStringLiteral("All"));
    const QCommandLineOption csv(
        QStringLiteral("csv"),
        QStringLiteral("Write the matrix as CSV to FILE (- for standard output). Text that a "
                       "spreadsheet would run as a formula (starting with =, +, -, @, TAB or "
                       "CR) gets a leading apostrophe, and text starting with an apostrophe "
                       "a second one."),
        QStringLiteral("FILE"));
    const QCommandLineOption csvRaw(
        QStringLiteral("csv-raw"),
        QStringLiteral("Write the CSV text as it stands, without the apostrophes, for programs "
                       "that read it (never open such a file in a spreadsheet)."));
    const QCommandLineOption xlsx(QStringLiteral("xlsx"),
                                  QStringLiteral("Write the matrix as a printable workbook to "
                                                 "FILE (- for standard output)."),
                                  QStringLiteral("FILE"));
    parser.addOptions({from, to, module, csv, csvRaw, xlsx});
    const std::pair<QCommandLineOption, security::Question> questionOptions[] = {
        {{QStringLiteral("who-has"), QStringLiteral("Only the rows granting this resource."),
          QStringLiteral("APP:RESOURCE")},
         security::Question::WhoHas},
        {{QStringLiteral("group"), QStringLiteral("Only the rows of this security group."),
          QStringLiteral("APP:GROUP")},
         security::Question::GroupMembers},
        {{QStringLiteral("user"), QStringLiteral("Only the rows of this user."),
          QStringLiteral("ID")},
         security::Question::UserRights},
    };
    for (const auto& [option, question] : questionOptions)
        parser.addOption(option);
    history::addReportOptions(parser);
    if (!parser.parse(QCoreApplication::arguments())) {
        stderrStream() << "quorvane-report: " << parser.errorText() << "\n"
                       << parser.helpText() << Qt::flush;
        return 2;
    }
    QList<command_help::Section> help = {
        {QStringLiteral("Exit status"),
         {{QStringLiteral("0"), QStringLiteral("Written.")},
          {QStringLiteral("1"), QStringLiteral("The matrix could not be resolved or written.")},
          {QStringLiteral("2"), QStringLiteral("A wrong argument.")},
          {QStringLiteral("3"), QStringLiteral("No usable ACCPAC sign-on.")},
          {QStringLiteral("4"), QStringLiteral("The signed-on user lacks the security rights.")},
          {QStringLiteral("5"), QStringLiteral("The company database stayed locked by another "
                                               "program: try again.")}}}};
    help += command_help::programFiles();
    const QString name = QCoreApplication::applicationName();
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version"))) {
        try {
            platform::writeStandardOutput((parser.isSet(QStringLiteral("help"))
                                               ? command_help::helpText(parser, name, help)
                                               : command_help::versionText(name))
                                              .toUtf8());
        } catch (const RunError& error) {
            stderrStream() << "quorvane-report: the help was not written: " << error.description()
                           << Qt::endl;
            return 1;
        }
        return 0;
    }
    if (const int code = history::runReportCommands(parser); code >= 0)
        return code;
    if (!parser.positionalArguments().isEmpty()) {
        stderrStream() << "quorvane-report: unexpected argument "
                       << parser.positionalArguments().first() << Qt::endl;
        return 2;
    }
    const QString csvFile = parser.value(csv);
    const QString xlsxFile = parser.value(xlsx);
    if (csvFile.isEmpty() && xlsxFile.isEmpty()) {
        stderrStream() << "quorvane-report: say where to write the matrix with --csv FILE or "
                          "--xlsx FILE"
                       << Qt::endl;
        return 2;
    }
    if (parser.isSet(csvRaw) && csvFile.isEmpty()) {
        stderrStream() << "quorvane-report: --csv-raw goes with --csv FILE" << Qt::endl;
        return 2;
    }
    // The outputs are looked at before the long work, and again when written.
    try {
        if (!csvFile.isEmpty() && !xlsxFile.isEmpty() &&
            platform::OutputTarget::inspect(csvFile).sameAs(
                platform::OutputTarget::inspect(xlsxFile))) {
            stderrStream() << "quorvane-report: --csv and --xlsx name the same file (" << xlsxFile
                           << "); give each its own" << Qt::endl;
            return 2;
        }
        for (const QString& file : {csvFile, xlsxFile})
            if (!file.isEmpty())
                platform::OutputTarget::inspect(file);
    } catch (const RunError& error) {
        stderrStream() << "quorvane-report: " << error.description() << Qt::endl;
        return 1;
    }

    std::vector<security::AskedQuestion> questions;
    QStringList asked; // as given, for saying that nothing matched
    for (const auto& [option, question] : questionOptions) {
        if (!parser.isSet(option))
            continue;
        if (!security::parseQuestion(question, parser.value(option))) {
            stderrStream() << "quorvane-report: --" << option.names().first() << " needs "
                           << option.valueName() << Qt::endl;
            return 2;
        }
        questions.push_back({question, parser.value(option)});
        asked << QStringLiteral("--%1 %2").arg(option.names().first(), parser.value(option));
    }

    ReportDialogs dialogs;
    platform::DialogsGuard guard(&dialogs);

    // A lock another program holds on the company database passes: try again
    // for a while before giving up, and then say so with a status of its own.
    modACCPAC::ACCPAC_Login();
    QElapsedTimer waiting;
    waiting.start();
    while (!modACCPAC::SessionOpened() && modACCPAC::connection().session.busy() &&
           waiting.elapsed() < lockWaitMs) {
        QThread::msleep(250);
        modACCPAC::Reset();
        modACCPAC::ACCPAC_Login();
    }
    if (!modACCPAC::SessionOpened() && modACCPAC::connection().session.busy()) {
        stderrStream() << "quorvane-report: " << modACCPAC::connection().session.lastError()
                       << Qt::endl;
        return 5;
    }
    if (!modACCPAC::SessionOpened()) {
        stderrStream() << "quorvane-report: no usable ACCPAC sign-on: "
                       << modACCPAC::connection().session.lastError() << Qt::endl;
        return 3;
    }
    const accpac::DBLink& company = modACCPAC::connection().companyLink;
    QStringList missing;
    if (!company.checkRight(QStringLiteral("ASUSERS")))
        missing << QStringLiteral("Security Access for Users is required!");
    if (!company.checkRight(QStringLiteral("ASGROUPS")))
        missing << QStringLiteral(
            "Security Access for Security Groups and User Authorizations is required!");
    if (!missing.isEmpty()) {
        stderrStream() << "quorvane-report: " << modACCPAC::connection().session.userId() << ": "
                       << missing.join(QLatin1Char(' ')) << Qt::endl;
        return 4;
    }

    modADO::CreateSecurity();
    modADO::CreateModules();
    modADO::CreateProfiles();
    modADO::CreateResources();
    ModuleChoices modules;
    modADO::ReadModules(modules);
    if (dialogs.errors > 0)
        return 1;
    if (!modules.choose(parser.value(module))) {
        stderrStream() << "quorvane-report: --module must be one of: "
                       << modules.items.join(QStringLiteral(", ")) << Qt::endl;
        return 2;
    }

    ReportHost host(parser.value(from), parser.value(to), modules);
    // A workbook that cannot hold the matrix is refused before the retrieval,
    // by a count the database makes without reading the rows.
    if (!xlsxFile.isEmpty() && questions.empty()) {
        const qint64 rows =
            modADO::CountMatrixRows(host.fromUser(), host.toUser(), modules.current);
        const int limit = sheetRowLimit();
        if (rows > limit) {
            stderrStream() << "quorvane-report: the security matrix has " << rows
                           << " rows, but a worksheet holds at most " << limit
                           << "; nothing was written (--csv takes any number of rows)" << Qt::endl;
            return 1;
        }
    }
    // A CSV alone needs no table: its rows go to the file as they are resolved,
    // so memory stays flat however many rows there are. The questions and the
    // workbook read the table.
    if (questions.empty() && xlsxFile.isEmpty() && !csvFile.isEmpty()) {
        int rows = 0;
        try {
            platform::OutputFile output(platform::OutputTarget::inspect(csvFile),
                                        platform::OutputFile::Staging::StraightToStreams);
            security::CsvOptions csvOptions;
            csvOptions.raw = parser.isSet(csvRaw);
            csvOptions.name = output.target().displayName();
            security::CsvStream stream(modADO::securityTable(), output.device(), csvOptions);
            modADO::FillSecurity(host, stream);
            if (dialogs.errors > 0) {
                stderrStream()
                    << "quorvane-report: the matrix could not be resolved; nothing was written"
                    << Qt::endl;
                return 1;
            }
            stream.finish();
            output.commit();
            rows = stream.rowCount();
        } catch (const RunError& error) {
            stderrStream() << "quorvane-report: " << error.description() << Qt::endl;
            return 1;
        }
        if (rows == 0)
            sayNoRowMatched(host.fromUser(), host.toUser(), modules.current, asked);
        const bool toStdout = csvFile == QLatin1String("-");
        return summarise(QStringLiteral("Wrote %1 rows of %2 to %3")
                             .arg(rows)
                             .arg(modACCPAC::connection().session.companyId(),
                                  toStdout ? QStringLiteral("standard output") : csvFile),
                         toStdout);
    }
    modADO::FillSecurity(host);
    if (dialogs.errors > 0) {
        stderrStream() << "quorvane-report: the matrix could not be resolved; nothing was written"
                       << Qt::endl;
        return 1;
    }
    // Questions narrow the matrix to the rows that answer them.
    MemoryTable answers;
    MemoryTable& matrix = security::narrowToAnswers(modADO::securityTable(), questions, answers);
    try {
        if (!csvFile.isEmpty()) {
            security::CsvOptions csvOptions;
            csvOptions.raw = parser.isSet(csvRaw);
            security::saveCsv(matrix, csvFile, csvOptions);
        }
        if (!xlsxFile.isEmpty()) {
            modExport::WriteOptions options;
            options.replaceExisting = true;
            options.maxDetailRows = sheetRowLimit();
            options.table = &matrix;
            modExport::WriteWorkbook(xlsxFile,
                                     {modACCPAC::connection().session.companyName(),
                                      host.fromUser(), host.toUser(), modules.current},
                                     options);
        }
    } catch (const RunError& error) {
        stderrStream() << "quorvane-report: " << error.description() << Qt::endl;
        return 1;
    }
    if (matrix.rowCount() == 0)
        sayNoRowMatched(host.fromUser(), host.toUser(), modules.current, asked);
    QStringList written;
    for (const QString& file : {csvFile, xlsxFile})
        if (!file.isEmpty())
            written << (file == QLatin1String("-") ? QStringLiteral("standard output") : file);
    const QString where = written.join(QStringLiteral(" and "));
    // With an output on standard output the summary goes to standard error.
    const bool toStdout = csvFile == QLatin1String("-") || xlsxFile == QLatin1String("-");
    return summarise(QStringLiteral("Wrote %1 rows of %2 to %3")
                         .arg(matrix.rowCount())
                         .arg(modACCPAC::connection().session.companyId(), where),
                     toStdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane-report"));
    try {
        return report();
    } catch (const std::exception& error) {
        // Whatever escaped (a damaged count read from a file, memory running
        // out) ends the run with a reason, never with an abort.
        stderrStream() << "quorvane-report: " << asRunError(error).description() << Qt::endl;
        return 1;
    }
}
