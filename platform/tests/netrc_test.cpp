/*
 * Checks hasLogin, which tells whether netrc text gives a login for a host, either in its own
 * machine entry or in a default entry.
 */
#include "platform/netrc.h"

#include <gtest/gtest.h>

namespace {

TEST(Netrc, ALoginForTheHostOrADefaultOneIsFound) {
    struct Case {
        const char* text;
        bool login;
    };
    // Hosts match whole and without regard to case. The login may follow on another line, but
    // never from the next machine entry. Quotes and comments are honoured.
    const Case cases[] = {
        {"machine mail.example.test login me password secret\n", true},
        {"machine MAIL.example.test\n  password secret\n", true},
        {"machine other.example.test login me password secret\n", false},
        {"machine other.example.test login me\ndefault login anyone password x\n", true},
        {"machine mail.example.test\nmachine other.example.test login me\n", false},
        {"machine \"mail.example.test\" login \"a b\" password \"q\\\"uote\"\n", true},
        {"machine mail.example.test.evil login me\n", false},
        {"# machine mail.example.test is said in a comment only\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::netrc::hasLogin(c.text, QStringLiteral("mail.example.test")), c.login);
    }
}

} // namespace
