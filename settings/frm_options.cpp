/*
 * An options dialog. It builds a toolbar, groups of check boxes and text boxes, and a status
 * panel, then fills them from the settings store. Check boxes hold the stored states "0", "1" and
 * "2", and the grey state appears only for a stored "2". Saving first checks the two e-mail boxes,
 * then writes the values to the settings file in a fixed order and reports the outcome in the
 * status panel. The test-mail button checks the same boxes and sends a message using the box
 * contents directly, without saving anything. Each handler runs its work in Traced steps, so an
 * error in one step is handled without ending the whole procedure.
 */
#include "frm_options.h"

#include "email_address.h"
#include "ini_store.h"
#include "platform/dialogs.h"
#include "platform/keyed_toolbar.h"
#include "platform/mail.h"
#include "platform/program_info.h"
#include "platform/run_error.h"
#include "platform/window_icons.h"
#include "settings_keys.h"
#include "spine/traced.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QSysInfo>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The error a check box reports for a state it does not have.
constexpr int InvalidPropertyValue = 380;

// What the settings file can hold in one value: longer text would read back cut.
constexpr int LongestValue = 254;

// Check-box states as stored: 0 clear, 1 checked, 2 grey.
void showState(QCheckBox* box, int state) {
    // A state outside 0 to 2 raises error 380 with the box's object name, for example "Invalid
    // property value: 3 for chkTips"; that is why makeCheckBox names every box.
    if (state < 0 || state > 2)
        raiseError(
            InvalidPropertyValue,
            QStringLiteral("Invalid property value: %1 for %2").arg(state).arg(box->objectName()));
    // Only a stored "2" makes the box tristate, so a box loaded as 0 or 1 can never be clicked
    // into grey.
    box->setTristate(state == 2);
    box->setCheckState(state == 0   ? Qt::Unchecked
                       : state == 1 ? Qt::Checked
                                    : Qt::PartiallyChecked);
}

// Maps the box back to its stored form; the grey state, and any state the switch does not name, is
// stored as "2".
QString storedState(const QCheckBox* box) {
    switch (box->checkState()) {
    case Qt::Unchecked:
        return QStringLiteral("0");
    case Qt::Checked:
        return QStringLiteral("1");
    case Qt::PartiallyChecked:
        break;
    }
    return QStringLiteral("2");
}

QCheckBox* makeCheckBox(const QString& name, const QString& caption, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    // The grey state only shows a stored "2"; a click makes the box plain again.
    QObject::connect(box, &QCheckBox::clicked, box, [box] { box->setTristate(false); });
    return box;
}

QLineEdit* makeTextBox(const QString& name, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    // Text is capped at LongestValue, so nothing typed can be longer than the settings file reads
    // back whole.
    box->setMaxLength(LongestValue);
    box->setMinimumWidth(260);
    return box;
}

} // namespace

frmOptions::frmOptions(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Options"));
    setModal(true);
    // The controls must exist before Form_Load fills them.
    createControls();
    Form_Load();
}

QString frmOptions::savedText() {
    return QStringLiteral("Options saved!");
}

