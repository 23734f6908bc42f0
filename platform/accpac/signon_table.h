#pragma once

#include "platform/accpac/signon_record.h"

namespace accpac {

class CompanyDatabase;

// The sign-ons open on a company database: one row of its SIGNONS table each,
// holding the sign-on ID, the user, when the sign-on was made and the SHA-256
// hash of the token its record carries, bound to the record's user, session
// date and time of sign-on (a record whose facts were edited matches no row).
// The token itself is kept only in the record, so that neither a record
// written by hand nor one whose sign-on was ended is accepted, and reading the
// table gives nobody a usable token.
namespace signon {

// Opens a sign-on of record.userId on db: gives record a new sign-on ID and
// token and stores the token's hash. A company made before sign-ons were kept
// gets its SIGNONS table here. Throws RunError.
void openSignon(CompanyDatabase& db, SignonRecord& record);

// Whether record's token is that of an open sign-on of record.userId on db.
// Throws RunError on a database failure.
bool isLive(CompanyDatabase& db, const SignonRecord& record);

// Ends the sign-on of record on db; false when it was not open (a wrong token
// ends nothing). Throws RunError on a database failure.
bool closeSignon(CompanyDatabase& db, const SignonRecord& record);

} // namespace signon
} // namespace accpac
