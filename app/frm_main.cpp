#include "frm_main.h"

#include "diagnostics/output_pane.h"
#include "diagnostics/program_values.h"
#include "diagnostics/stopwatch.h"
#include "diagnostics/traced.h"
#include "platform/accpac/signon_record.h"
#include "platform/dialogs.h"
#include "platform/program_info.h"
#include "platform/run_error.h"
#include "security/accpac_connection.h"
#include "security/module_catalogue.h"
#include "security/security_tables.h"
#include "security/table_model.h"
#include "settings/server_addresses.h"
#include "settings/settings_keys.h"
#include "toolbar_images.h"
#include "user_picker.h"
#include "windows/frm_tip.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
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

QProgressBar* makeProgressBar(QWidget* parent, const QString& text) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setFormat(text);
    bar->setTextVisible(true);
    bar->setMinimumWidth(110);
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

QString missingRightsText(int missing) {
    const QString users = QStringLiteral("Security Access for Users is required!");
    const QString groups =
        QStringLiteral("Security Access for Security Groups and User Authorizations is required!");
    switch (missing) {
    case 1:
        return users;
    case 2:
        return groups;
    default:
        return users + QStringLiteral("\r\n") + groups;
    }
}

} // namespace

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    createMenus();
    createToolbar();
    createControls();
    createStatusBar();
    resize(1100, 720);
    setMinimumSize(760, 480);
    moduleSelector_ = std::make_unique<ComboModuleSelector>(cmbModule);
    // The session log and the error reports write into the output pane.
    pane_ = std::make_unique<OutputPane>(txtOutput->document());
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

    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuReset = entry(mnuFile, QStringLiteral("&Filter"), &frmMain::mnuReset_Click,
                     QKeySequence(Qt::CTRL | Qt::Key_R));
    mnuFile->addSeparator();
    mnuUser = entry(mnuFile, QStringLiteral("&User"), &frmMain::mnuUser_Click);
    mnuGroup = entry(mnuFile, QStringLiteral("&Group"), &frmMain::mnuGroup_Click);
    mnuAuth = entry(mnuFile, QStringLiteral("&Auth"), &frmMain::mnuAuth_Click);
    mnuFile->addSeparator();
    mnuExport = entry(mnuFile, QStringLiteral("&Export"), &frmMain::mnuExport_Click);
    mnuFile->addSeparator();
    mnuLogs = entry(mnuFile, QStringLiteral("&Logs"), &frmMain::mnuLogs_Click);
    mnuFile->addSeparator();
    mnuClose = entry(mnuFile, QStringLiteral("&Close"), &frmMain::mnuClose_Click);

    mnuSettings = menuBar()->addMenu(QStringLiteral("&Settings"));
    mnuOptions = entry(mnuSettings, QStringLiteral("&Options"), &frmMain::mnuOptions_Click);

    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuContents = entry(mnuHelp, QStringLiteral("&Contents"), &frmMain::mnuContents_Click,
                        QKeySequence(Qt::Key_F1));
    mnuHelp->addSeparator();
    mnuSupport = entry(mnuHelp, QStringLiteral("&Support"), &frmMain::mnuSupport_Click);
    mnuTip = entry(mnuHelp, QStringLiteral("&Tip of the Day"), &frmMain::mnuTip_Click);
    mnuHelp->addSeparator();
    mnuUpdates = entry(mnuHelp, QStringLiteral("Check for &Updates"), &frmMain::mnuUpdates_Click);
    mnuHelp->addSeparator();
    mnuAbout = entry(mnuHelp, QStringLiteral("&About"), &frmMain::mnuAbout_Click);
}