void frmOptions::createControls() {
    // The icons are looked up by each toolbar action's object name in Form_Load.
    ImageList = windowIcons();

    // The keys "Save" and "Close" are the strings Toolbar_ButtonClick compares. Close also answers
    // Escape, and Save answers Ctrl+S.
    Toolbar = newKeyedToolbar(this,
                              {{QStringLiteral("Save"),
                                QStringLiteral("Save the options"),
                                QKeySequence(Qt::CTRL | Qt::Key_S),
                                {}},
                               {QStringLiteral("Close"),
                                QStringLiteral("Close without saving"),
                                QKeySequence(Qt::ALT | Qt::Key_C),
                                {QKeySequence(Qt::Key_Escape)}}},
                              [this](const QString& key) { Toolbar_ButtonClick(key); });

    fraStartup = new QGroupBox(QStringLiteral("On Startup"), this);
    chkSplash = makeCheckBox(QStringLiteral("chkSplash"), QStringLiteral("Show &Splash Screen"),
                             fraStartup);
    chkTips = makeCheckBox(QStringLiteral("chkTips"), QStringLiteral("Show &Tip of the Day?"),
                           fraStartup);
    chkMaximised = makeCheckBox(QStringLiteral("chkMaximised"), QStringLiteral("Start Ma&ximised?"),
                                fraStartup);
    chkAutoUpdate = makeCheckBox(QStringLiteral("chkAutoUpdate"),
                                 QStringLiteral("Check for &Updates?"), fraStartup);
    auto* startup = new QVBoxLayout(fraStartup);
    for (QCheckBox* box : {chkSplash, chkTips, chkMaximised, chkAutoUpdate})
        startup->addWidget(box);

    fraExport = new QGroupBox(QStringLiteral("Export"), this);
    chkCsvBom = makeCheckBox(QStringLiteral("chkCsvBom"),
                             QStringLiteral("CSV files with a &byte-order mark"), fraExport);
    chkCsvBom->setToolTip(
        QStringLiteral("For spreadsheets opening a CSV file by double click: they then read its "
                       "accents right. Programs reading the files may want it off."));
    auto* exportBox = new QVBoxLayout(fraExport);
    exportBox->addWidget(chkCsvBom);

    fraSupport = new QGroupBox(QStringLiteral("Support"), this);
    lblEmail = new QLabel(QStringLiteral("&Email"), fraSupport);
    txtEmail = makeTextBox(QStringLiteral("txtEmail"), fraSupport);
    txtEmail->setPlaceholderText(QStringLiteral("support@example.com"));
    lblEmail->setBuddy(txtEmail);
    auto* support = new QFormLayout(fraSupport);
    support->addRow(lblEmail, txtEmail);

    fraMail = new QGroupBox(QStringLiteral("Mail"), this);
    lblMailServer = new QLabel(QStringLiteral("&Mail server"), fraMail);
    txtMailServer = makeTextBox(QStringLiteral("txtMailServer"), fraMail);
    txtMailServer->setPlaceholderText(QStringLiteral("smtp.example.com"));
    txtMailServer->setToolTip(
        QStringLiteral("The server that sends the logs to support; empty: no mail"));
    lblMailServer->setBuddy(txtMailServer);
    lblMailFrom = new QLabel(QStringLiteral("&From"), fraMail);
    txtMailFrom = makeTextBox(QStringLiteral("txtMailFrom"), fraMail);
    txtMailFrom->setToolTip(QStringLiteral("The sender address of the log e-mail"));
    lblMailFrom->setBuddy(txtMailFrom);
    cmdTestMail = new QPushButton(QStringLiteral("Sen&d test mail"), fraMail);
    // Without this, the button could become the dialog's default, and Enter in a text box would
    // send a test mail.
    cmdTestMail->setAutoDefault(false);
    cmdTestMail->setToolTip(
        QStringLiteral("Sends a short message through this server, before anything is saved"));
    connect(cmdTestMail, &QPushButton::clicked, this, &frmOptions::cmdTestMail_Click);
    auto* mail = new QFormLayout(fraMail);
    mail->addRow(lblMailServer, txtMailServer);
    mail->addRow(lblMailFrom, txtMailFrom);
    // The empty label puts the button under the text boxes, in the field column.
    mail->addRow(QString(), cmdTestMail);

    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    statusPanel_ = new QLabel(StatusBar);
    statusPanel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StatusBar->addWidget(statusPanel_, 1);

    auto* layout = new QVBoxLayout(this);
    // As the layout's menu bar, the toolbar sits above all the groups.
    layout->setMenuBar(Toolbar);
    layout->addWidget(fraStartup);
    layout->addWidget(fraExport);
    layout->addWidget(fraSupport);
    layout->addWidget(fraMail);
    layout->addStretch(1);
    layout->addWidget(StatusBar);
    setStatus(QStringLiteral("Ready"));
}

void frmOptions::Form_Load() {
    Traced proc("frmOptions.Form_Load");
    proc.step([&] {
        for (QAction* button : Toolbar->actions())
            button->setIcon(ImageList.value(button->objectName()));
    });
    // One step per box: an unreadable value leaves only its own box alone.
    const struct {
        // Holds the setting by reference, so it refers to the settings::key object itself.
        QCheckBox* box;
        const settings::Setting& setting;
    } flags[] = {
        {chkSplash, settings::key::SplashScreen},
        {chkTips, settings::key::ShowTipsAtStartup},
        {chkAutoUpdate, settings::key::AutoUpdateCheck},
        {chkMaximised, settings::key::StartMaximised},
        {chkCsvBom, settings::key::CsvBom},
    };
    for (const auto& flag : flags)
        proc.step([&] { showState(flag.box, settings::flagState(flag.setting)); });
    proc.step([&] { txtEmail->setText(settings::read(settings::key::SupportEmail)); });
    // Both mail values are read in one step, so an error reading the server also leaves the sender
    // box unfilled.
    proc.step([&] {
        txtMailServer->setText(settings::read(settings::key::MailServer));
        txtMailFrom->setText(settings::read(settings::key::MailFrom));
    });
}

bool frmOptions::SaveMe() {
    Traced proc("frmOptions.SaveMe");
    // Stays false when an address is refused or the step fails, and the status is then left as it
    // was.
    bool saved = false;
    proc.step([&] {
        if (!addressesAcceptable())
            return;
        saved = writeSettings();
        // On failure the status names the settings file, so the user can see which file could not
        // be written.
        setStatus(saved ? savedText()
                        : QStringLiteral("Options NOT saved! The settings file could not be "
                                         "written: ") +
                              settings::settingsFile());
    });
    return saved;
}

