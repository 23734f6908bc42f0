// Applying a review to a small signed-on company: only the rows marked Revoke
// go; an application cut short after the company changed stays pending, takes
// no import, and is finished by the next run with what it really did; a
// review of another company database is refused.

#include "history/review_campaign.h"
#include "platform/accpac/auth_maintenance.h"
#include "platform/run_error.h"
#include "security/accpac_connection.h"
#include "security/testing/signed_on_company.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace history;

namespace {

const QString Gl = QStringLiteral("GL");
const QString Clerk = QStringLiteral("CLERK");

// Alice, Bob and Carol each hold GL's CLERK group; the review offers the
// three, and the reviewer revokes Alice's, keeps Bob's and leaves Carol's.
class ReviewApply : public ::testing::Test {
protected:
    void SetUp() override {
        company.insert(QStringLiteral("AS0001"),
                       {{Gl, QStringLiteral("65A"), Clerk, QString(), QStringLiteral("Clerks")},
                        {Gl, QStringLiteral("65A"), Clerk, QStringLiteral("GLPOST"), QString()}});
        company.insert(QStringLiteral("AS0002"), {{QStringLiteral("ALICE"), Gl, Clerk},
                                                  {QStringLiteral("BOB"), Gl, Clerk},
                                                  {QStringLiteral("CAROL"), Gl, Clerk}});
        company.signOn(QStringLiteral("CAROL"));
        modACCPAC::ACCPAC_Login();
        ASSERT_TRUE(modACCPAC::SessionOpened());
        address = dir.filePath(QStringLiteral("history.sqlite"));
        history = std::make_unique<HistoryStore>(address);
        reviews = std::make_unique<ReviewStore>(*history);

        ReviewInfo info;
        info.companyId = QStringLiteral("SAMLTD");
        info.companyDatabase = modACCPAC::companyDatabaseIdentity();
        info.module = QStringLiteral("All");
        QList<ReviewRow> rows;
        for (const char* user : {"ALICE", "BOB", "CAROL"})
            rows << ReviewRow{QString::fromLatin1(user), QString(), Gl, QString(), Clerk,
                              QStringLiteral("Clerks"),  1};
        id = reviews->start(info, rows);
        importDecisions({{1, Decision::Revoke, QStringLiteral("left")},
                         {2, Decision::Keep, {}},
                         {3, Decision::None, QStringLiteral("ask her")}});
    }

    qint64 importDecisions(const QList<ReviewDecision>& decisions) {
        ReviewImport import;
        import.reviewer = QStringLiteral("Head of Finance");
        import.fileSha256 = QString(64, QLatin1Char('a'));
        return reviews->recordImport(id, import, decisions);
    }

    accpac::AuthMaintenance maintenance() {
        return accpac::AuthMaintenance(modACCPAC::connection().viewLink.database(),
                                       QStringLiteral("CAROL"));
    }
    bool holds(const char* user) {
        return maintenance()
            .authorisations(QString::fromLatin1(user))
            .contains(accpac::Authorisation{Gl, Clerk});
    }
    ReviewInfo current() { return *reviews->find(id); }

    // Numbered snapshots, as the history would give them.
    std::function<SnapshotInfo()> snapshots(const std::function<void(int)>& onEach = {}) {
        return [this, onEach] {
            SnapshotInfo info;
            info.id = ++snapshotsKept;
            if (onEach)
                onEach(int(info.id));
            return info;
        };
    }

    security::testing::SignedOnCompany company;
    QTemporaryDir dir;
    QString address;
    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<ReviewStore> reviews;
    qint64 id = 0;
    qint64 snapshotsKept = 0;
};

// Another program's import, on a connection of its own in a thread of its own;
// empty when it was recorded, else why it was refused.
QString importElsewhere(const QString& address, qint64 reviewId) {
    QString refused;
    std::thread other([&] {
        try {
            HistoryStore store(address);
            ReviewImport import;
            import.fileSha256 = QString(64, QLatin1Char('b'));
            ReviewStore(store).recordImport(reviewId, import, {{2, Decision::Revoke, {}}});
        } catch (const RunError& error) {
            refused = error.description();
        }
    });
    other.join();
    return refused;
}

} // namespace

TEST_F(ReviewApply, OnlyRowsMarkedRevokeAreRemoved) {
    accpac::AuthMaintenance m = maintenance();
    const AppliedReview applied = applyReview(*reviews, current(), m, snapshots());
    EXPECT_EQ(applied.removed, 1);
    EXPECT_EQ(applied.alreadyGone, 0);
    EXPECT_FALSE(holds("ALICE"));
    EXPECT_TRUE(holds("BOB")) << "a row marked Keep was removed";
    EXPECT_TRUE(holds("CAROL")) << "a row with no decision was removed";
    const QList<DecidedRow> decided = reviews->decidedRows(id);
    EXPECT_EQ(decided[0].outcome, QStringLiteral("Removed"));
    EXPECT_TRUE(decided[1].outcome.isEmpty());
    EXPECT_TRUE(decided[2].outcome.isEmpty());
}

