/*
 * Shows the user authorisations screen inside a dialog on the shared sign-on session. When the
 * screen reports it has opened, the handler prefixes the company ID. Then, if the security table
 * has rows, it sets the USERID field of the screen's dsASUSER source to the UserID of that table's
 * current row. Any step returning false ends the handler early. When the screen closes, the dialog
 * is accepted.
 */
#include "app/frm_auth.h"

#include "app/screen_host.h"
#include "platform/accpac/screens/authorisations_screen.h"
#include "security/accpac_connection.h"
#include "security/security_tables.h"
#include "spine/traced.h"

frmAuth::frmAuth(QWidget* parent)
    : QDialog(parent),
      AccpacAS1000UICtrl(new accpac::AuthorisationsScreen(modACCPAC::connection().session, this)) {
    setWindowTitle(QStringLiteral("User Authorisations"));
    screenHost::Embed(*this, *AccpacAS1000UICtrl);
    connect(AccpacAS1000UICtrl, &accpac::AuthorisationsScreen::OnUIAppOpened, this,
            &frmAuth::AccpacAS1000UICtrl_OnUIAppOpened);
    connect(AccpacAS1000UICtrl, &accpac::AuthorisationsScreen::OnUIAppClosed, this,
            &frmAuth::AccpacAS1000UICtrl_OnUIAppClosed);
}

frmAuth::~frmAuth() = default;

void frmAuth::AccpacAS1000UICtrl_OnUIAppOpened() {
    Traced proc("frmAuth.AccpacAS1000UICtrl_OnUIAppOpened");
    if (!proc.step([&] { screenHost::PrefixCompanyId(*this); }))
        return;
    bool empty = true;
    // With no rows there is no current user to read, so the screen keeps its own starting record.
    if (!proc.step([&] { empty = modADO::securityTable().rowCount() == 0; }) || empty)
        return;
    if (!proc.step([&] {
            dsASUSER = &AccpacAS1000UICtrl->dataSources().item(QStringLiteral("dsASUSER"));
        }) ||
        dsASUSER == nullptr)
        return;
    proc.step([&] {
        dsASUSER->field(QStringLiteral("USERID"))
            .setValue(modADO::securityTable().value(QStringLiteral("UserID")).toString());
    });
}

void frmAuth::AccpacAS1000UICtrl_OnUIAppClosed() {
    Traced proc("frmAuth.AccpacAS1000UICtrl_OnUIAppClosed");
    proc.step([&] {
        dsASUSER = nullptr;
        done(QDialog::Accepted);
    });
}

void frmAuth::reject() {
    // QDialog::reject is not called here; the dialog ends only when the screen reports it closed,
    // and that handler accepts it.
    AccpacAS1000UICtrl->closeScreen();
}
