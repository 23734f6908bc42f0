/*
 * Tests Traced with scripted dialog answers: which steps run after Retry, Ignore and Abort, the
 * text of the error box, nested procedures, exceptions that are not run errors, and the two ways
 * the program ends. The fixture swaps the program end for a ProgramEnded exception the test can
 * catch, and drains the call stack afterwards. Only the death test keeps the real ending, which
 * exits the process.
 */
#include "platform/testing/scripted_dialogs.h"
#include "spine/traced.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using platform::testing::ScriptedDialogs;
using ::testing::HasSubstr;

struct ProgramEnded {};

// Replaces the process ending by an exception the test can catch.
class TracedTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetProgramEnd returns the handler it replaces, which TearDown puts back.
        previousEnd = modErrorHandler::SetProgramEnd([] { throw ProgramEnded{}; });
    }
    void TearDown() override {
        modErrorHandler::SetProgramEnd(previousEnd);
        // Drains whatever an interrupted test left, so the next test starts at depth zero.
        while (modStack::Depth() > 0)
            modStack::Pop();
    }
    modErrorHandler::ProgramEnd previousEnd;
    ScriptedDialogs dialogs;
};

// A procedure of three steps whose middle step fails `failures` times.
struct Procedure {
    int failures = 0;
    QStringList ran;
    QString stackInsideLastStep;

    bool run() {
        Traced proc("modTest.Run");
        proc.step([&] { ran << QStringLiteral("first"); });
        proc.step([&] {
            ran << QStringLiteral("second");
            // The post-decrement makes the step fail on its first `failures` runs and pass
            // afterwards: with 2 it fails, fails, then passes.
            if (failures-- > 0)
                raiseError(err::FileNotFound);
        });
        const bool active = proc.step([&] {
            ran << QStringLiteral("third");
            stackInsideLastStep = modStack::Trace();
        });
        // The third step's return tells whether the procedure is still active after all three
        // steps.
        return active;
    }
};

TEST_F(TracedTest, AnswersDecideWhatRunsNext) {
    struct Case {
        const char* name;
        std::vector<int> answers;
        int failures;
        QStringList ran;
        bool stillActive;
    };
    const std::vector<Case> cases = {
        {"no error",
         {},
         0,
         {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")},
         true},
        {"abort leaves",
         {platform::Abort},
         1,
         {QStringLiteral("first"), QStringLiteral("second")},
         false},
        {"ignore continues",
         {platform::Ignore},
         1,
         {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")},
         true},
        {"retry reruns",
         {platform::Retry, platform::Retry},
         2,
         {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("second"),
          QStringLiteral("second"), QStringLiteral("third")},
         true},
        {"retry then abort",
         {platform::Retry, platform::Abort},
         5,
         {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("second")},
         false},
    };
    // In "retry then abort" the second step fails, is retried and fails again, then Abort skips
    // the third step. A failure count of 5 just makes every run of the step fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.asked.clear();
        for (int answer : c.answers)
            dialogs.answer(answer);
        Procedure procedure;
        procedure.failures = c.failures;
        EXPECT_EQ(procedure.run(), c.stillActive);
        EXPECT_EQ(procedure.ran, c.ran);
        // One box is shown per handled failure, so the count of boxes equals the number of
        // scripted answers.
        EXPECT_EQ(dialogs.asked.size(), static_cast<qsizetype>(c.answers.size()));
        EXPECT_EQ(modStack::Depth(), 0) << "every way out pops exactly once";
    }
    EXPECT_EQ(dialogs.unexpected, 0);
}

TEST_F(TracedTest, DialogShowsTheSummaryWithRetryAsDefault) {
    dialogs.answer(platform::Ignore);
    int failingLine = 0;
    {
        Traced proc("frmUpdates.CloseMe");
        // source_location captures the line of the step() call, which is the next line, as the
        // reported line number.
        failingLine = __LINE__ + 1;
        proc.step([&] { raiseError(err::TypeMismatch); });
    }
    ASSERT_EQ(dialogs.asked.size(), 1);
    const platform::Message& box = dialogs.asked.front();
    EXPECT_EQ(box.title, QStringLiteral("Unexpected Error Encountered"));
    EXPECT_EQ(box.icon, platform::Icon::Critical);
    EXPECT_EQ(box.buttons, platform::Buttons::AbortRetryIgnore);
    EXPECT_EQ(box.defaultButton, platform::Retry);
    const QStringList lines = box.text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[0], QStringLiteral("== Software Details =="));
    EXPECT_EQ(lines[1], QStringLiteral("Software Name: Quorvane"));
    EXPECT_EQ(lines[2], QStringLiteral("App Executable: quorvane"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("App Path: /")));
    EXPECT_EQ(lines[4], QString());
    EXPECT_EQ(lines[5], QStringLiteral("== Error Details =="));
    // The module is the trace name given to Traced, prefixed by the software name.
    EXPECT_EQ(lines[6], QStringLiteral("Module/Function: Quorvane.frmUpdates.CloseMe"));
    EXPECT_EQ(lines[7], QStringLiteral("Line Number: %1").arg(failingLine));
    // err::TypeMismatch is reported as number 13 with its standard description.
    EXPECT_EQ(lines[8], QStringLiteral("Error Number: 13"));
    EXPECT_EQ(lines[9], QStringLiteral("Error Description: Type mismatch"));
    EXPECT_EQ(lines[10], QString());
    EXPECT_EQ(lines[11], QStringLiteral("Please report any persistent errors to the developer."));
}

