#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace accpac {

class CompanyDatabase;

// What the maintenance screens share: the widths of the IDs and texts they
// write, the checks of an entry, one write transaction per change, and the
// company's applications.
namespace maintenance {

inline constexpr int UserIdWidth = 8;
inline constexpr int UserNameWidth = 60;
inline constexpr int ProfileIdWidth = 10;
inline constexpr int DescriptionWidth = 60;

// Throws err::InvalidEntry unless id is 1..width characters of A-Z and 0-9,
// starting with a letter. what names the entry in the message ("User ID").
void checkId(const QString& what, const QString& id, int width);
// Throws err::InvalidEntry when text is longer than width characters.
void checkText(const QString& what, const QString& text, int width);
// Throws err::InvalidEntry with text.
[[noreturn]] void reject(const QString& text);
// Throws err::RecordConflict with text and the advice to read the record again.
[[noreturn]] void conflict(const QString& text);

// One application version of the company (APPLICATIONS), as AS0001 and
// AS0022 key it.
struct Application {
    QString pgmId;
    QString pgmVer;
    bool operator==(const Application&) const = default;
};

// One change to the company database, written whole or not at all.
// On SQLite the write lock is taken at the start (BEGIN IMMEDIATE), so what is
// read inside is what the change is checked against; on PostgreSQL rows read
// with lockSuffix() stay locked until the end. Rolled back unless committed.
class WriteTransaction {
public:
    WriteTransaction(CompanyDatabase& db, QString context);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    // " FOR UPDATE" on PostgreSQL, empty on SQLite (already locked).
    QString lockSuffix() const;
    // " FOR SHARE" on PostgreSQL: the row may not change or go until the end.
    QString shareSuffix() const;
    // Runs sql with values bound; returns every row, each as its column values.
    QList<QStringList> rows(const QString& sql, const std::vector<QString>& values);
    // Runs a statement that returns nothing.
    void run(const QString& sql, const std::vector<QString>& values);
    void commit();

private:
    CompanyDatabase& db_;
    QString context_;
    bool open_ = false;
};

// Reads rows outside a transaction (the lists the screens show).
QList<QStringList> readRows(CompanyDatabase& db, const QString& sql,
                            const std::vector<QString>& values, const QString& context);

// The company's applications in their order, each version once.
QList<Application> applications(CompanyDatabase& db);

} // namespace maintenance
} // namespace accpac
