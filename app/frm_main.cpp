#include "frm_main.h"

#include "diagnostics/output_pane.h"
#include "diagnostics/session_log.h"
#include "export/security_export.h"
#include "export/table_print.h"
#include "find_bar.h"
#include "frm_main_surface.h"
#include "frm_maintenance.h"
#include "grid_printing.h"
#include "logviewer/frm_logs.h"
#include "platform/accpac/signon_record.h"
#include "platform/dialogs.h"
#include "platform/program_info.h"
#include "platform/run_error.h"
#include "security/accpac_connection.h"
#include "security/matrix_columns.h"
#include "security/module_catalogue.h"
#include "security/retrieval_service.h"
#include "security/security_tables.h"
#include "security/table_model.h"
#include "security_grid.h"
#include "settings/frm_options.h"
#include "settings/settings_keys.h"
#include "spine/program_values.h"
#include "spine/stopwatch.h"
#include "spine/traced.h"
#include "toolbar_images.h"
#include "updates/frm_updates.h"
#include "user_picker.h"
#include "window_placement.h"
#include "windows/frm_about.h"
#include "windows/frm_tip.h"
#include "windows/help_pages.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayoutItem>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString Ready = QStringLiteral("Ready");

struct ToolbarButton {
    const char* key; // nullptr: a separator
    const char* toolTip;
};

constexpr std::array<ToolbarButton, 12> ToolbarButtons = {{
    {"Filter", "Filter the data"},
    {nullptr, nullptr},
    {"User", "Open the ACCPAC User screen"},
    {"Group", "Open the ACCPAC Security Group screen"},
    {"Auth", "Open the ACCPAC User Authorisation screen"},
    {nullptr, nullptr},
    {"Export", "Export"},
    {nullptr, nullptr},
    {"Options", "Module options"},
    {"Logs", "View the processing logs"},
    {nullptr, nullptr},
    {"Close", "Close the module"},
}};

// A bar may be narrower than its natural width when the window is at its
// smallest, but stays wide enough for its caption.
int captionWidth(const QProgressBar& bar) {
    return bar.fontMetrics().horizontalAdvance(bar.format()) + 16;
}

QProgressBar* makeProgressBar(QWidget* parent, const QString& text) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setFormat(text);
    bar->setAccessibleName(text);
    bar->setTextVisible(true);
    bar->setMinimumWidth(captionWidth(*bar));
    bar->hide();
    return bar;
}

// The module selector as the catalogue and the retrieval see it.
class ComboModuleSelector final : public ModuleSelector {
public:
    explicit ComboModuleSelector(QComboBox* combo) : combo_(combo) {}
    void clear() override { combo_->clear(); }
    void addItem(const QString& item) override { combo_->addItem(item); }
    QString text() const override { return combo_->currentText(); }

private:
    QComboBox* combo_;
};

// The users the pickers offer: every user of the company but ADMIN.
QList<UserPicker::User> pickerUsers() {
    QList<UserPicker::User> users;
    accpac::View view = modACCPAC::connection().viewLink.openView(QStringLiteral("AS0003"));
    view.browse(QStringLiteral("USERID!=\"ADMIN\""), true);
    const int id = view.fieldIndex(QStringLiteral("USERID"));
    const int name = view.fieldIndex(QStringLiteral("USERNAME"));
    while (view.fetch())
        users.push_back({view.value(id).trimmed(), view.value(name).trimmed()});
    return users;
}

} // namespace

// Where exported workbooks go: the folder of the setting "ExportFolder", or
// the desktop's documents folder. Created when missing; a folder that cannot
// be made fails the export's first step, which says so.
QString frmMain::exportFolder() {
    QString folder = settings::read(settings::key::ExportFolder).trimmed();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    QDir().mkpath(folder);
    return folder;
}

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    createMenus();
    createToolbar();
    createControls();
    createStatusBar();
    placeOnScreen(*this, QSize(1100, 720), QSize(860, 480));
    surface_ = std::make_unique<Surface>(*this);
    moduleSelector_ = std::make_unique<ComboModuleSelector>(ui_.cmbModule);
    // The session log and the error reports write into the output pane.
    pane_ = std::make_unique<OutputPane>(ui_.txtOutput->document());
    installOutputPane(pane_.get());
    securityModel_ = new MemoryTableModel(this);
    setRowCommandsEnabled(false); // offered once a retrieval leaves rows
    Form_Initialize();
}

