#pragma once

#include "platform/accpac/filter.h"
#include "platform/run_error.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace accpac {

class CompanyDatabase;
struct TableDef;

// A view over one table of the company database, named by its view ID
// ("AS0001" security groups, "AS0002" user authorisations, "AS0003" users,
// "AS0022" application resources). Opened by DBLink::openView().
//
// The view holds one record buffer: field values are read and set by name
// (any letter case). Records come in key order:
//
//   browse(filter, ascending)  starts a browse; the next fetch() yields the
//                              first matching record (in descending key order
//                              when ascending is false)
//   fetch()                    loads the next record; false when none is left
//   goTop()                    the first-record call: loads the first matching
//                              record but leaves the browse where it started,
//                              so the next fetch() still yields that record
//   filterCount(filter, flag)  counts the records matching filter; the browse
//                              and the buffer are untouched
//   read()                     loads the record whose key fields hold the
//                              values set; false when there is none
//
// Setting key fields positions the view: the next fetch() (or goTop()) starts
// again and yields the records whose leading key fields, up to the last key
// field set, equal the buffer's values (within the browse filter, if any).
// Without a browse and without key fields set, fetch() walks every record.
//
// Read-ahead: a search that fixes the first key field (an equality on it in
// the filter, or the first key field set) is served from a per-view cache of
// every record of that first-key value. A miss reads a batch of records from
// that value on in key order, so searches that follow in key order share one
// query. The cache lives as long as the view (open a new view to see changes
// made meanwhile); a caller done with a first-key value releases it.
//
// Every failure is a RunError: err::UnknownField, err::MalformedFilter,
// err::DatabaseFailure.
class View {
public:
    View();
    ~View();
    View(View&&) noexcept;
    View& operator=(View&&) noexcept;

    bool isOpen() const { return d_ != nullptr; }
    const QString& id() const;
    // The field names in schema order.
    const QStringList& fields() const;
    // The index of a field; throws err::UnknownField naming field and view.
    int fieldIndex(const QString& name) const;

    QString field(const QString& name) const;
    void setField(const QString& name, const QString& value);
    const QString& value(int index) const;
    void setValue(int index, const QString& value);

    void browse(const QString& filter, bool ascending = true);
    bool fetch();
    bool read();
    bool goTop();
    int filterCount(const QString& filter, int flag = 1);

    // On by default; off makes every search a query of its own.
    void setReadAhead(bool on);
    bool readAhead() const;
    // Drops the cached records of one first-key value: a caller that walks
    // the values in order keeps its memory flat.
    void releaseReadAhead(const QString& firstKey);

    // Opens a view on db; throws err::UnknownView for an ID that is not a view.
    static View open(std::shared_ptr<CompanyDatabase> db, const QString& viewId);

private:
    struct Impl;
    explicit View(std::unique_ptr<Impl> d);
    std::unique_ptr<Impl> d_;
};

} // namespace accpac
