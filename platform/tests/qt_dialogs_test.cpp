// The real message boxes, driven by keys as a user would.
#include "platform/qt_dialogs.h"
#include "platform/testing/env_guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

using platform::Answer;
using platform::Buttons;

// An Abort/Retry/Ignore question with Retry as the default, shared by the error-question tests;
// Ignore is also the button the fallback in askAndUse presses.
platform::Message errorQuestion() {
    platform::Message message;
    message.title = QStringLiteral("Unexpected Error Encountered");
    message.text = QStringLiteral("Something failed.");
    message.icon = platform::Icon::Critical;
    message.buttons = Buttons::AbortRetryIgnore;
    message.defaultButton = platform::Retry;
    return message;
}

// Asks the real box and, once it is open and active (Alt keys are shortcuts,
// which only reach the active window: on a loaded machine the box shows
// before it is activated), hands it to `use`. A box still open after three
// seconds is answered with Ignore, so a failing test ends.
int askAndUse(const platform::Message& message, const std::function<void(QMessageBox&)>& use) {
    QTimer poll;
    // ask below does not return until the box is answered, so this 10 ms poll and the fallback
    // both fire from within it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Until the box exists and is shown, a tick does nothing and the next tick tries again.
        if (!box || !box->isVisible())
            return;
        if (!box->isActiveWindow()) {
            // Activation is asked for here and checked again on a later tick, since it need not
            // take effect at once.
            box->activateWindow();
            return;
        }
        // Stopped before use so the callback runs only once, even when use calls qWait and lets
        // further ticks come due.
        poll.stop();
        use(*box);
    });
    poll.start(10);
    QTimer fallback;
    fallback.setSingleShot(true);
    // The button is matched by its text, mnemonic ampersand included, so Ignore is pressed
    // whatever order the buttons are in.
    QObject::connect(&fallback, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            for (QAbstractButton* button : box->buttons())
                if (button->text() == QStringLiteral("&Ignore"))
                    button->click();
    });
    fallback.start(3000);
    platform::QtDialogs dialogs;
    // The returned int is compared with Answer values by the tests.
    return dialogs.ask(message);
}

