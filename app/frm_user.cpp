/*
 * Hosts the users screen in a dialog, using screenHost for its layout and caption. When the screen
 * opens and the security table has rows, the dsASUSER data source is positioned on the current
 * row's UserID, passed as stored. When it closes, the data source pointer is cleared and the
 * dialog accepted.
 */
#include "app/frm_user.h"

#include "app/screen_host.h"
#include "platform/accpac/screens/users_screen.h"
#include "security/accpac_connection.h"
#include "security/security_tables.h"
#include "spine/traced.h"

frmUser::frmUser(QWidget* parent)
    : QDialog(parent),
      AccpacAS3000UICtrl(new accpac::UsersScreen(modACCPAC::connection().session, this)) {
    setWindowTitle(QStringLiteral("Users"));
    screenHost::Embed(*this, *AccpacAS3000UICtrl);
    connect(AccpacAS3000UICtrl, &accpac::UsersScreen::OnUIAppOpened, this,
            &frmUser::AccpacAS3000UICtrl_OnUIAppOpened);
    connect(AccpacAS3000UICtrl, &accpac::UsersScreen::OnUIAppClosed, this,
            &frmUser::AccpacAS3000UICtrl_OnUIAppClosed);
}

frmUser::~frmUser() = default;

void frmUser::AccpacAS3000UICtrl_OnUIAppOpened() {
    Traced proc("frmUser.AccpacAS3000UICtrl_OnUIAppOpened");
    if (!proc.step([&] { screenHost::PrefixCompanyId(*this); }))
        return;
    bool empty = true;
    if (!proc.step([&] { empty = modADO::securityTable().rowCount() == 0; }) || empty)
        return;
    // A lookup that fails or yields null leaves the screen on its own record.
    if (!proc.step([&] {
            dsASUSER = &AccpacAS3000UICtrl->dataSources().item(QStringLiteral("dsASUSER"));
        }) ||
        dsASUSER == nullptr)
        return;
    proc.step([&] {
        dsASUSER->field(QStringLiteral("USERID"))
            .setValue(modADO::securityTable().value(QStringLiteral("UserID")).toString());
    });
}

void frmUser::AccpacAS3000UICtrl_OnUIAppClosed() {
    Traced proc("frmUser.AccpacAS3000UICtrl_OnUIAppClosed");
    proc.step([&] {
        dsASUSER = nullptr;
        done(QDialog::Accepted);
    });
}

// Asks the screen to close instead of closing the dialog; the dialog ends only through the
// OnUIAppClosed handler.
void frmUser::reject() {
    AccpacAS3000UICtrl->closeScreen();
}