frmMain::~frmMain() {
    if (outputPane() == pane_.get())
        installOutputPane(nullptr);
}

// ---------------------------------------------------------------------------
// Controls

void frmMain::createMenus() {
    const auto entry = [this](QMenu* menu, const QString& caption, void (frmMain::*command)(),
                              const QKeySequence& shortcut = {}) {
        QAction* action = menu->addAction(caption);
        action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this, command);
        return action;
    };

    ui_.mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    ui_.mnuReset = entry(ui_.mnuFile, QStringLiteral("&Filter"), &frmMain::mnuReset_Click,
                         QKeySequence(Qt::CTRL | Qt::Key_R));
    ui_.mnuFile->addSeparator();
    ui_.mnuUser = entry(ui_.mnuFile, QStringLiteral("&User"), &frmMain::mnuUser_Click);
    ui_.mnuGroup = entry(ui_.mnuFile, QStringLiteral("&Group"), &frmMain::mnuGroup_Click);
    ui_.mnuAuth = entry(ui_.mnuFile, QStringLiteral("&Auth"), &frmMain::mnuAuth_Click);
    ui_.mnuFile->addSeparator();
    ui_.mnuExport = entry(ui_.mnuFile, QStringLiteral("&Export"), &frmMain::mnuExport_Click);
    ui_.mnuExportShown =
        entry(ui_.mnuFile, QStringLiteral("Export &shown rows"), &frmMain::mnuExportShown_Click);
    ui_.mnuPrint = entry(ui_.mnuFile, QStringLiteral("&Print..."), &frmMain::mnuPrint_Click,
                         QKeySequence(Qt::CTRL | Qt::Key_P));
    ui_.mnuPrintPreview =
        entry(ui_.mnuFile, QStringLiteral("Print Pre&view..."), &frmMain::mnuPrintPreview_Click);
    ui_.mnuFile->addSeparator();
    ui_.mnuLogs = entry(ui_.mnuFile, QStringLiteral("&Logs"), &frmMain::mnuLogs_Click);
    ui_.mnuFile->addSeparator();
    ui_.mnuClose = entry(ui_.mnuFile, QStringLiteral("&Close"), &frmMain::mnuClose_Click);

    // The audit history and the duty rules, beyond the matrix itself.
    ui_.mnuAudit = menuBar()->addMenu(QStringLiteral("A&udit"));
    ui_.mnuKeepSnapshot =
        entry(ui_.mnuAudit, QStringLiteral("Keep &snapshot"), &frmMain::mnuKeepSnapshot_Click);
    ui_.mnuCompare = entry(ui_.mnuAudit, QStringLiteral("&Compare with snapshot..."),
                           &frmMain::mnuCompare_Click);
    ui_.mnuDuties = entry(ui_.mnuAudit, QStringLiteral("Check &duties"), &frmMain::mnuDuties_Click);
    ui_.mnuAudit->addSeparator();
    ui_.mnuAccessReview =
        entry(ui_.mnuAudit, QStringLiteral("&Access review..."), &frmMain::mnuAccessReview_Click);

    ui_.mnuSettings = menuBar()->addMenu(QStringLiteral("&Settings"));
    ui_.mnuOptions = entry(ui_.mnuSettings, QStringLiteral("&Options"), &frmMain::mnuOptions_Click);

    ui_.mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    ui_.mnuContents = entry(ui_.mnuHelp, QStringLiteral("&Contents"), &frmMain::mnuContents_Click,
                            QKeySequence(Qt::Key_F1));
    ui_.mnuHelp->addSeparator();
    ui_.mnuSupport = entry(ui_.mnuHelp, QStringLiteral("&Support"), &frmMain::mnuSupport_Click);
    ui_.mnuTip = entry(ui_.mnuHelp, QStringLiteral("&Tip of the Day"), &frmMain::mnuTip_Click);
    ui_.mnuHelp->addSeparator();
    ui_.mnuUpdates =
        entry(ui_.mnuHelp, QStringLiteral("Check for &Updates"), &frmMain::mnuUpdates_Click);
    ui_.mnuHelp->addSeparator();
    ui_.mnuAbout = entry(ui_.mnuHelp, QStringLiteral("&About"), &frmMain::mnuAbout_Click);
}