void frmMain::createToolbar() {
    ImageList = toolbarImages();

    Toolbar = addToolBar(QStringLiteral("Toolbar"));
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setMovable(false);
    Toolbar->setIconSize(QSize(32, 32));
    Toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (const ToolbarButton& button : ToolbarButtons) {
        if (!button.key) {
            Toolbar->addSeparator();
            continue;
        }
        const QString key = QString::fromLatin1(button.key);
        QAction* action = Toolbar->addAction(key);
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
    lblModule = new QLabel(QStringLiteral("&Module"), central);
    cmbModule = new QComboBox(central);
    cmbModule->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cmbModule->setMinimumContentsLength(8);
    lblModule->setBuddy(cmbModule);

    fecFromUser = new UserPicker(central);
    fecFromUser->setValue(QString());
    fecToUser = new UserPicker(central);
    fecToUser->setValue(QStringLiteral("ZZZZZZZZ"));
    auto* lblFromUser = new QLabel(QStringLiteral("&From user"), central);
    lblFromUser->setBuddy(fecFromUser);
    auto* lblToUser = new QLabel(QStringLiteral("&To user"), central);
    lblToUser->setBuddy(fecToUser);

    prgUsers = makeProgressBar(central, QStringLiteral("Users"));
    prgModules = makeProgressBar(central, QStringLiteral("Modules"));
    prgResources = makeProgressBar(central, QStringLiteral("Resources"));

    band->addWidget(lblModule);
    band->addWidget(cmbModule);
    band->addSpacing(12);
    band->addWidget(lblFromUser);
    band->addWidget(fecFromUser);
    band->addSpacing(6);
    band->addWidget(lblToUser);
    band->addWidget(fecToUser);
    band->addStretch(1);
    band->addWidget(prgUsers);
    band->addWidget(prgModules);
    band->addWidget(prgResources);
    layout->addLayout(band);

    // The grid above the output pane.
    dgSecurity = new QTableView(central);
    dgSecurity->setSelectionBehavior(QAbstractItemView::SelectRows);
    dgSecurity->setSelectionMode(QAbstractItemView::SingleSelection);
    dgSecurity->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dgSecurity->setAlternatingRowColors(true);
    // A large retrieval must not measure every row: fixed row heights only.
    QHeaderView* rows = dgSecurity->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(dgSecurity->fontMetrics().height() + 6);
    rows->hide(); // the "#" column numbers the rows
    dgSecurity->horizontalHeader()->setStretchLastSection(true);

    txtOutput = new QTextEdit(central);
    txtOutput->setReadOnly(true);
    txtOutput->setAcceptRichText(true);
    txtOutput->setLineWrapMode(QTextEdit::NoWrap);
    txtOutput->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    splitter_ = new QSplitter(Qt::Vertical, central);
    splitter_->addWidget(dgSecurity);
    splitter_->addWidget(txtOutput);
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 2);
    splitter_->setChildrenCollapsible(false);
    layout->addWidget(splitter_, 1);

    setCentralWidget(central);
}

void frmMain::createStatusBar() {
    StatusBar = statusBar();
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        auto* label = new QLabel(StatusBar);
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(i == 0 ? 240 : 170);
        panels_[i] = label;
        StatusBar->addWidget(label, i == 0 ? 1 : 0);
    }
    panels_[0]->setText(Ready);
}

void frmMain::setPanel(int index, const QString& text) {
    if (index < 1 || index > static_cast<int>(panels_.size()))
        raiseError(err::SubscriptOutOfRange);
    QLabel* label = panels_[static_cast<std::size_t>(index - 1)];
    if (label->text() != text)
        label->setText(text);
}

QString frmMain::panel(int index) const {
    if (index < 1 || index > static_cast<int>(panels_.size()))
        raiseError(err::SubscriptOutOfRange);
    return panels_[static_cast<std::size_t>(index - 1)]->text();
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
                modACCPAC::ACCPAC_Login();
        }))
        return;
    // Without a session the first activation reports it.
    if (!sessionOpened())
        return;
    if (!proc.step([&] {
            fecFromUser->setUserSource(pickerUsers);
            fecFromUser->setValue(QString());
        }) ||
        !proc.step([&] {
            fecToUser->setUserSource(pickerUsers);
            fecToUser->setValue(QStringLiteral("ZZZZZZZZ"));
        }))
        return;
    proc.step([&] {
        setWindowTitle(modACCPAC::connection().session.companyId() + QStringLiteral(" - ") +
                       windowTitle());
    });
}

