#pragma once

#include <QString>

namespace modADO {

// The number of rows a retrieval for this user range and module ("All" or an
// application code) would give, counted by the company database in one
// statement, without reading a row: what a caller asks before work whose size
// has a limit. Needs the open session; a failure is a RunError.
qint64 CountMatrixRows(const QString& fromUser, const QString& toUser, const QString& module);

} // namespace modADO
