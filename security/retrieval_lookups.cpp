/*
 * Resolves the module name, group name and resource description of each group record from the
 * three catalogue tables without moving those tables' filters. beginRecord stores the record's
 * keys, and each later lookup reads them. moduleName and groupName compare the keys with the key
 * of their cached answer and search their table only when it differs, raising error 3021 when no
 * row matches. Resource descriptions are cached per application for the object's lifetime,
 * including the "Unknown Resource" answer. leaveFilters, called after the last record, leaves each
 * table filtered as a per-row filter lookup would have.
 */
#include "security/retrieval_lookups.h"

#include "security/memory_table.h"
#include "security/module_catalogue.h"

namespace modADO {
namespace {

// Field positions in the catalogue tables.
constexpr int ModuleAppId = 0;
constexpr int ModuleAppName = 1;
constexpr int ProfileId = 0;
constexpr int ProfileAppId = 1;
constexpr int ProfileDescription = 2;
constexpr int ResourceId = 0;
constexpr int ResourceAppId = 1;
// Position 3, not 2, because the resource table's field 2 is AppVer.
constexpr int ResourceDescription = 3;

// A value inside single quotes of a table filter.
QString tableValue(const QString& value) {
    QString text = value;
    // Doubling quotes keeps the value inside one literal: O'Neil becomes 'O''Neil'.
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// No row for what was looked for is the recordset's error 3021, naming it.
[[noreturn]] void raiseNotFound(const QString& lookingFor) {
    raiseError(err::NoCurrentRecord,
               QStringLiteral("Either BOF or EOF is True, or the current record has been "
                              "deleted. Requested operation requires a current record. (%1)")
                   .arg(lookingFor));
}

} // namespace

CatalogueLookups::CatalogueLookups(MemoryTable& modules, MemoryTable& profiles,
                                   MemoryTable& resources)
    : modules_(modules), profiles_(profiles), resources_(resources) {}

void CatalogueLookups::beginRecord(const QString& resourceId, const QString& groupPgmId,
                                   const QString& groupProfileId, const QString& authPgmId) {
    // The resource changes from record to record, the rest with the group:
    // a compare costs less than a copy's reference counting.
    resourceId_ = resourceId;
    if (groupPgmId_ != groupPgmId)
        groupPgmId_ = groupPgmId;
    if (groupProfileId_ != groupProfileId)
        groupProfileId_ = groupProfileId;
    if (authPgmId_ != authPgmId)
        authPgmId_ = authPgmId;
    // Tells leaveFilters that the key fields hold a real record's keys.
    begun_ = true;
}

const QString& CatalogueLookups::moduleName() {
    if (haveModule_ && modulePgmId_ == groupPgmId_)
        return moduleName_;
    // Cleared before the search, so if the search raises or rowText fails, the next call searches
    // again rather than reusing a name cached under another key.
    haveModule_ = false;
    const int row = modules_.findRow({{ModuleAppId, groupPgmId_}});
    if (row < 0)
        raiseNotFound(ModuleNameLookup(groupPgmId_));
    moduleName_ = modules_.rowText(row, ModuleAppName);
    modulePgmId_ = groupPgmId_;
    haveModule_ = true;
    return moduleName_;
}

const QString& CatalogueLookups::groupName() {
    // The profile table is searched on both the group's PROFILEID and the authorisation's PGMID,
    // so the cached name counts only when both match.
    if (haveGroup_ && profileId_ == groupProfileId_ && profilePgmId_ == authPgmId_)
        return groupName_;
    haveGroup_ = false;
    const int row = profiles_.findRow({{ProfileId, groupProfileId_}, {ProfileAppId, authPgmId_}});
    if (row < 0)
        raiseNotFound(
            QStringLiteral("the security group %1 of %2").arg(groupProfileId_, authPgmId_));
    groupName_ = profiles_.rowText(row, ProfileDescription);
    profileId_ = groupProfileId_;
    profilePgmId_ = authPgmId_;
    haveGroup_ = true;
    return groupName_;
}

const QString& CatalogueLookups::resourceDescription() {
    // A resource ID is unique only within its application: look it up there.
    if (appDescriptions_ == nullptr || descriptionsPgmId_ != groupPgmId_) {
        appDescriptions_ = &descriptions_[groupPgmId_];
        descriptionsPgmId_ = groupPgmId_;
    }
    const auto known = appDescriptions_->constFind(resourceId_);
    if (known != appDescriptions_->cend())
        return *known;
    const int row = resources_.findRow({{ResourceId, resourceId_}, {ResourceAppId, groupPgmId_}});
    // A missing resource is cached as unknownResource_, so its table search also runs only once.
    // insert returns an iterator to the stored copy, so the returned reference points into the
    // cache.
    return *appDescriptions_->insert(
        resourceId_, row < 0 ? unknownResource_ : resources_.rowText(row, ResourceDescription));
}

void CatalogueLookups::leaveFilters() {
    // With no record begun, the tables keep whatever filters they already had.
    if (!begun_)
        return;
    try {
        // For resource R1 of application AP this gives ResourceID='R1' And AppID='AP'.
        resources_.setFilter(QStringLiteral("ResourceID=") + tableValue(resourceId_) +
                             QStringLiteral(" And AppID=") + tableValue(groupPgmId_));
        profiles_.setFilter(QStringLiteral("ProfileID=") + tableValue(groupProfileId_) +
                            QStringLiteral(" And AppID=") + tableValue(authPgmId_));
        modules_.setFilter(QStringLiteral("AppID=") + tableValue(groupPgmId_));
    } catch (const RunError&) {
    }
}

} // namespace modADO
