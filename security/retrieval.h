#pragma once

#include <QString>

class ModuleSelector;
namespace security {
class MatrixSink;
}

// What the retrieval needs of the window that runs it: the user range and the
// module, three progress bars, the status line, the four commands that need
// rows, and the output pane. frmMain implements it; quorvane-report and the
// benchmark run the retrieval without a window.
class RetrievalHost {
public:
    enum class Bar { Users, Modules, Resources };

    virtual ~RetrievalHost() = default;

    virtual QString fromUser() const = 0;
    virtual QString toUser() const = 0;
    virtual const ModuleSelector& moduleSelector() const = 0;

    virtual void setProgressVisible(bool visible) = 0;
    // percent on a 0 to 100 scale; called for every row, so keep it cheap.
    virtual void setProgress(Bar bar, float percent) = 0;
    // Status-bar panels 1 to 4; panel 1 changes with every user and module.
    virtual void setPanel(int index, const QString& text) = 0;
    virtual QString panel(int index) const = 0;
    // The User, Group, Auth and Export commands.
    virtual void setRowCommandsEnabled(bool enabled) = 0;
    // Inserts text at the output pane's insertion point.
    virtual void appendOutput(const QString& text) = 0;
    // Closes the retrieval's block of the session log.
    virtual void logSummary() = 0;
};

namespace modADO {

// Resolves the security matrix for the host's user range and module into the
// security table: one row per user (but ADMIN), module, authorised security
// group and granted resource, then the summary lines. Errors the user ignores
// leave their rows out; the summary counts them. False when the user answered
// Abort: the security table is then left empty, not holding part of a matrix.
bool FillSecurity(RetrievalHost& host);
// The same retrieval with its rows going to sink instead; the security table
// stays as it is unless sink is a TableSink of it.
bool FillSecurity(RetrievalHost& host, security::MatrixSink& sink);

// The ACCPAC filters of the retrieval; quotes in the values are doubled.
QString AuthorisationFilter(const QString& userId, const QString& programId);
QString GroupFilter(const QString& programId, const QString& version, const QString& profileId);

} // namespace modADO
