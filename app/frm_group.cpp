/*
 * Shows the security groups screen inside a dialog on the shared sign-on session. Once the screen
 * has opened and the security table has rows, the handler writes the current row's application,
 * version and group, trimmed of blanks, into the dsCSSEC key fields. It then sets the resource to
 * a single space. Each write is a traced step, and the first one returning false stops the rest.
 * When the screen closes, the dialog is accepted.
 */
#include "app/frm_group.h"

#include "app/screen_host.h"
#include "platform/accpac/screens/groups_screen.h"
#include "security/accpac_connection.h"
#include "security/security_tables.h"
#include "spine/traced.h"

frmGroup::frmGroup(QWidget* parent)
    : QDialog(parent),
      AccpacAS2000UICtrl(new accpac::GroupsScreen(modACCPAC::connection().session, this)) {
    setWindowTitle(QStringLiteral("Security Groups"));
    screenHost::Embed(*this, *AccpacAS2000UICtrl);
    connect(AccpacAS2000UICtrl, &accpac::GroupsScreen::OnUIAppOpened, this,
            &frmGroup::AccpacAS2000UICtrl_OnUIAppOpened);
    connect(AccpacAS2000UICtrl, &accpac::GroupsScreen::OnUIAppClosed, this,
            &frmGroup::AccpacAS2000UICtrl_OnUIAppClosed);
}

frmGroup::~frmGroup() = default;

void frmGroup::AccpacAS2000UICtrl_OnUIAppOpened() {
    Traced proc("frmGroup.AccpacAS2000UICtrl_OnUIAppOpened");
    if (!proc.step([&] { screenHost::PrefixCompanyId(*this); }))
        return;
    bool empty = true;
    // An empty table has no current row, so the screen keeps its own starting record.
    if (!proc.step([&] { empty = modADO::securityTable().rowCount() == 0; }) || empty)
        return;
    if (!proc.step([&] {
            dsCSSEC = &AccpacAS2000UICtrl->dataSources().item(QStringLiteral("dsCSSEC"));
        }) ||
        dsCSSEC == nullptr)
        return;
    // The key in its order: application, version, group, and a blank resource
    // for the group's own record.
    const auto set = [&](const char* field, const char* column) {
        // Returns the step's result so the chain below stops at the first failed field, leaving
        // the later key fields unset.
        return proc.step([&] {
            dsCSSEC->field(QString::fromLatin1(field))
                .setValue(screenHost::TrimBlanks(
                    modADO::securityTable().value(QString::fromLatin1(column)).toString()));
        });
    };
    if (!set("PGMID", "AppID") || !set("PGMVER", "AppVersion") || !set("PROFILEID", "SecGrpID"))
        return;
    proc.step([&] { dsCSSEC->field(QStringLiteral("RESOURCEID")).setValue(QStringLiteral(" ")); });
}

void frmGroup::AccpacAS2000UICtrl_OnUIAppClosed() {
    Traced proc("frmGroup.AccpacAS2000UICtrl_OnUIAppClosed");
    proc.step([&] {
        // The source is dropped before done() ends the modal exec, so the pointer is not held past
        // the screen's close.
        dsCSSEC = nullptr;
        done(QDialog::Accepted);
    });
}

void frmGroup::reject() {
    // QDialog::reject is not called; the dialog ends only through the screen's close handler.
    AccpacAS2000UICtrl->closeScreen();
}
