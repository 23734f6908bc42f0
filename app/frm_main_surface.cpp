/*
 * Answers the retrieval's, export's and session log's questions about the main window's user
 * range, module selector and company session. The widgets and the shared connection are read anew
 * on each call, so every answer shows the state at that moment.
 */
#include "app/frm_main_surface.h"

#include "app/user_picker.h"
#include "security/accpac_connection.h"

QString frmMain::Surface::fromUser() const {
    return window_.ui_.fecFromUser->value();
}

QString frmMain::Surface::toUser() const {
    return window_.ui_.fecToUser->value();
}

const ModuleSelector& frmMain::Surface::moduleSelector() const {
    return *window_.moduleSelector_;
}

AccpacFacts frmMain::Surface::accpac() const {
    const modACCPAC::Connection& c = modACCPAC::connection();
    AccpacFacts facts;
    facts.opened = c.session.isOpened();
    facts.signonId = c.signonId;
    // With no open session only opened and signonId are filled; the other facts keep their
    // defaults and the closed session is never asked for them.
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
