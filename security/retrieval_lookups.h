#pragma once

#include <QHash>
#include <QString>
#include <utility>

class MemoryTable;

namespace modADO {

// What the rows of a retrieval take from the module, profile and resource
// tables: module names, group names and resource descriptions. Rows come in
// runs of the same module and group, so a name is looked up again only when
// its key changes, and each resource once per retrieval. The lookups match as
// the tables' filters would (the first matching row), but leave the tables
// alone; leaveFilters() then sets the filters that looking each row up by
// filter would have left behind.
class CatalogueLookups {
public:
    CatalogueLookups(MemoryTable& modules, MemoryTable& profiles, MemoryTable& resources);

    // The keys of the group record being resolved: the group record's
    // RESOURCEID, PGMID and PROFILEID and the authorisation's PGMID.
    void beginRecord(const QString& resourceId, const QString& groupPgmId,
                     const QString& groupProfileId, const QString& authPgmId);

    // The module name of the record's application; error 3021 when the module
    // table has no such module.
    const QString& moduleName();
    // The description of the record's group; error 3021 when the profile
    // table has no such group.
    const QString& groupName();
    // The description of the record's resource, or "Unknown Resource".
    const QString& resourceDescription();

    // Sets on the three tables the filters of the last record begun, as a
    // lookup by filter would have left them; nothing when no record was begun.
    // Never throws: a table that cannot take a filter has already failed
    // every lookup and said so.
    void leaveFilters();

private:
    MemoryTable& modules_;
    MemoryTable& profiles_;
    MemoryTable& resources_;

    QString resourceId_;
    QString groupPgmId_;
    QString groupProfileId_;
    QString authPgmId_;
    bool begun_ = false;

    QString modulePgmId_; // the key of moduleName_
    QString moduleName_;
    bool haveModule_ = false;
    QString profileId_; // with profilePgmId_, the key of groupName_
    QString profilePgmId_;
    QString groupName_;
    bool haveGroup_ = false;
    // By PGMID, then RESOURCEID; the application's own while its records come.
    QHash<QString, QHash<QString, QString>> descriptions_;
    QHash<QString, QString>* appDescriptions_ = nullptr;
    QString descriptionsPgmId_;
    const QString unknownResource_ = QStringLiteral("Unknown Resource");
};

} // namespace modADO