void frmMain::createToolbar() {
    ui_.ImageList = toolbarImages();

    ui_.Toolbar = addToolBar(QStringLiteral("Toolbar"));
    ui_.Toolbar->setObjectName(QStringLiteral("Toolbar"));
    ui_.Toolbar->setMovable(false);
    ui_.Toolbar->setIconSize(QSize(32, 32));
    ui_.Toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (const ToolbarButton& button : ToolbarButtons) {
        if (!button.key) {
            ui_.Toolbar->addSeparator();
            continue;
        }
        const QString key = QString::fromLatin1(button.key);
        QAction* action = ui_.Toolbar->addAction(key);
        action->setObjectName(key);
        action->setToolTip(QString::fromLatin1(button.toolTip));
        connect(action, &QAction::triggered, this, [this, key] { Toolbar_ButtonClick(key); });
    }
}

void frmMain::createControls() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 6, 8, 4);
    layout->setSpacing(6);

    // The filter band: module, user range and the retrieval's progress.
    auto* band = new QHBoxLayout;
    band->setSpacing(6);
    ui_.lblModule = new QLabel(QStringLiteral("&Module"), central);
    ui_.cmbModule = new QComboBox(central);
    ui_.cmbModule->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ui_.cmbModule->setMinimumContentsLength(8);
    ui_.lblModule->setBuddy(ui_.cmbModule);

    ui_.fecFromUser = new UserPicker(central);
    ui_.fecFromUser->setValue(QString());
    ui_.fecToUser = new UserPicker(central);
    ui_.fecToUser->setValue(QStringLiteral("ZZZZZZZZ"));
    auto* lblFromUser = new QLabel(QStringLiteral("F&rom user"), central);
    lblFromUser->setBuddy(ui_.fecFromUser);
    auto* lblToUser = new QLabel(QStringLiteral("&To user"), central);
    lblToUser->setBuddy(ui_.fecToUser);
    ui_.fecFromUser->setFieldName(QStringLiteral("From user"));
    ui_.fecToUser->setFieldName(QStringLiteral("To user"));

    ui_.prgUsers = makeProgressBar(central, QStringLiteral("Users"));
    ui_.prgModules = makeProgressBar(central, QStringLiteral("Modules"));
    ui_.prgResources = makeProgressBar(central, QStringLiteral("Resources"));

    band->addWidget(ui_.lblModule);
    band->addWidget(ui_.cmbModule);
    band->addSpacing(12);
    band->addWidget(lblFromUser);
    band->addWidget(ui_.fecFromUser);
    band->addSpacing(6);
    band->addWidget(lblToUser);
    band->addWidget(ui_.fecToUser);
    band->addStretch(1);
    bandStretch_ = band->itemAt(band->count() - 1);
    band->addWidget(ui_.prgUsers);
    band->addWidget(ui_.prgModules);
    band->addWidget(ui_.prgResources);
    layout->addLayout(band);

    // The grid above the output pane.
    // Sorting, the find bar, the frozen columns and copying are the grid's own.
    auto* grid = new SecurityGrid(central);
    ui_.dgSecurity = grid;
    ui_.dgSecurity->setAccessibleName(QStringLiteral("Security matrix"));
    ui_.dgSecurity->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui_.dgSecurity->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui_.dgSecurity->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_.dgSecurity->setAlternatingRowColors(true);
    // A large retrieval must not measure every row: fixed row heights only.
    QHeaderView* rows = ui_.dgSecurity->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(ui_.dgSecurity->fontMetrics().height() + 6);
    rows->hide(); // the "#" column numbers the rows
    ui_.dgSecurity->horizontalHeader()->setStretchLastSection(true);

    ui_.txtOutput = new QTextEdit(central);
    ui_.txtOutput->setAccessibleName(QStringLiteral("Output"));
    ui_.txtOutput->setReadOnly(true);
    ui_.txtOutput->setAcceptRichText(true);
    ui_.txtOutput->setLineWrapMode(QTextEdit::NoWrap);
    // A proportional face: the session log's labels and their tab counts are
    // made for Arial (Liberation Sans has its metrics) and half-inch tabs.
    QFont paneFont(QStringLiteral("Arial"));
    paneFont.setStyleHint(QFont::SansSerif);
    // Unhinted, the labels keep their design widths instead of widths rounded
    // to whole pixels, which can pull a label back across a tab stop.
    paneFont.setHintingPreference(QFont::PreferNoHinting);
    ui_.txtOutput->setFont(paneFont);
    // Tab stops every half inch: the labels of the session log line up their
    // ": " columns on them.
    ui_.txtOutput->setTabStopDistance(ui_.txtOutput->logicalDpiX() / 2.0);

    splitter_ = new QSplitter(Qt::Vertical, central);
    // The find bar stands above the grid, shown by Ctrl+F.
    auto* gridPane = new QWidget(central);
    auto* gridLayout = new QVBoxLayout(gridPane);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(4);
    gridLayout->addWidget(grid->findBar());
    gridLayout->addWidget(ui_.dgSecurity, 1);
    splitter_->addWidget(gridPane);
    // Panel 4 counts the rows of the last retrieval: empty before the first,
    // and kept while the grid is detached (during an export).
    connect(grid, &SecurityGrid::resourcesPanelChanged, this, [this](const QString& text) {
        if (securityModel_ && securityModel_->table())
            setPanel(4, text);
    });
    splitter_->addWidget(ui_.txtOutput);
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 2);
    splitter_->setChildrenCollapsible(false);
    layout->addWidget(splitter_, 1);

    setCentralWidget(central);
}

