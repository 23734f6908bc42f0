/*
 * Tests the maintenance host window (frmMaintenance) as it opens the Users, Groups and
 * Authorisations screens over the signed-on sample company. Each test fills the security table
 * through addRow, sets its current row and only then constructs and shows a host through open. It
 * then checks the caption, the source record the host positioned, the screen's own fields and the
 * message boxes that ScriptedDialogs recorded. SetUp and TearDown both recreate the security
 * table, so rows never carry from one test into the next.
 */
#include "app/frm_maintenance.h"
#include "platform/accpac/screens/authorisations_screen.h"
#include "platform/accpac/screens/groups_screen.h"
#include "platform/accpac/screens/users_screen.h"
#include "platform/accpac/view.h"
#include "platform/testing/scripted_dialogs.h"
#include "security/accpac_connection.h"
#include "security/security_tables.h"
#include "security/testing/signed_on_company.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using platform::testing::ScriptedDialogs;
using security::testing::SignedOnCompany;

// The three host windows over the signed-on sample company, with a security
// table of known rows.
class ScreenHostsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Signing on comes before the login, and the assertion stops the test at once if no
        // session opened, since every screen below needs one.
        company.signOn(QStringLiteral("ADMIN"));
        modACCPAC::ACCPAC_Login();
        ASSERT_TRUE(modACCPAC::SessionOpened());
        // Starts every test from a freshly created security table, which is the empty table the
        // second test relies on.
        modADO::CreateSecurity();
    }
    void TearDown() override { modADO::CreateSecurity(); }

    // One matrix row: user, group, application and version.
    static void addRow(const char* user, const char* group, const char* app, const char* version) {
        MemoryTable& t = modADO::securityTable();
        t.addNew();
        // LineNo is taken from the row count read after addNew, so the rows are numbered in the
        // order they were added.
        t.setValue(QStringLiteral("LineNo"), t.rowCount() + 1);
        t.setValue(QStringLiteral("UserID"), QString::fromLatin1(user));
        t.setValue(QStringLiteral("SecGrpID"), QString::fromLatin1(group));
        t.setValue(QStringLiteral("AppID"), QString::fromLatin1(app));
        t.setValue(QStringLiteral("AppVersion"), QString::fromLatin1(version));
        // Nothing below sees the row until update stores the values set on it.
        t.update();
    }

    // Shows the window as the main window would (modally) and lets the
    // screen open.
    template <typename Window> static void open(Window& window) {
        window.setWindowModality(Qt::ApplicationModal);
        window.show();
        // The 50 ms wait runs the event loop, so the screen's opening work is done before any
        // check reads the window.
        QTest::qWait(50);
    }

    // Supplies the signed-on company whose name, SAMLTD, starts every caption checked below.
    SignedOnCompany company;
    // Records each message box that is asked and hands back the answers queued with answer(); an
    // empty asked list shows that no error was reported.
    ScriptedDialogs dialogs;
};

