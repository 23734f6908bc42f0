#pragma once

#include "spine/traced.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <source_location>
#include <utility>

namespace modADO {

// The errors of one retrieval that the user chose to ignore. One broken
// catalogue entry fails every row of its application; asking about each of
// them would raise hundreds of dialogs (each with its error log and
// screenshot). Once the user has answered Ignore, later rows failing the same
// way (same procedure, error number and application) are skipped without
// asking, and counted for the summary.
class RetrievalSkips {
public:
    struct Skip {
        QString procedure;
        int number = 0;
        QString application;
        QString description; // of the error the user was asked about
        int rows = 0;        // rows left out, the one asked about included
    };

    // Runs addRow as a step of proc for a row of the application. Retry and
    // Abort work as for any step; an error already ignored in this retrieval
    // leaves the row out without asking.
    template <typename AddRow>
    void addRow(Traced& proc, const QString& application, AddRow&& addRow,
                std::source_location where = std::source_location::current()) {
        std::optional<Skip> asked;
        const bool goOn = proc.step(
            [&] {
                asked.reset();
                try {
                    addRow();
                } catch (const RunError& error) {
                    if (Skip* known = find(proc.name(), error.number(), application)) {
                        ++known->rows;
                        return;
                    }
                    asked = Skip{proc.name(), error.number(), application, error.description(), 1};
                    throw;
                }
            },
            where);
        // The step went on although its last try failed: the answer was Ignore.
        if (goOn && asked)
            skips_.push_back(std::move(*asked));
    }

    const QList<Skip>& skips() const { return skips_; }
    int skippedRows() const;

    // Two lines per ignored error for the output pane: "Rows Skipped" with
    // the count, the application and the error number, then the error's
    // description; nothing when no row was skipped.
    QString summaryLines() const;

private:
    Skip* find(const QString& procedure, int number, const QString& application);

    QList<Skip> skips_;
};

} // namespace modADO
