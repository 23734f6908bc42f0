/*
 * Finds the history address from --history or, failing that, from the settings, which are read
 * once, and opens the store only on first use. exists lets commands that only read the history
 * skip a SQLite file that is not there. A settings read, an open of the store or a rules read that
 * fails ends the command through fail.
 */
#include "history_access.h"

#include "platform/accpac/database.h"
#include "platform/run_error.h"

#include <QFileInfo>

namespace report {

// Only a RunError is turned into the failure; it ends the command, so nothing after it returns.
QString settingOrFail(const std::function<QString()>& read) {
    try {
        return read();
    } catch (const RunError& error) {
        fail(QStringLiteral("the settings could not be read: %1")
                 .arg(terminalSafe(error.description())));
    }
}

QString HistoryAccess::address() {
    if (!given_.isEmpty())
        return given_;
    // The settings are read only once; a given address skips them.
    if (default_.isEmpty())
        default_ = settingOrFail([] { return history::HistoryStore::defaultAddress(); });
    return default_;
}

bool HistoryAccess::exists() {
    try {
        const accpac::DatabaseAddress parsed = accpac::DatabaseAddress::parse(address());
        // A postgresql address is taken to exist; for a file, only its presence on disk counts.
        return parsed.isPostgres() || QFileInfo::exists(parsed.path);
    } catch (const RunError&) {
        return true; // opening it says what is wrong
    }
}

QString HistoryAccess::display() {
    try {
        return accpac::DatabaseAddress::parse(address()).display();
    } catch (const RunError&) {
        return address();
    }
}

history::HistoryStore& HistoryAccess::store() {
    if (!store_) {
        try {
            // Opened on the first call and kept, so later calls share one connection.
            store_ = std::make_unique<history::HistoryStore>(address());
        } catch (const RunError& error) {
            fail(error.description());
        }
    }
    return *store_;
}

history::SodRules readRulesOrFail(const QString& rulesFile, const history::CompanyRights& rights,
                                  ConsoleDialogs& dialogs) {
    // keepReason is set only while the rules are read, so dialogs.reason holds the reason for the
    // message built below.
    dialogs.keepReason = true;
    const std::optional<history::SodRules> rules = history::ReadSodRules(rulesFile, rights);
    dialogs.keepReason = false;
    if (!rules)
        fail(dialogs.reason.contains(rulesFile)
                 ? terminalSafe(dialogs.reason)
                 : QStringLiteral("the rules file %1: %2")
                       .arg(rulesFile, dialogs.reason.isEmpty()
                                           ? QStringLiteral("it could not be read")
                                           : terminalSafe(dialogs.reason)),
             WrongArgument);
    for (const QString& warning : rules->warnings)
        errorStream() << "quorvane-report: warning: " << terminalSafe(warning) << Qt::endl;
    if (rules->rules.isEmpty())
        fail(QStringLiteral("the rules file %1 holds no usable rule").arg(rulesFile));
    return *rules;
}

} // namespace report
