#pragma once

#include "report_console.h"
#include "security/module_catalogue.h"

namespace security {
class MatrixSink;
}

namespace report {

// Signs on once for the command through the retrieval's way in, and returns
// the company ID. A lock that outlasts the wait, no usable sign-on and missing
// rights end every command alike: status 5, 3 or 4, with the same words.
QString signOnOrFail();

// The signed-on company's matrix for one selection of users and module: the
// tables and the catalogue are prepared and the module chosen when it is made;
// each step that fails ends the command.
class LiveCompany {
public:
    LiveCompany(ConsoleDialogs& dialogs, const QString& from, const QString& to,
                const QString& module);

    ConsoleHost& host() { return host_; }
    const QString& module() const { return modules_.current; }

    // Resolves the matrix into sink, or into the security table.
    void fill(security::MatrixSink& sink);
    void fill();

private:
    void failOnErrors() const;

    ConsoleDialogs& dialogs_;
    ModuleChoices modules_;
    ConsoleHost host_;
};

} // namespace report