TEST_F(ScreenHostsTest, EachScreenOpensOnTheCurrentRowWithTheCompanyInItsCaption) {
    addRow("BOB", "USERS", "AS", "62A");
    addRow("ALICE", "ADMINS", "AS", "62A");
    MemoryTable& table = modADO::securityTable();
    table.moveFirst();
    // moveFirst then moveNext makes the second added row, ALICE, current.
    table.moveNext(); // the row of ALICE is current; the grid's selection plays no part
    // Stored values are padded to the width: the screens get the key as a user types it.
    {
        frmMaintenance window(maintenanceScreens::Users);
        open(window);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("SAMLTD - Users"));
        ASSERT_NE(window.positionedSource(), nullptr);
        // The stored key is ALICE padded with five spaces to a width of ten, while the screen
        // field below shows it trimmed.
        EXPECT_EQ(window.positionedSource()->field(QStringLiteral("USERID")).value(),
                  QStringLiteral("ALICE     "))
            << "as stored";
        const accpac::UsersScreen* screen = window.screenAs<accpac::UsersScreen>();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->txtUserID->text(), QStringLiteral("ALICE"));
        EXPECT_EQ(screen->txtUserName->text(), QStringLiteral("Alice Archer"));
    }
    {
        frmMaintenance window(maintenanceScreens::Authorisations);
        open(window);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("SAMLTD - User Authorisations"));
        EXPECT_EQ(window.screenAs<accpac::AuthorisationsScreen>()->shownUser(),
                  QStringLiteral("ALICE"));
    }
    {
        frmMaintenance window(maintenanceScreens::Groups);
        open(window);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("SAMLTD - Security Groups"));
        ASSERT_NE(window.positionedSource(), nullptr);
        QStringList values;
        for (const char* field : {"PGMID", "PGMVER", "PROFILEID", "RESOURCEID"})
            values << window.positionedSource()->field(QString::fromLatin1(field)).value();
        // RESOURCEID is a single space, so the Groups view is positioned on the group itself and
        // not on one of its resources.
        EXPECT_EQ(values, (QStringList{QStringLiteral("AS"), QStringLiteral("62A"),
                                       QStringLiteral("ADMINS"), QStringLiteral(" ")}));
        accpac::GroupsScreen* screen = window.screenAs<accpac::GroupsScreen>();
        EXPECT_EQ(screen->cmbApplication->currentText(), QStringLiteral("AS 62A"));
        EXPECT_EQ(screen->txtGroupID->text(), QStringLiteral("ADMINS"));
        EXPECT_EQ(screen->checkedResources(),
                  (QStringList{QStringLiteral("ASGROUPS"), QStringLiteral("ASUSERS")}));
        // The group's resources are checked, but none is made current.
        EXPECT_EQ(screen->resourceList->currentItem(), nullptr);
    }
    EXPECT_EQ(dialogs.asked.size(), 0);
}

// Before any Filter: the host positions nothing, and each screen shows its
// own first record.
TEST_F(ScreenHostsTest, AnEmptyTableOpensTheScreensOnTheirFirstRecord) {
    frmMaintenance user(maintenanceScreens::Users);
    open(user);
    frmMaintenance group(maintenanceScreens::Groups);
    open(group);
    frmMaintenance auth(maintenanceScreens::Authorisations);
    open(auth);
    EXPECT_EQ(user.windowTitle(), QStringLiteral("SAMLTD - Users"));
    EXPECT_EQ(group.windowTitle(), QStringLiteral("SAMLTD - Security Groups"));
    EXPECT_EQ(auth.windowTitle(), QStringLiteral("SAMLTD - User Authorisations"));
    QStringList names;
    // With no rows there is no current row, so every host leaves its source unpositioned.
    EXPECT_EQ(user.positionedSource(), nullptr);
    EXPECT_EQ(group.positionedSource(), nullptr);
    EXPECT_EQ(auth.positionedSource(), nullptr);
    EXPECT_EQ(user.screenAs<accpac::UsersScreen>()->txtUserID->text(), QStringLiteral("ADMIN"));
    EXPECT_EQ(group.screenAs<accpac::GroupsScreen>()->txtGroupID->text(), QStringLiteral("ADMINS"));
    EXPECT_EQ(auth.screenAs<accpac::AuthorisationsScreen>()->shownUser(), QStringLiteral("ADMIN"));
    // The windows and their screens keep the names that tell them apart.
    for (const frmMaintenance* host : {&user, &group, &auth})
        names << host->objectName() + QLatin1Char('.') + host->screen().objectName();
    // Each name is the host's object name and its screen's object name joined by a dot, which is
    // also the prefix the error handler reports.
    EXPECT_EQ(names, (QStringList{QStringLiteral("frmUser.AccpacAS3000UICtrl"),
                                  QStringLiteral("frmGroup.AccpacAS2000UICtrl"),
                                  QStringLiteral("frmAuth.AccpacAS1000UICtrl")}));
    EXPECT_EQ(dialogs.asked.size(), 0);
}