void frmMain::showEvent(QShowEvent* event) {
    if (!formLoaded_) {
        formLoaded_ = true;
        Form_Load();
        // The first activation runs when the window is first shown, even where
        // no window manager ever activates it (a bare X server).
        activateWindow();
        QTimer::singleShot(0, this, [this] {
            if (!activatedOnce_ && !closingForGood_)
                Form_Activate();
        });
    }
    QMainWindow::showEvent(event);
}

void frmMain::Form_Load() {
    Traced proc("frmMain.Form_Load");
    proc.step([&] {
        for (QAction* button : Toolbar->actions())
            if (!button->isSeparator())
                button->setIcon(ImageList.value(button->objectName()));
    });
}

bool frmMain::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::WindowActivate)
        Form_Activate();
    return handled;
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (busy_) {
        event->ignore(); // the work in progress still needs the window
        return;
    }
    QMainWindow::closeEvent(event);
}

void frmMain::Form_Activate() {
    if (busy_)
        return;
    // A message box asked from here activates this window again when it
    // closes; that activation, whether it arrives inside the box's own event
    // loop or just after, is not a new one.
    if (closingForGood_ || inActivation_)
        return;
    if (ignoreNextActivation_) {
        ignoreNextActivation_ = false;
        return;
    }
    QScopedValueRollback<bool> activating(inActivation_, true);
    // A message box of the access checks takes the activation away; the
    // activation its closing brings back is not a new one. (Windows such as
    // the tip of the day do bring a new one: the totals are counted again.)
    messageAsked_ = false;
    const auto noteStolenActivation = qScopeGuard([this] {
        if (!closingForGood_ && messageAsked_ && QApplication::activeWindow() != this)
            ignoreNextActivation_ = true;
    });
    Traced proc("frmMain.Form_Activate");

    bool loaded = false;
    if (!proc.step([&] { loaded = Loaded(); }))
        return;
    if (!loaded) {
        closingForGood_ = true;
        proc.step([&] {
            hide();
            close();
        });
        return;
    }

    if (!activatedOnce_) {
        if (!proc.step([&] {
                dgSecurity->setModel(nullptr); // an empty grid
            }))
            return;
        if (!proc.step([&] {
                ComboModuleSelector selector(cmbModule);
                modADO::ReadModules(selector);
            }))
            return;
        if (!proc.step([&] { cmbModule->setCurrentIndex(0); }))
            return;
        // The start-up update check joins here with the update window.
        if (!proc.step([&] {
                if (settings::flagValue(settings::readOption(settings::ShowTipsAtStartup)) == 1)
                    mnuTip_Click();
            }))
            return;
        activatedOnce_ = true;
    }
    if (!proc.step([&] {
            ProgramValues& values = program();
            if (values.startupTime.isEmpty() && values.stopWatch)
                values.startupTime = values.stopWatch->FormatElapsed();
        }))
        return;
    if (!proc.step([&] {
            setPanel(1, Ready);
            if (!isVisible())
                show();
        }))
        return;
    if (!proc.step([&] {
            setPanel(2, QStringLiteral("Total Users\t\t\t: %1").arg(modADO::CountUsers()));
        }))
        return;
    if (!proc.step([&] {
            setPanel(3, QStringLiteral("Total Modules\t\t\t: %1").arg(modADO::CountModules()));
        }))
        return;
    proc.step([&] { modLogging::LogHeader(*this); });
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
        messageAsked_ = true;
        platform::dialogs().ask(message);
        missing = -1;
    });
    if (!goOn || missing < 0)
        return false;
    if (!proc.step([&] {
            const accpac::DBLink& company = modACCPAC::connection().companyLink;
            if (!company.checkRight(QStringLiteral("ASUSERS")))
                missing += 1;
            if (!company.checkRight(QStringLiteral("ASGROUPS")))
                missing += 2;
        }))
        return false;
    if (missing == 0)
        return true;
    proc.step([&] {
        platform::Message message;
        message.title = QStringLiteral("Insufficient security access");
        message.text = missingRightsText(missing);
        message.icon = platform::Icon::Critical;
        message.buttons = platform::Buttons::OK;
        messageAsked_ = true;
        platform::dialogs().ask(message);
        result = activatedOnce_;
    });
    return result;
}

