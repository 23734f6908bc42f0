// quorvane-report [--from ID] [--to ID] [--module All|CODE] [--csv FILE] [--xlsx FILE]
//
// The security matrix of the company signed on on this desktop, for scheduled
// access reviews: the same catalogue and retrieval as the Filter command of the
// window, without the confirmation, written as CSV and/or as the printable
// workbook of the Export command. A file given is replaced once the new one
// is complete.
//
// Exit codes: 0 written; 1 the matrix could not be resolved or written;
// 2 a wrong argument; 3 no usable sign-on; 4 the user lacks the rights.

#include "export/security_export.h"
#include "history/report_history.h"
#include "platform/dialogs.h"
#include "security/accpac_connection.h"
#include "security/matrix_csv.h"
#include "security/module_catalogue.h"
#include "security/retrieval.h"
#include "security/security_tables.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextStream>
#include <unistd.h>

namespace {

QTextStream& stderrStream() {
    static QTextStream stream(stderr);
    return stream;
}

// Run errors cannot be asked about here: each is printed and the work it
// belongs to is abandoned.
class ReportDialogs final : public platform::Dialogs {
public:
    int ask(const platform::Message& message) override {
        ++errors;
        stderrStream() << "\n"
                       << message.title << ":\n"
                       << QString(message.text).replace("\r\n", "\n") << Qt::endl;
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane-report"));
    // The database connections close while the application still exists.
    const auto closeSession = qScopeGuard([] { modACCPAC::Reset(); });
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the security matrix of the ACCPAC company signed on on this "
                       "desktop."));
    parser.addHelpOption();
    const QCommandLineOption from(QStringLiteral("from"),
                                  QStringLiteral("First user ID (default: the first)."),
                                  QStringLiteral("ID"), QString());
    const QCommandLineOption to(QStringLiteral("to"),
                                QStringLiteral("Last user ID (default ZZZZZZZZ)."),
                                QStringLiteral("ID"), QStringLiteral("ZZZZZZZZ"));
    const QCommandLineOption module(QStringLiteral("module"),
                                    QStringLiteral("All, or one application code (default All)."),
                                    QStringLiteral("CODE"), QStringLiteral("All"));
    const QCommandLineOption csv(QStringLiteral("csv"),
                                 QStringLiteral("Write the matrix as CSV to FILE."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption xlsx(
        QStringLiteral("xlsx"), QStringLiteral("Write the matrix as a printable workbook to FILE."),
        QStringLiteral("FILE"));
    parser.addOptions({from, to, module, csv, xlsx});
    history::addReportOptions(parser);
    if (!parser.parse(QCoreApplication::arguments())) {
        stderrStream() << "quorvane-report: " << parser.errorText() << "\n"
                       << parser.helpText() << Qt::flush;
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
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

    ReportDialogs dialogs;
    platform::DialogsGuard guard(&dialogs);

    modACCPAC::ACCPAC_Login();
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
    const QString chosen = parser.value(module);
    const qsizetype index = modules.items.indexOf(chosen);
    if (index < 0) {
        stderrStream() << "quorvane-report: --module must be one of: "
                       << modules.items.join(QStringLiteral(", ")) << Qt::endl;
        return 2;
    }
    modules.current = modules.items.at(index);

    ReportHost host(parser.value(from), parser.value(to), modules);
    modADO::FillSecurity(host);
    if (dialogs.errors > 0) {
        stderrStream() << "quorvane-report: the matrix could not be resolved; nothing was written"
                       << Qt::endl;
        return 1;
    }
    const MemoryTable& matrix = modADO::securityTable();
    try {
        if (!csvFile.isEmpty())
            security::saveCsv(matrix, csvFile);
        if (!xlsxFile.isEmpty()) {
            modExport::WriteOptions options;
            options.replaceExisting = true;
            modExport::WriteWorkbook(xlsxFile,
                                     {modACCPAC::connection().session.companyName(),
                                      host.fromUser(), host.toUser(), modules.current},
                                     options);
        }
    } catch (const RunError& error) {
        stderrStream() << "quorvane-report: " << error.description() << Qt::endl;
        return 1;
    }
    const QString where = QStringList{csvFile, xlsxFile}
                              .filter(QRegularExpression(QStringLiteral(".")))
                              .join(QStringLiteral(" and "));
    QTextStream(stdout) << "Wrote " << matrix.rowCount() << " rows of "
                        << modACCPAC::connection().session.companyId() << " to " << where
                        << Qt::endl;
    return 0;
}