void frmMain::createStatusBar() {
    ui_.StatusBar = statusBar();
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        auto* label = new QLabel(ui_.StatusBar);
        label->setTextFormat(Qt::PlainText);
        if (i == 0) {
            // The activity gives way when the window is narrow; the totals
            // always get the width of their text.
            label->setMinimumWidth(80);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        } else {
            label->setMinimumWidth(120);
            label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        }
        panels_[i] = label;
        ui_.StatusBar->addWidget(label, i == 0 ? 1 : 0);
    }
    setPanel(1, Ready);
}

void frmMain::setPanel(int index, const QString& text) {
    if (index < 1 || index > static_cast<int>(panels_.size()))
        raiseError(err::SubscriptOutOfRange);
    const auto i = static_cast<std::size_t>(index - 1);
    if (panelTexts_[i] == text)
        return;
    panelTexts_[i] = text;
    // The tabs that line the totals up in the output pane would spread them
    // over the status bar: shown there as "Total Users: 25".
    static const QRegularExpression tabsBeforeColon(QStringLiteral("\\t+(?=: )"));
    static const QRegularExpression tabs(QStringLiteral("\\t+"));
    QString shown = text;
    shown.replace(tabsBeforeColon, QString()).replace(tabs, QStringLiteral(" "));
    panels_[i]->setText(shown);
}

QString frmMain::panel(int index) const {
    if (index < 1 || index > static_cast<int>(panels_.size()))
        raiseError(err::SubscriptOutOfRange);
    return panelTexts_[static_cast<std::size_t>(index - 1)];
}

void frmMain::setActivity(const QString& text) {
    setPanel(1, text);
    keepPainting();
}

// ---------------------------------------------------------------------------
// Creation, loading and activation

bool frmMain::sessionOpened() const {
    return modACCPAC::SessionOpened();
}

void frmMain::Form_Initialize() {
    Traced proc("frmMain.Form_Initialize");
    if (!proc.step([&] { modADO::CreateSecurity(); }) ||
        !proc.step([&] { modADO::CreateModules(); }) ||
        !proc.step([&] { modADO::CreateProfiles(); }) ||
        !proc.step([&] { modADO::CreateResources(); }) ||
        !proc.step([&] { setWindowTitle(program_info::productName()); }))
        return;
    if (!proc.step([&] {
            if (modACCPAC::connection().signonId == 0)
                security::retrieval::signOn();
        }))
        return;
    // Without a session the first activation reports it.
    if (!sessionOpened())
        return;
    if (!proc.step([&] {
            ui_.fecFromUser->setUserSource(pickerUsers);
            ui_.fecFromUser->setValue(QString());
        }) ||
        !proc.step([&] {
            ui_.fecToUser->setUserSource(pickerUsers);
            ui_.fecToUser->setValue(QStringLiteral("ZZZZZZZZ"));
        }))
        return;
    proc.step([&] {
        setWindowTitle(modACCPAC::connection().session.companyId() + QStringLiteral(" - ") +
                       windowTitle());
    });
}

void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (phase_ != Phase::Created)
        return;
    phase_ = Phase::Shown;
    Form_Load();
    // The first activation runs when the window is first shown, even where
    // no window manager ever activates it (a bare X server). Later ones come
    // only from the program's own modal windows (showModal): neither a
    // message box closing nor the user coming back from another application
    // is an activation.
    activateWindow();
    QTimer::singleShot(0, this, [this] { Form_Activate(); });
}

void frmMain::Form_Load() {
    Traced proc("frmMain.Form_Load");
    proc.step([&] {
        for (QAction* button : ui_.Toolbar->actions())
            if (!button->isSeparator())
                button->setIcon(ui_.ImageList.value(button->objectName()));
    });
}

