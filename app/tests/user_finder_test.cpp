// The user finder as a keyboard user drives it: Enter and OK take the row
// shown highlighted, never a row the typing hid.
#include "app/user_finder.h"
#include "app/user_picker.h"
#include "platform/testing/window_checks.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Script = std::function<void(UserFinder&)>;

// Each test gets a picker fed four fixed users, already shown and active before the test body
// runs.
class UserFinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two IDs begin with T, so typing "T" leaves TCLARK and TMORGAN shown.
        picker.setUserSource([] {
            return QList<UserPicker::User>{
                {QStringLiteral("ALICE"), QStringLiteral("Alice Archer")},
                {QStringLiteral("MWILSON"), QStringLiteral("Mark Wilson")},
                {QStringLiteral("TCLARK"), QStringLiteral("Tom Clark")},
                {QStringLiteral("TMORGAN"), QStringLiteral("Tina Morgan")},
            };
        });
        picker.setFieldName(QStringLiteral("From user"));
        picker.show();
        picker.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    }

    // Opens the finder with F5 from the picker's field and runs the script
    // on it once it is up. A finder the script left open is closed with
    // Escape and counted in leftOpen.
    void find(const Script& script) {
        // F5 is a shortcut of the picker's window: back from the last finder.
        picker.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
        picker.edit()->setFocus();
        bool ran = false;
        QTimer driver;
        // The script runs from this timer because the F5 click below opens the finder modally, and
        // ran is checked only once that click returns.
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* finder = qobject_cast<UserFinder*>(QApplication::activeModalWidget());
            // ran keeps the script from running a second time while the same finder is still open
            // on later ticks.
            if (ran || !finder || !QTest::qWaitForWindowActive(finder))
                return;
            ran = true;
            script(*finder);
            if (finder->isVisible()) {
                ++leftOpen;
                // The status text is saved before Escape closes the finder, so a test can check it
                // afterwards.
                status = finder->lblStatus->text();
                QTest::keyClick(finder->txtSearch, Qt::Key_Escape);
            }
        });
        driver.start(20);
        QTimer::singleShot(5000, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close(); // never hang
        });
        QTest::keyClick(picker.edit(), Qt::Key_F5);
        EXPECT_TRUE(ran) << "the finder did not open";
    }

    static void type(UserFinder& finder, const char* text) {
        QTest::keyClicks(finder.txtSearch, QString::fromLatin1(text));
    }
    static void key(UserFinder& finder, Qt::Key key) { QTest::keyClick(finder.txtSearch, key); }
    static void clickOk(UserFinder& finder) {
        // Takes the first button box found in the finder; its OK button is the one clicked.
        auto* buttons = finder.findChild<QDialogButtonBox*>();
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }

    UserPicker picker;
    int leftOpen = 0;
    QString status;
};

TEST_F(UserFinderTest, EnterAndOkTakeTheHighlightedShownRow) {
    const struct {
        const char* name;
        const char* before;
        Script script;
        const char* after;
    } cases[] = {
        {"typing narrows to one row, Enter takes it", "",
         [](UserFinder& f) {
             type(f, "MW");
             key(f, Qt::Key_Return);
         },
         "MWILSON"},
        {"the field's user is hidden, OK takes the shown one", "MWILSON",
         [](UserFinder& f) {
             type(f, "tcl");
             clickOk(f);
         },
         "TCLARK"},
        {"the arrow keys move among the shown rows while typing", "MWILSON",
         [](UserFinder& f) {
             type(f, "T"); // TCLARK and TMORGAN, by ID and by name
             key(f, Qt::Key_Down);
             // Keypad Enter accepts the row just as Return does.
             key(f, Qt::Key_Enter);
         },
         "TMORGAN"},
        {"a name matches as well as an ID", "",
         [](UserFinder& f) {
             type(f, "archer");
             key(f, Qt::Key_Return);
         },
         "ALICE"},
        {"clearing the text keeps the highlighted row", "ALICE",
         [](UserFinder& f) {
             type(f, "tmo");
             // Ctrl+A selects all of the search text so that Backspace clears it, while TMORGAN
             // stays the highlighted row.
             QTest::keyClick(f.txtSearch, Qt::Key_A, Qt::ControlModifier);
             key(f, Qt::Key_Backspace);
             key(f, Qt::Key_Return);
         },
         "TMORGAN"},
        {"without typing, OK takes the field's user", "TCLARK", clickOk, "TCLARK"},
        {"Escape keeps the field", "MWILSON",
         [](UserFinder& f) {
             type(f, "TCL");
             key(f, Qt::Key_Escape);
         },
         "MWILSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The picker is shared by all cases, so each case sets its starting value first.
        picker.setValue(QString::fromLatin1(c.before));
        find(c.script);
        EXPECT_EQ(picker.value(), QString::fromLatin1(c.after));
        // leftOpen adds up over the cases, so one finder left open fails this case and every case
        // after it.
        EXPECT_EQ(leftOpen, 0);
    }
}

TEST_F(UserFinderTest, WithNoRowShownOkAndEnterSaySoAndPickNothing) {
    picker.setValue(QStringLiteral("MWILSON"));
    find([](UserFinder& f) {
        type(f, "NOBODY");
        // Nothing matches, so no row is current.
        EXPECT_EQ(f.lstUsers->currentItem(), nullptr);
        key(f, Qt::Key_Return);
        // Both Return and OK are tried; since the finder stays open, neither of them picked a row.
        clickOk(f);
    });
    EXPECT_EQ(leftOpen, 1) << "the finder stays open";
    // The finder must show a message saying that no row is shown.
    EXPECT_FALSE(status.isEmpty());
    EXPECT_EQ(picker.value(), QStringLiteral("MWILSON"));
}

TEST_F(UserFinderTest, EveryControlHasANameAndEachAltKeyOneControl) {
    // Each check returns a description of what it found, so an empty string means nothing was
    // found.
    EXPECT_EQ(platform::testing::unnamedControls(&picker), "");
    find([](UserFinder& f) {
        EXPECT_EQ(platform::testing::unnamedControls(&f), "");
        EXPECT_EQ(platform::testing::clashingAltKeys(&f), "");
        EXPECT_EQ(platform::testing::keysMissingFromManual(&f, QStringLiteral("keys-finder")), "");
    });
}

} // namespace
