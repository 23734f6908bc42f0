/*
 * Tests the program-wide modStack call stack: the text Trace builds from pushed names, how Pop and
 * Suspended leave the stack alone, and how wide the numbers grow. The fixture empties the stack
 * after every test, so each test starts from depth zero.
 */
#include "spine/call_stack.h"

#include <gtest/gtest.h>

namespace {

// Every line of a trace after the first begins with this run of spaces.
const QString Indent(19, QLatin1Char(' '));

// Leaves the program-wide stack as it found it.
class CallStackTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Suspended is cleared first because while it is set Pop is ignored, and the loop below
        // would never end.
        modStack::Suspended = false;
        while (modStack::Depth() > 0)
            modStack::Pop();
    }
};

TEST_F(CallStackTest, EmptyStackTracesAsEmptyText) {
    EXPECT_EQ(modStack::Trace(), QString());
}

TEST_F(CallStackTest, TraceNumbersDownToTheRunningProcedure) {
    modStack::Push(QStringLiteral("X"));
    EXPECT_EQ(modStack::Trace(), QStringLiteral("[Stack 00000 of 00000] X"));
    modStack::Pop();

    modStack::Push(QStringLiteral("modStartup.Main"));
    modStack::Push(QStringLiteral("frmMain.Form_Initialize"));
    modStack::Push(QStringLiteral("modADO.CreateSecurity"));
    // The outermost procedure gets the highest number, and each later line names the procedure
    // pushed just before it as its caller.
    EXPECT_EQ(modStack::Trace(),
              QStringLiteral("[Stack 00002 of 00002] modStartup.Main\r\n") + Indent +
                  QStringLiteral("[Stack 00001 of 00002] frmMain.Form_Initialize was called by "
                                 "modStartup.Main\r\n") +
                  Indent +
                  QStringLiteral("[Stack 00000 of 00002] modADO.CreateSecurity was called by "
                                 "frmMain.Form_Initialize"));
}

TEST_F(CallStackTest, SameNameTwiceIsCalledByItself) {
    modStack::Push(QStringLiteral("X"));
    modStack::Push(QStringLiteral("X"));
    EXPECT_TRUE(modStack::Trace().endsWith(QStringLiteral("] X was called by X")));
}

TEST_F(CallStackTest, PopIgnoresNamesAndAnEmptyStack) {
    modStack::Pop();
    EXPECT_EQ(modStack::Depth(), 0);
    modStack::Push(QStringLiteral("A"));
    modStack::Push(QStringLiteral("B"));
    modStack::Pop();
    EXPECT_EQ(modStack::Trace(), QStringLiteral("[Stack 00000 of 00000] A"));
}

TEST_F(CallStackTest, SuspendedStackIgnoresPushAndPop) {
    modStack::Push(QStringLiteral("A"));
    const QString before = modStack::Trace();
    modStack::Suspended = true;
    modStack::Push(QStringLiteral("B"));
    modStack::Pop();
    modStack::Pop();
    modStack::Suspended = false;
    EXPECT_EQ(modStack::Trace(), before);
}

TEST_F(CallStackTest, NumbersWidenBeyondFiveDigits) {
    // Pushing 100,001 names makes the top number 100000, six digits wide, while the lowest number
    // still pads to five.
    for (int i = 0; i <= 100000; ++i)
        modStack::Push(QStringLiteral("P"));
    const QString text = modStack::Trace();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Stack 100000 of 100000] P\r\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("[Stack 00000 of 100000] P was called by P")));
}

} // namespace