// Checks the support address first, then the sender. At the first problem it shows one warning,
// such as: The support e-mail address "bob" is not a valid e-mail address: it has no "@". It then
// selects that box's text and returns false. Empty boxes pass.
bool frmOptions::addressesAcceptable() {
    const struct {
        QLineEdit* box;
        QString what;
    } addresses[] = {
        {txtEmail, QStringLiteral("The support e-mail address")},
        {txtMailFrom, QStringLiteral("The sender address of the mail settings")},
    };
    for (const auto& address : addresses) {
        const QString problem = settings::emailAddressProblem(address.box->text());
        if (problem.isEmpty())
            continue;
        platform::dialogs().ask(
            {QStringLiteral("Options"),
             QStringLiteral("%1 \"%2\" is not a valid e-mail address: %3.\n\n"
                            "Nothing was saved. Correct the address, or empty the box, "
                            "and save again.")
                 .arg(address.what, address.box->text(), problem),
             platform::Icon::Warning, platform::Buttons::OK});
        address.box->setFocus();
        address.box->selectAll();
        return false;
    }
    return true;
}

// Writes in the order the window has always used; stops at the first value the
// file refuses (the store has reported it), as the others would fail alike.
bool frmOptions::writeSettings() {
    // Read once, so every write goes to the same file.
    const QString file = settings::settingsFile();
    const struct {
        const settings::Setting& setting;
        QString value;
    } options[] = {
        {settings::key::SplashScreen, storedState(chkSplash)},
        {settings::key::ShowTipsAtStartup, storedState(chkTips)},
        {settings::key::AutoUpdateCheck, storedState(chkAutoUpdate)},
        {settings::key::StartMaximised, storedState(chkMaximised)},
        {settings::key::SupportEmail, txtEmail->text()},
        {settings::key::CsvBom, storedState(chkCsvBom)},
    };
    // A refused write ends the save; values written before it stay in the file.
    for (const auto& option : options)
        if (!settings::write(option.setting, option.value, file))
            return false;

    // The mail section is optional: its keys are written only when they change,
    // so that saving never adds an empty section.
    const struct {
        const settings::Setting& setting;
        QString value;
    } mail[] = {
        {settings::key::MailServer, txtMailServer->text()},
        {settings::key::MailFrom, txtMailFrom->text()},
    };
    // These run only after every value above has been written.
    for (const auto& entry : mail) {
        if (!settings::writeIfChanged(entry.setting, entry.value, file))
            return false;
    }
    return true;
}

void frmOptions::cmdTestMail_Click() {
    Traced proc("frmOptions.cmdTestMail_Click");
    // Checked before any step, so a refused address changes neither the status nor the message.
    if (!addressesAcceptable())
        return;
    platform::mail::Message message;
    QString server;
    // step returns false when its work raised an error, and then nothing is sent.
    if (!proc.step([&] {
            server = platform::mail::serverUrl(txtMailServer->text());
            message.from = txtMailFrom->text().trimmed();
            // With no sender given, it uses the USER environment variable and the host name, such
            // as "user@host" when USER is unset.
            if (message.from.isEmpty())
                message.from = qEnvironmentVariable("USER", QStringLiteral("user")) +
                               QLatin1Char('@') + QSysInfo::machineHostName();
            message.to = txtEmail->text().trimmed();
            // With no support address, the test mail goes to the sender itself.
            if (message.to.isEmpty())
                message.to = message.from;
            message.subject = program_info::productName() + QStringLiteral(" - Test Mail");
            // Each value is HTML-escaped, because it is placed inside the HTML body.
            message.htmlBody =
                QStringLiteral("<p>This message was sent from the options of %1 on %2 to try "
                               "the mail server %3.</p>")
                    .arg(program_info::productName().toHtmlEscaped(),
                         QSysInfo::machineHostName().toHtmlEscaped(), server.toHtmlEscaped());
            // The status is set before the send step runs.
            setStatus(QStringLiteral("Sending a test mail through %1 ...").arg(server));
        }))
        return;
    // If sending fails, the status goes back to "Ready"; if it succeeds, it names the recipient.
    if (!proc.step([&] { platform::mail::send(server, message, testMailTimeoutMs); })) {
        setStatus(QStringLiteral("Ready"));
        return;
    }
    setStatus(QStringLiteral("Test mail sent to ") + message.to);
}

void frmOptions::Toolbar_ButtonClick(const QString& key) {
    Traced proc("frmOptions.Toolbar_ButtonClick");
    proc.step([&] {
        // Any other key is ignored.
        if (key == QLatin1String("Save"))
            SaveMe();
        else if (key == QLatin1String("Close"))
            close();
    });
}

QString frmOptions::statusText() const {
    return statusPanel_->text();
}

void frmOptions::setStatus(const QString& text) {
    statusPanel_->setText(text);
    // The tooltip repeats the text, so a message cut off in the panel can still be read in full.
    statusPanel_->setToolTip(text);
}
