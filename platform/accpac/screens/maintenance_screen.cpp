/*
 * Builds the frame every maintenance screen shares: a body widget, a button row that ends in a
 * stretch and Close, and a status line below both. The constructor opens a connection of the
 * screen's own to the session's company database; if that fails it shows the reason and disables
 * the body. Buttons reach their commands through onClick, which drops clicks while a box raised by
 * ask is open. attempt turns a RunError into a status line plus a message box, and mayLeaveRecord
 * and closeScreen use ask and save to decide whether the shown record may be left. Static helpers
 * build ID edits and lists and trim key values.
 */
#include "platform/accpac/screens/maintenance_screen.h"

#include "platform/accpac/database.h"
#include "platform/dialogs.h"
#include "platform/run_error.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValidator>

namespace accpac {

namespace {

// Key fields take upper-case letters and digits only, as the company keeps them.
class UpperCaseIdValidator final : public QValidator {
public:
    using QValidator::QValidator;
    // Upper-cases the text in place before checking it, so a typed "alice" is kept as "ALICE". Any
    // other character, such as a blank, a hyphen or an accented letter, makes the whole input
    // Invalid, and the edit refuses that keystroke. Empty input passes the loop and is Acceptable.
    State validate(QString& input, int& /*pos*/) const override {
        input = input.toUpper();
        for (QChar c : input) {
            if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                  (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
                return Invalid;
        }
        return Acceptable;
    }
};

} // namespace

MaintenanceScreen::MaintenanceScreen(const Session& session, const QString& title, QWidget* parent)
    : QWidget(parent), session_(session), title_(title), body_(new QWidget(this)),
      buttons_(new QWidget(this)), status_(new QLabel(this)),
      close_(new QPushButton(QStringLiteral("&Close"), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(body_, 1);
    // The row starts with only the stretch and Close. addButton relies on these two staying the
    // last items.
    auto* row = new QHBoxLayout(buttons_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(close_);
    layout->addWidget(buttons_);
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status_);
    // Keeps Enter from pressing Close, so Enter is left to the button each screen makes default.
    close_->setAutoDefault(false);
    onClick(close_, [this] { closeScreen(); });

    // The screen keeps a connection of its own, as a second program would.
    try {
        // An unopened session is raised as a NotSignedOn run error so that it takes the same catch
        // path as a failed open. database_ then stays null and the body is disabled, with the
        // reason in the status line.
        if (!session_.isOpened())
            throw RunError(
                err::NotSignedOn,
                QStringLiteral("The ACCPAC session is not opened: %1").arg(session_.lastError()));
        database_ = CompanyDatabase::open(session_.database());
    } catch (const RunError& e) {
        setStatus(e.description());
        body_->setEnabled(false);
    }
}

MaintenanceScreen::~MaintenanceScreen() = default;

QString MaintenanceScreen::statusText() const {
    return status_->text();
}

void MaintenanceScreen::setStatus(const QString& text) {
    status_->setText(text);
}

void MaintenanceScreen::showReadOnly(const QString& right, const QString& what) {
    // Without a database the status line already holds the opening error, and returning here keeps
    // the read-only note from overwriting it.
    if (editable_ || !database_)
        return;
    setStatus(
        QStringLiteral("Read-only: you do not hold the right %1 to change %2.").arg(right, what));
}

QPushButton* MaintenanceScreen::addButton(const QString& text) {
    auto* button = new QPushButton(text, buttons_);
    // Enter saves (see setDefault in the screens); no other button takes it.
    button->setAutoDefault(false);
    auto* row = static_cast<QHBoxLayout*>(buttons_->layout());
    // Starting from stretch and Close, count() is 2 and the first button goes in at 0. A second
    // button goes in at 3 - 2 = 1, which is still ahead of the stretch, so buttons keep the order
    // they were added in.
    row->insertWidget(row->count() - 2, button); // before the stretch and Close
    return button;
}

void MaintenanceScreen::onClick(QAbstractButton* button, const std::function<void()>& command) {
    // command is captured by value, so the connection keeps its own copy after the caller's
    // argument is gone.
    connect(button, &QAbstractButton::clicked, this, [this, command] {
        if (boxesOpen_ == 0)
            command();
    });
}

int MaintenanceScreen::ask(const platform::Message& message) {
    // The count goes up before the box opens and the scope guard brings it down on every exit,
    // including an exception from the dialogs. onClick therefore drops clicks exactly while a box
    // is open, nested boxes included.
    ++boxesOpen_;
    const auto closed = qScopeGuard([this] { --boxesOpen_; });
    return platform::dialogs().ask(message);
}

bool MaintenanceScreen::attempt(const std::function<void()>& body) {
    try {
        // Cleared before body runs, so a success wipes out the number left by an earlier failure.
        lastError_ = 0;
        body();
        return true;
    } catch (const RunError& e) {
        lastError_ = e.number();
        setStatus(e.description());
        platform::Message message;
        message.title = title_;
        message.text = e.description();
        // Entry, conflict and permission errors are things the user can put right and get a
        // warning icon; every other number is shown as critical.
        message.icon = e.number() == err::InvalidEntry || e.number() == err::RecordConflict ||
                               e.number() == err::PermissionDenied
                           ? platform::Icon::Warning
                           : platform::Icon::Critical;
        message.buttons = platform::Buttons::OK;
        ask(message);
        return false;
    }
}

bool MaintenanceScreen::mayLeaveRecord() {
    if (!isDirty())
        return true;
    platform::Message message;
    message.title = title_;
    message.text = QStringLiteral("Save the changes to the record shown?");
    message.icon = platform::Icon::Question;
    message.buttons = platform::Buttons::YesNoCancel;
    // Yes passes on save()'s result, so a save that fails keeps the user on the record. Cancel,
    // and any other answer such as a box closed without choosing, also stays.
    switch (ask(message)) {
    case platform::Yes:
        return save();
    case platform::No:
        return true;
    default:
        return false;
    }
}

void MaintenanceScreen::closeScreen() {
    if (!mayLeaveRecord())
        return;
    Q_EMIT OnUIAppClosed();
}

void MaintenanceScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // opened_ makes OnUIAppOpened fire once per screen, not on every later show. The zero timer
    // delays the signal until control is back in the event loop after the show event.
    if (opened_)
        return;
    opened_ = true;
    // Raised once the window is on screen, as the screen has then opened.
    QTimer::singleShot(0, this, &MaintenanceScreen::OnUIAppOpened);
}

QLineEdit* MaintenanceScreen::idEdit(int width, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(width);
    edit->setValidator(new UpperCaseIdValidator(edit));
    // Sized for width + 2 of the wide letter W, so a key of the full permitted length fits without
    // scrolling.
    edit->setMinimumWidth(
        edit->fontMetrics().horizontalAdvance(QString(width + 2, QLatin1Char('W'))));
    return edit;
}

QTreeWidget* MaintenanceScreen::list(const QStringList& headers, QWidget* parent) {
    auto* tree = new QTreeWidget(parent);
    tree->setColumnCount(static_cast<int>(headers.size()));
    tree->setHeaderLabels(headers);
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->setAllColumnsShowFocus(true);
    tree->header()->setStretchLastSection(true);
    return tree;
}

// Looks only at top-level items and compares column 0 exactly, returning the first match.
QTreeWidgetItem* MaintenanceScreen::findItem(QTreeWidget* tree, const QString& text) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0) == text)
            return tree->topLevelItem(i);
    }
    return nullptr;
}

// Only trailing spaces are removed: "ALICE     " becomes "ALICE", leading blanks stay, and an
// all-blank value becomes empty.
QString MaintenanceScreen::keyValue(const QString& value) {
    qsizetype end = value.size();
    while (end > 0 && value[end - 1] == QLatin1Char(' '))
        --end;
    return value.left(end);
}

} // namespace accpac
