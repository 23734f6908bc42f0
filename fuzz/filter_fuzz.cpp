// The view filter language: any text parsed against a view's fields. What
// parses must never put its values into the SQL text, must bind one value per
// placeholder, and must agree with itself on what a field is required to be,
// also when the terms a record is known to meet are not compared again.
#include "platform/accpac/filter.h"
#include "platform/run_error.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

const QStringList& fields() {
    static const QStringList names{QStringLiteral("PROFILEID"), QStringLiteral("PGMID"),
                                   QStringLiteral("PGMVER"), QStringLiteral("RESOURCEID")};
    return names;
}

// The values the filter names, to build records that meet its terms.
void collectValues(const accpac::Filter::Node& node, QStringList& values) {
    if (node.kind == accpac::Filter::Node::Kind::Term) {
        if (node.field < 0 || node.field >= fields().size())
            std::abort();
        values << node.value;
    }
    for (const auto& child : node.children)
        collectValues(child, values);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    accpac::Filter filter;
    try {
        filter = accpac::Filter::parse(text, fields(), QStringLiteral("AS0001"));
    } catch (const RunError&) {
        return 0;
    }

    std::vector<QString> bound;
    const QString sql = filter.toSql(fields(), QStringLiteral(" COLLATE BINARY"), bound);
    static const QRegularExpression sqlShape(QStringLiteral("^[A-Z() <>=?]*$"));
    if (!sqlShape.match(sql).hasMatch() || sql.count(QLatin1Char('?')) != qsizetype(bound.size()))
        std::abort();

    // Records holding the filter's own values (and empty ones), field by field.
    QStringList values{QString()};
    if (filter.root())
        collectValues(*filter.root(), values);
    for (qsizetype first = 0; first < std::min<qsizetype>(values.size(), 16); ++first) {
        QString record[4];
        for (int f = 0; f < 4; ++f)
            record[f] = values[(first + f) % values.size()];
        const bool matched = filter.matches(record);
        if (filter.isEmpty() && !matched)
            std::abort();
        std::vector<const QString*> holding;
        for (int f = 0; f < 4; ++f) {
            const QString* required = filter.requiredValue(f);
            if (matched && required && record[f] != *required)
                std::abort();
            if (required && record[f] == *required)
                holding.push_back(required);
        }
        // A record known to meet the required values matches alike whether
        // those terms are compared again or not.
        if (filter.matches(record, holding) != matched)
            std::abort();
    }
    return 0;
}