TEST(ErrorQuestion, AbortRetryIgnoreInThatOrderWithRetryAsDefault) {
    QStringList texts;
    QString defaultText;
    askAndUse(errorQuestion(), [&](QMessageBox& box) {
        QList<QAbstractButton*> buttons = box.buttons();
        // Sorting by x position makes the list follow the left-to-right order on screen, whatever
        // order buttons() returns them in.
        std::sort(buttons.begin(), buttons.end(),
                  [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
        for (QAbstractButton* button : buttons)
            texts << button->text();
        // A missing default button is recorded as an empty text, so the check below fails instead
        // of dereferencing null.
        defaultText = box.defaultButton() ? box.defaultButton()->text() : QString();
        QTest::keyClick(&box, Qt::Key_I);
    });
    EXPECT_EQ(texts, (QStringList{QStringLiteral("&Abort"), QStringLiteral("&Retry"),
                                  QStringLiteral("&Ignore")}));
    EXPECT_EQ(defaultText, QStringLiteral("&Retry"));
}

TEST(ErrorQuestion, KeysAnswerItAsTheirButtons) {
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Answer answer;
    } cases[] = {
        {Qt::Key_A, Qt::NoModifier, platform::Abort},
        {Qt::Key_R, Qt::NoModifier, platform::Retry},
        {Qt::Key_I, Qt::NoModifier, platform::Ignore},
        {Qt::Key_A, Qt::AltModifier, platform::Abort},
        {Qt::Key_I, Qt::AltModifier, platform::Ignore},
        {Qt::Key_Return, Qt::NoModifier, platform::Retry},
    };
    // Each key opens a fresh box. Return answers with the default, Retry, and Alt with a letter
    // works like the letter alone.
    for (const auto& c : cases) {
        const int answer = askAndUse(
            errorQuestion(), [&](QMessageBox& box) { QTest::keyClick(&box, c.key, c.modifiers); });
        // The key and modifiers are combined into a key sequence so a failure names what was
        // pressed, such as Alt+I.
        EXPECT_EQ(answer, c.answer) << QKeySequence(c.key | c.modifiers).toString().toStdString();
    }
}

TEST(ErrorQuestion, CannotBeClosedWithoutChoosing) {
    bool stillOpen = false;
    bool hasCloseButton = true;
    const int answer = askAndUse(errorQuestion(), [&](QMessageBox& box) {
        // Read before the close attempts, from the window flags the box was given.
        hasCloseButton = box.windowFlags().testFlag(Qt::WindowCloseButtonHint);
        // Escape and close() are both expected to leave the box open; the wait lets them be
        // handled before visibility is read.
        QTest::keyClick(&box, Qt::Key_Escape);
        box.close(); // the title bar's close button
        QTest::qWait(50);
        stillOpen = box.isVisible();
        // R then answers, so ask returns Retry, which shows the box still takes an answer after
        // refusing to close.
        QTest::keyClick(&box, Qt::Key_R);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(hasCloseButton);
    EXPECT_EQ(answer, platform::Retry);
}

TEST(Question, YesAndNoAnswerToTheirLetters) {
    platform::Message message;
    message.title = QStringLiteral("Warning");
    message.text = QStringLiteral("Proceed?");
    message.buttons = Buttons::YesNo;
    const std::pair<Qt::Key, Answer> cases[] = {{Qt::Key_Y, platform::Yes},
                                                {Qt::Key_N, platform::No}};
    for (const auto& [key, expected] : cases) {
        const int answer =
            askAndUse(message, [key = key](QMessageBox& box) { QTest::keyClick(&box, key); });
        EXPECT_EQ(answer, expected);
    }
}

// The desktop's opener: a stand-in xdg-open on PATH that records what it was
// given and ends as told.
TEST(Opener, TheOpenersExitStatusDecides) {
    struct Case {
        const char* name;
        const char* script; // nullptr: no opener on PATH at all
        QUrl target;
        bool opened;
        const char* argument; // what the opener was given
    };
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/Security 2026.xlsx"));
    const QUrl page(QStringLiteral("https://example.test/support?a=1&b=two words"));
    // A file URL must reach the opener as a plain local path with its spaces kept, while a web URL
    // goes in encoded form, with spaces as %20.
    const Case cases[] = {
        {"opened", "exit 0", file, true, "/tmp/Security 2026.xlsx"},
        {"web page", "exit 0", page, true, "https://example.test/support?a=1&b=two%20words"},
        {"no application for it", "exit 3", file, false, "/tmp/Security 2026.xlsx"},
        {"the application failed", "exit 4", page, false,
         "https://example.test/support?a=1&b=two%20words"},
        {"killed", "kill -9 $$", file, false, "/tmp/Security 2026.xlsx"},
        // An opener that stays with the application it started has done its
        // part; its output is not the test's.
        {"still running", "exec /bin/sleep 2 </dev/null >/dev/null 2>&1", file, true,
         "/tmp/Security 2026.xlsx"},
        {"no opener installed", nullptr, file, false, ""},
    };
    // Each case gets its own temporary folder, so an argument file left by one case is never read
    // by the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir bin;
        const QString argumentFile = bin.filePath(QStringLiteral("argument"));
        if (c.script) {
            QFile opener(bin.filePath(QStringLiteral("xdg-open")));
            ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
            // The script records its first argument before running the case's line, so the
            // argument is there even when that line fails or kills the shell. /bin/sh and
            // /bin/sleep are named by full path because PATH will hold only this folder.
            opener.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + argumentFile.toLocal8Bit() + "'\n" +
                         c.script + "\n");
            opener.close();
            opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // With PATH holding only this folder, no other xdg-open can be found, and the case without
        // a script has no opener at all.
        platform::testing::EnvGuard path("PATH", bin.path());
        platform::QtDialogs dialogs(300);
        EXPECT_EQ(dialogs.open(c.target), c.opened);
        QFile argument(argumentFile);
        // A missing argument file, as when no opener ran, reads as empty bytes, which matches the
        // last case's expected argument.
        const QByteArray given = argument.open(QIODevice::ReadOnly) ? argument.readAll() : "";
        EXPECT_EQ(given, QByteArray(c.argument));
    }
}

} // namespace