// While the company is being changed (here: after the removal, before the
// snapshot after) the application is pending: an import from another program
// is refused, and the review reports the decisions that were applied.
TEST_F(ReviewApply, ImportDuringTheApplicationIsRefused) {
    QString refused;
    accpac::AuthMaintenance m = maintenance();
    applyReview(*reviews, current(), m, snapshots([&](int n) {
        if (n == 2)
            refused = importElsewhere(address, id);
    }));
    EXPECT_TRUE(refused.contains(QStringLiteral("is being applied"))) << refused.toStdString();
    const ReviewInfo review = current();
    ASSERT_TRUE(review.applied);
    EXPECT_FALSE(review.pending);
    EXPECT_EQ(review.applied->importId, review.lastImport->id);
    EXPECT_EQ(review.kept, 1);
    EXPECT_EQ(reviews->decidedRows(id)[1].decision, Decision::Keep);
    EXPECT_TRUE(holds("BOB"));
    // Once applied, still none.
    EXPECT_FALSE(importElsewhere(address, id).isEmpty());
}

// Decisions imported after the apply read the review are not applied
// unseen: nothing is removed.
TEST_F(ReviewApply, NewerDecisionsStopTheApplication) {
    const ReviewInfo asRead = current();
    importDecisions({{2, Decision::Revoke, {}}});
    accpac::AuthMaintenance m = maintenance();
    EXPECT_THROW(applyReview(*reviews, asRead, m, snapshots()), RunError);
    EXPECT_TRUE(holds("ALICE") && holds("BOB"));
    EXPECT_FALSE(current().pending);
}

// Cut short after the company's change was committed: the next run finishes
// the application with the real outcome and the snapshot kept before.
TEST_F(ReviewApply, ApplicationCutShortIsFinishedByTheNextRun) {
    const qint64 decisions = current().lastImport->id;
    {
        accpac::AuthMaintenance m = maintenance();
        EXPECT_THROW(applyReview(*reviews, current(), m, snapshots([](int n) {
                         if (n == 2)
                             throw std::runtime_error("killed");
                     })),
                     std::runtime_error);
    }
    EXPECT_FALSE(holds("ALICE"));
    ReviewInfo review = current();
    EXPECT_FALSE(review.applied);
    ASSERT_TRUE(review.pending);
    EXPECT_EQ(review.pending->beforeSnapshot, 1);
    EXPECT_EQ(review.pending->importId, decisions);
    EXPECT_FALSE(importElsewhere(address, id).isEmpty());
    EXPECT_EQ(current().lastImport->id, decisions);

    accpac::AuthMaintenance m = maintenance();
    const AppliedReview finished = applyReview(*reviews, review, m, snapshots());
    ASSERT_TRUE(finished.finished);
    EXPECT_EQ(finished.removed, 1);
    EXPECT_EQ(finished.alreadyGone, 0);
    review = current();
    ASSERT_TRUE(review.applied);
    EXPECT_FALSE(review.pending);
    EXPECT_EQ(review.applied->beforeSnapshot, 1);
    EXPECT_EQ(review.applied->afterSnapshot, 3);
    EXPECT_EQ(review.applied->importId, decisions);
    EXPECT_EQ(reviews->decidedRows(id)[0].outcome, QStringLiteral("Removed"));
    EXPECT_TRUE(holds("BOB") && holds("CAROL"));
}

// A review applies to the database it was started on; one started by an
// earlier version, which recorded none, to any database of its company.
TEST_F(ReviewApply, ReviewOfAnotherDatabaseIsRefused) {
    struct Case {
        const char* name;
        QString companyId;
        QString database;
        bool applies;
        QString says; // in the refusal
    };
    const QString here = modACCPAC::companyDatabaseIdentity();
    EXPECT_EQ(here, company.databasePath());
    const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
    const Case cases[] = {
        {"the same database", QStringLiteral("SAMLTD"), here, true, {}},
        {"no database recorded", QStringLiteral("SAMLTD"), QString(), true, {}},
        {"a copy elsewhere", QStringLiteral("SAMLTD"), copy, false, copy},
        {"another company", QStringLiteral("OTHER"), here, false, QStringLiteral("OTHER")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReviewInfo review = current();
        review.companyId = c.companyId;
        review.companyDatabase = c.database;
        if (c.applies) {
            EXPECT_NO_THROW(requireReviewedCompany(review));
            continue;
        }
        try {
            requireReviewedCompany(review);
            ADD_FAILURE() << "applies";
        } catch (const RunError& error) {
            EXPECT_TRUE(error.description().contains(c.says)) << error.description().toStdString();
        }
    }
}
