/*
 * Runs the users, groups and authorisations screens against a scratch company on every backend,
 * and checks them through their widgets, their data sources and the database. SetUp fills in
 * users, group rows, the GL resources and authorisations. as() signs on as a named user, and one()
 * reads the first value of a query straight from the database, bypassing the screens. Message
 * boxes are answered by ScriptedDialogs, whose queued answers and record of asked messages the
 * tests check, or by ClickingWhileAsked, which acts out a mnemonic's late click.
 */
#include "platform/accpac/screens/authorisations_screen.h"
#include "platform/accpac/screens/groups_screen.h"
#include "platform/accpac/screens/users_screen.h"
#include "platform/run_error.h"
#include "platform/testing/scripted_dialogs.h"
#include "platform/testing/window_checks.h"
#include "test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace accpac;
using accpac::testing::ScratchCompany;
using platform::testing::ScriptedDialogs;

namespace {

// The screens over a small company on every backend, signed on as a user
// with both rights (CAROL) or with none (BOB).
class ScreensTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        company = std::make_unique<ScratchCompany>(GetParam());
        company->addCompany();
        // Four users. Only CAROL is linked below to a group, SECADM, that grants ASGROUPS and
        // ASUSERS, so she holds both rights while BOB holds none.
        company->insert(
            QStringLiteral("AS0003"),
            {{QStringLiteral("ADMIN"), QStringLiteral("Administrator"), QStringLiteral("")},
             {QStringLiteral("ALICE"), QStringLiteral("Alice Archer"), QStringLiteral("")},
             {QStringLiteral("BOB"), QStringLiteral("Bob Baker"), QStringLiteral("")},
             {QStringLiteral("CAROL"), QStringLiteral("Carol Chen"), QStringLiteral("")}});
        // Group rows with a blank resource carry the group's description, and each of the other
        // rows grants one resource. CLERK grants GL0001, while MANAGER grants nothing yet.
        company->insert(QStringLiteral("AS0001"),
                        {{QStringLiteral("AS"), QStringLiteral("62A"), QStringLiteral("SECADM"),
                          QStringLiteral(""), QStringLiteral("Security admins")},
                         {QStringLiteral("AS"), QStringLiteral("62A"), QStringLiteral("SECADM"),
                          QStringLiteral("ASGROUPS"), QStringLiteral("")},
                         {QStringLiteral("AS"), QStringLiteral("62A"), QStringLiteral("SECADM"),
                          QStringLiteral("ASUSERS"), QStringLiteral("")},
                         {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("CLERK"),
                          QStringLiteral(""), QStringLiteral("G/L Clerks")},
                         {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("CLERK"),
                          QStringLiteral("GL0001"), QStringLiteral("")},
                         {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("MANAGER"),
                          QStringLiteral(""), QStringLiteral("G/L Managers")}});
        // The resources GL 65A offers, in the order the groups screen is expected to list them:
        // GL0001, then GL0002.
        company->insert(QStringLiteral("AS0022"),
                        {{QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("GL0001"),
                          QStringLiteral("Accounts")},
                         {QStringLiteral("GL"), QStringLiteral("65A"), QStringLiteral("GL0002"),
                          QStringLiteral("Journals")}});
        // ALICE's authorisation puts CLERK in use, which the delete tests depend on.
        company->insert(QStringLiteral("AS0002"),
                        {{QStringLiteral("CAROL"), QStringLiteral("AS"), QStringLiteral("SECADM")},
                         {QStringLiteral("ALICE"), QStringLiteral("GL"), QStringLiteral("CLERK")}});
    }

    Session as(const char* user) {
        return Session::open(company->address(), QString::fromLatin1(user), QDate(2026, 3, 14), 1);
    }
    QString one(const QString& sql) {
        QSqlQuery q(company->db().database());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }

    std::unique_ptr<ScratchCompany> company;
    ScriptedDialogs dialogs;
};