void frmMain::closeEvent(QCloseEvent* event) {
    // A command or an activation still needs the window: the close box waits.
    if (phase_ == Phase::Busy || phase_ == Phase::Activating) {
        event->ignore();
        return;
    }
    phase_ = Phase::Ending;
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT ended(exitStatus_);
}

void frmMain::showModal(QDialog& window) {
    window.exec();
    Form_Activate();
}

void frmMain::endProgram(int status) {
    exitStatus_ = status;
    phase_ = Phase::Ending;
    close();
}

void frmMain::Form_Activate() {
    // The first display, and each return from a modal window of the program
    // while the window is shown; never in the middle of another activation.
    if (phase_ != Phase::Shown && phase_ != Phase::Idle && phase_ != Phase::Busy)
        return;
    if (!isVisible())
        return;
    const Phase after = phase_ == Phase::Shown ? Phase::Idle : phase_;
    phase_ = Phase::Activating;
    const auto restore = qScopeGuard([this, after] {
        if (phase_ == Phase::Activating)
            phase_ = after;
    });
    Traced proc("frmMain.Form_Activate");

    bool loaded = false;
    if (!proc.step([&] { loaded = Loaded(); }))
        return;
    if (!loaded) {
        endProgram(sessionOpened()                          ? ExitMissingRights
                   : modACCPAC::connection().session.busy() ? ExitDatabaseLocked
                                                            : ExitNoSession);
        return;
    }

    if (!activatedOnce_) {
        proc.step([&] {
            ui_.dgSecurity->setModel(nullptr); // an empty grid
        });
        proc.step([&] {
            ComboModuleSelector selector(ui_.cmbModule);
            modADO::ReadModules(selector);
        });
        proc.step([&] { ui_.cmbModule->setCurrentIndex(0); });
        proc.step([&] {
            if (!settings::isOn(settings::key::AutoUpdateCheck))
                return;
            setPanel(1, QStringLiteral("Checking for updates ..."));
            // Asks only when a later release exists; Yes opens the window.
            frmUpdates::OfferUpdate(this);
        });
        if (!proc.step([&] {
                if (settings::isOn(settings::key::ShowTipsAtStartup))
                    showTip();
            }))
            return;
        activatedOnce_ = true;
    }
    proc.step([&] {
        ProgramValues& values = program();
        if (values.startupTime.isEmpty() && values.stopWatch)
            values.startupTime = values.stopWatch->FormatElapsed();
    });
    proc.step([&] {
        setPanel(1, Ready);
        if (!isVisible())
            show();
    });
    proc.step(
        [&] { setPanel(2, QStringLiteral("Total Users\t\t\t: %1").arg(modADO::CountUsers())); });
    proc.step([&] {
        setPanel(3, QStringLiteral("Total Modules\t\t\t: %1").arg(modADO::CountModules()));
    });
    proc.step([&] { modLogging::LogHeader(*surface_); });
}

bool frmMain::Loaded() {
    Traced proc("frmMain.Loaded");
    bool result = false;
    int missing = 0;
    const bool goOn = proc.step([&] {
        if (sessionOpened())
            return;
        platform::Message message;
        message.title = QStringLiteral("Error");
        message.text =
            QStringLiteral("You must be logged into ACCPAC to use ") + program_info::productName();
        // A lock another program holds passes: the user is signed on, and
        // only has to try again.
        if (modACCPAC::connection().session.busy()) {
            message.text = QStringLiteral("The company database is locked by another program, so "
                                          "%1 cannot read it now. Try again in a moment.")
                               .arg(program_info::productName());
        }
        // A sign-on that is there but cannot be used says why.
        if (QFileInfo::exists(accpac::signon::recordPath())) {
            QString reason = modACCPAC::connection().session.lastError();
            if (!reason.isEmpty()) {
                reason[0] = reason[0].toUpper();
                message.text += QStringLiteral("\r\n\r\n") + reason;
            }
        }
        message.icon = platform::Icon::Critical;
        message.buttons = platform::Buttons::OK;
        platform::dialogs().ask(message);
        missing = -1;
    });
    if (!goOn || missing < 0)
        return false;
    if (!proc.step([&] { missing = security::retrieval::missingRights(); }))
        return false;
    if (missing == 0)
        return true;
    proc.step([&] {
        platform::Message message;
        message.title = QStringLiteral("Insufficient security access");
        message.text =
            security::retrieval::missingRightsMessages(missing).join(QStringLiteral("\r\n"));
        message.icon = platform::Icon::Critical;
        message.buttons = platform::Buttons::OK;
        platform::dialogs().ask(message);
        result = activatedOnce_;
    });
    return result;
}

