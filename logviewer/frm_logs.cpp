/*
 * Builds the modal logs window: a toolbar whose buttons are found again by their object names, a
 * filter of three radio buttons, a read-only single-selection grid bound through MemoryTableModel
 * to the shared log table, and four status panels. Activation, a click on a filter button and the
 * end of each child window call RefreshLogs, which detaches the model, lets logviewer::ListLogs
 * rebuild the log table, shows the counts and rebinds the grid to the row that was selected. Each
 * command and each listing runs as steps of a Traced procedure while busy_ is set, so activations
 * caused by the window's own dialogs do not relist under them. sending_ keeps the window open
 * while a mail goes out.
 */
#include "frm_logs.h"

#include "diagnostics/error_log.h"
#include "diagnostics/output_pane.h"
#include "diagnostics/probes.h"
#include "frm_log_details.h"
#include "frm_session.h"
#include "log_images.h"
#include "log_window_parts.h"
#include "platform/dialogs.h"
#include "platform/enter_key.h"
#include "security/security_tables.h"
#include "security/table_model.h"
#include "settings/settings_keys.h"
#include "spine/traced.h"
#include "support_mail.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <optional>

namespace {

const QString Ready = QStringLiteral("Ready");

// Restores the arrow pointer however the work it covers ends.
class WaitPointer {
public:
    WaitPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    // Runs during stack unwinding too, so a listing or a mail that throws still gives the pointer
    // back.
    ~WaitPointer() { QApplication::restoreOverrideCursor(); }
    WaitPointer(const WaitPointer&) = delete;
    WaitPointer& operator=(const WaitPointer&) = delete;
};

// Sets a flag for the lifetime of the guard and puts back what it was.
class BusyGuard {
public:
    // was_ keeps the earlier value, so nested guards on one flag (RefreshLogs inside a toolbar
    // command) leave it true until the outermost guard ends.
    explicit BusyGuard(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~BusyGuard() { flag_ = was_; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& flag_;
    bool was_;
};

} // namespace

frmLogs::frmLogs(QWidget* parent, QTextDocument* sessionText)
    : QDialog(parent), folder_(modErrorHandler::LogsFolder()), sessionText_(sessionText) {
    setWindowTitle(QStringLiteral("Logs"));
    setModal(true);
    setSizeGripEnabled(true);

    ImageList = logImages();
    // These keys must match the ones passed to button() below, which returns nullptr for any other
    // key.
    Toolbar = logviewer::newToolbar(this,
                                    {QStringLiteral("Open"), QStringLiteral("Current"),
                                     QStringLiteral("Email"), QStringLiteral("Clear"),
                                     QStringLiteral("Close")},
                                    [this](const QString& key) { Toolbar_ButtonClick(key); });
    button(QStringLiteral("Email"))->setToolTip(QStringLiteral("Email to Velmora Software"));
    button(QStringLiteral("Open"))->setShortcut(QKeySequence::Open);
    button(QStringLiteral("Current"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    button(QStringLiteral("Email"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    button(QStringLiteral("Clear"))->setShortcut(QKeySequence::Delete);
    applyToolbarImages(Toolbar, ImageList); // sized with its pictures from the start

    fraFilter = new QGroupBox(QStringLiteral("Show"), this);
    optAll = new QRadioButton(QStringLiteral("&All"), fraFilter);
    optSession = new QRadioButton(QStringLiteral("&Session"), fraFilter);
    optErrors = new QRadioButton(QStringLiteral("&Errors"), fraFilter);
    optAll->setChecked(true);
    auto* options = new QHBoxLayout(fraFilter);
    for (QRadioButton* option : {optAll, optSession, optErrors}) {
        options->addWidget(option);
        // clicked rather than toggled: only a user's choice relists, once per choice, and the
        // setChecked above triggers no listing.
        connect(option, &QRadioButton::clicked, this, [this] { RefreshLogs(); });
    }
    options->addStretch(1);

    grdLogs = new QTableView(this);
    grdLogs->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdLogs->setSelectionMode(QAbstractItemView::SingleSelection);
    grdLogs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdLogs->setAlternatingRowColors(true);
    grdLogs->setWordWrap(false);
    QHeaderView* rows = grdLogs->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // A fixed row height of one text line plus 6 pixels; the vertical header is hidden, so it only
    // sets the spacing.
    rows->setDefaultSectionSize(grdLogs->fontMetrics().height() + 6);
    rows->hide();
    model_ = new MemoryTableModel(this);
    grdLogs->setModel(model_);
    connect(grdLogs, &QTableView::doubleClicked, this, [this] { grdLogs_DblClick(); });
    // Enter on the grid does what a double-click does: it opens the selected log.
    callOnEnter(grdLogs, [this] { grdLogs_DblClick(); });

    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    // Panel 1 stretches and needs at least 200 pixels; panels 2 to 4 hold the counts. The object
    // names "panel1" to "panel4" use the same 1-based numbers as setPanel and panel.
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        auto* label = new QLabel(StatusBar);
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(i == 0 ? 200 : 110);
        label->setObjectName(QStringLiteral("panel%1").arg(i + 1));
        panels_[i] = label;
        StatusBar->addWidget(label, i == 0 ? 1 : 0);
    }
    panels_[0]->setText(Ready);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(Toolbar);
    layout->addWidget(fraFilter);
    layout->addWidget(grdLogs, 1);
    layout->addWidget(StatusBar);
    resize(820, 460);

    // Open and Clear stay off until a listing finds a log; Form_Load may then turn Email off. The
    // list itself is built at the first activation, not here.
    setListCommandsEnabled(false);
    Form_Load();
}

frmLogs::~frmLogs() {
    // The log table outlives the window; the model must not point at it then.
    model_->setTable(nullptr);
}

bool frmLogs::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // QDialog handles the event first; the list is then rebuilt on each activation unless a
    // command or listing is running. activatedOnce_ tells the fallback in showEvent that it is not
    // needed.
    if (event->type() == QEvent::WindowActivate && !busy_) {
        activatedOnce_ = true;
        Form_Activate();
    }
    return handled;
}

void frmLogs::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Without a window manager the window may never be activated: list the
    // logs once it is shown all the same.
    QTimer::singleShot(0, this, [this] {
        if (!activatedOnce_ && !busy_) {
            activatedOnce_ = true;
            Form_Activate();
        }
    });
}

void frmLogs::closeEvent(QCloseEvent* event) {
    // A close asked for while sending_ is set is ignored, so the window is not torn down under a
    // mail in progress.
    if (sending_)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void frmLogs::Form_Load() {
    Traced proc("frmLogs.Form_Load");
    // Email stays enabled only if both checks pass. Each failing check sets its own tooltip, so
    // when both fail the second one is shown.
    QAction* email = button(QStringLiteral("Email"));
    proc.step([&] {
        if (modLogging::GetOutlookVersion() == QLatin1String("Not installed")) {
            email->setEnabled(false);
            email->setToolTip(QStringLiteral("Mail server not configured"));
        }
    });
    proc.step([&] {
        if (settings::readOption(settings::SupportEmail).trimmed().isEmpty()) {
            email->setEnabled(false);
            email->setToolTip(QStringLiteral("Support email address not saved"));
        }
    });
}

void frmLogs::Form_Activate() {
    Traced proc("frmLogs.Form_Activate");
    proc.step([&] { RefreshLogs(); });
    proc.step([&] { applyToolbarImages(Toolbar, ImageList); });
}

void frmLogs::RefreshLogs() {
    Traced proc("frmLogs.RefreshLogs");
    // Guards the whole rebuild, so an activation during the listing or under the wait pointer does
    // not start a second one.
    const BusyGuard busy(busy_);
    logviewer::LogCounts counts;
    QString selected;
    proc.step([&] {
        // selectedLogPath raises on an empty list, so the selected path is only asked for when
        // there are rows; it is remembered so that bindGrid can select the same log again.
        if (model_->rowCount() > 0)
            selected = selectedLogPath();
        // The model lets go of the table before ListLogs rebuilds it, so the grid never reads a
        // table that is being remade.
        model_->setTable(nullptr);
    });
    proc.step([&] {
        const WaitPointer pointer;
        counts = logviewer::ListLogs(folder_, filter());
    });
    proc.step([&] {
        // The counts default to zero, so panels 2 to 4 always show numbers.
        setPanel(2, QStringLiteral("Total: ") + QString::number(counts.total));
        setPanel(3, QStringLiteral("Session: ") + QString::number(counts.session));
        setPanel(4, QStringLiteral("Error: ") + QString::number(counts.error));
    });
    proc.step([&] {
        const MemoryTable& table = modADO::logTable();
        // The grid is bound only to an open table that has rows; otherwise the model stays
        // detached, the grid stays empty and Open and Clear are turned off.
        if (table.isOpen() && table.rowCount() > 0) {
            bindGrid(selected);
            setListCommandsEnabled(true);
        } else {
            setListCommandsEnabled(false);
        }
    });
}

void frmLogs::bindGrid(const QString& path) {
    struct Column {
        const char* caption;
        // Widths are in twips, 1440 per inch: at 96 dpi, 1000 twips give 1000 * 96 / 1440 = 66
        // pixels and 2500 give 166, the division truncating.
        int twips; // 0: the column takes the rest of the grid's width
    };
    static constexpr std::array<Column, 4> columns = {
        {{"Type", 1000}, {"Date", 2500}, {"Name", 0}, {"Size", 1000}}};
    model_->setTable(&modADO::logTable());
    QHeaderView* header = grdLogs->horizontalHeader();
    const int dpi = logicalDpiX();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int column = static_cast<int>(i);
        model_->setHeaderCaption(column, QString::fromLatin1(columns[i].caption));
        if (columns[i].twips > 0) {
            header->setSectionResizeMode(column, QHeaderView::Interactive);
            grdLogs->setColumnWidth(column, columns[i].twips * dpi / 1440);
        } else {
            header->setSectionResizeMode(column, QHeaderView::Stretch);
        }
    }
    const MemoryTable& table = modADO::logTable();
    int row = 0;
    // Column 2 holds the full path that ListLogs writes. With an empty path, or when the log is
    // gone (deleted, or hidden by the new filter), row 0 is kept, which is the newest log.
    for (int r = 0; !path.isEmpty() && r < table.rowCount(); ++r) {
        if (table.valueAt(r, 2).toString() == path) {
            row = r;
            break;
        }
    }
    // With row selection and single selection this selects the whole row; scrollTo keeps it in
    // view after a rebuild.
    grdLogs->setCurrentIndex(model_->index(row, 0));
    grdLogs->scrollTo(model_->index(row, 0));
}

void frmLogs::setListCommandsEnabled(bool enabled) {
    // Email is left as Form_Load set it and Current stays on, because neither needs a listed log.
    button(QStringLiteral("Open"))->setEnabled(enabled);
    button(QStringLiteral("Clear"))->setEnabled(enabled);
}

logviewer::LogFilter frmLogs::filter() const {
    if (optSession->isChecked())
        return logviewer::LogFilter::Session;
    if (optErrors->isChecked())
        return logviewer::LogFilter::Errors;
    // All is the fallback when neither of the other two buttons is checked.
    return logviewer::LogFilter::All;
}

QString frmLogs::selectedLogPath() const {
    const MemoryTable* table = model_->table();
    const int rows = model_->rowCount();
    if (table == nullptr || rows == 0)
        raiseError(err::InvalidProcedureCall, QStringLiteral("There is no log in the list."));
    int row = grdLogs->currentIndex().row();
    // With no current index the row is -1, and like any row outside the list it falls back to 0,
    // the first row.
    if (row < 0 || row >= rows)
        row = 0;
    return table->valueAt(row, 2).toString();
}

QTextDocument* frmLogs::sessionDocument() const {
    // The document given to the constructor comes first, then the installed output pane's; with
    // neither, frmSession gets nullptr and shows nothing.
    if (sessionText_ != nullptr)
        return sessionText_;
    OutputPane* pane = outputPane();
    return pane != nullptr ? pane->document() : nullptr;
}

void frmLogs::Toolbar_ButtonClick(const QString& key) {
    Traced proc("frmLogs.Toolbar_ButtonClick");
    // The guard covers the whole command, including the child windows and message boxes it opens,
    // so their activations do not relist.
    const BusyGuard busy(busy_);
    if (key == QLatin1String("Email")) {
        // Email is not wrapped in a step: EmailLogs runs its stages as steps of this procedure.
        EmailLogs(proc);
        return;
    }
    proc.step([&] {
        if (key == QLatin1String("Open"))
            OpenLog();
        else if (key == QLatin1String("Current"))
            OpenCurrent();
        else if (key == QLatin1String("Clear"))
            ClearLogs();
        else if (key == QLatin1String("Close"))
            CloseLogs();
    });
}

void frmLogs::grdLogs_DblClick() {
    Traced proc("frmLogs.grdLogs_DblClick");
    const BusyGuard busy(busy_);
    proc.step([&] { OpenLog(); });
}

void frmLogs::OpenLog() {
    Traced proc("frmLogs.OpenLog");
    QString path;
    // A failed step (such as the error for an empty list) ends the command; an empty path cell
    // opens nothing.
    if (!proc.step([&] { path = selectedLogPath(); }))
        return;
    if (path.isEmpty())
        return;
    proc.step([&] {
        frmLogDetails details(this, path);
        // showChild lets a test look at the window; without it the window runs modally until it is
        // closed.
        showChild ? showChild(details) : void(details.exec());
    });
    // Back from the child window: the folder may have changed meanwhile.
    proc.step([&] { RefreshLogs(); });
}

void frmLogs::OpenCurrent() {
    Traced proc("frmLogs.OpenCurrent");
    proc.step([&] {
        frmSession session(this, sessionDocument());
        showChild ? showChild(session) : void(session.exec());
    });
    // The folder may have changed while the session window was open, so the list is built again.
    proc.step([&] { RefreshLogs(); });
}

void frmLogs::ClearLogs() {
    Traced proc("frmLogs.ClearLogs");
    proc.step([&] { QApplication::beep(); });
    bool confirmed = false;
    if (!proc.step([&] {
            platform::Message question;
            question.title = QStringLiteral("Warning");
            question.text = QStringLiteral("Are you sure you wish to delete the logs?");
            question.icon = platform::Icon::Critical;
            question.buttons = platform::Buttons::YesNo;
            // No is the default, so pressing Enter alone never deletes anything.
            question.defaultButton = platform::No;
            confirmed = platform::dialogs().ask(question) == platform::Yes;
        }))
        return;
    if (!confirmed)
        return;
    // Only the program's own logs: the folder may hold other files named *.log.
    QStringList names;
    qsizetype kept = 0;
    proc.step([&] {
        // Clear uses the current filter: with Errors checked, only "*-Error-*.log" files are
        // candidates. removeIf returns how many names it dropped, which is how many matching files
        // stay on disk.
        names = logviewer::FindLogs(folder_, filter());
        kept = names.removeIf([](const QString& name) { return !logviewer::IsProgramLog(name); });
    });
    // The loop checks proc.active() before each log; for each name the companion is deleted first,
    // then the log, both through names confined to the folder.
    for (qsizetype i = 0; i < names.size() && proc.active(); ++i) {
        proc.step([&] { logviewer::DeleteCompanion(folder_, names[i]); });
        proc.step([&] { logviewer::DeleteLog(folder_, names[i]); });
    }
    proc.step([&] {
        // When some matching files were kept, they are listed again. Otherwise nothing matching is
        // left, so the table is let go and Open and Clear are turned off without a new scan.
        if (kept > 0)
            return RefreshLogs(); // the other logs stay in the list
        model_->setTable(nullptr);
        setListCommandsEnabled(false);
    });
}

void frmLogs::CloseLogs() {
    Traced proc("frmLogs.CloseLogs");
    proc.step([&] { accept(); });
}

// No handling of its own: each stage is a step of the toolbar procedure, so a
// failure is reported under its name, and Retry repeats only the failed stage.
// Nothing can fail once the server has taken the mail, so nothing sends it twice.
void frmLogs::EmailLogs(Traced& caller) {
    // Stays empty when SupportMail gives back no message, and then nothing is sent.
    std::optional<platform::mail::Message> message;
    QString server;
    if (!caller.step([&] {
            const QString path = selectedLogPath();
            // A row of -1 becomes 0, the row selectedLogPath falls back to, so the date comes from
            // the same row as the path. Column 1 holds the FileDate text.
            const int row = std::max(grdLogs->currentIndex().row(), 0);
            const QString fileDate = model_->table()->valueAt(row, 1).toString();
            server = logviewer::MailServerSetting();
            message =
                logviewer::SupportMail(path, fileDate, settings::readOption(settings::SupportEmail),
                                       logviewer::MailSender(), logviewer::CurrentMailFacts());
        }))
        return;
    if (!message)
        return; // ignored: there is nothing to send
    caller.step([&] {
        // Panel 1's text is kept so that a failed send can put it back.
        const QString before = panel(1);
        setPanel(1, QStringLiteral("Sending the log to ") + message->to + QStringLiteral("..."));
        try {
            const WaitPointer pointer;
            // Both guards end with the try block, before the catch runs, so the pointer and
            // sending_ are restored however send ends.
            const BusyGuard sending(sending_);
            platform::mail::send(server, *message, mailTimeoutMs);
        } catch (...) {
            setPanel(1, before); // nothing may say the logs went
            throw;
        }
        // The success text is set only after send has returned.
        setPanel(1, QStringLiteral("Logs emailed to ") + message->to);
    });
}

void frmLogs::setPanel(int index, const QString& text) {
    // Numbers are 1-based: 1 to 4 map to panels_[0] to panels_[3]; 0 or 5 is a SubscriptOutOfRange
    // error.
    if (index < 1 || index > static_cast<int>(panels_.size()))
        raiseError(err::SubscriptOutOfRange);
    panels_[static_cast<std::size_t>(index - 1)]->setText(text);
}

QString frmLogs::panel(int index) const {
    if (index < 1 || index > static_cast<int>(panels_.size()))
        raiseError(err::SubscriptOutOfRange);
    return panels_[static_cast<std::size_t>(index - 1)]->text();
}

QAction* frmLogs::button(const QString& key) const {
    // A linear search of the toolbar's actions by object name; nullptr when no action has that
    // name.
    for (QAction* action : Toolbar->actions()) {
        if (action->objectName() == key)
            return action;
    }
    return nullptr;
}
