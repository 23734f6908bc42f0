#pragma once

#include "platform/accpac/session.h"

// The program's ACCPAC connection: the sign-on ID, the session joined from the
// desktop's sign-on, and its company and view links. Lives for the whole run.
namespace modACCPAC {

struct Connection {
    int signonId = 0;
    accpac::SessionManager manager;
    accpac::Session session;
    accpac::DBLink companyLink; // active applications and the right checks
    accpac::DBLink viewLink;    // the views
};

Connection& connection();

// Joins the sign-on open on the desktop and opens both links when the
// session opens.
void ACCPAC_Login();

// Whether the session is opened.
bool SessionOpened();

// Forgets the session and its links (tests and a new sign-on).
void Reset();

// The signed-on company's database as the history and the evidence name it: a
// SQLite file's full path, or a server's address without any password. Two
// databases holding the same company ID are told apart by it.
QString companyDatabaseIdentity();

} // namespace modACCPAC