// ---------------------------------------------------------------------------
// Commands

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
    Traced proc("frmMain.mnuReset_Click");
    int answer = platform::No;
    if (!proc.step([&] {
            platform::Message message;
            message.title = QStringLiteral("Warning");
            message.text = QStringLiteral("This could produce a large data set and could take a "
                                          "while to retrieve.\r\n\r\nAre you sure you wish to "
                                          "proceed?");
            message.icon = platform::Icon::Warning;
            message.buttons = platform::Buttons::YesNo;
            answer = platform::dialogs().ask(message);
        }))
        return;
    if (answer != platform::Yes)
        return;
    if (!proc.step([&] {
            dgSecurity->setModel(nullptr);
            securityModel_->setTable(nullptr);
        }))
        return;
    if (!proc.step([&] {
            QScopedValueRollback<bool> working(busy_, true);
            modErrorHandler::SetBusyPointer(true);
            sinceRepaint_.start();
            modADO::FillSecurity(*this);
            modErrorHandler::SetBusyPointer(false);
        }))
        return;
    proc.step([&] { bindSecurityGrid(); });
}

void frmMain::bindSecurityGrid() {
    struct Column {
        int twips;
        const char* caption;
    };
    static constexpr std::array<Column, 10> columns = {{{500, "#"},
                                                        {1000, "User ID"},
                                                        {1500, "User Name"},
                                                        {1000, "Group "},
                                                        {1500, "Group Name"},
                                                        {1000, "Module ID"},
                                                        {2050, "Module Name"},
                                                        {1000, "Version"},
                                                        {1500, "Resource ID"},
                                                        {3500, "Resource Name"}}};
    securityModel_->setTable(&modADO::securityTable());
    for (std::size_t i = 0; i < columns.size(); ++i)
        securityModel_->setHeaderCaption(static_cast<int>(i),
                                         QString::fromLatin1(columns[i].caption));
    securityModel_->resetFromTable();
    dgSecurity->setModel(securityModel_);
    const int dpi = logicalDpiX();
    for (std::size_t i = 0; i < columns.size(); ++i)
        dgSecurity->setColumnWidth(static_cast<int>(i), columns[i].twips * dpi / 1440);
}

QString frmMain::fromUser() const {
    return fecFromUser->value();
}

QString frmMain::toUser() const {
    return fecToUser->value();
}

const ModuleSelector& frmMain::moduleSelector() const {
    return *moduleSelector_;
}

void frmMain::setProgressVisible(bool visible) {
    for (QProgressBar* bar : {prgUsers, prgModules, prgResources}) {
        bar->setValue(0);
        bar->setVisible(visible);
    }
    keepPainting();
}

void frmMain::setProgress(Bar bar, float percent) {
    QProgressBar* target = bar == Bar::Users     ? prgUsers
                           : bar == Bar::Modules ? prgModules
                                                 : prgResources;
    const int value = static_cast<int>(percent);
    if (target->value() != value)
        target->setValue(value);
    keepPainting();
}

