/*
 * Stores the fields of a screen's named data sources. Setting a field's value stores it and then
 * passes the field's name and value to the owning source's positioner. Data sources and fields are
 * found by name in any letter case, and a name with no match throws RunError.
 */
#include "platform/accpac/data_source.h"

#include "platform/run_error.h"

namespace accpac {

void DataSourceField::setValue(const QString& value) {
    value_ = value;
    // The positioner may be empty; in that case setting a value only stores it.
    if (owner_.positioner_)
        owner_.positioner_(name_, value_);
}

DataSource::DataSource(QString name, const QStringList& fieldNames, Positioner positioner)
    : name_(std::move(name)), positioner_(std::move(positioner)) {
    // Each field is made with new because its constructor is private to DataSource, which is its
    // friend.
    for (const QString& field : fieldNames)
        fields_.push_back(std::unique_ptr<DataSourceField>(new DataSourceField(*this, field)));
}

QStringList DataSource::fieldNames() const {
    QStringList names;
    for (const auto& f : fields_)
        names << f->name();
    return names;
}

DataSourceField& DataSource::field(const QString& name) {
    for (const auto& f : fields_) {
        if (f->name().compare(name, Qt::CaseInsensitive) == 0)
            return *f;
    }
    throw RunError(err::UnknownField,
                   QStringLiteral("The data source %1 has no field \"%2\"").arg(name_, name));
}

DataSource& DataSources::item(const QString& name) {
    for (const auto& s : sources_) {
        if (s->name().compare(name, Qt::CaseInsensitive) == 0)
            return *s;
    }
    throw RunError(err::UnknownDataSource,
                   QStringLiteral("The screen has no data source \"%1\"").arg(name));
}

} // namespace accpac
