// Audit > Access review over the sample company: a review started from the
// Filter's range, a filled CSV imported (and a changed one refused), Apply
// answered No and then Yes, checked against the company's own table and the
// grid the main window shows afterwards.
#include "app/frm_access_review.h"
#include "app/tests/signed_on_window.h"
#include "platform/accpac/database.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTreeWidget>
#include <functional>

namespace {

using namespace Qt::StringLiterals;

// Adds to the signed-on main window fixture a reader of the company's authorisation table and a
// driver for the modal review window.
class AccessReviewTest : public SignedOnMainTest {
protected:
    // Lists each row of AS0002 as "USERID PGMID PROFILEID", ordered by all three fields, so two
    // calls compare equal only when the table holds the same rows; finish releases the query
    // before its next run.
    QStringList authorisations() {
        QSqlQuery& q = company.db().run(
            QStringLiteral("SELECT USERID, PGMID, PROFILEID FROM AS0002 ORDER BY 1, 2, 3"), {},
            QStringLiteral("test"));
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + u' ' + q.value(1).toString() + u' ' +
                       q.value(2).toString();
        q.finish();
        return out;
    }

    // Runs the menu command and, while its modal window is open, script on it.
    void withReviewWindow(frmMain& window, const std::function<void(frmAccessReview&)>& script) {
        bool ran = false;
        // The menu command blocks in the review window's modal loop, so only a timer firing inside
        // that loop reaches the window; ran keeps the script to one pass, and close ends the loop
        // so that trigger returns.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* review = qobject_cast<frmAccessReview*>(QApplication::activeModalWidget());
            if (!review || ran)
                return;
            ran = true;
            script(*review);
            review->close();
        });
        poll.start(20);
        frmMain::Testing::controls(window).mnuAccessReview->trigger();
        // Fails when the timer never found the review window as the active modal widget.
        EXPECT_TRUE(ran) << "the access review window did not open";
    }

    static QString column(const frmAccessReview& review, int c) {
        // The text of column c in the list's first row, or empty when the list has no rows.
        return review.list()->topLevelItemCount() > 0 ? review.list()->topLevelItem(0)->text(c)
                                                      : QString();
    }

    static void write(const QString& path, const QByteArray& content) {
        QFile file(path);
        // An ASSERT here returns from this helper only; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
};