TEST_P(ScreensTest, DataSourcesPositionTheScreensByTheirKeyFields) {
    UsersScreen users(as("CAROL"));
    // The padded "ALICE     " must be trimmed to ALICE before the lookup, or no user would be
    // found.
    users.dataSources()
        .item(QStringLiteral("dsASUSER"))
        .field(QStringLiteral("USERID"))
        .setValue(QStringLiteral("ALICE     "));
    EXPECT_EQ(users.txtUserID->text(), QStringLiteral("ALICE"));
    EXPECT_EQ(users.txtUserName->text(), QStringLiteral("Alice Archer"));
    EXPECT_EQ(users.userList->currentItem()->text(0), QStringLiteral("ALICE"));

    GroupsScreen groups(as("CAROL"));
    DataSource& sec = groups.dataSources().item(QStringLiteral("dsCSSEC"));
    // The fields are set in key order. A blank RESOURCEID leaves no current resource, as checked
    // below.
    for (const auto& [field, value] :
         {std::pair{"PGMID", "GL"}, {"PGMVER", "65A"}, {"PROFILEID", "CLERK"}, {"RESOURCEID", " "}})
        sec.field(QString::fromLatin1(field)).setValue(QString::fromLatin1(value));
    EXPECT_EQ(groups.cmbApplication->currentText(), QStringLiteral("GL 65A"));
    EXPECT_EQ(groups.txtGroupID->text(), QStringLiteral("CLERK"));
    EXPECT_EQ(groups.txtDescription->text(), QStringLiteral("G/L Clerks"));
    EXPECT_EQ(groups.checkedResources(), QStringList{QStringLiteral("GL0001")});
    EXPECT_EQ(groups.resourceList->currentItem(), nullptr);
    // GL0002 is not ticked for CLERK but is still in the list, so it can become the current item
    // without changing what is ticked.
    sec.field(QStringLiteral("RESOURCEID")).setValue(QStringLiteral("GL0002"));
    EXPECT_EQ(groups.resourceList->currentItem()->text(0), QStringLiteral("GL0002"));
    // A key whose application the company lacks shows no group of another one.
    GroupsScreen other(as("CAROL"));
    DataSource& key = other.dataSources().item(QStringLiteral("dsCSSEC"));
    // GL 61A does not exist, although CLERK exists under GL 65A. The screen must name the missing
    // application and leave the group ID empty rather than fall back to another version.
    for (const auto& [field, value] :
         {std::pair{"PGMID", "GL"}, {"PGMVER", "61A"}, {"PROFILEID", "CLERK"}})
        key.field(QString::fromLatin1(field)).setValue(QString::fromLatin1(value));
    EXPECT_TRUE(other.txtGroupID->text().isEmpty());
    EXPECT_TRUE(other.statusText().contains(QLatin1String("no application GL 61A")))
        << other.statusText().toStdString();

    AuthorisationsScreen auths(as("CAROL"));
    // The field is named in lower case here, and the test expects the screen to be positioned all
    // the same.
    auths.dataSources()
        .item(QStringLiteral("dsASUSER"))
        .field(QStringLiteral("userid"))
        .setValue(QStringLiteral("ALICE"));
    EXPECT_EQ(auths.shownUser(), QStringLiteral("ALICE"));
    EXPECT_EQ(auths.rows(), QStringList{QStringLiteral("GL/CLERK")});

    // Unknown names are run errors; an unknown key shows a new record with it.
    auto numberOf = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const RunError& e) {
            return e.number();
        }
        return 0;
    };
    EXPECT_EQ(numberOf([&] { users.dataSources().item(QStringLiteral("dsCSSEC")); }),
              err::UnknownDataSource);
    EXPECT_EQ(numberOf([&] { sec.field(QStringLiteral("USERID")); }), err::UnknownField);
    // NEWBIE is no user, so the screen shows a new record with that ID, still editable, and asks
    // nothing.
    users.dataSources()
        .item(QStringLiteral("dsASUSER"))
        .field(QStringLiteral("USERID"))
        .setValue(QStringLiteral("NEWBIE"));
    EXPECT_EQ(users.txtUserID->text(), QStringLiteral("NEWBIE"));
    EXPECT_FALSE(users.txtUserID->isReadOnly());
    EXPECT_EQ(dialogs.asked.size(), 0);
}