// ---------------------------------------------------------------------------
// Commands

void frmMain::runCommand(const std::function<void()>& body) {
    if (phase_ != Phase::Created && phase_ != Phase::Idle)
        return;
    const Phase previous = phase_;
    phase_ = Phase::Busy;
    // A command that ends the window leaves it ending, not idle.
    const auto done = qScopeGuard([this, previous] {
        if (phase_ == Phase::Busy)
            phase_ = previous;
    });
    body();
}

void frmMain::runCommand(const char* traceName, const std::function<void(Traced&)>& body) {
    runCommand([&] {
        Traced proc(traceName);
        body(proc);
    });
}

void frmMain::Toolbar_ButtonClick(const QString& key) {
    Traced proc("frmMain.Toolbar_ButtonClick");
    static const QMap<QString, void (frmMain::*)()> commands = {
        {QStringLiteral("Filter"), &frmMain::mnuReset_Click},
        {QStringLiteral("User"), &frmMain::mnuUser_Click},
        {QStringLiteral("Group"), &frmMain::mnuGroup_Click},
        {QStringLiteral("Auth"), &frmMain::mnuAuth_Click},
        {QStringLiteral("Export"), &frmMain::mnuExport_Click},
        {QStringLiteral("Options"), &frmMain::mnuOptions_Click},
        {QStringLiteral("Logs"), &frmMain::mnuLogs_Click},
        {QStringLiteral("Close"), &frmMain::mnuClose_Click},
    };
    const auto command = commands.constFind(key);
    if (command == commands.constEnd())
        return;
    proc.step([&] { (this->*command.value())(); });
}

void frmMain::mnuReset_Click() {
    runCommand("frmMain.mnuReset_Click", [&](Traced& proc) {
        int answer = platform::No;
        if (!proc.step([&] {
                platform::Message message;
                message.title = QStringLiteral("Warning");
                message.text =
                    QStringLiteral("This could produce a large data set and could take a "
                                   "while to retrieve.\r\n\r\nAre you sure you wish to "
                                   "proceed?");
                message.icon = platform::Icon::Warning;
                message.buttons = platform::Buttons::YesNo;
                answer = platform::dialogs().ask(message);
            }))
            return;
        if (answer != platform::Yes)
            return;
        retrieveIntoGrid(proc);
    });
}

bool frmMain::retrieveIntoGrid(Traced& proc) {
    proc.step([&] {
        securityModel_->setTable(nullptr);
        ui_.dgSecurity->setModel(nullptr);
        shownMatrix_.reset();
    });
    bool complete = false;
    ShownMatrix read;
    proc.step([&] {
        read = {ui_.fecFromUser->value(), ui_.fecToUser->value(), ui_.cmbModule->currentText(),
                QDateTime::currentDateTimeUtc()};
        modErrorHandler::SetBusyPointer(true);
        sinceRepaint_.start();
        complete = modADO::FillSecurity(*surface_);
        modErrorHandler::SetBusyPointer(false);
    });
    // An aborted retrieval leaves the grid empty: part of a matrix is not shown.
    if (!complete || !proc.step([&] { bindSecurityGrid(); }))
        return false;
    shownMatrix_ = read;
    return true;
}

void frmMain::bindSecurityGrid() {
    const auto& columns = security::matrixColumns();
    securityModel_->setTable(&modADO::securityTable());
    for (std::size_t i = 0; i < columns.size(); ++i)
        securityModel_->setHeaderCaption(static_cast<int>(i), security::caption(columns[i].column));
    securityModel_->resetFromTable();
    ui_.dgSecurity->setModel(securityModel_);
    // Each column is as wide as its design width, or as its caption or its
    // widest value in the grid's own font when that is wider, so no ID is cut.
    // Names and descriptions stop growing at sixty characters.
    const MemoryTable& table = modADO::securityTable();
    const QFontMetrics cells = ui_.dgSecurity->fontMetrics();
    const QFontMetrics captions = ui_.dgSecurity->horizontalHeader()->fontMetrics();
    const int padding = 2 * ui_.dgSecurity->style()->pixelMetric(QStyle::PM_HeaderMargin) + 8;
    const int longest = cells.averageCharWidth() * 60;
    const int dpi = logicalDpiX();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int column = static_cast<int>(i);
        int width =
            std::max(columns[i].gridTwips * dpi / 1440,
                     captions.horizontalAdvance(security::caption(columns[i].column)) + padding);
        const QStringList values = table.field(column).type == MemoryTable::FieldType::Integer
                                       ? QStringList{QString::number(table.rowCount())}
                                       : table.distinctTexts(column);
        int widest = 0;
        for (const QString& value : values)
            widest = std::max(widest, cells.horizontalAdvance(value));
        width = std::max(width, std::min(widest + padding, longest));
        ui_.dgSecurity->setColumnWidth(column, width);
    }
}

