/*
 * Hosts one maintenance screen in a dialog, described by a MaintenanceScreenKind: names, caption,
 * factory, data source and key fields. The constructor builds the screen through the kind's
 * factory and connects its open and close signals. When the screen opens, the handler puts the
 * company ID in front of the caption and, if the security table has rows, sets each key field of
 * the named data source from the current row, in order. Closing the screen clears the held data
 * source and accepts the dialog.
 */
#include "app/frm_maintenance.h"

#include "platform/accpac/screens/authorisations_screen.h"
#include "platform/accpac/screens/groups_screen.h"
#include "platform/accpac/screens/users_screen.h"
#include "security/accpac_connection.h"
#include "security/security_tables.h"
#include "spine/traced.h"

#include <QVBoxLayout>

namespace {

// One factory per screen class lets each kind hold a plain function pointer; the dialog passed as
// parent owns the new screen.
template <typename Screen>
accpac::MaintenanceScreen* make(const accpac::Session& session, QWidget* parent) {
    return new Screen(session, parent);
}

// The users and the authorisations take the user ID as stored; the groups'
// key goes in its order (application, version, group) with a blank resource
// for the group's own record.
constexpr ScreenKey UserKey[] = {{"USERID", "UserID", nullptr, false}};
// The keys are set in array order, and a failing step stops the rest; RESOURCEID has no column, so
// it always gets the fixed blank.
constexpr ScreenKey GroupKey[] = {{"PGMID", "AppID", nullptr, true},
                                  {"PGMVER", "AppVersion", nullptr, true},
                                  {"PROFILEID", "SecGrpID", nullptr, true},
                                  {"RESOURCEID", nullptr, " ", false}};

// The value with its leading and trailing blanks removed (blanks only).
QString trimBlanks(const QString& value) {
    // Only the space character counts: "  ADMIN " gives "ADMIN", and an all-blank value gives an
    // empty string once first meets end.
    qsizetype first = 0;
    qsizetype end = value.size();
    while (first < end && value[first] == QLatin1Char(' '))
        ++first;
    while (end > first && value[end - 1] == QLatin1Char(' '))
        --end;
    return value.mid(first, end - first);
}

// Takes the security table's current row; trimmed only when the key asks, so the group keys lose
// their padding while the user ID goes as stored.
QString keyValue(const ScreenKey& key) {
    if (!key.column)
        return QString::fromLatin1(key.value);
    const QString stored =
        modADO::securityTable().value(QString::fromLatin1(key.column)).toString();
    return key.trimmed ? trimBlanks(stored) : stored;
}

} // namespace

namespace maintenanceScreens {

extern const MaintenanceScreenKind Users = {
    "frmUser", "AccpacAS3000UICtrl", "Users", &make<accpac::UsersScreen>, "dsASUSER", UserKey};
extern const MaintenanceScreenKind Groups = {"frmGroup",        "AccpacAS2000UICtrl",
                                             "Security Groups", &make<accpac::GroupsScreen>,
                                             "dsCSSEC",         GroupKey};
extern const MaintenanceScreenKind Authorisations = {"frmAuth",
                                                     "AccpacAS1000UICtrl",
                                                     "User Authorisations",
                                                     &make<accpac::AuthorisationsScreen>,
                                                     "dsASUSER",
                                                     UserKey};

} // namespace maintenanceScreens

// kind is held by reference, so it has to outlive the dialog, as the maintenanceScreens constants
// do.
frmMaintenance::frmMaintenance(const MaintenanceScreenKind& kind, QWidget* parent)
    : QDialog(parent), kind_(kind), screen_(kind.create(modACCPAC::connection().session, this)) {
    setObjectName(QString::fromLatin1(kind.windowName));
    screen_->setObjectName(QString::fromLatin1(kind.screenName));
    setWindowTitle(QString::fromLatin1(kind.caption));
    // The screen fills the window, which takes the screen's size.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(screen_);
    setSizeGripEnabled(true);
    resize(sizeHint().expandedTo(screen_->minimumSize()));
    connect(screen_, &accpac::MaintenanceScreen::OnUIAppOpened, this,
            &frmMaintenance::onScreenOpened);
    connect(screen_, &accpac::MaintenanceScreen::OnUIAppClosed, this,
            &frmMaintenance::onScreenClosed);
}

frmMaintenance::~frmMaintenance() = default;

QString frmMaintenance::traceName(const char* event) const {
    return QStringLiteral("%1.%2_%3")
        .arg(QString::fromLatin1(kind_.windowName), QString::fromLatin1(kind_.screenName),
             QString::fromLatin1(event));
}

void frmMaintenance::onScreenOpened() {
    Traced proc(traceName("OnUIAppOpened"));
    if (!proc.step([&] {
            setWindowTitle(modACCPAC::connection().session.companyId() + QStringLiteral(" - ") +
                           windowTitle());
        }))
        return;
    bool empty = true;
    // An empty table has no row to take keys from, so the screen is left on its own first record.
    if (!proc.step([&] { empty = modADO::securityTable().rowCount() == 0; }) || empty)
        return;
    // The source is held in source_ from here until the screen closes; a null lookup skips the
    // positioning.
    if (!proc.step([&] {
            source_ = &screen_->dataSources().item(QString::fromLatin1(kind_.dataSource));
        }) ||
        source_ == nullptr)
        return;
    // A failed step returns at once, leaving the later keys unset.
    for (const ScreenKey& key : kind_.keys)
        if (!proc.step(
                [&] { source_->field(QString::fromLatin1(key.field)).setValue(keyValue(key)); }))
            return;
}

void frmMaintenance::onScreenClosed() {
    Traced proc(traceName("OnUIAppClosed"));
    proc.step([&] {
        // Cleared before done() so positionedSource() never hands out the source of a closed
        // screen.
        source_ = nullptr;
        done(QDialog::Accepted);
    });
}

// The dialog is not closed here: it is accepted only through onScreenClosed, so a screen that
// stays open keeps the dialog open too.
void frmMaintenance::reject() {
    screen_->closeScreen();
}
