#pragma once

#include "history/history_store.h"
#include "history/sod_rules.h"
#include "report_console.h"

#include <functional>
#include <memory>

// What the commands that use the audit history share: the history named by
// --history or the settings, opened once and only when needed, and the duty
// rules file read so that a rule that cannot be read ends the command.
namespace report {

class HistoryAccess {
public:
    explicit HistoryAccess(QString given) : given_(std::move(given)) {}

    QString address();
    // False when the history is a SQLite file that is not there yet: what
    // only reads the history must not create one.
    bool exists();
    QString display();
    history::HistoryStore& store();

private:
    QString given_;
    QString default_;
    std::unique_ptr<history::HistoryStore> store_;
};

// A setting; a settings file that cannot be read (a folder, no rights) ends the
// command rather than leaving the setting empty.
QString settingOrFail(const std::function<QString()>& read);

// The rules of rulesFile checked against what the company has. A rule that
// cannot be read is a wrong argument: checking without it would report fewer
// conflicts than there are. Warnings are printed.
history::SodRules readRulesOrFail(const QString& rulesFile, const history::CompanyRights& rights,
                                  ConsoleDialogs& dialogs);

} // namespace report