void frmMain::showRetrievalBars(bool visible) {
    barValues_.fill(0);
    for (QProgressBar* bar : bars()) {
        bar->setValue(0);
        bar->setVisible(visible);
    }
    keepPainting();
}

void frmMain::setProgress(RetrievalHost::Bar bar, float percent) {
    barValues_[static_cast<std::size_t>(bar)] = static_cast<int>(percent);
    keepPainting();
}

std::array<QProgressBar*, 3> frmMain::bars() const {
    return {ui_.prgUsers, ui_.prgModules, ui_.prgResources};
}

void frmMain::keepPainting() {
    // A repaint every 50 ms keeps the window alive at a small cost; input
    // waits, so no other command can start in the middle of the work. The
    // bars take their values only here: a progress bar repaints itself at
    // once on every new value, which would cost a repaint per row.
    if (sinceRepaint_.isValid() && sinceRepaint_.elapsed() < 50)
        return;
    sinceRepaint_.start();
    const std::array<QProgressBar*, 3> all = bars();
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i]->setValue(barValues_[i]);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The maintenance screens are not among these: they open on their own first
// record without a row, and an administrator may need them before any Filter.
void frmMain::setRowCommandsEnabled(bool enabled) {
    for (QAction* command : {ui_.mnuExport, ui_.mnuExportShown, ui_.mnuPrint, ui_.mnuPrintPreview,
                             ui_.mnuKeepSnapshot, ui_.mnuCompare, ui_.mnuDuties})
        command->setEnabled(enabled);
    for (QAction* button : ui_.Toolbar->actions())
        if (button->objectName() == QLatin1String("Export"))
            button->setEnabled(enabled);
}

void frmMain::writeOutput(const QString& text) {
    pane_->insert(text);
}

void frmMain::logSummary() {
    modLogging::LogSummary(*surface_);
    showNewestOutput();
}

void frmMain::showNewestOutput() {
    // The pane writes through a cursor of its own; the box's cursor follows
    // it, so the box scrolls to what was just written.
    QTextCursor cursor = ui_.txtOutput->textCursor();
    cursor.setPosition(pane_->insertionPoint());
    ui_.txtOutput->setTextCursor(cursor);
    ui_.txtOutput->ensureCursorVisible();
}

void frmMain::mnuUser_Click() {
    openMaintenance("frmMain.mnuUser_Click", maintenanceScreens::Users);
}

void frmMain::mnuGroup_Click() {
    openMaintenance("frmMain.mnuGroup_Click", maintenanceScreens::Groups);
}

void frmMain::mnuAuth_Click() {
    openMaintenance("frmMain.mnuAuth_Click", maintenanceScreens::Authorisations);
}

void frmMain::openMaintenance(const char* traceName, const MaintenanceScreenKind& kind) {
    runCommand(traceName, [&](Traced& proc) {
        proc.step([&] {
            frmMaintenance window(kind, this);
            showModal(window);
        });
    });
}

void frmMain::mnuExport_Click() {
    runCommand([&] { exportWorkbook(); });
}

void frmMain::mnuExportShown_Click() {
    runCommand(
        [&] { exportWorkbook(static_cast<SecurityGrid*>(ui_.dgSecurity)->shownTableRows()); });
}

void frmMain::mnuPrint_Click() {
    printShownRows("frmMain.mnuPrint_Click", false);
}

void frmMain::mnuPrintPreview_Click() {
    printShownRows("frmMain.mnuPrintPreview_Click", true);
}