TEST_P(ScreensTest, WithoutTheRightTheScreensAreReadOnly) {
    // BOB holds neither right, so all three screens must be read-only with the note in their
    // status line. The positioning checked at the end must still work.
    UsersScreen users(as("BOB"));
    GroupsScreen groups(as("BOB"));
    AuthorisationsScreen auths(as("BOB"));
    for (MaintenanceScreen* screen :
         std::initializer_list<MaintenanceScreen*>{&users, &groups, &auths}) {
        EXPECT_FALSE(screen->editable());
        EXPECT_TRUE(screen->statusText().startsWith(QLatin1String("Read-only")))
            << screen->statusText().toStdString();
    }
    EXPECT_FALSE(users.cmdSave->isEnabled());
    EXPECT_TRUE(users.txtUserName->isReadOnly());
    EXPECT_FALSE(groups.cmdSave->isEnabled());
    auths.positionOn(QStringLiteral("ALICE"));
    EXPECT_FALSE(auths.cmdAdd->isEnabled());
    EXPECT_FALSE(auths.cmdSave->isEnabled());
    // Positioning still works.
    users.positionOn(QStringLiteral("ALICE"));
    EXPECT_EQ(users.txtUserName->text(), QStringLiteral("Alice Archer"));
}

TEST_P(ScreensTest, EditsThroughTheScreensReachTheDatabase) {
    UsersScreen users(as("CAROL"));
    // New, then save; the new user must reach AS0003 and leave the screen clean.
    users.cmdNew->click();
    users.txtUserID->setText(QStringLiteral("ERIN"));
    users.txtUserName->setText(QStringLiteral("Erin East"));
    users.txtPassword->setText(QStringLiteral("pw"));
    users.txtConfirm->setText(QStringLiteral("pw"));
    users.cmdSave->click();
    EXPECT_EQ(one(QStringLiteral("SELECT USERNAME FROM AS0003 WHERE USERID = 'ERIN'")),
              QStringLiteral("Erin East"));
    EXPECT_FALSE(users.isDirty());
    // The Yes is queued before the click that raises the delete question.
    dialogs.answer(platform::Yes);
    users.positionOn(QStringLiteral("ALICE"));
    users.cmdDelete->click();
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM AS0003 WHERE USERID = 'ALICE'")),
              QStringLiteral("0"));

    GroupsScreen groups(as("CAROL"));
    // With no version given, the first version of GL, 65A, is selected.
    groups.selectApplication(QStringLiteral("GL"));
    groups.positionOn(QStringLiteral("MANAGER"));
    groups.txtDescription->setText(QStringLiteral("Managers"));
    // Index 1 is GL0002, by the resource order set up in SetUp.
    groups.resourceList->topLevelItem(1)->setCheckState(0, Qt::Checked); // GL0002
    groups.cmdSave->click();
    EXPECT_EQ(one(QStringLiteral("SELECT RESOURCEID FROM AS0001 WHERE PROFILEID = 'MANAGER' AND "
                                 "RESOURCEID <> ''")),
              QStringLiteral("GL0002"));
    // Saving a group is expected to mention in the status line that a restart is needed.
    EXPECT_TRUE(groups.statusText().contains(QLatin1String("restarted")));

    AuthorisationsScreen auths(as("CAROL"));
    auths.positionOn(QStringLiteral("BOB"));
    // BOB gets MANAGER of GL 65A. Adding makes the screen dirty, and saving writes the
    // authorisation.
    auths.cmbApplication->setCurrentIndex(auths.cmbApplication->findText(QStringLiteral("GL 65A")));
    auths.cmbGroup->setCurrentIndex(auths.cmbGroup->findData(QStringLiteral("MANAGER")));
    auths.cmdAdd->click();
    EXPECT_TRUE(auths.isDirty());
    auths.cmdSave->click();
    EXPECT_EQ(one(QStringLiteral("SELECT PROFILEID FROM AS0002 WHERE USERID = 'BOB'")),
              QStringLiteral("MANAGER"));
    // The user save, the group save and the authorisation save ask nothing, so only the user
    // delete question is counted.
    EXPECT_EQ(dialogs.asked.size(), 1) << "only the delete question";
}