TEST_F(TracedTest, NestedProceduresHandleTheirOwnErrorsAndTraceTheCaller) {
    dialogs.answer(platform::Abort);
    QStringList ran;
    {
        Traced outer("modOuter.Run");
        // The inner procedure handles its own error. Abort leaves only the inner procedure, and
        // this body goes on because it ignores the result of inner.step.
        outer.step([&] {
            Traced inner("modInner.Run");
            inner.step([&] { raiseError(err::Overflow); });
            ran << QStringLiteral("inner left");
        });
        outer.step([&] { ran << QStringLiteral("outer goes on"); });
    }
    EXPECT_EQ(ran, (QStringList{QStringLiteral("inner left"), QStringLiteral("outer goes on")}));
    // The outer procedure never sees the error, so only one box was shown.
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_THAT(dialogs.asked.front().text.toStdString(),
                HasSubstr("Module/Function: Quorvane.modInner.Run"));
}

TEST_F(TracedTest, OtherExceptionsAreRunErrorsToo) {
    dialogs.answer(platform::Ignore).answer(platform::Ignore);
    Traced proc("modTest.Other");
    // The description of a std::exception is its what() text.
    proc.step([] { throw std::runtime_error("disk on fire"); });
    proc.step([] { throw std::bad_alloc(); });
    ASSERT_EQ(dialogs.asked.size(), 2);
    EXPECT_THAT(dialogs.asked[0].text.toStdString(), HasSubstr("Error Description: disk on fire"));
    // std::bad_alloc is reported as error number 7.
    EXPECT_THAT(dialogs.asked[1].text.toStdString(), HasSubstr("Error Number: 7"));
}

TEST_F(TracedTest, AnyOtherAnswerShowsErrorEncounteredAndEndsTheProgram) {
    // NoAnswer matches none of Retry, Ignore or Abort, so the handler shows the error's own
    // description and ends the program.
    dialogs.answer(platform::NoAnswer);
    bool ended = false;
    try {
        Traced proc("modTest.Fatal");
        proc.step([] { raiseError(err::PathNotFound, QStringLiteral("No such folder")); });
    } catch (const ProgramEnded&) {
        ended = true;
    }
    EXPECT_TRUE(ended);
    // Two boxes are shown: the Abort/Retry/Ignore box and the final message.
    ASSERT_EQ(dialogs.asked.size(), 2);
    const platform::Message& last = dialogs.asked.back();
    EXPECT_EQ(last.title, QStringLiteral("Error Encountered"));
    EXPECT_EQ(last.text, QStringLiteral("No such folder"));
    EXPECT_EQ(last.icon, platform::Icon::Critical);
    EXPECT_EQ(last.buttons, platform::Buttons::OK);
}

TEST_F(TracedTest, HandlingThatFailsBeforeTheAnswerEndsTheProgram) {
    // When the recorder fails, the program ends without the Abort/Retry/Ignore box, showing only
    // the final message.
    const auto previous =
        modErrorHandler::SetRecorder([](const modErrorHandler::ErrorEvent&) -> int {
            throw RunError(err::PermissionDenied, {});
        });
    bool ended = false;
    try {
        Traced proc("modTest.RecorderFails");
        proc.step([] { raiseError(err::FileNotFound); });
    } catch (const ProgramEnded&) {
        ended = true;
    }
    // The recorder is restored after the catch, so later tests run with the previous one.
    modErrorHandler::SetRecorder(previous);
    EXPECT_TRUE(ended);
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked.front().title, QStringLiteral("Error Encountered"));
    // The message is the original error's description, not the recorder's own failure.
    EXPECT_EQ(dialogs.asked.front().text, QStringLiteral("File not found"));
}

TEST(TracedDeathTest, EndingTheProgramExitsTheProcessAtOnce) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Answer 0 is not a handled answer, OK closes the final message, and the real program end
    // exits with code 1.
    EXPECT_EXIT(
        {
            ScriptedDialogs dialogs;
            dialogs.answer(0).answer(platform::OK);
            Traced proc("modTest.Exit");
            proc.step([] { raiseError(err::FileNotFound); });
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(ResponseNames, MapAnswerCodes) {
    EXPECT_EQ(modErrorHandler::ResponseName(platform::Abort), QStringLiteral("vbAbort"));
    EXPECT_EQ(modErrorHandler::ResponseName(platform::Retry), QStringLiteral("vbRetry"));
    EXPECT_EQ(modErrorHandler::ResponseName(platform::Ignore), QStringLiteral("vbIgnore"));
    EXPECT_EQ(modErrorHandler::ResponseName(platform::OK), QStringLiteral("vbOK"));
    // 0 names no answer and maps to an empty string.
    EXPECT_EQ(modErrorHandler::ResponseName(0), QString());
}

} // namespace