TEST_F(AccessReviewTest, StartImportAndApplyFromTheWindow) {
    company.signOn(QStringLiteral("ADMIN"));
    frmMain window;
    const frmMain::Controls& ui = frmMain::Testing::controls(window);
    showAndSettle(window);
    // Yes answers the reset's question; afterwards the grid holds three rows.
    dialogs.answer(platform::Yes);
    window.mnuReset_Click();
    ASSERT_NE(ui.dgSecurity->model(), nullptr);
    ASSERT_EQ(ui.dgSecurity->model()->rowCount(), 3);
    const QStringList before = authorisations();
    ASSERT_EQ(before, (QStringList{u"CAROL AS ADMINS"_s, u"DAVE AS USERS"_s}));

    const QString offered = home.filePath(QStringLiteral("review.csv"));
    const QString filled = home.filePath(QStringLiteral("filled.csv"));
    const QString changed = home.filePath(QStringLiteral("changed.csv"));
    withReviewWindow(window, [&](frmAccessReview& review) {
        EXPECT_FALSE(review.applyButton()->isEnabled()) << "no review yet";
        review.reviewerEdit()->setText(QStringLiteral("Head of IT"));
        // The file dialog returns offered, and Start writes the review there.
        dialogs.fileName(offered).answer(platform::OK);
        review.startButton()->click();
        ASSERT_TRUE(QFile::exists(offered));
        ASSERT_EQ(review.list()->topLevelItemCount(), 1);
        EXPECT_EQ(column(review, 5), QStringLiteral("Head of IT"));
        EXPECT_EQ(column(review, 6), QStringLiteral("2"));
        EXPECT_FALSE(review.applyButton()->isEnabled()) << "no decisions yet";

        // DAVE's right is revoked, CAROL's kept; a file with a key changed
        // is refused whole.
        QFile file(offered);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray content = file.readAll();
        QByteArray decided;
        // The CSV's lines end in CR LF, so each piece split at LF ends in CR, and its two empty
        // trailing fields read ",,\r"; filling them records a decision and a comment.
        for (QByteArray line : content.split('\n')) {
            if (line.startsWith("DAVE,"))
                line.replace(",,\r", ",Revoke,left\r");
            else if (line.startsWith("CAROL,"))
                line.replace(",,\r", ",Keep,\r");
            // LF is put back after every non-empty piece, so the empty piece after the final LF
            // adds nothing: "a\r\nb\r\n" splits into three pieces and is rebuilt unchanged.
            decided += line + (line.isEmpty() ? "" : "\n");
        }
        write(filled, decided);
        QByteArray renamed = decided;
        // The changed name falls on DAVE's line, which the refusal reports as row 3.
        renamed.replace("Dave Dunn", "Dave Dunne");
        write(changed, renamed);

        dialogs.fileName(changed).answer(platform::OK);
        review.importButton()->click();
        ASSERT_FALSE(dialogs.asked.isEmpty());
        EXPECT_TRUE(dialogs.asked.back().text.contains(QStringLiteral("nothing was recorded")));
        EXPECT_TRUE(dialogs.asked.back().text.contains(QStringLiteral("row 3")))
            << dialogs.asked.back().text.toStdString();
        // Column 7 stays 0 after the refusal and reads 2 after the filled import, matching the two
        // decisions written.
        EXPECT_EQ(column(review, 7), QStringLiteral("0"));

        dialogs.fileName(filled).answer(platform::OK);
        review.importButton()->click();
        EXPECT_EQ(column(review, 7), QStringLiteral("2"));
        EXPECT_EQ(column(review, 9), QStringLiteral("1"));
        ASSERT_TRUE(review.applyButton()->isEnabled());

        // No is queued for the confirmation, which lists only the revoked right and defaults to
        // No; answering No removes nothing and leaves Apply enabled.
        dialogs.answer(platform::No);
        review.applyButton()->click();
        const platform::Message& question = dialogs.asked.back();
        EXPECT_EQ(question.buttons, platform::Buttons::YesNo);
        EXPECT_EQ(question.defaultButton, platform::No);
        EXPECT_TRUE(question.text.contains(QStringLiteral("DAVE (Dave Dunn), AS USERS")))
            << question.text.toStdString();
        EXPECT_FALSE(question.text.contains(QStringLiteral("CAROL")));
        EXPECT_EQ(authorisations(), before) << "No removes nothing";
        EXPECT_TRUE(review.applyButton()->isEnabled());

        // Yes confirms the removal, and OK dismisses the report of what was removed.
        dialogs.answer(platform::Yes).answer(platform::OK);
        review.applyButton()->click();
        EXPECT_TRUE(dialogs.asked.back().text.contains(QStringLiteral("authorisations removed 1,")))
            << dialogs.asked.back().text.toStdString();
        EXPECT_FALSE(review.applyButton()->isEnabled()) << "applied once";
    });
    // After the window closes only CAROL's authorisation remains, and no dialog came beyond those
    // queued.
    EXPECT_EQ(authorisations(), QStringList{u"CAROL AS ADMINS"_s});
    EXPECT_EQ(dialogs.unexpected, 0);

    // The grid shows the matrix as it now stands, read again over the same
    // users: CAROL's two resources, nothing of DAVE's.
    QAbstractItemModel* model = ui.dgSecurity->model();
    ASSERT_NE(model, nullptr);
    // Two rows, both CAROL's, where the reset showed three.
    ASSERT_EQ(model->rowCount(), 2);
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_EQ(model->index(row, 1).data().toString(), QStringLiteral("CAROL"));
    EXPECT_TRUE(ui.mnuExport->isEnabled());
}

} // namespace
