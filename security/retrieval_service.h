#pragma once

#include <QString>
#include <QStringList>

class ModuleSelector;

// The retrieval's way in, without a window: joining the sign-on open on the
// desktop, the tables the retrieval fills and the module catalogue. With
// modADO::FillSecurity it is the whole retrieval; the window, every command of
// quorvane-report and the benchmarks start it here, so that they meet a locked
// database or missing rights in the same way.
namespace security::retrieval {

// How long a company database another program holds locked is waited for
// before the sign-on gives up.
inline constexpr int CompanyLockWaitMs = 3000;

enum class SignOnOutcome { Opened, Locked, NoSignOn, MissingRights };

// The security rights the retrieval needs, as bits.
enum MissingRight { LacksUsers = 1, LacksGroups = 2 };

struct SignOnResult {
    SignOnOutcome outcome = SignOnOutcome::NoSignOn;
    QString reason;  // the session's own words, when it did not open
    int missing = 0; // MissingRight bits, when it opened
    bool opened() const { return outcome == SignOnOutcome::Opened; }
    // One line saying why the retrieval cannot run; empty when it can.
    QString message() const;
};

// Joins the desktop's sign-on unless a session is already open. While another
// program holds the company database locked, it tries again every 250 ms for at
// most waitMs. An opened session is then checked for the two rights.
SignOnResult signOn(int waitMs = CompanyLockWaitMs);

// The MissingRight bits of the open session.
int missingRights();
// What each missing right is called, one sentence a right.
QStringList missingRightsMessages(int missing);

// Creates the tables the retrieval fills and reads the module catalogue into
// modules. Run errors go through the dialogs, as in every procedure.
void prepare(ModuleSelector& modules);

} // namespace security::retrieval