TEST_P(ScreensTest, ARejectedOrConflictingSaveSaysWhyAndKeepsTheOtherChange) {
    UsersScreen users(as("CAROL"));
    users.positionOn(QStringLiteral("BOB"));
    // Mismatched passwords must be refused with a box saying they differ.
    users.txtPassword->setText(QStringLiteral("one"));
    users.txtConfirm->setText(QStringLiteral("two"));
    EXPECT_FALSE(users.save());
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_TRUE(dialogs.asked[0].text.contains(QLatin1String("differ")));

    users.txtPassword->clear();
    users.txtConfirm->clear();
    users.txtUserName->setText(QStringLiteral("Robert"));
    // Another connection changes BOB before the save. The save must fail as a conflict, the
    // database must keep the other change, and the screen must show the record read again.
    company->db().exec(QStringLiteral("UPDATE AS0003 SET USERNAME = 'Bobby' WHERE USERID = 'BOB'"),
                       QStringLiteral("other user"));
    EXPECT_FALSE(users.save());
    ASSERT_EQ(dialogs.asked.size(), 2);
    EXPECT_TRUE(dialogs.asked[1].text.contains(QLatin1String("changed by someone else")));
    EXPECT_EQ(one(QStringLiteral("SELECT USERNAME FROM AS0003 WHERE USERID = 'BOB'")),
              QStringLiteral("Bobby"));
    EXPECT_EQ(users.txtUserName->text(), QStringLiteral("Bobby")) << "the record is read again";
}

TEST_P(ScreensTest, DeletingAGroupInUseAsksToRemoveItsAuthorisations) {
    GroupsScreen groups(as("CAROL"));
    groups.selectApplication(QStringLiteral("GL"), QStringLiteral("65A"));
    groups.positionOn(QStringLiteral("CLERK"));
    // No keeps CLERK and ALICE's authorisation. The question must say the group is in use and name
    // ALICE.
    dialogs.answer(platform::No);
    groups.cmdDelete->click();
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_TRUE(dialogs.asked[0].text.contains(QLatin1String("in use")))
        << dialogs.asked[0].text.toStdString();
    EXPECT_TRUE(dialogs.asked[0].text.contains(QLatin1String("ALICE")));
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM AS0002 WHERE PROFILEID = 'CLERK'")),
              QStringLiteral("1"));
    // Yes removes the authorisation and every AS0001 row of the group, its description row
    // included.
    dialogs.answer(platform::Yes);
    groups.cmdDelete->click();
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM AS0002 WHERE PROFILEID = 'CLERK'")),
              QStringLiteral("0"));
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM AS0001 WHERE PROFILEID = 'CLERK'")),
              QStringLiteral("0"));
}

TEST_P(ScreensTest, ClosingWithUnsavedChangesAsksFirst) {
    UsersScreen users(as("CAROL"));
    QSignalSpy closed(&users, &MaintenanceScreen::OnUIAppClosed);
    users.positionOn(QStringLiteral("ALICE"));
    users.txtUserName->setText(QStringLiteral("Alice A."));
    // Cancel keeps the screen open. No drops the edit, raises OnUIAppClosed and leaves the
    // database untouched.
    dialogs.answer(platform::Cancel);
    users.closeButton()->click();
    EXPECT_EQ(closed.count(), 0);
    dialogs.answer(platform::No);
    users.closeButton()->click();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(one(QStringLiteral("SELECT USERNAME FROM AS0003 WHERE USERID = 'ALICE'")),
              QStringLiteral("Alice Archer"));
}

