#pragma once

#include "platform/run_error.h"

// Run-error numbers of the ERP stand-in. Every failure of the component is a
// RunError with one of these numbers (or a standard one such as 9 for an
// application index out of range) and a description that names what failed.
namespace err {
// The company database could not be opened or a statement on it failed:
// missing or corrupt file, unreachable server.
// (err::DatabaseFailure = 35760 in platform/run_error.h.)
inline constexpr int MalformedFilter = 35761;    // a browse or count filter does not parse
inline constexpr int UnknownField = 35762;       // a field name the view does not have
inline constexpr int NotSignedOn = 35763;        // a call that needs an opened session
inline constexpr int UnknownView = 35764;        // a view ID that is not a view of the company
inline constexpr int NotACompany = 35765;        // the database holds no company (tables or row)
inline constexpr int BadDatabaseAddress = 35766; // a database address that is neither path nor URL
inline constexpr int DatabaseLocked = 35767;     // another program holds a lock: try again later
} // namespace err

// Errors of the maintenance screens and their edit logic.
namespace err {
inline constexpr int InvalidEntry = 35767;      // an entry fails its check; nothing was written
inline constexpr int RecordConflict = 35768;    // the record changed since it was read
inline constexpr int GroupInUse = 35769;        // a group that authorisations still need
inline constexpr int UnknownDataSource = 35770; // a data source a screen does not have
} // namespace err
