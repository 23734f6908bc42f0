#pragma once

#include "platform/accpac/database.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

namespace accpac::testing {

// The backends the view suite runs on: "sqlite" always, "postgresql" when
// QUORVANE_TEST_PG_URL names a server.
std::vector<std::string> backends();

// A fresh, empty company database with the schema, removed again at the end:
// a file in a temporary folder, or a schema of its own on the PostgreSQL server.
class ScratchCompany {
public:
    explicit ScratchCompany(const std::string& backend);
    ~ScratchCompany();

    const QString& address() const { return address_; }
    CompanyDatabase& db() { return *db_; }
    std::shared_ptr<CompanyDatabase> shared() { return db_; }

    void insert(const QString& table, const QList<QStringList>& rows);
    // A COMPANY row and the applications AS 62A, GL 65A, AR 65A (selector
    // "00") and GX 65A (selector "01"), in that order.
    void addCompany(const QString& companyId = QStringLiteral("SAMLTD"));

private:
    QTemporaryDir dir_;
    QString address_;
    QString schema_;
    std::shared_ptr<CompanyDatabase> db_;
};

} // namespace accpac::testing