void frmMain::keepPainting() {
    // A repaint every 50 ms keeps the window alive at a small cost; input
    // waits, so no other command can start in the middle of the work.
    if (sinceRepaint_.isValid() && sinceRepaint_.elapsed() < 50)
        return;
    sinceRepaint_.start();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmMain::setRowCommandsEnabled(bool enabled) {
    for (QAction* command : {mnuUser, mnuGroup, mnuAuth, mnuExport})
        command->setEnabled(enabled);
    for (QAction* button : Toolbar->actions()) {
        const QString key = button->objectName();
        if (key == QLatin1String("User") || key == QLatin1String("Group") ||
            key == QLatin1String("Auth") || key == QLatin1String("Export"))
            button->setEnabled(enabled);
    }
}

void frmMain::appendOutput(const QString& text) {
    pane_->insert(text);
}

void frmMain::logSummary() {
    modLogging::LogSummary(*this);
}

void frmMain::setStatus(const QString& text) {
    setPanel(1, text);
}

OutputPane& frmMain::pane() {
    return *pane_;
}

AccpacFacts frmMain::accpac() const {
    const modACCPAC::Connection& c = modACCPAC::connection();
    AccpacFacts facts;
    facts.opened = c.session.isOpened();
    facts.signonId = c.signonId;
    if (!facts.opened)
        return facts;
    facts.companyName = c.session.companyName();
    facts.companyId = c.session.companyId();
    facts.userId = c.session.userId();
    facts.sessionDate = c.session.sessionDate();
    facts.version = c.session.appVersion();
    facts.productSeries = c.session.productSeries();
    facts.databaseSeries = c.session.databaseSeries();
    facts.programsPath = c.session.programsPath();
    facts.sharedDataPath = c.session.sharedDataPath();
    facts.remote = c.session.remoteConnection();
    facts.serverName = c.session.serverName();
    return facts;
}

void frmMain::mnuUser_Click() {
    Traced proc("frmMain.mnuUser_Click");
}

void frmMain::mnuGroup_Click() {
    Traced proc("frmMain.mnuGroup_Click");
}

void frmMain::mnuAuth_Click() {
    Traced proc("frmMain.mnuAuth_Click");
}

void frmMain::mnuExport_Click() {
    // Traced as "frmMain.mnuExport_Click" by the export itself.
    const modExport::Selection selection{modACCPAC::connection().session.companyName(),
                                         fecFromUser->value(), fecToUser->value(),
                                         cmbModule->currentText()};
    QScopedValueRollback<bool> working(busy_, true);
    sinceRepaint_.start();
    modExport::ExportSecurity(*this, selection);
}

void frmMain::setStatusText(const QString& text) {
    setPanel(1, text);
    keepPainting();
}

void frmMain::setGridAttached(bool attached) {
    if (attached) {
        bindSecurityGrid();
        return;
    }
    dgSecurity->setModel(nullptr);
    securityModel_->setTable(nullptr);
}

void frmMain::setBarVisible(bool visible) {
    prgUsers->setVisible(visible);
}

void frmMain::setBarWidth(int twips) {
    prgUsers->setFixedWidth(twips * logicalDpiX() / 1440);
}

void frmMain::setBarValue(float percent) {
    const int value = static_cast<int>(percent);
    if (prgUsers->value() != value)
        prgUsers->setValue(value);
    keepPainting();
}

void frmMain::insertOutput(const QString& text) {
    pane_->insert(text);
}

void frmMain::mnuLogs_Click() {
    Traced proc("frmMain.mnuLogs_Click");
}

void frmMain::mnuClose_Click() {
    Traced proc("frmMain.mnuClose_Click");
    if (!proc.step([&] { modLogging::LogFooter(*this); }))
        return;
    proc.step([&] { close(); });
}

void frmMain::mnuOptions_Click() {
    Traced proc("frmMain.mnuOptions_Click");
}

void frmMain::mnuContents_Click() {
    Traced proc("frmMain.mnuContents_Click");
    proc.step([&] {
        // The help page is named after the product, without blanks.
        QString page = program_info::productName();
        page.remove(QLatin1Char(' '));
        const QString path =
            program_info::programFolder() + QLatin1Char('/') + page + QStringLiteral(".html");
        if (!QFileInfo(path).isFile())
            raiseError(err::FileNotFound, QStringLiteral("Help file not found: %1").arg(path));
        platform::dialogs().open(QUrl::fromLocalFile(path));
    });
}

void frmMain::mnuSupport_Click() {
    Traced proc("frmMain.mnuSupport_Click");
    proc.step(
        [&] { platform::dialogs().open(settings::serverAddress(settings::Server::Support)); });
}

void frmMain::mnuTip_Click() {
    Traced proc("frmMain.mnuTip_Click");
    proc.step([&] {
        frmTip tip(this);
        tip.exec();
    });
}

void frmMain::mnuUpdates_Click() {
    Traced proc("frmMain.mnuUpdates_Click");
    if (!proc.step([&] { setPanel(1, QStringLiteral("Checking for updates ...")); }))
        return;
    // The update window is shown modally here.
    proc.step([&] { setPanel(1, Ready); });
}

void frmMain::mnuAbout_Click() {
    Traced proc("frmMain.mnuAbout_Click");
}