TEST_P(ScreensTest, EachScreenOpensOnItsFirstRecordOrEmptyForANewOne) {
    {
        // Each screen starts on its first record: ADMIN, and SECADM of AS 62A. BOB sees the same
        // while still being told why he cannot change anything.
        UsersScreen users(as("CAROL"));
        EXPECT_EQ(users.txtUserID->text(), QStringLiteral("ADMIN"));
        EXPECT_EQ(users.txtUserName->text(), QStringLiteral("Administrator"));
        GroupsScreen groups(as("CAROL"));
        EXPECT_EQ(groups.cmbApplication->currentText(), QStringLiteral("AS 62A"));
        EXPECT_EQ(groups.txtGroupID->text(), QStringLiteral("SECADM"));
        EXPECT_EQ(groups.txtDescription->text(), QStringLiteral("Security admins"));
        AuthorisationsScreen auths(as("CAROL"));
        EXPECT_EQ(auths.shownUser(), QStringLiteral("ADMIN"));
        // Without the right the first record is shown all the same, and the
        // screen still says why nothing can be changed.
        UsersScreen readOnly(as("BOB"));
        EXPECT_EQ(readOnly.txtUserID->text(), QStringLiteral("ADMIN"));
        EXPECT_TRUE(readOnly.statusText().startsWith(QLatin1String("Read-only")));
    }
    // No group in the first application: an empty record, ready for New.
    company->insert(QStringLiteral("APPLICATIONS"),
                    {{QStringLiteral("0"), QStringLiteral("AP"), QStringLiteral("65A"),
                      QStringLiteral("AP"), QStringLiteral("00")}});
    GroupsScreen groups(as("CAROL"));
    EXPECT_EQ(groups.cmbApplication->currentText(), QStringLiteral("AP 65A"));
    EXPECT_TRUE(groups.txtGroupID->text().isEmpty());
    EXPECT_FALSE(groups.txtGroupID->isReadOnly());
    EXPECT_TRUE(groups.cmdNew->isEnabled());
    EXPECT_EQ(dialogs.asked.size(), 0);
}

TEST_P(ScreensTest, QuestionsThatDeleteDefaultToNo) {
    // Three delete questions in all: user BOB, CLERK (in use) and MANAGER (not in use). Each must
    // default to No.
    UsersScreen users(as("CAROL"));
    users.positionOn(QStringLiteral("BOB"));
    dialogs.answer(platform::No);
    users.cmdDelete->click();
    GroupsScreen groups(as("CAROL"));
    groups.selectApplication(QStringLiteral("GL"), QStringLiteral("65A"));
    for (const char* group : {"CLERK", "MANAGER"}) { // in use, and not
        groups.positionOn(QString::fromLatin1(group));
        dialogs.answer(platform::No);
        groups.cmdDelete->click();
    }
    ASSERT_EQ(dialogs.asked.size(), 3);
    for (const platform::Message& question : dialogs.asked)
        EXPECT_EQ(question.defaultButton, platform::No) << question.text.toStdString();
    // Answering No kept every row: CLERK's two plus MANAGER's one.
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM AS0001 WHERE PROFILEID IN ('CLERK', "
                                 "'MANAGER')")),
              QStringLiteral("3"));
}

// A keyboard and screen-reader user's way through the screens: each Alt key
// reaches one control, and every control has a name.
TEST_P(ScreensTest, EachAltKeyReachesOneControlAndEveryControlHasAName) {
    UsersScreen users(as("CAROL"));
    GroupsScreen groups(as("CAROL"));
    AuthorisationsScreen auths(as("CAROL"));
    // Each screen is checked for Alt keys that clash and for controls without an accessible name.
    for (MaintenanceScreen* screen :
         std::initializer_list<MaintenanceScreen*>{&users, &groups, &auths}) {
        SCOPED_TRACE(screen->metaObject()->className());
        EXPECT_EQ(platform::testing::clashingAltKeys(screen), "");
        EXPECT_EQ(platform::testing::unnamedControls(screen), "");
    }
    // The manual's keyboard chapter has a table for each screen.
    const struct {
        MaintenanceScreen* screen;
        const char* table;
    } manual[] = {{&users, "keys-users"}, {&groups, "keys-groups"}, {&auths, "keys-auths"}};
    // Every screen's keys must also appear in its table of the manual.
    for (const auto& m : manual)
        EXPECT_EQ(platform::testing::keysMissingFromManual(m.screen, QString::fromLatin1(m.table)),
                  "")
            << m.table;
}