TEST_F(ScreenHostsTest, NoCurrentRowGoesToTheHandlerAndLeavesTheScreenOpenUnpositioned) {
    addRow("ALICE", "ADMINS", "AS", "62A");
    MemoryTable& table = modADO::securityTable();
    table.moveFirst();
    // Moving past the only row leaves the table with no current row.
    table.moveNext(); // past the last row, as after an export
    // Four Ignore answers are queued so that each prompt the handler may raise has an answer and
    // none waits on the user.
    dialogs.answer(platform::Ignore).answer(platform::Ignore).answer(platform::Ignore);
    dialogs.answer(platform::Ignore);
    frmMaintenance window(maintenanceScreens::Groups);
    open(window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("SAMLTD - Security Groups"));
    ASSERT_GE(dialogs.asked.size(), 1);
    // The handler asks with Abort, Retry and Ignore, and the Ignore answer lets the window stay
    // open.
    EXPECT_EQ(dialogs.asked[0].buttons, platform::Buttons::AbortRetryIgnore);
    EXPECT_TRUE(
        dialogs.asked[0].text.contains(QLatin1String("frmGroup.AccpacAS2000UICtrl_OnUIAppOpened")))
        << dialogs.asked[0].text.toStdString();
    EXPECT_EQ(window.screenAs<accpac::GroupsScreen>()->txtGroupID->text(), QStringLiteral("ADMINS"))
        << "the screen's own first record";
}

TEST_F(ScreenHostsTest, ASavedChangeIsWhatTheNextRetrievalReads) {
    addRow("DAVE", "USERS", "AS", "62A");
    frmMaintenance window(maintenanceScreens::Authorisations);
    open(window);
    accpac::AuthorisationsScreen* screen = window.screenAs<accpac::AuthorisationsScreen>();
    ASSERT_EQ(screen->shownUser(), QStringLiteral("DAVE"));
    // Row 0 of the list is DAVE's AS USERS authorisation, the row that changeRow rewrites.
    screen->authList->setCurrentItem(screen->authList->topLevelItem(0)); // AS USERS
    screen->cmbApplication->setCurrentIndex(
        screen->cmbApplication->findText(QStringLiteral("AS 62A")));
    screen->cmbGroup->setCurrentIndex(screen->cmbGroup->findData(QStringLiteral("ADMINS")));
    screen->changeRow(); // DAVE: USERS becomes ADMINS
    ASSERT_TRUE(screen->save());
    // The retrieval opens its views afresh on the session's own connection.
    accpac::View auths = modACCPAC::connection().viewLink.openView(QStringLiteral("AS0002"));
    // The browse filter selects only DAVE's rows, and fetch steps through them until it returns
    // false.
    auths.browse(QStringLiteral("USERID = \"DAVE\""), true);
    QStringList groups;
    while (auths.fetch())
        groups << auths.field(QStringLiteral("PROFILEID"));
    // Only ADMINS comes back, so the save replaced the USERS row and did not add a second one.
    EXPECT_EQ(groups, QStringList{QStringLiteral("ADMINS")});
    EXPECT_EQ(dialogs.asked.size(), 0);
}

TEST_F(ScreenHostsTest, ClosingTheScreenEndsTheModalWindow) {
    addRow("ALICE", "ADMINS", "AS", "62A");
    auto closesModally = [](QDialog& window, QPushButton* close) {
        // The click is queued to run inside exec's event loop, 100 ms after the window shows
        // modally.
        QTimer::singleShot(100, close, &QPushButton::click);
        // If the close button does not end the dialog, this ends it with -1 after five seconds,
        // and that result fails the Accepted check.
        QTimer::singleShot(5000, &window, [&window] { window.done(-1); }); // never hang
        return window.exec();
    };
    for (const MaintenanceScreenKind* kind :
         {&maintenanceScreens::Users, &maintenanceScreens::Groups,
          &maintenanceScreens::Authorisations}) {
        SCOPED_TRACE(kind->windowName);
        frmMaintenance window(*kind);
        EXPECT_EQ(closesModally(window, window.screen().closeButton()), QDialog::Accepted);
        // The host releases its positioned source as it closes.
        EXPECT_EQ(window.positionedSource(), nullptr) << "let go at closing";
    }
    // Escape closes through the screen as well.
    frmMaintenance window(maintenanceScreens::Users);
    open(window);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    // Escape goes through the screen's close, so the window ends with the same Accepted result as
    // the close button.
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

} // namespace
