#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace accpac {

class DataSource;

// One field of a screen's data source. Setting its value positions the
// screen that owns the data source, as typing a key into the screen would.
class DataSourceField {
public:
    const QString& name() const { return name_; }
    const QString& value() const { return value_; }
    void setValue(const QString& value);

private:
    friend class DataSource;
    DataSourceField(DataSource& owner, QString name) : owner_(owner), name_(std::move(name)) {}

    DataSource& owner_;
    QString name_;
    QString value_;
};

// A named data source of a maintenance screen ("dsASUSER", "dsCSSEC") with
// its key fields. Fields are found by name, in any letter case.
class DataSource {
public:
    // Called after a field's value was set, with the field's name and value.
    using Positioner = std::function<void(const QString& field, const QString& value)>;

    DataSource(QString name, const QStringList& fieldNames, Positioner positioner);
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    const QString& name() const { return name_; }
    QStringList fieldNames() const;
    // The field of that name; err::UnknownField naming field and data source.
    DataSourceField& field(const QString& name);

private:
    friend class DataSourceField;
    QString name_;
    std::vector<std::unique_ptr<DataSourceField>> fields_;
    Positioner positioner_;
};

// The data sources of one screen, by name.
class DataSources {
public:
    void add(std::unique_ptr<DataSource> source) { sources_.push_back(std::move(source)); }
    // The data source of that name (any letter case); err::UnknownDataSource.
    DataSource& item(const QString& name);

private:
    std::vector<std::unique_ptr<DataSource>> sources_;
};

} // namespace accpac