// Alt+N starts a new user: it used to take the cursor into the shown user's
// name, and what was typed next changed that user.
TEST_P(ScreensTest, AltNStartsANewUserAndLeavesTheShownOneAlone) {
    UsersScreen users(as("CAROL"));
    // The window must be shown and active for Alt mnemonics to reach it.
    users.show();
    users.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&users));
    users.positionOn(QStringLiteral("ALICE"));
    users.userList->setFocus();
    // Presses Alt+key on whatever has focus, then waits up to a second for focus to reach the
    // expected widget, since the button's click arrives late.
    const auto altKey = [](Qt::Key key, QWidget* expectedFocus) {
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        // A button's mnemonic clicks it a moment after the key.
        return QTest::qWaitFor([&] { return QApplication::focusWidget() == expectedFocus; }, 1000);
    };
    // Alt+N must give an empty ID field, Alt+M the name and Alt+S a save. The new user must reach
    // the database while ALICE, who was shown before, stays unchanged.
    ASSERT_TRUE(altKey(Qt::Key_N, users.txtUserID));
    EXPECT_TRUE(users.txtUserID->text().isEmpty());
    QTest::keyClicks(users.txtUserID, QStringLiteral("erin"));
    ASSERT_TRUE(altKey(Qt::Key_M, users.txtUserName));
    QTest::keyClicks(users.txtUserName, QStringLiteral("Erin East"));
    QTest::keyClick(users.txtUserName, Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !users.isDirty(); }, 1000));
    EXPECT_EQ(one(QStringLiteral("SELECT USERNAME FROM AS0003 WHERE USERID = 'ERIN'")),
              QStringLiteral("Erin East"));
    EXPECT_EQ(one(QStringLiteral("SELECT USERNAME FROM AS0003 WHERE USERID = 'ALICE'")),
              QStringLiteral("Alice Archer"));
    EXPECT_EQ(dialogs.asked.size(), 0);
}

// Answers every box with its first button and, while the first box is open,
// does what a button's late click does: a mnemonic clicks its button a moment
// after the key, when a box may already be up.
class ClickingWhileAsked final : public platform::Dialogs {
public:
    explicit ClickingWhileAsked(std::function<void()> click) : click_(std::move(click)) {}
    // Only the first box triggers the late clicks. A YesNoCancel question is answered Cancel and
    // any other box OK.
    int ask(const platform::Message& message) override {
        asked << message.text;
        if (asked.size() == 1)
            click_();
        return message.buttons == platform::Buttons::YesNoCancel ? platform::Cancel : platform::OK;
    }
    QString saveFileName(const platform::SaveFileRequest&) override { return {}; }
    bool open(const QUrl&) override { return false; }

    QStringList asked;

private:
    std::function<void()> click_;
    platform::DialogsGuard installed_{this};
};

TEST_P(ScreensTest, AClickArrivingWhileABoxIsOpenIsDropped) {
    UsersScreen users(as("CAROL"));
    QSignalSpy closed(&users, &MaintenanceScreen::OnUIAppClosed);
    users.positionOn(QStringLiteral("BOB"));
    users.txtPassword->setText(QStringLiteral("one"));
    users.txtConfirm->setText(QStringLiteral("two"));
    // While the password warning is open, Close, Save and Delete are clicked. All three must be
    // dropped: no second box, no close signal, and BOB not deleted.
    ClickingWhileAsked boxes([&] {
        users.closeButton()->click();
        users.cmdSave->click();
        users.cmdDelete->click();
    });
    users.cmdSave->click();
    ASSERT_EQ(boxes.asked.size(), 1) << "no box over the warning";
    EXPECT_TRUE(boxes.asked[0].contains(QLatin1String("differ")));
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM AS0003 WHERE USERID = 'BOB'")),
              QStringLiteral("1"));

    // The screen is still dirty from the password fields, so Close now raises the unsaved-changes
    // question. The Cancel answer keeps the screen open.
    users.closeButton()->click(); // the question comes now, and is answered Cancel
    EXPECT_EQ(boxes.asked.size(), 2);
    EXPECT_EQ(closed.count(), 0);
}

// One run per backend, with each test named after its backend.
INSTANTIATE_TEST_SUITE_P(Backends, ScreensTest, ::testing::ValuesIn(accpac::testing::backends()),
                         [](const auto& info) { return info.param; });

} // namespace
