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
    enum class Read {
        AsItComes,
        // Everything from the catalogue to the last row is read in one read
        // transaction, so that what is written together was true together.
        // Another program's writes wait until endRead() (or the end).
        OneConsistentRead,
    };

    LiveCompany(ConsoleDialogs& dialogs, const QString& from, const QString& to,
                const QString& module, Read read = Read::AsItComes);
    ~LiveCompany();
    LiveCompany(const LiveCompany&) = delete;
    LiveCompany& operator=(const LiveCompany&) = delete;

    // Ends the read transaction, if there is one.
    void endRead();

    ConsoleHost& host() { return host_; }
    const QString& module() const { return modules_.current; }
    // What --module takes: "All" and the active applications' codes.
    const QStringList& modules() const { return modules_.items; }

    // Resolves the matrix into sink, or into the security table.
    void fill(security::MatrixSink& sink);
    void fill();

private:
    void failOnErrors() const;

    ConsoleDialogs& dialogs_;
    ModuleChoices modules_;
    ConsoleHost host_;
    bool reading_ = false;
};

} // namespace report