// The rows the grid shows, in its order, as the workbook's title block heads them.
void frmMain::printShownRows(const char* traceName, bool preview) {
    runCommand(traceName, [&](Traced& proc) {
        proc.step([&] {
            const std::vector<int> rows =
                static_cast<SecurityGrid*>(ui_.dgSecurity)->shownTableRows();
            const print::TitleBlock title = modExport::printTitle(
                {modACCPAC::connection().session.companyName(), ui_.fecFromUser->value(),
                 ui_.fecToUser->value(), ui_.cmbModule->currentText()},
                QDate::currentDate());
            if (preview)
                gridPrinting::preview(this, modADO::securityTable(), rows, title);
            else
                gridPrinting::print(this, modADO::securityTable(), rows, title);
        });
    });
}

void frmMain::exportWorkbook(std::optional<std::vector<int>> rows) {
    // Traced as "frmMain.mnuExport_Click" by the export itself.
    const auto& session = modACCPAC::connection().session;
    const modExport::Selection selection{session.companyName(),  ui_.fecFromUser->value(),
                                         ui_.fecToUser->value(), ui_.cmbModule->currentText(),
                                         session.companyId(),    session.userId()};
    modExport::ExportOptions options;
    options.folder = exportFolder();
    options.rows = std::move(rows);
    sinceRepaint_.start();
    modExport::ExportSecurity(*surface_, selection, options);
}

void frmMain::setGridAttached(bool attached) {
    if (attached) {
        bindSecurityGrid();
        return;
    }
    // The model lets go first, so the grid's emptying does not reach panel 4.
    securityModel_->setTable(nullptr);
    ui_.dgSecurity->setModel(nullptr);
}

void frmMain::showExportBar(bool visible) {
    ui_.prgUsers->setVisible(visible);
    if (!visible)
        restBar();
}

void frmMain::setExportBarWidth(int twips) {
    // The width asked for holds while the bar shows, and no further than the
    // room the filter band has beside the fields: a wider bar would reach past
    // the window's edge, where it cannot be seen.
    restBar();
    if (ui_.prgUsers->isHidden())
        return;
    centralWidget()->layout()->activate();
    const int room = ui_.prgUsers->width() + (bandStretch_ ? bandStretch_->geometry().width() : 0);
    const int wanted = twips * logicalDpiX() / 1440;
    ui_.prgUsers->setFixedWidth(std::max(captionWidth(*ui_.prgUsers), std::min(wanted, room)));
}

void frmMain::restBar() {
    ui_.prgUsers->setMinimumWidth(captionWidth(*ui_.prgUsers));
    ui_.prgUsers->setMaximumWidth(QWIDGETSIZE_MAX);
}

void frmMain::mnuLogs_Click() {
    runCommand("frmMain.mnuLogs_Click", [&](Traced& proc) {
        proc.step([&] {
            frmLogs logs(this, ui_.txtOutput->document()); // "Current" shows this pane
            showModal(logs);
        });
    });
}

void frmMain::mnuClose_Click() {
    runCommand("frmMain.mnuClose_Click", [&](Traced& proc) {
        proc.step([&] { modLogging::LogFooter(*surface_); });
        proc.step([&] {
            phase_ = Phase::Ending;
            close();
        });
    });
}

void frmMain::mnuOptions_Click() {
    runCommand("frmMain.mnuOptions_Click", [&](Traced& proc) {
        proc.step([&] {
            frmOptions options(this);
            showModal(options);
        });
    });
}

void frmMain::mnuContents_Click() {
    runCommand("frmMain.mnuContents_Click",
               [&](Traced& proc) { proc.step([&] { modHelp::ShowContents(); }); });
}

void frmMain::mnuSupport_Click() {
    runCommand("frmMain.mnuSupport_Click",
               [&](Traced& proc) { proc.step([&] { modHelp::ShowSupport(); }); });
}

void frmMain::mnuTip_Click() {
    runCommand([&] { showTip(); });
}

void frmMain::showTip() {
    Traced proc("frmMain.mnuTip_Click");
    proc.step([&] {
        frmTip tip(this);
        showModal(tip);
    });
}

void frmMain::mnuUpdates_Click() {
    runCommand("frmMain.mnuUpdates_Click", [&](Traced& proc) {
        proc.step([&] { setPanel(1, QStringLiteral("Checking for updates ...")); });
        proc.step([&] {
            frmUpdates updates(this);
            showModal(updates);
        });
        proc.step([&] { setPanel(1, Ready); });
    });
}

void frmMain::mnuAbout_Click() {
    runCommand("frmMain.mnuAbout_Click", [&](Traced& proc) {
        proc.step([&] {
            frmAbout about(this);
            showModal(about);
        });
    });
}
